// Display texts and row operations of the details pages.

#include "browser/src/views/DisplayText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTCOMMON/src/services/SurfaceDelay.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DriveLabels.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

std::uint64_t ToUInt64(const std::string& text) {
    std::uint64_t n = 0;
    Common::ParseUInt64(n, text);
    return n;
}

std::string TextOf(const Core::DevicePtr& device, const std::string& name) {
    return device ? device->GetAttributeString(name) : std::string();
}

Core::DevicePtr FirstOf(Core::DevicePtr a, Core::DevicePtr b) {
    return a ? a : b;
}

}  // namespace

std::string FormatSizeInUnit(const std::string& sizeKiB, const std::string& unitKey) {
    std::uint64_t n = ToUInt64(sizeKiB);
    if (unitKey == "STR_MIB") n /= 1024;
    return unitKey + "|" + Common::UInt64ToDecimal(n);
}

std::string FormatTotalSizeText(const std::string& sizeKiB) {
    const std::uint64_t n = ToUInt64(sizeKiB);
    switch (n) {
        case 318254:
        case 322350:
            return "STR_MB|330";
        case 541404:
        case 545500:
            return "STR_MB|550";
        case 1021404:
        case 1025500:
            return "STR_GB|1.05";
        case 2055000:
            return "STR_GB|2.1";
        case 4185944:
        case 4188904:
        case 4190040:
        case 4193000:
            return "STR_GB|4.3";
        case 8882654:
        case 8882666:
            return "STR_GB|9.1";
        default:
            break;
    }
    const std::uint64_t m = (n * 1024) / 1000000;
    return "STR_GB|" + Common::UInt64ToDecimal(m / 1000) + "." +
           Common::UInt64ToDecimal((m % 1000) / 100);
}

std::string FormatPercentText(const std::string& value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double f = std::floor(std::atof(value.c_str()) * scale) / scale;
    const std::string fixed = Common::DoubleToFixedString(f);
    const std::size_t point = fixed.find('.');
    std::string text = fixed.substr(0, point);
    if (decimals > 0 && point != std::string::npos)
        text += fixed.substr(point, static_cast<std::size_t>(decimals) + 1);
    return text + "%";
}

std::string FormatAttributeForDisplay(const std::string& name, const std::string& value) {
    if (name == ATTR_NAME_BOX_NAME || name == ATTR_NAME_SECTORS) return value;
    if (name == ATTR_NAME_ARRAY_NUMBER) {
        const int n = Common::StringToInt(value);
        return std::string(1, static_cast<char>(65 + n <= 90 ? 65 + n : 71 + n));
    }
    if (name == ATTR_NAME_DRIVE_NUMBER || name == ATTR_NAME_SCSI_BUS || name == ATTR_NAME_BUS)
        return Common::Int32ToDecimal(
            static_cast<int>(static_cast<unsigned int>(Common::StringToInt(value)) + 1u));
    if (name == ATTR_NAME_TOTAL_KB) return FormatTotalSizeText(value);
    if (name == ATTR_NAME_STRIPE_SIZE_KB) return FormatSizeInUnit(value, "STR_KIB");
    static const char* const kMebibyteNames[] = {ATTR_NAME_CACHE_SIZE_READ_KB,
                                                 ATTR_NAME_CACHE_SIZE_WRITE_KB,
                                                 ATTR_NAME_CONTROLLER_MEMORY_SIZE_KB,
                                                 ATTR_NAME_CACHE_SIZE_TOTAL_KB,
                                                 ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC_KB,
                                                 ATTR_NAME_VOLUME_SIZE_KB,
                                                 ATTR_NAME_CACHE_READ_OVERRIDDEN_KIB,
                                                 ATTR_NAME_CACHE_WRITE_OVERRIDDEN_KIB,
                                                 ATTR_NAME_FREE_KB};
    for (const char* mebibyte : kMebibyteNames)
        if (name == mebibyte) return FormatSizeInUnit(value, "STR_MIB");
    if (name == ATTR_NAME_ERASE_PERCENT_COMPLETE || name == ATTR_NAME_REBUILD_PERCENT_COMPLETE)
        return FormatPercentText(value, 0);
    if (name == ATTR_NAME_EXPAND_PERCENT_COMPLETE ||
        name == ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE)
        return FormatPercentText(value, 2);
    if (name == ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED)
        return value == "undefined)" ? std::string() : FormatPercentText(value, 2);
    return Param(value);
}

