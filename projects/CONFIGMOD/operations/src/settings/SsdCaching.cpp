// An SSD-cache pair: its write policy and command limits changed, or the pair ended. The change
// starts from what the controller holds (LU_CACHE_SENSE read afresh): a value not given stays,
// and one that changes nothing sends nothing and says so.

#include <optional>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/settings/CacheKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace SsdCachingDetail {

namespace {

using PairConfigSense = SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>;

// Upper bound of both command limits: LimitArgument refuses anything above it and GetCapability
// publishes the same number as the maximum, so the two stay in step.
constexpr std::uint64_t kMaxUnitCommands = 64;
// The two destroy modes are passed as the first argument of SetSSDCacheDestroy; the visit of
// WriteDeleteSSDCaching picks one of them.
constexpr std::uint32_t kForcedDestroy = 2;
constexpr std::uint32_t kSafeDestroy = 3;

// Pairs the attribute text of a write policy with the number used in the controller's blocks. The
// same numbers are compared with the policy read from LU_CACHE_SENSE and written to
// LU_CACHE_CREATE, so a code must fit both.
struct PolicyRow {
    const char* text;
    std::uint8_t code;
};
// The codes start at 1, which leaves 0 free to mean that no policy was asked for. PolicyArgument
// and the fallback in SensePairSettings both depend on that.
constexpr PolicyRow kPolicies[] = {{ATTR_VALUE_CACHE_WRITE_POLICY_READONLY, 1},
                                   {ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH, 2},
                                   {ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK, 3}};

// True for either half of a pair, since the write policy and limits can be changed through the
// primary or the cache volume. The visit later works out which half it was given.
bool IsCachingVolume(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                 ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN) ||
           drive.AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                 ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN);
}

class WriteManageSSDCachingFilter : public Core::Filter {
public:
    // The tests form one else-if chain, so the first that fails gives the only reason. Conditions
    // of the controller come before those of the volume: a volume outside any pair on a version 1
    // controller is reported as unsupported, not as a non-caching volume.
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        using ConfigFilterShape::Fail;
        Core::FilterReturn answer;
        if (!device) return answer;
        const Core::DevicePtr controller = Schema::FindOwningAdapter(device);
        if (!controller) {
            ConfigFilterShape::FailMissingDevice(answer, "No owning controller");
            return answer;
        }
        // The busy and password tests count only while controller-managed SED is enabled; without
        // it those two attributes are not looked at.
        const bool managed = controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED);
        if (controller->AttributeEquals(ATTR_NAME_SSD_CACHING_VERSION, "1"))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                 "The SSD Caching version is 1 - cannot change the write policy");
        else if (managed && controller->IsAttributeTrue(ATTR_NAME_MANAGED_SED_CONTROLLER_BUSY))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_OPERATION_IN_PROGRESS,
                 "The Controller is busy with a managed SED operation");
        else if (managed && controller->IsAttributeTrue(
                                ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
                 "The Controller is waiting for the user to input the adapter password");
        else if (!IsCachingVolume(*device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_CACHING_VOLUME,
                 "The volume is not a primary or cache LUN");
        else if (!device->AttributeEquals(ATTR_NAME_LU_CACHE_STATE,
                                          ATTR_VALUE_LU_CACHE_STATE_GOOD) &&
                 !device->AttributeEquals(ATTR_NAME_LU_CACHE_STATE,
                                          ATTR_VALUE_LU_CACHE_STATE_FLUSHING))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK,
                 "The cache state is not good and is not flushing");
        return answer;
    }
};

class WriteDeleteSSDCachingFilter : public Core::Filter {
public:
    // Ending a pair is offered on the volume that carries the cache volume's number. A write-back
    // pair is refused unless its state says that the pair failed at power-up or that the cache
    // volume is offline; with any other policy the state is not looked at.
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        if (!device) return answer;
        if (!device->HasAttribute(ATTR_NAME_CACHE_LUN))
            ConfigFilterShape::Fail(answer,
                                    ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_CACHED_PRIMARY_VOLUME);
        else if (device->AttributeEquals(ATTR_NAME_CACHE_WRITE_POLICY,
                                         ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK) &&
                 !device->AttributeEquals(ATTR_NAME_LU_CACHE_STATE,
                                          ATTR_VALUE_LU_CACHE_STATE_PAIR_FAIL_AT_POWERUP) &&
                 !device->AttributeEquals(ATTR_NAME_LU_CACHE_STATE,
                                          ATTR_VALUE_LU_CACHE_STATE_CACHE_LUN_OFFLINE))
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_IS_WRITEBACK);
        return answer;
    }
};

