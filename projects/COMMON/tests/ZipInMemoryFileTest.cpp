/*
 * Exercises the in-memory zip writer from both ends: archives are built in a buffer, saved to a
 * temporary directory and read back with minizip and, where installed, unzip, while the stream
 * tests drive the buffer's open, seek, read and write calls directly. Entries reach an archive as
 * plain bytes through AddFile or already deflated through AddDeflatedFile, and the two ways are
 * compared with each other and with zlib's own sums. The order throughout is OpenArchive, the
 * entries, CloseArchive, then Save or GetData. A deflater is likewise finished before its results
 * are read or added.
 */
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/ZipInMemoryFile.h"

#include <gtest/gtest.h>
#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "COMMON/src/Streams.h"

namespace {

using Common::Compression::_ZipInMemoryFile;

// What the tests compare of an entry read back. The date keeps std::tm's conventions, months from
// 0 and years since 1900, so it can go straight to mktime once tm_isdst is set.
struct Entry {
    std::string name;
    std::string content;
    std::tm date{};
};

// Reads an archive from disk with minizip's reader.
std::vector<Entry> ReadArchive(const std::string& path) {
    std::vector<Entry> entries;
    unzFile zip = unzOpen64(path.c_str());
    EXPECT_NE(zip, nullptr);
    // EXPECT_NE records the failure but does not stop the function, so the null handle has to be
    // turned away here. The caller then sees an empty list.
    if (zip == nullptr) return entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        // Names must stay shorter than this buffer: minizip adds the terminating zero only when
        // the name leaves room for it.
        char name[256] = {};
        EXPECT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0),
                  UNZ_OK);
        Entry entry;
        entry.name = name;
        entry.date.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
        entry.date.tm_min = static_cast<int>(info.tmu_date.tm_min);
        entry.date.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
        entry.date.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
        entry.date.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
        // minizip reports the full year while std::tm counts from 1900: 2021 becomes 121. Its
        // months already start at 0 and are copied as they are.
        entry.date.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
        entry.content.resize(static_cast<std::size_t>(info.uncompressed_size));
        EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        // The content is read to its last byte in one call, which the close below depends on:
        // minizip compares the CRC only when nothing of the entry is left unread.
        if (!entry.content.empty()) {
            EXPECT_EQ(unzReadCurrentFile(zip, entry.content.data(),
                                         static_cast<unsigned>(entry.content.size())),
                      static_cast<int>(entry.content.size()));
        }
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK);  // checks the CRC
        entries.push_back(entry);
    }
    unzClose(zip);
    return entries;
}

// Gives each test a directory of its own, made before the body runs and removed with its contents
// afterwards, so archives of different tests cannot meet.
class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, which is why the pattern is a modifiable string and
        // dir_ is set from it only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "kvt-zip-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the archive's bytes to disk and returns the path. The file name is fixed, so a second
    // Save in the same test reuses the path of the first.
    std::string Save(const _ZipInMemoryFile& archive) {
        const std::string path = (dir_ / "archive.zip").string();
        Common::OutputStreamToFile file(path, false);
        archive.WriteTo(file);
        return path;
    }
    // Runs the independent unzip tool's integrity test; false when it is not installed.
    static bool HaveUnzip() { return std::system("command -v unzip >/dev/null 2>&1") == 0; }
    // Returns the status from std::system as it comes. Only zero has a meaning to the callers: the
    // tool ran and found no error.
    static int UnzipTest(const std::string& path) {
        return std::system(("unzip -tqq '" + path + "' >/dev/null").c_str());
    }

    std::filesystem::path dir_;
};

// Takes the calendar's own numbers, month 1 to 12 and the full year, and reads them as local time.
// Zip dates are local too, so the expected fields hold in whatever zone the test runs.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime find out whether daylight saving applies on that date; 0 would
    // claim standard time and could shift the result by an hour.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

