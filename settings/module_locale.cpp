#include "settings/module_locale.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

namespace ob {

namespace {

// Owns every locale the module created: the one in force and the replaced ones, all freed
// only when the module unloads.
class LocaleKeeper {
public:
    LocaleKeeper() : current_(_create_locale(LC_ALL, "C")) {}
    LocaleKeeper(const LocaleKeeper&) = delete;
    LocaleKeeper& operator=(const LocaleKeeper&) = delete;
    ~LocaleKeeper() {
        if (_locale_t l = current_.load()) {
            _free_locale(l);
        }
        for (_locale_t l : retired_) {
            _free_locale(l);
        }
    }

    _locale_t Current() const { return current_.load(std::memory_order_acquire); }

    bool SelectUserDefault() {
        std::lock_guard<std::mutex> hold(selecting_);
        // The same user locale as last time: the one in force already is it, so nothing new
        // is created and the kept list does not grow with every page or registration query.
        const LCID user = GetUserDefaultLCID();
        if (userSelected_ && user == selectedLcid_) {
            return true;
        }
        _locale_t fresh = _create_locale(LC_ALL, "");
        if (fresh == nullptr) {
            return false;
        }
        try {
            retired_.reserve(retired_.size() + 1);
        } catch (...) {
            _free_locale(fresh);
            return false;
        }
        if (_locale_t old = current_.exchange(fresh, std::memory_order_acq_rel)) {
            retired_.push_back(old);
        }
        userSelected_ = true;
        selectedLcid_ = user;
        return true;
    }

private:
    std::atomic<_locale_t> current_;
    std::mutex selecting_;
    std::vector<_locale_t> retired_;
    bool userSelected_ = false;
    LCID selectedLcid_ = 0;
};

LocaleKeeper& Keeper() {
    static LocaleKeeper keeper;
    return keeper;
}

} // namespace

_locale_t ModuleLocale() {
    return Keeper().Current();
}

bool SelectUserDefaultLocale() {
    return Keeper().SelectUserDefault();
}

size_t FormatInModuleLocale(char* out, size_t outSize, const char* format, va_list args) {
    if (out == nullptr || outSize == 0) {
        return 0;
    }
    const _locale_t locale = ModuleLocale();
    if (locale == nullptr) {
        // Creating the "C" locale failed (out of memory): format with the run-time's own
        // formatter rather than not at all.
        const int n = std::vsnprintf(out, outSize, format, args);
        if (n < 0) {
            out[0] = '\0';
            return 0;
        }
        return static_cast<size_t>(n) < outSize ? static_cast<size_t>(n) : outSize - 1;
    }
    // _vsnprintf_l leaves the text unterminated and returns -1 when it does not fit.
    const int n = _vsnprintf_l(out, outSize - 1, format, locale, args);
    out[outSize - 1] = '\0';
    if (n < 0) {
        return std::strlen(out);
    }
    out[n] = '\0';
    return static_cast<size_t>(n);
}

bool WideToNarrowInModuleLocale(const wchar_t* text, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return false;
    }
    out[0] = '\0';
    const _locale_t locale = ModuleLocale();
    if (text == nullptr || locale == nullptr) {
        return false;
    }
    const size_t n = _wcstombs_l(out, text, outSize, locale);
    if (n == static_cast<size_t>(-1) || n >= outSize) {
        out[0] = '\0';
        return false;
    }
    out[n] = '\0';
    return true;
}

} // namespace ob
