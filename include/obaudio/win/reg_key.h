#pragma once
#include <windows.h>

#include <utility>

namespace ob::win {

// The registry view of this process's own bitness, named explicitly: a 32-bit process reads
// the 32-bit view, where the 32-bit module registers, a 64-bit one the 64-bit view.
#if defined(_WIN64)
inline constexpr REGSAM kOwnRegistryView = KEY_WOW64_64KEY;
#else
inline constexpr REGSAM kOwnRegistryView = KEY_WOW64_32KEY;
#endif

// Owns an open registry key, closed with RegCloseKey.
class OwnedRegKey {
public:
    OwnedRegKey() = default;
    explicit OwnedRegKey(HKEY key) : key_(key) {}
    OwnedRegKey(const OwnedRegKey&) = delete;
    OwnedRegKey& operator=(const OwnedRegKey&) = delete;
    OwnedRegKey(OwnedRegKey&& o) noexcept : key_(std::exchange(o.key_, nullptr)) {}
    OwnedRegKey& operator=(OwnedRegKey&& o) noexcept {
        if (this != &o) {
            Reset(std::exchange(o.key_, nullptr));
        }
        return *this;
    }
    ~OwnedRegKey() { Reset(); }

    void Reset(HKEY key = nullptr) {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
        key_ = key;
    }
    HKEY Get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

    // Opens path under root in the given view (KEY_WOW64_64KEY or KEY_WOW64_32KEY).
    static OwnedRegKey Open(HKEY root, const wchar_t* path, REGSAM access, REGSAM view) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, path, 0, access | view, &key) != ERROR_SUCCESS) {
            return {};
        }
        return OwnedRegKey(key);
    }

private:
    HKEY key_ = nullptr;
};

} // namespace ob::win
