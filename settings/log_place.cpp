/*
 * Derives the folders a log may go in from the paths Windows reports; the results are views, so
 * the caller's buffers must outlive them.
 */
#include "settings/log_place.h"

#include "obaudio/split_path.h"
#include "settings/log_lines.h"

namespace ob {

std::string_view AppLogFolder(std::string_view exePath) {
    if (exePath.empty() || exePath.size() > kMaxLogPathChars) {
        return {};
    }
    return SplitPath(exePath).directory;
}

std::string_view TempLogFolder(std::string_view tempPath) {
    // A path of separators alone ends up empty, which ChooseLogPlace skips.
    while (!tempPath.empty() && (tempPath.back() == '\\' || tempPath.back() == '/')) {
        tempPath.remove_suffix(1);
    }
    return tempPath;
}

} // namespace ob
