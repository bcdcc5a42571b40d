/*
 * Gives route threads their console lines, flushed one by one, and a shared event log that Event
 * writes under a lock.
 */
#include "tools/obroute/console_text.h"

#include "tools/obhost/host_events.h"

#include <cstdio>
#include <mutex>

namespace ob::route {

namespace {
tools::HostEvents g_events;
std::mutex g_eventsLock; // routes write from their own threads
} // namespace

bool OpenEvents(const std::string& path) {
    return g_events.Open(path);
}

void Event(const std::string& text) {
    const std::lock_guard<std::mutex> hold(g_eventsLock);
    // The fixed format keeps a percent sign in the text from being read as a conversion.
    g_events.Write("%s", text.c_str());
}

void Say(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

void Complain(const std::string& line) {
    std::fprintf(stderr, "obroute: %s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace ob::route
