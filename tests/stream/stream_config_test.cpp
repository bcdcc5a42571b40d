// IAMStreamConfig operations and the media type, on the real COM task allocator under Wine.
#include "stream/media_type.h"
#include "stream/stream_config.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace sc = ob::stream_config;
using ob::FormatTable;
using ob::OwnedMediaType;

// Copies the format block out by value, so the result stays valid after the media type is freed.
// The block must be present and hold at least sizeof(WAVEFORMATEX) bytes, since neither pbFormat
// nor cbFormat is checked here.
WAVEFORMATEX FormatOf(const AM_MEDIA_TYPE& type) {
    WAVEFORMATEX format;
    std::memcpy(&format, type.pbFormat, sizeof format);
    return format;
}

// A request as a capture application builds it, with its own wave format block.
struct Request {
    AM_MEDIA_TYPE type{};
    WAVEFORMATEX format{};
    // The format has to be filled in this object before pbFormat is aimed at it, because the type
    // borrows the member and owns no memory. A temporary such as Request(44100).Type() therefore
    // stays usable just until the end of the full expression it appears in.
    Request(DWORD rate, WORD channels = 2, WORD bits = 16) {
        format = ob::AudioWaveFormat(static_cast<int>(rate), channels, bits);
        type.majortype = MEDIATYPE_Audio;
        type.subtype = MEDIASUBTYPE_PCM;
        type.formattype = FORMAT_WaveFormatEx;
        type.cbFormat = sizeof format;
        type.pbFormat = reinterpret_cast<BYTE*>(&format);
    }
    Request(const Request&) = delete; // the type points into this object
    Request& operator=(const Request&) = delete;
    const AM_MEDIA_TYPE* Type() const { return &type; }
};

// Counts live blocks and fails the allocation numbered `failAt` (1-based; 0 never fails).
struct CountingMemory {
    static inline int live = 0;
    static inline int calls = 0;
    static inline int failAt = 0;
    // A refused call still advances `calls` but leaves `live` alone, so `live` counts just the
    // blocks handed out.
    static void* Alloc(size_t bytes) {
        if (++calls == failAt) {
            return nullptr;
        }
        ++live;
        return CoTaskMemAlloc(bytes);
    }
    // Freeing null is ignored, so a cleanup path that passes null does not push `live` below zero.
    static void Free(void* block) {
        if (block != nullptr) {
            --live;
            CoTaskMemFree(block);
        }
    }
    // The counters are static because the callbacks carry no context, so each scenario has to
    // start with a Reset. Blocks still held from an earlier scenario would drive `live` negative
    // when freed later.
    static ob::TaskMemory Reset(int fail) {
        live = 0;
        calls = 0;
        failAt = fail;
        return ob::TaskMemory{Alloc, Free};
    }
};

// Checks the whole current entry. The bit depth is fixed at 16, and the frame time is compared
// with row 0 instead of a literal, so a change of rate must leave it equal to that row's.
void ExpectCurrent(const FormatTable& table, uint32_t rate, uint32_t channels, uint32_t bytes) {
    const ob::FormatEntry e = table.Current();
    EXPECT_EQ(e.sampleRate, rate);
    EXPECT_EQ(e.channels, channels);
    EXPECT_EQ(e.bitsPerSample, 16u);
    EXPECT_EQ(e.avgTimePerFrame, table.Row(0).avgTimePerFrame);
    EXPECT_EQ(e.bufferBytes, bytes);
}

