#include "VELDMOD/core/src/Filter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Core {

namespace {

// The value of a comment or advice text: filters give the same few texts (constants of the code)
// device after device, so the value made for a text at that address last time on this thread is
// taken again when the text there is still the same, instead of a copy per answer.
AttributeValue TextValue(std::string_view text) {
    struct Slot {
        const char* data = nullptr;
        AttributeValue value;
    };
    constexpr std::size_t kSlots = 16;
    thread_local std::array<Slot, kSlots> slots;
    Slot& slot = slots[(reinterpret_cast<std::uintptr_t>(text.data()) >> 3) % kSlots];
    const std::string* held = slot.data == text.data() ? slot.value.Get<std::string>() : nullptr;
    if (held && *held == text) return slot.value;
    slot.data = text.data();
    slot.value = AttributeValue(std::string(text));
    return slot.value;
}

}  // namespace

FilterReturn::FilterReturn(const char* reason) {
    SetUnavailableReason(reason ? reason : "");
}

void FilterReturn::SetAvailability(bool available) {
    available_ = available;
    if (available)
        RemoveAttribute(ATTR_NAME_UNAVAILABLE_REASON);
    else
        SetAttribute(ATTR_NAME_UNAVAILABLE_REASON,
                     AttributeValue(ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN));
}

// Refusals are set for many operations of every device a reread reaches: the names are
// interned once and a reason key is its shared value, so no text is copied for an answer.
void FilterReturn::SetUnavailableReason(std::string_view reason) {
    available_ = false;
    static const std::string& name = InternAttributeName(ATTR_NAME_UNAVAILABLE_REASON);
    const AttributeValue* shared = SharedValueText(reason);
    SetAttribute(name, shared ? *shared : AttributeValue(std::string(reason)));
}

void FilterReturn::SetUnavailableComment(std::string_view comment) {
    static const std::string& name = InternAttributeName(ATTR_NAME_UNAVAILABLE_REASON_COMMENT);
    SetAttribute(name, TextValue(comment));
}

void FilterReturn::SetFixAdvice(std::string_view advice) {
    static const std::string& name = InternAttributeName(ATTR_NAME_FIX_ADVICE);
    SetAttribute(name, TextValue(advice));
}

FilterReturn NullFilter::Apply(Common::shared_ptr<Device>) {
    return FilterReturn();
}

}  // namespace Core
