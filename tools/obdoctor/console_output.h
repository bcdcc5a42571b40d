#pragma once
#include <cstdio>
#include <string_view>

namespace ob::doctor {

// Writes UTF-8 text: as characters to a console (whatever its code page), as UTF-8 bytes to a
// file or a pipe.
void WriteUtf8(std::FILE* stream, std::string_view text);

} // namespace ob::doctor