std::string GetAttributeLabel(const std::string& name) {
    std::string label = name;
    const Core::DevicePtr root = KVTSAL_PRIVATE::Globals().deviceManager.GetRootDevice();
    if (root && root->AttributeEquals(GUI_NAME_MOCKUP_DATA, GUI_VALUE_TRUE))
        for (char& c : label)
            if (c == '_') c = ' ';
    return label;
}

void AddAttributeRow(const std::string& name, Core::DevicePtr device, DetailsSection& section) {
    if (!device || !device->HasAttribute(name)) return;
    const std::string value = device->GetAttributeString(name);
    if (name != ATTR_NAME_CACHE_STATE_DISABLE_CODE) {
        AddRow(section, GetAttributeLabel(name), FormatAttributeForDisplay(name, value));
        return;
    }
    std::string text;
    if (device->AttributeEquals(ATTR_NAME_CACHE_STATUS,
                                ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED))
        text = "STR_TEMPORARY_DISABLE_CONDITION";
    else if (device->AttributeEquals(ATTR_NAME_CACHE_STATUS,
                                     ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED))
        text = "STR_PERMANENT_DISABLE_CONDITION";
    AddRow(section, GetAttributeLabel(name), text + "|" + FormatAttributeForDisplay(name, value));
}

void AddLabelledAttributeRow(const std::string& key, const std::string& name,
                             Core::DevicePtr device, DetailsSection& section) {
    if (device && device->HasAttribute(name))
        AddRow(section, key, FormatAttributeForDisplay(name, device->GetAttributeString(name)));
}

void AddPublishedAttributeRow(const std::string& name, const Core::AttributeSource& set,
                              DetailsSection& section) {
    if (set.HasAttribute(name))
        AddRow(section, GetAttributeLabel(name),
               FormatAttributeForDisplay(name, set.GetAttributeString(name)));
}

void AddStatusWithPercentRow(const std::string& statusKey, const std::string& name,
                             Core::DevicePtr device, DetailsSection& section) {
    if (device && device->HasAttribute(name))
        AddRow(section, ATTR_NAME_STATUS,
               "GUI_VALUE_STATUS_WITH_PERCENT|" + statusKey + "|" +
                   FormatAttributeForDisplay(name, device->GetAttributeString(name)));
}

void AddTemperatureRow(const std::string& name, Core::DevicePtr device, DetailsSection& section) {
    if (device && device->HasAttribute(name))
        AddRow(section, GetAttributeLabel(name),
               "STR_DEGREE_CELSIUS|" + Param(device->GetAttributeString(name)));
}

void AddCombinedTemperatureRow(Core::DevicePtr device, DetailsSection& section) {
    const std::string current = TextOf(device, ATTR_NAME_CURRENT_TEMPERATURE);
    const std::string maximum = TextOf(device, ATTR_NAME_MAXIMUM_TEMPERATURE);
    if (!current.empty() && !maximum.empty())
        AddRow(section, "GUI_NAME_COMBINED_TEMPERATURE",
               "GUI_ATTR_COMBINED_TEMPERATURE|" + Param(current) + "|" + Param(maximum));
    else if (!maximum.empty())
        AddTemperatureRow(ATTR_NAME_MAXIMUM_TEMPERATURE, device, section);
    else if (!current.empty())
        AddTemperatureRow(ATTR_NAME_CURRENT_TEMPERATURE, device, section);
}

void AddSurfaceAnalysisRows(Core::DevicePtr controller, DetailsSection& section) {
    if (!controller || !controller->HasAttribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY) ||
        !controller->HasAttribute(ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE))
        return;
    // The delay the controller holds, in tenths of a second: 3 is 0.3 seconds, not 0.
    const std::uint64_t tenths = KVTCOMMON::SurfaceDelayTenths(*controller).value_or(0);
    std::string priority;
    std::string delayText;
    if (!controller->AttributeEquals(ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE,
                                     ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_FALSE)) {
        priority = ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH;
        delayText = "STR_NOT_APPLICABLE";
    } else {
        priority = tenths == 0 ? ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_DISABLED
                               : ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE;
        delayText = "STR_UNITS_SECONDS|" + Param(KVTCOMMON::SecondsText(tenths));
    }
    AddRow(section, ATTR_NAME_SURFACE_ANALYSIS_DELAY, priority);
    AddRow(section, "STR_SURFACE_SCAN_DELAY", delayText);
}

