#include "VELDMOD/core/src/AttributeSource.h"

#include "COMMON/src/TextHelpers.h"

namespace Core {

void AttributeSubscriber::SetAttributes(const AttributeMap& attributes) {
    for (const auto& [name, value] : attributes) SetAttribute(Attribute(name, value));
}

void AttributeSubscriber::SetAttributeUnlessEmpty(AttributeSubscriber& target,
                                                  const Attribute& attribute, bool alsoEmpty) {
    if (!alsoEmpty && attribute.second.ToString().empty()) return;
    target.SetAttribute(attribute);
}

void AttributeSource::SetAttribute(const Attribute& attribute) {
    attributes_.Insert(attribute);
}

int AttributeSource::RemoveAttribute(const std::string& name) {
    return attributes_.Erase(name);
}

const AttributeValue* AttributeSource::FindAttribute(std::string_view name) const {
    auto entry = attributes_.FindKey(name);
    return entry == attributes_.End() ? nullptr : &entry->second;
}

AttributeValue AttributeSource::GetAttribute(std::string_view name) const {
    const AttributeValue* value = FindAttribute(name);
    return value ? *value : AttributeValue();
}

std::string AttributeSource::GetAttributeString(std::string_view name) const {
    const AttributeValue* value = FindAttribute(name);
    if (!value) return std::string();
    if (const std::string* held = value->Get<std::string>()) return *held;
    return value->ToString();
}

bool AttributeSource::HasAttribute(std::string_view name) const {
    return FindAttribute(name) != nullptr;
}

bool AttributeSource::AttributeEquals(std::string_view name, std::string_view text) const {
    const AttributeValue* value = FindAttribute(name);
    if (!value) return false;
    // A held text is compared in place, without the copy ToString makes.
    if (const std::string* held = value->Get<std::string>()) return *held == text;
    return value->ToString() == text;
}

bool AttributeSource::HasSuffix(std::string_view name, std::string_view suffix) const {
    const AttributeValue* value = FindAttribute(name);
    if (!value) return false;
    // "ATTR_VALUE_" is one character longer than "ATTR_NAME_": the suffix starts at length + 1.
    const std::string* held = value->Get<std::string>();
    const std::string made = held ? std::string() : value->ToString();
    const std::string_view text = held ? std::string_view(*held) : std::string_view(made);
    const std::size_t skip = name.size() + 1;
    if (text.size() < skip) return false;
    return text.substr(skip) == suffix;
}

bool AttributeSource::IsAttributeTrue(std::string_view name) const {
    return HasSuffix(name, "_TRUE");
}

bool AttributeSource::IsAttributeFalse(std::string_view name) const {
    return HasSuffix(name, "_FALSE");
}

std::uint16_t AttributeSource::GetAttributeAsUInt16(std::string_view name) const {
    return Common::StringToUInt16(GetAttributeString(name));
}

std::uint32_t AttributeSource::GetAttributeAsUInt32(std::string_view name) const {
    return static_cast<std::uint32_t>(Common::StringToInt(GetAttributeString(name)));
}

std::uint64_t AttributeSource::GetAttributeAsUInt64(std::string_view name) const {
    return static_cast<std::uint64_t>(Common::ParseInt64Value(GetAttributeString(name)));
}

bool AttributeSource::AttributeListContains(std::string_view name, const std::string& text) const {
    const AttributeValue* value = FindAttribute(name);
    if (!value) return false;
    const AttributeValue wanted(text);
    for (const AttributeValue& element : value->ToAttributeList())
        if (element.Equals(wanted)) return true;
    return false;
}

void AttributeSource::ClearAttributes() {
    attributes_.Clear();
}

}  // namespace Core
