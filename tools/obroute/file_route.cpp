#include "tools/obroute/file_route.h"

#include "tools/common/counter_seconds.h"
#include "tools/obroute/console_text.h"
#include "tools/obroute/text_conversion.h"

#include <mmsystem.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace ob::route {

namespace {

// The pace of the writes: half of the line's 10-ms buffer, so the reader's distance to the write
// position moves by less than a buffer; each wake-up costs (under Wine about 0.08 ms of CPU), so
// not much finer.
constexpr DWORD kPaceMs = 5;
// A stall longer than this (the machine held the process up) is not made up in one write.
constexpr double kMostCatchUpS = 0.1;

// Raises the system timer resolution to 1 ms for the route's life, so the 2-ms waits keep pace.
class TimerResolution {
public:
    TimerResolution() : raised_(timeBeginPeriod(1) == TIMERR_NOERROR) {}
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;
    ~TimerResolution() {
        if (raised_) {
            timeEndPeriod(1);
        }
    }

private:
    bool raised_;
};

} // namespace

bool FileRoute::Open(std::string& error) {
    file_.reset(_wfopen(WideFromUtf8(spec_.source).c_str(), L"rb"));
    if (!file_) {
        error = std::string("cannot open the file: ") + std::strerror(errno) + " (check the path)";
        return false;
    }
    if (_fseeki64(file_.get(), 0, SEEK_END) != 0) {
        error = "cannot read the file";
        return false;
    }
    const int64_t size = _ftelli64(file_.get());
    std::vector<uint8_t> head(kWavHeadBytes);
    std::rewind(file_.get());
    head.resize(std::fread(head.data(), 1, head.size(), file_.get()));
    const WavHeaderResult wav = ParseWavHeader(head, size < 0 ? 0 : static_cast<uint64_t>(size));
    if (!wav.ok) {
        error = "not a playable WAV file: " + wav.error + "; convert it to a PCM or float WAV file";
        return false;
    }
    layout_ = wav.layout;
    if (_fseeki64(file_.get(), static_cast<int64_t>(layout_.dataOffset), SEEK_SET) != 0) {
        error = "cannot read the file's audio";
        return false;
    }
    mix_ = StereoMix(layout_.format.channels, layout_.format.channelMask);
    rate_ = std::make_unique<RateConverter>(layout_.format.sampleRate, spec_.rate);
    const double seconds = static_cast<double>(layout_.dataBytes / BytesPerFrame(layout_.format)) /
                           layout_.format.sampleRate;
    Say(Label() + ": " + DescribeFormat(layout_.format) + ", " + std::to_string(seconds) + " s" +
        (spec_.loop ? ", looped" : "") + ", into " + std::to_string(spec_.rate) +
        " Hz, 2 ch, 16 bit" + (rate_->Passthrough() ? "" : " (resampled here)"));
    return true;
}

std::string FileRoute::StatsText() const {
    return stats_.Format(Label(), 0) + "  played through " + std::to_string(loops_) + " time(s)\n";
}

uint64_t FileRoute::ReadFrames(uint64_t frames) {
    const uint32_t frameBytes = BytesPerFrame(layout_.format);
    const uint64_t total = layout_.dataBytes / frameBytes;
    uint64_t done = 0;
    uint64_t doneAtWrap = UINT64_MAX; // a pass that reads nothing ends the file, looped or not
    raw_.clear();
    while (done < frames) {
        if (position_ == total) {
            ++loops_;
            if (!spec_.loop || doneAtWrap == done ||
                _fseeki64(file_.get(), static_cast<int64_t>(layout_.dataOffset), SEEK_SET) != 0) {
                break;
            }
            position_ = 0;
            doneAtWrap = done;
        }
        const uint64_t take = std::min(frames - done, total - position_);
        const size_t at = raw_.size();
        raw_.resize(at + take * frameBytes);
        const size_t got = std::fread(raw_.data() + at, 1, take * frameBytes, file_.get());
        const uint64_t gotFrames = got / frameBytes;
        raw_.resize(at + gotFrames * frameBytes);
        position_ += gotFrames;
        done += gotFrames;
        if (gotFrames < take) {
            position_ = total; // a file cut short since it was opened ends here
        }
    }
    stereo_.clear();
    AppendStereo(raw_, layout_.format, mix_, stereo_);
    resampled_.clear();
    rate_->Process(stereo_, resampled_);
    pcm_.clear();
    AppendPcm16(resampled_, pcm_);
    return done;
}

void FileRoute::PublishPcm(double dueS) {
    // A quarter of the ring at most per write: a reader that links meanwhile still finds its
    // place behind the write position.
    const uint32_t piece = line_.RingBytes() / 4 / 4 * 4;
    for (size_t at = 0; at < pcm_.size(); at += piece) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(piece, pcm_.size() - at));
        line_.Write(pcm_.data() + at, n);
    }
    if (!pcm_.empty()) {
        stats_.AddPacket(static_cast<uint32_t>(pcm_.size() / 4),
                         1000.0 * (tools::CounterSeconds() - dueS), -1.0);
    }
}

void FileRoute::Pump() {
    TimerResolution resolution;
    line_.SetReady(true);
    const double rate = layout_.format.sampleRate;
    double start = tools::CounterSeconds();
    uint64_t played = 0; // file frames since start
    while (WaitForSingleObject(StopEvent(), kPaceMs) == WAIT_TIMEOUT) {
        const double now = tools::CounterSeconds();
        if (now - start - static_cast<double>(played) / rate > kMostCatchUpS) {
            // Held up: go on from here rather than flood the ring with what is overdue.
            start = now - static_cast<double>(played) / rate;
        }
        const auto due = static_cast<uint64_t>((now - start) * rate);
        if (due <= played) {
            continue;
        }
        const uint64_t wanted = due - played;
        const uint64_t read = ReadFrames(wanted);
        played += read;
        PublishPcm(now);
        if (read < wanted) {
            break; // the end of a file played once
        }
    }
    if (!Stopping()) {
        Say(Label() + ": the file has ended");
        // Readers still play what is in the ring: the flag falls once they had their delay.
        WaitForSingleObject(StopEvent(), kLineDelayMs * 2);
    }
}

} // namespace ob::route
