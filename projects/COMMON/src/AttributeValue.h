// Core::AttributeValue: the value of one attribute of the device model.
//
// A thin wrapper around Common::Any. A default value holds the empty text; a value built from a
// C string holds a copy of the text (a null pointer gives an empty holder, whose text is empty and
// which equals nothing, not even itself). Values of attribute lists, attribute maps and
// (name, value) pairs can be held too; lists compare element by element, maps entry by entry.
// No locking: a value is used by one thread at a time or under its owner's lock.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "COMMON/inc/Any.h"
#include "COMMON/inc/Containers.h"
#include "COMMON/inc/Convertible.h"

namespace Interface::SysMod::Command {
struct BMICRequest;
struct SCSIRequest;
}  // namespace Interface::SysMod::Command

namespace Core {

class AttributeValue;

using AttributeList = Common::list<AttributeValue>;
using AttributeMap = Common::map<std::string, AttributeValue>;
using Attribute = Common::pair<std::string, AttributeValue>;

class AttributeValue : public Common::Convertible {
public:
    // Holds the empty text (shared by every default value).
    AttributeValue() : value_(EmptyText()) {}
    // Holds a copy of text; a null pointer gives an empty holder.
    AttributeValue(const char* text)
        : value_(text ? Common::Any(std::string(text)) : Common::Any()) {}
    AttributeValue(const std::string& text) : value_(text) {}
    // Holds text, taken over.
    AttributeValue(std::string&& text) : value_(std::move(text)) {}
    // Holds a copy of any other value a Common::Any can hold (character buffers are copied as
    // text by the constructor above, never held as pointers).
    template <class T>
    requires(!std::is_convertible_v<const T&, const char*> &&
             !std::is_same_v<std::decay_t<T>, AttributeValue> &&
             !std::is_same_v<std::decay_t<T>, Common::Any> &&
             Common::AnyHoldable<Common::AnyHeldType<T>>) AttributeValue(const T& value)
        : value_(value) {}
    explicit AttributeValue(const Common::Any& value) : value_(value) {}

    // Text of the held value.
    std::string ToString() const override { return value_.ToString(); }
    // ToString() is empty; a held text is tested in place, without the copy ToString makes.
    bool HasEmptyText() const;
    // The value's text equals text (a null pointer counts as the empty text).
    bool IsEqualTo(const char* text) const { return value_.ToString() == (text ? text : ""); }
    bool IsNotEqualTo(const char* text) const { return !IsEqualTo(text); }
    // Same held type and equal value (Common::Any::Equals).
    bool Equals(const AttributeValue& other) const { return value_.Equals(other.value_); }
    bool NotEquals(const AttributeValue& other) const { return !Equals(other); }
    // Both hold one value, shared (Common::Any::SharesValueWith).
    bool SharesValueWith(const AttributeValue& other) const noexcept {
        return value_.SharesValueWith(other.value_);
    }
    friend bool operator==(const AttributeValue& a, const AttributeValue& b) { return a.Equals(b); }

    // Copy of the held attribute map, or an empty map when the value holds something else.
    AttributeMap ToAttributeMap() const;
    // Copy of the held attribute list, or an empty list when the value holds something else.
    AttributeList ToAttributeList() const;
    // The held unsigned 16-bit number, or 0 when the value holds something else.
    unsigned short HeldUInt16() const;
    // The held request pointer, or null when the value holds something else.
    Interface::SysMod::Command::BMICRequest* GetBMICRequest() const;
    Interface::SysMod::Command::SCSIRequest* GetSCSIRequest() const;

    // Replaces the held value by a copy of value (char* is held as the pointer); answers *this.
    template <class T>
    requires Common::AnyHoldable<Common::AnyHeldType<T>> AttributeValue& Assign(const T& value) {
        value_.Set(value);
        return *this;
    }
    // The held value when it is exactly of type T (after 64-bit normalisation), else null.
    template <class T>
    const Common::AnyHeldType<T>* Get() const {
        return value_.Get<T>();
    }
    const std::type_info& Type() const { return value_.Type(); }
    bool IsEmpty() const { return value_.IsEmpty(); }
    const Common::Any& GetValue() const { return value_; }
    Common::Any& GetValue() { return value_; }

private:
    static const Common::Any& EmptyText();

    Common::Any value_;
};

// text equals value's text.
bool MatchesAttributeValue(const std::string& text, const AttributeValue& value);
// text followed by value's text.
std::string AppendAttributeValueText(const std::string& text, const AttributeValue& value);

}  // namespace Core

namespace Common {

// A list prints its elements' texts joined by one blank and equals a list of as many elements
// that are equal position by position.
template <>
struct AnyTraits<Core::AttributeList> {
    static std::string ToString(const Core::AttributeList& v);
    static bool Equals(const Core::AttributeList& a, const Core::AttributeList& b);
};
// A map prints as the empty text and equals a map with the same names and equal values.
template <>
struct AnyTraits<Core::AttributeMap> {
    static std::string ToString(const Core::AttributeMap&) { return std::string(); }
    static bool Equals(const Core::AttributeMap& a, const Core::AttributeMap& b);
};
// A pair prints as the empty text and equals a pair of equal name and equal value.
template <>
struct AnyTraits<Core::Attribute> {
    static std::string ToString(const Core::Attribute&) { return std::string(); }
    static bool Equals(const Core::Attribute& a, const Core::Attribute& b) {
        return a.first == b.first && a.second.Equals(b.second);
    }
};

}  // namespace Common
