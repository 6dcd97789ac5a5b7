// The details page and list entry of a logical drive.
//
// The drive's controller is its parent's parent; the master device is the device manager's. Rows
// that read either are left out when there is none, and so are rows about a cache drive, a
// preferred path or a controller id that no device carries.

#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DetailsHelpers.h"
#include "browser/src/views/DisplayNames.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/SmallDetails.h"
#include "browser/src/views/StatusMessageKeys.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// Lengths of "ATTR_VALUE_CACHE_WRITE_POLICY" and "ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED".
constexpr std::size_t kPolicyPrefix = 29;
constexpr std::size_t kRequestedPolicyPrefix = 39;

// The drive number as shown: the text plus one, in 16 bits (65535 shows as 0).
std::string ShownDriveNumber(const std::string& text) {
    // The number starts at 0 before the parse, and the sum is cast back because adding 1 to an
    // unsigned short gives an int. A stored "2" is shown as "3".
    unsigned short number = 0;
    Common::ParseUInt16(number, text);
    return Common::UInt16ToString(static_cast<unsigned short>(number + 1));
}

// What the row builders share about one drive. BuildLogicalDriveDetails fills it once and passes
// it on by const reference. The drive is set by then, but the array, controller and master can
// each be null, so code that reads one of those tests it first.
struct LogicalDriveContext {
    Core::DevicePtr drive;
    // The drive's direct parent, whatever its type; the type is not checked when this is filled.
    Core::DevicePtr array;
    Core::DevicePtr controller;
    // Asked for the support flags and the device path. It comes from the device manager, not from
    // the drive's parents, so it need not be the same device as controller.
    Core::DevicePtr master;
    // True for a logical drive of the cache type. It changes the name, the section title and which
    // rows and sections appear.
    bool cache = false;
    // The raw attribute value, kept unformatted so that it can be compared with the
    // ATTR_VALUE_RAID constants.
    std::string raid;
    std::string size;
};

// Picks the string key for the drive's name; the first match wins, so a split-mirror backup is
// named as a backup even if it is also cached. The number is in-out: it arrives holding the
// drive's own number, and the cache case alone replaces it.
std::string LogicalDriveNameKey(const Core::DevicePtr& drive, bool cache, std::string& number) {
    if (drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                               ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP) ||
        drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                               ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN))
        return "STR_BACKUP_LDRIVE_NAME";
    if (drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                               ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
        return "STR_CACHED_LDRIVE_NAME";
    if (cache) {
        // A cache is numbered after the drive it serves, not after itself: with a primary LUN of
        // "0" it is shown as 1. With no primary LUN recorded the name carries a question mark.
        number = drive->HasAttribute(ATTR_NAME_PRIMARY_LUN)
                     ? ShownDriveNumber(drive->GetAttributeString(ATTR_NAME_PRIMARY_LUN))
                     : std::string("?");
        return "STR_ACTIVE_CACHE_LDRIVE_NAME";
    }
    return "STR_LDRIVE_NAME";
}

// Builds the list entry, the one section that is present at every accepted level.
DetailsSection LogicalDriveEntry(const LogicalDriveContext& c) {
    const Core::DevicePtr& drive = c.drive;
    // Not const, and computed before the key, because LogicalDriveNameKey may overwrite it for a
    // cache drive.
    std::string number = ShownDriveNumber(drive->GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
    const std::string nameKey = LogicalDriveNameKey(drive, c.cache, number);
    KVTSAL_PRIVATE::StatusMessageSet messages;
    const std::string overlay = SubtreeStatusOverlay(drive, messages);
    // Either kind of protection is enough for the encryption icon: the logical drive's own
    // encryption, or a secured managed SED volume.
    const bool encrypted = drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                                  ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON) ||
                           drive->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED);
    DetailsSection entry = MakeSection(kSectionEntry);
    // Text after a bar is an argument to the string key, so a plain drive stored as number "2"
    // gives "STR_LDRIVE_NAME|3".
    AddRow(entry, "LABEL", nameKey + "|" + number);
    if (!c.cache) AddRow(entry, "RAID_LEVEL", Param(c.raid));
    AddRow(entry, "SIZE", c.size);
    AddRow(entry, "ICON", "ICON_DATA_LOGICAL_DRIVE");
    AddRow(entry, "ICON_OVERLAY_STATUS", overlay);
    if (encrypted) AddRow(entry, "ICON_OVERLAY_STATE", "ICON_OVERLAY_STATE_ENCRYPTION");
    if (drive->AttributeEquals(ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE))
        AddRow(entry, "ICON_OVERLAY_INACTIVE_TASK", "ICON_OVERLAY_INACTIVE_TASK_QUEUED");
    AddRow(entry, "DEVICE_TYPE", kTypeLogicalDrive);
    return entry;
}

