#pragma once
// A PCM WAV file written as audio arrives; the sizes in its header are set when it closes.
#include <cstdint>
#include <cstdio>
#include <string>

namespace ob::tools {

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() { Close(); }

    bool Open(const std::string& path, uint32_t sampleRate, uint16_t channels, uint16_t bits);
    bool Write(const uint8_t* bytes, uint32_t count);
    // Writes the final sizes and closes; true when every write succeeded.
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }
    uint64_t DataBytes() const { return dataBytes_; }

private:
    bool WriteHeader(uint32_t dataBytes);

    std::FILE* file_ = nullptr;
    uint32_t sampleRate_ = 0;
    uint16_t channels_ = 0;
    uint16_t bits_ = 0;
    uint64_t dataBytes_ = 0;
    bool failed_ = false;
};

// The 44-byte header of a PCM WAV file holding dataBytes bytes of audio.
void FormatWavHeader(uint8_t (&out)[44], uint32_t sampleRate, uint16_t channels, uint16_t bits,
                     uint32_t dataBytes);

} // namespace ob::tools