TEST_F(ZipTest, TwoEntriesWithContentsAndTimes) {
    _ZipInMemoryFile archive;
    auto zip = archive.OpenArchive();
    ASSERT_NE(zip, nullptr);
    // 100000 bytes that vary with the index, zeros among them, so a lost, repeated or shifted
    // piece shows up in the comparison and a zero byte must not end the content.
    std::string large(100000, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 31) ^ (i >> 7));
    // The seconds are even because a zip date counts in steps of two: 26 comes back as 26, but 27
    // could not.
    const std::time_t when = LocalTime(2021, 3, 14, 15, 9, 26);
    EXPECT_TRUE(archive.AddFile(zip, "report/first.txt", &when, std::string("hello, archive\n")));
    EXPECT_TRUE(archive.AddFile(zip, "second.bin", nullptr, large));
    EXPECT_TRUE(archive.CloseArchive(zip));
    const std::time_t after = std::time(nullptr);
    EXPECT_FALSE(archive.IsOpen());

    const std::string path = Save(archive);
    EXPECT_EQ(std::filesystem::file_size(path), archive.GetSize());
    if (HaveUnzip()) {
        EXPECT_EQ(UnzipTest(path), 0);
    }

    const std::vector<Entry> entries = ReadArchive(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "report/first.txt");
    EXPECT_EQ(entries[0].content, "hello, archive\n");
    EXPECT_EQ(entries[0].date.tm_year, 121);
    EXPECT_EQ(entries[0].date.tm_mon, 2);
    EXPECT_EQ(entries[0].date.tm_mday, 14);
    EXPECT_EQ(entries[0].date.tm_hour, 15);
    EXPECT_EQ(entries[0].date.tm_min, 9);
    EXPECT_EQ(entries[0].date.tm_sec, 26);
    EXPECT_EQ(entries[1].name, "second.bin");
    EXPECT_EQ(entries[1].content, large);
    // Null time: now, to the zip format's two seconds.
    std::tm stamped = entries[1].date;
    // The reader leaves tm_isdst at 0, which would place a summer stamp an hour off; -1 makes
    // mktime work it out.
    stamped.tm_isdst = -1;
    const double age = std::difftime(after, std::mktime(&stamped));
    EXPECT_GE(age, -1.0);
    EXPECT_LE(age, 10.0);
}

// An entry deflated aside, whatever the pieces it was written in, makes the archive AddFile makes
// from the plain bytes, byte for byte; its length and sums are those of the plain bytes.
TEST_F(ZipTest, EntriesDeflatedAsideAreTheBytesAddFileWrites) {
    // About 1.2 MB of lines that differ only in a number from 0 to 96, so deflate finds matches
    // nearly everywhere.
    std::string repetitive;
    for (int i = 0; i < 40000; ++i)
        repetitive += "<MetaProperty id=\"Field " + std::to_string(i % 97) + "\"/>\r\n";
    std::string noisy(700000, '\0');
    // A fixed seed gives the same bytes in each run. Only the top byte of each step is kept, the
    // least regular part of this generator, so deflate gains next to nothing.
    std::uint32_t state = 12345;
    for (char& c : noisy) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    struct Case {
        const char* name;
        std::string data;
        std::size_t piece;  // the size of the writes; 0: one write; 1000 + n: short and long
    };
    // The order matters: the checks at the end pick entries 4 and 5 by position.
    const Case cases[] = {{"empty.txt", "", 0},          {"small.txt", "abc", 1},
                          {"report.xml", repetitive, 7}, {"report.htm", repetitive, 0},
                          {"noise.bin", noisy, 65537},   {"mixed.txt", repetitive, 1005}};
    // One time for both archives: the stamp is part of the headers, so differing times would break
    // the byte comparison.
    const std::time_t when = LocalTime(2024, 5, 6, 7, 8, 10);
    _ZipInMemoryFile plain, aside;
    auto plainZip = plain.OpenArchive();
    auto asideZip = aside.OpenArchive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(plain.AddFile(plainZip, c.name, &when, c.data));
        Common::Compression::EntryDeflater entry;
        // For one write the piece is the length of the data, raised to at least 1 so that the
        // loop's step is never 0.
        const std::size_t piece = c.piece == 0 ? std::max<std::size_t>(c.data.size(), 1) : c.piece;
        // Short writes that are gathered between long ones that go to deflate as they come.
        const std::size_t mixed[] = {c.piece % 1000, 20000, 3, 70000, 16 * 1024, 1};
        std::size_t turn = 0;
        for (std::size_t at = 0, take = 0; at < c.data.size(); at += take) {
            take = c.piece > 1000 ? mixed[turn++ % std::size(mixed)] : piece;
            // Only the length written is cut to what remains. The step itself is not, so after the
            // last write the position may lie past the end, which ends the loop.
            entry.Write(c.data.data() + at, std::min(take, c.data.size() - at));
        }
        EXPECT_TRUE(entry.Finish());
        EXPECT_EQ(entry.Length(), c.data.size());
        // Called with a null buffer, adler32 returns its starting value; the outer call then sums
        // the data in one go, independent of how it was cut into writes.
        EXPECT_EQ(entry.Adler32(),
                  adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(c.data.data()),
                          static_cast<uInt>(c.data.size())));
        EXPECT_TRUE(aside.AddDeflatedFile(asideZip, c.name, &when, entry));
    }
    // A name is taken once either way.
    Common::Compression::EntryDeflater again;
    // Finished and empty, so the refusal below can only come from the name, which the loop has
    // already added.
    again.Finish();
    EXPECT_FALSE(aside.AddDeflatedFile(asideZip, "small.txt", &when, again));
    EXPECT_TRUE(plain.CloseArchive(plainZip));
    EXPECT_TRUE(aside.CloseArchive(asideZip));
    // Must stop the test on a mismatch: memcmp reads GetSize() bytes of both buffers and would run
    // past the shorter one.
    ASSERT_EQ(plain.GetSize(), aside.GetSize());
    EXPECT_EQ(0, std::memcmp(plain.GetData(), aside.GetData(), plain.GetSize()));
    const std::vector<Entry> entries = ReadArchive(Save(aside));
    ASSERT_EQ(entries.size(), std::size(cases));
    EXPECT_EQ(entries[4].content, noisy);
    EXPECT_EQ(entries[5].content, repetitive);
}

