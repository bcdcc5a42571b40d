/*
 * Builds the 44-byte WAV header and streams PCM data into a file behind it. Open writes a header
 * with zero sizes, Write appends and counts the bytes, and Close seeks back to put in the real
 * sizes. A failed write sets a flag that stops further writing until the next Open.
 */
#include "tools/common/wav_writer.h"

#include <cstring>

namespace ob::tools {
namespace {

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

} // namespace

std::array<uint8_t, kWavHeaderBytes> MakeWavHeader(const PcmFormat& format, uint32_t dataBytes) {
    std::array<uint8_t, kWavHeaderBytes> h{};
    uint8_t* p = h.data();
    const uint32_t pad = dataBytes & 1u; // chunks are word-aligned
    std::memcpy(p, "RIFF", 4);
    // Leaves out the 8 bytes of the RIFF tag and this field: 3 data bytes give 36 + 3 + 1 pad =
    // 40, while the data size below stays 3.
    Put32(p + 4, 36u + dataBytes + pad);
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    Put32(p + 16, 16);
    Put16(p + 20, 1); // PCM
    Put16(p + 22, format.channels);
    Put32(p + 24, format.sampleRate);
    Put32(p + 28, format.BytesPerSecond());
    Put16(p + 32, format.BlockAlign());
    Put16(p + 34, format.bitsPerSample);
    std::memcpy(p + 36, "data", 4);
    Put32(p + 40, dataBytes);
    return h;
}

bool WavWriter::Open(const std::string& path, const PcmFormat& format) {
    Close();
    if (format.channels == 0 || format.bitsPerSample == 0 || format.sampleRate == 0) {
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        return false;
    }
    format_ = format;
    dataBytes_ = 0;
    failed_ = false;
    const auto header = MakeWavHeader(format_, 0);
    // Open still returns true here; the flag makes Write and Close return false.
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        failed_ = true;
    }
    return true;
}

bool WavWriter::Write(std::span<const uint8_t> data) {
    if (file_ == nullptr || failed_) {
        return false;
    }
    // Subtracting cannot wrap, since dataBytes_ never exceeds the limit.
    if (data.size() > kMaxWavDataBytes - dataBytes_) {
        return false;
    }
    if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
        failed_ = true;
        return false;
    }
    dataBytes_ += static_cast<uint32_t>(data.size());
    return true;
}

bool WavWriter::Close() {
    if (file_ == nullptr) {
        return false;
    }
    bool ok = !failed_;
    if (ok && (dataBytes_ & 1u) != 0) {
        ok = std::fputc(0, file_) != EOF;
    }
    const auto header = MakeWavHeader(format_, dataBytes_);
    ok = ok && std::fseek(file_, 0, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    // fclose stands first so that the file is closed even when ok is already false.
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    return ok;
}

} // namespace ob::tools
