#pragma once
// A PCM WAV file written as audio arrives; the sizes in its header are set when it closes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace ob::tools {

struct PcmFormat {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;

    uint16_t BlockAlign() const {
        return static_cast<uint16_t>(channels * ((bitsPerSample + 7) / 8));
    }
    uint32_t BytesPerSecond() const { return BlockAlign() * sampleRate; }
};

inline constexpr size_t kWavHeaderBytes = 44;
// RIFF sizes are 32 bits: the data chunk may hold at most this many bytes (the RIFF size
// field counts 36 header bytes and a pad byte on top).
inline constexpr uint32_t kMaxWavDataBytes = 0xFFFFFFFFu - 36u - 1u;

// The canonical 44-byte header of a PCM WAVE file whose data chunk holds dataBytes.
std::array<uint8_t, kWavHeaderBytes> MakeWavHeader(const PcmFormat& format, uint32_t dataBytes);

// Writes a PCM WAVE file: a provisional header at Open, the data as it comes, and the real
// sizes at Close. A file that is not closed explicitly is closed by the destructor.
class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() { Close(); }

    // False when the file cannot be created or the format is not usable (no channels, no
    // bits, no rate).
    bool Open(const std::string& path, const PcmFormat& format);
    // Appends data; false when the file is not open, the write fails or the file would pass
    // the 4 GiB limit of the format (nothing of that chunk is written then).
    bool Write(std::span<const uint8_t> data);
    // Pads an odd data chunk, writes the sizes and closes; false when any of that failed or
    // an earlier write failed.
    bool Close();

    bool IsOpen() const { return file_ != nullptr; }
    uint32_t DataBytes() const { return dataBytes_; }

private:
    std::FILE* file_ = nullptr;
    PcmFormat format_;
    uint32_t dataBytes_ = 0;
    bool failed_ = false;
};

} // namespace ob::tools
