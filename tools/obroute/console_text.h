#pragma once
// What the routes say while they run, one line at a time from any thread.
#include <string>

namespace ob::route {

void Say(const std::string& line);      // standard output
void Complain(const std::string& line); // standard error, after "obroute: "

} // namespace ob::route
