/*
 * Turns text into numbers and numbers into text, trims and re-cases strings, copies into bounded
 * buffers and measures elapsed time. The integer parsers in decimal share one 64-bit routine and
 * differ in the width they cut its result to; the byte-wise hexadecimal decoders share one parser
 * that takes the lowest two digits. Bad decimal text is not reported: it yields what was read
 * before the fault, or zero. The bounded copies either refuse what does not fit and clear the
 * target, or cut it and terminate it. The one piece of shared state is the clock origin, from
 * which timer starts and elapsed times are both measured.
 */
#include "COMMON/src/TextHelpers.h"

#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "COMMON/src/ByteOrder.h"

namespace Common {

namespace {

// The shared decimal rule, computed modulo 2^64; callers cut the result to their width, which
// gives the same value as wrapping at every step.
std::uint64_t ParseDecimal(const std::string& text) {
    // The cast to unsigned char is needed because isspace is undefined for negative char values,
    // which bytes above 127 may be.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Stops at the first character that is not a digit, so "12abc" gives 12, while "abc", a lone
    // sign and empty text give 0.
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // Negating modulo 2^64 keeps the low bits right for every narrower width: "-1" becomes 2^64 -
    // 1, which is 255 cut to 8 bits and -1 cut to a signed 32-bit value.
    return negative ? 0 - value : value;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A zero byte counts as blank, so the trims also remove the zero padding of fixed-size fields.
bool IsBlank(char c) {
    return c == '\0' || std::isspace(static_cast<unsigned char>(c));
}

// Prints into the stack buffer first and allocates only for longer results. The arguments are used
// twice in that case: the first pass tells the length, the second writes the text.
template <class... Args>
std::string Format(const char* format, Args... args) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(n));
    // snprintf's length leaves out the terminator, so the string is made one longer for it and cut
    // back afterwards.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// Fixed at the first call and the same for every thread after it, since a function's static is
// initialized once even under concurrent calls.
std::chrono::steady_clock::time_point ClockOrigin() {
    static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    return origin;
}

}  // namespace

// ---- decimal text to numbers ----

void ParseUInt32(unsigned int& out, const std::string& text) {
    out = static_cast<unsigned int>(ParseDecimal(text));
}
void ParseUInt64(std::uint64_t& out, const std::string& text) {
    out = ParseDecimal(text);
}
void ParseUInt16(unsigned short& out, const std::string& text) {
    out = static_cast<unsigned short>(ParseDecimal(text));
}
void ParseUInt8(unsigned char& out, const std::string& text) {
    // Out-of-range values wrap rather than clamp: "300" gives 44, which is 300 - 256.
    out = static_cast<unsigned char>(ParseDecimal(text));
}
unsigned char StringToUInt8(const std::string& text) {
    return static_cast<unsigned char>(ParseDecimal(text));
}
unsigned short StringToUInt16(const std::string& text) {
    return static_cast<unsigned short>(ParseDecimal(text));
}
unsigned char ParseUInt8Value(const std::string& text) {
    return static_cast<unsigned char>(ParseDecimal(text));
}
unsigned short ParseUInt16Value(const std::string& text) {
    return static_cast<unsigned short>(ParseDecimal(text));
}
std::uint64_t ParseUInt64Value(const std::string& text) {
    return ParseDecimal(text);
}
int StringToInt(const std::string& text) {
    return static_cast<int>(static_cast<std::uint32_t>(ParseDecimal(text)));
}
std::int64_t ParseInt64Value(const std::string& text) {
    return static_cast<std::int64_t>(ParseDecimal(text));
}
double StringToDouble(const std::string& text) {
    // atof reads the longest leading number and gives 0 when there is none; its decimal point
    // follows the C locale.
    return std::atof(text.c_str());
}
void ParseDouble(double& out, const std::string& text) {
    out = std::atof(text.c_str());
}

// ---- numbers to text ----

// Integers in decimal as "%d" / "%u" print them, without a format pass (attribute values and
// addresses are made of them all the time).

std::string Int32ToDecimal(const int& value) {
    return std::to_string(value);
}
std::string Int32ToString(int value) {
    return std::to_string(value);
}
std::string UInt8ToString(unsigned char value) {
    return std::to_string(static_cast<unsigned int>(value));
}
std::string UInt16ToString(unsigned short value) {
    return std::to_string(static_cast<unsigned int>(value));
}
std::string UInt32ToString(unsigned int value) {
    return std::to_string(value);
}
std::string UInt32ToDecimal(const unsigned int& value) {
    return std::to_string(value);
}
std::string ULongToString(const unsigned int& value) {
    return std::to_string(value);
}
std::string ULongToDecimal(const unsigned int& value) {
    return std::to_string(value);
}
std::string UInt64ToString(std::uint64_t value) {
    return std::to_string(value);
}
std::string UInt64ToDecimal(const std::uint64_t& value) {
    return std::to_string(value);
}
std::string UInt64ToDecimalText(std::uint64_t value) {
    return std::to_string(value);
}
std::string FormatUInt64(std::uint64_t value) {
    return std::to_string(value);
}
std::string AddressToDecimal(std::uint64_t value) {
    return std::to_string(value);
}
std::string AddressToDecimal(const void* pointer) {
    return Format("%" PRIu64,
                  static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}
std::string DoubleToString(double value) {
    // Six decimals, never an exponent: 0.1 gives "0.100000". A large value can exceed Format's
    // stack buffer, as 1e300 does with over 300 digits.
    return Format("%f", value);
}
std::string DoubleToFixedString(double value) {
    return Format("%f", value);
}
std::string FloatToString(float value) {
    return Format("%f", static_cast<double>(value));
}

// Reads exactly 16 bytes, so a non-null pointer must have that many behind it. With group set,
// commas separate the thousands.
std::string UInt128ToString(const unsigned char* bytes, bool group) {
    if (bytes == nullptr) return "0";
    // Little-endian bytes to four 32-bit words, most significant first, then repeated division
    // by 10.
    std::uint32_t words[4] = {};
    // Bytes 0 to 3, the least significant, land in words[3], so the division below can run from
    // words[0] downwards.
    for (std::size_t w = 0; w < 4; ++w) words[3 - w] = GetLe32({bytes, 16}, w * 4);
    std::string reversed;
    auto isZero = [&] { return (words[0] | words[1] | words[2] | words[3]) == 0; };
    // The body runs once before the test, so zero still yields "0".
    do {
        std::uint64_t remainder = 0;
        for (std::uint32_t& word : words) {
            // The remainder is below 10, so current is below 10 * 2^32 and its quotient always
            // fits back into 32 bits.
            const std::uint64_t current = (remainder << 32) | word;
            word = static_cast<std::uint32_t>(current / 10);
            remainder = current % 10;
        }
        // The text grows from the last digit, and the commas count in its size, so one is due at
        // sizes 3, 7, 11 and so on: 1234567 builds "765,432,1", reversed to "1,234,567".
        if (group && !reversed.empty() && reversed.size() % 4 == 3) reversed += ',';
        reversed += static_cast<char>('0' + remainder);
    } while (!isZero());
    return std::string(reversed.rbegin(), reversed.rend());
}

// ---- hexadecimal ----

unsigned char ParseHexUInt8(const std::string& text) {
    // Skips a leading "0x" or "x" only when something follows it; a bare "0x" stops at its x and
    // gives 0.
    std::size_t begin = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        begin = 2;
    else if (text.size() > 1 && (text[0] == 'x' || text[0] == 'X'))
        begin = 1;
    unsigned int value = 0;
    unsigned int shift = 0;
    // Reads from the right and takes two digits at most, so "0x1234" gives 0x34. A bad character
    // ends the reading: "G5" gives 5, "5G" gives 0.
    for (std::size_t i = text.size(); i > begin && shift < 8; --i, shift += 4) {
        const int digit = HexDigitValue(text[i - 1]);
        if (digit < 0) break;
        value |= static_cast<unsigned int>(digit) << shift;
    }
    return static_cast<unsigned char>(value);
}

unsigned char HexStringToUInt8(const std::string& text) {
    return ParseHexUInt8(text);
}

// Takes no prefix and reports how it went. Empty or overlong text leaves out untouched; a bad
// digit stores what stood to its right, so "12G4" sets 4 and returns HexBadDigit.
int HexStringToUInt32(const std::string& text, unsigned int& out) {
    if (text.empty()) return HexEmpty;
    if (text.size() > 8) return HexTooLong;
    unsigned int value = 0;
    unsigned int shift = 0;
    for (std::size_t i = text.size(); i > 0; --i, shift += 4) {
        const int digit = HexDigitValue(text[i - 1]);
        if (digit < 0) {
            out = value;
            return HexBadDigit;
        }
        value |= static_cast<unsigned int>(digit) << shift;
    }
    out = value;
    return HexOk;
}

// Pairs are cut from the left, so an odd last digit becomes a byte of its own: "ABC" gives 0xAB,
// 0x0C. A prefix is not skipped: the pair "0x" itself decodes to a zero byte.
std::string HexTextToBytes(const std::string& text) {
    std::string bytes;
    bytes.reserve((text.size() + 1) / 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes += static_cast<char>(ParseHexUInt8(text.substr(i, 2)));
    return bytes;
}

// The count is an output only: the buffer must have room for half the text's length, rounded up. A
// null buffer gives a count of 0.
void HexToBytes(const std::string& text, unsigned char* buffer, unsigned int& count) {
    count = 0;
    if (buffer == nullptr) return;
    for (std::size_t i = 0; i < text.size(); i += 2)
        buffer[count++] = ParseHexUInt8(text.substr(i, 2));
}

std::string ByteToHex(unsigned char value) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[value >> 4], digits[value & 0x0F]};
}

std::string WordToHex(unsigned short value) {
    return ByteToHex(static_cast<unsigned char>(value >> 8)) +
           ByteToHex(static_cast<unsigned char>(value & 0xFF));
}

// Drops everything but digits and dots and reads all count bytes, as a zero byte does not end the
// field.
std::string FormatDottedVersion(const unsigned char* field, unsigned short count) {
    std::string text;
    if (field == nullptr) return text;
    for (unsigned short i = 0; i < count; ++i)
        if ((field[i] >= '0' && field[i] <= '9') || field[i] == '.')
            text += static_cast<char>(field[i]);
    return text;
}

// ---- strings ----

std::string ToLower(const std::string& text) {
    std::string copy(text);
    for (char& c : copy) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return copy;
}

std::string ToUpper(const std::string& text) {
    std::string copy(text);
    for (char& c : copy) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return copy;
}

std::string TrimLeft(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    return text.substr(begin);
}

std::string TrimRight(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

std::string Trim(const std::string& text) {
    return TrimLeft(TrimRight(text));
}

// Text made of zeros alone becomes empty, not "0".
std::string StripLeadingZeros(const std::string& text) {
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string AppendSeparator(const std::string& text) {
    return text + "|";
}

// ---- bounded copies ----

int SafeMemCopy(void* destination, std::size_t destinationSize, const void* source,
                std::size_t count, const char* /*file*/, int /*line*/) {
    // Copying nothing succeeds before either pointer is looked at, so null pointers are accepted
    // with a count of 0.
    if (count == 0) return CopyOk;
    if (destination == nullptr) return CopyInvalidArgument;
    if (source == nullptr || destinationSize < count) {
        // A refused copy clears the whole destination, so no earlier content is taken for the
        // result.
        std::memset(destination, 0, destinationSize);
        return source == nullptr ? CopyInvalidArgument : CopyRange;
    }
    // memmove, as source and destination may overlap.
    std::memmove(destination, source, count);
    return CopyOk;
}

int SafeStrCopy(char* destination, std::size_t destinationSize, const char* source,
                const char* /*file*/, int /*line*/) {
    if (destination == nullptr || destinationSize == 0) return CopyInvalidArgument;
    if (source == nullptr) {
        destination[0] = '\0';
        return CopyInvalidArgument;
    }
    // The search stops at the destination's size, and finding no terminator by then means the text
    // cannot fit with one: for size 4, "abc" is copied, "abcd" is refused and leaves an empty
    // string.
    const std::size_t length = strnlen(source, destinationSize);
    if (length >= destinationSize) {
        destination[0] = '\0';
        return CopyRange;
    }
    std::memmove(destination, source, length + 1);
    return CopyOk;
}

// The count is ignored: the whole source must fit, or the copy is refused as above.
int SafeStrCopy(char* destination, std::size_t destinationSize, const char* source,
                std::size_t /*count*/, const char* file, int line) {
    return SafeStrCopy(destination, destinationSize, source, file, line);
}

void SafeStrCopyTruncate(char* destination, std::size_t destinationSize, const char* source,
                         std::size_t /*count*/, const char* /*file*/, int /*line*/) {
    if (destination == nullptr || destinationSize == 0) return;
    // Reads at most one byte less than the destination holds, leaving space for the terminator:
    // "abcdef" into 4 bytes gives "abc". A null source gives an empty string.
    const std::size_t length = source == nullptr ? 0 : strnlen(source, destinationSize - 1);
    if (length > 0) std::memmove(destination, source, length);
    destination[length] = '\0';
}

void SafeStrCat(char* destination, std::size_t destinationSize, const char* source,
                const char* /*file*/, int /*line*/) {
    if (destination == nullptr || destinationSize == 0) return;
    std::size_t used = strnlen(destination, destinationSize);
    if (used == destinationSize) {  // unterminated: cut to fit
        destination[destinationSize - 1] = '\0';
        return;
    }
    if (source == nullptr) return;
    // Appends what fits and drops the rest: 8 bytes holding "abcde" have room for 2, so adding
    // "xyz" gives "abcdexy".
    const std::size_t room = destinationSize - 1 - used;
    const std::size_t length = strnlen(source, room);
    std::memmove(destination + used, source, length);
    destination[used + length] = '\0';
}

// ---- small conversions ----

unsigned char NearestMultipleOf5(const unsigned char& value) {
    // Remainders 1 and 2 round down, 3 and 4 up: 12 gives 10, 13 gives 15. The top values 253 and
    // 254 give 255, itself a multiple of 5.
    const unsigned int remainder = value % 5u;
    const unsigned int rounded = remainder <= 2 ? value - remainder : value + (5u - remainder);
    return static_cast<unsigned char>(rounded > 255 ? 255 : rounded);
}

// Copies the two bytes as stored, in the machine's own byte order; the size plays no part.
unsigned short ReadUInt16(const unsigned short& field, std::size_t /*size*/) {
    unsigned short value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// ---- time ----

void StartTimer(int& start) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - ClockOrigin())
                             .count();
    // Keeps the low 32 bits of the milliseconds, which wrap after about 49.7 days, so a start
    // value may be negative and means something only to ElapsedSeconds.
    start = static_cast<int>(static_cast<std::uint32_t>(elapsed));
}

float ElapsedSeconds(const int& start) {
    int now = 0;
    StartTimer(now);
    // Unsigned subtraction stays right across one wrap: a start of 4294967290 and a now of 5 give
    // 11 ms. Spans of a full wrap or longer lose the whole wraps.
    const std::uint32_t elapsed =
        static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(start);
    return static_cast<float>(elapsed) / 1000.0f;
}

void SleepMilliseconds(unsigned int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace Common
