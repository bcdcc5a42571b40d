#pragma once
#include <cstddef>

namespace ob::win {

// Converts a wide string to the ANSI code page (CP_ACP) into out[0..outSize), NUL-terminated.
// Returns false, with out emptied, when it cannot be converted or does not fit.
bool WideToAnsi(const wchar_t* text, char* out, size_t outSize);

} // namespace ob::win
