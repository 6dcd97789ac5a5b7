#include "COMMON/src/Checksums.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Common::Compression {

namespace {

// zlib's functions take a 32-bit count.
constexpr std::size_t kZlibPiece = std::size_t{1} << 30;

std::uint32_t ZlibCrc32(std::uint32_t crc, const unsigned char* bytes, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
        const auto piece = static_cast<uInt>(std::min(kZlibPiece, length - done));
        crc = static_cast<std::uint32_t>(crc32(crc, bytes + done, piece));
        done += piece;
    }
    return crc;
}

#if defined(__x86_64__)

// x's two halves moved forward by the distance k stands for, added to next.
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Carry-less multiplication folds 64 bytes at a time into four 16-byte remainders, then into
// one, which as a 16-byte message has the CRC of everything folded into it (with the running
// value XORed into the first four bytes); zlib's table sums those 16 bytes and the tail.
// The constants are x^n mod P for the bit-reflected polynomial, n the fold distance (512 and 128
// bits) plus and minus 32.
__attribute__((target("pclmul,sse2"))) std::uint32_t FoldedCrc32(std::uint32_t crc,
                                                                 const unsigned char* bytes,
                                                                 std::size_t length) {
    const __m128i by4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const auto load = [](const unsigned char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    __m128i x0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = load(bytes + 16), x2 = load(bytes + 32), x3 = load(bytes + 48);
    bytes += 64;
    length -= 64;
    for (; length >= 64; bytes += 64, length -= 64) {
        x0 = Fold(x0, by4, load(bytes));
        x1 = Fold(x1, by4, load(bytes + 16));
        x2 = Fold(x2, by4, load(bytes + 32));
        x3 = Fold(x3, by4, load(bytes + 48));
    }
    __m128i x = Fold(Fold(Fold(x0, by1, x1), by1, x2), by1, x3);
    for (; length >= 16; bytes += 16, length -= 16) x = Fold(x, by1, load(bytes));
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return ZlibCrc32(ZlibCrc32(0xFFFFFFFFu, rest, sizeof rest), bytes, length);
}

bool HaveCarrylessMultiply() {
    static const bool have = __builtin_cpu_supports("pclmul");
    return have;
}

#endif

constexpr std::uint32_t kAdlerBase = 65521;
// The most bytes whose sums cannot overflow 32 bits before they are reduced (zlib's NMAX), a
// multiple of 16.
constexpr std::size_t kAdlerRun = 5552;

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
    // Below a few hundred bytes the table is as quick.
    if (length >= 256 && HaveCarrylessMultiply()) return FoldedCrc32(crc, bytes, length);
#endif
    return ZlibCrc32(crc, bytes, length);
}

std::uint32_t Adler32(std::uint32_t adler, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
#if defined(__x86_64__)
    // 16 bytes at a time: a byte k of a block adds itself to a and (16 - k) times itself to b,
    // a block j of m adds 16 (m - 1 - j) times its sum to b, and each byte a0 once.
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i weightsHigh = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    while (length >= 16) {
        const std::size_t run = std::min(length, kAdlerRun) / 16 * 16;
        __m128i sums = zero, before = zero, weighted = zero;
        for (const unsigned char* end = bytes + run; bytes < end; bytes += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
            before = _mm_add_epi32(before, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(block, zero));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(block, zero), weightsLow));
            weighted = _mm_add_epi32(weighted,
                                     _mm_madd_epi16(_mm_unpackhi_epi8(block, zero), weightsHigh));
        }
        alignas(16) std::uint32_t lanes[3][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), before);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
        std::uint64_t sum = 0, prior = 0, weight = 0;
        for (int lane = 0; lane < 4; ++lane) {
            sum += lanes[0][lane];
            prior += lanes[1][lane];
            weight += lanes[2][lane];
        }
        const std::uint64_t newB = b + std::uint64_t{run} * a + 16 * prior + weight;
        a = static_cast<std::uint32_t>((a + sum) % kAdlerBase);
        b = static_cast<std::uint32_t>(newB % kAdlerBase);
        length -= run;
    }
#endif
    while (length > 0) {
        const std::size_t run = std::min(length, kAdlerRun);
        for (std::size_t i = 0; i < run; ++i) {
            a += bytes[i];
            b += a;
        }
        a %= kAdlerBase;
        b %= kAdlerBase;
        bytes += run;
        length -= run;
    }
    return b << 16 | a;
}

}  // namespace Common::Compression
