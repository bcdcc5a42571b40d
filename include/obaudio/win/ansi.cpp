/*
 * Converts wide text to the ANSI code page through one Windows call.
 */
#include "obaudio/win/ansi.h"

#include <windows.h>

namespace ob::win {

bool WideToAnsi(const wchar_t* text, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return false;
    }
    out[0] = '\0';
    if (text == nullptr || outSize > 0x7fffffff) {
        return false;
    }
    // With -1 as the length the terminating NUL is converted too, so it has to fit as well.
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, static_cast<int>(outSize),
                                      nullptr, nullptr);
    if (n <= 0) {
        out[0] = '\0';
        return false;
    }
    return true;
}

} // namespace ob::win
