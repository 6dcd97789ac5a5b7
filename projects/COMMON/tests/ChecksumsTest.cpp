#include "COMMON/src/Checksums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace {

using Common::Compression::Adler32;
using Common::Compression::Crc32;

std::uint32_t ZlibCrc(std::uint32_t crc, const std::string& bytes, std::size_t at, std::size_t n) {
    return static_cast<std::uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n)));
}

std::uint32_t ZlibAdler(std::uint32_t adler, const std::string& bytes, std::size_t at,
                        std::size_t n) {
    return static_cast<std::uint32_t>(
        adler32(adler, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n)));
}

// The sums are zlib's for lengths about the vector widths (16, 64), the table's threshold (256)
// and Adler-32's reduction run (5552), at unaligned starts and from running values.
TEST(ChecksumsTest, SumsAreZlibsAtEveryEdge) {
    std::string noise(80000, '\0');
    std::uint32_t state = 24681357;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    const std::size_t lengths[] = {0,    1,    15,   16,   17,    63,    64,
                                   65,   127,  128,  255,  256,   257,   300,
                                   1023, 5551, 5552, 5553, 11104, 11121, 65536 + 7};
    const std::uint32_t crcStarts[] = {Common::Compression::Crc32Start(), 0x12345678u, ~0u};
    const std::uint32_t adlerStarts[] = {Common::Compression::Adler32Start(), 0xFFF0FFF0u};
    for (const std::size_t length : lengths) {
        for (const std::size_t at : {0, 1, 7}) {
            SCOPED_TRACE(testing::Message() << "length " << length << " at " << at);
            for (const std::uint32_t start : crcStarts)
                EXPECT_EQ(ZlibCrc(start, noise, at, length),
                          Crc32(start, noise.data() + at, length));
            for (const std::uint32_t start : adlerStarts)
                EXPECT_EQ(ZlibAdler(start, noise, at, length),
                          Adler32(start, noise.data() + at, length));
        }
    }
    // The largest sums Adler-32's run can hold: all bytes 0xFF from the largest running value.
    const std::string ones(3 * 5552 + 100, '\xFF');
    EXPECT_EQ(ZlibAdler(0xFFF0FFF0u, ones, 0, ones.size()),
              Adler32(0xFFF0FFF0u, ones.data(), ones.size()));
    // Summed in pieces, as the deflaters do, the sums are the whole's.
    std::uint32_t crc = Common::Compression::Crc32Start();
    std::uint32_t adler = Common::Compression::Adler32Start();
    for (std::size_t at = 0; at < noise.size(); at += 9999) {
        const std::size_t piece = std::min<std::size_t>(9999, noise.size() - at);
        crc = Crc32(crc, noise.data() + at, piece);
        adler = Adler32(adler, noise.data() + at, piece);
    }
    EXPECT_EQ(ZlibCrc(0, noise, 0, noise.size()), crc);
    EXPECT_EQ(ZlibAdler(1, noise, 0, noise.size()), adler);
}

}  // namespace
