/*
 * Words a line's state from two facts, whether a host holds the claim and whether a header exists,
 * and adds the format when both are true.
 */
#include "tools/obroute/line_state.h"

namespace ob::route {

std::string LineStateText(const LineFacts& f) {
    if (!f.hostRunning) {
        return f.headerExists ? "free (a host that has ended left its header, which readers "
                                "still hold)"
                              : "free";
    }
    // Must come before the text below, because fields is filled only when the header exists.
    if (!f.headerExists) {
        return "claimed by a running host that has not published yet";
    }
    std::string s = "published by a running host: ";
    s += f.fields.ready != 0 ? "ready" : "not ready";
    s += ", " + std::to_string(f.fields.format.nSamplesPerSec) + " Hz, " +
         std::to_string(f.fields.format.nChannels) + " ch, " +
         std::to_string(f.fields.format.wBitsPerSample) + " bit";
    // Only a differing version is mentioned.
    if (f.fields.formatVersion != kRequiredFormatVersion) {
        s += ", header version " + std::to_string(f.fields.formatVersion) +
             " (the module reads only " + std::to_string(kRequiredFormatVersion) + ")";
    }
    return s;
}

} // namespace ob::route
