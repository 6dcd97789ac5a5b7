// Core::AttributeText: the text of one attribute of a source, read without a copy when the value
// holds a text (types, states and ids always do), for callers that only compare it. Empty when the
// attribute is absent.
//
// Thread-safety: the view is valid while the source's attribute is unchanged and the object
// lives; it is neither copied nor moved (the view may point into its own copy).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "VELDMOD/core/src/AttributeSource.h"

namespace Core {

// An attribute name with its search key (AttributeNameKey), made once for a name a caller looks up
// on many sources.
struct KeyedAttributeName {
    explicit KeyedAttributeName(std::string_view text) : name(text), key(AttributeNameKey(text)) {}
    std::string_view name;
    std::uint64_t key;
};

class AttributeText {
public:
    AttributeText(const AttributeSource& source, std::string_view name)
        : AttributeText(source.FindAttribute(name)) {}
    AttributeText(const AttributeSource& source, const KeyedAttributeName& name)
        : AttributeText(source.FindAttribute(name.name, name.key)) {}
    AttributeText(const AttributeText&) = delete;
    AttributeText& operator=(const AttributeText&) = delete;

    std::string_view View() const { return text_; }
    // The source has the attribute (its text may still be empty).
    bool Found() const { return found_; }
    bool operator==(std::string_view other) const { return text_ == other; }

private:
    explicit AttributeText(const AttributeValue* value) {
        if (value == nullptr) return;
        found_ = true;
        if (const std::string* held = value->Get<std::string>()) {
            text_ = *held;
        } else {
            made_ = value->ToString();
            text_ = made_;
        }
    }

    std::string made_;
    std::string_view text_;
    bool found_ = false;
};

}  // namespace Core
