// The physical drive details page: its entry point, the shared drive values, the header and the
// main details section.

#include "browser/src/views/PhysicalDriveDetails.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "browser/src/views/DisplayNames.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/DriveLabels.h"
#include "browser/src/views/SortListBuilders.h"
#include "browser/src/views/StatusMessageKeys.h"
#include "browser/src/views/StatusMessages.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// Returns an empty string both for a null device and, through the callers' use, where there is
// nothing to show, so code that must tell a missing attribute from an empty one asks HasAttribute
// first. The null check matters for the controller, which is passed here without a test of its
// own.
std::string DriveText(const Core::DevicePtr& device, const char* name) {
    return device ? device->GetAttributeString(name) : std::string();
}

// A null device counts as a flag that is not set. This lets the controller-dependent rows drop out
// when there is no controller, with no check at each call.
bool DriveFlagTrue(const Core::DevicePtr& device, const char* name) {
    return device && device->IsAttributeTrue(name);
}

// A null device equals nothing, not even an empty value.
bool DriveTextEquals(const Core::DevicePtr& device, const char* name, const char* value) {
    return device && device->AttributeEquals(name, value);
}

const char* YesNo(bool flag) {
    return flag ? "YES" : "NO";
}

// The devices of the drive's association, in list order; none when it lacks the association.
Core::DeviceList DriveAssociates(const Core::DevicePtr& drive, const char* name) {
    // The drive itself is dereferenced unchecked, so it must not be null. Null entries in the
    // association are dropped, so callers may dereference what they get, and Empty() means that no
    // actual device is listed.
    Core::DeviceList devices;
    if (!drive->HasAssociation(name)) return devices;
    const Common::shared_ptr<Core::DeviceAssociation> association = drive->GetAssociation(name);
    if (!association) return devices;
    for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
        if (*it) devices.PushBack(*it);
    return devices;
}

// Only a plain spare is refined; every other type, including an empty one, is returned as read.
// The order of the tests sets the precedence: active, then roaming, then shared. An active spare
// that serves two arrays is therefore reported as active, not as shared.
std::string RefinedDriveType(const Core::DevicePtr& drive, bool activeSpare) {
    const std::string type = DriveText(drive, ATTR_NAME_DRIVE_TYPE);
    if (type != ATTR_VALUE_DRIVE_TYPE_SPARE) return type;
    if (activeSpare) return ATTR_VALUE_DRIVE_TYPE_SPARE_ACTIVE;
    const Core::DeviceList arrays = DriveAssociates(drive, ASSOCIATION_SPARE_DRIVE);
    auto it = arrays.Begin();
    // A spare with no array listed has nothing to refine it by and stays a plain spare.
    if (it == arrays.End()) return type;
    const Core::DevicePtr first = *it;
    // The rebuild mode is an attribute of the array, not of the drive, and the first listed array
    // decides it.
    if (first->AttributeEquals(ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING))
        return ATTR_VALUE_DRIVE_TYPE_SPARE_ROAMING;
    // The iterator must advance before it is compared with the end, and the end test must come
    // before the dereference. The ids are compared because two entries may name the same array:
    // entries A and B make the spare shared, while A and A leave it a plain spare.
    if (++it != arrays.End() &&
        DriveText(*it, ATTR_NAME_UNIQUE_ID) != DriveText(first, ATTR_NAME_UNIQUE_ID))
        return ATTR_VALUE_DRIVE_TYPE_SPARE_SHARED;
    return type;
}

// NVMe is tested before the media type matters, so it has a single icon. The last return serves
// SAS drives that are not SSDs and also any protocol not recognised here, even when the media type
// is SSD.
const char* DriveIcon(const Core::DevicePtr& drive) {
    const std::string protocol = DriveText(drive, ATTR_NAME_PROTOCOL);
    const bool ssd = DriveTextEquals(drive, ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD);
    if (protocol == ATTR_VALUE_PROTOCOL_NVME) return "ICON_NVME_PHYSICAL_DRIVE";
    if (protocol == ATTR_VALUE_PROTOCOL_SATA)
        return ssd ? "ICON_SATASSD_PHYSICAL_DRIVE" : "ICON_SATA_PHYSICAL_DRIVE";
    if (protocol == ATTR_VALUE_PROTOCOL_SAS && ssd) return "ICON_SASSSD_PHYSICAL_DRIVE";
    return "ICON_SAS_PHYSICAL_DRIVE";
}

