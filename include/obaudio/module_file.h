#pragma once

namespace ob {

// The module file that serves processes of this program's bitness: a DirectShow module loads
// only into a process of its own bitness, so a 32-bit application needs the 32-bit companion.
// The native build stands for the 64-bit one.
#if defined(_WIN64) || !defined(_WIN32)
inline constexpr const char* kModuleFileName = "ObAudioCapture64.ax";
#else
inline constexpr const char* kModuleFileName = "ObAudioCapture32.ax";
#endif

} // namespace ob