// Inflates a raw deflate stream that must end exactly at its last byte; "<invalid>" otherwise.
std::string InflateRaw(const std::string& compressed) {
    z_stream z{};
    // Negative window bits tell zlib to expect bare deflate data without its header and trailing
    // checksum, the form a zip entry holds.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return "<invalid>";
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    std::string plain;
    int rc = Z_OK;
    // Each round empties the output buffer into the string. inflate returns Z_OK while it makes
    // progress; a stream cut short ends the loop with Z_BUF_ERROR, a damaged one with a data
    // error.
    while (rc == Z_OK) {
        char out[16384];
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        rc = inflate(&z, Z_NO_FLUSH);
        plain.append(out, sizeof out - z.avail_out);
    }
    // Both parts are needed: the end marker must have been reached, and no input may follow it. A
    // chunk that ended the stream too early would leave later chunks in avail_in.
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? plain : "<invalid>";
}

// Chunks deflated side by side join into one stream that inflates to the bytes written, whatever
// the sizes around the chunk's and the writes' lengths, with the plain bytes' length and sums. The
// chunks are primed with the bytes before them: data that repeats at a distance longer than a
// chunk deflates about as small as in one stream. The archive's readers take the entries.
TEST_F(ZipTest, ChunksDeflatedSideBySideInflateToTheBytesWritten) {
    constexpr std::size_t kChunk = 4096;
    std::uint32_t state = 987654321;
    // The state is captured by reference and carries on from call to call, so the block and the
    // incompressible case get different bytes.
    const auto noise = [&state](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
        return bytes;
    };
    std::string text;
    // At least ten chunks and 123 bytes, enough for the longest piece cut from it below, eight
    // chunks.
    for (int i = 0; text.size() < 10 * kChunk + 123; ++i)
        text += "<td class=\"field\">" + std::to_string(i * 7919 % 1000) + "</td>\n";
    std::string repeated;
    // The loop stops at 17 copies, 51000 bytes, the first length not below 12 * 4096 = 49152. The
    // copies do not line up with the chunks.
    const std::string block = noise(3000);  // a match for each repeat lies in the chunk before
    while (repeated.size() < 12 * kChunk) repeated += block;
    struct Case {
        const char* name;
        std::string data;
        std::size_t piece;  // the size of the writes; 0: one write
        unsigned threads;   // 0: deflated on the writer's thread
        std::size_t chunk = kChunk;
    };
    // Chunks longer than deflate's window: each is primed with the window's bytes only.
    constexpr std::size_t kLong = 64 * 1024, kWindow = 32 * 1024;
    // At least 196608 bytes, more than the 163840 of the longest piece cut from it, so no substr
    // below comes out short.
    std::string longText;
    for (int i = 0; longText.size() < 3 * kLong; ++i)
        longText += "<tr><td>" + std::to_string(i * 104729 % 100000) + "</td></tr>\n";
    // Lengths of 4095, 4096 and 4097 bytes lie around the chunk's end; the last leaves a second
    // chunk of one byte. With long chunks, 65536 + 32768 + 1 leaves a second chunk one byte longer
    // than the window.
    const Case cases[] = {
        {"empty", "", 0, 2},
        {"one", "x", 0, 2},
        {"chunk-1", text.substr(0, kChunk - 1), 0, 2},
        {"chunk", text.substr(0, kChunk), 0, 2},
        {"chunk+1", text.substr(0, kChunk + 1), 0, 2},
        {"chunks", text, 1000, 2},
        {"chunks, whole ones", text.substr(0, 8 * kChunk), kChunk, 2},
        {"chunks, bytes", text.substr(0, 3 * kChunk + 5), 1, 2},
        {"chunks, one thread", text, 0, 1},
        {"chunks, no thread", text, 777, 0},
        {"incompressible", noise(5 * kChunk + 17), 5000, 2},
        {"repeated", repeated, 0, 2},
        {"long chunks, a window's tail", longText.substr(0, 2 * kLong + kWindow), 3000, 2, kLong},
        {"long chunks, window+1", longText.substr(0, kLong + kWindow + 1), 0, 2, kLong},
    };
    const std::time_t when = LocalTime(2024, 5, 6, 7, 8, 10);
    _ZipInMemoryFile archive;
    auto zip = archive.OpenArchive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Common::Compression::ChunkedDeflater entry(c.threads, c.chunk);
        const std::size_t piece = c.piece == 0 ? std::max<std::size_t>(c.data.size(), 1) : c.piece;
        for (std::size_t at = 0; at < c.data.size(); at += piece)
            entry.Write(c.data.data() + at, std::min(piece, c.data.size() - at));
        // The compressed bytes, length and sums are read only after this, and a failure leaves the
        // test since none of them would mean anything.
        ASSERT_TRUE(entry.Finish());
        entry.Write("late", 4);  // ignored
        EXPECT_EQ(InflateRaw(entry.Compressed()), c.data);
        EXPECT_EQ(entry.Length(), c.data.size());
        const auto* bytes = reinterpret_cast<const Bytef*>(c.data.data());
        const auto size = static_cast<uInt>(c.data.size());
        EXPECT_EQ(entry.Crc32(), crc32(crc32(0L, Z_NULL, 0), bytes, size));
        EXPECT_EQ(entry.Adler32(), adler32(adler32(0L, Z_NULL, 0), bytes, size));
        // The same data deflated as one stream serves as the reference for the text flag and for
        // the compressed size.
        Common::Compression::EntryDeflater whole;
        whole.Write(c.data.data(), c.data.size());
        ASSERT_TRUE(whole.Finish());
        EXPECT_EQ(entry.IsText(), whole.IsText());
        // Unprimed, each chunk would hold the repeated block's bytes again.
        if (std::string_view(c.name) == "repeated") {
            // One stream stores the 3000 noisy bytes once and refers back for the other copies.
            // Twelve full chunks that each began with no history would store them again, some
            // 36000 bytes, far above the limit of twice the single stream.
            EXPECT_LT(entry.Compressed().size(), 2 * whole.Compressed().size());
        }
        // The archive takes this deflater through the same call as an EntryDeflater.
        EXPECT_TRUE(archive.AddDeflatedFile(zip, c.name, &when, entry));
    }
    EXPECT_TRUE(archive.CloseArchive(zip));
    const std::string path = Save(archive);
    const std::vector<Entry> entries = ReadArchive(path);
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].content, cases[i].data);
    if (HaveUnzip()) {
        EXPECT_EQ(UnzipTest(path), 0);
    }
}

