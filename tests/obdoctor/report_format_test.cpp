/*
 * Pins the text and JSON reports to the character, along with the exit code drawn from the same
 * check lines. TwoLines supplies one Ok and one Warn line, and the tests format them, drop one or
 * raise their verdicts. The JSON output is a contract for programs that read it, so a changed key
 * or order shows up here.
 */
#include "tools/obdoctor/report_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace ob::doctor {
namespace {

// The first line is never raised, so it keeps the default verdict Ok and an empty advice. The
// details carry a bool, a string and an integer, which must come out in JSON as true, quoted text
// and a bare number.
std::vector<CheckLine> TwoLines() {
    CheckLine ok;
    ok.name = "module";
    ok.fact = "registered";
    ok.Add("registered", true);
    ok.Add("path", std::string("C:\\Ob\\m.ax"));
    CheckLine warn;
    warn.name = "host 2";
    warn.fact = "no host \"x\"";
    warn.Raise(Verdict::Warn, "start it");
    warn.Add("line", int64_t{2});
    return {ok, warn};
}

TEST(Report, TextShowsVerdictNameFactAndAdvice) {
    // Facts start at column 16, after 6 columns for the verdict and 10 for the name, and the
    // advice is indented to match.
    EXPECT_EQ(FormatTextReport(TwoLines()), "obdoctor: Obrisk Audio Capture 4.11\n"
                                            "OK    module    registered\n"
                                            "WARN  host 2    no host \"x\"\n"
                                            "                -> start it\n"
                                            "result: 0 FAIL, 1 WARN\n");
    std::vector<CheckLine> allOk = TwoLines();
    allOk.pop_back();
    EXPECT_EQ(FormatTextReport(allOk), "obdoctor: Obrisk Audio Capture 4.11\n"
                                       "OK    module    registered\n"
                                       "result: every check is OK\n");
}

TEST(Report, JsonCarriesTheSameFacts) {
    EXPECT_EQ(FormatJsonReport(TwoLines()),
              "{\"tool\":\"obdoctor\",\"product\":\"Obrisk Audio Capture\",\"version\":\"4.11\","
              "\"checks\":[\n"
              "{\"name\":\"module\",\"status\":\"OK\",\"fact\":\"registered\",\"advice\":\"\","
              "\"details\":{\"registered\":true,\"path\":\"C:\\\\Ob\\\\m.ax\"}},\n"
              "{\"name\":\"host 2\",\"status\":\"WARN\",\"fact\":\"no host \\\"x\\\"\","
              "\"advice\":\"start it\",\"details\":{\"line\":2}}\n"
              "],\"fails\":0,\"warnings\":1,\"exit_code\":0}\n");
}

TEST(Report, JsonStringsEscapeWhatJsonRequires) {
    std::string out;
    AppendJsonString(out, "a\"b\\c\n\r\t\x01\x1f \xe3\x81\x82");
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\u001f \xe3\x81\x82\"");
}

TEST(Report, ExitCodeIsOneOnlyForAFail) {
    std::vector<CheckLine> lines = TwoLines();
    EXPECT_EQ(DoctorExitCode(lines), 0);
    lines[0].Raise(Verdict::Fail, "fix it");
    // A lower verdict neither replaces the Fail nor adds its advice. An equal one, as for lines[1]
    // below, joins its advice with "; ".
    lines[0].Raise(Verdict::Warn, "ignored under a FAIL");
    EXPECT_EQ(lines[0].advice, "fix it");
    EXPECT_EQ(DoctorExitCode(lines), 1);
    EXPECT_NE(FormatJsonReport(lines).find("\"fails\":1,\"warnings\":1,\"exit_code\":1"),
              std::string::npos);
    lines[1].Raise(Verdict::Warn, "and this");
    EXPECT_EQ(lines[1].advice, "start it; and this");
}

} // namespace
} // namespace ob::doctor
