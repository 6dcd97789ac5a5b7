// Common::Any: a holder of none or one value of a type with an AnyTraits specialisation (text and
// equality). Copies share the value until one changes it (a non-const access first copies). Equals
// needs the same held type and an equal value; two empty holders are not equal.
// Held types: std::string, the unsigned integers, int, double, char pointers (equal as the same
// pointer), other pointers (decimal address, never owned), shared_ptr<T> ("%llx:%lx" address and
// count; equal as the same object), library types that specialise AnyTraits. unsigned long and
// unsigned long long are held as std::uint64_t and compare equal; other types fail to compile.
// No locking: one thread at a time, or the owner's lock; copies may live on different threads
// (atomic share count, a shared value is never written).
#pragma once

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "COMMON/inc/SharedPtr.h"

namespace Common {

// Text and equality of a held type: static std::string ToString(const T&) and
// static bool Equals(const T&, const T&). Only specialised types can be held.
template <class T>
struct AnyTraits;

namespace AnyDetail {

inline std::string Print(const char* format, auto... args) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return n < 0 ? std::string()
                 : std::string(buffer,
                               static_cast<std::size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

template <class T>
struct NumberTraits {
    static bool Equals(const T& a, const T& b) { return a == b; }
};

// The type a value of T is held as.
template <class T>
struct Held {
    using type = std::decay_t<T>;
};
template <>
struct Held<unsigned long long> {
    using type = std::uint64_t;
};
template <>
struct Held<unsigned long> {
    using type = std::uint64_t;
};

}  // namespace AnyDetail

// (Decayed as a const argument: a character array is held as const char*.)
template <class T>
using AnyHeldType = typename AnyDetail::Held<std::decay_t<const T&>>::type;

// True for the types a Common::Any can hold.
template <class T>
concept AnyHoldable = requires(const T& a, const T& b) {
    { AnyTraits<T>::ToString(a) } -> std::convertible_to<std::string>;
    { AnyTraits<T>::Equals(a, b) } -> std::convertible_to<bool>;
};

template <>
struct AnyTraits<std::string> {
    static std::string ToString(const std::string& v) { return v; }
    static bool Equals(const std::string& a, const std::string& b) { return a == b; }
};
template <>
struct AnyTraits<unsigned char> : AnyDetail::NumberTraits<unsigned char> {
    static std::string ToString(unsigned char v) {
        return AnyDetail::Print("%u", static_cast<unsigned int>(v));
    }
};
template <>
struct AnyTraits<unsigned short> : AnyDetail::NumberTraits<unsigned short> {
    static std::string ToString(unsigned short v) {
        return AnyDetail::Print("%u", static_cast<unsigned int>(v));
    }
};
template <>
struct AnyTraits<unsigned int> : AnyDetail::NumberTraits<unsigned int> {
    static std::string ToString(unsigned int v) { return AnyDetail::Print("%u", v); }
};
template <>
struct AnyTraits<int> : AnyDetail::NumberTraits<int> {
    static std::string ToString(int v) { return AnyDetail::Print("%d", v); }
};
template <>
struct AnyTraits<std::uint64_t> : AnyDetail::NumberTraits<std::uint64_t> {
    static std::string ToString(std::uint64_t v) { return AnyDetail::Print("%" PRIu64, v); }
};
template <>
struct AnyTraits<double> {
    static std::string ToString(double v) { return AnyDetail::Print("%f", v); }
    static bool Equals(double a, double b) { return a == b; }  // a NaN equals nothing
};
template <>
struct AnyTraits<const char*> {
    static std::string ToString(const char* v) { return v ? std::string(v) : std::string(); }
    static bool Equals(const char* a, const char* b) { return a == b; }
};
template <>
struct AnyTraits<char*> {
    static std::string ToString(const char* v) { return v ? std::string(v) : std::string(); }
    static bool Equals(const char* a, const char* b) { return a == b; }
};
// Other pointers (requests of the command layer, strings): not owned, compared as addresses.
template <class T>
struct AnyTraits<T*> {
    static std::string ToString(const T* v) {
        return AnyDetail::Print(
            "%llu", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(v)));
    }
    static bool Equals(const T* a, const T* b) { return a == b; }
};
template <class T>
struct AnyTraits<shared_ptr<T>> {
    static std::string ToString(const shared_ptr<T>& v) {
        return AnyDetail::Print(
            "%llx:%lx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(v.Get())),
            static_cast<unsigned long>(v.UseCount()));
    }
    static bool Equals(const shared_ptr<T>& a, const shared_ptr<T>& b) {
        return a.Get() == b.Get();
    }
};

class Any {
public:
    // Interface of a held value.
    class ValueInterface {
    public:
        ValueInterface() = default;
        ValueInterface(const ValueInterface&) = delete;
        ValueInterface& operator=(const ValueInterface&) = delete;
        virtual ~ValueInterface() = default;
        virtual const std::type_info& Type() const = 0;
        // A new value (held by no one else) equal to this one.
        virtual ValueInterface* Clone() const = 0;
        virtual std::string ToString() const = 0;
        virtual bool Equals(const ValueInterface& other) const = 0;