void AddStripeSizeRow(Core::DevicePtr logicalDrive, DetailsSection& section) {
    if (!logicalDrive || !logicalDrive->HasAttribute(ATTR_NAME_RAID)) return;
    const auto sizeText = [&](const char* name) {
        const std::uint64_t value = ToUInt64(logicalDrive->GetAttributeString(name));
        return value % 1024 == 0 ? "STR_MIB|" + Common::UInt64ToDecimal(value / 1024)
                                 : "STR_KIB|" + Common::UInt64ToDecimal(value);
    };
    AddRow(section, ATTR_NAME_STRIPE_SIZE_KB,
           "<0strip> / <1stripe>|[" + sizeText(ATTR_NAME_STRIPE_SIZE_KB) + "]|[" +
               sizeText(ATTR_NAME_STRIPE_SIZE_FULL_VOLUME_KB) + "]");
}

std::string GetPartitionText(Core::DevicePtr extent, std::string& number) {
    number =
        Common::UInt64ToDecimal(ToUInt64(extent->GetAttributeString(ATTR_NAME_DISK_EXTENT_NUMBER)));
    const std::string type = extent->IsAttributeTrue(ATTR_NAME_DISK_EXTENT_WINDOWS_DYNAMIC_DISK)
                                 ? "STR_PARTITION_TYPE_DYNAMIC"
                                 : "STR_PARTITION_TYPE_BASIC";
    const std::string mount =
        extent->HasAttribute(ATTR_NAME_DISK_EXTENT_MOUNT_POINT)
            ? Param(extent->GetAttributeString(ATTR_NAME_DISK_EXTENT_MOUNT_POINT))
            : std::string("STR_NONE");
    const double size = std::atof(extent->GetAttributeString(ATTR_NAME_DISK_EXTENT_SIZE).c_str());
    const std::string unit = KVTCOMMON::GetCapacityUnitKey(size, false, false);
    const std::string sizeText = "|[" + unit + "|" + KVTCOMMON::FormatCapacity(size, unit) + "]";
    if (mount.empty())
        return "STR_PARTITION_INFO_TEMPLATE_NO_MOUNT_POINT|" + number + "|" + type + sizeText;
    return "STR_PARTITION_INFO_TEMPLATE|" + number + "|" + type + sizeText + "|" + mount;
}

void AddPartitionRows(Core::DevicePtr volume, const std::string& key, DetailsSection& section,
                      bool keyEveryRow) {
    Common::map<std::string, std::string> texts;
    std::vector<std::string> numbers;
    for (auto it = volume->ChildrenBegin(); it != volume->ChildrenEnd(); ++it) {
        const Core::DevicePtr child = *it;
        if (!child || !child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DISK_EXTENT))
            continue;
        std::string number;
        const std::string text = GetPartitionText(child, number);
        texts[number] = text;
        numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    bool first = true;
    for (const std::string& number : numbers) {
        AddRow(section, first || keyEveryRow ? key : std::string(), texts[number]);
        first = false;
    }
}