// Writes one status row. Statuses that stand for a running task are paired with the attribute that
// holds that task's progress; the rest go out as plain attributes.
void AddLogicalDriveStatusRow(const LogicalDriveContext& c, DetailsSection& section) {
    const Core::DevicePtr& drive = c.drive;
    const std::string status = drive->GetAttributeString(ATTR_NAME_STATUS);
    if (status == ATTR_VALUE_STATUS_EXPANDING) {
        AddStatusWithPercentRow(status, ATTR_NAME_EXPAND_PERCENT_COMPLETE, drive, section);
    } else if (status == ATTR_VALUE_STATUS_RPI_IN_PROGRESS) {
        AddStatusWithPercentRow(status, ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED, drive,
                                section);
    } else if (status == ATTR_VALUE_STATUS_RECOVERING) {
        // The recovering status is never shown under its own name. A drive that reports
        // fault-tolerance progress gets the more exact text with that percentage; otherwise the
        // row says rebuilding and uses the rebuild percentage.
        if (drive->HasAttribute(ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE))
            AddStatusWithPercentRow("GUI_VALUE_STATUS_RECOVERING_FAULT_TOLERANCE",
                                    ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE, drive,
                                    section);
        else
            AddStatusWithPercentRow(ATTR_VALUE_STATUS_REBUILDING,
                                    ATTR_NAME_REBUILD_PERCENT_COMPLETE, drive, section);
    } else if (status == ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION ||
               status == ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING) {
        // Encryption migration and rekeying take their progress from the expand percentage, the
        // same attribute an expansion uses.
        AddStatusWithPercentRow(status, ATTR_NAME_EXPAND_PERCENT_COMPLETE, drive, section);
    } else if (status == ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED) {
        // The message names the array. Without an array the argument is empty, but the bar stays,
        // so the string still receives its one argument.
        const std::string label =
            c.array ? Param(c.array->GetAttributeString(ATTR_NAME_ARRAY_LABEL)) : std::string();
        AddRow(section, ATTR_NAME_STATUS,
               std::string(ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED) + "|" + label);
    } else {
        AddAttributeRow(ATTR_NAME_STATUS, drive, section);
    }
}

// While initialization is in progress the row is built by hand so that it can include the
// percentage; in any other state the attribute is shown as it is.
void AddParityInitializationRow(const Core::DevicePtr& drive, DetailsSection& section) {
    if (!drive->AttributeEquals(ATTR_NAME_PARITY_INITIALIZATION_STATUS,
                                ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS)) {
        AddAttributeRow(ATTR_NAME_PARITY_INITIALIZATION_STATUS, drive, section);
        return;
    }
    // If the percentage is absent, the plain in-progress value is used rather than a text with a
    // hole in it.
    AddRow(section, ATTR_NAME_PARITY_INITIALIZATION_STATUS,
           drive->HasAttribute(ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE)
               ? "STR_PARITY_INITIALIZATION_IN_PROGRESS_PCT|" +
                     Param(drive->GetAttributeString(ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE))
               : std::string(ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS));
}

// The write policy, and the requested one when its policy word differs.
void AddWritePolicyRows(const Core::DevicePtr& drive, DetailsSection& section) {
    AddAttributeRow(ATTR_NAME_CACHE_WRITE_POLICY_STATUS, drive, section);
    // The status row already tells that the controller does not support the drive, so the current
    // policy is left out in that state.
    if (!drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER))
        AddAttributeRow(ATTR_NAME_CACHE_WRITE_POLICY, drive, section);
    // The two values begin with different prefixes, so comparing them whole would find a
    // difference every time. Cutting 29 and 39 characters leaves the policy words: if both end in
    // the same word, the requested row is left out. The two lengths must follow any change to
    // those value names.
    if (drive->HasAttribute(ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED) &&
        TextAfterPrefix(drive, ATTR_NAME_CACHE_WRITE_POLICY, kPolicyPrefix) !=
            TextAfterPrefix(drive, ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED, kRequestedPolicyPrefix))
        AddAttributeRow(ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED, drive, section);
}