// Collects the drive's status messages into a local set and returns the overlay of the worst
// severity present. With one warning and two failures the walk down from STATUS_FATAL stops at the
// failure overlay; with no message from info upwards the drive shows OK.
const char* DriveStatusOverlay(const Core::DevicePtr& drive) {
    KVTSAL_PRIVATE::StatusMessageSet set;
    BuildStatusMessages(DriveText(drive, ATTR_NAME_UNIQUE_ID), drive, set, true);
    // The table is indexed by the severity constant itself, so its order and size must stay in
    // step with the range STATUS_INFO to STATUS_FATAL that the loop walks.
    static const char* const kOverlays[] = {"ICON_OVERLAY_STATUS_INFO", "ICON_OVERLAY_STATUS_WARN",
                                            "ICON_OVERLAY_STATUS_FAIL",
                                            "ICON_OVERLAY_STATUS_FATAL"};
    for (int severity = STATUS_FATAL; severity >= STATUS_INFO; --severity)
        if (set.Count(severity) > 0) return kOverlays[severity];
    return "ICON_OVERLAY_STATUS_OK";
}

// Chooses by association, not by the drive type text. The tests run from weakest to strongest and
// each overwrites the one before, so spare beats transient data, which beats data.
const char* DriveTypeOverlay(const Core::DevicePtr& drive, bool activeSpare) {
    // An association that lists no device counts as absent.
    const auto lists = [&](const char* name) { return !DriveAssociates(drive, name).Empty(); };
    // This value survives only when none of the three associations lists a device. Turning the
    // tests below into early returns would reverse their precedence: a drive listed as both data
    // and active spare must end with the active spare overlay.
    const char* overlay = "ICON_OVERLAY_TYPE_NONE";
    if (lists(ASSOCIATION_DATA_DRIVE)) overlay = "ICON_OVERLAY_TYPE_DATA";
    if (lists(ASSOCIATION_TRANSIENT_DATA_DRIVE)) overlay = "ICON_OVERLAY_TYPE_TRANSIENT";
    if (lists(ASSOCIATION_SPARE_DRIVE))
        overlay = activeSpare ? "ICON_OVERLAY_TYPE_ACTIVE_SPARE" : "ICON_OVERLAY_TYPE_SPARE";
    return overlay;
}

// Called only when values.smr is set, so the plain "SMR" at the end stands for a support value
// that is neither "none" nor one of the three known kinds.
const char* SmrType(const Core::DevicePtr& drive) {
    const std::string support = DriveText(drive, ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT);
    if (support == ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_DM) return "SMR-DM";
    if (support == ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM) return "SMR-HM";
    if (support == ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HA) return "SMR-HA";
    return "SMR";
}

// The erase status stands in for the drive status while it exists.
void AddDriveStatusRows(const Core::DevicePtr& drive, DetailsSection& section) {
    // Three outcomes: no erase status shows the ordinary status; an erase that is neither running
    // nor queued shows the erase status alone; a running or queued one also gets its progress and
    // pattern. All of them use the same ATTR_NAME_STATUS key.
    if (!drive->HasAttribute(ATTR_NAME_ERASE_STATUS)) {
        AddAttributeRow(ATTR_NAME_STATUS, drive, section);
        return;
    }
    const std::string erase = drive->GetAttributeString(ATTR_NAME_ERASE_STATUS);
    // Any other erase status, such as completed, ends here, so a leftover percentage or pattern on
    // the drive is not shown.
    if (erase != ATTR_VALUE_ERASE_STATUS_ERASING &&
        erase != ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE) {
        AddRow(section, ATTR_NAME_STATUS, erase);
        return;
    }
    // A queued or running erase may have no percentage yet; it then shows the bare status text.
    if (drive->HasAttribute(ATTR_NAME_ERASE_PERCENT_COMPLETE))
        AddStatusWithPercentRow(erase, ATTR_NAME_ERASE_PERCENT_COMPLETE, drive, section);
    else
        AddRow(section, ATTR_NAME_STATUS, erase);
    // The two named patterns are replaced by dedicated string keys; any other pattern goes through
    // the normal attribute row.
    if (drive->HasAttribute(ATTR_NAME_ERASE_PATTERN)) {
        const std::string pattern = drive->GetAttributeString(ATTR_NAME_ERASE_PATTERN);
        if (pattern == ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE)
            AddRow(section, ATTR_NAME_ERASE_PATTERN, "STR_ERASE_PATTERN_BLOCK_ERASE");
        else if (pattern == ATTR_VALUE_ERASE_PATTERN_OVERWRITE)
            AddRow(section, ATTR_NAME_ERASE_PATTERN, "STR_ERASE_PATTERN_OVERWRITE");
        else
            AddAttributeRow(ATTR_NAME_ERASE_PATTERN, drive, section);
    } else if (drive->AttributeEquals(ATTR_NAME_SANITIZE_ERASE_RUNNING,
                                      ATTR_VALUE_SANITIZE_ERASE_RUNNING_TRUE)) {
        // Reached only when no pattern is reported but a sanitize erase is flagged as running, so
        // that the row can still say what kind of erase it is.
        AddRow(section, ATTR_NAME_ERASE_PATTERN, "STR_SANITIZE_ERASE");
    }
}

