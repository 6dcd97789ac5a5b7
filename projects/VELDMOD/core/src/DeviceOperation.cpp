#include "VELDMOD/core/src/DeviceOperation.h"

#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ReenumerateContext.h"
#include "VELDMOD/core/src/SharedFilter.h"

namespace Core {

OperationReturn VisitorDevice::visit(Device& device) {
    return device.accept(*this);
}

DeviceOperation::DeviceOperation(EnAction action) : action_(action) {}

DeviceOperation::~DeviceOperation() = default;

Common::shared_ptr<Capability> DeviceOperation::GetCapability(Common::shared_ptr<Device>) {
    return Common::shared_ptr<Capability>(new Capability());
}

Common::shared_ptr<Filter> DeviceOperation::pFilterImpl() const {
    return SharedFilter<NullFilter>();
}

DeviceOperation::ControllerNeed DeviceOperation::NeedOfController() const {
    return GetKind() == KIND_ON_REQUEST ? ControllerNeed::LastRead : ControllerNeed::Nothing;
}

std::string DeviceOperation::GetNameText() const {
    const char* name = GetName();
    return name ? std::string(name) : std::string();
}

namespace {

bool SameEntry(const DeviceOperation::Argument& a, const DeviceOperation::Argument& b) {
    return a.first == b.first && a.second.first == b.second.first &&
           a.second.second.Equals(b.second.second);
}

}  // namespace

void DeviceOperation::SetAttribute(const Argument& entry) {
    for (auto it = arguments_.Begin(); it != arguments_.End(); ++it)
        if (SameEntry(*it, entry)) {
            arguments_.Erase(it);
            break;
        }
    arguments_.PushBack(entry);
}

void DeviceOperation::RemoveAttribute(const Argument& entry) {
    for (auto it = arguments_.Begin(); it != arguments_.End(); ++it)
        if (SameEntry(*it, entry)) {
            arguments_.Erase(it);
            return;
        }
}

const DeviceOperation::Argument* DeviceOperation::FindFirst(const std::string& name) const {
    for (const Argument& entry : arguments_)
        if (entry.second.first == name) return &entry;
    return nullptr;
}

AttributeValue DeviceOperation::GetAttribute(const std::string& name) const {
    const Argument* entry = FindFirst(name);
    return entry ? entry->second.second : AttributeValue();
}

std::string DeviceOperation::GetAttributeString(const std::string& name) const {
    const Argument* entry = FindFirst(name);
    return entry ? entry->second.second.ToString() : std::string();
}

std::uint8_t DeviceOperation::GetAttributeAsUInt8(const std::string& name) const {
    return Common::StringToUInt8(GetAttributeString(name));
}

std::uint16_t DeviceOperation::GetAttributeAsUInt16(const std::string& name) const {
    return static_cast<std::uint16_t>(Common::ParseInt64Value(GetAttributeString(name)));
}

std::uint64_t DeviceOperation::GetAttributeAsUInt64(const std::string& name) const {
    return static_cast<std::uint64_t>(Common::ParseInt64Value(GetAttributeString(name)));
}

bool DeviceOperation::HasAttribute(const std::string& name) const {
    return FindFirst(name) != nullptr;
}

bool DeviceOperation::AttributeEquals(const std::string& name, const std::string& text) const {
    const Argument* entry = FindFirst(name);
    return entry && entry->second.second.ToString() == text;
}

void DeviceOperation::ClearAttributes() {
    arguments_.Clear();
}

void DeviceOperation::SetReenumerateContext(Common::shared_ptr<ReenumerateContext> context) {
    context_ = context;
}

Common::shared_ptr<ReenumerateContext> DeviceOperation::GetReenumerateContext() const {
    return context_;
}

namespace {

// Fills the operation's missing arguments from the classes below one capability node.
class DefaultsApplier {
public:
    explicit DefaultsApplier(DeviceOperation& operation) : operation_(operation) {}

    std::int32_t Result() const { return result_; }

    void Apply(const Capability& node) {
        for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
            const Capability& parameter = **it;
            const std::string name = parameter.GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME);
            const std::string action = parameter.GetAttributeString(ATTR_NAME_ACTION);
            if (operation_.HasAttribute(name))
                ApplyGiven(parameter, name);
            else if (action == ATTR_VALUE_ACTION_ABSOLUTE || action == ATTR_VALUE_ACTION_BOTH)
                ApplyAbsolute(parameter, name);
            else if (action == ATTR_VALUE_ACTION_RELATIVE)
                ApplyRelative(parameter, name);
            else
                for (auto child = parameter.ChildrenBegin(); child != parameter.ChildrenEnd();
                     ++child)
                    if (IsDefault(**child)) Apply(**child);
        }
    }

private:
    static bool IsDefault(const Capability& instance) {
        return instance.AttributeEquals(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE);
    }

    // Every given value must be an instance; the classes below each chosen instance get their
    // defaults in turn. The values are taken first, as applying them may add entries.
    void ApplyGiven(const Capability& parameter, const std::string& name) {
        std::vector<std::string> given;
        for (auto entry = operation_.AttributesBegin(); entry != operation_.AttributesEnd();
             ++entry)
            if (entry->second.first == name) given.push_back(entry->second.second.ToString());
        for (const std::string& value : given) {
            const Capability* chosen = nullptr;
            for (auto child = parameter.ChildrenBegin(); child != parameter.ChildrenEnd(); ++child)
                if ((*child)->GetAttributeString(name) == value) {
                    chosen = child->Get();
                    break;
                }
            if (chosen)
                Apply(*chosen);
            else
                result_ = 2;
        }
    }

    void ApplyAbsolute(const Capability& parameter, const std::string& name) {
        std::vector<const Capability*> defaults;
        for (auto child = parameter.ChildrenBegin(); child != parameter.ChildrenEnd(); ++child)
            if (IsDefault(**child)) defaults.push_back(child->Get());
        for (const Capability* instance : defaults) {
            operation_.SetAttribute(DeviceOperation::ACTION_ABSOLUTE, name,
                                    AttributeValue(instance->GetAttributeString(name)));
            Apply(*instance);
        }
        if (defaults.empty() && result_ == 0) result_ = 1;
    }

    void ApplyRelative(const Capability& parameter, const std::string& name) {
        for (auto child = parameter.ChildrenBegin(); child != parameter.ChildrenEnd(); ++child) {
            const Capability& instance = **child;
            const DeviceOperation::EnAction tag = IsDefault(instance)
                                                      ? DeviceOperation::ACTION_RELATIVE_ON
                                                      : DeviceOperation::ACTION_RELATIVE_OFF;
            operation_.SetAttribute(tag, name, AttributeValue(instance.GetAttributeString(name)));
            Apply(instance);
        }
    }

    DeviceOperation& operation_;
    std::int32_t result_ = 0;
};

}  // namespace

std::int32_t DeviceOperation::ApplyCapabilityDefaults(Common::shared_ptr<Device> device) {
    Common::shared_ptr<Capability> capability = GetCapability(device);
    if (!capability) return 0;
    return ApplyCapabilityDefaults(*capability);
}

std::int32_t DeviceOperation::ApplyCapabilityDefaults(const Capability& capability) {
    DefaultsApplier applier(*this);
    applier.Apply(capability);
    return applier.Result();
}

}  // namespace Core