void AddDiskNameRows(Core::DevicePtr device, DetailsSection& section) {
    if (!device) return;
    const Common::shared_ptr<Core::DeviceAssociation> volumes =
        device->GetAssociation(ASSOCIATION_STORAGE_VOLUME_DEVICE);
    if (!volumes) return;
    for (auto it = volumes->DevicesBegin(); it != volumes->DevicesEnd(); ++it) {
        const Core::DevicePtr volume = *it;
        if (!volume) continue;
        if (volume->HasAttribute(ATTR_NAME_DRIVE_ACCESS_NAME)) {
            const auto part = [&](const char* name) {
                return volume->HasAttribute(name) ? Param(volume->GetAttributeString(name))
                                                  : std::string("?");
            };
            const std::string access =
                Param(volume->GetAttributeString(ATTR_NAME_DRIVE_ACCESS_NAME));
            const std::string disk = part(ATTR_NAME_VOLUME_DISK_ID);
            const std::string bus = part(ATTR_NAME_VOLUME_BUS_ID);
            const std::string target = part(ATTR_NAME_VOLUME_TARGET_ID);
            const std::string lun = part(ATTR_NAME_VOLUME_LUN_ID);
            if (disk != "?" && bus != "?" && target != "?" && lun != "?")
                AddRow(section, ATTR_NAME_DRIVE_ACCESS_NAME,
                       "STR_DISK_NAME_DETAILS_EX|" + access + "|" + disk + "|" + bus + "|" +
                           target + "|" + lun);
            else
                AddRow(section, ATTR_NAME_DRIVE_ACCESS_NAME, "STR_DISK_NAME_DETAILS|" + access);
        }
        AddPartitionRows(volume, "STR_PARTITION_INFORMATION", section, false);
    }
}

void AddBootVolumeRow(const std::string& name, Core::DevicePtr controller,
                      DetailsSection& section) {
    if (name != ATTR_NAME_BOOT_VOLUME_PRIMARY && name != ATTR_NAME_BOOT_VOLUME_SECONDARY) return;
    if (!controller || !controller->HasAttribute(name)) return;
    const std::string v = controller->GetAttributeString(name);
    std::string text;
    const auto find = [&](const char* type, const char* idName) {
        Core::DeviceFinder finder(controller);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
        finder.AddAttribute(idName, Core::AttributeValue(v));
        return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    };
    if (v == kNoBootVolume) {
        text = "STR_NONE";
    } else if (Core::DevicePtr volume = FirstOf(
                   find(ATTR_VALUE_TYPE_LOGICAL_DRIVE, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER),
                   find(ATTR_VALUE_TYPE_REMOTE_VOLUME, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER))) {
        const unsigned short n = static_cast<unsigned short>(
            Common::StringToUInt16(volume->GetAttributeString(ATTR_NAME_DRIVE_NUMBER)) + 1);
        text = "STR_BOOT_LD_TEMPLATE|" + Common::UInt32ToString(n) + "|" + Param(v);
    } else if (Core::DevicePtr drive =
                   find(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, ATTR_NAME_DRIVE_UNIQUE_ID_LONG)) {
        std::string location;
        if (drive->HasAttribute(ATTR_NAME_PORT))
            location += drive->GetAttributeString(ATTR_NAME_PORT) + ":";
        if (drive->HasAttribute(ATTR_NAME_BOX))
            location += drive->GetAttributeString(ATTR_NAME_BOX) + ":";
        if (drive->HasAttribute(ATTR_NAME_BAY))
            location += drive->GetAttributeString(ATTR_NAME_BAY);
        text = "STR_BOOT_PD_TEMPLATE|" + Param(location) + "|" + Param(v);
    } else {
        text = "STR_BOOT_UNKNOWN_TEMPLATE|" + Param(v);
    }
    AddRow(section, name, text);
}

void AddGroupAssignmentRows(const std::string& groupType, Core::DevicePtr logicalDrive,
                            DetailsSection& section) {
    if (!logicalDrive) return;
    const std::string labelKey = groupType == ATTR_VALUE_TYPE_PARITY_GROUP
                                     ? "STR_PARITY_GROUP_ASSIGNMENT_LABEL|"
                                     : "STR_MIRROR_GROUP_ASSIGNMENT_LABEL|";
    Core::DeviceFinder finder(logicalDrive);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(groupType));
    Core::DeviceList groups;
    finder.FindAll(groups, 2);
    int number = 0;
    for (const Core::DevicePtr& group : groups) {
        ++number;
        if (!group || !group->HasAssociation(ASSOCIATION_DATA_DRIVE)) continue;
        const Common::shared_ptr<Core::DeviceAssociation> drives =
            group->GetAssociation(ASSOCIATION_DATA_DRIVE);
        if (!drives) continue;
        std::string label = labelKey + std::to_string(number);
        for (auto it = drives->DevicesBegin(); it != drives->DevicesEnd(); ++it) {
            if (!*it || !(*it)->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
                continue;
            AddRow(section, label, GetPhysicalDriveLabel(*it));
            label.clear();
        }
    }
}

}  // namespace KVTSAL
