// Controller, SEP and array display names; capacity texts.

#include "browser/src/views/DisplayNames.h"

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// The whole-hundredths text of x, half up: "465.76".
std::string TwoDecimals(double x) {
    const std::string digits =
        Common::UInt64ToDecimal(static_cast<std::uint64_t>((x + 0.005) * 100));
    if (digits.size() < 3) return digits;  // x below 1 never reaches here
    return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

}  // namespace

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
    std::string key;
    if (array->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                               ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP) ||
        array->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                               ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN))
        key = "STR_SPLIT_MIRROR_SET_BACKUP_ARRAY_NAME";
    else if (array->AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE))
        key = "STR_CACHE_ARRAY_NAME";
    else if (array->HasAssociation(ASSOCIATION_SPARE_DRIVE))
        key = "STR_ARRAY_NAME_WITH_SPARE";
    else
        key = "STR_ARRAY_NAME";
    if (shortForm) key += "_SHORT";
    Core::DeviceFinder finder(array);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    Core::DeviceList drives;
    finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
    return key + "|" + Param(array->GetAttributeString(ATTR_NAME_ARRAY_LABEL)) + "|" +
           Common::UInt64ToDecimal(static_cast<std::uint64_t>(drives.Size()));
}

std::string FormatCapacityText(std::uint64_t bytes) {
    constexpr std::uint64_t kGibibyte = std::uint64_t(1) << 30;
    constexpr std::uint64_t kTebibyte = std::uint64_t(1) << 40;
    const double b = static_cast<double>(bytes);
    if (bytes < kGibibyte)
        return Common::UInt64ToDecimal(bytes >> 20) + " MiB (" +
               Common::UInt64ToDecimal(bytes / 1000000) + " MB)";
    if (bytes < kTebibyte)
        return TwoDecimals(b / static_cast<double>(kGibibyte)) + " GiB (" + TwoDecimals(b / 1e9) +
               " GB)";
    return TwoDecimals(b / static_cast<double>(kTebibyte)) + " TiB (" + TwoDecimals(b / 1e12) +
           " TB)";
}

std::string GetLogicalDriveSizeText(Common::shared_ptr<Core::Device> logicalDrive) {
    std::uint64_t kib = 0;
    if (logicalDrive)
        Common::ParseUInt64(kib, logicalDrive->GetAttributeString(ATTR_NAME_VOLUME_SIZE_KB));
    return FormatCapacityText(kib << 10);
}

}  // namespace KVTSAL
