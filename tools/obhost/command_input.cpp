/*
 * A detached thread puts whole lines together from standard input and queues them, while the
 * object's methods look into that queue under the same mutex, which is not held during a read.
 */
#include "tools/obhost/command_input.h"

#include <cstdio>
#include <cstring>
#include <thread>

namespace ob::tools {

namespace {

// A longer line is cut here; it is no command anyway.
constexpr size_t kMaxLineChars = 1024;

} // namespace

CommandInput::CommandInput() : shared_(std::make_shared<Lines>()) {
    // The thread's own copy of the shared pointer keeps the queue and mutex alive if the object
    // goes first.
    std::thread([shared = shared_] { ReadLines(shared); }).detach();
}

void CommandInput::ReadLines(const std::shared_ptr<Lines>& shared) {
    char buffer[256];
    std::string line;
    while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
        const size_t n = std::strlen(buffer);
        // Checked before the append, so a line can reach 1023 + 255 characters.
        if (line.size() < kMaxLineChars) {
            line.append(buffer, n);
        }
        if (n == 0 || buffer[n - 1] != '\n') {
            continue; // a line longer than the buffer: read on
        }
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->lines.push_back(std::move(line));
        line.clear();
    }
    std::lock_guard<std::mutex> hold(shared->lock);
    // Input that ends without a line end still yields its last line.
    if (!line.empty()) {
        shared->lines.push_back(std::move(line));
    }
    shared->ended = true;
}

std::optional<std::string> CommandInput::Take() {
    std::lock_guard<std::mutex> hold(shared_->lock);
    if (shared_->lines.empty()) {
        return std::nullopt;
    }
    std::string line = std::move(shared_->lines.front());
    shared_->lines.pop_front();
    return line;
}

bool CommandInput::Ended() {
    std::lock_guard<std::mutex> hold(shared_->lock);
    // Both are read under one lock: a line queued after the caller's last Take keeps this false.
    return shared_->ended && shared_->lines.empty();
}

} // namespace ob::tools