// A command limit (0-64), held when not given; the argument status on a text it refuses (300 no
// longer wraps to 44).
std::optional<std::uint64_t> LimitArgument(const Core::DeviceOperation& op, const char* name,
                                           std::uint64_t held, Core::OperationReturn& result) {
    // Returning the held value for an absent argument lets the caller write both limits every time
    // without altering the one that was not named.
    if (!op.HasAttribute(name)) return held;
    const auto value = Settings::ParseArgumentNumber(op.GetAttributeString(name));
    // Out-of-range values are refused, not clamped: "64" passes and "65" does not. A number too
    // long for 64 bits saturates in the parser and so fails the same comparison. The empty case is
    // tested first because *value may not be read then.
    if (!value || *value > kMaxUnitCommands) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
        return std::nullopt;
    }
    return value;
}

// The requested write policy's code; 0 when none is asked for, empty (argument status set) for
// an unknown text.
std::optional<std::uint8_t> PolicyArgument(const Core::DeviceOperation& op,
                                           Core::OperationReturn& result) {
    // Zero and empty mean different things to the caller: with 0 it keeps the policy the pair
    // holds, while empty comes with a failed result and stops the write.
    if (!op.HasAttribute(ATTR_NAME_CACHE_WRITE_POLICY)) return std::uint8_t{0};
    for (const PolicyRow& row : kPolicies)
        if (op.AttributeEquals(ATTR_NAME_CACHE_WRITE_POLICY, row.text)) return row.code;
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_CACHE_WRITE_POLICY);
    return std::nullopt;
}

// The units of the pair a logical drive (number n) belongs to: the cache unit and the primary,
// and whether the drive is the cache unit; empty when it is in no pair the tree names.
struct PairUnits {
    // Unit number of the cache volume. It addresses both the LU_CACHE_SENSE read and the change
    // command, whichever half of the pair was visited.
    std::uint16_t cacheUnit = 0;
    std::uint16_t primary = 0;
    bool onCache = false;
};
// The visited drive supplies its own number and its attribute names the partner. With primary 2
// and cache unit 5, drive 2 gives {5, 2, false} and drive 5 gives {5, 2, true}. An association
// without the partner's number yields empty, so that no unit number is made up for it.
std::optional<PairUnits> PairOf(const Core::Device& drive, std::uint16_t n) {
    if (drive.AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                              ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN) &&
        drive.HasAttribute(ATTR_NAME_CACHE_LUN))
        return PairUnits{Common::StringToUInt16(drive.GetAttributeString(ATTR_NAME_CACHE_LUN)), n,
                         false};
    if (drive.AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                              ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN) &&
        drive.HasAttribute(ATTR_NAME_PRIMARY_LUN))
        return PairUnits{n, Common::StringToUInt16(drive.GetAttributeString(ATTR_NAME_PRIMARY_LUN)),
                         true};
    return std::nullopt;
}

// What the controller holds of a pair's settings (LU_CACHE_SENSE, read afresh): the write policy
// asked for (the one in force where none is stated) and the command limits.
struct PairSettings {
    std::uint64_t policy = 0;
    std::uint64_t maxWrite = 0;
    std::uint64_t maxRead = 0;
};
// Needs the cache unit's number, not the primary's, so PairOf has to come first. A failed command
// leaves its error in result and returns empty; callers must check before using the settings.
std::optional<PairSettings> SensePairSettings(Schema::LogicalDrive& drive, std::uint16_t cacheUnit,
                                              Core::OperationReturn& result) {
    SenseControllerCacheConfigSettings sense(cacheUnit);
    // Bypassing the cache matters because the caller compares these values with the requested
    // ones: an older answer could make a needed change look like no change.
    sense.SetBypassCache(true);
    if (!ExecuteAndReport(sense, &drive, result)) return std::nullopt;
    // This is a reference into the sense command's buffer, so it is valid only while that command
    // lives. The values are copied into settings before the function returns.
    const auto& held = sense.GetBuffer();
    const auto number = [&](const StructureCatalogue::FieldPlace& field) {
        return Schema::Field::Read(held.Bytes(), held.ByteSize(), field);
    };
    using StructureCatalogue::CatalogueField;
    PairSettings settings;
    settings.policy = number(CatalogueField<"LU_CACHE_SENSE", "bRequestedWritePolicy">());
    // A requested policy of 0 states none, so the policy in force stands in. If that byte is 0 as
    // well, policy stays 0 and the visit leaves the policy byte it copied from the drive
    // configuration.
    if (settings.policy == 0)
        settings.policy = number(CatalogueField<"LU_CACHE_SENSE", "bWritePolicy">());
    settings.maxWrite = number(CatalogueField<"LU_CACHE_SENSE", "bMaxWriteCommands">());
    settings.maxRead = number(CatalogueField<"LU_CACHE_SENSE", "bMaxReadCommands">());
    return settings;
}

}  // namespace

}  // namespace SsdCachingDetail

