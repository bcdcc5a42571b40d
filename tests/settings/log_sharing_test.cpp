// Two processes that start a run in the same second log into one file: every line of both must
// be there once and whole, each process's lines in its own order.
#include "obaudio/win/handle.h"
#include "scratch_folder.h"
#include "settings/log_lines.h"
#include "settings/module_locale.h"
#include "tests/settings/shared_log_run.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ob {
namespace {

std::string ExeFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string full(path, n);
    return full.substr(0, full.find_last_of('\\'));
}

win::OwnedHandle StartWriter(const std::string& folder, const std::string& event, int tag,
                             int lines, int flushEvery) {
    std::string command = "\"" + ExeFolder() + "\\settings_log_writer.exe\" \"" + folder + "\" " +
                          event + " " + std::to_string(tag) + " " + std::to_string(lines) + " " +
                          std::to_string(flushEvery);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        return win::OwnedHandle();
    }
    CloseHandle(pi.hThread);
    return win::OwnedHandle(pi.hProcess);
}

std::vector<std::string> SplitLines(const std::string& text, std::string& rest) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
        lines.push_back(text.substr(from, end - from + 2));
    }
    rest = text.substr(from);
    return lines;
}

// What a run's log holds: its nine header lines, then its cycle lines.
std::vector<std::string> ExpectedRun(int tag, int lines) {
    char dateTime[kLogLineChars];
    FormatDateTimeText(test::kSharedRunStart, dateTime);
    const LogHeader header{dateTime, test::kSharedRunClock, test::kSharedRunFormat};
    std::vector<std::string> run;
    char line[kLogLineChars];
    for (size_t i = 0; i < kHeaderLineCount; ++i) {
        run.emplace_back(line, FormatHeaderLine(i, header, line));
    }
    for (int i = 0; i < lines; ++i) {
        run.emplace_back(
            line, FormatCycleLine(test::SharedRunCycleLine(tag, i), line, &FormatInModuleLocale));
    }
    return run;
}

struct SharingCase {
    const char* name;
    int lines;
    int flushEvery; // 0: the buffer goes to disk when full and at the end
};

class LogSharingTest : public ::testing::TestWithParam<SharingCase> {};

TEST_P(LogSharingTest, TwoProcessesLoggingIntoOneFileKeepEveryLineOfBoth) {
    const SharingCase& c = GetParam();
    test::ScratchFolder folder;
    const std::string event = "ob_log_sharing_" + std::to_string(GetCurrentProcessId());
    const win::OwnedHandle start(CreateEventA(nullptr, TRUE, FALSE, event.c_str()));
    ASSERT_TRUE(start);
    const int tags[2] = {1, 2};
    win::OwnedHandle writers[2];
    for (int i = 0; i < 2; ++i) {
        writers[i] = StartWriter(folder.Path(), event, tags[i], c.lines, c.flushEvery);
        ASSERT_TRUE(writers[i]);
    }
    // Both have the file open before either writes.
    Sleep(200);
    SetEvent(start.Get());
    for (const win::OwnedHandle& writer : writers) {
        ASSERT_EQ(WaitForSingleObject(writer.Get(), 120000), WAIT_OBJECT_0);
        DWORD code = 99;
        GetExitCodeProcess(writer.Get(), &code);
        EXPECT_EQ(code, 0u);
    }

    char dateTime[kLogLineChars];
    char path[kLogLineChars];
    FormatDateTimeText(test::kSharedRunStart, dateTime);
    ASSERT_GT(FormatLogPath(folder.Path(), dateTime, path), 0u);
    std::string rest;
    const std::vector<std::string> lines = SplitLines(test::ReadFileBytes(path), rest);
    EXPECT_EQ(rest, "") << "a line cut short at the end";

    // Every expected line once, nothing else.
    std::map<std::string, int> missing;
    for (int tag : tags) {
        for (const std::string& line : ExpectedRun(tag, c.lines)) {
            ++missing[line];
        }
    }
    int unexpected = 0;
    for (const std::string& line : lines) {
        auto it = missing.find(line);
        if (it == missing.end() || it->second == 0) {
            if (++unexpected <= 3) {
                ADD_FAILURE() << "unexpected line: " << line;
            }
        } else {
            --it->second;
        }
    }
    int lost = 0;
    for (const auto& [line, count] : missing) {
        lost += count;
    }
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(lost, 0) << "of " << 2 * (c.lines + static_cast<int>(kHeaderLineCount)) << " lines";
    EXPECT_EQ(lines.size(), 2 * (c.lines + kHeaderLineCount));

    // Each writer's lines in its own order.
    std::map<int, int> lastW;
    for (const std::string& line : lines) {
        int w = 0;
        const size_t at = line.find("w=");
        if (at != std::string::npos && std::sscanf(line.c_str() + at, "w=%d", &w) == 1) {
            const int tag = w / 1000000;
            EXPECT_GT(w, lastW.count(tag) ? lastW[tag] : -1) << line;
            lastW[tag] = w;
        }
    }
}

void PrintTo(const SharingCase& c, std::ostream* os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Writers, LogSharingTest,
    ::testing::Values(
        // A write per line: the two processes' writes alternate all the time.
        SharingCase{"FlushEveryLine", 2000, 1},
        // As a stream writes: the 64-KiB buffer at a time, several times per run.
        SharingCase{"FullBuffers", 3000, 0}),
    [](const ::testing::TestParamInfo<SharingCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ob