TEST(MediaType, FieldByField) {
    struct Case {
        int rate, channels, bits;
        WORD blockAlign;
        DWORD avgBytes;
    } const cases[] = {{44100, 2, 16, 4, 176400},
                       {48000, 1, 8, 1, 48000},
                       {96000, 6, 24, 18, 1728000},
                       {8000, 1, 12, 1, 8000}};
    for (const auto& c : cases) {
        AM_MEDIA_TYPE* raw = nullptr;
        ASSERT_TRUE(ob::MakeAudioMediaType(&raw, c.rate, c.channels, c.bits));
        const OwnedMediaType type(raw);
        EXPECT_TRUE(IsEqualGUID(type->majortype, MEDIATYPE_Audio));
        EXPECT_TRUE(IsEqualGUID(type->subtype, MEDIASUBTYPE_PCM));
        EXPECT_EQ(type->bFixedSizeSamples, TRUE);
        EXPECT_EQ(type->bTemporalCompression, FALSE);
        EXPECT_EQ(type->lSampleSize, c.blockAlign);
        EXPECT_TRUE(IsEqualGUID(type->formattype, FORMAT_WaveFormatEx));
        EXPECT_EQ(type->pUnk, nullptr);
        EXPECT_EQ(type->cbFormat, 18u);
        ASSERT_NE(type->pbFormat, nullptr);
        const WAVEFORMATEX f = FormatOf(*type);
        EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.nSamplesPerSec, static_cast<DWORD>(c.rate));
        EXPECT_EQ(f.nAvgBytesPerSec, c.avgBytes);
        EXPECT_EQ(f.nBlockAlign, c.blockAlign);
        EXPECT_EQ(f.wBitsPerSample, c.bits);
        EXPECT_EQ(f.cbSize, 0);
        // Both blocks come from the COM task allocator, which the caller frees them with.
        IMalloc* malloc = nullptr;
        // CoGetMalloc hands out a counted reference, which the Release below gives back. GetSize
        // then shows that each block has exactly the requested length.
        ASSERT_EQ(CoGetMalloc(1, &malloc), S_OK);
        EXPECT_EQ(malloc->GetSize(type->pbFormat), 18u);
        EXPECT_EQ(malloc->GetSize(type.get()), sizeof(AM_MEDIA_TYPE));
        malloc->Release();
    }
}

// Building a type takes two allocations. Failing the first tests the plain refusal; failing the
// second tests that the block already obtained is given back, which `live` shows by returning to
// 0.
TEST(MediaType, AFailedAllocationLeavesNothing) {
    for (int failAt : {1, 2}) {
        const ob::TaskMemory memory = CountingMemory::Reset(failAt);
        // A marker address that is compared but never dereferenced. It tells an untouched output
        // pointer from one that was set to null.
        AM_MEDIA_TYPE* const sentinel = reinterpret_cast<AM_MEDIA_TYPE*>(0x1234);
        AM_MEDIA_TYPE* result = sentinel;
        EXPECT_FALSE(ob::MakeAudioMediaType(&result, 48000, 2, 16, memory));
        EXPECT_EQ(result, sentinel);
        EXPECT_EQ(CountingMemory::live, 0) << failAt;
    }
    const ob::TaskMemory memory = CountingMemory::Reset(0);
    AM_MEDIA_TYPE* result = nullptr;
    ASSERT_TRUE(ob::MakeAudioMediaType(&result, 48000, 2, 16, memory));
    EXPECT_EQ(CountingMemory::live, 2);
    ob::DestroyMediaType(result, memory);
    EXPECT_EQ(CountingMemory::live, 0);
}

TEST(StreamConfig, NumberOfCapabilities) {
    int count = 0;
    int size = 0;
    EXPECT_EQ(sc::GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 7);
    // 52 is the size of AUDIO_STREAM_CONFIG_CAPS: a 16-byte GUID and nine 4-byte fields.
    EXPECT_EQ(size, 52);
    EXPECT_EQ(sc::GetNumberOfCapabilities(nullptr, &size), E_POINTER);
    EXPECT_EQ(sc::GetNumberOfCapabilities(&count, nullptr), E_POINTER);
}

TEST(StreamConfig, StreamCapsOfEveryRow) {
    const FormatTable table;
    // Indexed by row, so the order matters; 48000 stands both in row 0 and in row 4.
    const DWORD rates[] = {48000, 11025, 22050, 44100, 48000, 96000, 192000};
    for (int i = 0; i < 7; ++i) {
        AM_MEDIA_TYPE* raw = nullptr;
        AUDIO_STREAM_CONFIG_CAPS caps;
        // The fill pattern makes a field that GetStreamCaps leaves unwritten fail its comparison
        // below instead of passing by chance.
        std::memset(&caps, 0xCD, sizeof caps);
        ASSERT_EQ(sc::GetStreamCaps(table, i, &raw, reinterpret_cast<BYTE*>(&caps)), S_OK);
        const OwnedMediaType type(raw);
        const WAVEFORMATEX f = FormatOf(*type);
        EXPECT_EQ(f.nSamplesPerSec, rates[i]);
        EXPECT_EQ(f.nChannels, 2);
        EXPECT_EQ(f.wBitsPerSample, 16);
        EXPECT_TRUE(IsEqualGUID(caps.guid, FORMAT_WaveFormatEx));
        // Each range collapses to a single value, with minimum, maximum and granularity equal, so
        // a row describes exactly one format.
        EXPECT_EQ(caps.MinimumChannels, 2u);
        EXPECT_EQ(caps.MaximumChannels, 2u);
        EXPECT_EQ(caps.ChannelsGranularity, 2u);
        EXPECT_EQ(caps.MinimumBitsPerSample, 16u);
        EXPECT_EQ(caps.MaximumBitsPerSample, 16u);
        EXPECT_EQ(caps.BitsPerSampleGranularity, 16u);
        EXPECT_EQ(caps.MinimumSampleFrequency, rates[i]);
        EXPECT_EQ(caps.MaximumSampleFrequency, rates[i]);
        EXPECT_EQ(caps.SampleFrequencyGranularity, rates[i]);
    }
}