// ---- WriteManageSSDCaching ----

WriteManageSSDCaching::WriteManageSSDCaching() : Core::DeviceOperation(7) {}
WriteManageSSDCaching::~WriteManageSSDCaching() = default;

Common::shared_ptr<Core::Filter> WriteManageSSDCaching::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new SsdCachingDetail::WriteManageSSDCachingFilter());
}

// Builds one closed class for the policy and two open ones for the limits. A null device gives an
// empty root. For a paired logical drive this also sends a command to the controller, because the
// current limits come from there.
Common::shared_ptr<Core::Capability> WriteManageSSDCaching::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    const auto controller = Schema::FindOwningController(device);
    const std::string current = device->GetAttributeString(ATTR_NAME_CACHE_WRITE_POLICY);
    const auto node =
        Settings::NewClass(ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_INSTANCE_TYPE_STRING,
                           ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // Write-back is left out for caching version 1. A missing controller does not count as version
    // 1, so write-back is still listed then.
    if (!(controller && controller->AttributeEquals(ATTR_NAME_SSD_CACHING_VERSION, "1")))
        Settings::AddInstance(node, Core::AttributeValue(ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK),
                              false, current == ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK);
    Settings::AddInstance(node, Core::AttributeValue(ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH),
                          true, current == ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH);
    Core::CapabilitySubscriber::AddCapability(root, node);
    // The outstanding command limits of the unit, 0 (the firmware's own) to 64, current as the
    // controller holds them: the tree does not show them.
    std::optional<SsdCachingDetail::PairSettings> held;
    // A device that is not a logical drive gives null here; pair is then empty and nothing is read
    // from the controller.
    auto* drive = dynamic_cast<Schema::LogicalDrive*>(device.Get());
    if (const auto pair = drive ? SsdCachingDetail::PairOf(*drive, Schema::GetDriveNumber(*drive))
                                : std::nullopt) {
        // The status of this read is dropped on purpose: if it fails, held stays empty and the
        // capability is still returned, only without current limits.
        Core::OperationReturn ignored(ATTR_VALUE_STATUS_SUCCESS);
        held = SsdCachingDetail::SensePairSettings(*drive, pair->cacheUnit, ignored);
    }
    // What each class lists depends on the read. A held limit of 16 gives "16" as current and "0"
    // as default; a held limit of 0 gives a single "0" that is both; without a reading there is
    // only "0" as default.
    for (const char* name : {ATTR_NAME_MAX_LU_READ_COMMANDS, ATTR_NAME_MAX_LU_WRITE_COMMANDS}) {
        const auto limit = Settings::NewClass(name, ATTR_VALUE_INSTANCE_TYPE_BLOCK,
                                              ATTR_VALUE_INSTANCE_RANGE_OPEN);
        const std::uint64_t limitHeld = !held                                    ? 0
                                        : name == ATTR_NAME_MAX_LU_READ_COMMANDS ? held->maxRead
                                                                                 : held->maxWrite;
        // One instance of a value both current and default: a second would replace the first.
        if (held)
            Settings::AddInstance(limit, Core::AttributeValue(std::to_string(limitHeld)),
                                  limitHeld == 0, true);
        if (!held || limitHeld != 0)
            Settings::AddInstance(limit, Core::AttributeValue(std::string("0")), true, false);
        Settings::SetLimits(limit, std::to_string(SsdCachingDetail::kMaxUnitCommands), "0");
        Core::CapabilitySubscriber::AddCapability(root, limit);
    }
    return root;
}

