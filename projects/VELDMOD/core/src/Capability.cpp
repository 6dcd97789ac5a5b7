#include "VELDMOD/core/src/Capability.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "VELDMOD/core/src/AttributeKeys.h"

namespace Core {

namespace {

// The text of a node's kind, made once for all nodes.
const std::string& CapabilityKindText(const char* kind) {
    static const std::string* const plain = new std::string(ATTR_NAME_CAPABILITY);
    static const std::string* const parameter = new std::string(ATTR_NAME_CAPABILITY_CLASS);
    static const std::string* const instance = new std::string(ATTR_NAME_CAPABILITY_INSTANCE);
    if (*parameter == kind) return *parameter;
    if (*instance == kind) return *instance;
    return *plain;
}

}  // namespace

Capability::Capability() : kind_(&CapabilityKindText(ATTR_NAME_CAPABILITY)) {}

Capability::Capability(const char* kind) : kind_(&CapabilityKindText(kind)) {}

Capability::~Capability() = default;

void Capability::IndexChild(const std::string& name, CapabilityList::iterator child) {
    if ((*child)->HasAttribute(name))
        index_->children.emplace((*child)->GetAttributeString(name), child);
}

void Capability::ReceiveCapability(Common::shared_ptr<Capability> child) {
    if (!child) return;
    if (*kind_ != ATTR_NAME_CAPABILITY_CLASS) {
        children_.PushBack(child);
        return;
    }
    const std::string name = GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME);
    if (index_ == nullptr || index_->name != name) {
        // The children received so far, by their value under this name.
        index_ = std::make_unique<ValueIndex>();
        index_->name = name;
        for (auto it = children_.Begin(); it != children_.End(); ++it) IndexChild(name, it);
    }
    if (child->GetKind() == ATTR_NAME_CAPABILITY_INSTANCE) {
        const std::string value = child->GetAttributeString(ATTR_NAME_CAPABILITY_INSTANCE);
        child->SetAttribute(name, AttributeValue(value));
        child->RemoveAttribute(ATTR_NAME_CAPABILITY_INSTANCE);
        // A later instance of the same value replaces the earlier ones that still hold it.
        auto [earlier, end] = index_->children.equal_range(value);
        while (earlier != end) {
            if ((*earlier->second)->AttributeEquals(name, value)) {
                children_.Erase(earlier->second);
                earlier = index_->children.erase(earlier);
            } else {
                ++earlier;
            }
        }
    }
    children_.PushBack(child);
    IndexChild(name, std::prev(children_.End()));
}

void Capability::RemoveCapability(Common::shared_ptr<Capability> child) {
    for (auto it = children_.Begin(); it != children_.End(); ++it)
        if (it->Get() == child.Get()) {
            children_.Erase(it);
            // Made again at the next child received.
            index_.reset();
            return;
        }
}

Common::shared_ptr<Capability> Capability::FindCapability(const std::string& name,
                                                          bool dump) const {
    if (dump) std::printf("Caps:\n%s\n\n", ToText(0).c_str());
    Common::shared_ptr<Capability> found;
    for (const auto& child : children_)
        if (child->AttributeEquals(ATTR_NAME_ATTRIBUTE_NAME, name)) found = child;
    return found;
}

Common::shared_ptr<Capability> Capability::FindInstance(const std::string& name,
                                                        const std::string& value, bool dump) const {
    if (dump) std::printf("Caps:\n%s\n\n", ToText(0).c_str());
    Common::shared_ptr<Capability> parameter = FindCapability(name);
    if (parameter && parameter->HasInstance(value)) return parameter->FindInstanceByValue(value);
    return Common::shared_ptr<Capability>();
}

Common::shared_ptr<Capability> Capability::FindInstanceByValue(const std::string& text) const {
    const AttributeValue wanted(text);
    for (const auto& child : children_)
        for (auto entry = child->AttributesBegin(); entry != child->AttributesEnd(); ++entry)
            if (entry->second.Equals(wanted)) return child;
    return Common::shared_ptr<Capability>();
}

bool Capability::HasInstance(const std::string& text) const {
    return static_cast<bool>(FindInstanceByValue(text));
}