// Takes the drive as a parameter instead of the context because it serves two pages: a cache's
// own, and that of a cached drive, which passes in its cache.
void AddCacheLineSizeRow(const Core::DevicePtr& drive, DetailsSection& section) {
    if (drive->HasAttribute(ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB))
        AddRow(section, ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB,
               "STR_KIB|" +
                   Param(drive->GetAttributeString(ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB)));
}

// The identity and layout rows of a drive that is not a cache; LogicalDriveDetailsSection writes a
// shorter set for caches itself.
void AddDataVolumeRows(const LogicalDriveContext& c, DetailsSection& section) {
    const Core::DevicePtr& drive = c.drive;
    AddAttributeRow(ATTR_NAME_DRIVE_TYPE, drive, section);
    AddAttributeRow(ATTR_NAME_LOGICAL_DRIVE_TYPE, drive, section);
    AddRow(section, ATTR_NAME_VOLUME_SIZE_KB, c.size);
    // These two levels are built from parity groups, so the row adds their count as a second
    // argument after the level.
    if (c.raid == ATTR_VALUE_RAID_50 || c.raid == ATTR_VALUE_RAID_60)
        AddRow(section, ATTR_NAME_RAID,
               "STR_RAID_WITH_NPG|" + c.raid + "|" +
                   Param(drive->GetAttributeString(ATTR_NAME_PARITY_GROUP_COUNT)));
    else
        AddAttributeRow(ATTR_NAME_RAID, drive, section);
    if (drive->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE) && !c.cache) {
        // One combined row needs all three values: 1000 cylinders, 255 heads and 63 sectors read
        // "1000 / 255 / 63". If one is missing, the three attributes are handled separately
        // instead.
        if (drive->HasAttribute(ATTR_NAME_CYLINDERS) && drive->HasAttribute(ATTR_NAME_HEADS) &&
            drive->HasAttribute(ATTR_NAME_SECTORS)) {
            AddRow(section, "ATTR_NAME_DRIVE_GEOMETRY",
                   Param(drive->GetAttributeString(ATTR_NAME_CYLINDERS)) + " / " +
                       Param(drive->GetAttributeString(ATTR_NAME_HEADS)) + " / " +
                       Param(drive->GetAttributeString(ATTR_NAME_SECTORS)));
        } else {
            for (const char* name : {ATTR_NAME_HEADS, ATTR_NAME_SECTORS, ATTR_NAME_CYLINDERS})
                AddAttributeRow(name, drive, section);
        }
    }
    AddStripeSizeRow(drive, section);
    for (const char* name : {ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, ATTR_NAME_DRIVE_ACCESS_NAME,
                             ATTR_NAME_LOGICAL_DRIVE_NAME})
        AddAttributeRow(name, drive, section);
    // A drive without an identifier gets the no-boot-volume value, which the next test rejects.
    // Without that test such a drive could match a controller whose boot setting holds the same
    // value, and be labelled a boot volume.
    const std::string volume = drive->HasAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER)
                                   ? drive->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER)
                                   : std::string(kNoBootVolume);
    if (volume != kNoBootVolume && c.controller &&
        c.controller->IsAttributeTrue(ATTR_NAME_BOOT_VOLUME_SUPPORTED)) {
        // Both settings are compared because one volume can be primary and secondary at once,
        // which has a text of its own. If neither matches there is no boot row.
        const bool primary =
            volume == c.controller->GetAttributeString(ATTR_NAME_BOOT_VOLUME_PRIMARY);
        const bool secondary =
            volume == c.controller->GetAttributeString(ATTR_NAME_BOOT_VOLUME_SECONDARY);
        if (primary || secondary)
            AddRow(section, "ATTR_NAME_LOGICAL_DRIVE_BOOT",
                   primary && secondary ? "ATTR_VALUE_LOGICAL_DRIVE_BOOT_PRIMARY_AND_SECONDARY"
                   : primary            ? "ATTR_VALUE_LOGICAL_DRIVE_BOOT_PRIMARY"
                                        : "ATTR_VALUE_LOGICAL_DRIVE_BOOT_SECONDARY");
    }
    AddDiskNameRows(drive, section);
    AddAttributeRow(ATTR_NAME_BACKUP_TIMESTAMP, drive, section);
}

