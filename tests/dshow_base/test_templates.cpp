/*
 * Supplies the class table for the test program: one working source and three creators that fail
 * in different ways, with an init routine that counts its calls.
 */
#include "test_templates.h"

#include "test_source.h"

namespace ob::test {

int g_initCalls = 0;
BOOL g_initLoading = FALSE;

namespace {

CUnknown* CreateFailing(LPUNKNOWN outer, HRESULT* hr) {
    // A real object is returned together with a failure code, so the factory has to deal with
    // both.
    CUnknown* object = CTestSource::CreateInstance(outer, hr);
    *hr = E_ABORT;
    return object;
}

CUnknown* CreateNothing(LPUNKNOWN, HRESULT*) {
    return nullptr;
}

CUnknown* CreateDenied(LPUNKNOWN, HRESULT* hr) {
    *hr = E_ACCESSDENIED;
    return nullptr;
}

// Shared by two table rows, so the count covers both classes and only the latest loading flag is
// kept.
void Init(BOOL loading, const CLSID*) {
    ++g_initCalls;
    g_initLoading = loading;
}

} // namespace

} // namespace ob::test

const CFactoryTemplate g_Templates[] = {
    {L"Test Source", &ob::test::kTestSourceClsid, ob::test::CTestSource::CreateInstance,
     ob::test::Init, nullptr},
    {L"Failing", &ob::test::kFailingClsid, ob::test::CreateFailing, nullptr, nullptr},
    {L"No Object", &ob::test::kNoObjectClsid, ob::test::CreateNothing, nullptr, nullptr},
    {L"Denied", &ob::test::kDeniedClsid, ob::test::CreateDenied, ob::test::Init, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
