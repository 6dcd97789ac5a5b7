#include "VELDMOD/core/src/AttributeSource.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include "COMMON/src/TextHelpers.h"

namespace Core {

namespace {

struct InternedNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>()(name);
    }
};

struct InternedNames {
    std::shared_mutex mutex;
    // Set nodes never move, so a reference to an element stays valid across rehashing.
    std::unordered_set<std::string, InternedNameHash, std::equal_to<>> names;
};

// Never destroyed: sources in static objects may still hold names while statics are destroyed.
InternedNames& InternedNameTable() {
    static InternedNames* const table = new InternedNames;
    return *table;
}

struct SharedTexts {
    std::shared_mutex mutex;
    std::unordered_map<std::string, AttributeValue, InternedNameHash, std::equal_to<>> values;
};

SharedTexts& SharedTextTable() {
    static SharedTexts* const table = new SharedTexts;
    return *table;
}

bool IsSharableValueKey(std::string_view text) {
    static constexpr std::string_view kPrefix = "ATTR_VALUE_";
    if (text.size() <= kPrefix.size() || text.size() > 96 || !text.starts_with(kPrefix))
        return false;
    for (char c : text.substr(kPrefix.size()))
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// The value an entry stores for value: the shared holder of a value key, else value itself.
const AttributeValue& StoredAttributeValue(const AttributeValue& value) {
    const std::string* text = value.Get<std::string>();
    if (!text) return value;
    const AttributeValue* shared = SharedValueText(*text);
    return shared ? *shared : value;
}

}  // namespace

const AttributeValue* SharedValueText(std::string_view text) {
    if (!IsSharableValueKey(text)) return nullptr;
    SharedTexts& table = SharedTextTable();
    {
        std::shared_lock<std::shared_mutex> lock(table.mutex);
        auto found = table.values.find(text);
        if (found != table.values.end()) return &found->second;
    }
    std::unique_lock<std::shared_mutex> lock(table.mutex);
    auto found = table.values.find(text);
    if (found == table.values.end())
        found = table.values.emplace(std::string(text), AttributeValue(std::string(text))).first;
    return &found->second;
}

const std::string& InternAttributeName(std::string_view name) {
    InternedNames& table = InternedNameTable();
    {
        std::shared_lock<std::shared_mutex> lock(table.mutex);
        auto found = table.names.find(name);
        if (found != table.names.end()) return *found;
    }
    std::unique_lock<std::shared_mutex> lock(table.mutex);
    return *table.names.emplace(name).first;
}

void AttributeSubscriber::SetAttributes(const AttributeMap& attributes) {
    for (const auto& [name, value] : attributes) SetAttribute(Attribute(name, value));
}

void AttributeSubscriber::SetAttributes(const AttributeSource& attributes) {
    for (auto it = attributes.AttributesBegin(); it != attributes.AttributesEnd(); ++it)
        SetAttribute(Attribute(it->first, it->second));
}

void AttributeSubscriber::SetAttributeUnlessEmpty(AttributeSubscriber& target,
                                                  const Attribute& attribute, bool alsoEmpty) {
    if (!alsoEmpty && attribute.second.ToString().empty()) return;
    target.SetAttribute(attribute);
}

AttributeSource::Entries::const_iterator AttributeSource::LowerBound(std::string_view name) const {
    return std::lower_bound(
        attributes_.begin(), attributes_.end(), name,
        [](const AttributeEntry& entry, std::string_view key) { return entry.first < key; });
}

void AttributeSource::SetAttribute(const Attribute& attribute) {
    auto at = LowerBound(attribute.first);
    const AttributeValue& value = StoredAttributeValue(attribute.second);
    if (at != attributes_.end() && at->first == attribute.first) {
        attributes_[static_cast<std::size_t>(at - attributes_.begin())].second = value;
        return;
    }
    // Grown by half rather than doubled: a device's entries stay for its life, so the slack of a
    // doubled vector would too.
    if (attributes_.size() == attributes_.capacity()) {
        const auto index = at - attributes_.begin();
        attributes_.reserve(attributes_.size() + attributes_.size() / 2 + 4);
        at = attributes_.begin() + index;
    }
    attributes_.insert(at, AttributeEntry(InternAttributeName(attribute.first), value));
}

int AttributeSource::RemoveAttribute(const std::string& name) {
    const auto at = LowerBound(name);
    if (at == attributes_.end() || at->first != name) return 0;
    attributes_.erase(at);
    return 1;
}

const AttributeValue* AttributeSource::FindAttribute(std::string_view name) const {
    const auto at = LowerBound(name);
    return at != attributes_.end() && at->first == name ? &at->second : nullptr;
}

AttributeMap AttributeSource::GetAttributes() const {
    AttributeMap map;
    for (const AttributeEntry& entry : attributes_)
        map.Std().emplace_hint(map.End(), entry.first, entry.second);
    return map;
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
    attributes_.clear();
}

}  // namespace Core