void AddSurfaceScanCompletionRows(const Core::DevicePtr& drive, DetailsSection& section) {
    AddAttributeRow(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED, drive, section);
    AddAttributeRow(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETION_TIMESTAMP, drive, section);
    // A duration is shown when the drive reports one and its scan has completed; otherwise the two
    // rows above are all there is.
    if (!drive->HasAttribute(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS) ||
        !drive->IsAttributeTrue(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED))
        return;
    const int seconds = Common::StringToInt(
        drive->GetAttributeString(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS));
    // Splits the seconds into hours, minutes and seconds: 3725 gives 1, 2 and 5. Hours are not
    // carried into days, so 90000 gives 25, 0 and 0.
    AddRow(section, ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS,
           "STR_SURFACE_SCAN_DURATION|" + Common::Int32ToDecimal(seconds / 3600) + "|" +
               Common::Int32ToDecimal((seconds % 3600) / 60) + "|" +
               Common::Int32ToDecimal(seconds % 60));
}

// Builds the main section. Rows appear in the order they are added, so moving a call moves its row
// on the page.
DetailsSection LogicalDriveDetailsSection(const LogicalDriveContext& c) {
    const Core::DevicePtr& drive = c.drive;
    DetailsSection section =
        MakeSection(c.cache ? "STR_LUMBREL_DETAILS" : "STR_LOGICAL_DRIVE_DETAILS");
    // A cache's state leads the section when it is anything but good, and is left out when good.
    // Other drives get the state further down, whatever its value.
    if (c.cache && drive->HasAttribute(ATTR_NAME_LU_CACHE_STATE) &&
        !drive->AttributeEquals(ATTR_NAME_LU_CACHE_STATE, ATTR_VALUE_LU_CACHE_STATE_GOOD))
        AddRow(section, ATTR_NAME_LU_CACHE_STATE,
               Param(drive->GetAttributeString(ATTR_NAME_LU_CACHE_STATE)));
    AddLogicalDriveStatusRow(c, section);
    AddAttributeRow(ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR, drive, section);
    // The status row already reports parity initialization in this state, with its own percentage,
    // so a second row would repeat it.
    if (!drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS))
        AddParityInitializationRow(drive, section);
    AddAttributeRow(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, drive, section);
    AddAttributeRow(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE, drive, section);
    if (drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE,
                               ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_TRUE))
        AddAttributeRow(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP, drive,
                        section);
    // Whether the row applies is decided by the master device's setting, while the value shown is
    // the drive's.
    if (c.master && c.master->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED))
        AddAttributeRow(ATTR_NAME_MANAGED_SED_VOLUME_SECURED, drive, section);
    // A cache gets no accelerator section, so its write policy, RAID level and line size go here.
    // Other drives get policy rows through AddSsdCacheRows when the SSD cache is their
    // accelerator.
    if (c.cache) {
        AddWritePolicyRows(drive, section);
        AddAttributeRow(ATTR_NAME_RAID, drive, section);
        AddCacheLineSizeRow(drive, section);
    } else {
        AddAttributeRow(ATTR_NAME_LU_CACHE_STATE, drive, section);
    }
    // The no-op status means there is nothing to report about the volatile keys, so it gets no
    // row.
    if (!drive->AttributeEquals(
            ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS,
            ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_NO_OP))
        AddAttributeRow(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS, drive,
                        section);
    if (c.cache) {
        AddAttributeRow(ATTR_NAME_DRIVE_NUMBER, drive, section);
        AddAttributeRow(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, drive, section);
        AddRow(section, ATTR_NAME_VOLUME_SIZE_KB, c.size);
    } else {
        AddDataVolumeRows(c, section);
    }
    if (drive->IsAttributeTrue(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_IN_PROGRESS))
        AddAttributeRow(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_IN_PROGRESS, drive, section);
    // Support for completion times is read from the master device, not from the drive or its
    // parent controller.
    if (c.master &&
        c.master->IsAttributeTrue(ATTR_NAME_SURFACE_SCAN_DATE_TIME_COMPLETION_SUPPORTED))
        AddSurfaceScanCompletionRows(drive, section);
    return section;
}

