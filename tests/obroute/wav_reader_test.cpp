/*
 * Builds WAV files in memory and checks what the header parser makes of them. Good files must
 * yield the sample format and the offset and length of the audio, in whole frames and within the
 * file. Bad ones must be refused with a reason. The helpers assemble chunks and fmt bodies with
 * the sizes and alignment a real file would have, and let a test falsify one field at a time.
 */
#include "tools/obroute/wav_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ob::route {
namespace {

// A WAV file's bytes, chunk by chunk.
class WavBytes {
public:
    // Writes the given size whatever the body's length, so a test can make a chunk claim more than
    // it holds. No pad byte is added here. The id must have at least four characters, as exactly
    // four are copied.
    WavBytes& Chunk(const char* id, const std::vector<uint8_t>& body, uint32_t size) {
        bytes_.insert(bytes_.end(), id, id + 4);
        Put32(size);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        return *this;
    }
    // RIFF chunks start at even offsets, so an odd body gets a zero byte after it. The size field
    // does not count that byte: a 5-byte body is written as size 5 but takes up 6 bytes.
    WavBytes& Chunk(const char* id, const std::vector<uint8_t>& body) {
        Chunk(id, body, static_cast<uint32_t>(body.size()));
        if (body.size() % 2 != 0) {
            bytes_.push_back(0);
        }
        return *this;
    }
    // The size field counts what follows it: the four letters WAVE and all chunks. Passing another
    // id gives a file that differs from a good one only in its first four bytes.
    std::vector<uint8_t> File(const char* riff = "RIFF") const {
        std::vector<uint8_t> f(riff, riff + 4);
        const auto size = static_cast<uint32_t>(bytes_.size() + 4);
        for (int i = 0; i < 4; ++i) {
            f.push_back(static_cast<uint8_t>(size >> (8 * i)));
        }
        f.insert(f.end(), {'W', 'A', 'V', 'E'});
        f.insert(f.end(), bytes_.begin(), bytes_.end());
        return f;
    }

private:
    void Put32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    std::vector<uint8_t> bytes_;
};

// Low byte first, as RIFF stores numbers; Put32 below relies on this by writing its low half
// first.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// Makes the 16-byte body of a plain fmt chunk. Without an explicit block align it is channels
// times whole bytes per sample: 2 channels of 16 bits give 4. A value of 0 or more is written as
// it stands, which lets a test contradict the other fields.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                         int blockAlign = -1) {
    std::vector<uint8_t> b;
    const uint16_t align =
        blockAlign >= 0 ? static_cast<uint16_t>(blockAlign) : channels * (bits / 8);
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * align);
    Put16(b, align);
    Put16(b, bits);
    return b;
}

// Makes the 40-byte extensible form: 16 plain bytes, the extension length, and the 22 bytes it
// announces, which are the valid bits (2), the channel mask (4) and the sub-format (16). The
// sub-format is the tag followed by a fixed tail.
std::vector<uint8_t> Extensible(uint16_t subTag, uint16_t channels, uint16_t bits,
                                uint16_t validBits, uint32_t mask, bool knownTail = true) {
    std::vector<uint8_t> b = Fmt(0xFFFE, channels, 48000, bits);
    Put16(b, 22);
    Put16(b, validBits);
    Put32(b, mask);
    Put16(b, subTag);
    const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 14);
    if (!knownTail) {
        // Changing one bit of the last byte is enough to make the sub-format an unknown one, while
        // the tag at its front stays valid.
        b.back() ^= 1;
    }
    return b;
}

// Hands over the whole file as the head, so its length and the file size agree.
WavHeaderResult Parse(const std::vector<uint8_t>& file) {
    return ParseWavHeader(file, file.size());
}

