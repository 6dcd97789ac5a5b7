// The array accelerator: the controller cache's read/write split, which logical drives use it,
// the no-battery write cache, waiting for cache room, and the large-write bypass threshold.

#include <cmath>
#include <cstdlib>

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/settings/CacheConfiguration.h"
#include "CONFIGMOD/operations/src/settings/CacheKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerState.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace ArrayAcceleratorDetail {

namespace {

using CapabilityPtr = Common::shared_ptr<Core::Capability>;
namespace Place = Schema::Field;

// Both masks belong to the cache configuration flags. ApplyCacheRequests changes each one by
// itself, and visit tests this one again after the requests are applied.
constexpr std::uint64_t kNoBatteryWriteCache = 0x02;
constexpr std::uint64_t kWaitForCacheRoom = 0x04;
// Both ends are allowed. They limit the argument in CheckArguments and are shown as the limits in
// the capability, where the maximum is also the default.
constexpr std::uint16_t kMinimumBypassThreshold = 1;
constexpr std::uint16_t kMaximumBypassThreshold = 65;

// A missing count is treated like a count of "0". The battery's condition is not looked at here;
// visit makes a stricter test of its own that also wants the status to be OK.
bool HasBattery(const Core::Device& controller) {
    return controller.HasAttribute(ATTR_NAME_BATTERY_PACK_COUNT) &&
           controller.GetAttributeString(ATTR_NAME_BATTERY_PACK_COUNT) != "0";
}

// True for a cache volume as well as for a volume being cached. The filter uses it to block the
// operation, and visit uses it to keep a write cache that would otherwise be turned into read
// cache.
bool HasCachingVolumes(const Core::DevicePtr& controller) {
    for (const auto& drive : Schema::FindLogicalDrives(controller))
        if (drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                   ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE) ||
            drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                   ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
            return true;
    return false;
}

// A whole decimal number in [minimum, maximum] (blanks around it allowed); empty otherwise.
std::optional<std::uint64_t> NumberWithin(const std::string& text, std::uint64_t minimum,
                                          std::uint64_t maximum) {
    // A text that is no number and a number out of range give the same empty result, so the caller
    // reports both as one invalid argument.
    const auto value = Settings::ParseArgumentNumber(text);
    if (!value || *value < minimum || *value > maximum) return std::nullopt;
    return value;
}

// A read share (0-100): a whole number, also written with a fraction of zeros as the command line
// passes it ("25.000000").
std::optional<std::uint64_t> ReadShareWithin(const std::string& text) {
    const std::size_t dot = text.find('.');
    // Without a point the text goes straight to the range check. With one, what follows it may
    // hold nothing but zeros: "25.000000" gives 25, "25.5" is refused, and "25." passes because
    // nothing follows the point.
    if (dot == std::string::npos) return NumberWithin(text, 0, 100);
    if (text.find_first_not_of('0', dot + 1) != std::string::npos) return std::nullopt;
    return NumberWithin(text.substr(0, dot), 0, 100);
}

// Reads a field straight from the status buffer, so it sees edits made earlier in the same
// operation. The no-battery check relies on this to judge the split just requested.
std::uint64_t CacheValue(const CacheStatusBuffer& status,
                         const StructureCatalogue::FieldPlace& field) {
    return Place::Read(status.Bytes(), status.ByteSize(), field);
}
void SetCacheValue(CacheStatusBuffer& status, const StructureCatalogue::FieldPlace& field,
                   std::uint64_t value) {
    Place::Write(status.Bytes(), status.ByteSize(), field, value);
}

// Decides whether the operation is offered and with which reason it is withheld. The checks run
// from the controller's abilities through its state to the single volumes, returning at the first
// failure so that its reason is the one shown.
class WriteManageArrayAcceleratorFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        using ConfigFilterShape::Fail;
        Core::FilterReturn answer;
        if (!device) return answer;
        const Core::DevicePtr controller = Schema::FindOwningController(device);
        if (!controller) {
            ConfigFilterShape::FailMissingDevice(answer, "No owning controller");
            return answer;
        }
        // Asked of the device the filter was given, whereas the battery and state checks below go
        // to its owning controller.
        if (!device->IsAttributeTrue(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_OPERATIONS_NOT_SUPPORTED,
                 "Cache Operations not supported - ATTR_NAME_CACHE_OPERATIONS_SUPPORTED == FALSE");
            return answer;
        }
        // All four conditions have to hold: the count is reported and is "0", the no-battery write
        // cache is on, and some volume is a cache or is cached.
        if (controller->GetAttributeString(ATTR_NAME_BATTERY_PACK_COUNT) == "0" &&
            controller->HasAttribute(ATTR_NAME_BATTERY_PACK_COUNT) &&
            controller->AttributeEquals(ATTR_NAME_NO_BATTERY_WRITE_CACHE,
                                        ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED) &&
            HasCachingVolumes(controller)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_TOLVEN_PRESENT_WITHOUT_BATTERY,
                 "Cannot change the array accel settings when Tolven is ON with no battery and "
                 "NBWC enabled",
                 "Replace or reconnect the battery");
            return answer;
        }
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), controller);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), controller);
        ConfigFilterShape::Chain(answer, FilterConfiguredController(), controller);
        // Stops here so that a volume-related reason below does not take the place of the one from
        // a state filter.
        if (!answer.IsAvailable()) return answer;
        bool selectable = false;
        // Stays true only while each volume seen so far bypasses the accelerator. It is read only
        // if no volume was selectable, and in that case the loop has gone through all of them.
        bool allBypass = true;
        for (const auto& drive : Schema::FindLogicalDrives(device)) {
            bool ioBypass = false;
            const bool canSelect = IsAcceleratorSelectable(*drive, ioBypass);
            allBypass = allBypass && ioBypass;
            if (drive->AttributeEquals(ATTR_NAME_STATUS,
                                       ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE,
                     "The array has a logical volume with a missing or misconnected cable.");
                return answer;
            }
            // One selectable volume is enough to offer the operation, so the search ends here.
            if (canSelect) {
                selectable = true;
                break;
            }
        }
        if (controller->IsAttributeTrue(ATTR_NAME_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE,
                 "The array has a logical volume with an abnormal volume state.");
            return answer;
        }
        if (!selectable) {
            // Tells apart two cases of "nothing to select": all volumes bypass the accelerator, or
            // at least one is unsuitable for another reason.
            if (allBypass)
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_BRISKLANE_ENABLED,
                     "Brisklane is enabled for all volumes on this controller");
            else
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                     "No cacheable volumes - ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA && "
                     "!ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN && "
                     "!ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS");
        }
        return answer;
    }
};

