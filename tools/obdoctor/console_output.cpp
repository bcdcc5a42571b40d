/*
 * Prints UTF-8 text either through the console's wide-character call or as unchanged bytes.
 */
#include "tools/obdoctor/console_output.h"

#include "tools/obdoctor/text_codes.h"

#include <io.h>
#include <windows.h>

namespace ob::doctor {

void WriteUtf8(std::FILE* stream, std::string_view text) {
    // WriteConsoleW bypasses the stdio buffer, so text still waiting there would otherwise appear
    // after this one.
    std::fflush(stream);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which makes it the console test.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const std::wstring wide = WideFromUtf8(text);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace ob::doctor