// A deflater dropped before its end (a run given up) stops its threads, with chunks out.
TEST(ChunkedDeflaterTest, ADeflaterLeftUnfinishedStops) {
    // 64 chunks of 1024 bytes for two threads, with no Finish before the destructor runs at the
    // end of each round. Nothing is asserted: the test passes if all twenty rounds return.
    const std::string bytes(64 * 1024, 'a');
    for (int i = 0; i < 20; ++i) {
        Common::Compression::ChunkedDeflater entry(2, 1024);
        entry.Write(bytes.data(), bytes.size());
    }
}

TEST_F(ZipTest, NonAsciiNamesAreMarkedUtf8AndANameIsTakenOnce) {
    _ZipInMemoryFile archive;
    auto zip = archive.OpenArchive();
    ASSERT_NE(zip, nullptr);
    EXPECT_TRUE(archive.AddFile(zip, "plain.txt", nullptr, std::string("a")));
    // The size after the first entry is the offset at which the second one's local header begins;
    // the flags are looked up from it below.
    const std::uint64_t second = archive.GetSize();
    // The accented letters are spelled as UTF-8 bytes. A hex escape takes in every hex digit that
    // follows, so the character after one must not be 0-9 or a-f, as s and the dot here are not.
    EXPECT_TRUE(archive.AddFile(zip, "r\xC3\xA9sum\xC3\xA9.txt", nullptr, std::string("b")));
    const std::uint64_t afterSecond = archive.GetSize();
    EXPECT_FALSE(archive.AddFile(zip, "plain.txt", nullptr, std::string("c")));
    EXPECT_EQ(afterSecond, archive.GetSize()) << "a refused entry writes nothing";
    EXPECT_TRUE(archive.CloseArchive(zip));

    // Local headers: general purpose flags at offset 6, bit 11 the UTF-8 name.
    const std::span<const std::uint8_t> bytes{archive.GetData(), archive.GetSize()};
    EXPECT_EQ(0, Common::GetLe16(bytes, 6) & 0x0800);
    EXPECT_EQ(0x0800, Common::GetLe16(bytes, second + 6) & 0x0800);
    const std::vector<Entry> entries = ReadArchive(Save(archive));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "r\xC3\xA9sum\xC3\xA9.txt");
    // The standard tools take the archive.
    if (HaveUnzip()) {
        const std::string path = Save(archive);
        EXPECT_EQ(UnzipTest(path), 0);
        EXPECT_EQ(std::system(("zipinfo '" + path + "' >/dev/null").c_str()), 0);
    }
    // A new archive starts with no names taken.
    zip = archive.OpenArchive();
    EXPECT_TRUE(archive.AddFile(zip, "plain.txt", nullptr, std::string("a")));
    EXPECT_TRUE(archive.CloseArchive(zip));
}