// The drive's role, unless the controller is in HBA mode.
void AddDriveRoleRows(const Core::DevicePtr& drive, const PhysicalDriveValues& values,
                      const Core::DevicePtr& controller, DetailsSection& section) {
    if (IsControllerInHBAMode(controller)) return;
    // This is the refined type from GetPhysicalDriveValues, not the raw attribute. That is why the
    // roaming, shared and active spare values can turn up in the tests below.
    const std::string& type = values.driveType;
    if (type == ATTR_VALUE_DRIVE_TYPE_DATA) {
        AddRow(section, ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA);
        // The array row is added only if the data association yields an array, so the role can
        // appear without it.
        if (const Core::DevicePtr array = FirstAssociatedDevice(drive, ASSOCIATION_DATA_DRIVE))
            AddRow(section, "STR_ASSOCIATED_ARRAY", GetArrayDisplayName(array, true));
    } else if (type == ATTR_VALUE_DRIVE_TYPE_SPARE || type == ATTR_VALUE_DRIVE_TYPE_SPARE_ROAMING ||
               type == ATTR_VALUE_DRIVE_TYPE_SPARE_SHARED ||
               type == ATTR_VALUE_DRIVE_TYPE_SPARE_ACTIVE ||
               type == ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID) {
        AddRow(section, ATTR_NAME_DRIVE_TYPE, type);
    } else {
        // Catches everything not listed above, including an empty type when the drive reports
        // none.
        AddRow(section, ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    }
}

// One row per path with a box; the first active and the first redundant path carry
// the key, later ones continue it.
void AddDrivePathRows(const Core::DevicePtr& drive, DetailsSection& section) {
    if (!drive->HasAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS)) return;
    // Active and redundant paths are tracked apart, so each group gets its own key once, wherever
    // its first path stands in the list.
    bool activeKeyed = false;
    bool redundantKeyed = false;
    for (const Core::AttributeValue& path :
         drive->GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS).ToAttributeList()) {
        const Core::AttributeMap entries = path.ToAttributeMap();
        // Looks a field up in this path's map and gives an empty string when it is missing, which
        // the tests below treat the same as a field that is present but empty.
        const auto entry = [&](const char* name) {
            const auto found = entries.Find(name);
            return found == entries.End() ? std::string() : found->second.ToString();
        };
        const std::string box = entry(ATTR_NAME_BOX);
        // Skipping happens before the key is assigned, so a path without a box does not use up its
        // group's key.
        if (box.empty()) continue;
        const std::string port = entry(ATTR_NAME_PORT);
        const std::string bay = entry(ATTR_NAME_BAY);
        const std::string status = entry(ATTR_NAME_MULTI_DOMAIN_STATUS);
        // The key names the message and the arguments fill it, separated by bars, so their number
        // and order must match the key chosen. With port, box, bay and status all present the
        // value is STR_PORT_BOX_BAY_STATUS followed by port, box, bay and status; without bay and
        // status it is STR_PORT_BOX_NOBAY followed by port and box.
        std::string key;
        std::string arguments;
        if (port.empty()) {
            // Without a port there is no variant for a missing bay: the bay argument is passed
            // even when empty, which keeps the argument count at two.
            key = "STR_BOX_BAY";
            arguments = FormatAttributeForDisplay(ATTR_NAME_BOX, box) + "|" +
                        FormatAttributeForDisplay(ATTR_NAME_BAY, bay);
        } else {
            key = bay.empty() ? "STR_PORT_BOX_NOBAY" : "STR_PORT_BOX_BAY";
            arguments = FormatAttributeForDisplay(ATTR_NAME_PORT, port) + "|" +
                        FormatAttributeForDisplay(ATTR_NAME_BOX, box);
            if (!bay.empty()) arguments += "|" + FormatAttributeForDisplay(ATTR_NAME_BAY, bay);
        }
        const std::string value = status.empty()
                                      ? key + "|" + arguments
                                      : key + "_STATUS|" + arguments + "|" + Param(status);
        const bool active = entry(ATTR_NAME_IS_PATH_ACTIVE) == ATTR_VALUE_IS_PATH_ACTIVE_TRUE;
        // A reference, so setting it after the row is added updates the flag of the group this
        // path belongs to. For the paths active, redundant, active the keys are the active one,
        // the redundant one and then an empty key.
        bool& keyed = active ? activeKeyed : redundantKeyed;
        AddRow(section, keyed ? "" : (active ? "GUI_NAME_ACTIVE_PATH" : "GUI_NAME_REDUNDANT_PATH"),
               value);
        keyed = true;
    }
}

