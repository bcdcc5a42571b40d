#pragma once
// obroute --list: the endpoints, the capture endpoints that carry what a render endpoint plays,
// and each line's host.
#include <string>

namespace ob::route {

// The whole report; false in ok when the endpoints cannot be listed at all.
std::string ListReport(bool& ok);

} // namespace ob::route
