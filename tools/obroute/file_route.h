#pragma once
// A route from a WAV file, paced by the system clock: every couple of milliseconds it publishes
// the frames that became due, converted to the line's format, and with --loop starts again at
// the end.
#include "tools/obroute/frame_convert.h"
#include "tools/obroute/line_route.h"
#include "tools/obroute/rate_converter.h"
#include "tools/obroute/wav_reader.h"

#include <cstdio>
#include <memory>

namespace ob::route {

class FileRoute : public LineRoute {
public:
    using LineRoute::LineRoute;
    std::string StatsText() const override;

protected:
    bool Open(std::string& error) override;
    void Pump() override;

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // Reads up to frames frames from the data chunk (wrapping with --loop) into the line's
    // format in pcm_; the number of file frames read, 0 at the end.
    uint64_t ReadFrames(uint64_t frames);
    // Writes pcm_ into the ring in pieces a reader can always keep up with.
    void PublishPcm(double dueS);

    std::unique_ptr<std::FILE, FileCloser> file_;
    WavLayout layout_;
    std::vector<StereoGains> mix_;
    std::unique_ptr<RateConverter> rate_;
    uint64_t position_ = 0; // frames into the data chunk
    std::vector<uint8_t> raw_;
    std::vector<float> stereo_;
    std::vector<float> resampled_;
    std::vector<uint8_t> pcm_;
    uint64_t loops_ = 0;
};

} // namespace ob::route
