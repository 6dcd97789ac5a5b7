// Core::AttributeText: the text of one attribute of a source, read without a copy when the value
// holds a text (types, states and ids always do), for callers that only compare it. Empty when the
// attribute is absent.
//
// Thread-safety: the view is valid while the source's attribute is unchanged and the object
// lives; it is neither copied nor moved (the view may point into its own copy).
#pragma once

#include <string>
#include <string_view>

#include "VELDMOD/core/src/AttributeSource.h"

namespace Core {

class AttributeText {
public:
    AttributeText(const AttributeSource& source, std::string_view name) {
        const AttributeValue* value = source.FindAttribute(name);
        if (value == nullptr) return;
        if (const std::string* held = value->Get<std::string>()) {
            text_ = *held;
        } else {
            made_ = value->ToString();
            text_ = made_;
        }
    }
    AttributeText(const AttributeText&) = delete;
    AttributeText& operator=(const AttributeText&) = delete;

    std::string_view View() const { return text_; }
    bool operator==(std::string_view other) const { return text_ == other; }

private:
    std::string made_;
    std::string_view text_;
};

}  // namespace Core
