#include "COMMON/src/Streams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kvt-streams-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string PathOf(const char* name) const { return (dir_ / name).string(); }
    void WriteFile(const char* name, const std::string& bytes) const {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const char* name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
};

TEST(BufferStreamTest, ChunkBoundaries) {
    Common::OutputStreamToBuffer buffer;
    buffer.Write("", 0);
    EXPECT_EQ(buffer.GetChunkCount(), 1u);  // the first chunk, nothing else
    EXPECT_EQ(buffer.GetSize(), 0u);

    const std::string full(8192, 'x');
    Common::OutputStreamToBuffer exact;
    exact.WriteString(full);
    EXPECT_EQ(exact.GetChunkCount(), 2u);  // one full, one empty
    EXPECT_EQ(exact.GetSize(), 8192u);
}

TEST(BufferStreamTest, ContentSurvivesFlushAndFurtherWrites) {
    std::string bytes(10000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    Common::OutputStreamToBuffer buffer;
    buffer.Write(bytes.data(), 3000);
    buffer.Write(bytes.data() + 3000, 7000);
    EXPECT_EQ(buffer.GetSize(), 10000u);
    EXPECT_EQ(buffer.GetString(), bytes);
    EXPECT_EQ(buffer.GetChunkCount(), 0u);
    buffer.WriteText("hello");
    EXPECT_EQ(buffer.GetSize(), 10005u);
    EXPECT_EQ(buffer.GetString(), bytes + "hello");
    EXPECT_EQ(std::string(buffer.GetData(), 3), bytes.substr(0, 3));
    buffer.Clear();
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(buffer.GetString(), "");
}

TEST_F(TempDirTest, FileStreamTruncatesOrAppends) {
    {
        Common::OutputStreamToFile out(PathOf("log.txt"), false);
        out.WriteText("one");
    }
    {
        Common::OutputStreamToFile out(PathOf("log.txt"), true);
        out.WriteString(std::string("\0two", 4));
    }
    EXPECT_EQ(ReadFile("log.txt"), std::string("one\0two", 7));
    {
        Common::OutputStreamToFile out(PathOf("log.txt"), false);
        out.WriteText("new");
    }
    EXPECT_EQ(ReadFile("log.txt"), "new");

    Common::OutputStreamToFile nowhere(PathOf("missing/dir/file"), false);
    EXPECT_FALSE(nowhere.IsOpen());
    nowhere.WriteText("ignored");  // silently nothing
}

// A log holds serial numbers: made private, and never written through a link or into something
// that is not a regular file (a link planted at the log's path must not empty its target).
TEST_F(TempDirTest, FileStreamWritesOnlyRegularFilesAndMakesThemPrivate) {
    const mode_t saved = ::umask(022);
    {
        Common::OutputStreamToFile out(PathOf("new.log"), false);
        out.WriteText("x");
    }
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat(PathOf("new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    WriteFile("target", "keep");
    ASSERT_EQ(::symlink(PathOf("target").c_str(), PathOf("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir_ / "folder");
    struct Refused {
        std::string path;
        int error;
    };
    const Refused refusals[] = {
        {PathOf("link"), ELOOP},
        {PathOf("fifo"), ENXIO},  // no reader: refused at once, not waited on
        {PathOf("folder"), EISDIR},
        {"/dev/null", EINVAL},  // opens, but is no regular file
    };
    for (const Refused& refused : refusals) {
        for (const bool append : {false, true}) {
            Common::OutputStreamToFile out(refused.path, append);
            EXPECT_FALSE(out.IsOpen()) << refused.path;
            EXPECT_EQ(out.OpenError(), refused.error) << refused.path;
            out.WriteText("lost");
        }
    }
    EXPECT_EQ(ReadFile("target"), "keep");
}

TEST_F(TempDirTest, ReadLineDropsCarriageReturns) {
    WriteFile("lines", "a\r\nb");
    Common::InputStreamFromFile in(PathOf("lines"));
    ASSERT_TRUE(in.IsOpen());
    std::string line;
    in.ReadLine(line);
    EXPECT_EQ(line, "a");
    in.ReadLine(line);
    EXPECT_EQ(line, "b");
    EXPECT_TRUE(in.AtEnd());
    in.ReadLine(line);  // at the end: out unchanged
    EXPECT_EQ(line, "b");
}

TEST_F(TempDirTest, ReadAllAndTail) {
    WriteFile("data", "0123456789");
    Common::InputStreamFromFile in(PathOf("data"));
    std::string c;
    in.ReadChar(c);
    EXPECT_EQ(c, "0");
    std::string rest;
    Common::InputStreamFromFile::ReadCallback(in, rest);
    EXPECT_EQ(rest, "123456789");

    std::string tail = "unchanged";
    in.ReadTail(11, tail);  // longer than the file
    EXPECT_EQ(tail, "unchanged");
    in.ReadTail(0, tail);
    EXPECT_EQ(tail, "unchanged");
    in.ReadTail(3, tail);
    EXPECT_EQ(tail, "789");

    Common::InputStreamFromFile missing(PathOf("missing"));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(missing.AtEnd());
    std::string out = "kept";
    missing.ReadAll(out);
    EXPECT_EQ(out, "kept");
    missing.ReadChar(out);
    EXPECT_EQ(out, "");
}

TEST(ChecksumTest, Adler32) {
    const std::string wiki = "Wikipedia";
    EXPECT_EQ(Common::Adler32(reinterpret_cast<const unsigned char*>(wiki.data()),
                              static_cast<int>(wiki.size())),
              0x11E60398u);
    EXPECT_EQ(Common::Adler32(nullptr, 0), 1u);
    EXPECT_EQ(Common::Adler32(reinterpret_cast<const unsigned char*>("x"), -5), 1u);
}

}  // namespace
