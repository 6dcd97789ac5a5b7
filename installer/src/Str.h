// CStr, the plug-in's wide string (UTF-16: char16_t stands for wchar_t), and the free text and
// file routines several classes share: a bounded printf-style formatter, switch search, trimming,
// bounded copies and the language index of the plug-in's own texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

class CStr : public std::u16string {
public:
    CStr() = default;
    CStr(const char16_t* text) : std::u16string(text ? text : u"") {}  // NOLINT: implicit
    CStr(std::u16string text) : std::u16string(std::move(text)) {}     // NOLINT: implicit
    CStr(const CStr& other) : std::u16string(other) {}  // the copy has no scratch buffer
    CStr(CStr&& other) noexcept : std::u16string(std::move(other)) {}
    CStr& operator=(const CStr& other);
    CStr& operator=(CStr&& other) noexcept;
    CStr& operator=(const char16_t* text);
    virtual ~CStr() = default;

    const char16_t* Text() const { return c_str(); }
    // 0 when equal without regard to case; 1 for a missing text.
    int CompareNoCase(const char16_t* text) const;
    // Index of the first occurrence of `text`, both sides lowered first, or -1.
    int FindNoCase(const char16_t* text) const;
    // A fresh scratch buffer of n characters (0: length + 1) holding the text (at most n - 1).
    char16_t* GetBuffer(std::size_t n = 0);
    // The string takes the buffer's first n characters (0: up to its NUL) and frees it.
    void ReleaseBuffer(std::size_t n = 0);
    void MakeLower();
    void MakeUpper();
    // Up to `count` characters from `start`; a start beyond the end throws std::out_of_range
    // ("invalid string position").
    CStr Mid(std::size_t start, std::size_t count = npos) const;

private:
    std::unique_ptr<char16_t[]> buffer_;
    std::size_t bufferLength_ = 0;
};

// Length of a NUL-terminated text (0 for none).
std::size_t TextLength(const char16_t* text);
// Copies `text` into `out` of `capacity` characters, NUL-terminated, cut to fit; false when cut.
bool CopyBounded(char16_t* out, std::size_t capacity, const std::u16string& text);
// CStr from ASCII or UTF-8.
CStr WideFromUtf8(const std::string& text);

// 1 when the path's attributes can be read and it is not a directory.
int FileExists(const char16_t* path);
// The plug-in file's directory (its path cut at the last "\").
CStr ModuleDirectory();
// Index of `switchText` in `text`, case ignored, or -1 (also for an empty or longer switch).
int FindSwitch(const std::u16string& text, const char16_t* switchText);
// Removes trailing blanks, tabs, carriage returns and line feeds, keeping at most 254 characters.
void TrimRight(std::u16string& text);
// StringCchCat: 0, kInvalidArgument (capacity 0 or above 2147483647) or kInsufficientBuffer (the
// text was cut; `buffer` holds what fits, terminated).
inline constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t kInsufficientBuffer = static_cast<std::int32_t>(0x8007007Au);
std::int32_t BoundedAppend(char16_t* buffer, std::size_t capacity, const char16_t* text);
// "fr" 1, "it" 2, "de" 3, "es" 4, "ja" 5, anything else 0; case ignored.
int LanguageIndex(const char16_t* language);

// One argument of Format: a number or a text.
class FormatArg {
public:
    FormatArg(int v) : kind_(kSigned), signed_(v) {}                                   // NOLINT
    FormatArg(long v) : kind_(kSigned), signed_(v) {}                                  // NOLINT
    FormatArg(long long v) : kind_(kSigned), signed_(v) {}                             // NOLINT
    FormatArg(unsigned v) : kind_(kUnsigned), unsigned_(v) {}                          // NOLINT
    FormatArg(unsigned long v) : kind_(kUnsigned), unsigned_(v) {}                     // NOLINT
    FormatArg(unsigned long long v) : kind_(kUnsigned), unsigned_(v) {}                // NOLINT
    FormatArg(const char16_t* text) : kind_(kText), text_(text ? text : u"(null)") {}  // NOLINT
    FormatArg(const std::u16string& text) : kind_(kText), text_(text.c_str()) {}       // NOLINT

    enum Kind { kSigned, kUnsigned, kText };
    Kind kind() const { return kind_; }
    long long AsSigned() const {
        return kind_ == kSigned ? signed_ : static_cast<long long>(unsigned_);
    }
    unsigned long long AsUnsigned() const {
        return kind_ == kUnsigned ? unsigned_ : static_cast<unsigned long long>(signed_);
    }
    const char16_t* AsText() const { return kind_ == kText ? text_ : u""; }

private:
    Kind kind_;
    long long signed_ = 0;
    unsigned long long unsigned_ = 0;
    const char16_t* text_ = nullptr;
};

// swprintf into a text of any length: %d %i %u %x %X %c %s %%, with the flags "-" and "0", a
// width and a precision; a missing argument prints nothing.
CStr FormatList(const char16_t* format, std::initializer_list<FormatArg> args);
template <class... Args>
CStr Format(const char16_t* format, const Args&... args) {
    return FormatList(format, {FormatArg(args)...});
}
