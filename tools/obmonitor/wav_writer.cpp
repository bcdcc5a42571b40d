/*
 * Streams PCM audio to disk behind a 44-byte header that is written twice. Open writes it with a
 * data size of 0 to reserve its place, Write appends audio and counts the bytes in dataBytes_, and
 * Close goes back to the start to write the real count. A refused or short write sets failed_,
 * which lasts until the next successful Open and makes Close return false.
 */
#include "tools/obmonitor/wav_writer.h"

#include <cstring>

namespace ob::tools {

namespace {

// WAV sizes are 32-bit; a longer recording keeps its first 4 GB minus the header.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

// Low byte first, as WAV requires, whatever the byte order of the machine.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

} // namespace

void FormatWavHeader(uint8_t (&out)[44], uint32_t sampleRate, uint16_t channels, uint16_t bits,
                     uint32_t dataBytes) {
    const uint32_t blockAlign = uint32_t{channels} * bits / 8;
    std::memcpy(out, "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes, hence 36 and not 44; kMaxDataBytes keeps this sum
    // within 32 bits.
    Put32(out + 4, 36 + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    Put32(out + 16, 16);
    Put16(out + 20, 1); // PCM
    Put16(out + 22, channels);
    Put32(out + 24, sampleRate);
    Put32(out + 28, sampleRate * blockAlign);
    Put16(out + 32, blockAlign);
    Put16(out + 34, bits);
    std::memcpy(out + 36, "data", 4);
    Put32(out + 40, dataBytes);
}

bool WavWriter::Open(const std::string& path, uint32_t sampleRate, uint16_t channels,
                     uint16_t bits) {
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        return false;
    }
    sampleRate_ = sampleRate;
    channels_ = channels;
    bits_ = bits;
    dataBytes_ = 0;
    failed_ = false;
    return WriteHeader(0);
}

bool WavWriter::WriteHeader(uint32_t dataBytes) {
    uint8_t header[44];
    FormatWavHeader(header, sampleRate_, channels_, bits_, dataBytes);
    return std::fseek(file_, 0, SEEK_SET) == 0 &&
           std::fwrite(header, 1, sizeof header, file_) == sizeof header;
}

bool WavWriter::Write(const uint8_t* bytes, uint32_t count) {
    // A block that would pass the limit is refused whole, never cut.
    if (file_ == nullptr || dataBytes_ + count > kMaxDataBytes) {
        failed_ = true;
        return false;
    }
    if (std::fwrite(bytes, 1, count, file_) != count) {
        failed_ = true;
        return false;
    }
    dataBytes_ += count;
    return true;
}

bool WavWriter::Close() {
    if (file_ == nullptr) {
        return !failed_;
    }
    // The cast loses nothing, because Write keeps dataBytes_ at or below kMaxDataBytes.
    const bool headerOk = WriteHeader(static_cast<uint32_t>(dataBytes_));
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return headerOk && closed && !failed_;
}

} // namespace ob::tools
