/*
 * Decodes a module's PE header and version numbers from values already in memory, without touching
 * a file. Every offset taken from the bytes is checked against their length before it is followed,
 * so a short or foreign file gives no machine instead of a read past the end.
 */
#include "tools/obdoctor/module_file.h"

#include "obaudio/product.h"

#include <cstdio>

namespace ob::doctor {

namespace {

constexpr size_t kSignatureOffsetField = 0x3C;

// Little-endian, built byte by byte so that alignment does not matter. The caller must have
// checked that four bytes lie at the offset.
uint32_t Load32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

} // namespace

std::optional<uint16_t> PeMachine(std::span<const uint8_t> head) {
    if (head.size() < kSignatureOffsetField + 4 || head[0] != 'M' || head[1] != 'Z') {
        return std::nullopt;
    }
    // Held in 64 bits so that adding 6 to an offset near 0xFFFFFFFF cannot wrap round and pass the
    // test.
    const uint64_t at = Load32(head, kSignatureOffsetField);
    // The signature and the machine field: 6 bytes.
    if (at + 6 > head.size()) {
        return std::nullopt;
    }
    const size_t pe = static_cast<size_t>(at);
    if (head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0) {
        return std::nullopt;
    }
    // The low byte comes first: 0x64 0x86 reads as 0x8664.
    return static_cast<uint16_t>(head[pe + 4] | head[pe + 5] << 8);
}

std::string MachineText(uint16_t machine) {
    switch (machine) {
    case kMachineAmd64:
        return "x64 (64-bit)";
    case kMachineI386:
        return "x86 (32-bit)";
    case kMachineArm64:
        return "ARM64";
    default:
        break;
    }
    char text[24];
    std::snprintf(text, sizeof text, "machine 0x%04X", static_cast<unsigned>(machine));
    return text;
}

// Each half packs two 16-bit numbers, the higher one first: ms 0x0004000B gives major 4 and minor
// 11.
FileVersion FileVersionFromParts(uint32_t ms, uint32_t ls) {
    return {static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms & 0xFFFF),
            static_cast<uint16_t>(ls >> 16), static_cast<uint16_t>(ls & 0xFFFF)};
}

std::string FileVersionText(const FileVersion& v) {
    std::string text = std::to_string(v.major) + "." + std::to_string(v.minor);
    if (v.build != 0 || v.revision != 0) {
        text += "." + std::to_string(v.build) + "." + std::to_string(v.revision);
    }
    return text;
}

bool IsThisVersion(const FileVersion& v) {
    // The filter version 411 is 4.11.
    return v.major == kFilterVersion / 100 && v.minor == kFilterVersion % 100 && v.build == 0 &&
           v.revision == 0;
}

} // namespace ob::doctor
