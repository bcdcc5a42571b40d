#include "filter/line_registration.h"

#include <gtest/gtest.h>

#include <dshow.h>

#include <string>
#include <vector>

#include "obaudio/line_table.h"
#include "obaudio/win/com_ptr.h"
#include "tests/filter/device_list.h"

namespace ob {
namespace {

using test::FindDevices;

// A class identifier that is none of the lines.
constexpr CLSID kOtherClass = {
    0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};
// The class of the foreign devices that the tests list beside the lines.
constexpr CLSID kForeignClass = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

const CLSID& Line(int i) {
    return kLineTable[i].classId;
}
std::wstring Name(int i) {
    return kLineTable[i].friendlyName;
}

class LineRegistration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(com_.Result()); }
    // Leaves lines 2 to 4 and the foreign entries out of the category.
    void TearDown() override {
        for (int i = 1; i < kLineCount; ++i) {
            UnregisterLine(&Line(i));
        }
        for (const auto& instance : foreignInstances_) {
            test::RemoveCategoryEntry(CLSID_AudioInputDeviceCategory, instance);
        }
    }
    // A device of another filter, with an instance key of its own and the given friendly name.
    void AddForeign(const std::wstring& name) {
        const std::wstring instance =
            L"ob-test-foreign-" + std::to_wstring(foreignInstances_.size());
        ASSERT_HRESULT_SUCCEEDED(
            test::AddCategoryEntry(CLSID_AudioInputDeviceCategory, instance, name, kForeignClass));
        foreignInstances_.push_back(instance);
    }

    win::ComInit com_;
    std::vector<std::wstring> foreignInstances_;
};

TEST_F(LineRegistration, RegisterListsTheLineUnderItsNameAndClassAndUnregisterRemovesIt) {
    for (int i = 1; i < kLineCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(IsLineRegistered(&Line(i)), 0);
        ASSERT_EQ(RegisterLine(&Line(i)), S_OK);
        const auto found = FindDevices(CLSID_AudioInputDeviceCategory, Name(i));
        ASSERT_EQ(found.size(), 1u);
        ASSERT_TRUE(found[0].clsid.has_value());
        EXPECT_TRUE(IsEqualCLSID(*found[0].clsid, Line(i)));
        EXPECT_EQ(IsLineRegistered(&Line(i)), 1);

        EXPECT_EQ(UnregisterLine(&Line(i)), S_OK);
        EXPECT_TRUE(FindDevices(CLSID_AudioInputDeviceCategory, Name(i)).empty());
        EXPECT_EQ(IsLineRegistered(&Line(i)), 0);
    }
}

TEST_F(LineRegistration, UnregisteringALineThatIsNotThereReportsTheMappersResult) {
    ASSERT_EQ(IsLineRegistered(&Line(2)), 0);
    // The mapper reports a missing instance key as "file not found".
    EXPECT_EQ(UnregisterLine(&Line(2)), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// Whether any entry of the audio input category names clsid.
bool CategoryHasClass(const CLSID& clsid) {
    for (const auto& e : test::ListCategory(CLSID_AudioInputDeviceCategory)) {
        if (e.clsid && IsEqualCLSID(*e.clsid, clsid)) {
            return true;
        }
    }
    return false;
}

// Line 1's entry, as the enumerator lists it: its class identifiers.
std::vector<CLSID> LineOneClasses() {
    std::vector<CLSID> classes;
    for (const auto& e : FindDevices(CLSID_AudioInputDeviceCategory, Name(0))) {
        classes.push_back(e.clsid.value_or(CLSID{}));
    }
    return classes;
}

TEST_F(LineRegistration, AnyOtherClassActsOnLineOneWithLineOnesOwnClass) {
    const bool lineOneWasListed = IsLineRegistered(&Line(0)) == 1;
    const struct {
        const char* name;
        CLSID clsid;
    } others[] = {
        {"another filter's class", kOtherClass},
        {"the module's page", kPropertyPageClassId},
        {"the null class", CLSID{}},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        // Over line 1's entry and where there is none: never the other class in the category.
        for (bool lineOneListed : {true, false}) {
            SCOPED_TRACE(lineOneListed ? "line 1 listed" : "line 1 not listed");
            if (lineOneListed) {
                ASSERT_EQ(RegisterLine(&Line(0)), S_OK);
            } else if (IsLineRegistered(&Line(0)) == 1) {
                ASSERT_EQ(UnregisterLine(&Line(0)), S_OK);
            }
            ASSERT_EQ(RegisterLine(&other.clsid), S_OK);
            const std::vector<CLSID> classes = LineOneClasses();
            ASSERT_EQ(classes.size(), 1u);
            EXPECT_TRUE(IsEqualCLSID(classes[0], Line(0)));
            EXPECT_FALSE(CategoryHasClass(other.clsid));
            EXPECT_EQ(IsLineRegistered(&other.clsid), 1);

            // And unregistering with it takes line 1's entry out.
            EXPECT_EQ(UnregisterLine(&other.clsid), S_OK);
            EXPECT_TRUE(LineOneClasses().empty());
            EXPECT_EQ(IsLineRegistered(&Line(0)), 0);
            EXPECT_FALSE(CategoryHasClass(other.clsid));
        }
    }
    if (lineOneWasListed) {
        EXPECT_EQ(RegisterLine(&Line(0)), S_OK);
    }
}

TEST_F(LineRegistration, NamesMustMatchByteForByte) {
    const std::wstring line4 = Name(3);
    std::wstring upper = line4;
    upper[0] = L'o';
    AddForeign(upper);                             // letter case differs
    AddForeign(line4 + L" ");                      // trailing blank
    AddForeign(L" " + line4);                      // leading blank
    AddForeign(line4.substr(0, line4.size() - 1)); // a prefix
    AddForeign(std::wstring(300, L'A'));           // longer than 259 bytes
    AddForeign(line4 + std::wstring(280, L'x'));   // line 4's name and more than 259 bytes
    // A character that has no form in the code page (a fullwidth colon in place of ':'): a
    // best-fit conversion would make it equal line 4's name.
    std::wstring fullwidth = line4;
    fullwidth[fullwidth.find(L':')] = L'\xFF1A';
    AddForeign(fullwidth);
    EXPECT_EQ(IsLineRegistered(&Line(3)), 0);

    ASSERT_EQ(RegisterLine(&Line(3)), S_OK);
    EXPECT_EQ(IsLineRegistered(&Line(3)), 1);
}

TEST_F(LineRegistration, NullClassIsRefused) {
    EXPECT_EQ(RegisterLine(nullptr), E_POINTER);
    EXPECT_EQ(UnregisterLine(nullptr), E_POINTER);
    EXPECT_EQ(IsLineRegistered(nullptr), 0);
}

TEST(LineRegistrationWithoutCom, FailsAtTheFirstCreation) {
    // No COM on this thread: the mapper cannot be created and the lookup answers 0.
    EXPECT_EQ(RegisterLine(&Line(1)), CO_E_NOTINITIALIZED);
    EXPECT_EQ(UnregisterLine(&Line(1)), CO_E_NOTINITIALIZED);
    EXPECT_EQ(IsLineRegistered(&Line(0)), 0);
}

} // namespace
} // namespace ob
