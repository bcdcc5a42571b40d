/*
 * Combines verdicts: several findings into one check line, and all check lines into the process's
 * exit code, where a WARN still counts as 0.
 */
#include "tools/obdoctor/check_line.h"

#include <algorithm>

namespace ob::doctor {

const char* VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return "OK";
    case Verdict::Warn:
        return "WARN";
    case Verdict::Fail:
        return "FAIL";
    }
    return "FAIL";
}

void CheckLine::Raise(Verdict v, std::string what) {
    // Relies on the enumerators' order, Ok < Warn < Fail. A higher verdict replaces the advice
    // gathered so far, an equal one joins it as "a; b".
    if (v > verdict) {
        verdict = v;
        advice = std::move(what);
    } else if (v == verdict && v != Verdict::Ok && !what.empty()) {
        advice += advice.empty() ? what : "; " + what;
    }
}

int DoctorExitCode(std::span<const CheckLine> lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const CheckLine& l) { return l.verdict == Verdict::Fail; })
               ? 1
               : 0;
}

} // namespace ob::doctor
