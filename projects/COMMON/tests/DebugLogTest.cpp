/*
 * Checks the debug log through streams that record each write as a separate piece. A message goes
 * from Write, Printf or HexDump to the sinks whose mask shares a bit with its category, and is
 * read back as raw pieces or as lines without their stamp. Sinks and the paused state belong to
 * the whole process, so the fixture resets them around each of its tests.
 */
#include "COMMON/src/DebugLog.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "COMMON/src/Streams.h"

namespace {

using Common::DebugLog;

// Records every Write as a separate piece.
class RecordingStream : public Common::OutputStream {
public:
    // The bytes are copied, so a piece outlives the caller's buffer.
    void Write(const char* data, const std::uint64_t& length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pieces_.emplace_back(data, static_cast<std::size_t>(length));
    }
    // Answers a copy made under the lock, so the caller can walk it while other threads still
    // write.
    std::vector<std::string> Pieces() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pieces_;
    }
    // Leaves the locking to Pieces(): taking the mutex here as well would lock it twice on one
    // thread.
    std::string Text() {
        std::string text;
        for (const std::string& piece : Pieces()) text += piece;
        return text;
    }
    // The lines written, without their time stamps; fails on a line without a stamp.
    std::vector<std::string> Lines() {
        static const std::regex stamped(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] (.*))");
        std::vector<std::string> lines;
        const std::string text = Text();
        std::size_t start = 0;
        for (std::size_t end = text.find('\n'); end != std::string::npos;
             end = text.find('\n', start)) {
            std::smatch match;
            const std::string line = text.substr(start, end - start);
            EXPECT_TRUE(std::regex_match(line, match, stamped)) << line;
            // A failed match leaves match empty; the raw line is then kept, so the caller's
            // comparison shows it too.
            lines.push_back(match.size() > 1 ? match[1].str() : line);
            start = end + 1;
        }
        // start is just past the last newline, so it equals the size only if the text ends with
        // one or is empty.
        EXPECT_EQ(start, text.size()) << "unterminated line";
        return lines;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> pieces_;
};

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override { DebugLog::ClearSinks(); }
    // Resume is needed even after a test that resumes by itself, since a failed assertion may have
    // left it while paused.
    void TearDown() override {
        DebugLog::ClearSinks();
        DebugLog::Resume();
    }
    // The log holds a share of the stream too, so a caller may drop the answered handle; the
    // stream then lives until ClearSinks.
    std::shared_ptr<RecordingStream> AddSink(int mask) {
        auto stream = std::make_shared<RecordingStream>();
        DebugLog::AddSink(mask, Common::shared_ptr<Common::OutputStream>(stream));
        return stream;
    }
};

TEST_F(DebugLogTest, CategoriesReachOnlyMatchingSinks) {
    auto verbose = AddSink(DebugLog::MaskAllButPacketDumps);
    auto dumps = AddSink(DebugLog::CategoryPacketDump);
    auto reenumeration = AddSink(DebugLog::CategoryReenumeration);
    DebugLog::Write(DebugLog::CategoryPacketDump, "dump", true, true);
    // One shared bit is enough for a sink to match. The dump sink shares neither of the two and
    // gets nothing.
    DebugLog::Printf(DebugLog::CategoryReenumeration | DebugLog::CategoryOsCalls, "filter %d", 7);
    EXPECT_EQ(verbose->Lines(), (std::vector<std::string>{"filter 7"}));
    EXPECT_EQ(dumps->Lines(), (std::vector<std::string>{"dump"}));
    EXPECT_EQ(reenumeration->Lines(), (std::vector<std::string>{"filter 7"}));  // once, not twice
}

TEST_F(DebugLogTest, LineIsWrittenInPartsWithOneStampForAllSinks) {
    auto first = AddSink(1);
    auto second = AddSink(1);
    // The five pieces are the bracket, the stamp, the closing bracket, the text and the newline.
    // Piece 1 is the time and has no fixed text to compare with; that the second sink's pieces
    // equal the first's shows the stamp is made once for both.
    DebugLog::PrintfDefault("value %s", "x");
    const std::vector<std::string> pieces = first->Pieces();
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[0], "[");
    EXPECT_EQ(pieces[2], "] ");
    EXPECT_EQ(pieces[3], "value x");
    EXPECT_EQ(pieces[4], "\n");
    EXPECT_EQ(second->Pieces(), pieces);

    // With both flags off the message is a single piece, with neither stamp nor newline, which
    // makes six.
    DebugLog::Write(1, "bare", false, false);
    EXPECT_EQ(first->Pieces().back(), "bare");
    EXPECT_EQ(first->Pieces().size(), 6u);
}

