// Controller, SEP and array display names.

#include "browser/src/views/DisplayNames.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

void GetControllerName(Common::shared_ptr<Core::Device> controller, bool& embedded,
                       std::string& location, std::string& label, std::string& marketingLabel) {
    location = "STR_CONTROLLER_LOCATION_UNKNOWN";
    label.clear();
    embedded = false;
    if (!controller || !controller->HasAttribute(ATTR_NAME_SLOT) ||
        !controller->HasAttribute(ATTR_NAME_CONTROLLER_NAME))
        return;
    const std::string slotRaw = controller->GetAttributeString(ATTR_NAME_SLOT);
    const std::string slot = Param(slotRaw);
    const std::string name = Param(controller->GetAttributeString(ATTR_NAME_CONTROLLER_NAME));
    const std::string marketing = Param(controller->GetAttributeString(ATTR_NAME_MARKETING_NAME));
    const bool bladeGiven = controller->HasAttribute(ATTR_NAME_BLADE_SLOT) &&
                            controller->GetAttributeString(ATTR_NAME_BLADE_SLOT) != "0";
    const std::string blade = Param(controller->GetAttributeString(ATTR_NAME_BLADE_SLOT));
    std::string key;
    std::string params;  // after N
    if (slotRaw == ATTR_VALUE_SLOT_UNKNOWN) {
        key = "STR_CONTROLLER_NAME_UNKNOWN_SLOT";
    } else if (slotRaw == "0" && !bladeGiven) {
        embedded = true;
        key = "STR_CONTROLLER_NAME_EMBEDDED_SLOT";
        location = "STR_CONTROLLER_LOCATION_EMBEDDED";
    } else if (slotRaw == "0") {
        embedded = true;
        key = "STR_CONTROLLER_NAME_BLADE_EMBEDDED_SLOT";
        params = "|" + blade;
        location = "STR_CONTROLLER_LOCATION_BLADE_EMBEDDED|" + blade;
    } else if (slotRaw == "0b") {
        embedded = true;
        key = "STR_CONTROLLER_NAME_SLOT";
        params = "|" + slot;
        location = "STR_CONTROLLER_LOCATION_SLOT|" + slot;
    } else if (bladeGiven) {
        key = "STR_CONTROLLER_NAME_BLADE_SLOT";
        params = "|" + blade + "|" + slot;
        location = "STR_CONTROLLER_LOCATION_BLADE_SLOT|" + blade + "|" + slot;
    } else {
        key = "STR_CONTROLLER_NAME_SLOT";
        params = "|" + slot;
        location = "STR_CONTROLLER_LOCATION_SLOT|" + slot;
    }
    label = key + "|" + name + params;
    marketingLabel = key + "|" + marketing + params;
}

std::string GetSEPDisplayText(Common::shared_ptr<Core::Device> sep) {
    if (!sep) return "STR_SEP| | | ";
    const auto trimmed = [&](const char* name) {
        return sep->HasAttribute(name) ? Param(Common::Trim(sep->GetAttributeString(name)))
                                       : std::string(" ");
    };
    const std::string vendor = trimmed(ATTR_NAME_VENDOR_ID);
    const std::string product = trimmed(ATTR_NAME_PRODUCT_ID);
    const std::string wwid = sep->HasAttribute(ATTR_NAME_WWID)
                                 ? Param(sep->GetAttributeString(ATTR_NAME_WWID))
                                 : std::string(" ");
    const Common::shared_ptr<Core::Device> parent = sep->GetParent();
    if (!parent || parent->GetAttributeString(ATTR_NAME_TYPE) != ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)
        return "STR_SEP|" + vendor + "|" + product + "|" + wwid;
    const auto pathText = [&](const char* name, const char* activeName) {
        if (!sep->HasAttribute(name)) return std::string(" ");
        return Param(sep->GetAttributeString(sep->HasAttribute(activeName) ? activeName : name));
    };
    return "STR_SEP_ENCLOSURE|" + vendor + "|" + product + "|" + wwid + "|" +
           pathText(ATTR_NAME_PORT, ATTR_NAME_ACTIVE_PATH_PORT) + "|" +
           pathText(ATTR_NAME_BOX, ATTR_NAME_ACTIVE_PATH_BOX);
}

std::string FormatPcieTransferSize(std::uint8_t code) {
    if (code < 1 || code > 6) return "ATTR_NAME_DEFAULT_VALUE";
    return "STR_SIZE_BYTE|" + Common::UInt32ToDecimal(64u << code);
}

std::string GetArrayDisplayName(Common::shared_ptr<Core::Device> array, bool shortForm) {
    if (!array) return std::string();
    Core::DeviceFinder finder(array);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    Core::DeviceList drives;
    finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
    std::string key;
    // The controller holds a planned array only once a logical drive is made on it.
    if (Schema::IsPlannedArray(array))
        key =
            Schema::IsCacheArray(array) ? "STR_PLANNED_CACHE_ARRAY_NAME" : "STR_PLANNED_ARRAY_NAME";
    else if (array->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                                    ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP) ||
             array->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                                    ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN))
        key = "STR_SPLIT_MIRROR_SET_BACKUP_ARRAY_NAME";
    else if (Schema::IsCacheArray(array))
        key = "STR_CACHE_ARRAY_NAME";
    else if (array->HasAssociation(ASSOCIATION_SPARE_DRIVE))
        key = "STR_ARRAY_NAME_WITH_SPARE";
    else
        key = "STR_ARRAY_NAME";
    if (shortForm) key += "_SHORT";
    return key + "|" + Param(array->GetAttributeString(ATTR_NAME_ARRAY_LABEL)) + "|" +
           Common::UInt64ToDecimal(static_cast<std::uint64_t>(drives.Size()));
}

}  // namespace KVTSAL