// SSD wear, only for a drive that reports whether it has the extended information.
void AddSsdWearRows(const Core::DevicePtr& drive, DetailsSection& section) {
    // A missing attribute and a false one differ: the first adds no rows, the second adds a single
    // "not supported" message.
    if (!drive->HasAttribute(ATTR_NAME_EXINFO_SUPPORTED)) return;
    if (!drive->AttributeEquals(ATTR_NAME_EXINFO_SUPPORTED, ATTR_VALUE_EXINFO_SUPPORTED_TRUE)) {
        AddRow(section, "STR_SSD_STATUS_MESSAGE", ATTR_VALUE_STATUS_NOT_SUPPORTED);
        return;
    }
    // With the log full, only the warning is shown; the hours, days and utilization rows are left
    // out.
    if (drive->AttributeEquals(ATTR_NAME_EXINFO_LOG_FULL, ATTR_VALUE_EXINFO_LOG_FULL_TRUE)) {
        AddRow(section, "STR_SSD_STATUS_MESSAGE", "STR_ORVEX_WEAR_GAUGE_LOG_FULL_WARNING");
        return;
    }
    // A SMART wear-out trip overrides the other warnings. Otherwise the 56-day flag and the
    // utilization warning combine into one message: both the flag and the 5 percent warning give
    // STR_MSG_SSD_56_DAY_5PERCENT_LIFE_REMAINING, the 5 percent warning alone gives
    // STR_MSG_SSD_5PERCENT_LIFE_REMAINING, and neither gives STR_OK.
    std::string message;
    if (drive->AttributeEquals(ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT,
                               ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE)) {
        message = "STR_MSG_SSD_SMART_TRIP";
    } else {
        const bool days56 = drive->AttributeEquals(ATTR_NAME_EXINFO_HAS_56DAY_WARNING,
                                                   ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE);
        message = days56 ? "STR_MSG_SSD_56DAY_WARNING" : "STR_OK";
        const std::string utilization = DriveText(drive, ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING);
        if (utilization == ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT)
            message = days56 ? "STR_MSG_SSD_56_DAY_5PERCENT_LIFE_REMAINING"
                             : "STR_MSG_SSD_5PERCENT_LIFE_REMAINING";
        else if (utilization == ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT)
            message = days56 ? "STR_MSG_SSD_56_DAY_2PERCENT_LIFE_REMAINING"
                             : "STR_MSG_SSD_2PERCENT_LIFE_REMAINING";
    }
    AddRow(section, "STR_SSD_STATUS_MESSAGE", message);
    AddAttributeRow(ATTR_NAME_EXINFO_POWER_ON_HOURS, drive, section);
    // The presence test is needed because the value is built into a "days" text here; without it a
    // drive lacking the attribute would get a unit with no number.
    if (drive->HasAttribute(ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT))
        AddRow(section, ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT,
               "STR_UNITS_DAYS|" + Param(drive->GetAttributeString(
                                       ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT)));
    AddRow(section, ATTR_NAME_EXINFO_SSD_UTILIZATION,
           FormatPercentText(DriveText(drive, ATTR_NAME_EXINFO_SSD_UTILIZATION), 2));
}

// What the operating system sees of a drive exposed to it.
void AddExposedDriveRows(const Core::DevicePtr& drive, const Core::DevicePtr& controller,
                         DetailsSection& section) {
    if (!drive->AttributeEquals(ATTR_NAME_DRIVE_EXPOSED_TO_OS, ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE))
        return;
    AddDiskNameRows(drive, section);
    AddAttributeRow(ATTR_NAME_DRIVE_UNIQUE_ID, drive, section);
    AddAttributeRow(ATTR_NAME_DRIVE_UNIQUE_ID_LONG, drive, section);
    // The boot row needs both a controller that supports boot volumes and a drive marked as boot
    // target. A null controller fails the first test, so the lookups below run only with a
    // controller present.
    if (!DriveFlagTrue(controller, ATTR_NAME_BOOT_VOLUME_SUPPORTED) ||
        !drive->IsAttributeTrue(ATTR_NAME_BOOT_TARGET))
        return;
    // The controller names its boot volumes by the long unique id, so that one is compared, not
    // the short id. A drive may match both, one or neither; in the last case there is no boot row.
    const std::string id = DriveText(drive, ATTR_NAME_DRIVE_UNIQUE_ID_LONG);
    const bool primary = id == DriveText(controller, ATTR_NAME_BOOT_VOLUME_PRIMARY);
    const bool secondary = id == DriveText(controller, ATTR_NAME_BOOT_VOLUME_SECONDARY);
    if (primary && secondary)
        AddRow(section, ATTR_NAME_LOGICAL_DRIVE_BOOT,
               ATTR_VALUE_LOGICAL_DRIVE_BOOT_PRIMARY_AND_SECONDARY);
    else if (primary)
        AddRow(section, ATTR_NAME_LOGICAL_DRIVE_BOOT, ATTR_VALUE_LOGICAL_DRIVE_BOOT_PRIMARY);
    else if (secondary)
        AddRow(section, ATTR_NAME_LOGICAL_DRIVE_BOOT, ATTR_VALUE_LOGICAL_DRIVE_BOOT_SECONDARY);
}

