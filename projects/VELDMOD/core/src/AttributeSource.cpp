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

AttributeValue AttributeSource::GetAttribute(const std::string& name) const {
    auto entry = attributes_.Find(name);
    return entry == attributes_.End() ? AttributeValue() : entry->second;
}

std::string AttributeSource::GetAttributeString(const std::string& name) const {
    auto entry = attributes_.Find(name);
    return entry == attributes_.End() ? std::string() : entry->second.ToString();
}

bool AttributeSource::HasAttribute(const std::string& name) const {
    return attributes_.Contains(name);
}

bool AttributeSource::AttributeEquals(const std::string& name, const std::string& text) const {
    auto entry = attributes_.Find(name);
    if (entry == attributes_.End()) return false;
    // A held text is compared in place, without the copy ToString makes.
    if (const std::string* held = entry->second.Get<std::string>()) return *held == text;
    return entry->second.ToString() == text;
}

bool AttributeSource::HasSuffix(const std::string& name, const char* suffix) const {
    auto entry = attributes_.Find(name);
    if (entry == attributes_.End()) return false;
    // "ATTR_VALUE_" is one character longer than "ATTR_NAME_": the suffix starts at length + 1.
    const std::string text = entry->second.ToString();
    const std::size_t skip = name.size() + 1;
    if (text.size() < skip) return false;
    return text.compare(skip, std::string::npos, suffix) == 0;
}

bool AttributeSource::IsAttributeTrue(const std::string& name) const {
    return HasSuffix(name, "_TRUE");
}

bool AttributeSource::IsAttributeFalse(const std::string& name) const {
    return HasSuffix(name, "_FALSE");
}

std::uint16_t AttributeSource::GetAttributeAsUInt16(const std::string& name) const {
    return Common::StringToUInt16(GetAttributeString(name));
}

std::uint32_t AttributeSource::GetAttributeAsUInt32(const std::string& name) const {
    return static_cast<std::uint32_t>(Common::StringToInt(GetAttributeString(name)));
}

std::uint64_t AttributeSource::GetAttributeAsUInt64(const std::string& name) const {
    return static_cast<std::uint64_t>(Common::ParseInt64Value(GetAttributeString(name)));
}

bool AttributeSource::AttributeListContains(const std::string& name,
                                            const std::string& text) const {
    auto entry = attributes_.Find(name);
    if (entry == attributes_.End()) return false;
    const AttributeValue wanted(text);
    for (const AttributeValue& element : entry->second.ToAttributeList())
        if (element.Equals(wanted)) return true;
    return false;
}

void AttributeSource::ClearAttributes() {
    attributes_.Clear();
}

}  // namespace Core
