/*
 * Drives a GrabberSink by hand, as a sample grabber would, and checks what reaches the WAV file,
 * the progress counters, the done event and the timeline. A buffer passed to BufferCB is cut to
 * the bytes still missing from the target, written through the WavWriter and counted, until the
 * target, Finish or a failed write ends the recording. The sink works on the writer and timeline
 * of the test, so these are declared first and outlive it. The last tests cover its COM answers
 * and the reading of a PCM format from a media type.
 */
#include "tools/obcapture/grabber_sink.h"
#include "tools/obcapture/stream_formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mmreg.h>
#include <string>
#include <vector>

namespace ob::capture {
namespace {

class GrabberSinkTest : public ::testing::Test {
protected:
    // The running test's name keeps the files of different tests apart. It is available here
    // because the fixture is built while its test is current.
    std::string path_ = ::testing::TempDir() + "obcapture_sink_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    // Runs after the test body, also when an ASSERT left it early. The body's WavWriter is
    // destroyed by then, so it no longer holds the file open.
    void TearDown() override { std::remove(path_.c_str()); }
    size_t FileSize() {
        std::ifstream f(path_, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(f), {}).size();
    }
};

TEST_F(GrabberSinkTest, TakesExactlyTheTargetAndSignals) {
    tools::WavWriter w;
    ASSERT_TRUE(w.Open(path_, {48000, 2, 16}));
    // 1000 is no multiple of the 384-byte buffers: two give 768, and the third may add only 232.
    GrabberSink sink(w, 1000, true);
    std::vector<BYTE> buffer(384, 0);
    // Samples are little-endian, so 0x00 0x40 is 16384, half of 32768, and 20 * log10(0.5) is
    // -6.02 dB.
    buffer[1] = 0x40; // one sample at half scale
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sink.BufferCB(0.0, buffer.data(), 384), S_OK);
    }
    // A timeout of 0 only polls the event. With 768 of 1000 bytes taken it must still be unset.
    EXPECT_NE(WaitForSingleObject(sink.DoneEvent(), 0), WAIT_OBJECT_0);
    SinkProgress p = sink.Progress();
    EXPECT_EQ(p.bytes, 768u);
    EXPECT_NEAR(p.peakDbfs, -6.02, 0.01);
    EXPECT_DOUBLE_EQ(sink.Progress().peakDbfs, -96.0); // the peak restarts after each read
    sink.BufferCB(0.0, buffer.data(), 384);
    sink.BufferCB(0.0, buffer.data(), 384); // past the target: ignored
    EXPECT_EQ(WaitForSingleObject(sink.DoneEvent(), 0), WAIT_OBJECT_0);
    p = sink.Progress();
    EXPECT_EQ(p.bytes, 1000u);
    // The third buffer counts although it was cut; the fourth does not.
    EXPECT_EQ(p.buffers, 3u);
    EXPECT_FALSE(p.writeFailed);
    EXPECT_TRUE(w.Close());
    EXPECT_EQ(FileSize(), tools::kWavHeaderBytes + 1000u);
}

TEST_F(GrabberSinkTest, IgnoresBuffersAfterFinishAndEmptyOnes) {
    tools::WavWriter w;
    ASSERT_TRUE(w.Open(path_, {48000, 2, 16}));
    GrabberSink sink(w, 4000, true);
    std::vector<BYTE> buffer(100, 1);
    // A null pointer, a zero length and a negative length each return S_OK and add nothing. Turned
    // into an unsigned size, -5 would be a huge length.
    EXPECT_EQ(sink.BufferCB(0.0, nullptr, 100), S_OK);
    EXPECT_EQ(sink.BufferCB(0.0, buffer.data(), 0), S_OK);
    EXPECT_EQ(sink.BufferCB(0.0, buffer.data(), -5), S_OK);
    sink.BufferCB(0.0, buffer.data(), 100);
    sink.Finish();
    // 3900 bytes are still missing from the target, so it is Finish alone that stops this buffer.
    sink.BufferCB(0.0, buffer.data(), 100);
    EXPECT_EQ(sink.Progress().bytes, 100u);
    EXPECT_EQ(sink.SampleCB(0.0, nullptr), E_NOTIMPL);
}