// Runs in a fixed order: check the arguments, read the drive configuration, find the pair, read
// its settings, compare, then build a full LU_CACHE_CREATE block and send it to the primary.
// Everything before the last step only reads, so an early return leaves the pair as it was.
Core::OperationReturn WriteManageSSDCaching::visit(Schema::LogicalDrive& drive) {
    using namespace SsdCachingDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // The arguments are checked before anything is sent; the limits are taken below, beside what
    // the pair holds.
    const auto policy = PolicyArgument(*this, result);
    // Only the status these two calls may set in result is used; the returned numbers are dropped,
    // and the 0 merely stands in for a held value not yet known.
    LimitArgument(*this, ATTR_NAME_MAX_LU_WRITE_COMMANDS, 0, result);
    LimitArgument(*this, ATTR_NAME_MAX_LU_READ_COMMANDS, 0, result);
    if (!result.IsSuccess()) return result;
    const std::uint16_t number = Schema::GetDriveNumber(drive);
    PairConfigSense sense(number);
    sense.SetBypassCache(true);
    // The outcome is not tested at once: result carries a failure down to the check after the
    // pair's settings are read, and that check keeps the configuration buffer from being used.
    ExecuteAndReport(sense, &drive, result);
    const std::optional<PairUnits> pair = PairOf(drive, number);
    if (!pair) result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, "");
    // What the pair holds: a value not given stays as it is, and asking for what it holds sends
    // nothing.
    std::optional<PairSettings> held;
    // The success test also guards pair: when PairOf found nothing, the argument status set just
    // above makes it false and pair is not dereferenced.
    if (result.IsSuccess()) held = SensePairSettings(drive, pair->cacheUnit, result);
    // A failed read and a drive in no pair end alike: the caller gets a fresh FAILED return in
    // place of the details collected in result.
    if (!result.IsSuccess() || !held) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
    const std::uint16_t cacheUnit = pair->cacheUnit;
    const std::uint16_t primary = pair->primary;
    const bool onCache = pair->onCache;
    // policy can be dereferenced because an unknown text already ended the visit at the first
    // success check.
    const std::uint64_t writePolicy = *policy != 0 ? *policy : held->policy;
    // The same texts passed the check above, so neither call can come back empty here, and both
    // limits are dereferenced below without another test.
    const auto maxWrite =
        LimitArgument(*this, ATTR_NAME_MAX_LU_WRITE_COMMANDS, held->maxWrite, result);
    const auto maxRead =
        LimitArgument(*this, ATTR_NAME_MAX_LU_READ_COMMANDS, held->maxRead, result);
    // All three values must match. With policy 3, write limit 0 and read limit 16 held, asking for
    // write-back and 16 reads sends nothing, while asking for 8 reads sends the block with 3, 0
    // and 8.
    if (writePolicy == held->policy && *maxWrite == held->maxWrite && *maxRead == held->maxRead)
        return Core::NothingChanged(STR_NOTE_NOTHING_CHANGED_SSD_CACHING);

    // Refers to the buffer inside sense, which therefore has to stay alive until the block has
    // been filled.
    const Schema::LogicalDrive::ConfigBuffer& config = sense.GetBuffer();
    SetSSDCacheChangeParameters::Buffer buffer(std::uint64_t{SetSSDCacheLUNTrait::kSize});
    const auto put = [&](const StructureCatalogue::FieldPlace& field, std::uint64_t value) {
        Schema::Field::Write(buffer.Bytes(), buffer.ByteSize(), field, value);
    };
    using StructureCatalogue::CatalogueField;
    // The change command carries a whole LU_CACHE_CREATE block, so settings that cannot be changed
    // here are copied from the drive's present configuration: the algorithm, the line size and the
    // warm depth.
    put(CatalogueField<"LU_CACHE_CREATE", "bCachingAlgorithm">(),
        GetConfigField<"bLUCacheCachingAlgorithm">(config));
    put(CatalogueField<"LU_CACHE_CREATE", "bWritePolicy">(),
        GetConfigField<"bLUCacheWritePolicy">(config));
    put(CatalogueField<"LU_CACHE_CREATE", "wPrimaryLUN">(), primary);
    put(CatalogueField<"LU_CACHE_CREATE", "dwCacheLineSizeBlocks">(),
        GetConfigField<"dwCacheLineSizeBlocks">(config));
    const auto& details = CatalogueField<"LOGICAL_DRIVE_CONFIG", "bLUCacheAlgorithmDetails">();
    // The warm depth is taken from the last byte of the algorithm details: a field at offset 100
    // with size 4 would give byte 103. A size of 0 would point before the field, and a short
    // buffer might not reach the byte; in both cases the copy is skipped.
    const std::uint64_t warmAt = details.offset + details.size - 1;
    if (details.size > 0 && warmAt < config.ByteSize())
        put(CatalogueField<"LU_CACHE_CREATE", "bWarmDepth">(), config.Bytes()[warmAt]);

    // Must come after the policy byte was copied from the configuration, since it overwrites it.
    // With 0, no policy is known from the request or the sense data, and the copied byte stays.
    if (writePolicy != 0) put(CatalogueField<"LU_CACHE_CREATE", "bWritePolicy">(), writePolicy);
    put(CatalogueField<"LU_CACHE_CREATE", "bMaxWriteCommands">(), *maxWrite);
    put(CatalogueField<"LU_CACHE_CREATE", "bMaxReadCommands">(), *maxRead);

    // The command goes out through the primary's device object, even when the visit came in on the
    // cache volume.
    Core::DevicePtr target = drive.GetSelf();
    if (onCache) {
        // Cleared before the search so that a primary not found in the tree ends in FAILED;
        // otherwise the command would go to the cache volume itself.
        target = Core::DevicePtr();
        const std::string primaryText = drive.GetAttributeString(ATTR_NAME_PRIMARY_LUN);
        for (const auto& candidate :
             Schema::FindLogicalDrives(Schema::FindOwningController(drive.GetSelf())))
            if (candidate->AttributeEquals(ATTR_NAME_DRIVE_NUMBER, primaryText)) {
                target = candidate;
                break;
            }
        if (!target) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
    }
    // A raw pointer into target, which keeps the drive alive until the command has been sent.
    auto* primaryDrive = dynamic_cast<Schema::LogicalDrive*>(target.Get());
    if (!primaryDrive) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
    SetSSDCacheChangeParameters change(buffer, cacheUnit);
    ExecuteAndReport(change, primaryDrive, result);
    return result;
}

