#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"

#include <array>
#include <string>

#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

namespace {

using Self = WriteSetCapabilityMask;

const std::array<Self::Switch, 16> g_switches = {{
    {"ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL", &Self::ExperimentalFeaturesEnabled, false, false},
    {"ATTR_NAME_CAPABILITY_MASK_ZEM", &Self::Zem, false, false},
    {"ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER", &Self::GenericControllerSupport, false, false},
    {"ATTR_NAME_CAPABILITY_MASK_OFFLINE", &Self::Offline, false, false},
    {"ATTR_NAME_CAPABILITY_MASK_TOLVEN_DEBUG", &Self::TolvenDebug, false, false},
    {"ATTR_NAME_CAPABILITY_MASK_KVT_SCRIPTING", &Self::KvtScripting, false, false},
    {"ATTR_NAME_CAPABILITY_MASK_KVT_SCRIPTING_SPLITJOIN", &Self::KvtScriptingSplitJoin, false,
     false},
    // Starts on, yet the capability offers DISABLE as the default.
    {"ATTR_NAME_CAPABILITY_MASK_ANY_SEP_FLASH", &Self::AnySepFlash, true, false},
    {"ATTR_NAME_CAPABILITY_MASK_READ_PDRIVE_CONTROLLER_INFO",
     &Self::ReadPhysicalDriveControllerInfo, false, false},
    {"ATTR_NAME_CAPABILITY_MASK_ENCRYPTION_SUPPORT", &Self::EncryptionSupport, true, true},
    {"ATTR_NAME_CAPABILITY_MASK_LUMBREL_SUPPORT", &Self::LumbrelSupport, true, true},
    {"ATTR_NAME_CAPABILITY_MASK_BRISKLANE_SUPPORT", &Self::BrisklaneSupport, true, true},
    {"ATTR_NAME_CAPABILITY_MASK_SANITIZE_SUPPORT", &Self::SanitizeSupport, true, true},
    {"ATTR_NAME_CAPABILITY_MASK_DIRECT_ACCESS_SANITIZE_SUPPORT", &Self::DirectAccessSanitizeSupport,
     true, true},
    {"ATTR_NAME_CAPABILITY_MASK_DEVELOPMENT_MOCK_INTERFACE_SUPPORT",
     &Self::DevelopmentMockInterfaceSupport, false, false},
    {"ATTR_NAME_CAPABILITY_MASK_SSD_BRISKLANE_DEFAULT", &Self::SsdBrisklaneDefault, true, true},
}};

// The class's value text: "ATTR_NAME_X" gives "ATTR_VALUE_X" + suffix.
std::string ValueOf(const char* name, const char* suffix) {
    return "ATTR_VALUE_" + std::string(name).substr(sizeof "ATTR_NAME_" - 1) + suffix;
}

const Self::Switch* Find(const std::string& name) {
    for (const Self::Switch& s : g_switches)
        if (name == s.name) return &s;
    return nullptr;
}

}  // namespace

std::span<const WriteSetCapabilityMask::Switch> WriteSetCapabilityMask::Switches() {
    return g_switches;
}

void WriteSetCapabilityMask::ResetSwitches() {
    for (const Switch& s : g_switches) *s.value = s.start;
}

WriteSetCapabilityMask::WriteSetCapabilityMask() : Core::DeviceOperation(7) {}

WriteSetCapabilityMask::~WriteSetCapabilityMask() = default;

Common::shared_ptr<Core::Capability> WriteSetCapabilityMask::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    for (const Switch& s : g_switches) {
        Common::shared_ptr<Core::Capability> type(new Core::CapabilityClass(
            Core::AttributeValue(s.name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
            Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
            Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
            Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
        const bool on = *s.value;
        type->ReceiveCapability(Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
            Core::AttributeValue(ValueOf(s.name, "_ENABLE")), s.enableDefault, on)));
        type->ReceiveCapability(Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
            Core::AttributeValue(ValueOf(s.name, "_DISABLE")), !s.enableDefault, !on)));
        root->ReceiveCapability(type);
    }
    return root;
}

Core::OperationReturn WriteSetCapabilityMask::visit(Schema::ModRoot&) {
    Core::OperationReturn result;
    for (auto it = AttributesBegin(); it != AttributesEnd(); ++it) {
        const Switch* s = it->first == ACTION_ABSOLUTE ? Find(it->second.first) : nullptr;
        if (s == nullptr) {
            result.SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ARGUMENT_INVALID);
            result.SetAttributeFromString(ATTR_NAME_ARGUMENT_NAME, "");
            return result;
        }
        const std::string value = it->second.second.ToString();
        if (value == ValueOf(s->name, "_ENABLE"))
            *s->value = true;
        else if (value == ValueOf(s->name, "_DISABLE"))
            *s->value = false;
    }
    return result;
}

}  // namespace Operations
