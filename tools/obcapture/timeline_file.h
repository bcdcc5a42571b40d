#pragma once
// obcapture's timeline (--timeline FILE): beside the WAV file, when each buffer arrived and how
// many of its bytes went into the WAV, and every few seconds the process's handle count and
// private bytes, so that a test can line the recording up with what the host wrote and see
// whether the client grows. Times are the performance counter's readings in seconds, the same
// clock in every process of the machine.
//
//   # obcapture timeline: b ARRIVAL_S SAMPLE_S BYTES | s TIME_S HANDLES PRIVATE_BYTES
//   b 2173.7341118 0.0100000 1920
//   s 2175.0000000 131 5021696
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace ob::capture {

// "b 2173.7341118 0.0100000 1920\n": one buffer, its arrival, its sample time and the bytes
// taken into the WAV file.
std::string FormatBufferLine(double arrivalS, double sampleS, uint32_t bytes);
// "s 2175.0000000 131 5021696\n"
std::string FormatStatsLine(double timeS, uint32_t handles, uint64_t privateBytes);

// The file, written from the streaming thread (buffers) and the main thread (figures).
class TimelineFile {
public:
    // False when the file cannot be created.
    bool Open(const std::string& path);
    bool IsOpen() const { return static_cast<bool>(file_); }
    void Buffer(double arrivalS, double sampleS, uint32_t bytes);
    void Stats(double timeS, uint32_t handles, uint64_t privateBytes);
    // False when a write failed or the file could not be closed.
    bool Close();

private:
    void Put(const std::string& line);

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::mutex lock_;
    std::unique_ptr<std::FILE, Closer> file_;
    bool failed_ = false;
};

} // namespace ob::capture
