#pragma once
// Whether files can be created in a folder, found by creating one that disappears again.
#include "tools/obdoctor/log_check.h"

#include <string_view>

namespace ob::doctor {

// Creates a probe file in folder (an ANSI path, as the module's calls take it) that no other
// program may open and that is deleted when closed; an existing file is never touched.
FolderProbe ProbeFolder(std::string_view folder);

// Whether the module could open a log in folder now: the log's path for dateTime must fit in
// 259 characters, then the folder must take a new file.
FolderProbe ProbeLogFolder(std::string_view folder, std::string_view dateTime);

} // namespace ob::doctor
