/*
 * Ties COM references, a thread's COM initialisation and task memory to C++ scopes, so that each
 * is given back when its owner is destroyed. The pointer owners hold null for nothing, and a move
 * leaves null in the source, which then releases nothing. A ComInit has to outlive the ComPtr
 * objects that rely on it, since its destructor may shut COM down on the thread.
 */
#pragma once
#include <objbase.h>

#include <utility>

namespace ob::win {

// A counted COM reference: releases on reset and destruction.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already owns.
    static ComPtr Attach(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // Adds a reference of its own.
    static ComPtr Share(T* p) {
        if (p != nullptr) {
            p->AddRef();
        }
        return Attach(p);
    }
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_ != nullptr) {
            p_->AddRef();
        }
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // Taking o by value serves both copy and move; the swap leaves the old reference in o, whose
    // destructor releases it, so self-assignment keeps the count right.
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() {
        // Cleared before Release, so code run by that call already finds this pointer empty.
        if (T* p = std::exchange(p_, nullptr)) {
            p->Release();
        }
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and gives the slot.
    T** Put() {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    T* Detach() { return std::exchange(p_, nullptr); }

    template <typename U> HRESULT As(ComPtr<U>& out) const {
        if (p_ == nullptr) {
            return E_POINTER;
        }
        return p_->QueryInterface(__uuidof(U), out.PutVoid());
    }

private:
    T* p_ = nullptr;
};

// Initialises COM on this thread for a scope.
class ComInit {
public:
    explicit ComInit(DWORD model = COINIT_MULTITHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    ~ComInit() {
        // S_FALSE, COM already initialised on this thread, is a success too and needs its own
        // CoUninitialize; a failure such as RPC_E_CHANGED_MODE must not be balanced.
        if (SUCCEEDED(hr_)) {
            CoUninitialize();
        }
    }
    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};

// Owns a CoTaskMemAlloc block.
template <typename T> class CoTaskMemPtr {
public:
    CoTaskMemPtr() = default;
    explicit CoTaskMemPtr(T* p) : p_(p) {}
    CoTaskMemPtr(const CoTaskMemPtr&) = delete;
    CoTaskMemPtr& operator=(const CoTaskMemPtr&) = delete;
    CoTaskMemPtr(CoTaskMemPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~CoTaskMemPtr() { CoTaskMemFree(p_); }
    static CoTaskMemPtr Alloc(size_t bytes) {
        return CoTaskMemPtr(static_cast<T*>(CoTaskMemAlloc(bytes)));
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T* Release() { return std::exchange(p_, nullptr); }
    T** Put() {
        // Frees the held block first, as the callee overwrites the slot; CoTaskMemFree accepts
        // null.
        CoTaskMemFree(std::exchange(p_, nullptr));
        return &p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

} // namespace ob::win
