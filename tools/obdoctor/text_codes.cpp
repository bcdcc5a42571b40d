/*
 * Converts text between UTF-16, UTF-8 and the system's ANSI code page. The conversions for display
 * return an empty string on failure, while ExactAnsi returns nothing unless every character
 * survives. Each conversion calls the system twice, first for the length and then for the text.
 */
#include "tools/obdoctor/text_codes.h"

#include <windows.h>

namespace ob::doctor {

namespace {

std::wstring WideFrom(UINT codePage, std::string_view text) {
    // The system call takes the length as an int, and it treats a length of 0 as an error.
    if (text.empty() || text.size() > 0x7fffffff) {
        return {};
    }
    const int n =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

} // namespace

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty() || text.size() > 0x7fffffff) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // With an explicit length no terminating null is counted, so n is exactly the size of the
    // string.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return {};
    }
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), n, nullptr, nullptr);
    return out;
}

std::string Utf8FromAnsi(std::string_view text) {
    return Utf8FromWide(WideFrom(CP_ACP, text));
}

std::wstring WideFromUtf8(std::string_view text) {
    return WideFrom(CP_UTF8, text);
}

// Empty text is a valid answer here and must stay distinct from the failure value.
std::optional<std::string> ExactAnsi(std::wstring_view text) {
    if (text.empty()) {
        return std::string();
    }
    if (text.size() > 0x7fffffff) {
        return std::nullopt;
    }
    const int length = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    // Without this flag a character may quietly become a similar one, such as A with a macron
    // turning into a plain A in code page 1252, and the path would then name another folder.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0,
                                      nullptr, &usedDefault);
    if (n <= 0 || usedDefault) {
        return std::nullopt;
    }
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, out.data(), n, nullptr,
                        &usedDefault);
    return usedDefault ? std::nullopt : std::optional<std::string>(out);
}

} // namespace ob::doctor
