/*
 * Writes the judged lines in two forms, each built as one string. The text form pads the verdict
 * and the name into columns and ends with a count of failures and warnings. The JSON form is put
 * together by hand, so every string in it has to pass through AppendJsonString to stay valid. Both
 * leave the order of the lines as given and take their totals from Count.
 */
#include "tools/obdoctor/report_format.h"

#include "obaudio/product.h"

#include <cstdio>

namespace ob::doctor {

namespace {

constexpr size_t kVerdictWidth = 6;
constexpr size_t kNameWidth = 10;

// Text as wide as its column or wider still gets one space, so it never runs into the next column:
// "module" is filled to 10 characters, while a name of 12 becomes 13.
std::string Padded(std::string_view text, size_t width) {
    std::string s(text);
    if (s.size() < width) {
        s.append(width - s.size(), ' ');
    } else {
        s.push_back(' ');
    }
    return s;
}

int Count(std::span<const CheckLine> lines, Verdict v) {
    int n = 0;
    for (const CheckLine& l : lines) {
        n += l.verdict == v ? 1 : 0;
    }
    return n;
}

void AppendJsonValue(std::string& out, const DetailValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) {
        out += *b ? "true" : "false";
    } else if (const int64_t* n = std::get_if<int64_t>(&value)) {
        out += std::to_string(*n);
    } else {
        // Whatever is neither bool nor integer is taken as a string. A new alternative in
        // DetailValue needs its own branch before this one, or std::get throws.
        AppendJsonString(out, std::get<std::string>(value));
    }
}

} // namespace

std::string FormatTextReport(std::span<const CheckLine> lines) {
    std::string out = std::string("obdoctor: ") + kProductName + " " + kProductVersion + "\n";
    // As wide as both columns together, 16 spaces, so the advice starts under the fact.
    const std::string indent(kVerdictWidth + kNameWidth, ' ');
    for (const CheckLine& l : lines) {
        out += Padded(VerdictText(l.verdict), kVerdictWidth) + Padded(l.name, kNameWidth) + l.fact +
               "\n";
        // Advice on an OK line is left out here, whereas the JSON form writes the field for every
        // line.
        if (l.verdict != Verdict::Ok && !l.advice.empty()) {
            out += indent + "-> " + l.advice + "\n";
        }
    }
    const int fails = Count(lines, Verdict::Fail);
    const int warnings = Count(lines, Verdict::Warn);
    if (fails == 0 && warnings == 0) {
        out += "result: every check is OK\n";
    } else {
        out +=
            "result: " + std::to_string(fails) + " FAIL, " + std::to_string(warnings) + " WARN\n";
    }
    return out;
}

std::string FormatJsonReport(std::span<const CheckLine> lines) {
    std::string out = "{\"tool\":\"obdoctor\",\"product\":";
    AppendJsonString(out, kProductName);
    out += ",\"version\":";
    AppendJsonString(out, kProductVersion);
    out += ",\"checks\":[";
    for (size_t i = 0; i < lines.size(); ++i) {
        const CheckLine& l = lines[i];
        // The separator goes before each entry but the first, so no comma trails the last one,
        // which JSON forbids. The line feed puts every check on its own line.
        out += i == 0 ? "\n" : ",\n";
        out += "{\"name\":";
        AppendJsonString(out, l.name);
        out += ",\"status\":";
        AppendJsonString(out, VerdictText(l.verdict));
        out += ",\"fact\":";
        AppendJsonString(out, l.fact);
        out += ",\"advice\":";
        AppendJsonString(out, l.advice);
        out += ",\"details\":{";
        for (size_t d = 0; d < l.details.size(); ++d) {
            if (d > 0) {
                out += ",";
            }
            AppendJsonString(out, l.details[d].key);
            out += ":";
            AppendJsonValue(out, l.details[d].value);
        }
        out += "}}";
    }
    out += "\n],\"fails\":" + std::to_string(Count(lines, Verdict::Fail)) +
           ",\"warnings\":" + std::to_string(Count(lines, Verdict::Warn)) +
           ",\"exit_code\":" + std::to_string(DoctorExitCode(lines)) + "}\n";
    return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The cast is needed where char is signed: UTF-8 bytes from 0x80 up would be negative
            // there, pass as below 0x20 and be escaped wrongly. They are copied unchanged instead.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

} // namespace ob::doctor
