#pragma once
#include <locale.h>

#include <cstdarg>
#include <cstddef>

namespace ob {

// The module's own C run-time locale. The run-time library (msvcrt) is shared with the whole
// process, so the module never calls setlocale: it keeps a private _locale_t, "C" until the
// user's default locale is selected for it, and formats and converts with the _l functions.
_locale_t ModuleLocale();

// Selects the user's default locale (the locale of an empty name) for the module; it stays in
// force afterwards. False, with the locale in force unchanged, when it cannot be created.
// Safe from any thread: replaced locales are kept alive until the module unloads, because
// another thread may still be formatting with them.
bool SelectUserDefaultLocale();

// A LogFormatter (settings/log_lines.h) that formats in the module's locale.
size_t FormatInModuleLocale(char* out, size_t outSize, const char* format, va_list args);

// Converts a wide string to a narrow one in the code page of the module's locale (the run-time
// library's own wide-to-multibyte conversion, _wcstombs_l), zero-terminated in out[0..outSize).
// False, with out emptied, when a character has no narrow form there or the text does not fit.
bool WideToNarrowInModuleLocale(const wchar_t* text, char* out, size_t outSize);

} // namespace ob
