#include "installer/src/Str.h"

#include <algorithm>
#include <stdexcept>

#include "installer/winhost/Texts.h"
#include "installer/winhost/WinHost.h"

namespace {

char16_t LowerLetter(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}
char16_t UpperLetter(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

std::u16string Lowered(std::u16string text) {
    for (char16_t& c : text) c = LowerLetter(c);
    return text;
}

}  // namespace

CStr& CStr::operator=(const CStr& other) {
    std::u16string::operator=(other);
    return *this;
}

CStr& CStr::operator=(CStr&& other) noexcept {
    std::u16string::operator=(std::move(other));
    return *this;
}

CStr& CStr::operator=(const char16_t* text) {
    std::u16string::operator=(text ? text : u"");
    return *this;
}

int CStr::CompareNoCase(const char16_t* text) const {
    if (text == nullptr) return 1;
    return Lowered(*this) == Lowered(text) ? 0 : 1;
}

int CStr::FindNoCase(const char16_t* text) const {
    if (text == nullptr) return -1;
    const std::size_t at = Lowered(*this).find(Lowered(text));
    return at == npos ? -1 : static_cast<int>(at);
}

char16_t* CStr::GetBuffer(std::size_t n) {
    if (n == 0) n = size() + 1;
    buffer_ = std::make_unique<char16_t[]>(n);
    bufferLength_ = n;
    const std::size_t keep = std::min(size(), n - 1);
    std::copy_n(data(), keep, buffer_.get());
    buffer_[keep] = 0;
    return buffer_.get();
}

void CStr::ReleaseBuffer(std::size_t n) {
    if (!buffer_) return;
    if (n == 0) {
        n = 0;
        while (n < bufferLength_ && buffer_[n] != 0) ++n;
        n = std::min(n, bufferLength_ - 1);
    }
    n = std::min(n, bufferLength_);
    assign(buffer_.get(), n);
    buffer_.reset();
    bufferLength_ = 0;
}

void CStr::MakeLower() {
    char16_t* b = GetBuffer();
    for (std::size_t i = 0; b[i] != 0; ++i) b[i] = LowerLetter(b[i]);
    ReleaseBuffer(size());
}

void CStr::MakeUpper() {
    char16_t* b = GetBuffer();
    for (std::size_t i = 0; b[i] != 0; ++i) b[i] = UpperLetter(b[i]);
    ReleaseBuffer(size());
}

CStr CStr::Mid(std::size_t start, std::size_t count) const {
    if (start > size()) throw std::out_of_range("invalid string position");
    return CStr(substr(start, count));
}

std::size_t TextLength(const char16_t* text) {
    std::size_t n = 0;
    while (text && text[n] != 0) ++n;
    return n;
}

bool CopyBounded(char16_t* out, std::size_t capacity, const std::u16string& text) {
    if (out == nullptr || capacity == 0) return false;
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return n == text.size();
}

CStr WideFromUtf8(const std::string& text) {
    return CStr(WinHost::FromUtf8(text));
}

int FileExists(const char16_t* path) {
    if (path == nullptr || *path == 0) return 0;
    WinHost::FileAttributes attributes;
    if (WinHost::Current().files.GetAttributes(path, attributes) != WinHost::kErrorSuccess)
        return 0;
    return attributes.directory ? 0 : 1;
}

CStr ModuleDirectory() {
    CStr path = WinHost::Current().process.GetModulePath();
    if (path.size() > 260) path.resize(260);
    const std::size_t cut = path.find_last_of(u'\\');
    return cut == CStr::npos ? CStr() : CStr(path.substr(0, cut));
}

int FindSwitch(const std::u16string& text, const char16_t* switchText) {
    const std::size_t n = TextLength(switchText);
    if (n == 0 || n > text.size()) return -1;
    const std::size_t at = Lowered(text).find(Lowered(switchText));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

void TrimRight(std::u16string& text) {
    if (text.size() > 254) text.resize(254);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r' ||
                             text.back() == u'\n'))
        text.pop_back();
}