TEST(StreamConfig, StreamCapsRefusalsWriteNothing) {
    const FormatTable table;
    struct Case {
        int index;
        HRESULT hr;
    } const cases[] = {{7, S_FALSE}, {100, S_FALSE}, {-1, E_INVALIDARG}, {INT_MIN, E_INVALIDARG}};
    for (const auto& c : cases) {
        const ob::TaskMemory memory = CountingMemory::Reset(0);
        AM_MEDIA_TYPE* const sentinel = reinterpret_cast<AM_MEDIA_TYPE*>(0x1234);
        AM_MEDIA_TYPE* result = sentinel;
        BYTE caps[52];
        std::memset(caps, 0xCD, sizeof caps);
        EXPECT_EQ(sc::GetStreamCaps(table, c.index, &result, caps, memory), c.hr) << c.index;
        EXPECT_EQ(result, sentinel);
        EXPECT_EQ(caps[0], 0xCD);
        // `calls` also counts failed attempts, so zero means the index was refused before any
        // allocation was tried.
        EXPECT_EQ(CountingMemory::calls, 0);
    }
    BYTE caps[52];
    AM_MEDIA_TYPE* result = nullptr;
    EXPECT_EQ(sc::GetStreamCaps(table, 0, nullptr, caps), E_POINTER);
    EXPECT_EQ(sc::GetStreamCaps(table, 0, &result, nullptr), E_POINTER);
}

TEST(StreamConfig, OutOfMemoryLeavesNothingAndWritesNothing) {
    const FormatTable table;
    for (int failAt : {1, 2}) {
        AM_MEDIA_TYPE* const sentinel = reinterpret_cast<AM_MEDIA_TYPE*>(0x1234);
        ob::TaskMemory memory = CountingMemory::Reset(failAt);
        AM_MEDIA_TYPE* result = sentinel;
        BYTE caps[52];
        std::memset(caps, 0xCD, sizeof caps);
        EXPECT_EQ(sc::GetStreamCaps(table, 3, &result, caps, memory), E_OUTOFMEMORY);
        EXPECT_EQ(result, sentinel);
        EXPECT_EQ(caps[0], 0xCD);
        EXPECT_EQ(CountingMemory::live, 0);

        // The count must start again here. After GetStreamCaps `calls` already equals failAt, so
        // without a Reset the allocations of GetFormat would be numbered past it and none would
        // fail.
        memory = CountingMemory::Reset(failAt);
        EXPECT_EQ(sc::GetFormat(table, &result, memory), E_OUTOFMEMORY);
        EXPECT_EQ(result, sentinel);
        EXPECT_EQ(CountingMemory::live, 0);
    }
    EXPECT_EQ(sc::GetFormat(table, nullptr), E_POINTER);
}

