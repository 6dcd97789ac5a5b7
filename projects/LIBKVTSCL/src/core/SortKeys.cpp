#include "LIBKVTSCL/src/core/SortKeys.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSCL_PRIVATE {

namespace {

using DeviceHandle = Common::shared_ptr<Core::Device>;

constexpr std::uint32_t kKeyPad = 6;
// The drive type GetEffectiveDriveType gives a hidden drive unsupported for RAID.
constexpr char kHiddenDriveType[] = "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_HIDDEN";

std::vector<std::string>& Placements() {
    static auto* placements = new std::vector<std::string>();
    return *placements;
}

std::vector<std::string>& Tried() {
    static auto* tried = new std::vector<std::string>();
    return *tried;
}

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::string PlacementText(const DeviceHandle& array, const DeviceHandle& drive) {
    return array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER) + ":" + GetDeviceTitle(drive, 0);
}

bool IsType(const DeviceHandle& device, const char* type) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, type);
}

// The owning controller, the same for a device that is none as for its parent.
DeviceHandle OwnerOf(const DeviceHandle& device, SortKeyTitles* titles) {
    if (!titles || !device || device->HasAttribute("ATTR_NAME_CONTROLLER_NAME") ||
        !device->HasParent())
        return KVTCOMMON::FindOwningController(device);
    const DeviceHandle parent = device->GetParent();
    if (!parent) return KVTCOMMON::FindOwningController(device);
    const auto [entry, added] = titles->owners.try_emplace(parent.Get());
    if (added) entry->second = KVTCOMMON::FindOwningController(parent);
    return entry->second;
}

// GetDeviceTitle with pad 0 or kKeyPad, kept for the sort.
std::string TitleOf(const DeviceHandle& device, std::uint32_t pad, SortKeyTitles* titles) {
    if (!titles || !device) return GetDeviceTitle(device, pad);
    const auto [entry, added] = titles->titles.try_emplace(device.Get());
    std::string& title = pad == 0 ? entry->second.first : entry->second.second;
    if (title.empty()) title = GetDeviceTitle(device, pad);
    return title;
}

// A device's own padded title: the one kept for the sort when the device was its own group (an
// unassigned drive is its own array), else made here and not kept (it is asked for once).
std::string OwnTitleOf(const DeviceHandle& device, SortKeyTitles* titles) {
    if (titles) {
        const auto kept = titles->titles.find(device.Get());
        if (kept != titles->titles.end() && !kept->second.second.empty())
            return kept->second.second;
    }
    return GetDeviceTitle(device, kKeyPad);
}

}  // namespace

DeviceHandle ChooseSpareArray(const DeviceHandle& device, bool reset) {
    if (reset) Tried().clear();
    const bool spare =
        IsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) &&
        device->HasAttribute(ATTR_NAME_DRIVE_TYPE) &&
        !device->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED) &&
        device->HasAssociation(ASSOCIATION_SPARE_DRIVE);
    if (!spare) return device;
    for (const std::string& placed : Placements()) Tried().push_back(placed);
    const Common::shared_ptr<Core::DeviceAssociation> arrays =
        device->GetAssociation(ASSOCIATION_SPARE_DRIVE);
    if (!arrays) return device;
    for (auto it = arrays->DevicesBegin(); it != arrays->DevicesEnd(); ++it) {
        const DeviceHandle array = *it;
        if (!array || !array->HasAttribute(ATTR_NAME_ARRAY_NUMBER)) continue;
        const std::string placement = PlacementText(array, device);
        if (Holds(Tried(), placement)) continue;
        Tried().push_back(placement);
        return array;
    }
    return device;
}

void RecordSparePlacement(const DeviceHandle& drive, const DeviceHandle& placement) {
    if (!placement || !placement->HasAttribute(ATTR_NAME_ARRAY_NUMBER)) return;
    const std::string text = PlacementText(placement, drive);
    if (!Holds(Placements(), text)) Placements().push_back(text);
}

void ClearSparePlacements() {
    Placements().clear();
    Tried().clear();
}

std::string GetDeviceSortKey(const DeviceHandle& device, bool physicalView, SortKeyTitles* titles) {
    if (!device) return std::string();
    std::string key = TitleOf(OwnerOf(device, titles), 0, titles) + " ";
    if (IsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        if (device->HasAttribute(ATTR_NAME_CONTROLLER_SERIAL_NUMBER))
            key += device->GetAttributeString(ATTR_NAME_CONTROLLER_SERIAL_NUMBER);
        return key;
    }
    DeviceHandle placement = device;
    if (!physicalView) {
        placement = ChooseSpareArray(device, true);
        std::string group = TitleOf(FindArrayOfDevice(placement), kKeyPad, titles);
        const std::string driveType = GetEffectiveDriveType(device);
        if (driveType == ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID)
            group = "y" + group;
        else if (driveType == kHiddenDriveType)
            group = "z" + group;
        key += group + " ";
        RecordSparePlacement(device, placement);
    } else {
        const std::string enclosure = TitleOf(FindOwningEnclosure(device), kKeyPad, titles);
        key += device->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED)
                   ? enclosure + " "
                   : "AAA " + enclosure + " ";
    }
    std::string own = OwnTitleOf(device, titles) + " ";
    if (IsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) &&
        device->HasAssociation(ASSOCIATION_SPARE_DRIVE)) {
        own = "z" + own;
    } else if (IsType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        own = GetArrayTitle(device, kKeyPad) + " " +
              ZeroPad(device->GetAttributeString(ATTR_NAME_DATA_OFFSET), 32) + own;
    }
    // SEPs and expanders of every controller form one group after the others, by title (in the
    // physical view, which picks no placement, by their own title as well).
    if (IsType(device, ATTR_VALUE_TYPE_SEP) || IsType(device, ATTR_VALUE_TYPE_EXPANDER))
        return "z" + GetDeviceTitle(FindArrayOfDevice(placement), kKeyPad) + " ";
    return key + own;
}

}  // namespace KVTSCL_PRIVATE