// Sanitize lock support (not while a sanitize pattern runs) and the lock.
void AddSanitizeLockRows(const Core::DevicePtr& drive, DetailsSection& section) {
    // Comes back empty when the drive reports no pattern, which counts as not sanitizing.
    const std::string pattern = DriveText(drive, ATTR_NAME_ERASE_PATTERN);
    const bool sanitizing = pattern == ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE ||
                            pattern == ATTR_VALUE_ERASE_PATTERN_OVERWRITE ||
                            pattern == ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE ||
                            pattern == ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN;
    if (!sanitizing && drive->IsAttributeTrue(ATTR_NAME_SANITIZE_ERASE_SUPPORTED)) {
        AddAttributeRow(ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED, drive, section);
        AddAttributeRow(ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED, drive, section);
    }
    // Either kind of lock support is enough for the lock row. This test stands outside the one
    // above, so the lock stays visible while a sanitize pattern runs.
    if (drive->IsAttributeTrue(ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED) ||
        drive->IsAttributeTrue(ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED))
        AddAttributeRow(ATTR_NAME_SANITIZE_LOCK, drive, section);
}

// Self-encryption, with ownership and type when the controller manages such drives.
void AddSelfEncryptionRows(const Core::DevicePtr& drive, const Core::DevicePtr& controller,
                           DetailsSection& section) {
    if (!drive->HasAttribute(ATTR_NAME_DRIVE_FEATURE_SED)) return;
    AddAttributeRow(ATTR_NAME_DRIVE_FEATURE_SED, drive, section);
    AddAttributeRow(ATTR_NAME_DRIVE_SED_SECURITY_STATUS, drive, section);
    if (DriveFlagTrue(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED)) {
        // Pairs each ownership flag with the text shown when it is true. The table order is the
        // order of the owners in the list.
        static const char* const kOwnership[][2] = {
            {ATTR_NAME_DRIVE_MANAGED_SED_IS_OFS, ATTR_VALUE_DRIVE_MANAGED_SED_IS_OFS_TRUE},
            {ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED,
             ATTR_VALUE_DRIVE_MANAGED_SED_IS_KWEX_OWNED_TRUE},
            {ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED,
             ATTR_VALUE_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED_TRUE},
            {ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED,
             ATTR_VALUE_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED_TRUE}};
        // The flags are not exclusive, so the owners are counted and the count becomes part of the
        // string key. Two true flags give STR_SED_OWNERSHIP_LIST2 followed by the two texts. A
        // further table entry therefore also needs a string for the next higher count.
        unsigned int count = 0;
        std::string owners;
        for (const auto& owner : kOwnership)
            if (drive->IsAttributeTrue(owner[0])) {
                ++count;
                owners += "|" + std::string(owner[1]);
            }
        if (count > 0)
            AddRow(section, "STR_SED_OWNERSHIP",
                   "STR_SED_OWNERSHIP_LIST" + Common::UInt32ToDecimal(count) + owners);
        // Unlike ownership, the type is a single value: the first true flag wins, in the order
        // Opal, enterprise, incompatible. With none true the row is added with an empty value.
        std::string type;
        if (drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL))
            type = ATTR_VALUE_DRIVE_MANAGED_SED_IS_OPAL_TRUE;
        else if (drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE))
            type = ATTR_VALUE_DRIVE_MANAGED_SED_IS_ENTERPRISE_TRUE;
        else if (drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_INCOMPATIBLE))
            type = ATTR_VALUE_DRIVE_MANAGED_SED_IS_INCOMPATIBLE_TRUE;
        AddRow(section, "STR_SED_TYPE", type);
    }
    // Depends only on the drive having the self-encryption attribute, not on the controller
    // managing such drives.
    AddAttributeRow(ATTR_NAME_DRIVE_MANAGED_SED_IS_DATA_LOCKED, drive, section);
}

}  // namespace

// Derives once the values that the header and the main section share, so that both judge the drive
// alike. The drive must not be null.
PhysicalDriveValues GetPhysicalDriveValues(const Core::DevicePtr& drive) {
    PhysicalDriveValues values;
    // Must be set before the type, because RefinedDriveType takes it as input.
    values.activeSpare =
        drive->AttributeEquals(ATTR_NAME_IS_ACTIVE_SPARE, ATTR_VALUE_IS_ACTIVE_SPARE_TRUE);
    values.driveType = RefinedDriveType(drive, values.activeSpare);
    values.nonRaid =
        drive->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE);
    // Both block sizes fall back to 512 when not reported, so a drive that reports neither is
    // classed as neither 4Kn nor 512e.
    values.blockSize = drive->HasAttribute(ATTR_NAME_BLOCK_SIZE)
                           ? drive->GetAttributeString(ATTR_NAME_BLOCK_SIZE)
                           : std::string("512");
    values.nativeBlockSize = drive->HasAttribute(ATTR_NAME_NATIVE_BLOCK_SIZE)
                                 ? drive->GetAttributeString(ATTR_NAME_NATIVE_BLOCK_SIZE)
                                 : std::string("512");
    // The sizes are compared as text. Logical 4096 is 4Kn whatever the native size; logical 512
    // over native 4096 is 512e; 512 over 512 is neither.
    values.is4Kn = values.blockSize == "4096";
    values.is512e = values.blockSize == "512" && values.nativeBlockSize != "512";
    // Both a missing attribute and the explicit "none" value mean not SMR. The presence test has
    // to come first, since a missing attribute would also differ from "none".
    values.smr = drive->HasAttribute(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT) &&
                 !drive->AttributeEquals(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
                                         ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE);
    return values;
}