TEST(StreamConfig, SetFormatTakesTheRateOnly) {
    FormatTable table;
    EXPECT_EQ(sc::SetFormat(table, Request(44100).Type(), true), S_OK);
    // A buffer holds 10 ms of 4-byte frames: 44100 / 100 * 4 = 1764 bytes.
    ExpectCurrent(table, 44100, 2, 1764);
    AM_MEDIA_TYPE* raw = nullptr;
    ASSERT_EQ(sc::GetFormat(table, &raw), S_OK);
    const OwnedMediaType type(raw);
    const WAVEFORMATEX f = FormatOf(*type);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.nAvgBytesPerSec, 176400u);

    EXPECT_EQ(sc::SetFormat(table, Request(8000).Type(), true), S_OK); // no row offers it
    ExpectCurrent(table, 8000, 2, 320);
    EXPECT_EQ(sc::SetFormat(table, Request(48000, 1, 8).Type(), true), S_OK);
    ExpectCurrent(table, 48000, 2, 1920); // channels and bits are not taken

    // The rest of the request is not looked at: subtype, cbSize, a longer block.
    Request odd(22050);
    odd.type.subtype = GUID_NULL;
    // Eight bytes just reach the end of nSamplesPerSec: two for the tag, two for the channels and
    // four for the rate. This is the shortest block that is accepted; the refusal test uses 7.
    odd.type.cbFormat = 8;
    EXPECT_EQ(sc::SetFormat(table, &odd.type, true), S_OK);
    // 10 ms at 22050 Hz are 220.5 frames, or 882 bytes. The buffer keeps whole frames, so it is
    // 220 * 4 = 880.
    ExpectCurrent(table, 22050, 2, 880);
}

// Starts from 44100 Hz, a rate that no refused request carries, so a request that leaked into the
// table would show in ExpectCurrent. The requests are named objects because the case array keeps
// pointers into them.
TEST(StreamConfig, SetFormatRefusalsLeaveCurrentUnchanged) {
    FormatTable table;
    ASSERT_EQ(sc::SetFormat(table, Request(44100).Type(), true), S_OK);
    Request video(8000);
    video.type.majortype = MEDIATYPE_Video;
    Request otherBlock(8000);
    otherBlock.type.formattype = FORMAT_VideoInfo;
    Request noBlock(8000);
    noBlock.type.pbFormat = nullptr;
    Request shortBlock(8000);
    shortBlock.type.cbFormat = 7; // ends inside nSamplesPerSec
    Request zero(0);
    // At 4 bytes per frame this rate makes 2^32 bytes per second, which a 32-bit byte rate would
    // wrap to 0.
    Request huge(0x40000000);
    Request empty(99); // 10 ms at 99 Hz hold no whole frame
    // A request that would be accepted on a stopped graph, so the stopped flag alone decides its
    // result.
    Request running(8000);
    struct Case {
        const AM_MEDIA_TYPE* request;
        bool stopped;
        HRESULT hr;
    } const cases[] = {
        {nullptr, true, sc::kNoMatch},
        {&video.type, true, sc::kNoMatch},
        {&otherBlock.type, true, sc::kNoMatch},
        {&noBlock.type, true, sc::kNoMatch},
        {&shortBlock.type, true, sc::kNoMatch},
        {running.Type(), false, VFW_E_NOT_STOPPED},
        {&zero.type, true, VFW_E_TYPE_NOT_ACCEPTED},
        {&huge.type, true, VFW_E_TYPE_NOT_ACCEPTED},
        {&empty.type, true, VFW_E_TYPE_NOT_ACCEPTED},
    };
    EXPECT_EQ(sc::kNoMatch, HRESULT_FROM_WIN32(ERROR_NO_MATCH));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(sc::SetFormat(table, cases[i].request, cases[i].stopped), cases[i].hr) << i;
        // Checked after each case, so the index of the first failure points at the request that
        // changed the table.
        ExpectCurrent(table, 44100, 2, 1764);
    }
}

TEST(StreamConfig, SetFormatUnderAHostSeededTableKeepsTheHostFormat) {
    // The host's frame time is in 100 ns units: 200000 is 20 ms, and 96000 * 4 bytes * 0.02 s
    // gives the 7680-byte buffer expected below.
    FormatTable table(ob::FilterSettings{}, ob::HostFormat{96000, 2, 16, 200000, 80});
    ASSERT_TRUE(table.FormatFromHost());
    for (bool stopped : {true, false}) {
        for (DWORD rate : {8000u, 44100u, 0u}) {
            // With a host format, requests that the other tests see refused, a rate of 0 or a
            // running stream, succeed as well and change nothing. A null request still gets
            // kNoMatch.
            EXPECT_EQ(sc::SetFormat(table, Request(rate).Type(), stopped), S_OK);
            const ob::FormatEntry e = table.Current();
            EXPECT_EQ(e.sampleRate, 96000u);
            EXPECT_EQ(e.bufferBytes, 7680u);
            EXPECT_EQ(e.delayMs, 80u);
            EXPECT_EQ(e.avgTimePerFrame, 200000);
        }
    }
    EXPECT_EQ(sc::SetFormat(table, nullptr, true), sc::kNoMatch);
}

} // namespace
