/*
 * Runs one worker thread and hands it one command at a time through shared fields and two events.
 * CallWorker stores the command, raises the flag and the request event, then blocks; Reply stores
 * the result before it wakes the caller. callLock_ is held for the whole exchange, so other
 * callers, Create and Close wait until it ends.
 */
#include "dshow_base/am_thread.h"

CAMThread::CAMThread()
    : request_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      reply_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CAMThread::~CAMThread() {
    Close();
}

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID self) {
    return static_cast<CAMThread*>(self)->ThreadProc();
}

bool CAMThread::Create() {
    CAutoLock lock(&callLock_);
    if (thread_ || !request_ || !reply_) {
        return false;
    }
    pending_.store(false, std::memory_order_release);
    ResetEvent(request_.Get());
    ResetEvent(reply_.Get());
    DWORD id = 0;
    thread_.Reset(CreateThread(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, &id));
    return static_cast<bool>(thread_);
}

DWORD CAMThread::CallWorker(DWORD command) {
    CAutoLock lock(&callLock_);
    if (!thread_) {
        return static_cast<DWORD>(E_FAIL);
    }
    command_ = command;
    // Follows the store of command_, so a CheckRequest that sees the flag also sees the command.
    pending_.store(true, std::memory_order_release);
    SetEvent(request_.Get());
    // A worker that ends without replying must not leave the caller waiting for ever.
    const HANDLE waits[2] = {reply_.Get(), thread_.Get()};
    // When both handles are signaled the lower index wins, so a worker that replies and exits at
    // once still delivers its result.
    const DWORD r = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0) {
        return result_;
    }
    pending_.store(false, std::memory_order_release);
    ResetEvent(request_.Get());
    return static_cast<DWORD>(E_FAIL);
}

void CAMThread::Close() {
    CAutoLock lock(&callLock_);
    if (thread_) {
        // Only waits, so the worker must already have been told to end.
        WaitForSingleObject(thread_.Get(), INFINITE);
        thread_.Reset();
    }
}

bool CAMThread::ThreadExists() const {
    return static_cast<bool>(thread_);
}

DWORD CAMThread::GetRequest() {
    WaitForSingleObject(request_.Get(), INFINITE);
    return command_;
}

bool CAMThread::CheckRequest(DWORD* command) {
    // The flag mirrors the event without a kernel call: the streaming loop asks every cycle.
    if (!pending_.load(std::memory_order_acquire)) {
        return false;
    }
    if (command != nullptr) {
        *command = command_;
    }
    return true;
}

void CAMThread::Reply(DWORD result) {
    result_ = result;
    pending_.store(false, std::memory_order_release);
    // Cleared before the caller wakes: in the other order this reset could wipe out the caller's
    // next command.
    ResetEvent(request_.Get());
    SetEvent(reply_.Get());
}
