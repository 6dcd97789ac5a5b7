/*
 * Checks the process-wide logger by collecting its output in a memory buffer and comparing the
 * exact text, line ends included. SetUp replaces the logger's streams with one buffer and sets
 * level 0; TearDown removes it again, so tests share the logger but not its output. The tests
 * cover level filtering, the cut of long lines, several streams, the hex dump layout and writing
 * from several threads.
 */
#include "LIBKVTCOMMON/src/Logger.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "COMMON/src/Streams.h"

namespace {

using KVTCOMMON::Logger;

// Collects what the logger writes; the logger is process-wide, so each test starts it afresh.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Logger::ClearOutputStreams();
        Logger::SetLevel(0);
        Logger::AddOutputStream(Common::shared_ptr<Common::OutputStream>(sink_));
    }
    void TearDown() override {
        Logger::ClearOutputStreams();
        Logger::SetLevel(0);
    }
    std::string Text() { return sink_->GetString(); }

    // Owned by the logger from SetUp to TearDown.
    Common::OutputStreamToBuffer* sink_ = new Common::OutputStreamToBuffer;
};

// A line is written when its level is not above the current one, and Print writes even at level 0.
// A negative level is stored as 0.
TEST_F(LoggerTest, LevelsFilterLines) {
    Logger::PrintLevel(1, "one %d", 1);
    Logger::Print("print %s", "x");
    Logger::PrintLevel(0, "zero");
    EXPECT_EQ(Text(), "print x\r\nzero\r\n");

    Logger::SetLevel(-5);
    EXPECT_EQ(Logger::GetLevel(), 0);
    Logger::SetLevel(2);
    Logger::PrintLevel(2, "two");
    Logger::PrintLevel(3, "three");
    // A newline in the message is kept and the line end still follows it, giving "ends\n\r\n".
    Logger::LogLine(2, "ends\n");
    EXPECT_EQ(Text(), "print x\r\nzero\r\ntwo\r\nends\n\r\n");
}

TEST_F(LoggerTest, LongLinesAreCut) {
    // Of 20000 characters 8191 remain. The line end is added after the cut, so a long line still
    // ends properly.
    const std::string message(20000, 'm');
    Logger::PrintLevel(0, "%s", message.c_str());
    EXPECT_EQ(Text(), std::string(8191, 'm') + "\r\n");
}

TEST_F(LoggerTest, EveryStreamGetsEveryLineInOrder) {
    auto* second = new Common::OutputStreamToBuffer;
    Logger::AddOutputStream(Common::shared_ptr<Common::OutputStream>(second));
    Logger::PrintLevel(0, "a");
    EXPECT_EQ(Text(), "a\r\n");
    EXPECT_EQ(second->GetString(), "a\r\n");
}

TEST_F(LoggerTest, HexDumpOfSeventeenBytes) {
    unsigned char bytes[17];
    for (int i = 0; i < 17; ++i) bytes[i] = static_cast<unsigned char>(0x41 + i);
    Logger::SetLevel(3);
    Logger::HexDump(bytes, sizeof bytes);
    EXPECT_EQ(Text(), "");

    Logger::SetLevel(4);
    Logger::HexDump(bytes, sizeof bytes);
    // The gap before the text column is 48 spaces whether the row holds 16 bytes or one; short
    // rows are not padded to align.
    const std::string spaces(48, ' ');
    EXPECT_EQ(Text(),
              "      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0123456789ABCDEF\n\r\n"
              "      ----------------------------------------------------------------\n\r\n"
              " 000  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 " +
                  spaces + "ABCDEFGHIJKLMNOP\r\n" + " 010  51 " + spaces + "Q\r\n");
}

TEST_F(LoggerTest, HexDumpShowsUnprintableBytesAsDots) {
    Logger::SetLevel(4);
    const unsigned char bytes[] = {0x0A, 0x7A};
    // An empty dump still writes the two header lines, each 70 characters plus "\n\r\n", hence 2 *
    // 73.
    Logger::HexDump(bytes, 0);
    const std::size_t headerSize = Text().size();
    Logger::HexDump(bytes, sizeof bytes);
    const std::string all = Text();
    EXPECT_EQ(all.substr(all.size() - (6 + 6 + 48 + 2 + 2)),
              " 000  0A 7A " + std::string(48, ' ') + ".z\r\n");
    EXPECT_EQ(headerSize, 2u * 73u);
}

TEST_F(LoggerTest, LinesOfThreadsNeverMix) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) Logger::PrintLevel(0, "%d-%s", t, "0123456789");
        });
    for (auto& thread : threads) thread.join();
    const std::string all = Text();
    std::size_t lines = 0;
    for (std::size_t start = 0; start < all.size(); ++lines) {
        const std::size_t end = all.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        // One digit, a dash and ten digits make 12 characters, so a mixed line would have another
        // length.
        EXPECT_EQ(end - start, 12u);
        start = end + 2;
    }
    EXPECT_EQ(lines, 800u);
}

}  // namespace
