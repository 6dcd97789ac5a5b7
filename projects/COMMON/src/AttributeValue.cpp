#include "COMMON/src/AttributeValue.h"

namespace Core {

const Common::Any& AttributeValue::EmptyText() {
    // Never destroyed: values in static objects may still share it while statics are destroyed.
    static const Common::Any* const empty = new Common::Any(std::string());
    return *empty;
}

AttributeMap AttributeValue::ToAttributeMap() const {
    const AttributeMap* map = value_.Get<AttributeMap>();
    return map ? *map : AttributeMap();
}

AttributeList AttributeValue::ToAttributeList() const {
    const AttributeList* list = value_.Get<AttributeList>();
    return list ? *list : AttributeList();
}

bool AttributeValue::HasEmptyText() const {
    if (const std::string* held = value_.Get<std::string>()) return held->empty();
    return value_.ToString().empty();
}

unsigned short AttributeValue::HeldUInt16() const {
    const unsigned short* number = value_.Get<unsigned short>();
    return number ? *number : 0;
}

Interface::SysMod::Command::BMICRequest* AttributeValue::GetBMICRequest() const {
    auto* const* request = value_.Get<Interface::SysMod::Command::BMICRequest*>();
    return request ? *request : nullptr;
}

Interface::SysMod::Command::SCSIRequest* AttributeValue::GetSCSIRequest() const {
    auto* const* request = value_.Get<Interface::SysMod::Command::SCSIRequest*>();
    return request ? *request : nullptr;
}

bool MatchesAttributeValue(const std::string& text, const AttributeValue& value) {
    // A held text is compared in place, without a copy.
    if (const std::string* held = value.Get<std::string>()) return text == *held;
    if (const auto* held = value.Get<const char*>()) return *held ? text == *held : text.empty();
    if (const auto* held = value.Get<char*>()) return *held ? text == *held : text.empty();
    return text == value.ToString();
}

std::string AppendAttributeValueText(const std::string& text, const AttributeValue& value) {
    return text + value.ToString();
}

}  // namespace Core

namespace Common {

std::string AnyTraits<Core::AttributeList>::ToString(const Core::AttributeList& v) {
    std::string text;
    bool first = true;
    for (const Core::AttributeValue& element : v) {
        if (!first) text += ' ';
        text += element.ToString();
        first = false;
    }
    return text;
}

bool AnyTraits<Core::AttributeList>::Equals(const Core::AttributeList& a,
                                            const Core::AttributeList& b) {
    if (a.Size() != b.Size()) return false;
    for (auto x = a.Begin(), y = b.Begin(); x != a.End(); ++x, ++y)
        if (!x->Equals(*y)) return false;
    return true;
}

bool AnyTraits<Core::AttributeMap>::Equals(const Core::AttributeMap& a,
                                           const Core::AttributeMap& b) {
    if (a.Size() != b.Size()) return false;
    for (const auto& [name, value] : a) {
        auto other = b.Find(name);
        if (other == b.End() || !value.Equals(other->second)) return false;
    }
    return true;
}

}  // namespace Common
