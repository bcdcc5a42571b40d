#pragma once
#include <windows.h>

// A recursive lock owning its critical section. Converts to CRITICAL_SECTION& so that
// ob::win::CritSecHold can hold it for a scope.
class CCritSec {
public:
    CCritSec() { InitializeCriticalSection(&cs_); }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;
    ~CCritSec() { DeleteCriticalSection(&cs_); }

    void Lock() { EnterCriticalSection(&cs_); }
    void Unlock() { LeaveCriticalSection(&cs_); }
    CRITICAL_SECTION& Native() { return cs_; }
    operator CRITICAL_SECTION&() { return cs_; }

private:
    CRITICAL_SECTION cs_;
};

// Holds a CCritSec for a scope.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : lock_(lock) { lock_->Lock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;
    ~CAutoLock() { lock_->Unlock(); }

private:
    CCritSec* lock_;
};