// Builds the compact entry that every non-empty page starts with: label, location, icon, overlays
// and yes/no flags. Its rows are keyed by fixed names, and some are added only when they apply, so
// a reader of the entry must cope with missing keys.
DetailsSection BuildPhysicalDriveHeader(const Core::DevicePtr& drive,
                                        const PhysicalDriveValues& values) {
    // One call fills these parts together with the label, so the separate rows and the label text
    // come from the same source.
    std::string location, bay, size, interfaceType, protocol, media, sector, smr, sed;
    const std::string label = GetPhysicalDriveLabelParts(drive, location, bay, size, interfaceType,
                                                         protocol, media, sector, smr, sed);
    // Stays empty, and the row is then left out, unless the drive is encrypted or carries one of
    // the two ownership flags tested here. The foreign-owned flag alone does not set it.
    std::string state;
    if (drive->AttributeEquals(ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE,
                               ATTR_VALUE_ENCRYPTION_ENCRYPTED_DRIVE_TRUE) ||
        drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED) ||
        drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED))
        state = "ICON_OVERLAY_STATE_ENCRYPTION";

    DetailsSection entry = MakeSection(kSectionEntry);
    AddRow(entry, "SIZE", size);
    AddRow(entry, "SERIAL_NUMBER", Param(Common::Trim(DriveText(drive, ATTR_NAME_SERIAL_NUMBER))));
    AddRow(entry, "LOCATION", location);
    AddRow(entry, "LOCATION_BAY", bay);
    AddRow(entry, "LABEL", label);
    AddRow(entry, "ICON", DriveIcon(drive));
    AddRow(entry, "ICON_OVERLAY_STATUS", DriveStatusOverlay(drive));
    AddRow(entry, "ICON_OVERLAY_SPECIAL",
           drive->IsAttributeTrue(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR)
               ? "ICON_OVERLAY_SPECIAL_BOOT_PORT"
               : "ICON_OVERLAY_SPECIAL_NONE");
    if (!state.empty()) AddRow(entry, "ICON_OVERLAY_STATE", state);
    // Only a queued or completed erase counts as an inactive task; one that is running adds no row
    // here.
    if (drive->AttributeEquals(ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE))
        AddRow(entry, "ICON_OVERLAY_INACTIVE_TASK", "ICON_OVERLAY_INACTIVE_TASK_QUEUED");
    else if (drive->AttributeEquals(ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_COMPLETED))
        AddRow(entry, "ICON_OVERLAY_INACTIVE_TASK", "ICON_OVERLAY_INACTIVE_TASK_COMPLETED");
    AddRow(entry, "ICON_OVERLAY_TYPE", DriveTypeOverlay(drive, values.activeSpare));
    AddRow(entry, "IS_NONQV", YesNo(values.nonRaid));
    AddRow(entry, "IS_4KN", YesNo(values.is4Kn));
    AddRow(entry, "IS_512E", YesNo(values.is512e));
    AddRow(entry, "IS_SMR", YesNo(values.smr));
    if (values.smr) AddRow(entry, "SMR_TYPE", SmrType(drive));
    // The row appears only if the drive reports the feature at all, so a missing row means unknown
    // and "NO" means reported as absent.
    if (drive->HasAttribute(ATTR_NAME_DRIVE_FEATURE_SED))
        AddRow(entry, "IS_SED", YesNo(drive->IsAttributeTrue(ATTR_NAME_DRIVE_FEATURE_SED)));
    AddRow(entry, "DEVICE_TYPE", "TypePhysicalDrive");
    AddRow(entry, "DEVICE_DRIVE_TYPE", values.driveType);
    AddRow(entry, "DEVICE_INTERFACE", interfaceType);
    AddRow(entry, "DEVICE_PROTOCOL", protocol);
    AddRow(entry, "DEVICE_MEDIA", media);
    return entry;
}

