/*
 * Compares the lines that 64-bit and 32-bit applications see and turns the differences into
 * warnings. JudgeApps writes both sets into the fact and the details, derives the lines that only
 * one kind sees, and raises the verdict once per direction, so both pieces of advice can end up on
 * the same check line.
 */
#include "tools/obdoctor/apps_check.h"

#include <string>

namespace ob::doctor {

namespace {

// "lines 1, 2", "line 3" or "no line".
std::string LinesText(const LineSet& lines) {
    std::string numbers;
    int count = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i]) {
            numbers += (count++ == 0 ? "" : ", ") + std::to_string(i + 1);
        }
    }
    if (count == 0) {
        return "no line";
    }
    return (count == 1 ? "line " : "lines ") + numbers;
}

} // namespace

CheckLine JudgeApps(const AppsFacts& f) {
    CheckLine l;
    l.name = "apps";
    l.fact = "64-bit applications see " + LinesText(f.lines64) + "; 32-bit applications see " +
             LinesText(f.lines32);
    LineSet only64{};
    LineSet only32{};
    for (size_t i = 0; i < f.lines64.size(); ++i) {
        only64[i] = f.lines64[i] && !f.lines32[i];
        only32[i] = f.lines32[i] && !f.lines64[i];
        l.Add("line_" + std::to_string(i + 1) + "_64", f.lines64[i]);
        l.Add("line_" + std::to_string(i + 1) + "_32", f.lines32[i]);
    }
    // Without the 32-bit module the module32 line says what to do.
    if (!f.module32Registered) {
        // The verdict is still OK here, however far the two sets differ.
        return l;
    }
    const std::string perView = " (each module registers the lines for the applications of its "
                                "own bitness)";
    if (only64 != LineSet{}) {
        l.Raise(Verdict::Warn, "for 32-bit applications, add " + LinesText(only64) +
                                   " from the property page in a 32-bit application too" + perView);
    }
    if (only32 != LineSet{}) {
        l.Raise(Verdict::Warn, "for 64-bit applications, add " + LinesText(only32) +
                                   " from the property page in a 64-bit application too" + perView);
    }
    return l;
}

} // namespace ob::doctor
