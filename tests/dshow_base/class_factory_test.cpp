/*
 * Drives the module's COM entry points as a host would: get a class factory, create objects from
 * it, and ask whether the module may unload. The tests share the module-wide object and lock
 * counts, so each must release what it takes. Those that check for leaks compare LiveObjectCount
 * before and after.
 */
#include <gtest/gtest.h>

#include "dshow_base/class_factory.h"
#include "dshow_base/dll_entry.h"
#include "test_source.h"
#include "test_templates.h"

namespace {

using ob::win::ComPtr;

// A failed lookup is only recorded, not fatal, so the caller then gets an empty pointer.
ComPtr<IClassFactory> FactoryOf(const CLSID& clsid) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(ob::ds::BaseDllGetClassObject(clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
    return factory;
}

TEST(ClassObject, AnswersOnlyItsInterfacesAndClasses) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(
        ob::ds::BaseDllGetClassObject(ob::test::kTestSourceClsid, IID_IUnknown, unknown.PutVoid()),
        S_OK);
    EXPECT_TRUE(unknown);

    // A non-null starting value, so that the null check below proves the failed call cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ob::ds::BaseDllGetClassObject(ob::test::kTestSourceClsid, IID_IBaseFilter, &out),
              E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    constexpr CLSID unknownClass = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    EXPECT_EQ(ob::ds::BaseDllGetClassObject(unknownClass, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    // The class is unknown too, so this also fixes the order: the null output pointer is reported
    // ahead of the missing class.
    EXPECT_EQ(ob::ds::BaseDllGetClassObject(unknownClass, IID_IClassFactory, nullptr), E_POINTER);
}

TEST(ClassFactory, CreatesTheTemplatesObject) {
    auto factory = FactoryOf(ob::test::kTestSourceClsid);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, ob::test::kTestSourceClsid));

    // Taken while the factory and the first filter are alive, so only an object left over from the
    // refused call could change it.
    const LONG before = ob::ds::LiveObjectCount();
    ComPtr<IPin> pin;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPin, pin.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(pin);
    EXPECT_EQ(ob::ds::LiveObjectCount(), before) << "the refused object is deleted";
}

// Each failure must reach the caller as its own HRESULT, with the output cleared and no object
// left behind.
TEST(ClassFactory, ReportsFailedCreationsAndDeletesTheObject) {
    struct Case {
        const CLSID* clsid;
        HRESULT expected;
    };
    const Case cases[] = {{&ob::test::kFailingClsid, E_ABORT},
                          {&ob::test::kNoObjectClsid, E_OUTOFMEMORY},
                          {&ob::test::kDeniedClsid, E_ACCESSDENIED}};
    for (const Case& c : cases) {
        auto factory = FactoryOf(*c.clsid);
        // Read after the factory exists, so the factory itself cannot disturb the comparison.
        const LONG before = ob::ds::LiveObjectCount();
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &out), c.expected);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(ob::ds::LiveObjectCount(), before);
    }
}

// An object that aggregates one inner object and counts its own references.
class Outer : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // The outer object answers for identity itself; everything else goes to the inner object,
        // which must therefore exist before another interface is requested.
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner.Get()->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    // Never deletes: the test keeps this object on the stack and only reads the count.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    virtual ~Outer() = default;

    LONG refs = 1;
    ComPtr<IUnknown> inner; // the inner object's non-delegating unknown
};

// Under COM's aggregation rules the outer object must first receive the inner one's non-delegating
// IUnknown, so asking for another interface at creation is refused.
TEST(ClassFactory, AggregatesOnlyThroughIUnknown) {
    auto factory = FactoryOf(ob::test::kTestSourceClsid);
    Outer outer;
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IBaseFilter, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    const LONG before = ob::ds::LiveObjectCount();
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.inner.PutVoid()), S_OK);
    // Such a reference would form a cycle, since the outer object already owns the inner one.
    EXPECT_EQ(outer.refs, 1) << "the inner object holds no reference on the outer one";

    // The inner object's interfaces count on the outer object and name it as their identity.
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(outer.QueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
    // The filter pointer's reference was counted by the outer object, taking it from 1 to 2.
    EXPECT_EQ(outer.refs, 2);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
    identity.Reset();
    filter.Reset();
    EXPECT_EQ(outer.refs, 1);

    // Must come after filter and identity are released: their references count on the outer
    // object, so they would not keep the inner one alive.
    outer.inner.Reset();
    EXPECT_EQ(ob::ds::LiveObjectCount(), before) << "the inner object is gone";
}

TEST(CanUnloadNow, CountsObjectsFactoriesAndLocks) {
    // The later checks mean something only when the counts start at zero.
    ASSERT_EQ(ob::ds::BaseDllCanUnloadNow(), S_OK) << "an earlier test left an object";
    {
        auto factory = FactoryOf(ob::test::kTestSourceClsid);
        EXPECT_EQ(ob::ds::BaseDllCanUnloadNow(), S_FALSE) << "a factory is handed out";
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        // With the factory gone, the lock alone must keep the module loaded.
        factory.Reset();
        EXPECT_EQ(ob::ds::BaseDllCanUnloadNow(), S_FALSE) << "the server is locked";
        auto again = FactoryOf(ob::test::kTestSourceClsid);
        EXPECT_EQ(again->LockServer(FALSE), S_OK);
        // One unlock more than there were locks; the checks below show that a living filter still
        // counts and that the module can unload afterwards.
        EXPECT_EQ(again->LockServer(FALSE), S_OK) << "an unbalanced unlock is harmless";
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(again->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
        again.Reset();
        EXPECT_EQ(ob::ds::BaseDllCanUnloadNow(), S_FALSE) << "a filter lives";
    }
    // Leaving the block released the filter, the last thing holding the module.
    EXPECT_EQ(ob::ds::BaseDllCanUnloadNow(), S_OK);
}

TEST(DllEntryPoint, RecordsTheModuleAndRunsInitRoutines) {
    // The test executable's own handle serves as the module, and the entry point is called by hand
    // like an ordinary function.
    const HINSTANCE self = GetModuleHandleW(nullptr);
    // The counter is global, so the test measures increases: two routines on attach give +2, and
    // the same two on detach +4.
    const int calls = ob::test::g_initCalls;
    EXPECT_TRUE(DllEntryPoint(self, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(ob::ds::ModuleInstance(), self);
    EXPECT_EQ(ob::ds::PlatformId(), static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(ob::test::g_initCalls, calls + 2) << "two templates have an init routine";
    EXPECT_TRUE(ob::test::g_initLoading);
    EXPECT_TRUE(DllEntryPoint(self, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(ob::test::g_initCalls, calls + 4);
    EXPECT_FALSE(ob::test::g_initLoading);
}

} // namespace
