// Arbitrary header bytes, ring lengths and read positions through the reader's checks, then one
// cycle's ring copy over a ring of exactly the mapped length: a read outside it, a division by
// zero or an overflow is a finding.
#include "host_link/audio_header.h"
#include "host_link/header_checks.h"
#include "stream/scratch_buffer.h"
#include "stream/stretch_copy.h"
#include "tests/fuzz/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Rings longer than this are taken as failing to map, to keep runs fast.
constexpr uint32_t kLargestRing = 1u << 20;
constexpr uint32_t kLargestBuffer = 1u << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    alignas(8) uint8_t header[ob::kAudioHeaderBytes] = {};
    const size_t headerBytes = size < sizeof header ? size : sizeof header;
    std::memcpy(header, data, headerBytes);
    ob::fuzz::ByteReader in{data + headerBytes, size - headerBytes};

    const uint32_t mode = in.Take32();
    // Random bytes seldom pass the version, ready and name checks together: unless the mode says
    // otherwise, fold the fields towards values that pass, keeping every other byte arbitrary.
    namespace o = ob::header_offset;
    if ((mode & 0x100) == 0) {
        ob::StoreShared32(header, o::kFormatVersion, 230);
        ob::StoreShared32(header, o::kReady, 1);
    }
    if ((mode & 0x200) == 0) {
        header[o::kDataMappingName + (mode >> 16) % ob::kHeaderTextChars] = 0;
    }
    if ((mode & 0x400) == 0) {
        const uint32_t ringSize = ob::LoadShared32(header, o::kRingSize) % (kLargestRing + 1);
        ob::StoreShared32(header, o::kRingSize, ringSize);
        const uint32_t w = ob::LoadShared32(header, o::kWritePosition);
        ob::StoreShared32(header, o::kWritePosition, ringSize == 0 ? w : w % ringSize);
    }
    ob::FormatEntry current{};
    if ((mode & 1) != 0) {
        // Mostly the header's own format, so that the later checks are reached.
        const ob::HostFormat h = ob::ReadHostFormat(header);
        current.sampleRate = h.sampleRate;
        current.channels = h.channels;
        current.bitsPerSample = h.bitsPerSample;
    } else {
        current.sampleRate = in.Take32();
        current.channels = in.Take32() & 0xFFFF;
        current.bitsPerSample = in.Take32() & 0xFFFF;
    }
    current.bufferBytes = in.Take32() % (kLargestBuffer + 1);
    if ((mode & 0x800) == 0) {
        current.bufferBytes %= 8192;
    }
    uint32_t readPosition = in.Take32();

    const ob::LinkFields link = ob::ReadLinkFields(header);
    if (ob::CheckHeaderForLink(link, current) != ob::LinkStatus::Linked) {
        return 0;
    }
    if (link.ringSize > kLargestRing) {
        return 0;
    }
    // The ring as mapped at link time: exactly ringSize bytes, so the sanitizer sees any overrun.
    const uint32_t mapped = link.ringSize;
    // Byte i holds i * 31: one period of 256 bytes, then doubling copies (a byte loop over a
    // ring of a megabyte would cost most of the run).
    std::vector<uint8_t> ring(mapped);
    for (uint32_t i = 0; i < mapped && i < 256; ++i) {
        ring[i] = static_cast<uint8_t>(i * 31);
    }
    for (uint32_t done = 256; done < mapped; done *= 2) {
        std::memcpy(ring.data() + done, ring.data(), done < mapped - done ? done : mapped - done);
    }
    readPosition = ob::ReadPositionInsideRing(readPosition, link.ringSize);

    // The host may change any field afterwards while ready stays set.
    if ((mode & 2) != 0) {
        ob::StoreShared32(header, o::kRingSize, in.Take32());
    }
    if ((mode & 4) != 0) {
        ob::StoreShared32(header, o::kWritePosition, in.Take32());
    }
    if ((mode & 8) != 0) {
        const uint32_t v = in.Take32();
        std::memcpy(header + o::kBlockAlign, &v, 2);
        ob::StoreShared32(header, o::kAvgBytesPerSec, in.Take32());
    }
    const ob::CycleFields f = ob::ReadCycleFields(header);
    if (!ob::CycleFieldsUsable(f, mapped, readPosition, current.bufferBytes)) {
        return 0;
    }

    // One cycle as the fill cycle runs it: delay, resynchronisation, speed, source length.
    const uint32_t w = f.writePosition;
    const uint32_t r = readPosition;
    const uint32_t delay = w > r ? w - r : (f.ringSize - r + w) % f.ringSize;
    const uint32_t delayMs = static_cast<uint32_t>(uint64_t{delay} * 1000 / f.avgBytesPerSec);
    const uint32_t dst = current.bufferBytes;
    uint32_t start = r;
    if (delayMs > 100) {
        const uint64_t behind = ob::MinimumRingBytes(dst, f.blockAlign);
        start = static_cast<uint32_t>((uint64_t{w} + f.ringSize - behind) % f.ringSize);
    }
    const int percent = 99 + static_cast<int>((mode >> 4) % 4);
    const int32_t frames = static_cast<int32_t>(dst / f.blockAlign);
    const auto t = static_cast<int32_t>((percent - 100) * static_cast<double>(frames) / 100.0);
    const int64_t src = int64_t{dst} + int64_t{f.blockAlign} * t;
    if (src < 0 || src > UINT32_MAX) {
        return 0;
    }
    ob::ScratchBuffer scratch;
    std::vector<uint8_t> out(dst);
    const ob::RingView view{ring.data(), f.ringSize, f.blockAlign, f.avgBytesPerSec};
    ob::StretchCopy(view, scratch, out.data(), dst, start, static_cast<uint32_t>(src));
    return 0;
}
