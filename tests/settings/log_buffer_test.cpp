/*
 * Checks how texts gather in a fixed buffer and reach a writer only when the next one does not fit
 * or a flush is asked for. A fake writer takes the place of the file: it counts calls, keeps what
 * it accepted, and can be closed or made to fall short. The buffer is emptied only after a
 * complete write, so text held through a failure can still go out later, while new text that finds
 * no room is dropped.
 */
#include "settings/log_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A writer that stores what it is given, or falls short when told to.
class FakeWriter : public ob::LogWriter {
public:
    bool open = true;
    bool failing = false;
    int writes = 0;
    std::string written;

    bool CanWrite() const override { return open; }
    uint32_t Write(const char* data, uint32_t size) override {
        ++writes;
        // Reports half of the bytes and stores none, so written shows only the writes that
        // succeeded in full.
        if (failing) {
            const uint32_t part = size / 2;
            return part;
        }
        written.append(data, size);
        return size;
    }
};

class LogBufferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(buffer.Allocate()); }
    ob::LogBuffer buffer;
    FakeWriter writer;
};

TEST_F(LogBufferTest, HoldsTextsUntilTheNextDoesNotFit) {
    const std::string a(40000, 'a');
    const std::string b(25536, 'b');
    buffer.Append(a, writer);
    buffer.Append(b, writer);
    // 40000 + 25536 = 65536, exactly the capacity: a text that just fills the buffer causes no
    // write, and the single byte after it does.
    EXPECT_EQ(buffer.Used(), ob::LogBuffer::kCapacity);
    EXPECT_EQ(writer.writes, 0);
    buffer.Append("c", writer);
    EXPECT_EQ(writer.writes, 1);
    EXPECT_EQ(writer.written, a + b);
    EXPECT_EQ(buffer.Used(), 1);
    EXPECT_TRUE(buffer.Flush(writer));
    EXPECT_EQ(writer.written, a + b + "c");
    EXPECT_EQ(buffer.Used(), 0);
}

TEST_F(LogBufferTest, FailedFlushKeepsTheHeldTextAndDropsWhatNoLongerFits) {
    writer.failing = true;
    const std::string a(60000, 'a');
    buffer.Append(a, writer);
    EXPECT_FALSE(buffer.Flush(writer));
    EXPECT_EQ(buffer.Used(), 60000);
    // Fits beside the held text: kept.
    buffer.Append(std::string(5536, 'b'), writer);
    EXPECT_EQ(buffer.Used(), ob::LogBuffer::kCapacity);
    // Full, and the flush falls short again: dropped, the held text untouched.
    buffer.Append("dropped", writer);
    EXPECT_EQ(buffer.Used(), ob::LogBuffer::kCapacity);
    // Once writes succeed, every held byte goes out in one write.
    writer.failing = false;
    const int before = writer.writes;
    EXPECT_TRUE(buffer.Flush(writer));
    EXPECT_EQ(writer.writes, before + 1);
    EXPECT_EQ(writer.written, a + std::string(5536, 'b'));
}

TEST_F(LogBufferTest, TextLongerThanTheBufferIsDropped) {
    buffer.Append("held", writer);
    buffer.Append(std::string(ob::LogBuffer::kCapacity + 1, 'x'), writer);
    // The held text is flushed first to make room; the long text is then dropped, as it exceeds
    // even an empty buffer by one byte.
    EXPECT_EQ(writer.written, "held");
    EXPECT_EQ(buffer.Used(), 0);
}

TEST_F(LogBufferTest, FlushWithoutAnOpenWriterFails) {
    buffer.Append("held", writer);
    writer.open = false;
    EXPECT_FALSE(buffer.Flush(writer));
    EXPECT_EQ(buffer.Used(), 4);
    writer.open = true;
    EXPECT_TRUE(buffer.Flush(writer));
    EXPECT_TRUE(buffer.Flush(writer)); // nothing held: nothing written, still true
    // The one write is the flush after reopening. Neither the closed writer nor the empty buffer
    // led to a call of Write.
    EXPECT_EQ(writer.writes, 1);
}

TEST(LogBuffer, WithoutABufferNothingIsHeld) {
    ob::LogBuffer buffer;
    FakeWriter writer;
    EXPECT_FALSE(buffer.HasBuffer());
    EXPECT_EQ(buffer.Capacity(), 0);
    buffer.Append("text", writer);
    EXPECT_EQ(buffer.Used(), 0);
    EXPECT_EQ(writer.writes, 0);
    ASSERT_TRUE(buffer.Allocate());
    EXPECT_EQ(buffer.Capacity(), ob::LogBuffer::kCapacity);
    buffer.Append("text", writer);
    // Free takes no writer, so the text still held is discarded, not written.
    buffer.Free();
    EXPECT_FALSE(buffer.HasBuffer());
    EXPECT_EQ(buffer.Used(), 0);
    EXPECT_EQ(buffer.Capacity(), 0);
}

} // namespace
