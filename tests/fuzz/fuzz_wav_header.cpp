// Arbitrary bytes as the start of a WAV file whose length the first 4 bytes tell, through the
// header parser, and the audio the parser finds inside those bytes through the conversion to
// the line's format: a read outside the input or a bad layout is a finding.
#include "tests/fuzz/byte_reader.h"
#include "tools/obroute/frame_convert.h"
#include "tools/obroute/rate_converter.h"
#include "tools/obroute/wav_reader.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ob::fuzz::ByteReader in{data, size};
    const uint32_t extra = in.Take32() & 0xFFFF; // the file may go on beyond these bytes
    const std::span<const uint8_t> head(in.data, in.size);
    const uint64_t fileBytes = head.size() + extra;
    const ob::route::WavHeaderResult r = ob::route::ParseWavHeader(head, fileBytes);
    if (!r.ok) {
        return r.error.empty() ? (std::abort(), 0) : 0;
    }
    const ob::route::WavLayout& l = r.layout;
    const uint32_t frame = ob::route::BytesPerFrame(l.format);
    if (frame == 0 || l.dataBytes == 0 || l.dataBytes % frame != 0 ||
        l.dataOffset + l.dataBytes > fileBytes) {
        std::abort();
    }
    if (l.dataOffset < head.size()) {
        const size_t inHead =
            static_cast<size_t>(std::min<uint64_t>(l.dataBytes, head.size() - l.dataOffset));
        std::vector<float> stereo;
        ob::route::AppendStereo(head.subspan(static_cast<size_t>(l.dataOffset), inHead), l.format,
                                ob::route::StereoMix(l.format.channels, l.format.channelMask),
                                stereo);
        std::vector<float> converted;
        ob::route::RateConverter(l.format.sampleRate, 48000).Process(stereo, converted);
        std::vector<uint8_t> pcm;
        ob::route::AppendPcm16(converted, pcm);
    }
    return 0;
}