// The device of that unique id anywhere in the device manager's tree.
Core::DevicePtr DeviceWithUniqueId(const std::string& id) {
    // An empty id gives null without a search, so callers may pass an id they failed to find and
    // test just the result.
    const Core::DevicePtr root = KVTSAL_PRIVATE::Globals().deviceManager.GetRootDevice();
    if (id.empty() || !root) return Core::DevicePtr();
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// Shows the state of the controller cache behind the drive. An enabled accelerator on the drive is
// not enough: the controller that owns the cache may have it disabled, and then its status is
// shown instead.
void AddControllerCacheRows(const LogicalDriveContext& c, DetailsSection& section) {
    const Core::DevicePtr& drive = c.drive;
    if (!drive->AttributeEquals(ATTR_NAME_ARRAY_ACCELERATOR,
                                ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED)) {
        AddAttributeRow(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, drive, section);
        return;
    }
    std::string controllerId;
    // The preferred path decides which controller is asked. The parent controller is used when the
    // association is absent, not when it exists but holds no device; in that case the id stays
    // empty and no row follows.
    if (drive->HasAssociation(ASSOCIATION_PREFERRED_PATH)) {
        const Common::shared_ptr<Core::DeviceAssociation> path =
            drive->GetAssociation(ASSOCIATION_PREFERRED_PATH);
        // The association and its range are checked before the first device is read, since
        // dereferencing the begin of an empty range is invalid.
        if (path && path->DevicesBegin() != path->DevicesEnd() && *path->DevicesBegin())
            controllerId = (*path->DevicesBegin())->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    } else if (c.controller) {
        controllerId = c.controller->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    }
    const Core::DevicePtr cacheOwner = DeviceWithUniqueId(controllerId);
    if (!cacheOwner) return;
    // The row keeps the accelerator's label but takes its value from the controller's cache
    // status.
    if (cacheOwner->AttributeEquals(ATTR_NAME_CACHE_STATUS,
                                    ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED) ||
        cacheOwner->AttributeEquals(ATTR_NAME_CACHE_STATUS,
                                    ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED))
        AddRow(section, GetAttributeLabel(ATTR_NAME_ARRAY_ACCELERATOR),
               cacheOwner->GetAttributeString(ATTR_NAME_CACHE_STATUS));
    else
        AddAttributeRow(ATTR_NAME_ARRAY_ACCELERATOR, drive, section);
}

void AddSsdCacheRows(const LogicalDriveContext& c, DetailsSection& section) {
    const Core::DevicePtr& drive = c.drive;
    AddWritePolicyRows(drive, section);
    AddAttributeRow(ATTR_NAME_CACHE_FLUSH_PROGRESS_PERCENT, drive, section);
    // The cache is looked up for a primary LUN that names its cache LUN. Other drives end here
    // with the policy and flush rows.
    if (!drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN) ||
        !drive->HasAttribute(ATTR_NAME_CACHE_LUN) || !c.controller)
        return;
    // The search starts at the drive's controller, so a logical drive with the same number under
    // another controller is not picked up.
    Core::DeviceFinder finder(c.controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    // Going through an int normalizes the text before the match. This is the stored number,
    // without the one that ShownDriveNumber adds for display.
    finder.AddAttribute(ATTR_NAME_DRIVE_NUMBER,
                        Core::AttributeValue(Common::Int32ToDecimal(
                            Common::StringToInt(drive->GetAttributeString(ATTR_NAME_CACHE_LUN)))));
    const Core::DevicePtr cacheDrive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (!cacheDrive) return;
    AddRow(section, "STR_LUMBREL_RAID", Param(cacheDrive->GetAttributeString(ATTR_NAME_RAID)));
    AddCacheLineSizeRow(cacheDrive, section);
    AddRow(section, ATTR_NAME_CACHE_LUN_SIZE, GetLogicalDriveSizeText(cacheDrive));
    // The statistics extend this section, so the result is not needed here; on a cache's own page
    // it decides whether a separate section is added.
    AddSsdCacheStatisticsRows(cacheDrive, section);
}

// Names the drive's accelerator and, for the two kinds that cache, adds their rows. A value
// outside the four known ones leaves the section without rows, and the caller still puts it on the
// page.
DetailsSection AcceleratorSection(const LogicalDriveContext& c) {
    DetailsSection section = MakeSection(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR);
    const std::string accelerator =
        c.drive->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR);
    const char* const key = "STR_LOGICAL_DRIVE_ACCELERATOR_SHORT";
    if (accelerator == ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_ALL_DISABLED) {
        AddRow(section, key, "STR_LOGICAL_DRIVE_ACCELERATOR_ALL_DISABLED_SHORT");
    } else if (accelerator == ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE) {
        AddRow(section, key, "STR_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE_SHORT");
        AddControllerCacheRows(c, section);
    } else if (accelerator == ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS) {
        AddRow(section, key, "STR_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS_SHORT");
    } else if (accelerator == ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE) {
        AddRow(section, key, "STR_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE_SHORT");
        AddSsdCacheRows(c, section);
    }
    return section;
}