    private:
        friend class Any;
        // Holders sharing this value.
        mutable std::atomic<std::uint32_t> holders_{1};
    };

    template <class T>
    class Value final : public ValueInterface {
    public:
        explicit Value(const T& v) : value(v) {}
        explicit Value(T&& v) : value(std::move(v)) {}
        const std::type_info& Type() const override { return typeid(T); }
        ValueInterface* Clone() const override { return new Value(value); }
        std::string ToString() const override { return AnyTraits<T>::ToString(value); }
        bool Equals(const ValueInterface& other) const override {
            const Value* same = dynamic_cast<const Value*>(&other);
            return same != nullptr && AnyTraits<T>::Equals(value, same->value);
        }
        T value;
    };

    // An empty holder.
    Any() noexcept = default;
    // Holds a copy of value (as AnyHeldType<T>).
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Any> && AnyHoldable<AnyHeldType<T>>)
        Any(const T& value)
        : held_(new Value<AnyHeldType<T>>(static_cast<AnyHeldType<T>>(value))) {}
    // Holds text, taken over (a text made for the holder is not copied again).
    explicit Any(std::string&& text) : held_(new Value<std::string>(std::move(text))) {}

    // Shares other's value.
    Any(const Any& other) noexcept : held_(Share(other.held_)) {}
    Any(Any&& other) noexcept : held_(other.held_) { other.held_ = nullptr; }
    Any& operator=(const Any& other) noexcept {
        if (held_ != other.held_) Replace(Share(other.held_));
        return *this;
    }
    Any& operator=(Any&& other) noexcept {
        if (this != &other) {
            Replace(other.held_);
            other.held_ = nullptr;
        }
        return *this;
    }
    ~Any() { Release(held_); }

    // Replaces the held value by a copy of value.
    template <class T>
    requires AnyHoldable<AnyHeldType<T>> Any& Set(const T& value) {
        Replace(new Value<AnyHeldType<T>>(static_cast<AnyHeldType<T>>(value)));
        return *this;
    }
    // Replaces holder's value by a copy of value; answers holder.
    template <class T>
    requires AnyHoldable<AnyHeldType<T>>
    static Any& Assign(Any& holder, const T& value) { return holder.Set(value); }
    // Replaces the held value by a copy of text.
    void AssignString(const std::string& text) { Replace(new Value<std::string>(text)); }
    // Makes the holder empty.
    void Reset() noexcept { Replace(nullptr); }

    // True when both hold one value, shared (one is a copy of the other, or both of a third):
    // the same value, known without a compare.
    bool SharesValueWith(const Any& other) const noexcept {
        return held_ != nullptr && held_ == other.held_;
    }
    // True when another holder shares this holder's value.
    bool IsShared() const noexcept {
        return held_ != nullptr && held_->holders_.load(std::memory_order_acquire) != 1;
    }

    // Type of the held value; typeid(void) when empty.
    const std::type_info& Type() const { return held_ ? held_->Type() : typeid(void); }
    bool IsEmpty() const noexcept { return held_ == nullptr; }
    // True when the held value is exactly of type AnyHeldType<T>.
    template <class T>
    bool Holds() const {
        return held_ != nullptr && held_->Type() == typeid(AnyHeldType<T>);
    }
    // The held value when it is exactly of type AnyHeldType<T>, else null.
    // (Value is final: its exact type is the held type, so a type test stands for a cast.)
    template <class T>
    const AnyHeldType<T>* Get() const {
        using Held = Value<AnyHeldType<T>>;
        if (!held_ || typeid(*held_) != typeid(Held)) return nullptr;
        return &static_cast<const Held*>(held_)->value;
    }
    // The non-const access first makes a shared value the holder's own, so a write through the
    // answer is seen by no other holder. (Valid until the holder is next copied or changed.)
    template <class T>
    AnyHeldType<T>* Get() {
        using Held = Value<AnyHeldType<T>>;
        if (!held_ || typeid(*held_) != typeid(Held)) return nullptr;
        Unshare();
        return &static_cast<Held*>(held_)->value;
    }

    // Text of the held value; the empty text when empty.
    std::string ToString() const { return held_ ? held_->ToString() : std::string(); }
    // Same type and equal value; false when either holder is empty.
    bool Equals(const Any& other) const {
        if (!held_ || !other.held_) return false;
        if (held_->Type() != other.held_->Type()) return false;
        return held_->Equals(*other.held_);
    }
    bool NotEquals(const Any& other) const { return !Equals(other); }

private:
    static ValueInterface* Share(ValueInterface* value) noexcept {
        if (value) value->holders_.fetch_add(1, std::memory_order_relaxed);
        return value;
    }
    // The last holder deletes the value; acquire so every other holder's reads come first.
    static void Release(ValueInterface* value) noexcept {
        if (value && value->holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete value;
    }
    void Replace(ValueInterface* value) noexcept {
        ValueInterface* old = held_;
        held_ = value;
        Release(old);
    }
    void Unshare() {
        if (IsShared()) Replace(held_->Clone());
    }

    ValueInterface* held_ = nullptr;
};

}  // namespace Common
