// Field formatters: a catalogued field's raw bytes to text and back, one per type text ("BYTE",
// "WORD []", "char", ...). Number formatters write each element as "0x" and upper-case hex
// (little-endian bytes, most significant first), joined by a blank; a remainder short of an element
// is dropped; a single value is a one-element array. StringTypeProxy writes the bytes as they are
// (NULs included), NullTypeProxy nothing.
// The process-wide registry keeps formatters in order; the first for a type text wins, lookups
// compare the whole text; RegisterStandardTypeProxies adds the standard set. Formatters are
// immutable; the registry is behind a mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Synchronization.h"

class TypeProxy {
public:
    explicit TypeProxy(std::string typeText) : typeText_(std::move(typeText)) {}
    virtual ~TypeProxy() = default;
    TypeProxy(const TypeProxy&) = delete;
    TypeProxy& operator=(const TypeProxy&) = delete;

    // Replaces `text` with the value of the `size` bytes at `data`.
    virtual void Write(const unsigned char* data, std::uint64_t size, std::string& text) const = 0;
    // Stores the value given by `text` into the `size` bytes at `data`. Answers false, and leaves
    // the bytes unchanged, when the text is malformed.
    virtual bool Parse(unsigned char* data, std::uint64_t size, const std::string& text) const = 0;

    // The type text this formatter serves.
    const std::string& GetTypeText() const { return typeText_; }

private:
    std::string typeText_;
};

// Unsigned (or bit-pattern) numbers of sizeof(T) bytes, as many as fit in the field.
// Parse takes one "0x"/"0X" token per element, blank-separated; missing tokens leave their
// elements unchanged, surplus tokens are ignored. `N` is kept for the family's shape; it is 1.
template <typename T, int N>
class NumberArrayTypeProxy : public TypeProxy {
public:
    explicit NumberArrayTypeProxy(std::string typeText) : TypeProxy(std::move(typeText)) {}
    void Write(const unsigned char* data, std::uint64_t size, std::string& text) const override;
    bool Parse(unsigned char* data, std::uint64_t size, const std::string& text) const override;
};

// A scalar field: the same text as a one-element array.
template <typename T, int N>
class NumberTypeProxy : public NumberArrayTypeProxy<T, N> {
public:
    explicit NumberTypeProxy(std::string typeText)
        : NumberArrayTypeProxy<T, N>(std::move(typeText)) {}
};

extern template class NumberArrayTypeProxy<unsigned char, 1>;
extern template class NumberArrayTypeProxy<unsigned short, 1>;
extern template class NumberArrayTypeProxy<unsigned int, 1>;
extern template class NumberArrayTypeProxy<int, 1>;
extern template class NumberArrayTypeProxy<std::uint64_t, 1>;

// Fallback for types with neither a formatter nor a catalogued structure: hex bytes.
class HexTypeProxy : public NumberArrayTypeProxy<unsigned char, 1> {
public:
    HexTypeProxy() : NumberArrayTypeProxy<unsigned char, 1>(kTypeText) {}
    static constexpr const char* kTypeText = "[unknown]";
};

// Text fields: the bytes as they are. Parse stores a NUL-terminated text of at most size - 1
// characters and keeps the bytes after the terminator.
class StringTypeProxy : public TypeProxy {
public:
    explicit StringTypeProxy(std::string typeText) : TypeProxy(std::move(typeText)) {}
    void Write(const unsigned char* data, std::uint64_t size, std::string& text) const override;
    bool Parse(unsigned char* data, std::uint64_t size, const std::string& text) const override;
};

// Reserved fields: empty text; Parse zeroes the field.
class NullTypeProxy : public TypeProxy {
public:
    explicit NullTypeProxy(std::string typeText) : TypeProxy(std::move(typeText)) {}
    void Write(const unsigned char* data, std::uint64_t size, std::string& text) const override;
    bool Parse(unsigned char* data, std::uint64_t size, const std::string& text) const override;
};

// An ordered set of formatters, unique by type text (the first registered wins).
class TypeProxyRegistry {
public:
    // Appends `proxy` unless one with the same type text is present; true when appended.
    bool Register(Common::shared_ptr<TypeProxy> proxy);
    // The first formatter whose type text equals `typeText` exactly, or an empty handle.
    Common::shared_ptr<TypeProxy> Find(const std::string& typeText) const;
    // Number of formatters held.
    std::size_t Count() const;

private:
    mutable Common::Synchronization::TableMutex mutex_;
    Common::list<Common::shared_ptr<TypeProxy>> proxies_;
    // The same by type text (the first of a text is the only one ever registered).
    std::unordered_map<std::string, Common::shared_ptr<TypeProxy>> byText_;
};

// The process-wide registry that structure views use.
TypeProxyRegistry& GlobalTypeProxyRegistry();

// Adds `proxy` to the process-wide registry unless its type text is present already.
void RegisterTypeProxy(Common::shared_ptr<TypeProxy> proxy);
// Looks a type text up in the process-wide registry; empty handle when there is none.
Common::shared_ptr<TypeProxy> FindTypeProxy(std::string typeText);
// Registers the standard formatters (numbers, arrays, char, reserved) into `registry`
// (default: the process-wide one). Harmless to repeat.
void RegisterStandardTypeProxies(TypeProxyRegistry& registry = GlobalTypeProxyRegistry());