namespace {

// The drive's identification LED as its controller reports it now (one maintenance read; a
// controller that cannot tell adds no row).
void AddIdentifyLedRow(const Core::DevicePtr& drive, const Core::DevicePtr& controller,
                       DetailsSection& section) {
    // The checks come before the read, so the controller is not asked when there is no device
    // number to look for or no such operation.
    if (!controller || !drive->HasAttribute(ATTR_NAME_DEVICE_NUMBER) ||
        !controller->HasOperation(OPERATION_READ_DEVICE_LED_INFO))
        return;
    const Core::OperationReturn leds =
        controller->PerformOperation(controller->NewOperation(OPERATION_READ_DEVICE_LED_INFO));
    if (!leds.IsSuccess()) return;
    const std::string number = drive->GetAttributeString(ATTR_NAME_DEVICE_NUMBER);
    const std::string blinking = leds.GetAttributeString(ATTR_NAME_IDENTIFYING_DEVICE_NUMBERS);
    bool on = false;
    // Walks the comma-separated numbers. For "3,12,7" and drive 12 it compares "3", "12" and "7",
    // then start becomes 7, past the size of 6, and the loop ends. An empty list is kept out by
    // the second condition, as it would otherwise be compared once as an empty number.
    for (std::size_t start = 0; start <= blinking.size() && !blinking.empty();) {
        // The last number has no comma after it; find then returns npos, which std::min cuts to
        // the end of the text.
        const std::size_t end = std::min(blinking.find(',', start), blinking.size());
        // Whole entries are compared, so drive 1 is not taken for blinking because 12 is listed.
        // Entries are not trimmed.
        on = on || blinking.compare(start, end - start, number) == 0;
        start = end + 1;
    }
    AddRow(section, "STR_IDENTIFICATION_LED",
           on ? "STR_IDENTIFICATION_LED_BLINKING" : "STR_IDENTIFICATION_LED_OFF");
}

}  // namespace