TEST(WavReader, FindsTheAudioOfPlainAndExtensibleFiles) {
    const std::vector<uint8_t> frames(4 * 10, 7);
    const auto plain =
        Parse(WavBytes().Chunk("fmt ", Fmt(1, 2, 44100, 16)).Chunk("data", frames).File());
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_EQ(plain.layout.format.encoding, SampleEncoding::Int16);
    EXPECT_EQ(plain.layout.format.channels, 2);
    EXPECT_EQ(plain.layout.format.sampleRate, 44100u);
    // 12 bytes of RIFF header, 8 + 16 for the fmt chunk and 8 for the data chunk's own header make
    // 44.
    EXPECT_EQ(plain.layout.dataOffset, 44u);
    EXPECT_EQ(plain.layout.dataBytes, 40u);

    // An odd-length chunk before the audio is padded; 24-bit samples in 32-bit containers.
    const auto ext = Parse(WavBytes()
                               .Chunk("LIST", std::vector<uint8_t>(5, 1))
                               .Chunk("fmt ", Extensible(1, 6, 32, 24, 0x3F))
                               .Chunk("data", std::vector<uint8_t>(24 * 3 + 5))
                               .File());
    ASSERT_TRUE(ext.ok) << ext.error;
    // The 32-bit container decides the encoding, not the 24 valid bits inside it.
    EXPECT_EQ(ext.layout.format.encoding, SampleEncoding::Int32);
    EXPECT_EQ(ext.layout.format.channelMask, 0x3Fu);
    // The terms are the RIFF header, the LIST chunk (8 + 5 + 1 pad byte), the fmt chunk (8 + 40)
    // and the header of the data chunk.
    EXPECT_EQ(ext.layout.dataOffset, 12u + 14u + 8u + 40u + 8u);
    // Six channels of 4 bytes make a 24-byte frame, so of the 77 bytes of data the last 5 are left
    // out.
    EXPECT_EQ(ext.layout.dataBytes, 24u * 3); // whole frames only

    const auto f64 =
        Parse(WavBytes().Chunk("fmt ", Fmt(3, 1, 8000, 64)).Chunk("data", frames).File());
    ASSERT_TRUE(f64.ok);
    EXPECT_EQ(f64.layout.format.encoding, SampleEncoding::Float64);
    EXPECT_EQ(DescribeFormat(f64.layout.format), "8000 Hz, 1 ch, float64");
}

TEST(WavReader, ADataSizeBeyondTheFileStopsAtItsEnd) {
    // As a recorder that was cut off leaves it: the size field still says 0xFFFFFFFF.
    const auto file = WavBytes()
                          .Chunk("fmt ", Fmt(3, 2, 48000, 32))
                          .Chunk("data", std::vector<uint8_t>(8 * 100 + 3), 0xFFFFFFFFu)
                          .File();
    const auto r = Parse(file);
    ASSERT_TRUE(r.ok) << r.error;
    // 803 bytes are really there. At 8 bytes per frame that is 100 whole frames, and the last 3
    // bytes are dropped.
    EXPECT_EQ(r.layout.dataBytes, 800u);
    EXPECT_LE(r.layout.dataOffset + r.layout.dataBytes, file.size());
}

