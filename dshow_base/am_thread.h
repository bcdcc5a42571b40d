#pragma once
#include <windows.h>

#include <atomic>

#include "dshow_base/crit_sec.h"
#include "obaudio/win/handle.h"

// A worker thread driven by commands: the caller posts a command and waits for the worker's
// reply; the worker takes commands with GetRequest, or polls with CheckRequest while busy.
class CAMThread {
public:
    CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;
    // Waits for a thread still running (derived classes end it in their own destructors).
    virtual ~CAMThread();

    // Starts the thread, which runs ThreadProc. False when it already runs or cannot start.
    bool Create();
    // Posts a command and waits for the reply; E_FAIL when the thread ended without replying
    // or none runs.
    DWORD CallWorker(DWORD command);
    // Waits for the thread to end and closes it.
    void Close();
    bool ThreadExists() const;

    // Worker side: waits for the next command (which stays pending until Reply).
    DWORD GetRequest();
    // Worker side: returns at once; true with the pending command, which is left pending.
    bool CheckRequest(DWORD* command);
    // Worker side: answers the pending command.
    void Reply(DWORD result);
    // Worker side: an event that is signaled from a command's posting to its reply, for waits
    // that must end when a command arrives.
    HANDLE RequestEvent() const { return request_.Get(); }

protected:
    virtual DWORD ThreadProc() = 0;

private:
    static DWORD WINAPI InitialThreadProc(LPVOID self);

    ob::win::OwnedHandle thread_;
    ob::win::OwnedHandle request_; // manual reset: set from CallWorker to Reply
    ob::win::OwnedHandle reply_;   // auto reset
    CCritSec callLock_;            // one caller at a time
    volatile DWORD command_ = 0;
    std::atomic<bool> pending_{false}; // set from CallWorker to Reply, as request_ is
    volatile DWORD result_ = 0;
};