// Adds the rows in display order; moving a call moves its rows on the page. The drive must not be
// null, while the controller is tested for null by the helpers in this file that read its
// attributes. Building this section may send a read to the controller, through the LED row.
DetailsSection BuildPhysicalDriveMainSection(const Core::DevicePtr& drive,
                                             const PhysicalDriveValues& values,
                                             const Core::DevicePtr& controller) {
    DetailsSection section = MakeSection("STR_PHYSICAL_DRIVE_DETAILS");
    AddDriveStatusRows(drive, section);
    // The failure reason is shown here only for the two self-encryption failures, and only while
    // the drive's own status is failed, even if the status row above shows an erase status
    // instead.
    if (drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED) &&
        (drive->AttributeEquals(ATTR_NAME_LAST_FAILURE_REASON,
                                ATTR_VALUE_LAST_FAILURE_REASON_PD_SED_QUAL_FAILED) ||
         drive->AttributeEquals(ATTR_NAME_LAST_FAILURE_REASON,
                                ATTR_VALUE_LAST_FAILURE_REASON_PD_SED_LOCKOUT)))
        AddAttributeRow(ATTR_NAME_LAST_FAILURE_REASON, drive, section);
    const std::string activatedSpare = GetMappedActiveSpareText(drive);
    if (!activatedSpare.empty()) AddRow(section, "GUI_NAME_MAPPED_SPARE_DRIVE", activatedSpare);
    if (DriveTextEquals(controller, ATTR_NAME_ENCRYPTION_SUPPORTED,
                        ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE))
        AddAttributeRow(ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE, drive, section);
    AddAttributeRow(ATTR_NAME_DRIVE_EXPOSED_TO_OS, drive, section);
    AddDriveRoleRows(drive, values, controller, section);
    AddIdentifyLedRow(drive, controller, section);
    if (drive->HasAttribute(ATTR_NAME_DRIVE_UNSUPPORTED_REASON)) {
        // The first reason carries the key and later ones an empty key, so several reasons read as
        // one entry.
        const char* key = ATTR_NAME_DRIVE_UNSUPPORTED_REASON;
        for (const Core::AttributeValue& reason :
             drive->GetAttribute(ATTR_NAME_DRIVE_UNSUPPORTED_REASON).ToAttributeList()) {
            AddRow(section, key, reason.ToString());
            key = "";
        }
    }
    // The rebuild mode belongs to the array the drive is a spare for, so it is read from the first
    // such array and left out for a drive that is no spare.
    if (const Core::DevicePtr array = FirstAssociatedDevice(drive, ASSOCIATION_SPARE_DRIVE))
        AddAttributeRow(ATTR_NAME_SPARE_REBUILD_MODE, array, section);
    AddRow(section, ATTR_NAME_VOLUME_SIZE_KB, GetPhysicalDriveTotalSizeText(drive));
    // For a 512e drive the logical size reads "512e" in place of the bare number: logical 512 over
    // native 4096 passes 512e and 4096 as the two arguments, while 4096 over 4096 passes both as
    // they are.
    AddRow(section, "STR_LOGICAL_PHYSICAL_BLOCK_SIZE",
           "STR_VALUE_LOGICAL_PHYSICAL_BLOCK_SIZE|" +
               (values.is512e ? std::string("512e") : Param(values.blockSize)) + "|" +
               Param(values.nativeBlockSize));
    AddAttributeRow(ATTR_NAME_INTERFACE, drive, section);
    if (values.smr) AddAttributeRow(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT, drive, section);
    for (const char* name : {ATTR_NAME_DRIVE_MODEL, ATTR_NAME_PRODUCT_ID, ATTR_NAME_SERIAL_NUMBER})
        AddAttributeRow(name, drive, section);
    // Both the update flag and a minimum revision are needed for the recommendation text, which
    // takes the current and the minimum revision in that order. Otherwise the plain revision row
    // is shown.
    if (drive->AttributeEquals(ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE,
                               ATTR_VALUE_DRIVE_REQUIRES_FW_UPDATE_TRUE) &&
        drive->HasAttribute(ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION))
        AddRow(section, ATTR_NAME_FIRMWARE_REVISION,
               "STR_DRIVE_FIRMARE_VERSION_WITH_RECOMMENDATION|" +
                   Param(DriveText(drive, ATTR_NAME_FIRMWARE_REVISION)) + "|" +
                   Param(DriveText(drive, ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION)));
    else
        AddAttributeRow(ATTR_NAME_FIRMWARE_REVISION, drive, section);
    // Paths, rotational speed, phy count and link rates are left out for drives of the non-RAID
    // type.
    if (!values.nonRaid) {
        AddDrivePathRows(drive, section);
        if (drive->HasAttribute(ATTR_NAME_ROTATIONAL_SPEED))
            AddRow(section, ATTR_NAME_ROTATIONAL_SPEED,
                   "STR_VALUE_ROTATIONAL_SPEED|" +
                       Param(drive->GetAttributeString(ATTR_NAME_ROTATIONAL_SPEED)));
        AddAttributeRow(ATTR_NAME_PHY_COUNT, drive, section);
        for (const char* rate :
             {ATTR_NAME_NEGOTIATED_LINK_RATE, ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE,
              ATTR_NAME_MAXIMUM_LINK_RATE})
            AddPhyRateRows(drive, section, rate);
    }
    AddCombinedTemperatureRow(drive, section);
    AddSsdWearRows(drive, section);
    AddExposedDriveRows(drive, controller, section);
    for (const char* name :
         {ATTR_NAME_WWID, ATTR_NAME_DRIVE_WRITE_CACHE_STATUS, ATTR_NAME_SANITIZE_ERASE_SUPPORTED})
        AddAttributeRow(name, drive, section);
    AddSanitizeLockRows(drive, section);
    if (DriveFlagTrue(controller, ATTR_NAME_BOOT_CONNECTOR_SUPPORTED))
        AddAttributeRow(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR, drive, section);
    AddSelfEncryptionRows(drive, controller, section);
    // The LUN count is shown only for a drive flagged as multi-actuator, even if the attribute
    // exists on others.
    if (drive->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE)) {
        AddAttributeRow(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE, drive, section);
        AddAttributeRow(ATTR_NAME_MULTI_ACTUATOR_LUN_COUNT, drive, section);
    }
    for (const char* name :
         {ATTR_NAME_PHYSICAL_DRIVE_OEM_ID_1_SKU, ATTR_NAME_PHYSICAL_DRIVE_OEM_ID_1_PART_NUMBER,
          ATTR_NAME_NVME_DRIVE_PCIE_SEGMENT, ATTR_NAME_NVME_DRIVE_PCIE_SLOT,
          ATTR_NAME_NVME_DRIVE_PCIE_BUS, ATTR_NAME_NVME_DRIVE_PCIE_DEVICE,
          ATTR_NAME_NVME_DRIVE_PCIE_FUNCTION})
        AddAttributeRow(name, drive, section);
    if (drive->HasAttribute(ATTR_NAME_NVME_MDTS_VALUE_KB))
        AddRow(section, ATTR_NAME_NVME_MDTS_VALUE_KB,
               "STR_KIB|" + Param(drive->GetAttributeString(ATTR_NAME_NVME_MDTS_VALUE_KB)));
    return section;
}

// Entry point. A negative level or a null drive gives an empty page, levels 0 to 2 give the header
// only, and level 3 and up add the main section and then the trailing ones. The null check here is
// what the builders above rely on, as they dereference the drive directly.
DetailsPage BuildPhysicalDriveDetails(Core::DevicePtr drive, std::int32_t level) {
    DetailsPage page;
    if (level < 0 || !drive) return page;
    const PhysicalDriveValues values = GetPhysicalDriveValues(drive);
    page.PushBack(BuildPhysicalDriveHeader(drive, values));
    // Returning here keeps the lower levels free of the controller lookup and of the LED read in
    // the main section.
    if (level < 3) return page;
    // The controller is whichever device the manager holds as master at this moment; it is not
    // looked up from the drive. The same pointer goes to the main and the trailing sections, so
    // both describe the drive against one controller.
    const Core::DevicePtr controller = KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    page.PushBack(BuildPhysicalDriveMainSection(drive, values, controller));
    AppendPhysicalDriveTrailingSections(drive, controller, page);
    return page;
}

}  // namespace KVTSAL