// Read share of a ratio text, truncated (0 for a text that is no ratio).
int ReadShare(const std::string& ratio) {
    double read = 0;
    double write = 0;
    ParseCacheRatio(ratio, read, write);
    return static_cast<int>(read);
}

// Offers the read share when it can be changed: no split cache, no caching volumes, cache
// operations supported, cache not disabled, and either a battery or the no-battery write cache
// enabled. If one of these is missing the class is left out altogether.
void AddReadPercentClass(const CapabilityPtr& root, const Core::DevicePtr& controller,
                         bool cacheDisabled) {
    const Core::Device& c = *controller;
    if (!c.AttributeEquals(ATTR_NAME_HAS_SPLITCACHE, ATTR_VALUE_HAS_SPLITCACHE_FALSE) ||
        ControllerHasCachingLogicalDrives(controller) ||
        !c.IsAttributeTrue(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED) || cacheDisabled ||
        !(HasBattery(c) || c.AttributeEquals(ATTR_NAME_NO_BATTERY_WRITE_CACHE,
                                             ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED)))
        return;
    // The limit is a share for writing, so the lowest read share is its complement: a write limit
    // of 75 percent gives a minimum read share of 25. The argument 2 is the same value
    // CheckedArguments uses for "no change requested".
    const int minimumRead = 100 - static_cast<int>(::GetDirEvizuRatioPercent(controller, 2));
    const int current = ReadShare(c.GetAttributeString(ATTR_NAME_CACHE_RATIO));
    // With no room for a write share and the controller already at 100 percent read, there is
    // nothing to choose and no class is added.
    if (minimumRead == 100 && current == 100) return;
    const std::string defaultRatio = c.HasAttribute(ATTR_NAME_DEFAULT_CACHE_RATIO)
                                         ? c.GetAttributeString(ATTR_NAME_DEFAULT_CACHE_RATIO)
                                         : std::string(ATTR_VALUE_CACHE_RATIO_100_0);
    // Brings the default into the range the controller can take now. With a minimum of 25, a
    // default of 10 is offered as 25, and a default of 50 stays.
    const int defaultRead = std::clamp(ReadShare(defaultRatio), minimumRead, 100);
    const auto node =
        Settings::NewClass(ATTR_NAME_CACHE_RATIO_READ_PERCENT, ATTR_VALUE_INSTANCE_TYPE_NUMERIC,
                           ATTR_VALUE_INSTANCE_RANGE_OPEN);
    node->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(std::int32_t{0}));
    node->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(std::int32_t{100}));
    node->SetAttribute(ATTR_NAME_WRITE_CACHE_RATIO_MINIMUM_VALUE,
                       Core::AttributeValue(std::int32_t{0}));
    node->SetAttribute(ATTR_NAME_WRITE_CACHE_RATIO_MAXIMUM_VALUE,
                       Core::AttributeValue(::GetDirEvizuRatioPercent(controller, 1)));
    // The step is 50 with the alternate algorithm, leaving 0, 50 and 100, and 5 otherwise. It is
    // information for the page; CheckArguments does not test a share against it.
    const bool alternate = c.AttributeEquals(ATTR_NAME_ALTERNATE_QBX_CACHE_ALGORITHM,
                                             ATTR_VALUE_ALTERNATE_QBX_CACHE_ALGORITHM_TRUE);
    node->SetAttribute(ATTR_NAME_CACHE_RATIO_INCREMENT,
                       Core::AttributeValue(static_cast<std::uint16_t>(alternate ? 50 : 5)));
    // A share that is both the current and the default one is one instance with both marks: a
    // second instance of the same value would replace the first, and the page would lose what
    // the controller has.
    Settings::AddInstance(node, Core::AttributeValue(std::to_string(current)),
                          current == defaultRead, true);
    // For a current share of 100 and a default of 25 there are two instances, "100" marked current
    // and "25" marked default.
    if (current != defaultRead)
        Settings::AddInstance(node, Core::AttributeValue(std::to_string(defaultRead)), true, false);
    Core::CapabilitySubscriber::AddCapability(root, node);
}

