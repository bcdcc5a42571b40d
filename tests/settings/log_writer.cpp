// A program that logs a run into a folder, for the tests of several processes sharing one log
// file: opens the run's log as a stream does, for a fixed start time (so that every copy picks
// the same file name), waits for the start event, then writes LINES cycle lines (their w tells
// the copies apart, see shared_log_run.h), flushing every FLUSH_EVERY lines (0: only when the
// buffer is full and at the end).
//   settings_log_writer.exe FOLDER START_EVENT TAG LINES FLUSH_EVERY
#include "obaudio/win/handle.h"
#include "settings/log_file.h"
#include "settings/stream_log.h"
#include "tests/settings/shared_log_run.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: settings_log_writer FOLDER START_EVENT TAG LINES FLUSH_EVERY\n");
        return 2;
    }
    const int tag = std::atoi(argv[3]);
    const int lines = std::atoi(argv[4]);
    const int flushEvery = std::atoi(argv[5]);
    const ob::win::OwnedHandle start(OpenEventA(SYNCHRONIZE, FALSE, argv[2]));
    if (!start) {
        return 3;
    }
    ob::LogFile log;
    if (!ob::OpenStreamLogIn(log, argv[1], ob::test::kSharedRunStart, ob::test::kSharedRunFormat,
                             ob::test::kSharedRunClock)) {
        return 4;
    }
    if (WaitForSingleObject(start.Get(), 30000) != WAIT_OBJECT_0) {
        return 5;
    }
    for (int i = 0; i < lines; ++i) {
        ob::AppendCycleLine(log, ob::test::SharedRunCycleLine(tag, i));
        if (flushEvery > 0 && (i + 1) % flushEvery == 0 && !log.Flush()) {
            return 6;
        }
    }
    return log.Flush() ? 0 : 7;
}
