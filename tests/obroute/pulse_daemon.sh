# A private PulseAudio daemon for one test run, in a folder of its own, with a null sink whose
# monitor is the capture endpoint Wine shows as "Monitor of Null Output". Sourced.
#   pulse_start DIR   starts it (DIR/runtime, DIR/state, DIR/pulse.log) and exports PULSE_SERVER
#   pulse_stop        stops it by its pid, and the latency holder with it
#   pulse_hold_low    holds the sink's latency at 10 ms (it idles at 2 s otherwise)
# The null sink: 48 kHz stereo, so a 48 kHz 16-bit stream through it is not resampled.
PULSE_SINK=obnull
PULSE_SINK_ARGS="sink_name=$PULSE_SINK rate=48000 channels=2"
pulse_dir=""
pulse_holder=""

pulse_start() {
    pulse_dir=$1
    # A run that was killed leaves its daemon behind: stop it by its pid before its folder goes.
    [ -f "$pulse_dir/runtime/pid" ] && kill "$(cat "$pulse_dir/runtime/pid")" 2>/dev/null && sleep 0.5
    rm -rf "$pulse_dir"
    mkdir -p "$pulse_dir/home" "$pulse_dir/runtime" "$pulse_dir/state" "$pulse_dir/config"
    chmod 700 "$pulse_dir/runtime"
    export HOME="$pulse_dir/home" XDG_RUNTIME_DIR="$pulse_dir/runtime"
    export PULSE_RUNTIME_PATH="$pulse_dir/runtime" PULSE_STATE_PATH="$pulse_dir/state"
    export PULSE_CONFIG_PATH="$pulse_dir/config" PULSE_SERVER="unix:$pulse_dir/runtime/native"
    pulseaudio --daemonize=yes --exit-idle-time=-1 --system=false -n --use-pid-file=yes \
        --load=module-native-protocol-unix --load="module-null-sink $PULSE_SINK_ARGS" \
        --log-target="file:$pulse_dir/pulse.log" 2>>"$pulse_dir/pulse.log"
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "FAIL: the private PulseAudio daemon did not answer: $(tail -5 "$pulse_dir/pulse.log")"
    return 1
}

pulse_hold_low() {
    [ -n "$pulse_holder" ] && kill "$pulse_holder" 2>/dev/null && wait "$pulse_holder" 2>/dev/null
    parec --latency-msec=10 -d "$PULSE_SINK.monitor" >/dev/null 2>&1 &
    pulse_holder=$!
}

pulse_stop() {
    [ -n "$pulse_holder" ] && kill "$pulse_holder" 2>/dev/null && wait "$pulse_holder" 2>/dev/null
    pulse_holder=""
    [ -n "$pulse_dir" ] && [ -f "$pulse_dir/runtime/pid" ] &&
        kill "$(cat "$pulse_dir/runtime/pid")" 2>/dev/null
    pulse_dir=""
}

# The index of the null sink's module, for unloading it as when a device is pulled out.
pulse_sink_module() {
    pactl list short modules | awk -v a="$PULSE_SINK_ARGS" '$2 == "module-null-sink" && index($0, a) { print $1 }'
}
