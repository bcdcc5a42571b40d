#pragma once
// Lines read from standard input on a thread of their own, so that the host's writing loop only
// looks for them between its writes and never waits on the input.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ob::tools {

class CommandInput {
public:
    // Starts the reading thread. It may sit in a read that only the input's end or the process's
    // exit ends, so it is let go, not joined, and shares its lines with this object.
    CommandInput();
    CommandInput(const CommandInput&) = delete;
    CommandInput& operator=(const CommandInput&) = delete;

    // The next line read, if any.
    std::optional<std::string> Take();
    // True once the input has ended and every line read has been taken.
    bool Ended();

private:
    struct Lines {
        std::mutex lock;
        std::deque<std::string> lines;
        bool ended = false;
    };
    static void ReadLines(const std::shared_ptr<Lines>& shared);

    std::shared_ptr<Lines> shared_;
};

} // namespace ob::tools
