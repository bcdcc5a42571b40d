#pragma once
#include <windows.h>

#include <utility>

namespace ob::win {

// Owns a kernel handle that is closed with CloseHandle. Null means none (the file API's
// INVALID_HANDLE_VALUE is normalised to null by Reset callers that need it).
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& o) noexcept {
        if (this != &o) {
            Reset(std::exchange(o.h_, nullptr));
        }
        return *this;
    }
    ~OwnedHandle() { Reset(); }

    void Reset(HANDLE h = nullptr) {
        if (h_ != nullptr) {
            CloseHandle(h_);
        }
        h_ = (h == INVALID_HANDLE_VALUE) ? nullptr : h;
    }
    HANDLE Get() const { return h_; }
    HANDLE Release() { return std::exchange(h_, nullptr); }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HANDLE h_ = nullptr;
};

// Owns a mapped view of a file mapping.
class OwnedView {
public:
    OwnedView() = default;
    explicit OwnedView(void* p) : p_(p) {}
    OwnedView(const OwnedView&) = delete;
    OwnedView& operator=(const OwnedView&) = delete;
    OwnedView(OwnedView&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    OwnedView& operator=(OwnedView&& o) noexcept {
        if (this != &o) {
            Reset(std::exchange(o.p_, nullptr));
        }
        return *this;
    }
    ~OwnedView() { Reset(); }

    void Reset(void* p = nullptr) {
        if (p_ != nullptr) {
            UnmapViewOfFile(p_);
        }
        p_ = p;
    }
    void* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    void* p_ = nullptr;
};

// Holds a mutex from a successful wait until destruction. An abandoned mutex (its owner ended
// while holding it) counts as acquired.
class MutexHold {
public:
    explicit MutexHold(HANDLE mutex, DWORD timeoutMs = INFINITE) {
        const DWORD r = WaitForSingleObject(mutex, timeoutMs);
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) {
            mutex_ = mutex;
        }
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;
    ~MutexHold() {
        if (mutex_ != nullptr) {
            ReleaseMutex(mutex_);
        }
    }
    bool Held() const { return mutex_ != nullptr; }

private:
    HANDLE mutex_ = nullptr;
};

// Holds a critical section for a scope.
class CritSecHold {
public:
    explicit CritSecHold(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
    CritSecHold(const CritSecHold&) = delete;
    CritSecHold& operator=(const CritSecHold&) = delete;
    ~CritSecHold() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION& cs_;
};

} // namespace ob::win