TEST_F(ZipTest, EmptyArchiveIsTheEndRecordOnly) {
    _ZipInMemoryFile archive;
    Common::OutputStreamToBuffer before;
    archive.WriteTo(before);  // before opening: nothing
    EXPECT_EQ(before.GetSize(), 0u);

    auto zip = archive.OpenArchive();
    ASSERT_NE(zip, nullptr);
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_TRUE(archive.CloseArchive(zip));
    // 22 bytes is the end of central directory record with no comment. With no entries, no local
    // or central headers come before it.
    EXPECT_EQ(archive.GetSize(), 22u);
    Common::OutputStreamToBuffer out;
    archive.WriteTo(out);
    const std::string bytes = out.GetString();
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes.substr(0, 4), "PK\x05\x06");

    // A null handle is answered with false by both calls.
    EXPECT_FALSE(archive.AddFile(nullptr, "x", nullptr, std::string("x")));
    EXPECT_FALSE(archive.CloseArchive(nullptr));
}

TEST_F(ZipTest, TimesBeforeTheZipEpochAreClamped) {
    _ZipInMemoryFile archive;
    auto zip = archive.OpenArchive();
    // 1970 lies before 1980, the first year a zip date can hold, in any time zone. The entry is
    // expected at 1 January 1980, which reads back as year 80, month 0, day 1.
    const std::time_t epoch = 0;
    archive.AddFile(zip, "old", &epoch, std::string("x"));
    archive.CloseArchive(zip);
    const std::vector<Entry> entries = ReadArchive(Save(archive));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].date.tm_year, 80);
    EXPECT_EQ(entries[0].date.tm_mon, 0);
    EXPECT_EQ(entries[0].date.tm_mday, 1);
}

