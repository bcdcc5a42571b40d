/*
 * Loads a test DLL, calls its registration entry points and checks the outcome in the registry and
 * through COM. The fixture looks for the DLL beside the test program and cleans up in a fixed
 * order: unregister first, then unload. The registry outlives the process, so this cleanup also
 * runs after a failed test. The last test does without the DLL and calls the registration function
 * linked into the test program.
 */
#include <gtest/gtest.h>

#include <string>

#include <dshow.h>

#include "dshow_base/module_instance.h"
#include "obaudio/win/com_ptr.h"
#include "dshow_base/registration.h"
#include "test_module_ids.h"
#include "tests/support/registry_reads.h"

namespace {

using ob::test::ClassKey;
using ob::test::GuidText;
using ob::test::KeyExists;
using ob::test::ReadString;

// The name of the filters-category entry whose CLSID value is clsid, or empty.
std::wstring FindCategoryEntry(const CLSID& clsid) {
    // Each registered filter has a subkey here. The search compares the CLSID value inside it
    // rather than relying on the subkey's name, and returns the whole path below
    // HKEY_CLASSES_ROOT, ready for further reads.
    const std::wstring instances = ClassKey(CLSID_LegacyAmFilterCategory) + L"\\Instance";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, instances.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring found;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExW replaces the length with that of the name found, so it is set anew each
        // round. Otherwise a name of 38 characters would leave room for 38, and the next one as
        // long needs 39 with its terminator.
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            // Any error ends the search, the normal end of the list included.
            break;
        }
        if (ReadString(instances + L"\\" + name, L"CLSID") == GuidText(clsid)) {
            found = instances + L"\\" + name;
            break;
        }
    }
    RegCloseKey(key);
    return found;
}

class RegistrationTest : public testing::Test {
protected:
    void SetUp() override {
        wchar_t exe[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring path = exe;
        // Keeps the folder with its backslash: C:\\t\\a.exe becomes C:\\t\\. Without a backslash,
        // npos + 1 wraps to 0 and the whole text goes.
        path.erase(path.find_last_of(L'\\') + 1);
        const std::string name = OB_TEST_MODULE_NAME;
        // Widens character by character, which is right for plain ASCII names.
        path += std::wstring(name.begin(), name.end());
        module = LoadLibraryW(path.c_str());
        ASSERT_NE(module, nullptr) << "cannot load the test module";
        wchar_t loaded[MAX_PATH] = {};
        // The path is asked back from the loaded module, because the registry entry is compared
        // with it letter by letter.
        GetModuleFileNameW(module, loaded, MAX_PATH);
        modulePath = loaded;
        registerServer = reinterpret_cast<Entry>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
        unregisterServer = reinterpret_cast<Entry>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
        ASSERT_NE(registerServer, nullptr);
        ASSERT_NE(unregisterServer, nullptr);
    }
    void TearDown() override {
        // Must come before FreeLibrary, as the function lives in the module. It may follow a test
        // that has already unregistered, which the entry point accepts.
        if (unregisterServer != nullptr) {
            unregisterServer();
        }
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }

    using Entry = HRESULT(STDAPICALLTYPE*)();
    ob::win::ComInit com{COINIT_APARTMENTTHREADED};
    HMODULE module = nullptr;
    std::wstring modulePath;
    Entry registerServer = nullptr;
    Entry unregisterServer = nullptr;
};

TEST_F(RegistrationTest, RegistersServersAndFiltersAndRemovesThem) {
    ASSERT_EQ(registerServer(), S_OK);

    struct Class {
        const CLSID* clsid;
        const wchar_t* name;
        bool filter;
    };
    // One class is registered as a filter and one as a plain COM class, so the loop checks that
    // the category entry is present for the first and absent for the second.
    const Class classes[] = {{&ob::test::kModuleFilterClsid, ob::test::kModuleFilterName, true},
                             {&ob::test::kModulePlainClsid, ob::test::kModulePlainName, false}};
    for (const Class& c : classes) {
        const std::wstring key = ClassKey(*c.clsid);
        EXPECT_EQ(ReadString(key, nullptr), c.name);
        EXPECT_EQ(ReadString(key + L"\\InprocServer32", nullptr), modulePath);
        EXPECT_EQ(ReadString(key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
        const std::wstring entry = FindCategoryEntry(*c.clsid);
        EXPECT_EQ(!entry.empty(), c.filter) << "only classes with setup data are filters";
        if (!entry.empty()) {
            EXPECT_EQ(ReadString(entry, L"FriendlyName"), c.name);
            DWORD bytes = 0;
            // With no buffer the call only reports the size, and the flag makes it fail for a
            // value that is not binary.
            EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, entry.c_str(), L"FilterData",
                                   RRF_RT_REG_BINARY, nullptr, nullptr, &bytes),
                      ERROR_SUCCESS);
            EXPECT_GT(bytes, 0u);
        }
    }

    // COM finds the module through the entries.
    ob::win::ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreateInstance(ob::test::kModuleFilterClsid, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, filter.PutVoid()),
              S_OK);
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, ob::test::kModuleFilterClsid));
    // The filter's code lives in the module, so it is released before the entries go and TearDown
    // unloads the library.
    filter.Reset();

    ASSERT_EQ(unregisterServer(), S_OK);
    for (const Class& c : classes) {
        EXPECT_FALSE(KeyExists(ClassKey(*c.clsid)));
        EXPECT_TRUE(FindCategoryEntry(*c.clsid).empty());
    }
    EXPECT_EQ(unregisterServer(), S_OK) << "removing what is gone succeeds";
}

TEST_F(RegistrationTest, RegisteringTwiceKeepsOneEntry) {
    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_EQ(registerServer(), S_OK);
    // The search stops at its first match and cannot count entries. A duplicate would show below,
    // where one unregistration must leave nothing to find.
    EXPECT_FALSE(FindCategoryEntry(ob::test::kModuleFilterClsid).empty());
    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_TRUE(FindCategoryEntry(ob::test::kModuleFilterClsid).empty());
}

// TRUE registers and FALSE unregisters, and both need the module handle. The Win32 error 126 comes
// back as an HRESULT, 0x8007007E.
TEST(RegistrationWithoutModule, FailsWithoutTheModuleHandle) {
    ob::ds::SetModuleInstance(nullptr);
    EXPECT_EQ(AMovieDllRegisterServer2(TRUE), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(AMovieDllRegisterServer2(FALSE), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

} // namespace
