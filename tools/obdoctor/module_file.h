#pragma once
// What the first bytes and the version resource of a module file say, as plain values.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ob::doctor {

inline constexpr uint16_t kMachineAmd64 = 0x8664;
inline constexpr uint16_t kMachineI386 = 0x014C;
inline constexpr uint16_t kMachineArm64 = 0xAA64;
// The module's head that is read: the PE signature of a linked image lies well inside it.
inline constexpr size_t kModuleHeadBytes = 4096;

// The machine field of a PE image from its first bytes: "MZ", the signature's offset at 0x3C,
// "PE\0\0" there and the 16-bit machine field after it. Nothing when the bytes hold no such
// image (also when the signature lies beyond the bytes given).
std::optional<uint16_t> PeMachine(std::span<const uint8_t> head);

// "x64 (64-bit)", "x86 (32-bit)", "ARM64", or "machine 0x...." for others.
std::string MachineText(uint16_t machine);

struct FileVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
};
// From the two 32-bit halves of the version resource's fixed part.
FileVersion FileVersionFromParts(uint32_t mostSignificant, uint32_t leastSignificant);
// "4.11", or "4.11.2.0" when the build or revision is not 0.
std::string FileVersionText(const FileVersion& version);
// Whether it is the version this obdoctor belongs to (4.11).
bool IsThisVersion(const FileVersion& version);

} // namespace ob::doctor
