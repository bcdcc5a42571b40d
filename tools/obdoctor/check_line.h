#pragma once
// One line of obdoctor's checklist: a verdict, the fact behind it, what to do about a WARN or a
// FAIL, and the facts once more as named values for the JSON output.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ob::doctor {

enum class Verdict { Ok, Warn, Fail };
// "OK", "WARN", "FAIL".
const char* VerdictText(Verdict verdict);

using DetailValue = std::variant<bool, int64_t, std::string>;
struct Detail {
    std::string key;
    DetailValue value;
};

struct CheckLine {
    std::string name; // "module", "lines", "settings", "host 1" to "host 4", "log"
    Verdict verdict = Verdict::Ok;
    std::string fact;   // UTF-8
    std::string advice; // what to do; empty for OK
    std::vector<Detail> details;

    void Add(std::string key, DetailValue value) {
        details.push_back({std::move(key), std::move(value)});
    }
    // Raises the verdict to v (never lowers it); the first advice given for the highest verdict
    // is kept.
    void Raise(Verdict v, std::string what);
};

// 0 when no line is FAIL, else 1.
int DoctorExitCode(std::span<const CheckLine> lines);

} // namespace ob::doctor
