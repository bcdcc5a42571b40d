/*
 * Matches endpoint names without regard to ASCII case and returns indexes into the caller's list,
 * so that list must keep its order while they are in use. Both searches prefer an exact name and
 * fall back to a looser match only when there is none.
 */
#include "tools/obroute/endpoint_names.h"

#include <algorithm>

namespace ob::route {

namespace {

// ASCII case folding: endpoint names differ in case between systems ("Line In", "Line in").
std::string Folded(const std::string& s) {
    std::string f = s;
    // Bytes of multi-byte UTF-8 characters lie outside A to Z and pass unchanged.
    std::transform(f.begin(), f.end(), f.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return f;
}

bool Holds(const std::string& name, const std::string& part) {
    return Folded(name).find(Folded(part)) != std::string::npos;
}

} // namespace

EndpointChoice ChooseEndpoint(const std::string& typed, const std::vector<std::string>& names) {
    EndpointChoice c;
    // An empty text would otherwise be found in every name.
    if (typed.empty()) {
        return c;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // An exact name wins even after partial hits: "Line In" picks "Line In" although "Line In
        // 2" came earlier. Of equal names the first is taken, and partials may then still hold
        // entries.
        if (Folded(names[i]) == Folded(typed)) {
            c.match = NameMatch::Found;
            c.index = i;
            return c;
        }
        if (Holds(names[i], typed)) {
            c.partials.push_back(i);
        }
    }
    if (c.partials.size() == 1) {
        c.match = NameMatch::Found;
        c.index = c.partials.front();
        c.partials.clear();
    } else if (c.partials.size() > 1) {
        c.match = NameMatch::Ambiguous;
    }
    return c;
}

std::vector<size_t> MonitorsOf(const std::string& renderName,
                               const std::vector<std::string>& captureNames) {
    std::vector<size_t> found;
    const std::string monitor = Folded("Monitor of " + renderName);
    for (size_t i = 0; i < captureNames.size(); ++i) {
        if (Folded(captureNames[i]) == monitor) {
            found.push_back(i);
        }
    }
    if (!found.empty()) {
        return found;
    }
    // Reached only when no capture endpoint is the exact monitor; these hits may carry another
    // endpoint's audio.
    for (size_t i = 0; i < captureNames.size(); ++i) {
        const std::string& n = captureNames[i];
        if (Holds(n, "stereo mix") || Holds(n, "what u hear") || Holds(n, "monitor of") ||
            Holds(n, "loopback")) {
            found.push_back(i);
        }
    }
    return found;
}

std::string NameList(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "  (none)\n";
    }
    std::string s;
    for (const std::string& n : names) {
        s += "  \"" + n + "\"\n";
    }
    return s;
}

} // namespace ob::route
