// CShowOp::PhysicalDriveGroupHeading: the heading a drive is listed under in a many-device show:
// its kind (HBA, pending HBA, hidden unsupported, unassigned, unsupported for RAID) or the array
// it belongs to, reached by walking up from the drive through its data, transient-data or spare
// association and its parents. A shared spare is headed under each of its arrays in turn (the
// spare rotation of SortKeys.h), or under the array the target named only. The walk stops at an
// empty handle and at a device it met before, so a broken or cyclic association cannot loop.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/SortKeys.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace {

struct SpecialGroup {
    const char* driveType;
    const char* heading;
};

constexpr SpecialGroup kSpecialGroups[] = {
    {"ATTR_VALUE_DRIVE_TYPE_HBA_MODE", "\n   HBA Drives\n\n"},
    {"ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING", "\n   Pending HBA Drives\n\n"},
    {"ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_HIDDEN", "\n   Unsupported Drives \n\n"},
    {"ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", "\n   Unassigned\n\n"},
    {"ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID", "\n   Unsupported for RAID Configuration \n\n"},
};

// The drive tests of a physical drive, whose type the walk has read.
bool IsLockedSed(const Core::DevicePtr& drive) {
    return drive->AttributeEquals("ATTR_NAME_DRIVE_FEATURE_SED",
                                  "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE") &&
           drive->AttributeEquals("ATTR_NAME_DRIVE_SED_SECURITY_STATUS",
                                  "ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED");
}

bool IsAssignedDrive(const Core::DevicePtr& drive) {
    return drive->HasAttribute("ATTR_NAME_DRIVE_TYPE") && !Schema::IsUnassignedDrive(drive);
}

std::string WrappedMessage(const char* key) {
    return KVTSCL_PRIVATE::WrapText(KVTSCL_PRIVATE::LookupText(key) + "\n\n", std::string(), 79);
}

std::string ArrayHeading(const Core::DevicePtr& array) {
    const bool vantor = KVTCOMMON::IsVantorVendorDevice(array);
    std::string heading;
    if (Schema::IsCacheArray(array))
        heading = vantor ? "\n   Lumbrel array " : "\n   Tessivo 4.0 array ";
    else
        heading = "\n   Array ";
    heading += array->GetAttributeString("ATTR_NAME_ARRAY_LABEL");
    if (array->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"))
        heading += " (Failed)";
    heading += "\n\n";
    if (array->AttributeEquals("ATTR_NAME_ARRAY_HAS_GAPS", "ATTR_VALUE_ARRAY_HAS_GAPS_TRUE"))
        heading += WrappedMessage(KVTSCL_PRIVATE::STR_MSG_ARRAY_GAPS);
    if (array->HasParent()) {
        const Core::DevicePtr parent = array->GetParent();
        if (parent && parent->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED") &&
            array->AttributeEquals("ATTR_NAME_ARRAY_MANAGED_SED_TYPE",
                                   "ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_MIXED"))
            heading += WrappedMessage(KVTSCL_PRIVATE::STR_MSG_ARRAY_MANAGED_SED_TYPE_MIXED);
    }
    if (array->AttributeEquals("ATTR_NAME_STATUS",
                               "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE")) {
        const Core::DevicePtr controller = KVTCOMMON::FindOwningController(array);
        if (controller && controller->IsAttributeTrue("ATTR_NAME_ALL_RAID_RPI_SUPPORTED"))
            heading += KVTSCL_PRIVATE::WrapText(
                KVTSCL_PRIVATE::LookupText(
                    vantor ? KVTSCL_PRIVATE::STR_MSG_ARRAY_RPI_IN_PROGRESS_VANTOR
                           : KVTSCL_PRIVATE::STR_MSG_ARRAY_RPI_IN_PROGRESS_OEM) +
                    "\n\n",
                std::string(), 79);
    }
    return heading;
}

}  // namespace

