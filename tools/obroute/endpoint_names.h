#pragma once
// Choosing an endpoint by what the user typed, and which capture endpoints carry what a render
// endpoint plays. Names are UTF-8.
#include <string>
#include <vector>

namespace ob::route {

enum class NameMatch { Found, NotFound, Ambiguous };

struct EndpointChoice {
    NameMatch match = NameMatch::NotFound;
    size_t index = 0;             // when Found
    std::vector<size_t> partials; // when Ambiguous: every name that holds the text
};

// The endpoint whose name equals typed (ignoring case), else the only one whose name holds it.
EndpointChoice ChooseEndpoint(const std::string& typed, const std::vector<std::string>& names);

// The capture endpoints that carry the audio a render endpoint plays: the sound server's
// monitor of it ("Monitor of NAME"), else any capture endpoint named as a mix of what plays
// ("Stereo Mix", "What U Hear", a monitor or loopback of something).
std::vector<size_t> MonitorsOf(const std::string& renderName,
                               const std::vector<std::string>& captureNames);

// The list an unknown name is answered with: each name quoted on a line of its own.
std::string NameList(const std::vector<std::string>& names);

} // namespace ob::route