std::string Capability::GetDefaultValueText(const std::string& name) const {
    for (const auto& child : children_)
        if (child->HasAttribute(name) && child->IsAttributeTrue(ATTR_NAME_DEFAULT_VALUE))
            return child->GetAttributeString(name);
    return std::string();
}

std::string Capability::ToText(int step) const {
    std::string out;
    AppendText(out, step, 0);
    return out;
}

void Capability::AppendText(std::string& out, int step, int depth) const {
    depth += step;
    for (const auto& child : children_) {
        out += child->Line(depth);
        out += "\n";
        child->AppendText(out, step, depth + 1);
    }
}

namespace {

// Attributes that describe a node rather than name it; they stay out of its line.
bool IsHiddenInLine(const std::string& name) {
    static const char* const hidden[] = {
        ATTR_NAME_ACTION,
        ATTR_NAME_CURRENT_VALUE,
        ATTR_NAME_DEFAULT_VALUE,
        ATTR_NAME_MAXIMUM_VALUE,
        ATTR_NAME_MINIMUM_VALUE,
        ATTR_NAME_CARDINALITY,
        ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT,
        ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM,
        ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM,
        ATTR_NAME_INSTANCE_TYPE,
        ATTR_NAME_INSTANCE_RANGE,
    };
    for (const char* key : hidden)
        if (name == key) return true;
    return false;
}

}  // namespace

std::string Capability::Line(int depth) const {
    std::string line;
    std::string indentation;
    std::string minimum;
    std::string maximum;
    bool isDefault = false;
    for (auto entry = AttributesBegin(); entry != AttributesEnd(); ++entry) {
        const std::string& name = entry->first;
        std::string text = entry->second.ToString();
        if (name == ATTR_NAME_DEFAULT_VALUE && text == ATTR_VALUE_DEFAULT_VALUE_TRUE)
            isDefault = true;
        if (IsHiddenInLine(name)) {
            if (name == ATTR_NAME_MINIMUM_VALUE) minimum = text;
            if (name == ATTR_NAME_MAXIMUM_VALUE) maximum = text;
            continue;
        }
        // The indentation grows with each written attribute of the same node.
        for (int i = 0; i < depth; ++i) indentation += "   ";
        const char* label = "Unknown";
        if (*kind_ == ATTR_NAME_CAPABILITY_CLASS) {
            label = "Class";
            text += " ";
        } else if (*kind_ == ATTR_NAME_CAPABILITY_INSTANCE) {
            label = "Instance";
        }
        line += indentation + label + ": " + text;
    }
    if (isDefault) {
        const std::size_t blank = line.rfind(' ');
        if (blank == std::string::npos) {
            line = "default, not text";
        } else {
            line = line.substr(0, blank) + "\t" + line.substr(blank) + " (default)";
        }
    }
    if (!minimum.empty() || !maximum.empty())
        line += " [MIN: " + minimum + " MAX: " + maximum + "]";
    return line;
}

CapabilityClass::CapabilityClass(const AttributeValue& attributeName,
                                 const AttributeValue& instanceType,
                                 const AttributeValue& cardinality, const AttributeValue& action,
                                 const AttributeValue& instanceRange)
    : Capability(ATTR_NAME_CAPABILITY_CLASS) {
    SetAttribute(ATTR_NAME_ATTRIBUTE_NAME, attributeName);
    SetAttribute(ATTR_NAME_INSTANCE_TYPE, instanceType);
    SetAttribute(ATTR_NAME_CARDINALITY, cardinality);
    SetAttribute(ATTR_NAME_ACTION, action);
    SetAttribute(ATTR_NAME_INSTANCE_RANGE, instanceRange);
}

CapabilityInstance::CapabilityInstance(const AttributeValue& value, bool isDefault, bool isCurrent)
    : Capability(ATTR_NAME_CAPABILITY_INSTANCE) {
    SetAttribute(ATTR_NAME_CAPABILITY_INSTANCE, value);
    if (isCurrent)
        SetAttribute(ATTR_NAME_CURRENT_VALUE, AttributeValue(ATTR_VALUE_CURRENT_VALUE_TRUE));
    if (isDefault)
        SetAttribute(ATTR_NAME_DEFAULT_VALUE, AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE));
}

}  // namespace Core
