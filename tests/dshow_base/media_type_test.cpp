/*
 * Checks the class that wraps AM_MEDIA_TYPE and the free functions that create, copy and release
 * the plain struct. A type can own two things, a format block and a reference in pUnk. The tests
 * compare block addresses to see that copies are deep, and use a small counting object to follow
 * the references.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dshow_base/media_type.h"
#include "test_source.h"

namespace {

TEST(CMediaType, CopiesOwnTheirFormatBlocks) {
    CMediaType a;
    ob::test::FillTestType(0, a);
    ASSERT_EQ(a.FormatLength(), sizeof(WAVEFORMATEX));

    CMediaType b(a);
    CMediaType c;
    c = a;
    // b comes from the copy constructor and c from assignment; both must give equal content at a
    // different address, or two owners would free one block.
    for (const CMediaType* copy : {&b, &c}) {
        EXPECT_TRUE(*copy == a);
        EXPECT_NE(copy->Format(), a.Format()) << "a block of its own";
        EXPECT_EQ(std::memcmp(copy->Format(), a.Format(), a.FormatLength()), 0);
    }
    // An assignment that frees its block before copying would lose the data here. The check uses
    // a, since c compared with itself would prove nothing.
    c = c; // self-assignment keeps the block
    EXPECT_TRUE(c == a);

    ob::test::FillTestType(1, b);
    EXPECT_TRUE(b != a);
    // The cast selects assignment from the plain struct instead of the class's own copy
    // assignment.
    b = static_cast<const AM_MEDIA_TYPE&>(a);
    EXPECT_TRUE(b == a);
}

TEST(CMediaType, FormatBlockAllocationAndReset) {
    CMediaType t(&MEDIATYPE_Audio);
    EXPECT_TRUE(IsEqualGUID(*t.Type(), MEDIATYPE_Audio));
    EXPECT_TRUE(t.IsPartiallySpecified()) << "no format type yet";
    BYTE* block = t.AllocFormatBuffer(8);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(t.AllocFormatBuffer(8), block) << "same length reuses the block";
    const BYTE data[3] = {1, 2, 3};
    ASSERT_TRUE(t.SetFormat(data, 3));
    // The length follows the data, down from 8 to 3.
    EXPECT_EQ(t.FormatLength(), 3u);
    EXPECT_EQ(t.Format()[2], 3);
    t.ResetFormatBuffer();
    EXPECT_EQ(t.Format(), nullptr);
    EXPECT_EQ(t.FormatLength(), 0u);

    // A sample size of 0 stands for samples of varying size.
    t.SetSampleSize(0);
    EXPECT_FALSE(t.IsFixedSize());
    t.SetSampleSize(4);
    EXPECT_TRUE(t.IsFixedSize());
    EXPECT_EQ(t.GetSampleSize(), 4u);
    t.InitMediaType();
    EXPECT_TRUE(IsEqualGUID(*t.Type(), GUID_NULL));
}

TEST(CMediaType, MatchesPartialTypes) {
    CMediaType full;
    ob::test::FillTestType(0, full);
    AM_MEDIA_TYPE partial{};
    // A null GUID in the partial type matches anything, so an empty one matches every type. Each
    // field filled in below narrows the match.
    EXPECT_TRUE(full.MatchesPartial(&partial));
    partial.majortype = MEDIATYPE_Audio;
    EXPECT_TRUE(full.MatchesPartial(&partial));
    partial.subtype = MEDIASUBTYPE_PCM;
    EXPECT_TRUE(full.MatchesPartial(&partial));
    partial.majortype = MEDIATYPE_Video;
    // The subtype still fits, but one differing field is enough to refuse.
    EXPECT_FALSE(full.MatchesPartial(&partial));

    CMediaType other;
    ob::test::FillTestType(1, other);
    EXPECT_FALSE(full.MatchesPartial(&other)) << "a fixed format block must be equal";
    EXPECT_TRUE(full.MatchesPartial(&full));
}

// Counts references to show that copies keep pUnk counted.
class Counted : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    // Deletes nothing at zero, because the object lives on the stack and its count is read later.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    virtual ~Counted() = default;
    LONG refs = 1;
};

TEST(MediaTypeHelpers, CreateCopyAndDelete) {
    Counted unk;
    CMediaType source;
    ob::test::FillTestType(0, source);
    source.pUnk = &unk;
    // pUnk is a plain pointer, so the reference is added by hand: 2 now, 3 with each copy, 2 after
    // its release, and 1 after the final reset.
    unk.AddRef();

    AM_MEDIA_TYPE* made = ob::ds::CreateMediaType(&source);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(unk.refs, 3);
    EXPECT_NE(made->pbFormat, source.pbFormat);
    EXPECT_EQ(std::memcmp(made->pbFormat, source.pbFormat, source.cbFormat), 0);
    ob::ds::DeleteMediaType(made);
    EXPECT_EQ(unk.refs, 2);

    AM_MEDIA_TYPE copy{};
    ASSERT_EQ(ob::ds::CopyMediaType(&copy, &source), S_OK);
    EXPECT_EQ(unk.refs, 3);
    // Frees what the struct owns and clears the pointers, but not the struct, which is on the
    // stack here. DeleteMediaType also frees the struct, so it fits only those from
    // CreateMediaType.
    ob::ds::FreeMediaType(copy);
    EXPECT_EQ(copy.pbFormat, nullptr);
    EXPECT_EQ(copy.pUnk, nullptr);
    EXPECT_EQ(unk.refs, 2);

    ob::ds::DeleteMediaType(nullptr);
    EXPECT_EQ(ob::ds::CreateMediaType(nullptr), nullptr);
    source.InitMediaType();
    EXPECT_EQ(unk.refs, 1);
}

} // namespace
