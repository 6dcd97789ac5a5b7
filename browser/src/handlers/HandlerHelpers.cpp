#include "browser/src/handlers/HandlerHelpers.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALGlobals.h"

namespace KVTSAL {

namespace {

Core::DevicePtr FindHelperDevice(const std::string& id) {
    return KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
}

template <class Test>
bool AnyDevice(const IdList& ids, Test test) {
    for (const std::string& id : ids)
        if (const Core::DevicePtr device = FindHelperDevice(id))
            if (test(*device)) return true;
    return false;
}

bool AnyEquals(const IdList& ids, const char* name, const char* value) {
    return AnyDevice(ids, [&](Core::Device& d) { return d.AttributeEquals(name, value); });
}

std::int64_t MarketingBlocks(Core::Device& device) {
    return Common::ParseInt64Value(device.GetAttributeString("ATTR_NAME_MARKETING_BLOCKS"));
}

bool AssociationHasSed(const Core::DevicePtr& array, const char* association) {
    if (!array || !array->HasAssociation(association)) return false;
    const Common::shared_ptr<Core::DeviceAssociation> found = array->GetAssociation(association);
    if (!found) return false;
    for (auto it = found->DevicesBegin(); it != found->DevicesEnd(); ++it)
        if (*it && (*it)->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED")) return true;
    return false;
}

}  // namespace

Core::DeviceList AssociationDevices(const Core::DevicePtr& device, const char* name) {
    Core::DeviceList devices;
    if (!device || !device->HasAssociation(name)) return devices;
    const Common::shared_ptr<Core::DeviceAssociation> association = device->GetAssociation(name);
    if (!association) return devices;
    for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
        if (*it) devices.PushBack(*it);
    return devices;
}

Core::DeviceList DevicesBelow(const Core::DevicePtr& device, const char* type) {
    Core::DeviceList found;
    if (!device) return found;
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    finder.FindAll(found, 2);
    return found;
}

IdList SplitPipeList(const std::string& text) {
    IdList pieces;
    if (text.empty()) return pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            pieces.PushBack(text.substr(start));
            return pieces;
        }
        pieces.PushBack(text.substr(start, bar - start));
        start = bar + 1;
    }
}

std::string GetCapabilityAttribute(const Common::shared_ptr<Core::Capability>& node,
                                   const std::string& name) {
    return node ? node->GetAttributeString(name) : std::string();
}

std::size_t CountNonRaid0LogicalDrives(const Core::DevicePtr& device) {
    std::size_t count = 0;
    for (const Core::DevicePtr& drive : DevicesBelow(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        count += drive->GetAttributeString(ATTR_NAME_RAID) != "ATTR_VALUE_RAID_0";
    return count;
}

std::size_t CountLogicalDrivesWithRaid(const Core::DevicePtr& device, const std::string& raid) {
    std::size_t count = 0;
    for (const Core::DevicePtr& drive : DevicesBelow(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        count += drive->AttributeEquals(ATTR_NAME_RAID, raid);
    return count;
}

bool HasMixedDriveSizes(const IdList& ids) {
    std::int64_t reference = 0;
    return AnyDevice(ids, [&](Core::Device& d) {
        const std::int64_t blocks = MarketingBlocks(d);
        if (reference == 0) {
            reference = blocks;
            return false;
        }
        return blocks != reference;
    });
}

bool HasDriveSizeMismatchWithArray(const IdList& ids, const Core::DevicePtr& array) {
    std::int64_t smallest = 0;
    bool members = false;
    if (array && array->HasAssociation("ASSOCIATION_DATA_DRIVE"))
        if (const auto data = array->GetAssociation("ASSOCIATION_DATA_DRIVE"))
            for (auto it = data->DevicesBegin(); it != data->DevicesEnd(); ++it) {
                if (!*it) continue;
                members = true;
                const std::int64_t blocks = MarketingBlocks(**it);
                if (smallest == 0 || blocks < smallest) smallest = blocks;
            }
    if (!members || smallest == 0) return HasMixedDriveSizes(ids);
    return AnyDevice(ids, [&](Core::Device& d) { return MarketingBlocks(d) != smallest; });
}

bool AnyPredictiveFailure(const IdList& ids) {
    return AnyEquals(ids, ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE");
}

bool AnyFailed(const IdList& ids) {
    return AnyEquals(ids, ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_FAILED");
}

bool AnyBootTarget(const IdList& ids) {
    return AnyEquals(ids, "ATTR_NAME_BOOT_TARGET", "ATTR_VALUE_BOOT_TARGET_TRUE");
}

bool HasMixedBootConnectors(const IdList& ids) {
    std::string first;
    return AnyDevice(ids, [&](Core::Device& d) {
        if (!d.HasAttribute("ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR")) return false;
        const std::string value = d.GetAttributeString("ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR");
        if (first.empty()) {
            first = value;
            return false;
        }
        return value != first;
    });
}

bool AnyExposedToOS(const IdList& ids) {
    return AnyEquals(ids, "ATTR_NAME_DRIVE_EXPOSED_TO_OS", "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE");
}

bool AnyMaskedFromHbaWithRis(const IdList& ids) {
    return AnyEquals(ids, "ATTR_NAME_MASKED_FROM_HBA_HAS_RIS",
                     "ATTR_VALUE_MASKED_FROM_HBA_HAS_RIS_TRUE");
}

bool AnySelfEncryptingDrive(const IdList& ids) {
    return AnyDevice(
        ids, [](Core::Device& d) { return d.IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED"); });
}

bool AnySanitizeEraseSupported(const IdList& ids) {
    return AnyDevice(ids, [](Core::Device& d) {
        return d.IsAttributeTrue("ATTR_NAME_SANITIZE_ERASE_SUPPORTED");
    });
}

bool ArrayHasSelfEncryptingDataDrive(const Core::DevicePtr& array) {
    return AssociationHasSed(array, "ASSOCIATION_DATA_DRIVE");
}

bool ArrayHasSelfEncryptingSpareDrive(const Core::DevicePtr& array) {
    return AssociationHasSed(array, "ASSOCIATION_SPARE_DRIVE");
}

bool ArrayHasSelfEncryptingDrive(const Core::DevicePtr& array) {
    return ArrayHasSelfEncryptingDataDrive(array) || ArrayHasSelfEncryptingSpareDrive(array);
}

IdList GetDataDriveIds(const Core::DevicePtr& array) {
    IdList ids;
    if (!array || !array->HasAssociation("ASSOCIATION_DATA_DRIVE")) return ids;
    if (const auto data = array->GetAssociation("ASSOCIATION_DATA_DRIVE"))
        for (auto it = data->DevicesBegin(); it != data->DevicesEnd(); ++it)
            if (*it) ids.PushBack((*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return ids;
}

std::uint16_t DataDriveCountOf(const Core::DevicePtr& array) {
    if (!array || !array->HasAssociation("ASSOCIATION_DATA_DRIVE")) return 0;
    const auto data = array->GetAssociation("ASSOCIATION_DATA_DRIVE");
    return data ? static_cast<std::uint16_t>(data->DeviceCount()) : 0;
}

bool IsSanitizeSupportEnabled() {
    for (const auto& variable : GetVariables())
        if (variable.first == "SanitizeSupport") return variable.second == "YES";
    return false;
}

}  // namespace KVTSAL