TEST(ZipStreamTest, BufferGrowthReadAndSeek) {
    _ZipInMemoryFile archive;
    // Before a stream is opened the position is the largest 64-bit value, which no real offset in
    // the buffer can equal.
    EXPECT_EQ(archive.GetPosition(), ~0ull);
    char probe[4];
    EXPECT_EQ(archive.StreamRead(probe, 1), 0u);  // no buffer yet
    EXPECT_EQ(archive.StreamOpen(ZLIB_FILEFUNC_MODE_READ), nullptr);

    ASSERT_NE(archive.StreamOpen(ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE), nullptr);
    EXPECT_EQ(archive.GetCapacity(), 4096u);
    const std::string data(5000, 'd');
    // 5000 bytes do not fit in the first 4096, so this write has to enlarge the buffer. The size
    // counts the bytes written, the capacity the room.
    EXPECT_EQ(archive.StreamWrite(data.data(), data.size()), 5000u);
    EXPECT_EQ(archive.GetCapacity(), 8192u);
    EXPECT_EQ(archive.GetSize(), 5000u);

    // 4996 + 4 = 5000 is just the size, so the read succeeds. From 4997 it would need byte 5001:
    // the read then gives nothing rather than the three bytes left, and the position stays.
    EXPECT_EQ(archive.StreamSeek(4996, ZLIB_FILEFUNC_SEEK_SET), 0);
    EXPECT_EQ(archive.StreamRead(probe, 4), 4u);  // ends exactly at the last byte
    EXPECT_EQ(archive.StreamSeek(4997, ZLIB_FILEFUNC_SEEK_SET), 0);
    EXPECT_EQ(archive.StreamRead(probe, 4), 0u);  // would pass it
    EXPECT_EQ(archive.StreamTell(), 4997u);
    EXPECT_EQ(archive.StreamSeek(0, ZLIB_FILEFUNC_SEEK_END), 0);
    EXPECT_EQ(archive.StreamTell(), 5000u);
    // 5000 + 3 = 5003: a seek may go past the end, and on its own it changes neither the size nor
    // the data.
    EXPECT_EQ(archive.StreamSeek(3, ZLIB_FILEFUNC_SEEK_CUR), 0);
    EXPECT_EQ(archive.StreamTell(), 5003u);
    // Positions past 4 GiB are kept whole.
    EXPECT_EQ(archive.StreamSeek(0x140000000ull, ZLIB_FILEFUNC_SEEK_SET), 0);
    EXPECT_EQ(archive.StreamTell(), 0x140000000ull);

    // EXISTING keeps the buffer; CREATE starts afresh.
    ASSERT_NE(archive.StreamOpen(ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_EXISTING), nullptr);
    EXPECT_EQ(archive.GetSize(), 5000u);
    EXPECT_EQ(archive.StreamClose(), 0);
    EXPECT_FALSE(archive.IsOpen());
    ASSERT_NE(archive.StreamOpen(ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE), nullptr);
    EXPECT_EQ(archive.GetSize(), 0u);
    EXPECT_EQ(archive.GetCapacity(), 4096u);
}

