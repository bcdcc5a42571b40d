#pragma once
// The checklist as text for a person and as JSON for a program; both carry the same facts.
#include "tools/obdoctor/check_line.h"

#include <span>
#include <string>
#include <string_view>

namespace ob::doctor {

// One line per check: the verdict, the check's name and the fact; under a WARN or FAIL the
// advice after "-> "; then a summary line.
std::string FormatTextReport(std::span<const CheckLine> lines);

// {"tool":"obdoctor","version":...,"checks":[{"name","status","fact","advice","details"}...],
//  "fails":N,"warnings":N,"exit_code":N}
std::string FormatJsonReport(std::span<const CheckLine> lines);

// text as a JSON string with its quotes; text must be UTF-8.
void AppendJsonString(std::string& out, std::string_view text);

} // namespace ob::doctor
