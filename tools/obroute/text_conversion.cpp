/*
 * Converts null-terminated text in two calls each way: the first measures, the second fills a
 * string of that size.
 */
#include "tools/obroute/text_conversion.h"

#include <windows.h>

namespace ob::route {

std::string Utf8FromWide(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator, so 0 is a failed call and 1 an empty text.
    if (bytes <= 1) {
        return {};
    }
    std::string s(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), bytes, nullptr, nullptr);
    // Drops the terminator: "abc" measures 4 and keeps 3.
    s.resize(static_cast<size_t>(bytes) - 1);
    return s;
}

std::wstring WideFromUtf8(const std::string& text) {
    const int chars = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (chars <= 1) {
        return {};
    }
    std::wstring s(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, s.data(), chars);
    s.resize(static_cast<size_t>(chars) - 1);
    return s;
}

} // namespace ob::route