// ---- WriteDeleteSSDCaching ----

WriteDeleteSSDCaching::WriteDeleteSSDCaching() : Core::DeviceOperation(7) {}
WriteDeleteSSDCaching::~WriteDeleteSSDCaching() = default;

Common::shared_ptr<Core::Filter> WriteDeleteSSDCaching::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new SsdCachingDetail::WriteDeleteSSDCachingFilter());
}

// The device is not consulted. Neither type is marked as default or current, although the visit
// uses the safe one when the argument is absent.
Common::shared_ptr<Core::Capability> WriteDeleteSSDCaching::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const auto node =
        Settings::NewClass(ATTR_NAME_CACHE_DESTROY_TYPE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                           ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    Settings::AddInstance(node, Core::AttributeValue(ATTR_VALUE_CACHE_DESTROY_TYPE_FORCED), false,
                          false);
    Settings::AddInstance(node, Core::AttributeValue(ATTR_VALUE_CACHE_DESTROY_TYPE_SAFE), false,
                          false);
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

Core::OperationReturn WriteDeleteSSDCaching::visit(Schema::LogicalDrive& drive) {
    using namespace SsdCachingDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // Without the cache volume's number the destroy would name logical drive 0.
    if (!drive.HasAttribute(ATTR_NAME_CACHE_LUN)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_CACHE_LUN);
        return result;
    }
    // A safe destroy writes the dirty lines to the primary first; it is the default, and a
    // forced one (dirty write-back data lost) is sent only when asked for.
    std::uint32_t mode = kSafeDestroy;
    if (HasAttribute(ATTR_NAME_CACHE_DESTROY_TYPE)) {
        if (AttributeEquals(ATTR_NAME_CACHE_DESTROY_TYPE, ATTR_VALUE_CACHE_DESTROY_TYPE_FORCED)) {
            // Only the exact forced text leads here; a text that is neither forced nor safe is
            // refused below before any command is built, so a misspelling cannot start a destroy.
            mode = kForcedDestroy;
        } else if (!AttributeEquals(ATTR_NAME_CACHE_DESTROY_TYPE,
                                    ATTR_VALUE_CACHE_DESTROY_TYPE_SAFE)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_CACHE_DESTROY_TYPE);
            return result;
        }
    }
    // The visited drive is the primary, and its attribute names the cache unit to detach. With "5"
    // there and no type given, the command carries mode 3 and unit 5.
    SetSSDCacheDestroy destroy(
        mode, Common::StringToUInt16(drive.GetAttributeString(ATTR_NAME_CACHE_LUN)));
    ExecuteAndReport(destroy, &drive, result);
    return result;
}

}  // namespace Operations