TEST(WavReader, RefusesFilesItCannotPlayWithTheReason) {
    const std::vector<uint8_t> audio(64);
    // The audio after the fmt chunk is sound, so a refusal can come only from the fmt body under
    // test.
    const auto withFmt = [&](const std::vector<uint8_t>& fmt) {
        return WavBytes().Chunk("fmt ", fmt).Chunk("data", audio).File();
    };
    struct Case {
        std::vector<uint8_t> file;
        const char* error;
    };
    // 13 bytes, enough to fill a 12-byte RIFF header, so it is not refused merely for being short.
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w',
                                       'o', 'r', 'l', 'd', '!', '\n'};
    // Most rows break one thing in an otherwise good file. In the row with the data {1, 2, 3}, the
    // 3 bytes are less than one 4-byte frame, so no audio remains. In the last row a LIST body of
    // kWavHeadBytes pushes the fmt and data chunks out of the part that is read.
    const Case cases[] = {
        {{}, "not a WAV file"},
        {text, "not a WAV file"},
        {WavBytes().Chunk("fmt ", Fmt(1, 2, 48000, 16)).File("RIFX"), "not a WAV file"},
        {WavBytes().File("RF64"), "RF64"},
        {withFmt(std::vector<uint8_t>(14)), "fmt chunk is too short (14 bytes)"},
        {withFmt(Fmt(1, 0, 48000, 16)), "it has 0 channels"},
        {withFmt(Fmt(1, 40, 48000, 16)), "it has 40 channels"},
        {withFmt(Fmt(1, 2, 0, 16)), "sample rate is 0 Hz"},
        {withFmt(Fmt(1, 2, 48000, 12)), "neither PCM"},
        {withFmt(Fmt(2, 2, 48000, 16)), "format tag 2"}, // ADPCM
        {withFmt(Fmt(3, 2, 48000, 16)), "neither PCM"},  // 16-bit float
        {withFmt(Fmt(1, 2, 48000, 16, 3)), "block align (3) does not match"},
        {withFmt(Fmt(0xFFFE, 2, 48000, 16)), "extensible fmt chunk is too short"},
        {withFmt(Extensible(1, 2, 16, 24, 3)), "neither PCM"},
        {withFmt(Extensible(1, 2, 16, 16, 3, false)), "sub-format is not PCM or float"},
        {WavBytes().Chunk("data", audio).Chunk("fmt ", Fmt(1, 2, 48000, 16)).File(),
         "data chunk comes before any fmt chunk"},
        {WavBytes().Chunk("fmt ", Fmt(1, 2, 48000, 16)).File(), "it has no data chunk"},
        {WavBytes().Chunk("LIST", audio).File(), "it has no fmt chunk"},
        {WavBytes().Chunk("fmt ", Fmt(1, 2, 48000, 16)).Chunk("data", {1, 2, 3}).File(),
         "it holds no audio"},
        {WavBytes().Chunk("fmt ", Fmt(1, 2, 48000, 16), 400).File(), "fmt chunk is cut short"},
        {WavBytes()
             .Chunk("LIST", std::vector<uint8_t>(kWavHeadBytes))
             .Chunk("fmt ", Fmt(1, 2, 48000, 16))
             .Chunk("data", audio)
             .File(),
         "no data chunk in its first 64 KiB"},
    };
    for (const Case& c : cases) {
        // As the program reads a file: its first kWavHeadBytes, and its whole length.
        const std::span<const uint8_t> head(c.file.data(), std::min(c.file.size(), kWavHeadBytes));
        // The real file size goes in separately, which lets the parser tell a chunk that lies
        // beyond the head from one that the file lacks.
        const auto r = ParseWavHeader(head, c.file.size());
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << "got: " << r.error;
    }
}

// Treats each prefix of a good file as a file of its own. The audio starts at 12 + 18 + 48 + 8 =
// 86 and a frame takes 8 bytes, so no cut below 94 holds a whole frame.
TEST(WavReader, EveryCutOfAGoodHeaderIsRefusedOrStaysInsideTheFile) {
    const auto file = WavBytes()
                          .Chunk("LIST", std::vector<uint8_t>(9, 2))
                          .Chunk("fmt ", Extensible(3, 2, 32, 32, 3))
                          .Chunk("data", std::vector<uint8_t>(64))
                          .File();
    // The upper bound is included, so the uncut file is tried as well.
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        const std::vector<uint8_t> head(file.begin(), file.begin() + static_cast<long>(cut));
        const auto r = ParseWavHeader(head, head.size());
        if (r.ok) {
            // An accepted prefix must describe audio that ends within it, whatever the size field
            // of the data chunk says, and must hold at least some.
            EXPECT_LE(r.layout.dataOffset + r.layout.dataBytes, cut);
            EXPECT_GT(r.layout.dataBytes, 0u);
        } else {
            EXPECT_FALSE(r.error.empty());
        }
    }
}

} // namespace
} // namespace ob::route
