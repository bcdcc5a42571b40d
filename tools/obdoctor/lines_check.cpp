#include "tools/obdoctor/lines_check.h"

#include "tools/obdoctor/module_check.h"

#include <cstdio>

namespace ob::doctor {

std::string ExpectedLineName(LineIndex line) {
    // The friendly names are plain ASCII.
    std::string name;
    for (const wchar_t* c = kLineTable[line].friendlyName; *c != L'\0'; ++c) {
        // The narrowing cast keeps a character intact only while the name stays ASCII.
        name.push_back(static_cast<char>(*c));
    }
    return name;
}

CheckLine JudgeLines(const LineFacts& f) {
    CheckLine l;
    l.name = "lines";
    if (!f.listed) {
        char code[16];
        // The cast shows the signed code in its usual form: -2147221164 becomes 0x80040154.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(f.listError));
        l.fact = std::string("the audio input devices cannot be listed (") + code + ")";
        l.Raise(Verdict::Fail, "restart Windows; if that does not help, DirectShow itself is "
                               "damaged on this system");
        return l;
    }
    std::string listed;
    std::string notAdded;
    for (LineIndex i = 0; i < kLineCount; ++i) {
        const int number = i + 1;
        const std::string expected = ExpectedLineName(i);
        const auto& names = f.names[static_cast<size_t>(i)];
        // The detail changes type with the outcome: false for a line that is not listed, else the
        // first name found.
        l.Add("line_" + std::to_string(number),
              names.empty() ? DetailValue{false} : DetailValue{names.front()});
        if (names.empty()) {
            notAdded += (notAdded.empty() ? "" : ", ") + std::to_string(number);
            continue;
        }
        for (const std::string& name : names) {
            listed += (listed.empty() ? "" : ", ") + std::string("line ") + std::to_string(number) +
                      " \"" + name + "\"";
            if (name != expected) {
                // Raised per entry, so a line with two wrong names adds this advice twice, joined
                // by "; ".
                l.Raise(Verdict::Warn, "register line " + std::to_string(number) +
                                           " again so that applications show it as \"" + expected +
                                           "\"");
            }
        }
        if (names.size() > 1) {
            l.Raise(Verdict::Warn, "line " + std::to_string(number) + " is listed " +
                                       std::to_string(names.size()) +
                                       " times: remove it and register it again");
        }
    }
    if (listed.empty()) {
        l.fact = "no line is listed among the audio input devices";
    } else {
        l.fact = "listed: " + listed;
        if (!notAdded.empty()) {
            l.fact += "; not added: " + notAdded + " (the property page adds lines)";
        }
    }
    if (f.names[0].empty()) {
        // FAIL replaces the advice of any warnings raised above.
        l.Raise(Verdict::Fail, kRegisterAdvice);
        // When nothing is listed, the fact already says so.
        if (!listed.empty()) {
            l.fact += "; line 1 is missing";
        }
    }
    return l;
}

} // namespace ob::doctor
