/*
 * Splits and joins paths as plain text, without asking the file system. SplitPath copies nothing,
 * so its views last only as long as the caller's text; the other two write into a caller's buffer.
 */
#include "obaudio/split_path.h"

#include <cstring>

namespace ob {

PathParts SplitPath(std::string_view path) {
    // The last separator of either kind wins: "C:/a\b.txt" gives "C:/a" and "b.txt", and a
    // trailing one gives an empty name.
    const size_t slash = path.find_last_of("\\/");
    if (slash != std::string_view::npos) {
        return {path.substr(0, slash), path.substr(slash + 1)};
    }
    // "C:name": the drive alone is the directory.
    if (path.size() >= 2 && path[1] == ':') {
        return {path.substr(0, 2), path.substr(2)};
    }
    return {std::string_view{}, path};
}

size_t JoinPath(std::string_view directory, std::string_view fileName, size_t maxChars,
                std::span<char> out) {
    const size_t length = directory.size() + 1 + fileName.size();
    // The second test keeps a byte for the NUL: a length of 9 needs 10 bytes.
    if (length > maxChars || length >= out.size()) {
        if (!out.empty()) {
            out[0] = '\0';
        }
        return 0;
    }
    std::memcpy(out.data(), directory.data(), directory.size());
    out[directory.size()] = '\\';
    std::memcpy(out.data() + directory.size() + 1, fileName.data(), fileName.size());
    out[length] = '\0';
    return length;
}

bool CopyText(std::string_view text, char* out, size_t outSize) {
    if (outSize == 0) {
        return false;
    }
    if (text.size() >= outSize) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

} // namespace ob