void AddDriveClass(const CapabilityPtr& root, const Core::DevicePtr& controller) {
    // Built directly because this class takes several devices at once and sets its own cardinality
    // and action, while the NewClass calls here pass just a name, a type and a range.
    const auto node = Common::shared_ptr<Core::Capability>(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_UNIQUE_ID),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_MULTIPLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_BOTH),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    for (const auto& drive : Schema::FindLogicalDrives(controller)) {
        bool ioBypass = false;
        // Volumes that cannot be selected are left out instead of shown as off.
        // IsAcceleratorSelectable also reports the bypass through its second argument, which is
        // not used here.
        if (!IsAcceleratorSelectable(*drive, ioBypass) ||
            !drive->HasAttribute(ATTR_NAME_ARRAY_ACCELERATOR))
            continue;
        const bool on = drive->AttributeEquals(ATTR_NAME_ARRAY_ACCELERATOR,
                                               ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED);
        // The same flag gives both marks, so the default selection is what the controller has at
        // the moment.
        Settings::AddInstance(node, drive->GetAttribute(ATTR_NAME_UNIQUE_ID), on, on);
    }
    Core::CapabilitySubscriber::AddCapability(root, node);
}

// Adds up to three independent classes, each behind its own support test. A disabled cache
// suppresses all of them.
void AddChoiceClasses(const CapabilityPtr& root, const Core::Device& c, bool cacheDisabled) {
    // Software RAID qualifies only with a cache board present; for other controllers the board is
    // not asked about.
    if (c.IsAttributeTrue(ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE) &&
        c.IsAttributeTrue(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED) &&
        (c.IsAttributeFalse(ATTR_NAME_IS_SOFTWARE_RAID) ||
         c.IsAttributeTrue(ATTR_NAME_CACHE_BOARD_PRESENT)) &&
        !cacheDisabled) {
        const bool on = c.AttributeEquals(ATTR_NAME_NO_BATTERY_WRITE_CACHE,
                                          ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED);
        const auto node =
            Settings::NewClass(ATTR_NAME_NO_BATTERY_WRITE_CACHE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                               ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        Settings::AddInstance(
            node, Core::AttributeValue(ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED), true, !on);
        Settings::AddInstance(node, Core::AttributeValue(ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED),
                              false, on);
        Core::CapabilitySubscriber::AddCapability(root, node);
    }
    if (!WriteSetCapabilityMask::Zem && c.HasAttribute(ATTR_NAME_WAIT_FOR_CACHE_ROOM) &&
        !cacheDisabled) {
        const bool on =
            c.AttributeEquals(ATTR_NAME_WAIT_FOR_CACHE_ROOM, ATTR_VALUE_WAIT_FOR_CACHE_ROOM_TRUE);
        const auto node =
            Settings::NewClass(ATTR_NAME_WAIT_FOR_CACHE_ROOM, ATTR_VALUE_INSTANCE_TYPE_STRING,
                               ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        Settings::AddInstance(node, Core::AttributeValue(ATTR_VALUE_WAIT_FOR_CACHE_ROOM_TRUE),
                              false, on);
        Settings::AddInstance(node, Core::AttributeValue(ATTR_VALUE_WAIT_FOR_CACHE_ROOM_FALSE),
                              true, !on);
        Core::CapabilitySubscriber::AddCapability(root, node);
    }
    if (c.IsAttributeTrue(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED) &&
        !cacheDisabled) {
        const auto node =
            Settings::NewClass(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE,
                               ATTR_VALUE_INSTANCE_TYPE_NUMERIC, ATTR_VALUE_INSTANCE_RANGE_OPEN);
        node->SetAttribute(ATTR_NAME_MAXIMUM_VALUE,
                           Core::AttributeValue(std::int32_t{kMaximumBypassThreshold}));
        node->SetAttribute(ATTR_NAME_MINIMUM_VALUE,
                           Core::AttributeValue(std::int32_t{kMinimumBypassThreshold}));
        const auto current = static_cast<std::uint32_t>(Common::StringToInt(
            c.GetAttributeString(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE)));
        // The maximum goes in first as the default. If the current threshold is 65 too, the second
        // instance has the same value and carries both marks, so the default mark is kept when it
        // replaces the first; for 20 the two stand side by side.
        Settings::AddInstance(node, Core::AttributeValue(std::uint32_t{kMaximumBypassThreshold}),
                              true, false);
        Settings::AddInstance(node, Core::AttributeValue(current),
                              current == kMaximumBypassThreshold, true);
        Core::CapabilitySubscriber::AddCapability(root, node);
    }
}

// The arguments checked before anything is sent: the read share (0-100), a ratio text, the
// no-battery flag and the bypass threshold (1-65). False with the argument status set.
struct CheckedArguments {
    // Either both are filled or neither is. A filled read share is what visit takes as a request
    // for a new split.
    std::optional<double> read, write;
    // 0 when the request turns the no-battery write cache on, 1 when it turns it off, 2 when it
    // does not mention it. The value is passed on to GetDirEvizuRatioPercent, so the write limit
    // fits the state being asked for.
    int noBatteryKind = 2;
    std::optional<std::uint16_t> threshold;
};

// Goes on after a refusal, so each kind of argument is checked; the return value is false if at
// least one was refused. Sends no command and does not ask whether the controller supports what is
// requested.
bool CheckArguments(const Core::DeviceOperation& op, CheckedArguments& out,
                    Core::OperationReturn& result) {
    bool valid = true;
    // The read percentage wins over a ratio text: when both are given, the ratio is neither used
    // nor checked.
    if (op.HasAttribute(ATTR_NAME_CACHE_RATIO_READ_PERCENT)) {
        // A share above 100 would give a negative write share; it is refused, not wrapped.
        const auto read =
            ReadShareWithin(op.GetAttributeString(ATTR_NAME_CACHE_RATIO_READ_PERCENT));
        if (!read) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_CACHE_RATIO_READ_PERCENT);
            valid = false;
        } else {
            out.read = static_cast<double>(*read);
            // The write share is the rest, so "25.000000" gives 25 and 75. A ratio text states
            // both parts instead, and they may add up to less than 100.
            out.write = 100.0 - *out.read;
        }
    } else if (op.HasAttribute(ATTR_NAME_CACHE_RATIO)) {
        double read = 0;
        double write = 0;
        // Negative parts and sums above 100 are refused, which keeps the write share between 0 and
        // 100. The size computation in visit depends on this.
        if (!ParseCacheRatio(op.GetAttributeString(ATTR_NAME_CACHE_RATIO), read, write) ||
            read < 0 || write < 0 || read + write > 100) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_CACHE_RATIO);
            valid = false;
        } else {
            out.read = read;
            out.write = write;
        }
    }
    if (op.HasAttribute(ATTR_NAME_NO_BATTERY_WRITE_CACHE)) {
        if (op.AttributeEquals(ATTR_NAME_NO_BATTERY_WRITE_CACHE,
                               ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED)) {
            out.noBatteryKind = 0;
        } else if (op.AttributeEquals(ATTR_NAME_NO_BATTERY_WRITE_CACHE,
                                      ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED)) {
            out.noBatteryKind = 1;
        } else {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_NO_BATTERY_WRITE_CACHE);
            valid = false;
        }
    }
    if (op.HasAttribute(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE)) {
        // Its leading number: the command line passes the units of 16 KiB written with "%f"
        // ("65.000000").
        auto threshold = Settings::ParseLeadingNumber(
            op.GetAttributeString(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE));
        // Resetting the value lets one test cover both a text without a number and a number out of
        // range. "65.000000" gives 65 and passes; 0 and 66 are refused.
        if (threshold &&
            (*threshold < kMinimumBypassThreshold || *threshold > kMaximumBypassThreshold))
            threshold.reset();
        if (!threshold) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE);
            valid = false;
        } else {
            out.threshold = static_cast<std::uint16_t>(*threshold);
        }
    }
    return valid;
}