// Adds everything after the list entry, in page order: details, accelerator or cache statistics,
// groups, device path, short summary.
void AppendLogicalDriveDetailSections(const LogicalDriveContext& c, DetailsPage& page) {
    const Core::DevicePtr& drive = c.drive;
    page.PushBack(LogicalDriveDetailsSection(c));
    if (drive->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE) && !c.cache)
        page.PushBack(AcceleratorSection(c));
    if (c.cache) {
        DetailsSection statistics = MakeSection("STR_LUMBREL_STATS");
        // The section joins the page if the call reports that it added statistics, so a cache
        // without any shows no empty heading.
        if (AddSsdCacheStatisticsRows(drive, statistics)) page.PushBack(statistics);
    }
    // Parity groups and mirror groups exclude each other, and a RAID level in neither list gets no
    // group section.
    if (c.raid == ATTR_VALUE_RAID_50 || c.raid == ATTR_VALUE_RAID_60) {
        DetailsSection groups = MakeSection("STR_PARITY_GROUPS");
        AddGroupAssignmentRows(ATTR_VALUE_TYPE_PARITY_GROUP, drive, groups);
        page.PushBack(groups);
    } else if (c.raid == ATTR_VALUE_RAID_1 || c.raid == ATTR_VALUE_RAID_10 ||
               c.raid == ATTR_VALUE_RAID_1TVL || c.raid == ATTR_VALUE_RAID_10TVL ||
               c.raid == ATTR_VALUE_RAID_1TRIPLE || c.raid == ATTR_VALUE_RAID_10TRIPLE) {
        DetailsSection groups = MakeSection("STR_MIRROR_GROUPS");
        AddGroupAssignmentRows(ATTR_VALUE_TYPE_MIRROR_GROUP, drive, groups);
        page.PushBack(groups);
    }
    DetailsSection path = MakeSection("STR_DEVICE_PATH");
    // The type is checked because GetControllerName is meant for array controllers; a master of
    // another type is left off the path.
    if (c.master && c.master->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        // GetControllerName fills all four variables, though the path uses the marketing label
        // alone.
        bool embedded = false;
        std::string location;
        std::string label;
        std::string marketingLabel;
        GetControllerName(c.master, embedded, location, label, marketingLabel);
        AddRow(path,
               Common::AppendSeparator(marketingLabel) +
                   c.master->GetAttributeString(ATTR_NAME_UNIQUE_ID),
               std::string());
    }
    // Path rows carry name and unique id together in the label and leave the value empty. The
    // section is added even when it has neither row.
    if (c.array)
        AddRow(path,
               Common::AppendSeparator(GetArrayDisplayName(c.array, true)) +
                   c.array->GetAttributeString(ATTR_NAME_UNIQUE_ID),
               std::string());
    page.PushBack(path);
    DetailsSection summary = MakeSection(kSectionLessInfo);
    AddAttributeRow(ATTR_NAME_RAID, drive, summary);
    AddLabelledAttributeRow("Disk Name", ATTR_NAME_DRIVE_ACCESS_NAME, drive, summary);
    page.PushBack(summary);
}

}  // namespace

// Entry point for a logical drive's page: it gathers the context once, adds the list entry, and
// adds the detail sections if the level asks for them.
DetailsPage BuildLogicalDriveDetails(Core::DevicePtr logicalDrive, std::int32_t level) {
    DetailsPage page;
    // A null drive or a negative level gives an empty page, which lets the code below use the
    // drive without further checks.
    if (!logicalDrive || level < 0) return page;
    LogicalDriveContext c;
    c.drive = logicalDrive;
    c.array = logicalDrive->GetParent();
    // The array is tested first, since a drive without a parent has no grandparent to ask for.
    c.controller = c.array ? c.array->GetParent() : Core::DevicePtr();
    c.master = KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    c.cache = logicalDrive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                            ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE);
    c.raid = logicalDrive->GetAttributeString(ATTR_NAME_RAID);
    c.size = GetLogicalDriveSizeText(logicalDrive);
    page.PushBack(LogicalDriveEntry(c));
    // Levels 0 to 2 return the list entry alone; 3 and above return the full page.
    if (level >= 3) AppendLogicalDriveDetailSections(c, page);
    return page;
}

}  // namespace KVTSAL
