#pragma once
#include <dshow.h>

#include <utility>

namespace ob::capture {

// Owns an AM_MEDIA_TYPE handed out by a pin or IAMStreamConfig: its format block, its pUnk
// and the structure itself, all freed together.
class MediaTypePtr {
public:
    MediaTypePtr() = default;
    MediaTypePtr(const MediaTypePtr&) = delete;
    MediaTypePtr& operator=(const MediaTypePtr&) = delete;
    ~MediaTypePtr() { Reset(); }

    void Reset() {
        AM_MEDIA_TYPE* mt = std::exchange(mt_, nullptr);
        if (mt == nullptr) {
            return;
        }
        FreeContents(*mt);
        CoTaskMemFree(mt);
    }
    AM_MEDIA_TYPE** Put() {
        Reset();
        return &mt_;
    }
    AM_MEDIA_TYPE* Get() const { return mt_; }
    AM_MEDIA_TYPE* operator->() const { return mt_; }
    explicit operator bool() const { return mt_ != nullptr; }

    // Frees what a media type structure points to (for structures the caller holds by value).
    static void FreeContents(AM_MEDIA_TYPE& mt) {
        if (mt.pbFormat != nullptr) {
            CoTaskMemFree(mt.pbFormat);
            mt.pbFormat = nullptr;
        }
        mt.cbFormat = 0;
        if (mt.pUnk != nullptr) {
            mt.pUnk->Release();
            mt.pUnk = nullptr;
        }
    }

private:
    AM_MEDIA_TYPE* mt_ = nullptr;
};

// A media type filled in place by a callee (GetConnectedMediaType): frees its contents.
class MediaTypeValue {
public:
    MediaTypeValue() = default;
    MediaTypeValue(const MediaTypeValue&) = delete;
    MediaTypeValue& operator=(const MediaTypeValue&) = delete;
    ~MediaTypeValue() { MediaTypePtr::FreeContents(mt_); }
    AM_MEDIA_TYPE* Put() {
        MediaTypePtr::FreeContents(mt_);
        mt_ = AM_MEDIA_TYPE{};
        return &mt_;
    }
    const AM_MEDIA_TYPE& Get() const { return mt_; }

private:
    AM_MEDIA_TYPE mt_{};
};

} // namespace ob::capture
