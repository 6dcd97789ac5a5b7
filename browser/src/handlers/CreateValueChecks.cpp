// Value checks of the pages that create arrays, logical drives and spares, set up SSD caching and
// the array accelerator, and erase drives.

#include <cstdint>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/handlers/SubmittedChecks.h"
#include "browser/src/views/DriveLabels.h"

namespace KVTSAL {

namespace {

// Raises questions and errors about submitted name/value pairs and, for several operations,
// rewrites those pairs into the values passed on. CheckCreateValues at the end is the one entry:
// it picks a routine by operation id and hands it the shared SubmittedCheck c. The common shape,
// as in CheckCreateArray, is to ask while c.Check is set, return if something fired, and otherwise
// call BuildNothing and then add the values. CheckArrayAccelerator turns this round, building
// first and asking afterwards. The two erase checks just ask and build no values.
constexpr char kRaidAndCachePolicy[] = "STR_RAID_AND_CACHE_WRITE_POLICY";
// An array, not a pointer, so that sizeof kPolicyJoin - 1 is the length of the text (6); the split
// in CheckCreateCachingLogicalDrive depends on it.
constexpr char kPolicyJoin[] = "_WITH_";

// What a caching array switches off, as one list.
constexpr const char* kCachingDisabledFeatures[] = {
    "STR_WARNING_LUMBREL_DISABLED_FEATURES_1",  "HTML_BEGIN_UL",
    "STR_WARNING_LUMBREL_DISABLED_FEATURES_2",  "STR_WARNING_LUMBREL_DISABLED_FEATURES_3",
    "STR_WARNING_LUMBREL_DISABLED_FEATURES_4",  "STR_WARNING_LUMBREL_DISABLED_FEATURES_5",
    "STR_WARNING_LUMBREL_DISABLED_FEATURES_6",  "STR_WARNING_LUMBREL_DISABLED_FEATURES_7",
    "STR_WARNING_LUMBREL_DISABLED_FEATURES_8",  "STR_WARNING_LUMBREL_DISABLED_FEATURES_9",
    "STR_WARNING_LUMBREL_DISABLED_FEATURES_10", "STR_WARNING_LUMBREL_DISABLED_FEATURES_11",
    "STR_WARNING_LUMBREL_DISABLED_FEATURES_12", "HTML_END_UL"};

// compare clamps the count to the end of text, so a text shorter than the prefix compares unequal
// instead of throwing. An empty prefix matches every text.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Both erase checks branch on this: a pattern listed here gets the sanitize warnings, and another
// pattern gets just the ordinary erase warnings.
bool IsSanitizeErasePattern(const std::string& pattern) {
    return IsOneOfIds(pattern, {"ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE",
                                "ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE",
                                "ATTR_VALUE_ERASE_PATTERN_OVERWRITE"});
}

// A size in KiB as whole TiB.
std::string WholeTebibytes(std::uint64_t kib) {
    // One TiB is 2^30 KiB, so the shift divides and rounds down: 17179869184 KiB gives "16",
    // 1610612736 KiB (1.5 TiB) gives "1", and a size under one TiB gives "0".
    return Common::UInt64ToDecimal(kib >> 30);
}

// The controller above an array (its parent), when it is one.
Core::DevicePtr ControllerParent(const Core::DevicePtr& device) {
    // The device is tested before GetParent is called, so a page without a device ends up with a
    // null parent.
    const Core::DevicePtr parent = device ? device->GetParent() : Core::DevicePtr();
    // No device, no parent and a parent of another type all come back as null, which leaves
    // callers a single test to make before reading controller attributes.
    if (!parent || !parent->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return Core::DevicePtr();
    return parent;
}

void CheckCreateArray(SubmittedCheck& c) {
    // The drive ids arrive as one value joined with "|" in the first pair, whatever the name of
    // that pair.
    const IdList drives = SplitPipeList(c.ValueAt(0));
    // The five tests are independent, so one submission can collect several questions at once.
    if (c.Check) {
        if (HasMixedDriveSizes(drives)) c.Confirm("STR_WARNING_MIXED_CAP_CREATE");
        if (AnyPredictiveFailure(drives)) c.Confirm("STR_WARNING_SMART_DRIVE_EXPAND_MOVE");
        if (AnyExposedToOS(drives)) c.Confirm("STR_NOTE_DRIVE_EXPOSED_TO_OS");
        if (AnyBootTarget(drives)) c.Confirm("STR_WARNING_BOOT_DRIVE_IN_ARRAY");
        if (AnyMaskedFromHbaWithRis(drives)) c.Confirm("STR_WARNING_DRIVE_HAS_QUORVEX_CONFIG");
        // With a question pending no values are built. They are built when nothing was asked, or
        // when the routine runs with c.Check clear.
        if (c.Fired()) return;
    }
    c.BuildNothing();
    // Without drives there are no ids to pass on and nothing to derive an interface from, so the
    // list stays as BuildNothing left it.
    if (drives.Empty()) return;
    c.AddIds(drives);
    c.AddInterface(drives);
}

void CheckCreateArrayAndRaid0(SubmittedCheck& c) {
    const IdList drives = SplitPipeList(c.ValueAt(0));
    if (c.Check) {
        // Asked for every submission under check, with the number of drives as the note's
        // parameter: three drives give "STR_CONFIRM_CREATE_ARRAY_AND_RAID0|3".
        c.Confirm("STR_CONFIRM_CREATE_ARRAY_AND_RAID0|" + std::to_string(drives.Size()));
        if (AnyExposedToOS(drives)) c.Confirm("STR_NOTE_DRIVE_EXPOSED_TO_OS");
        if (AnyBootTarget(drives)) c.Confirm("STR_WARNING_BOOT_DRIVE_CREATE_ARRAY_RAID_0");
        if (AnySelfEncryptingDrive(drives)) c.Confirm("STR_WARNING_DATA_DRIVE_CONTAINS_SED");
        // No test of Fired is needed here, because the first question above is raised every time.
        return;
    }
    c.AddIds(drives);
}

void CheckManageSpares(SubmittedCheck& c) {
    // The pairs come in two layouts. With the rebuild mode first, the drives are in pair 1;
    // without it they are in pair 0.
    const bool modePair = c.NameAt(0) == "ATTR_NAME_SPARE_REBUILD_MODE";
    const IdList drives = SplitPipeList(c.ValueAt(modePair ? 1 : 0));
    if (c.Check) {
        // A failed drive is an error, not a question, and ends the check at once so that no
        // confirmation is offered next to it.
        if (AnyFailed(drives)) {
            c.Error("STR_WARNING_FAILED_SPARE");
            return;
        }
        // The size comparison with the array matters just for the roaming mode; for another mode,
        // or with no mode pair, it is not made.
        if (modePair && c.ValueAt(0) == "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING" &&
            HasDriveSizeMismatchWithArray(drives, c.Device))
            c.Confirm("STR_WARNING_ROAMING_SPARE_LARGER_SIZE");
        if (AnyPredictiveFailure(drives)) c.Confirm("STR_WARNING_SMART_DRIVE_SPARE");
        if (AnyExposedToOS(drives)) c.Confirm("STR_NOTE_DRIVE_EXPOSED_TO_OS");
        if (AnyBootTarget(drives)) c.Confirm("STR_WARNING_BOOT_DRIVE_IN_ARRAY");
        if (AnySelfEncryptingDrive(drives)) c.Confirm("STR_WARNING_SPARE_DRIVE_CONTAINS_SED");
        if (c.Fired()) return;
    }
    c.BuildNothing();
    // The mode goes ahead of the drive ids, in the order in which the page sent them. In the
    // layout without a mode, pair 0 holds the drives and must not be added as it stands.
    if (modePair) c.AddPair(0);
    c.AddIds(drives);
}

void CheckCreateLogicalDrive(SubmittedCheck& c) {
    if (c.Check) {
        // These keep their empty or zero start values when the page sends no matching pair, and
        // the comparisons further down then raise no question: neither the cache size nor the
        // volume limit can be below zero once unsigned.
        std::string method, raid, overprovisioning;
        std::int32_t groups = 0;
        std::int64_t fullStripe = 0, volume = 0;
        bool encryption = false;
        // One pass gathers the settings before any question is asked. The stripe branch uses the
        // raid and groups read so far, so the RAID and parity group pairs have to come before the
        // stripe pair in c.Pairs.
        for (const auto& [name, value] : c.Pairs) {
            if (name == "ATTR_NAME_PARITY_INITIALIZATION_METHOD") {
                method = value;
            } else if (name == "ATTR_NAME_RAID") {
                raid = value;
            } else if (name == "ATTR_NAME_PARITY_GROUP_COUNT") {
                groups = Common::StringToInt(value);
            } else if (name == "ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED") {
                overprovisioning = value;
            } else if (name == "ATTR_NAME_STRIPE_SIZE_KB") {
                // The full stripe is the stripe size times the number of drives that hold data at
                // this RAID level: a stripe of 256 KiB with RaidDataDriveCount returning 4 gives
                // 1024 KiB.
                fullStripe = Common::ParseInt64Value(value) *
                             RaidDataDriveCount(DataDriveCountOf(c.Device), raid,
                                                static_cast<std::uint16_t>(groups));
            } else if (name == "ATTR_NAME_VOLUME_SIZE_KB") {
                volume = Common::ParseInt64Value(value);
            } else if (name == "ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE" &&
                       value == "ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_TRUE") {
                encryption = true;
            }
        }
        // The limit is inclusive: 14 data drives pass, 15 raise the question, and just for RAID 5
        // and RAID 4.
        if (GetDataDriveIds(c.Device).Size() >= 15 &&
            (raid == "ATTR_VALUE_RAID_5" || raid == "ATTR_VALUE_RAID_4"))
            c.Confirm("STR_WARNING_MAX_PDRIVES");
        // The page has a separate rapid choice for levels without parity. Both spellings are
        // tested because the values are still those of the page; they are folded together when the
        // list is built below.
        if (method == "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID" ||
            method == "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID_NON_PARITY")
            c.Confirm("STR_WARNING_PARITY_INITIALIZING");
        if (overprovisioning == "ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_TRUE")
            c.Confirm("STR_WARNING_OVERPROVISIONING_OPTIMIZATION_ENABLED");
        // Null when the page's device does not sit directly under an array controller; the two
        // capacity questions below are then skipped.
        const Core::DevicePtr controller = ControllerParent(c.Device);
        if (controller && controller->HasAttribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB")) {
            const std::uint64_t cache = static_cast<std::uint64_t>(Common::ParseInt64Value(
                controller->GetAttributeString("ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB")));
            // A size of 0 counts as no limit to compare with. The casts put both sides in the same
            // unsigned type. With a cache of 1024 KiB, a full stripe of 2048 KiB asks, while one
            // of exactly 1024 KiB does not.
            if (cache != 0 && cache < static_cast<std::uint64_t>(fullStripe))
                c.Confirm("STR_WARNING_TRANSFORMATIONS_NOT_AVAILABLE");
        }
        if (controller && controller->IsAttributeTrue("ATTR_NAME_SSD_CACHING_SUPPORTED") &&
            controller->HasAttribute("ATTR_NAME_SSD_CACHING_MAX_CACHEABLE_DATA_VOLUME_SIZE_KB")) {
            const std::uint64_t most =
                static_cast<std::uint64_t>(Common::ParseInt64Value(controller->GetAttributeString(
                    "ATTR_NAME_SSD_CACHING_MAX_CACHEABLE_DATA_VOLUME_SIZE_KB")));
            // Again 0 means that there is nothing to compare, and a volume equal to the limit
            // passes. The limit, not the volume, goes into the note: 17179869184 KiB ends the text
            // with "|16".
            if (most != 0 && most < static_cast<std::uint64_t>(volume))
                c.Confirm("STR_WARNING_CREATE_LOGICAL_DRIVE_LUCACHE|" + WholeTebibytes(most));
        }
        // This looks at the drives the array already has, while the encryption question after it
        // depends on what the user chose on the page.
        if (ArrayHasSelfEncryptingDrive(c.Device))
            c.Confirm("STR_WARNING_LOGICAL_DRIVE_CONTAINS_SED");
        if (encryption) c.Confirm("STR_WARNING_MANAGED_SED_ENCRYPTION_ENABLE");
        if (c.Fired()) return;
    }
    c.BuildNothing();
    // The pairs keep their order and names; just some values are translated from what the page
    // offers to what the operation takes.
    for (const auto& [name, value] : c.Pairs) {
        // A copy, because the pairs are bound as const and stay as submitted. Three cases change
        // it: a stripe such as "256|1024" goes on as "256", and the two _NON_PARITY initialization
        // methods lose that suffix.
        std::string passed = value;
        if (name == "ATTR_NAME_STRIPE_SIZE_KB")
            // The stripe choice carries its full-stripe size after a "|": the stripe alone counts.
            passed = Common::Int32ToString(Common::StringToInt(value));
        else if (name == "ATTR_NAME_PARITY_INITIALIZATION_METHOD" &&
                 value == "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT_NON_PARITY")
            passed = "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT";
        else if (name == "ATTR_NAME_PARITY_INITIALIZATION_METHOD" &&
                 value == "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID_NON_PARITY")
            passed = "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID";
        c.Add(name, passed);
    }
}

void CheckCreateCachingArray(SubmittedCheck& c) {
    if (c.Check) {
        // The texts go into a single Confirm because the list opened by HTML_BEGIN_UL must be
        // closed by HTML_END_UL within the same note. Separate calls would split the markup.
        Common::vector<std::string> lines;
        for (const char* line : kCachingDisabledFeatures) lines.PushBack(line);
        c.Confirm(lines, "CONFIRM");
        // The question does not depend on the drives, so a submission under check stops here every
        // time and the values are built when c.Check is clear.
        return;
    }
    const IdList drives = SplitPipeList(c.ValueAt(0));
    c.BuildNothing();
    if (drives.Empty()) return;
    c.AddIds(drives);
    c.AddInterface(drives);
}

// The caching array of a caching logical drive page: the page's array, else the master's first.
Core::DevicePtr CachingArrayFor(const Core::DevicePtr& device, const Core::DevicePtr& master) {
    // An array is taken as it is, whatever its array type; the cache type is a condition just for
    // the search below the master.
    if (device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) return device;
    // The finder needs a device to start from, so without a master the answer is null, which the
    // caller tests for.
    if (!master) return Core::DevicePtr();
    Core::DeviceFinder finder(master);
    finder.AddAttribute(ATTR_NAME_ARRAY_TYPE, Core::AttributeValue(ATTR_VALUE_ARRAY_TYPE_CACHE));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

void CheckCreateCachingLogicalDrive(SubmittedCheck& c) {
    // The master can be null. It then counts as not version 1, and the battery question is
    // skipped.
    const Core::DevicePtr master = CheckMasterDevice();
    const bool version1 =
        master && master->GetAttributeString("ATTR_NAME_SSD_CACHING_VERSION") == "1";
    // This test runs with c.Check set or clear. The split further down relies on the join being
    // present in the value, so a confirmed submission has to pass it too.
    if (!version1) {
        // The page offers "<policy>_WITH_<level>": anything else is not a value of the page and
        // would reach the operation cut at the wrong place.
        for (const auto& [name, value] : c.Pairs)
            if (name == kRaidAndCachePolicy && value.find(kPolicyJoin) == std::string::npos) {
                c.Error("STR_ERROR_INVALID_PARAMS");
                return;
            }
    }
    if (c.Check) {
        if (!version1)
            for (const auto& [name, value] : c.Pairs) {
                if (name != kRaidAndCachePolicy) continue;
                // The prefix matches write-back with any RAID level. The question needs the
                // no-battery write cache to be enabled and the battery status to be something
                // other than OK.
                if (StartsWith(value, std::string(ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK) +
                                          kPolicyJoin) &&
                    master &&
                    master->AttributeEquals("ATTR_NAME_NO_BATTERY_WRITE_CACHE",
                                            "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED") &&
                    !master->AttributeEquals("ATTR_NAME_BATTERY_STATUS",
                                             "ATTR_VALUE_BATTERY_STATUS_OK"))
                    c.Confirm("STR_NOTE_SSD_CACHING_WRITEBACK_WITH_NO_BATTERY", "CONFIRMCRITICAL");
                // The whole value is compared here, so just write-back with RAID 0 matches. Such a
                // value can raise this question as well as the battery one above.
                if (value == std::string(ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK) + kPolicyJoin +
                                 "ATTR_VALUE_RAID_0")
                    c.Confirm("STR_NOTE_MODIFY_SSD_CACHING_WRITEBACK_RAID_0");
            }
        // The page may belong to the caching array itself or to another device, so the array is
        // looked up before its drives are tested.
        const Core::DevicePtr array = CachingArrayFor(c.Device, master);
        if (array && ArrayHasSelfEncryptingDrive(array))
            c.Confirm("STR_WARNING_LOGICAL_DRIVE_CONTAINS_SED");
        if (c.Fired()) return;
    }
    // Version 1 leaves before BuildNothing, so this routine neither splits nor replaces its pairs.
    if (version1) return;
    c.BuildNothing();
    for (const auto& [name, value] : c.Pairs) {
        if (name == kRaidAndCachePolicy) {
            // The combined choice becomes two pairs. For "A_WITH_B" join is 1, so the policy is
            // substr(0, 1), "A", and the level starts at 1 + 7 - 1 = 7, "B". The first join found
            // is the one that counts.
            const std::size_t join = value.find(kPolicyJoin);
            c.Add("ATTR_NAME_RAID", value.substr(join + sizeof kPolicyJoin - 1));
            c.Add("ATTR_NAME_CACHE_WRITE_POLICY", value.substr(0, join));
        } else {
            c.Add(name, value);
        }
    }
}

void CheckSsdCachingParameters(SubmittedCheck& c) {
    // A note is due just when write-back is being chosen under check. For another policy, or none,
    // the pairs stay as they were submitted.
    if (!c.Check || !c.HasPair("ATTR_NAME_CACHE_WRITE_POLICY") ||
        c.FirstValue("ATTR_NAME_CACHE_WRITE_POLICY") != "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK")
        return;
    // The caching drive refers to the logical drive it caches by number, so that drive has to be
    // found by comparing numbers.
    const std::int32_t lun = Common::StringToInt(
        c.Device ? c.Device->GetAttributeString("ATTR_NAME_CACHE_LUN") : std::string());
    // The search starts from the master device, not from c.Device, so it covers the logical drives
    // of all arrays below it. A drive without a number is passed over instead of being compared.
    for (const Core::DevicePtr& drive :
         DevicesBelow(CheckMasterDevice(), ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        if (drive->HasAttribute(ATTR_NAME_DRIVE_NUMBER) &&
            Common::ParseInt64Value(drive->GetAttributeString(ATTR_NAME_DRIVE_NUMBER)) == lun) {
            if (drive->AttributeEquals("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"))
                c.Confirm("STR_NOTE_MODIFY_SSD_CACHING_WRITEBACK_RAID_0");
            // The first drive with the number decides, whether or not it is RAID 0, and the search
            // ends.
            return;
        }
}

void CheckArrayAccelerator(SubmittedCheck& c) {
    // Counts the ids over all unique id pairs, not the pairs themselves: one pair holding "A|B"
    // adds 2.
    std::size_t ticked = 0;
    std::string noBattery;
    // Building comes before the c.Check test here, so the values are put together on every
    // submission, including one that then raises a question.
    c.BuildNothing();
    for (const auto& [name, value] : c.Pairs) {
        if (name == ATTR_NAME_UNIQUE_ID) {
            const IdList ids = SplitPipeList(value);
            ticked += ids.Size();
            c.AddIds(ids);
            // The ids have been added one by one, so the joined value must not go on as a pair as
            // well.
            continue;
        }
        // Remembered for the question at the end and still passed on by the next test. If the name
        // came twice, the last value would count.
        if (name == "ATTR_NAME_NO_BATTERY_WRITE_CACHE") noBattery = value;
        // Only attribute names reach the operation (the page's own control names do not).
        if (name.find("ATTR_NAME_") != std::string::npos) c.Add(name, value);
    }
    if (!c.Check) return;
    // The handle is kept in a local because offered points into the details it holds; it has to
    // outlive the use of that pointer.
    const OperationDetailsHandle fresh = c.Handler.GetOperationDetails();
    const OperationControl* offered =
        fresh ? fresh->FindControl(ATTR_NAME_UNIQUE_ID, false) : nullptr;
    // Ticking nothing is worth a question just when the page had drives to offer and the
    // controller reports no logical drive using the cache.
    if (offered && !offered->Values.Empty() && ticked == 0 && c.Device &&
        Common::StringToInt(c.Device->GetAttributeString("ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT")) ==
            0)
        c.Confirm("STR_WARNING_CACHE_RATIO_CANNOT_BE_CHANGED");
    // Both conditions are needed: the controller asks for the warning, and the user is switching
    // the no-battery write cache off.
    if (c.Device &&
        c.Device->AttributeEquals("ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING",
                                  "ATTR_VALUE_SSD_CACHING_NOBATTERY_WARNING_TRUE") &&
        noBattery == "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED")
        c.Confirm("STR_WARNING_DISABLE_NBWC", "CONFIRMCRITICAL");
}

void CheckEraseDrive(SubmittedCheck& c) {
    // A confirmed submission keeps its pairs as they were sent; nothing is rewritten.
    if (!c.Check) return;
    // Set directly instead of relying on Confirm, because a drive type other than the three tested
    // below raises no question of its own and would otherwise not hold the erase back.
    c.Status = "ConfirmNeeded";  // the first submission never runs at once
    const std::string pattern = c.ValueAt(0);
    const std::string type =
        c.Device ? c.Device->GetAttributeString(ATTR_NAME_DRIVE_TYPE) : std::string();
    // For an ordinary erase the drive's current use picks one warning: data, unassigned or spare.
    if (!IsSanitizeErasePattern(pattern)) {
        if (type == ATTR_VALUE_DRIVE_TYPE_DATA)
            c.Confirm("STR_WARNING_ERASE_APD", "CONFIRMCRITICAL");
        else if (type == ATTR_VALUE_DRIVE_TYPE_UNASSIGNED)
            c.Confirm("STR_WARNING_ERASE_UPD", "CONFIRMCRITICAL");
        else if (type == ATTR_VALUE_DRIVE_TYPE_SPARE)
            c.Confirm("STR_WARNING_ERASE_SPD", "CONFIRMCRITICAL");
        return;
    }
    // A sanitize pattern uses the unassigned drive text whatever the drive type is, followed by
    // the sanitize warning.
    c.Confirm("STR_WARNING_ERASE_UPD", "CONFIRMCRITICAL");
    c.Confirm("STR_WARNING_ERASE_SANITIZE", "CONFIRMCRITICAL");
    const IdList& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
    const char* noteType = "CONFIRM";
    Common::vector<std::string> lines;
    // A prefix match, so a pair name that continues after ATTR_NAME_ERASE_PATTERN counts too. The
    // test for an empty selection must come before selected[0] is read.
    if (StartsWith(c.NameAt(0), "ATTR_NAME_ERASE_PATTERN") && !selected.Empty()) {
        const Core::DevicePtr drive = CheckFindDevice(selected[0]);
        if (drive && drive->IsValid()) {
            // The whitelist flag is read from the page's device, while the label below is made
            // from the first selected drive. Without a page device the no-whitelist text is used.
            if (c.Device &&
                c.Device->AttributeEquals("ATTR_NAME_SANITIZE_WHITELISTED_DRIVE",
                                          "ATTR_VALUE_SANITIZE_WHITELISTED_DRIVE_TRUE")) {
                lines.PushBack("STR_WARNING_ERASE_SANITIZE_WHITELIST");
                noteType = "NOTE";
            } else {
                lines.PushBack("STR_WARNING_ERASE_SANITIZE_NO_WHITELIST_OEM");
            }
            lines.PushBack(GetPhysicalDriveSanitizeLabel(drive, pattern));
        }
    }
    c.Confirm(lines, noteType);
    // Unlike the label, this looks at every selected drive.
    if (AnyExposedToOS(selected)) c.Confirm("STR_NOTE_DRIVE_EXPOSED_TO_OS", "WARNING");
}

void CheckEraseDrives(SubmittedCheck& c) {
    if (!c.Check) return;
    // As in CheckEraseDrive, the status is set before any drive is examined, so it holds even when
    // no sanitize pattern was chosen.
    c.Status = "ConfirmNeeded";  // the first submission never runs at once
    c.Confirm("STR_WARNING_ERASE_MULTI_UPD", "CONFIRMCRITICAL");
    Common::vector<std::string> whitelisted, other;
    const bool sanitizeSupport = IsSanitizeSupportEnabled();
    // Pass 0 gathers the whitelisted drives and pass 1 the others. With sanitize support off just
    // pass 0 runs, so other stays empty and its note is not shown.
    for (int pass = 0; pass < (sanitizeSupport ? 2 : 1); ++pass)
        for (const auto& [name, value] : c.Pairs) {
            // Each group of drives has its own control for the erase type. Groups with an ordinary
            // pattern need no sanitize label.
            if (!StartsWith(name, "STR_SEL_ERASE_TYPE_GROUP") || !IsSanitizeErasePattern(value))
                continue;
            // The pair carries just the chosen pattern; the drives it applies to are listed on the
            // page's control of the same name.
            const OperationControl* group = c.Page.FindControl(name, false);
            if (!group) continue;
            for (const std::string& id :
                 SplitPipeList(group->GetOperationAttribute("CONTAINED_DEVICES"))) {
                const Core::DevicePtr drive = CheckFindDevice(id);
                if (!drive || !drive->IsValid()) continue;
                // The comparison is with FALSE, not with TRUE as in CheckEraseDrive, so a drive
                // for which it fails goes into the whitelisted group.
                const bool notListed =
                    drive->AttributeEquals("ATTR_NAME_SANITIZE_WHITELISTED_DRIVE",
                                           "ATTR_VALUE_SANITIZE_WHITELISTED_DRIVE_FALSE");
                if (pass == 0 && !notListed)
                    whitelisted.PushBack(GetPhysicalDriveSanitizeLabel(drive, value));
                else if (pass == 1 && notListed)
                    other.PushBack(GetPhysicalDriveSanitizeLabel(drive, value));
            }
        }
    // With no label gathered, the general multi-drive warning raised at the start stands alone.
    if (whitelisted.Empty() && other.Empty()) return;
    c.Confirm("STR_WARNING_ERASE_MUL_SANITIZE", "CONFIRMCRITICAL");
    // Each group gets one note, headed by its text and followed by one label per drive. Drives
    // that are not listed come first and need confirming; the whitelisted ones are shown as a
    // plain note.
    if (!other.Empty()) {
        Common::vector<std::string> lines;
        lines.PushBack("STR_WARNING_ERASE_MUL_SANITIZE_NO_WHITELIST_OEM");
        for (const std::string& label : other) lines.PushBack(label);
        c.Confirm(lines, "CONFIRM");
    }
    if (!whitelisted.Empty()) {
        Common::vector<std::string> lines;
        lines.PushBack("STR_WARNING_ERASE_MUL_SANITIZE_WHITELIST");
        for (const std::string& label : whitelisted) lines.PushBack(label);
        c.Confirm(lines, "NOTE");
    }
}

}  // namespace

// True means that the id belongs to this group, even if its routine asked and changed nothing.
// False tells the caller that c was left untouched.
bool CheckCreateValues(SubmittedCheck& c) {
    const std::string& id = c.Id();
    if (id == "OPERATION_WRITE_CREATE_ARRAY" || id == "OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY")
        CheckCreateArray(c);
    else if (id == "OPERATION_WRITE_CREATE_ARRAY_AND_RAID0")
        CheckCreateArrayAndRaid0(c);
    else if (id == "OPERATION_WRITE_MANAGE_SPARE_DRIVE")
        CheckManageSpares(c);
    else if (id == "OPERATION_WRITE_CREATE_LOGICAL_DRIVE")
        CheckCreateLogicalDrive(c);
    else if (id == "OPERATION_WRITE_CREATE_CACHING_ARRAY")
        CheckCreateCachingArray(c);
    else if (id == "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE")
        CheckCreateCachingLogicalDrive(c);
    else if (id == "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS")
        CheckSsdCachingParameters(c);
    else if (id == "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR")
        CheckArrayAccelerator(c);
    else if (id == "OPERATION_WRITE_ERASE_DRIVE")
        CheckEraseDrive(c);
    else if (id == "OPERATION_WRITE_ERASE_DRIVES")
        CheckEraseDrives(c);
    else
        return false;
    return true;
}

}  // namespace KVTSAL
