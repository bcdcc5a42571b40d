// A host for the fill cycle's tests, in its own process: publishes one line at 48 kHz stereo with
// a ramp (each frame's samples are the frame number, modulo 2^16) written in real time, and obeys
// named events the test sets:
//   <prefix>_published  set by the publisher once the line is published and ready
//   <prefix>_unready    while set, the ready flag is 0
//   <prefix>_freeze     while set, the write position stands still
//   <prefix>_quit       ends the publisher
//   fill_cycle_test_publisher.exe LINE_INDEX PREFIX
#include "obaudio/host_publisher.h"
#include "obaudio/win/handle.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

ob::win::OwnedHandle Event(const std::string& name) {
    return ob::win::OwnedHandle(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
}

bool IsSet(const ob::win::OwnedHandle& e) {
    return WaitForSingleObject(e.Get(), 0) == WAIT_OBJECT_0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fill_cycle_test_publisher LINE_INDEX PREFIX\n");
        return 2;
    }
    const int line = std::atoi(argv[1]);
    const std::string prefix = argv[2];
    const ob::win::OwnedHandle published = Event(prefix + "_published");
    const ob::win::OwnedHandle unready = Event(prefix + "_unready");
    const ob::win::OwnedHandle freeze = Event(prefix + "_freeze");
    const ob::win::OwnedHandle quit = Event(prefix + "_quit");
    if (!published || !unready || !freeze || !quit) {
        return 3;
    }

    ob::host::PublishedFormat format; // 48000 Hz, 2 channels, 16 bits, ring of one second
    ob::host::HostPublisher host;
    if (host.Publish(line, format) != ob::host::PublishError::None) {
        return 4;
    }
    constexpr uint32_t kRate = 48000;
    constexpr uint32_t kFrameBytes = 4;
    std::vector<uint8_t> chunk(kRate / 10 * kFrameBytes);

    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    uint64_t framesMade = 0;
    uint64_t framesSkipped = 0; // frames due while frozen are never written
    bool ready = false;
    while (!IsSet(quit)) {
        const bool wantReady = !IsSet(unready);
        if (wantReady != ready) {
            host.SetReady(wantReady);
            ready = wantReady;
            if (ready) {
                SetEvent(published.Get());
            }
        }
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const uint64_t due = static_cast<uint64_t>(now.QuadPart - start.QuadPart) * kRate /
                                 static_cast<uint64_t>(frequency.QuadPart) -
                             framesSkipped;
        if (IsSet(freeze)) {
            framesSkipped += due - framesMade;
        } else {
            while (framesMade < due) {
                const uint64_t n = std::min<uint64_t>(due - framesMade, chunk.size() / kFrameBytes);
                for (uint64_t i = 0; i < n; ++i) {
                    const auto v = static_cast<uint16_t>(framesMade + i);
                    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                              static_cast<uint8_t>(v),
                                              static_cast<uint8_t>(v >> 8)};
                    std::memcpy(chunk.data() + i * kFrameBytes, bytes, kFrameBytes);
                }
                host.Write(chunk.data(), static_cast<uint32_t>(n * kFrameBytes));
                framesMade += n;
            }
        }
        Sleep(1);
    }
    host.Close();
    return 0;
}