// The log is active only with a sink and while not paused. What is sent during a pause is dropped,
// not held back: after Resume only the later line appears.
TEST_F(DebugLogTest, PausedOrSinklessLogFormatsNothing) {
    EXPECT_FALSE(DebugLog::IsActive());
    auto sink = AddSink(DebugLog::MaskAllButPacketDumps);
    EXPECT_TRUE(DebugLog::IsActive());
    DebugLog::Pause();
    EXPECT_FALSE(DebugLog::IsActive());
    DebugLog::Printf(1, "%d", 1);
    DebugLog::HexDump(1, reinterpret_cast<const unsigned char*>("x"), 1);
    DebugLog::Write(1, "lost", true, true);
    DebugLog::Resume();
    DebugLog::Write(1, "after", true, true);
    EXPECT_EQ(sink->Lines(), (std::vector<std::string>{"after"}));
}

// The text is cut to 2047 characters, but the line still has its stamp and newline, as Lines()
// checks both.
TEST_F(DebugLogTest, LongPrintfIsCut) {
    auto sink = AddSink(1);
    const std::string text(3000, 'a');
    DebugLog::Printf(1, "%s", text.c_str());
    const std::vector<std::string> lines = sink->Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], text.substr(0, 2047));
}

TEST_F(DebugLogTest, HexDumpLayout) {
    auto sink = AddSink(DebugLog::CategoryPacketDump);
    std::string bytes = "ABCDEFGHIJKLMNOP";
    // The length is passed because the literal begins with a NUL, which would otherwise end it at
    // once. With 16 + 4 = 20 bytes the dump has a full row and a short one at offset 010.
    bytes += std::string("\x00\x7F z", 4);
    DebugLog::HexDump(DebugLog::CategoryPacketDump,
                      reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
    // The gap is the same in both rows and the short row is not padded, so its text starts 36
    // columns further left: twelve missing bytes of three columns each. Bytes 00 and 7F show as
    // dots.
    const std::string blanks(48, ' ');
    EXPECT_EQ(
        sink->Lines(),
        (std::vector<std::string>{
            "      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0123456789ABCDEF",
            "      ----------------------------------------------------------------",
            " 000  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 " + blanks + "ABCDEFGHIJKLMNOP",
            " 010  00 7F 20 7A " + blanks + ".. z",
        }));

    // A length of zero still writes the two heading lines.
    DebugLog::ClearSinks();
    auto empty = AddSink(DebugLog::CategoryPacketDump);
    DebugLog::HexDump(DebugLog::CategoryPacketDump, reinterpret_cast<const unsigned char*>("x"), 0);
    EXPECT_EQ(empty->Lines().size(), 2u);
}

TEST_F(DebugLogTest, SinkOutlivesItsCreatorsHandle) {
    // A weak handle watches the stream without keeping it alive, so what keeps it after the block
    // is the log's share.
    std::weak_ptr<RecordingStream> watch;
    {
        auto stream = AddSink(1);
        watch = stream;
    }
    ASSERT_FALSE(watch.expired());
    DebugLog::Write(1, "kept", true, true);
    EXPECT_EQ(watch.lock()->Lines(), (std::vector<std::string>{"kept"}));
    DebugLog::ClearSinks();
    EXPECT_TRUE(watch.expired());
}

// A line reaches the sink in several writes, and the stream's mutex covers just one of them. Whole
// lines therefore need the log itself to keep other threads out from the first piece to the last;
// 4 threads of 200 lines must give 800 intact ones.
TEST_F(DebugLogTest, LinesOfSeveralThreadsNeverInterleave) {
    auto sink = AddSink(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) DebugLog::Printf(1, "thread %d line %d", t, i);
        });
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string> lines = sink->Lines();
    ASSERT_EQ(lines.size(), 800u);
    const std::regex whole(R"(thread \d line \d+)");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(ExecutablePathTest, NamesThisTestProgram) {
    const std::string path = Common::GetExecutablePath();
    EXPECT_EQ(path.front(), '/');
    // The name is looked for anywhere in the path, so renaming the test program can break this
    // check.
    EXPECT_NE(path.find("kvt_common_tests"), std::string::npos);
}

}  // namespace
