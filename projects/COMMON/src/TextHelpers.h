// Text, number and time helpers of namespace Common: stateless free functions (decimal and
// hexadecimal parsing and formatting, clean-up, bounded copies into fixed buffers, timers), safe on
// several threads with separate buffers; none reports errors unless a result code is stated.
// Decimal parsers: skip leading white space, take one optional "+" or "-", read digits up to the
// first non-digit (none gives 0), wrap silently in the target width, negate in that width after
// "-", ignore the rest.
// Bounded copies take the caller's __FILE__, __LINE__ as their last two arguments, for diagnostics
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Common {

// ---- decimal text to numbers ----
void ParseUInt32(unsigned int& out, const std::string& text);
void ParseUInt64(std::uint64_t& out, const std::string& text);
void ParseUInt16(unsigned short& out, const std::string& text);
void ParseUInt8(unsigned char& out, const std::string& text);
unsigned char StringToUInt8(const std::string& text);
unsigned short StringToUInt16(const std::string& text);
unsigned char ParseUInt8Value(const std::string& text);
unsigned short ParseUInt16Value(const std::string& text);
std::uint64_t ParseUInt64Value(const std::string& text);
// Signed 32-bit value of the text (wrapping; "2147483648" gives -2147483648).
int StringToInt(const std::string& text);
// Signed 64-bit value of the text (wrapping).
std::int64_t ParseInt64Value(const std::string& text);
// The C library's atof of the text (0 when it does not start with a number).
double StringToDouble(const std::string& text);
void ParseDouble(double& out, const std::string& text);

// ---- numbers to text (never truncated) ----
std::string Int32ToDecimal(const int& value);             // "%d"
std::string Int32ToString(int value);                     // "%d"
std::string UInt8ToString(unsigned char value);           // "%u"
std::string UInt16ToString(unsigned short value);         // "%u"
std::string UInt32ToString(unsigned int value);           // "%u"
std::string UInt32ToDecimal(const unsigned int& value);   // "%u"
std::string ULongToString(const unsigned int& value);     // "%u"
std::string ULongToDecimal(const unsigned int& value);    // "%u"
std::string UInt64ToString(std::uint64_t value);          // decimal, "0" for zero
std::string UInt64ToDecimal(const std::uint64_t& value);  // decimal, "0" for zero
std::string UInt64ToDecimalText(std::uint64_t value);     // decimal, "0" for zero
std::string FormatUInt64(std::uint64_t value);            // decimal, "0" for zero
std::string AddressToDecimal(std::uint64_t value);        // "%llu"
std::string AddressToDecimal(const void* pointer);        // the address as "%llu"
std::string DoubleToString(double value);                 // "%f", six decimals
std::string DoubleToFixedString(double value);            // "%f", six decimals
std::string FloatToString(float value);                   // "%f", six decimals
// Decimal text of the unsigned 128-bit number in bytes[0..15], least significant byte first;
// with group, "," between every three digits from the right (1,234,567).
std::string UInt128ToString(const unsigned char* bytes, bool group = false);

// ---- hexadecimal ----
// Value of the last (at most two) hexadecimal digits of the text after an optional "0x"/"x"
// prefix: "0x1F" gives 0x1F, "ABC" 0xBC, "G1" 0x01, "1G" and "" give 0.
unsigned char ParseHexUInt8(const std::string& text);
unsigned char HexStringToUInt8(const std::string& text);
// Result codes of HexStringToUInt32.
constexpr int HexOk = 0;
constexpr int HexEmpty = 1;
constexpr int HexTooLong = 2;
constexpr int HexBadDigit = 4;
// Reads up to eight hexadecimal digits. Empty text: HexEmpty, longer than eight: HexTooLong (out
// untouched in both); a non-digit stops the reading from the right with HexBadDigit, out holding
// the value of the digits to its right; HexOk otherwise.
int HexStringToUInt32(const std::string& text, unsigned int& out);
// The bytes written as hexadecimal pairs ("4142" gives "AB"); a trailing single character counts
// as one piece.
std::string HexTextToBytes(const std::string& text);
// Writes one byte per two-character piece (a trailing single character counts as one piece) and
// sets count to the number of bytes written, (length + 1) / 2; buffer must have room for them.
void HexToBytes(const std::string& text, unsigned char* buffer, unsigned int& count);
// Two upper-case hexadecimal digits.
std::string ByteToHex(unsigned char value);
// Four upper-case hexadecimal digits, high byte first.
std::string WordToHex(unsigned short value);
// The decimal digits and "." of the field, in order ("V1.20 " gives "1.20").
std::string FormatDottedVersion(const unsigned char* field, unsigned short count);

// ---- strings ----
std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);
// Copies without leading / trailing / both blanks (isspace or NUL).
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
std::string Trim(const std::string& text);
// Copy without leading "0" characters ("007" gives "7", "000" the empty text).
std::string StripLeadingZeros(const std::string& text);
// The text followed by "|".
std::string AppendSeparator(const std::string& text);

// ---- bounded copies ----
// Result codes of the bounded copies.
constexpr int CopyOk = 0;
constexpr int CopyInvalidArgument = 22;
constexpr int CopyRange = 34;
// Copies count bytes. 0 and nothing copied for count 0; CopyInvalidArgument for a null
// destination; for a null source (CopyInvalidArgument) or a destination smaller than count
// (CopyRange) the whole destination is zeroed.
int SafeMemCopy(void* destination, std::size_t destinationSize, const void* source,
                std::size_t count, const char* file, int line);
// Copies the C string with its terminator. Does not fit: destination emptied, CopyRange; null
// source: destination emptied, CopyInvalidArgument; null destination: CopyInvalidArgument.
int SafeStrCopy(char* destination, std::size_t destinationSize, const char* source,
                const char* file, int line);
// The same; count is not used.
int SafeStrCopy(char* destination, std::size_t destinationSize, const char* source,
                std::size_t count, const char* file, int line);
// Copies the C string cut to destinationSize - 1 characters; always terminated. count is not used.
void SafeStrCopyTruncate(char* destination, std::size_t destinationSize, const char* source,
                         std::size_t count, const char* file, int line);
// Appends the C string, cutting the result to destinationSize - 1 characters; always terminated.
void SafeStrCat(char* destination, std::size_t destinationSize, const char* source,
                const char* file, int line);

// ---- small conversions ----
// Nearest multiple of 5: remainders 1 and 2 go down, 3 and 4 up (253 gives 255).
unsigned char NearestMultipleOf5(const unsigned char& value);
// A little-endian 16-bit field as stored (size is not used).
unsigned short ReadUInt16(const unsigned short& field, std::size_t size);

// ---- time ----
// Stores the milliseconds of a monotonic clock (steady; wraps after about 24 days).
void StartTimer(int& start);
// Seconds since StartTimer stored start.
float ElapsedSeconds(const int& start);
// Suspends the calling thread.
void SleepMilliseconds(unsigned int milliseconds);

}  // namespace Common