TEST_F(GrabberSinkTest, AFailedWriteEndsTheRecording) {
    tools::WavWriter closed; // never opened: every write fails
    GrabberSink sink(closed, 4000, true);
    std::vector<BYTE> buffer(100, 1);
    sink.BufferCB(0.0, buffer.data(), 100);
    // The event is set on failure too, so a thread waiting for the end does not wait for bytes
    // that will never come.
    EXPECT_EQ(WaitForSingleObject(sink.DoneEvent(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(sink.Progress().writeFailed);
    EXPECT_EQ(sink.Progress().bytes, 0u);
}

TEST_F(GrabberSinkTest, TimesEachBufferItTakesInTheTimeline) {
    // TearDown removes only path_, so this second file is deleted at the end of the test.
    const std::string timelinePath = path_ + ".timeline";
    tools::WavWriter w;
    ASSERT_TRUE(w.Open(path_, {48000, 2, 16}));
    TimelineFile timeline;
    ASSERT_TRUE(timeline.Open(timelinePath));
    GrabberSink sink(w, 500, true, &timeline);
    std::vector<BYTE> buffer(384, 0);
    LARGE_INTEGER frequency;
    LARGE_INTEGER before;
    QueryPerformanceFrequency(&frequency);
    // Read before the first buffer, this gives a lower bound for the arrival times.
    QueryPerformanceCounter(&before);
    sink.BufferCB(0.25, buffer.data(), 384);
    sink.BufferCB(0.5, buffer.data(), 384);  // only 116 bytes of it are taken
    sink.BufferCB(0.75, buffer.data(), 384); // past the target: no line
    ASSERT_TRUE(timeline.Close());
    std::ifstream in(timelinePath);
    std::string head;
    std::getline(in, head);
    struct Line {
        std::string kind;
        double arrival;
        double sample;
        uint32_t bytes;
    };
    std::vector<Line> lines;
    Line l;
    // Stops at the end of the file or at the first line that does not fit the four fields, so a
    // malformed line shows up as a wrong count.
    while (in >> l.kind >> l.arrival >> l.sample >> l.bytes) {
        lines.push_back(l);
    }
    ASSERT_EQ(lines.size(), 2u);
    const double beforeS = static_cast<double>(before.QuadPart) / frequency.QuadPart;
    EXPECT_EQ(lines[0].kind, "b");
    EXPECT_DOUBLE_EQ(lines[0].sample, 0.25);
    EXPECT_EQ(lines[0].bytes, 384u);
    EXPECT_DOUBLE_EQ(lines[1].sample, 0.5);
    EXPECT_EQ(lines[1].bytes, 116u);
    // The margin covers the rounding of the time to seven decimals in the file.
    EXPECT_GE(lines[0].arrival, beforeS - 1e-6); // the performance counter, in seconds
    EXPECT_LT(lines[1].arrival, beforeS + 5.0);
    EXPECT_LE(lines[0].arrival, lines[1].arrival);
    in.close();
    std::remove(timelinePath.c_str());
}

TEST(GrabberSinkCom, AnswersOnlyItsInterfaces) {
    tools::WavWriter w;
    GrabberSink sink(w, 0, false);
    void* out = nullptr;
    EXPECT_EQ(sink.QueryInterface(IID_ISampleGrabberCB, &out), S_OK);
    EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&sink));
    // A successful QueryInterface adds a reference, which this gives back.
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(sink.QueryInterface(IID_IBaseFilter, &out), E_NOINTERFACE);
    // out still held the sink's address from the first call, so null here proves that the refused
    // call cleared it.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sink.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(PcmOfMediaType, ReadsOnlyAWholeWaveFormat) {
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = 2;
    wf.nSamplesPerSec = 44100;
    wf.wBitsPerSample = 16;
    AM_MEDIA_TYPE mt{};
    mt.formattype = FORMAT_WaveFormatEx;
    mt.cbFormat = sizeof wf;
    mt.pbFormat = reinterpret_cast<BYTE*>(&wf);
    auto f = PcmOfMediaType(mt);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->sampleRate, 44100u);
    EXPECT_EQ(f->channels, 2u);
    EXPECT_EQ(f->bitsPerSample, 16u);
    mt.cbFormat = 15; // too short for the fields read
    EXPECT_FALSE(PcmOfMediaType(mt).has_value());
    // The size is made valid again before the next field is spoiled, so each refusal has a single
    // cause.
    mt.cbFormat = sizeof wf;
    mt.formattype = FORMAT_None;
    EXPECT_FALSE(PcmOfMediaType(mt).has_value());
    mt.formattype = FORMAT_WaveFormatEx;
    mt.pbFormat = nullptr;
    EXPECT_FALSE(PcmOfMediaType(mt).has_value());
}

} // namespace
} // namespace ob::capture
