/*
 * Writes a text log with one line per audio buffer and per set of process figures. The streaming
 * thread and the main thread both add lines, so the lock covers the file and the failure flag. A
 * failed write is remembered and reported by Close.
 */
#include "tools/obcapture/timeline_file.h"

namespace ob::capture {

std::string FormatBufferLine(double arrivalS, double sampleS, uint32_t bytes) {
    char text[96];
    // Seven decimals keep steps of 100 ns, the unit of DirectShow's reference time.
    std::snprintf(text, sizeof text, "b %.7f %.7f %u\n", arrivalS, sampleS, bytes);
    return text;
}

std::string FormatStatsLine(double timeS, uint32_t handles, uint64_t privateBytes) {
    char text[96];
    std::snprintf(text, sizeof text, "s %.7f %u %llu\n", timeS, handles,
                  static_cast<unsigned long long>(privateBytes));
    return text;
}

bool TimelineFile::Open(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    file_.reset(std::fopen(path.c_str(), "w"));
    failed_ = false;
    if (file_) {
        std::fputs("# obcapture timeline: b ARRIVAL_S SAMPLE_S BYTES | s TIME_S HANDLES "
                   "PRIVATE_BYTES\n",
                   file_.get());
    }
    return static_cast<bool>(file_);
}

void TimelineFile::Put(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    // Without an open file the line is dropped and does not count as a failure.
    if (file_ && std::fputs(line.c_str(), file_.get()) < 0) {
        failed_ = true;
    }
}

void TimelineFile::Buffer(double arrivalS, double sampleS, uint32_t bytes) {
    Put(FormatBufferLine(arrivalS, sampleS, bytes));
}

void TimelineFile::Stats(double timeS, uint32_t handles, uint64_t privateBytes) {
    Put(FormatStatsLine(timeS, handles, privateBytes));
}

bool TimelineFile::Close() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!file_) {
        return !failed_;
    }
    // Buffered text may reach the disk only now, so the result of fclose matters too. release
    // keeps the file from being closed twice.
    const bool closed = std::fclose(file_.release()) == 0;
    return closed && !failed_;
}

} // namespace ob::capture
