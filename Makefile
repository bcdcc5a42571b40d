# The two commands of the project: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
NATIVE := $(BUILD)/native
BENCH := $(BUILD)/bench
FUZZ := $(BUILD)/fuzz
WIN := $(BUILD)/win
# The 32-bit companion module (for 32-bit applications), its host and capture client.
WIN32 := $(BUILD)/win32
WINE_RUN := cmake/wine-run.sh $(WIN)/wineprefix

.PHONY: all deps native win win32 bench fuzz test test-native test-win run-bench run-fuzz screenshots demo package clean stop-wine soak drift-map

all: native win

deps:
	@bash cmake/install-deps.sh

native: deps
	cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOB_SANITIZE=ON
	cmake --build $(NATIVE) -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOB_SANITIZE=OFF -DOB_BENCH=ON
	cmake --build $(BENCH) -j $(JOBS)

fuzz: deps
	cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOB_SANITIZE=ON -DOB_FUZZ=ON
	cmake --build $(FUZZ) -j $(JOBS)

# Both modules: the 64-bit build is told where the 32-bit one lies, for the tests across
# bitness and the package.
win: win32
	cmake -S . -B $(WIN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake -DOB_WIN32_BUILD=$(abspath $(WIN32))
	cmake --build $(WIN) -j $(JOBS)

win32: deps
	cmake -S . -B $(WIN32) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32-toolchain.cmake
	cmake --build $(WIN32) -j $(JOBS)

test-native: native
	ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS) --timeout 300

# The 64-bit build's ctest runs the 32-bit build's tests as well, in one schedule. A test that
# fails is run once more: recordings through real processes under Wine can drop out when the
# machine holds a client up; one that fails twice fails the suite.
test-win: win
	ctest --test-dir $(WIN) --output-on-failure -j $(JOBS) --timeout 600 --repeat until-pass:2; \
	    rc=$$?; $(MAKE) --no-print-directory stop-wine; exit $$rc

# Short runs that print figures; a longer fuzz run by hand: see docs/reliability.md.
run-bench: bench
	@for b in $(BENCH)/bench/bench_*; do [ -x "$$b" ] && "$$b" --benchmark_min_time=0.05 || exit 1; done; true

# Each target starts from its seed corpus (tests/fuzz/corpus/<target>); what a run adds goes to
# $(FUZZ)/corpus, and a finding to $(FUZZ)/artifacts, never into the repository.
run-fuzz: fuzz
	@for f in $(FUZZ)/tests/fuzz/fuzz_*; do \
	    [ -x "$$f" ] || continue; t=$$(basename "$$f"); \
	    mkdir -p $(FUZZ)/corpus/$$t $(FUZZ)/artifacts; \
	    "$$f" -max_total_time=20 -print_final_stats=1 -artifact_prefix=$(FUZZ)/artifacts/$$t- \
	        $(FUZZ)/corpus/$$t tests/fuzz/corpus/$$t || exit 1; done; true

# The property page in the system's property frame, in English and in Japanese, as PNG files
# in the Windows build folder, for a person to look at (no test depends on them).
screenshots: win
	bash tests/page/screenshot.sh $(WIN) || echo "screenshots: could not be taken (see above)"

test: test-native test-win run-bench run-fuzz screenshots

# Ends the build's Wine servers, and the private display of the windowed tests (started also
# by a filtered ctest run, whose test list loading runs every program's discovery).
stop-wine:
	-@WINEPREFIX=$(abspath $(WIN))/wineprefix wineserver -k 2>/dev/null; true
	-@WINEPREFIX=$(abspath $(WIN32))/wineprefix wineserver -k 2>/dev/null; true
	-@bash tests/page/run-on-display.sh --stop $(WIN)/wineprefix; true
	-@bash tests/page/run-on-display.sh --stop $(WIN32)/wineprefix; true

demo: deps
	bash tools/demo/demo.sh

package: win
	bash tools/package/package.sh

# The soak (tests/soak/soak.py): four lines, two clients each, hosts misbehaving on a seeded
# schedule for MINUTES; LOAD=1 keeps every core busy meanwhile; SEED=N repeats a schedule.
# Summary, report.json and timeline.png in build/soak/idle or build/soak/load.
MINUTES ?= 10
SOAK := $(BUILD)/soak
soak: win
	/usr/bin/python3 tests/soak/soak.py --win $(WIN) --prefix $(SOAK)/wineprefix \
	    --out $(SOAK)/$(if $(filter 1,$(LOAD)),load,idle) --minutes $(MINUTES) \
	    $(if $(filter 1,$(LOAD)),--load) $(if $(SEED),--seed $(SEED))

# Resyncs, silent buffers and delay of a line across host drifts (tools/drift_map); writes
# docs/drift-map.png and the table in build/drift-map/.
drift-map: win
	/usr/bin/python3 tools/drift_map/drift_map.py --win $(WIN) --out $(BUILD)/drift-map \
	    --png docs/drift-map.png

clean:
	rm -rf $(BUILD) demo dist
