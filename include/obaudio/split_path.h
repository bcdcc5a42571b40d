#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace ob {

// A full path split into its directory (drive and folders, no trailing backslash) and its file
// name with extension. Both views point into the path given.
struct PathParts {
    std::string_view directory;
    std::string_view fileName;
};

PathParts SplitPath(std::string_view path);

// "<directory>\\<fileName>" into out with its NUL. Returns the length, or 0 (out emptied) when
// the path is longer than maxChars or does not fit out.
size_t JoinPath(std::string_view directory, std::string_view fileName, size_t maxChars,
                std::span<char> out);

// Copies text with a terminating NUL into out[0..outSize); false (and out emptied) when it does
// not fit.
bool CopyText(std::string_view text, char* out, size_t outSize);

} // namespace ob
