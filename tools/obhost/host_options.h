#pragma once
// Command line of obhost.exe: which line it publishes, in which format, and how it misbehaves.
#include <cstdint>
#include <string>

namespace ob::tools {

enum class SignalKind { Sine, Ramp };

struct HostOptions {
    int line = 0; // 1 to 4 as the user counts lines; required
    uint32_t sampleRate = 48000;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    uint32_t ringMs = 1000;
    uint32_t ringBytes = 0; // when nonzero, overrides ringMs
    SignalKind signal = SignalKind::Sine;
    uint32_t toneHz = 440; // the sine's frequency: whole hertz, so that each second repeats
    double driftPpm = 0;
    double freezeAfterS = -1;  // below 0: never; else the write position stops after this time
    double unreadyAfterS = -1; // below 0: never; else the ready flag is cleared after this time
    int32_t formatVersion = 230;
    uint32_t bufferMs = 10; // the buffer duration the header offers readers
    double seconds = -1;    // below 0: run until stopped
    bool control = false;   // commands on standard input (host_commands.h); its end ends the host
    std::string eventsPath; // when set, what the host does is written there with the time of each
    bool help = false;
};

// False with a message naming the bad option when the command line cannot be used.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::string& error);
const char* HostUsage();

// The ring length in bytes: ringBytes, or ringMs of audio in whole frames. 0 when it cannot be
// formed (checked by ParseHostOptions).
uint32_t HostRingBytes(const HostOptions& o);

} // namespace ob::tools