// The drive below the controller with that unique identifier and its number.
std::optional<std::uint16_t> DriveNumberOf(const Core::DevicePtr& controller,
                                           const std::string& id) {
    // A volume with the right identifier but no drive number is passed over, because the map is
    // addressed by number. The caller gets an empty value if no volume fits.
    for (const auto& drive : Schema::FindLogicalDrives(controller))
        if (drive->AttributeEquals(ATTR_NAME_UNIQUE_ID, id) &&
            drive->HasAttribute(ATTR_NAME_DRIVE_NUMBER))
            return Common::StringToUInt16(drive->GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
    return std::nullopt;
}

// The request's cache flags and accelerator drives, in the order given, into status and
// enabled; true when it selects drives. A flag the firmware lacks, or a no-battery write cache
// turned off while the read share does not cover the unbacked memory, sets result.
bool ApplyCacheRequests(const Core::DeviceOperation& op, Schema::ArrayController& device,
                        CacheStatusBuffer& status, CacheConfigStatusCacheDisabledMap& enabled,
                        std::uint64_t total, unsigned shift, Core::OperationReturn& result) {
    const Core::DevicePtr controller = device.GetSelf();
    const auto& readSize = Place::CacheConfigStatus<"wReadCacheSize">();
    const auto& writeSize = Place::CacheConfigStatus<"wWriteCacheSize">();
    const auto& flagsField = Place::CacheConfigStatus<"bCacheConfigurationFlags">();
    const bool firmwareNoBattery =
        device.AttributeEquals(ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE,
                               ATTR_VALUE_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE_TRUE);
    bool selection = false;
    bool relativeStarted = false;
    // The entries are walked in order because a volume may be named more than once, and the last
    // entry for it then decides its bit.
    for (auto entry = op.AttributesBegin(); entry != op.AttributesEnd(); ++entry) {
        const Core::DeviceOperation::EnAction action = entry->first;
        const std::string& name = entry->second.first;
        const std::string value = entry->second.second.ToString();
        if (action == Core::DeviceOperation::ACTION_ABSOLUTE &&
            name == ATTR_NAME_WAIT_FOR_CACHE_ROOM) {
            // A controller without this attribute skips the entry silently, whereas an unsupported
            // no-battery flag below is reported as an invalid argument.
            if (!device.HasAttribute(ATTR_NAME_WAIT_FOR_CACHE_ROOM)) continue;
            std::uint64_t flags = CacheValue(status, flagsField);
            // A text that is neither of the two leaves the bit as it was sensed.
            if (value == ATTR_VALUE_WAIT_FOR_CACHE_ROOM_TRUE) flags |= kWaitForCacheRoom;
            if (value == ATTR_VALUE_WAIT_FOR_CACHE_ROOM_FALSE) flags &= ~kWaitForCacheRoom;
            SetCacheValue(status, flagsField, flags);
        } else if (action == Core::DeviceOperation::ACTION_ABSOLUTE &&
                   name == ATTR_NAME_NO_BATTERY_WRITE_CACHE) {
            if (!firmwareNoBattery) {
                result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                         ATTR_NAME_NO_BATTERY_WRITE_CACHE);
                continue;
            }
            // The flags are read again for each entry, so the wait flag and the no-battery flag
            // can both change in one request without losing the earlier edit.
            std::uint64_t flags = CacheValue(status, flagsField);
            if (value == ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED) {
                flags |= kNoBatteryWriteCache;
            } else if (value == ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED) {
                // Off only while the read share covers the memory no battery backs.
                const std::uint64_t unbacked =
                    CacheValue(status, Place::CacheConfigStatus<"wNonBatteryBackedMemorySize">());
                const std::uint64_t read = CacheValue(status, readSize);
                const std::uint64_t write = CacheValue(status, writeSize);
                // The sizes are those after the requested split. With 512 units unbacked of 1024,
                // a read size of 256 is refused and 512 is accepted. The check does not apply when
                // no memory at all is backed, or when both sizes are 0.
                if (unbacked != total && (read << shift) < (unbacked << shift) &&
                    (read != 0 || write != 0)) {
                    result = Core::OperationReturn::WithReason(
                        ATTR_VALUE_STATUS_FAILED,
                        ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_CACHE_RATIO);
                    // The flag stays untouched and the remaining entries are still processed, but
                    // the failed result keeps visit from sending the status.
                    continue;
                }
                flags &= ~kNoBatteryWriteCache;
            }
            SetCacheValue(status, flagsField, flags);
        } else if (name == ATTR_NAME_UNIQUE_ID) {
            // Set before the identifier is looked up, so an unknown volume still counts as a
            // selection and the map is written without a bit for it.
            selection = true;
            const auto number = DriveNumberOf(controller, value);
            // Relative entries add to or take from a starting set, which is marked once at the
            // first of them. Marking it again at a later entry could undo the bits changed in
            // between. Absolute entries do not ask for it.
            if ((action == Core::DeviceOperation::ACTION_RELATIVE_ON ||
                 action == Core::DeviceOperation::ACTION_RELATIVE_OFF) &&
                !relativeStarted) {
                relativeStarted = true;
                MarkAcceleratorEnabledDrives(controller, enabled, true);
            }
            if (!number) continue;
            if (action == Core::DeviceOperation::ACTION_ABSOLUTE ||
                action == Core::DeviceOperation::ACTION_RELATIVE_ON)
                enabled.SetBit(*number);
            else if (action == Core::DeviceOperation::ACTION_SECOND_GROUP ||
                     action == Core::DeviceOperation::ACTION_RELATIVE_OFF)
                enabled.ClearBit(*number);
        }
    }
    return selection;
}

