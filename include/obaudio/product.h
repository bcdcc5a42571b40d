#pragma once
#include <cstdint>

namespace ob {

inline constexpr const char* kProductName = "Obrisk Audio Capture";
inline constexpr const char* kProductVersion = "4.11";
// Reported through the control interface: the filter version 4.11 and the layout version 2.30.
inline constexpr int32_t kFilterVersion = 411;
inline constexpr int32_t kHeaderFormatVersion = 230;

} // namespace ob
