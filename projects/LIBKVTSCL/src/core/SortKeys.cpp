#include "LIBKVTSCL/src/core/SortKeys.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/KeptDriveTexts.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSCL_PRIVATE {

namespace {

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

std::string PlacementText(const Core::DevicePtr& array, const Core::DevicePtr& drive) {
    return array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER) + ":" + GetDeviceTitle(drive, 0);
}

bool IsType(const Core::DevicePtr& device, const char* type) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, type);
}

const std::string& SpareAssociation() {
    // Made once: the name is too long for a short string, and every key asks for it.
    static const auto* const name = new std::string(ASSOCIATION_SPARE_DRIVE);
    return *name;
}

// The title of the owning controller (the same for a device that is none as for its parent).
void AppendOwnerTitle(std::string& key, const Core::DevicePtr& device, SortKeyTitles* titles) {
    static constexpr KnownName kControllerName = "ATTR_NAME_CONTROLLER_NAME";
    if (!titles || device->FindAttribute(kControllerName.text, kControllerName.key)) {
        key += GetDeviceTitle(KVTCOMMON::FindOwningController(device), 0);
        return;
    }
    // Empty without a parent too: one question, not two.
    const Core::DevicePtr parent = device->GetParent();
    if (!parent) {
        key += GetDeviceTitle(KVTCOMMON::FindOwningController(device), 0);
        return;
    }
    const auto [entry, added] = titles->ownerTitles.try_emplace(parent.Get());
    if (added) entry->second = GetDeviceTitle(KVTCOMMON::FindOwningController(parent), 0);
    key += entry->second;
}

// The padded title of group: the device's own when it is its own group (an unassigned drive is
// its own array), else one kept for the sort (arrays and enclosures head many devices).
void AppendGroupTitle(std::string& key, const Core::DevicePtr& group, const Core::DevicePtr& device,
                      const std::string& own, SortKeyTitles* titles) {
    if (group.Get() == device.Get()) {
        key += own;
        return;
    }
    if (!titles || !group) {
        key += GetDeviceTitle(group, kKeyPad);
        return;
    }
    std::string& title = titles->titles[group.Get()];
    if (title.empty()) title = GetDeviceTitle(group, kKeyPad);
    key += title;
}

// GetPhysicalDriveTitle(drive, kKeyPad, true): a sort meets every drive. A valid drive's title is
// kept for the next sort (KeptDriveTexts.h); another device's depends on what is around it.
std::string SortTitleOfDrive(const Core::DevicePtr& drive) {
    if (!IsValidPhysicalDrive(*drive)) return GetPhysicalDriveTitle(drive, kKeyPad, true);
    std::string title;
    AppendDriveText(title, *drive, KeptDriveText::kSortTitle,
                    [&](std::string& out) { out += GetPhysicalDriveTitle(drive, kKeyPad, true); });
    return title;
}

}  // namespace

Core::DevicePtr ChooseSpareArray(const Core::DevicePtr& device, bool reset, bool* passedOver) {
    if (reset) Tried().clear();
    const bool spare = IsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) &&
                       device->HasAttribute(ATTR_NAME_DRIVE_TYPE) &&
                       !Schema::IsUnassignedDrive(device) &&
                       device->HasAssociation(SpareAssociation());
    if (!spare) return device;
    for (const std::string& placed : Placements()) Tried().push_back(placed);
    const Common::shared_ptr<Core::DeviceAssociation> arrays =
        device->GetAssociation(ASSOCIATION_SPARE_DRIVE);
    if (!arrays) return device;
    for (auto it = arrays->DevicesBegin(); it != arrays->DevicesEnd(); ++it) {
        const Core::DevicePtr array = *it;
        if (!array || !array->HasAttribute(ATTR_NAME_ARRAY_NUMBER)) continue;
        const std::string placement = PlacementText(array, device);
        if (Holds(Tried(), placement)) {
            if (passedOver) *passedOver = true;
            continue;
        }
        Tried().push_back(placement);
        return array;
    }
    return device;
}

void RecordSparePlacement(const Core::DevicePtr& drive, const Core::DevicePtr& placement) {
    static constexpr KnownName kArrayNumber = ATTR_NAME_ARRAY_NUMBER;
    if (!placement || !placement->FindAttribute(kArrayNumber.text, kArrayNumber.key)) return;
    const std::string text = PlacementText(placement, drive);
    if (!Holds(Placements(), text)) Placements().push_back(text);
}

void ClearSparePlacements() {
    Placements().clear();
    Tried().clear();
}

std::string GetDeviceSortKey(const Core::DevicePtr& device, bool physicalView,
                             SortKeyTitles* titles) {
    if (!device) return std::string();
    // The type is read once; every test below is one of it.
    std::string typeMade;
    const std::string_view type = KnownTextOf(*device, ATTR_NAME_TYPE, typeMade);
    std::string key;
    key.reserve(64);
    AppendOwnerTitle(key, device, titles);
    key += ' ';
    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
        if (device->HasAttribute(ATTR_NAME_CONTROLLER_SERIAL_NUMBER))
            key += device->GetAttributeString(ATTR_NAME_CONTROLLER_SERIAL_NUMBER);
        return key;
    }
    const bool drive = type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE;
    const bool spare = drive && device->HasAssociation(SpareAssociation());
    // GetDeviceTitle, with the drive's kind taken from the type read here.
    std::string own = drive ? SortTitleOfDrive(device) : std::string();
    if (own.empty()) own = GetDeviceTitle(device, kKeyPad);
    Core::DevicePtr placement = device;
    if (!physicalView) {
        // A device that is no spare is its own placement (ChooseSpareArray's first test).
        bool passedOver = false;
        if (spare)
            placement = ChooseSpareArray(device, true, &passedOver);
        else
            Tried().clear();
        if (passedOver && titles) titles->orderDependent = true;
        const Core::DevicePtr group = FindArrayOfDevice(placement);
        if (drive) {
            std::string made;
            const std::string_view effective = EffectiveDriveTypeText(device, made);
            if (effective == ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID)
                key += 'y';
            else if (effective == kHiddenDriveType)
                key += 'z';
        }
        AppendGroupTitle(key, group, device, own, titles);
        key += ' ';
        RecordSparePlacement(device, placement);
    } else {
        if (!Schema::IsUnassignedDrive(device)) key += "AAA ";
        AppendGroupTitle(key, FindOwningEnclosure(device), device, own, titles);
        key += ' ';
    }
    // SEPs and expanders of every controller form one group after the others, by title (in the
    // physical view, which picks no placement, by their own title as well).
    if (type == ATTR_VALUE_TYPE_SEP || type == ATTR_VALUE_TYPE_EXPANDER)
        return "z" + GetDeviceTitle(FindArrayOfDevice(placement), kKeyPad) + " ";
    if (spare) {
        key += 'z';
    } else if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE) {
        key += GetArrayTitle(device, kKeyPad);
        key += ' ';
        key += ZeroPad(device->GetAttributeString(ATTR_NAME_DATA_OFFSET), 32);
    }
    key += own;
    key += ' ';
    return key;
}

}  // namespace KVTSCL_PRIVATE