// A selection leaves cache volumes off the accelerator, the volumes they cache on it and
// volumes that bypass it off.
void ApplyVolumeRoles(const Core::DevicePtr& controller,
                      CacheConfigStatusCacheDisabledMap& enabled) {
    for (const auto& drive : Schema::FindLogicalDrives(controller)) {
        if (!drive->HasAttribute(ATTR_NAME_DRIVE_NUMBER)) continue;
        const std::uint16_t n = Schema::GetDriveNumber(*drive);
        // The order of the tests matters. A volume that is cached by another is switched on before
        // the bypass is looked at, so it stays on even if it also bypasses the accelerator.
        if (drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                   ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE))
            enabled.ClearBit(n);
        else if (drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                        ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
            enabled.SetBit(n);
        else if (drive->HasAttribute(ATTR_NAME_ARRAY_ACCELERATOR) &&
                 drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR,
                                        ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS))
            enabled.ClearBit(n);
    }
}

}  // namespace

}  // namespace ArrayAcceleratorDetail

WriteManageArrayAccelerator::WriteManageArrayAccelerator() : Core::DeviceOperation(7) {}
WriteManageArrayAccelerator::~WriteManageArrayAccelerator() = default;

Common::shared_ptr<Core::Filter> WriteManageArrayAccelerator::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new ArrayAcceleratorDetail::WriteManageArrayAcceleratorFilter());
}

