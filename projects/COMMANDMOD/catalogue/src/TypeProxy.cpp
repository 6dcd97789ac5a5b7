#include "COMMANDMOD/catalogue/src/TypeProxy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/Synchronization.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One "0x..." token of at most 2 * width digits (an odd count counts as padded with a 0).
bool ParseToken(const std::string& token, std::size_t width, std::uint64_t& value) {
    if (token.size() < 3 || token[0] != '0' || (token[1] != 'x' && token[1] != 'X')) return false;
    const std::size_t digits = token.size() - 2;
    if (digits > 2 * width) return false;
    value = 0;
    for (std::size_t i = 2; i < token.size(); ++i) {
        const int v = HexValue(token[i]);
        if (v < 0) return false;
        value = (value << 4) | static_cast<std::uint64_t>(v);
    }
    return true;
}

// The two hexadecimal digits of every byte value, so that a byte is one two-byte copy.
struct HexPairs {
    char digits[256][2] = {};
    constexpr HexPairs() {
        for (int b = 0; b < 256; ++b) {
            digits[b][0] = kHexDigits[b >> 4];
            digits[b][1] = kHexDigits[b & 0x0F];
        }
    }
};
constexpr HexPairs kHexPairs;

}  // namespace

template <typename T, int N>
void NumberArrayTypeProxy<T, N>::Write(const unsigned char* data, std::uint64_t size,
                                       std::string& text) const {
    constexpr std::size_t width = sizeof(T);
    constexpr std::size_t token = 3 + 2 * width;  // " 0x" and the digits
    const std::uint64_t count = data == nullptr ? 0 : size / width;
    // Written in place at its final size: formatting runs for every field of a dump, and most of
    // a dump's bytes are elements of byte arrays.
    text.clear();
    if (count == 0) return;
    text.resize(static_cast<std::size_t>(count * token - 1));
    char* out = text.data();
    for (std::uint64_t i = 0; i < count; ++i) {
        // The blank separates elements: the first one is written without it.
        if (i != 0) *out++ = ' ';
        *out++ = '0';
        *out++ = 'x';
        // Little-endian in the buffer, most significant digit first in the text.
        const unsigned char* element = data + i * width;
        for (std::size_t b = 0; b < width; ++b, out += 2)
            std::memcpy(out, kHexPairs.digits[element[width - 1 - b]], 2);
    }
}

template <typename T, int N>
bool NumberArrayTypeProxy<T, N>::Parse(unsigned char* data, std::uint64_t size,
                                       const std::string& text) const {
    constexpr std::size_t width = sizeof(T);
    const std::uint64_t count = data == nullptr ? 0 : size / width;
    std::vector<std::uint64_t> values;
    std::size_t pos = 0;
    for (;;) {
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        if (pos == text.size()) break;
        std::size_t end = pos;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        if (values.size() == count) return false;  // more tokens than the field has elements
        std::uint64_t value = 0;
        if (!ParseToken(text.substr(pos, end - pos), width, value)) return false;
        values.push_back(value);
        pos = end;
    }
    // Validated as a whole first, so a bad token changes nothing.
    for (std::size_t i = 0; i < values.size(); ++i)
        Common::WriteInteger({data, size}, i * width, width, std::endian::little, values[i]);
    return true;
}

template class NumberArrayTypeProxy<unsigned char, 1>;
template class NumberArrayTypeProxy<unsigned short, 1>;
template class NumberArrayTypeProxy<unsigned int, 1>;
template class NumberArrayTypeProxy<int, 1>;
template class NumberArrayTypeProxy<std::uint64_t, 1>;

void StringTypeProxy::Write(const unsigned char* data, std::uint64_t size,
                            std::string& text) const {
    if (data == nullptr) {
        text.clear();
        return;
    }
    text.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool StringTypeProxy::Parse(unsigned char* data, std::uint64_t size,
                            const std::string& text) const {
    if (data == nullptr || size == 0) return true;
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), size - 1));
    std::memcpy(data, text.data(), length);
    data[length] = 0;
    return true;
}

void NullTypeProxy::Write(const unsigned char*, std::uint64_t, std::string& text) const {
    text.clear();
}

bool NullTypeProxy::Parse(unsigned char* data, std::uint64_t size, const std::string&) const {
    if (data != nullptr && size != 0) std::memset(data, 0, static_cast<std::size_t>(size));
    return true;
}

bool TypeProxyRegistry::Register(Common::shared_ptr<TypeProxy> proxy) {
    if (!proxy) return false;
    std::lock_guard<Common::Synchronization::TableMutex> lock(mutex_);
    if (!byText_.emplace(proxy->GetTypeText(), proxy).second) return false;
    proxies_.PushBack(std::move(proxy));
    return true;
}

Common::shared_ptr<TypeProxy> TypeProxyRegistry::Find(const std::string& typeText) const {
    std::lock_guard<Common::Synchronization::TableMutex> lock(mutex_);
    const auto found = byText_.find(typeText);
    return found == byText_.end() ? Common::shared_ptr<TypeProxy>() : found->second;
}

std::size_t TypeProxyRegistry::Count() const {
    std::lock_guard<Common::Synchronization::TableMutex> lock(mutex_);
    return proxies_.Size();
}

TypeProxyRegistry& GlobalTypeProxyRegistry() {
    static TypeProxyRegistry registry;
    return registry;
}

void RegisterTypeProxy(Common::shared_ptr<TypeProxy> proxy) {
    GlobalTypeProxyRegistry().Register(std::move(proxy));
}

Common::shared_ptr<TypeProxy> FindTypeProxy(std::string typeText) {
    return GlobalTypeProxyRegistry().Find(typeText);
}

void RegisterStandardTypeProxies(TypeProxyRegistry& registry) {
    using P = Common::shared_ptr<TypeProxy>;
    registry.Register(P(new NumberTypeProxy<unsigned char, 1>("BYTE")));
    registry.Register(P(new NumberTypeProxy<unsigned short, 1>("WORD")));
    registry.Register(P(new NumberTypeProxy<unsigned int, 1>("DWORD")));
    registry.Register(P(new NumberTypeProxy<std::uint64_t, 1>("QWORD")));
    registry.Register(P(new NumberArrayTypeProxy<unsigned char, 1>("BYTE []")));
    registry.Register(P(new NumberArrayTypeProxy<unsigned short, 1>("WORD []")));
    registry.Register(P(new NumberArrayTypeProxy<unsigned int, 1>("DWORD []")));
    registry.Register(P(new NumberArrayTypeProxy<std::uint64_t, 1>("QWORD []")));
    registry.Register(P(new StringTypeProxy("char")));
    registry.Register(P(new StringTypeProxy("char []")));
    registry.Register(P(new NullTypeProxy("RESERVED")));
    registry.Register(P(new NullTypeProxy("RESERVED []")));
}