// The room a growth adds is not cleared: a write that starts past the end clears the gap it
// leaves, here in a buffer that grows with that write.
TEST(ZipStreamTest, AWritePastTheEndLeavesZerosInTheGap) {
    _ZipInMemoryFile archive;
    ASSERT_NE(archive.StreamOpen(ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE), nullptr);
    // The write ends at 4000, so the seek to 4090 leaves a gap of 90 bytes, and 4090 + 10 = 4100
    // passes the first capacity of 4096.
    const std::string data(4000, 'd');
    ASSERT_EQ(archive.StreamWrite(data.data(), data.size()), 4000u);
    ASSERT_EQ(archive.StreamSeek(4090, ZLIB_FILEFUNC_SEEK_SET), 0);
    ASSERT_EQ(archive.StreamWrite("0123456789", 10), 10u);
    EXPECT_EQ(archive.GetSize(), 4100u);
    ASSERT_EQ(archive.StreamSeek(3999, ZLIB_FILEFUNC_SEEK_SET), 0);
    // Filled with question marks, so zeros in the result must have come from the buffer. From 3999
    // the 101 bytes are one d, the 90 of the gap and the ten digits, ending at the size, 4100.
    std::string read(101, '?');
    ASSERT_EQ(archive.StreamRead(read.data(), read.size()), 101u);
    EXPECT_EQ("d" + std::string(90, '\0') + "0123456789", read);
}

TEST(ZipStreamTest, Zip64OnlyForEntriesThatMayReach4GiB) {
    EXPECT_FALSE(_ZipInMemoryFile::EntryNeedsZip64(0));
    EXPECT_FALSE(_ZipInMemoryFile::EntryNeedsZip64(100u << 20));
    // In a 32-bit size field this value is the mark that sends readers to the Zip64 field, so it
    // cannot stand for a real length.
    EXPECT_TRUE(_ZipInMemoryFile::EntryNeedsZip64(0xFFFFFFFFull));
    EXPECT_TRUE(
        _ZipInMemoryFile::EntryNeedsZip64(0xFFFF0000ull));  // deflate may grow it past 4 GiB
    EXPECT_TRUE(_ZipInMemoryFile::EntryNeedsZip64(6ull << 30));
}

// Slow (deflates 4.25 GiB): run by hand with --gtest_also_run_disabled_tests.
TEST_F(ZipTest, DISABLED_EntryLargerThan4GiBUsesZip64) {
    // 4 GiB + 256 MiB = 4563402752 bytes, too long for a 32-bit size field.
    const std::uint64_t length = (4ull << 30) + (256ull << 20);
    // An anonymous private mapping reads as zeros and is never written here, so the input needs no
    // 4.25 GiB of memory. It must stay mapped while AddFile reads from it.
    void* zeros =
        mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    _ZipInMemoryFile archive;
    auto zip = archive.OpenArchive();
    EXPECT_TRUE(archive.AddFile(zip, "small", nullptr, std::string("before")));
    EXPECT_TRUE(archive.AddFile(zip, "huge", nullptr, zeros, length));
    EXPECT_TRUE(archive.AddFile(zip, "after", nullptr, std::string("after")));
    EXPECT_TRUE(archive.CloseArchive(zip));
    munmap(zeros, length);
    const std::string path = Save(archive);
    if (HaveUnzip()) {
        EXPECT_EQ(UnzipTest(path), 0);
    }
    // minizip's own reader misses Zip64 sizes, so read the central directory entry directly.
    const std::string bytes(reinterpret_cast<const char*>(archive.GetData()), archive.GetSize());
    // The signature alone would match the entry before it as well; the version byte 0x2D, 45 for
    // 4.5, narrows the search to the one that uses Zip64. The name checked below confirms it.
    const std::size_t central = bytes.find(std::string("PK\x01\x02", 4) + "\x2D");  // made by 4.5
    ASSERT_NE(central, std::string::npos);
    auto little = [&archive](std::size_t at, unsigned width) {
        return Common::GetInteger({archive.GetData(), archive.GetSize()}, at, width,
                                  std::endian::little);
    };
    EXPECT_EQ(little(central + 24, 4), 0xFFFFFFFFull);  // plain size: see the Zip64 field
    // A central directory header has 46 fixed bytes, with the name's length at offset 28. The name
    // follows them, and the extra field follows the name.
    const std::size_t nameLength = little(central + 28, 2);
    EXPECT_EQ(bytes.substr(central + 46, nameLength), "huge");
    const std::size_t extra = central + 46 + nameLength;
    EXPECT_EQ(little(extra, 2), 1u);  // Zip64 extended information
    // The field opens with a 2-byte id and a 2-byte length, so the 64-bit plain size starts at
    // offset 4.
    EXPECT_EQ(little(extra + 4, 8), length);
}

}  // namespace