// Collects the classes from three helpers under one root. The device may be below the controller,
// since the owning controller is looked up first; without one the root stays empty.
Common::shared_ptr<Core::Capability> WriteManageArrayAccelerator::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace ArrayAcceleratorDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) return root;
    // Passed to the helpers for the read share and the choices, which add nothing when it is true.
    // The list of volumes is added regardless.
    const bool cacheDisabled = controller->IsAttributeTrue(ATTR_NAME_CACHE_DISABLED);
    AddReadPercentClass(root, controller, cacheDisabled);
    AddDriveClass(root, controller);
    AddChoiceClasses(root, *controller, cacheDisabled);
    return root;
}

// Works on one copy of the cache status: split, flags and volume map are edited in memory and go
// out in a single command, followed by the bypass threshold in a separate one. Refusals found
// before that command leave the controller unchanged.
Core::OperationReturn WriteManageArrayAccelerator::visit(Schema::ArrayController& device) {
    using namespace ArrayAcceleratorDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::DevicePtr controller = device.GetSelf();
    CheckedArguments args;
    if (!CheckArguments(*this, args, result)) return result;

    const bool splitRequested = args.read.has_value();
    // These two refusals concern the split alone. A request that changes flags or volumes without
    // a new ratio is still carried out on such a controller.
    if (splitRequested) {
        if (ControllerHasCachingLogicalDrives(controller)) {
            result = Core::OperationReturn::WithReason(
                ATTR_VALUE_STATUS_FAILED,
                ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_AVAILABLE_WITH_ZLLUMBREL);
            return result;
        }
        if (device.AttributeEquals(ATTR_NAME_HAS_SPLITCACHE, ATTR_VALUE_HAS_SPLITCACHE_TRUE)) {
            result = Core::OperationReturn::WithReason(
                ATTR_VALUE_STATUS_FAILED, ATTR_VALUE_OPERATION_FAILURE_REASON_HAS_SPLIT_CACHE);
            return result;
        }
    }
    CacheStatusSense sense;
    sense.SetBypassCache(true);
    if (!ExecuteAndReport(sense, &device, result)) return result;
    // Edited from here on, while the buffer inside sense keeps the original for the comparison
    // before the write.
    CacheStatusBuffer status = sense.GetBuffer();
    const auto& readSize = Place::CacheConfigStatus<"wReadCacheSize">();
    const auto& writeSize = Place::CacheConfigStatus<"wWriteCacheSize">();
    const auto& flagsField = Place::CacheConfigStatus<"bCacheConfigurationFlags">();
    const std::uint64_t total = CacheValue(status, Place::CacheConfigStatus<"wTotalMemorySize">());
    // The remainder keeps the shift between 0 and 31, since shifting a 64-bit value by 64 or more
    // is undefined in C++. The factor scales all sizes in the status alike.
    const unsigned shift = static_cast<unsigned>(
        CacheValue(status, Place::CacheConfigStatus<"bMemorySizeShiftFactor">()) % 32);

    if (splitRequested) {
        // Tested before the sizes are computed, against the limit for the no-battery state this
        // request asks for, not just the present one.
        if (*args.write > ::GetDirEvizuRatioPercent(controller, args.noBatteryKind)) {
            result = Core::OperationReturn::WithReason(
                ATTR_VALUE_STATUS_FAILED, ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_CACHE_RATIO);
            return result;
        }
        // The split the controller shows already keeps its sizes: computed again from the
        // shares they could come out a unit apart.
        const CacheRatio held = ComputeCacheRatio(status.Bytes(), status.ByteSize());
        // Both shares are rounded to whole percents for the comparison, so a request for 25 and 75
        // on a controller that shows 25 and 75 leaves the sizes alone.
        if (std::lround(*args.read) != held.readPercent ||
            std::lround(*args.write) != held.writePercent) {
            // Scales up, takes the share, truncates and scales back. With a total of 1000, a shift
            // of 4 and a write share of 25, 16000 gives 4000, and shifting back gives 250 for
            // writing and 750 for reading.
            const double scaled = static_cast<double>(total << shift) * *args.write / 100.0;
            const auto write =
                static_cast<std::uint16_t>(static_cast<std::uint64_t>(std::trunc(scaled)) >> shift);
            SetCacheValue(status, writeSize, write);
            // Reading gets the remainder, so what truncation cuts from the write size is not lost.
            // The write share is at most 100, so the subtraction cannot go below zero. A read
            // share of 0 stores a size of 0 instead of the remainder.
            SetCacheValue(status, readSize, *args.read > 0 ? total - write : 0);
        }
    }

    const bool firmwareNoBattery =
        device.AttributeEquals(ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE,
                               ATTR_VALUE_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE_TRUE);
    CacheConfigStatusCacheDisabledMap enabled(status);
    // The map is built from the status buffer, then emptied and marked anew before the request's
    // entries are applied to it.
    enabled.Reset();
    MarkAcceleratorEnabledDrives(controller, enabled, false);
    // Has to come after the split is in status, because switching the no-battery write cache off
    // is judged by the new sizes.
    const bool selection = ApplyCacheRequests(*this, device, status, enabled, total, shift, result);

    // A request for flags or the threshold alone leaves the volume map in the status as it was
    // sensed.
    bool writeMap = selection || splitRequested;
    if (selection) {
        // An explicit selection is corrected by the roles of the volumes. A new split without a
        // selection marks the volumes from the controller's state instead.
        ApplyVolumeRoles(controller, enabled);
    } else if (splitRequested) {
        MarkAcceleratorEnabledDrives(controller, enabled, true);
    }
    if (writeMap && result.IsSuccess() && !WriteAcceleratorMap(status, enabled))
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);

    // Without a usable battery, no-battery write cache or caching volumes the whole cache reads.
    const bool batteryOk =
        device.HasAttribute(ATTR_NAME_BATTERY_PACK_COUNT) &&
        device.GetAttributeString(ATTR_NAME_BATTERY_PACK_COUNT) != "0" &&
        device.AttributeEquals(ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_OK);
    // Reads the flag from the edited status, so switching the no-battery write cache off in this
    // request already counts. Firmware without the feature is taken as off whatever the bit says.
    const bool noBatteryOn =
        firmwareNoBattery && (CacheValue(status, flagsField) & kNoBatteryWriteCache) != 0;
    // For a total of 1000 split into 250 for reading and 750 for writing this gives 1000 and 0. It
    // also applies when the request did not mention the split, and it is skipped while the cache
    // is disabled.
    if (!batteryOk && !noBatteryOn && !HasCachingVolumes(controller) &&
        device.IsAttributeFalse(ATTR_NAME_CACHE_DISABLED) && CacheValue(status, writeSize) > 0) {
        SetCacheValue(status, writeSize, 0);
        SetCacheValue(status, readSize, total);
    }

    // What the controller holds already is not written again: the form submitted as it opened
    // sends nothing and says so.
    const bool cacheChanged = !Held::Same(
        status, writeMap ? HeldMapAsWritten(sense.GetBuffer(), controller) : sense.GetBuffer());
    // A refusal collected while the entries were applied ends here: the edited status is dropped
    // and not sent.
    if (result.IsSuccess() && cacheChanged) {
        CacheStatusSet set(status);
        ExecuteAndReport(set, &device, result);
        // Follows only a status that was written successfully; an unchanged one is not adjusted.
        if (result.IsSuccess()) AdjustCacheRatioToLimits(controller, device, result);
    }
    bool thresholdChanged = false;
    // On a controller without this support the threshold is skipped without an error, and the
    // operation may then end as unchanged. It is also skipped when the cache write failed.
    if (result.IsSuccess() && args.threshold &&
        device.IsAttributeTrue(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED)) {
        Settings::ParametersBuffer parameters;
        if (Settings::SenseParameters(device, parameters, result)) {
            // The threshold is one field of the whole parameter block, so the block is read,
            // changed in this field and written back only if it now differs from this copy.
            const Settings::ParametersBuffer sensed = parameters;
            Settings::WriteField(
                parameters,
                StructureCatalogue::CatalogueField<"CONTROLLER_PARAMETERS",
                                                   "dwBigBlockCacheLineBypassLimit">(),
                *args.threshold);
            thresholdChanged = !Held::Same(parameters, sensed);
            if (thresholdChanged) Settings::SetParameters(device, parameters, result);
        }
    }
    // Says "nothing changed" only when neither command was needed and nothing failed; a failure is
    // returned as it is.
    if (result.IsSuccess() && !cacheChanged && !thresholdChanged)
        return Core::NothingChanged(Settings::kSettingsKept);
    return result;
}

}  // namespace Operations