std::int32_t BoundedAppend(char16_t* buffer, std::size_t capacity, const char16_t* text) {
    if (buffer == nullptr || capacity == 0 || capacity > 2147483647u) return kInvalidArgument;
    std::size_t used = 0;
    while (used < capacity && buffer[used] != 0) ++used;
    if (used == capacity) return kInvalidArgument;
    const std::size_t n = TextLength(text);
    const std::size_t room = capacity - 1 - used;
    const std::size_t keep = std::min(n, room);
    std::copy_n(text, keep, buffer + used);
    buffer[used + keep] = 0;
    return keep == n ? 0 : kInsufficientBuffer;
}

int LanguageIndex(const char16_t* language) {
    const CStr code(language);
    if (code.CompareNoCase(u"fr") == 0) return 1;
    if (code.CompareNoCase(u"it") == 0) return 2;
    if (code.CompareNoCase(u"de") == 0) return 3;
    if (code.CompareNoCase(u"es") == 0) return 4;
    if (code.CompareNoCase(u"ja") == 0) return 5;
    return 0;
}

CStr FormatList(const char16_t* format, std::initializer_list<FormatArg> args) {
    CStr out;
    if (format == nullptr) return out;
    auto next = args.begin();
    for (const char16_t* p = format; *p != 0; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        ++p;
        if (*p == u'%') {
            out.push_back(u'%');
            continue;
        }
        bool left = false, zero = false;
        for (; *p == u'-' || *p == u'0'; ++p) (*p == u'-' ? left : zero) = true;
        std::size_t width = 0;
        for (; *p >= u'0' && *p <= u'9'; ++p) width = width * 10 + (*p - u'0');
        std::size_t precision = std::u16string::npos;
        if (*p == u'.') {
            precision = 0;
            for (++p; *p >= u'0' && *p <= u'9'; ++p) precision = precision * 10 + (*p - u'0');
        }
        while (*p == u'l' || *p == u'h' || *p == u'I' || *p == u'w') ++p;
        if (*p == 0) break;
        std::u16string piece;
        const bool have = next != args.end();
        const FormatArg arg = have ? *next : FormatArg(u"");
        if (have) ++next;
        bool numeric = true;
        switch (*p) {
            case u'd':
            case u'i': {
                const long long v = arg.AsSigned();
                unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v)
                                                     : static_cast<unsigned long long>(v);
                do {
                    piece.insert(piece.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
                    magnitude /= 10;
                } while (magnitude != 0);
                if (v < 0) piece.insert(piece.begin(), u'-');
                break;
            }
            case u'u':
            case u'x':
            case u'X': {
                unsigned long long v = arg.AsUnsigned();
                if (arg.kind() == FormatArg::kSigned && arg.AsSigned() < 0)
                    v &= 0xFFFFFFFFull;  // a negative int prints as the 32-bit unsigned value
                const unsigned base = *p == u'u' ? 10 : 16;
                const char16_t* digits = *p == u'X' ? u"0123456789ABCDEF" : u"0123456789abcdef";
                do {
                    piece.insert(piece.begin(), digits[v % base]);
                    v /= base;
                } while (v != 0);
                break;
            }
            case u'c':
                numeric = false;
                piece.push_back(static_cast<char16_t>(arg.AsUnsigned()));
                break;
            case u's':
            case u'S':
                numeric = false;
                piece = arg.AsText();
                if (precision != std::u16string::npos && piece.size() > precision)
                    piece.resize(precision);
                break;
            default:
                numeric = false;
                piece.push_back(*p);
                break;
        }
        if (!have) continue;
        if (piece.size() < width) {
            const std::size_t pad = width - piece.size();
            if (left) {
                piece.append(pad, u' ');
            } else if (zero && numeric) {
                const std::size_t sign = !piece.empty() && piece[0] == u'-' ? 1 : 0;
                piece.insert(sign, pad, u'0');
            } else {
                piece.insert(0, pad, u' ');
            }
        }
        out += piece;
    }
    return out;
}
