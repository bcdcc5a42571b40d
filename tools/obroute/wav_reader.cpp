/*
 * Reads the start of a WAV file from memory and finds its sample format and where its audio lies,
 * or gives the reason it cannot be played. ParseWavHeader walks the RIFF chunks and hands the fmt
 * body to ParseWaveFormat, which also serves endpoint formats. The fmt chunk has to come before
 * the data chunk, because the audio's length is cut to whole frames of that format.
 */
#include "tools/obroute/wav_reader.h"

#include <cstring>

namespace ob::route {

namespace {

constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr uint32_t kMaxWavRate = 1000000;
// The tail every KSDATAFORMAT_SUBTYPE_* GUID of a WAVE tag shares after its first two bytes.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
    // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would run into
    // the sign bit.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

WavHeaderResult Refused(std::string why) {
    WavHeaderResult r;
    r.error = std::move(why);
    return r;
}

} // namespace

// Returns an empty string on success. Some failures come after out has been partly written, so out
// counts only when the result is empty.
std::string ParseWaveFormat(std::span<const uint8_t> bytes, SourceFormat& out) {
    const uint8_t* body = bytes.data();
    const size_t size = bytes.size();
    if (size < 16) {
        return "its fmt chunk is too short (" + std::to_string(size) + " bytes)";
    }
    uint16_t tag = Le16(body);
    const uint16_t channels = Le16(body + 2);
    const uint32_t rate = Le32(body + 4);
    const uint16_t blockAlign = Le16(body + 12);
    const uint16_t bits = Le16(body + 14);
    uint16_t validBits = 0;
    uint32_t mask = 0;
    if (tag == kTagExtensible) {
        // The sub-format GUID fills bytes 24 to 39: the first two are the real tag, the other 14
        // are compared with kSubFormatTail.
        if (size < 40) {
            return "its extensible fmt chunk is too short (" + std::to_string(size) + " bytes)";
        }
        validBits = Le16(body + 18);
        mask = Le32(body + 20);
        if (std::memcmp(body + 26, kSubFormatTail, sizeof kSubFormatTail) != 0) {
            return "its sub-format is not PCM or float";
        }
        tag = Le16(body + 24);
    }
    if (channels == 0 || channels > kMaxSourceChannels) {
        return "it has " + std::to_string(channels) + " channels (1 to " +
               std::to_string(kMaxSourceChannels) + " can be played)";
    }
    if (rate == 0 || rate > kMaxWavRate) {
        return "its sample rate is " + std::to_string(rate) + " Hz";
    }
    if (!EncodingFor(tag, bits, validBits, out.encoding)) {
        return "its samples are neither PCM of 8, 16, 24 or 32 bits nor 32- or 64-bit float "
               "(format tag " +
               std::to_string(tag) + ", " + std::to_string(bits) + " bits)";
    }
    out.channels = channels;
    out.sampleRate = rate;
    out.channelMask = mask;
    // Stereo at 24 bits makes 3 * 2 = 6 bytes a frame, so a block align of 8 is refused: the
    // frames would be cut in the wrong places.
    if (blockAlign != BytesPerFrame(out)) {
        return "its block align (" + std::to_string(blockAlign) + ") does not match " +
               std::to_string(channels) + " channels of " + std::to_string(bits) + " bits";
    }
    return {};
}

std::string DescribeFormat(const SourceFormat& f) {
    return std::to_string(f.sampleRate) + " Hz, " + std::to_string(f.channels) + " ch, " +
           EncodingName(f.encoding);
}

WavHeaderResult ParseWavHeader(std::span<const uint8_t> head, uint64_t fileBytes) {
    // From here on head is no longer than the file, so bodyAt cannot pass fileBytes and the
    // subtraction for the data chunk cannot wrap.
    if (head.size() > fileBytes) {
        head = head.first(static_cast<size_t>(fileBytes));
    }
    if (head.size() >= 4 && std::memcmp(head.data(), "RF64", 4) == 0) {
        return Refused("it is an RF64 file (WAV beyond 4 GiB), which is not supported");
    }
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 ||
        std::memcmp(head.data() + 8, "WAVE", 4) != 0) {
        return Refused("it is not a WAV file (no RIFF/WAVE header)");
    }
    bool haveFormat = false;
    WavHeaderResult r;
    size_t at = 12;
    // The whole 8-byte chunk header, id and size, must lie in head; the subtraction in the fmt
    // check relies on that.
    while (at + 8 <= head.size()) {
        const uint8_t* chunk = head.data() + at;
        const uint32_t size = Le32(chunk + 4);
        const size_t bodyAt = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fmt body must lie in head completely, whereas for the data chunk its header is
            // enough.
            if (size > head.size() - bodyAt) {
                return Refused("its fmt chunk is cut short");
            }
            if (std::string e = ParseWaveFormat(head.subspan(bodyAt, size), r.layout.format);
                !e.empty()) {
                return Refused(e);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                return Refused("its data chunk comes before any fmt chunk");
            }
            // A size beyond the file (a recording cut short, or 0xFFFFFFFF from a writer that
            // never came back to it) stops at the file's end.
            const uint64_t available = fileBytes - bodyAt;
            const uint64_t bytes = size < available ? size : available;
            const uint32_t frame = BytesPerFrame(r.layout.format);
            r.layout.dataOffset = bodyAt;
            // Drops a partial last frame: 1003 bytes in frames of 4 leave 1000. The divisor is not
            // 0, since an accepted format has at least one channel.
            r.layout.dataBytes = bytes - bytes % frame;
            if (r.layout.dataBytes == 0) {
                return Refused("it holds no audio (its data chunk is empty)");
            }
            r.ok = true;
            return r;
        }
        // Chunks are padded to an even length.
        const uint64_t next = uint64_t{bodyAt} + size + (size & 1u);
        // A 5-byte chunk at 12 puts the next one at 12 + 8 + 5 + 1 = 26. The sum is 64 bits wide,
        // so a size near 4 GiB ends the walk and cannot wrap round to an earlier chunk.
        if (next > head.size()) {
            break;
        }
        at = static_cast<size_t>(next);
    }
    // A head this long may have more of the file behind it, so the message speaks only of the part
    // searched.
    if (head.size() >= kWavHeadBytes) {
        return Refused("no data chunk in its first " + std::to_string(kWavHeadBytes / 1024) +
                       " KiB");
    }
    return Refused(haveFormat ? "it has no data chunk" : "it has no fmt chunk");
}

} // namespace ob::route