std::string CShowOp::PhysicalDriveGroupHeading(Common::shared_ptr<Core::Device> device) {
    std::string heading;
    if (!device) return heading;
    std::string made;
    const std::string_view driveType = KVTSCL_PRIVATE::EffectiveDriveTypeText(device, made);
    for (const SpecialGroup& group : kSpecialGroups) {
        if (driveType == group.driveType && driveType != lastDriveGroup) {
            heading = group.heading;
            lastDriveGroup = driveType;
        }
    }

    // A walk meets a few devices: a list searched, not a set made, for each drive listed, kept in
    // place up to a few.
    std::array<const Core::Device*, 8> near{};
    std::size_t nearCount = 0;
    std::vector<const Core::Device*> far;
    const auto seen = [&](const Core::Device* at) {
        const auto nearEnd = near.begin() + static_cast<std::ptrdiff_t>(nearCount);
        return std::find(near.begin(), nearEnd, at) != nearEnd ||
               std::find(far.begin(), far.end(), at) != far.end();
    };
    // A drive that goes on to its parent (an unassigned one, mostly) climbs to the root. The
    // parent such a climb went on from without meeting an array or a drive is kept, with the
    // insertion count it was made at (a device joining a tree may change what lies above it): the
    // next drive under it stops there with what that climb gave, nothing more.
    const std::uint64_t insertions = Core::TypeSnapshot::InsertionsEverywhere();
    Core::DevicePtr climbedFrom;
    Core::DevicePtr current = device;
    // The type of current, read once for the tests of both the drive and the array (the tree's
    // view walks nowhere).
    std::string typeMade;
    std::string_view type = configView
                                ? std::string_view()
                                : KVTSCL_PRIVATE::KnownTextOf(*device, "ATTR_NAME_TYPE", typeMade);
    while (current && !configView && current->HasParent()) {
        if (seen(current.Get())) break;
        const bool firstStep = nearCount == 0;
        if (nearCount < near.size())
            near[nearCount++] = current.Get();
        else
            far.push_back(current.Get());
        Core::DevicePtr next;
        const bool drive = type == "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";
        const bool assigned = drive && IsAssignedDrive(current);
        const bool followAssociations = assigned && !IsLockedSed(current);
        bool byParent = false;
        if (assigned && current->HasAssociation("ASSOCIATION_DATA_DRIVE")) {
            next = KVTSCL_PRIVATE::FirstAssociatedDevice(current, "ASSOCIATION_DATA_DRIVE");
        } else if (followAssociations &&
                   current->HasAssociation("ASSOCIATION_TRANSIENT_DATA_DRIVE")) {
            next =
                KVTSCL_PRIVATE::FirstAssociatedDevice(current, "ASSOCIATION_TRANSIENT_DATA_DRIVE");
        } else if (followAssociations && current->HasAssociation("ASSOCIATION_SPARE_DRIVE")) {
            Core::DevicePtr candidate = KVTSCL_PRIVATE::ChooseSpareArray(current, false);
            if (!targetArrayLabel.empty()) {
                Core::DevicePtr previous;
                while (candidate && candidate->HasAttribute("ATTR_NAME_ARRAY_LABEL") &&
                       candidate != previous &&
                       candidate->GetAttributeString("ATTR_NAME_ARRAY_LABEL") != targetArrayLabel) {
                    previous = candidate;
                    candidate = KVTSCL_PRIVATE::ChooseSpareArray(current, false);
                }
            }
            if (!candidate || candidate->GetAttributeString("ATTR_NAME_UNIQUE_ID") ==
                                  current->GetAttributeString("ATTR_NAME_UNIQUE_ID"))
                return std::string();
            next = candidate;
        } else {
            next = current->GetParent();
            byParent = true;
        }
        // An association that names nothing (or a parent gone) ends the walk.
        if (!next) break;
        if (firstStep && drive && byParent) {
            if (next == climbedParent && insertions == climbedInsertions) return heading;
            climbedFrom = next;
        }
        current = next;
        type = KVTSCL_PRIVATE::KnownTextOf(*current, "ATTR_NAME_TYPE", typeMade);
        if (type == "ATTR_VALUE_TYPE_PHYSICAL_DRIVE" || type == "ATTR_VALUE_TYPE_ARRAY")
            climbedFrom = Core::DevicePtr();
        if (type == "ATTR_VALUE_TYPE_ARRAY" && current->HasAttribute("ATTR_NAME_ARRAY_NUMBER")) {
            const std::string number = current->GetAttributeString("ATTR_NAME_ARRAY_NUMBER");
            if (number != lastDriveGroup) {
                lastDriveGroup = number;
                heading = ArrayHeading(current);
            }
        }
    }
    if (climbedFrom) {
        climbedParent = climbedFrom;
        climbedInsertions = insertions;
    }
    return heading;
}
