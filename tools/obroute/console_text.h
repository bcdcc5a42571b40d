#pragma once
// What the routes say while they run, one line at a time from any thread.
#include <string>

namespace ob::route {

void Say(const std::string& line);      // standard output
void Complain(const std::string& line); // standard error, after "obroute: "

// --events FILE: each event on a line with the performance counter's time (the clock every
// process of the machine shares), so that a test lines it up with what readers recorded.
bool OpenEvents(const std::string& path);
void Event(const std::string& text);

} // namespace ob::route
