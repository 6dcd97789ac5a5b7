// OPERATION_WRITE_MANAGE_SPARE_DRIVE (TransformOperations.h): the complete set of an array's
// spare drives and, where the controller has roaming spares, its spare rebuild mode. The
// controller keeps the spares in every logical drive's configuration, so each logical drive of
// the array is read (50h), given the new spare map and mode, and set again (51h); the data layout
// does not change. A logical drive whose configuration holds the spares and mode asked for
// already is not set again; when none needs it, nothing is sent and the result says so.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/create/BootVolumes.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/transform/HealArray.h"
#include "CONFIGMOD/operations/src/transform/SpareDrives.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/PartlyDone.h"
#include "VELDMOD/core/src/SubtreeText.h"
#include "VELDMOD/core/src/TypeSnapshot.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace {

using SpareConfigSense = SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>;
using SpareStatusSense = SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait>;
using SpareConfigSet = SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait>;
using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;
using MaintenanceReadKeys::ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_DATA_DRIVE;

// What a drive must be to serve an array as a spare: the one rule of the offer and the run.
struct SpareRule {
    // The array's smallest drive.
    std::uint64_t minBlocks = 0;
    std::string blockSize;
    // The drive types (ATTR_NAME_ARRAY_DRIVE) of the array's data drives, each once: a spare
    // stands in for a drive of its own type, so an array of mixed types takes each of them.
    std::vector<std::string> driveTypes;
    bool predictive = false;
};

struct SpareSettings {
    SpareRule rule;
    PhysicalDriveMap spareMap;
    bool roaming = false;
};

bool SparePredictive(const Core::DevicePtr& controller) {
    return controller->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                       ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
}

bool SpareRoamingSupported(const Core::DevicePtr& controller) {
    return controller->IsAttributeTrue(ATTR_NAME_ROAMING_SPARES_SUPPORTED);
}

bool ArrayHasSecuredVolume(const Core::DevicePtr& array) {
    const auto drives = Schema::FindLogicalDrives(array);
    return !drives.Empty() &&
           (*drives.Begin())->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED);
}

SpareRule SpareRuleOf(const Core::DevicePtr& array, const Core::DevicePtr& controller) {
    SpareRule rule;
    rule.minBlocks = array->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE);
    rule.blockSize = array->GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
    rule.predictive = SparePredictive(controller);
    const auto addType = [&rule](const std::string& type) {
        if (std::find(rule.driveTypes.begin(), rule.driveTypes.end(), type) ==
            rule.driveTypes.end())
            rule.driveTypes.push_back(type);
    };
    if (const auto data = array->GetAssociation(ASSOCIATION_DATA_DRIVE))
        for (auto it = data->DevicesBegin(); it != data->DevicesEnd(); ++it)
            if (*it) addType((*it)->GetAttributeString(ATTR_NAME_ARRAY_DRIVE));
    if (rule.driveTypes.empty()) addType(array->GetAttributeString(ATTR_NAME_ARRAY_DRIVE));
    return rule;
}

// Why drive cannot serve by the rule (SpareDriveUnfitReason); nullptr when it can.
const char* UnfitReason(const SpareRule& rule, const Core::Device& drive) {
    const std::string status = drive.GetAttributeString(ATTR_NAME_STATUS);
    if (!(status == ATTR_VALUE_STATUS_OK ||
          (status == ATTR_VALUE_STATUS_PREDICTIVE_FAILURE && !rule.predictive)))
        return ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_STATUS_NOT_OK;
    if (drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED) ||
        drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED) ||
        drive.AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                              ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED))
        return ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_SED;
    const std::string type = drive.GetAttributeString(ATTR_NAME_ARRAY_DRIVE);
    if (!drive.AttributeEquals(ATTR_NAME_BLOCK_SIZE, rule.blockSize) ||
        std::find(rule.driveTypes.begin(), rule.driveTypes.end(), type) == rule.driveTypes.end())
        return ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE;
    if (drive.GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS) < rule.minBlocks)
        return ATTR_VALUE_OPERATION_FAILURE_REASON_SPARE_DRIVE_SIZE_TOO_SMALL;
    return nullptr;
}

// The reason a current spare of the array is not offered again: its state alone (its type and
// size are the array's own choice, an earlier one).
bool StateUnfit(const char* reason) {
    return reason == ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_STATUS_NOT_OK ||
           reason == ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_SED;
}

// The controller's spare and unassigned drives in device order, found once per pass: the filter
// asks for them at every array. A pass reads before it evaluates the filters, so the drive types
// hold for the rest of it; a drive joining the controller gives a new list of its drives (and a
// command that is not a read drops the memo).
struct SpareDriveIndex {
    std::shared_ptr<const Core::TypeSnapshot::List> drives;
    std::vector<Core::DevicePtr> spareOrUnassigned;
    // Found in the tree alone: nothing excuses a difference.
    Common::Reuse::Made made;
};

const Common::Reuse::Fields<SpareDriveIndex, 1> kSpareDriveIndexFields = {{
    Core::DeviceListField<SpareDriveIndex, &SpareDriveIndex::spareOrUnassigned>(
        "spare and unassigned drives"),
}};

std::shared_ptr<const SpareDriveIndex> SpareDriveIndexOf(const Core::DevicePtr& controller) {
    auto drives = Core::TypeSnapshot::Of(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    Core::PassMemo::Reuse<SpareDriveIndex> memo(
        "spare drive index", controller, CommandCache::ChangeCountEverywhere(),
        [&](const SpareDriveIndex& known) { return known.drives == drives; },
        [&] { return "spare drives of " + controller->GetUniqueId(); });
    if (memo.Served()) return memo.Served();
    auto index = std::make_shared<SpareDriveIndex>();
    for (const Core::DevicePtr& drive : *drives)
        if (drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE) ||
            Schema::IsUnassignedDrive(drive))
            index->spareOrUnassigned.push_back(drive);
    index->drives = std::move(drives);
    return memo.Made(std::move(index), true, kSpareDriveIndexFields);
}

// Fills one drives class with the candidates the rule lets serve the array: its own spares
// (preselected unless smaller than its drives) whatever their type, other drives only by the rule.
// With firstOnly it stops at the first one offered: whether any is.
std::uint16_t AddSpareCandidates(const TransformDeviceList& candidates,
                                 const TransformCapability& drives, const SpareSettings& s,
                                 const Core::DevicePtr& array, const Core::DevicePtr& controller,
                                 bool dedicated, bool firstOnly) {
    std::uint16_t count = 0;
    for (const auto& drive : candidates) {
        if (firstOnly && count != 0) break;
        auto* physical = dynamic_cast<Schema::PhysicalDrive*>(drive.Get());
        if (!physical) continue;
        const char* unfit = UnfitReason(s.rule, *drive);
        const std::string uid = drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        const bool driveIsSpare =
            drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE);
        if (s.spareMap.IsBitSet(physical->GetDriveMapIndex())) {
            if (StateUnfit(unfit)) continue;
            // A spare serving several arrays cannot roam.
            const auto served = drive->GetAssociation(ASSOCIATION_SPARE_DRIVE);
            if (!dedicated && served && served->DeviceCount() > 1) continue;
            // One too small is offered, to be left out: chosen, the run refuses it.
            const bool preselected =
                unfit != ATTR_VALUE_OPERATION_FAILURE_REASON_SPARE_DRIVE_SIZE_TOO_SMALL;
            Core::CapabilitySubscriber::AddCapability(
                drives, NewTransformInstance(uid, preselected, preselected));
            ++count;
            continue;
        }
        if (unfit) continue;
        if (!dedicated && driveIsSpare) continue;
        if (dedicated && s.roaming && driveIsSpare &&
            drive->HasAssociation(ASSOCIATION_SPARE_DRIVE)) {
            const auto served = drive->GetAssociation(ASSOCIATION_SPARE_DRIVE);
            const Core::DevicePtr other =
                served && served->DeviceCount() != 0 ? *served->DevicesBegin() : Core::DevicePtr();
            if (other && other->AttributeEquals(ATTR_NAME_SPARE_REBUILD_MODE,
                                                ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING))
                continue;
            if (other && controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
                ArrayHasSecuredVolume(other) != ArrayHasSecuredVolume(array))
                continue;
        }
        Core::CapabilitySubscriber::AddCapability(drives, NewTransformInstance(uid, false, false));
        ++count;
    }
    if (count != 0) {
        drives->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM,
                             Core::AttributeValue(Common::UInt64ToString(count)));
        drives->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM, Core::AttributeValue("0"));
    }
    return count;
}

// The operation's capability on array (GetCapability); with firstOnly each drives class holds its
// first drive only: what the filter needs to know whether any drive is offered, without making
// the whole offer of a controller of a thousand free drives.
TransformCapability SpareCapabilityOf(const Core::DevicePtr& array, bool firstOnly) {
    TransformCapability root(new Core::Capability());
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    if (!schemaArray || !controller) return root;
    const TransformDeviceList candidates = SpareDriveCandidates(array, controller);
    SpareSettings s;
    s.rule = SpareRuleOf(array, controller);
    s.spareMap = PhysicalDriveMap::CopyFrom(schemaArray->GetSpareDriveMap());
    s.roaming = SpareRoamingSupported(controller);
    if (!s.roaming) {
        const TransformCapability drives = NewDriveIdClass(0, 0, 0);
        if (AddSpareCandidates(candidates, drives, s, array, controller, true, firstOnly) != 0)
            Core::CapabilitySubscriber::AddCapability(root, drives);
        return root;
    }
    const TransformCapability mode = NewTransformTypeClass(ATTR_NAME_SPARE_REBUILD_MODE);
    const bool isRoaming =
        array->AttributeEquals(ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING);
    const TransformCapability dedicatedMode =
        NewTransformInstance(ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED, true, !isRoaming);
    const TransformCapability roamingMode =
        NewTransformInstance(ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING, false, isRoaming);
    const TransformCapability dedicatedDrives = NewDriveIdClass(0, 0, 0);
    const std::uint16_t dedicatedCount =
        AddSpareCandidates(candidates, dedicatedDrives, s, array, controller, true, firstOnly);
    if (dedicatedCount != 0) {
        Core::CapabilitySubscriber::AddCapability(dedicatedMode, dedicatedDrives);
        Core::CapabilitySubscriber::AddCapability(mode, dedicatedMode);
    }
    std::uint16_t roamingCount = 0;
    Core::DeviceFinder raid0(array);
    raid0.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    raid0.AddAttribute(ATTR_NAME_RAID, Core::AttributeValue(ATTR_VALUE_RAID_0));
    if (s.rule.predictive || schemaArray->GetLogicalDriveMap().IsEmpty() ||
        !raid0.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)) {
        const TransformCapability roamingDrives = NewDriveIdClass(0, 0, 0);
        roamingCount =
            AddSpareCandidates(candidates, roamingDrives, s, array, controller, false, firstOnly);
        if (roamingCount != 0) {
            Core::CapabilitySubscriber::AddCapability(roamingMode, roamingDrives);
            Core::CapabilitySubscriber::AddCapability(mode, roamingMode);
        }
    }
    if (dedicatedCount != 0 || roamingCount != 0)
        Core::CapabilitySubscriber::AddCapability(root, mode);
    return root;
}

class WriteManageSpareDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer;
        const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
        Chain(answer, FilterIsDataLogicalDevice(false), array);
        if (!answer.IsAvailable()) return answer;
        auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
        if (!schemaArray || !controller) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR);
            return answer;
        }
        if (!array->HasAttribute(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE)) {
            answer.SetAvailability(false);
            return answer;
        }
        Chain(answer, FilterControllerStatus(), array);
        Chain(answer, FilterOFAStatus(1), array);
        Chain(answer, FilterSEDIssues(), array);
        if (!answer.IsAvailable()) return answer;
        const bool predictive = SparePredictive(controller);
        const auto predictiveAllows = [&] {
            return predictive && FilterConfiguredController().Apply(array).IsAvailable();
        };
        PhysicalDriveMap failedData = PhysicalDriveMap::CopyFrom(schemaArray->GetDataDriveMap());
        failedData.And(schemaArray->GetFailedDriveMap());
        if (array->AttributeEquals(ATTR_NAME_IS_ARRAY_TRANSFORMING,
                                   ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING);
        else if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
                 array->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                        ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_MIXED))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_MIXED_SED_AND_NON_SED,
                 "Arrays of mixed SED and non-SED drives cannot be modified.");
        else if (array->AttributeEquals(ATTR_NAME_STATUS,
                                        ATTR_VALUE_STATUS_HAS_LOGICAL_DRIVE_WITH_SED_QUAL_STATUS))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
        else if (schemaArray->GetDataDriveMap().CountSetBits() < 2 && !predictiveAllows())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ONE_PHYSICAL_DRIVE);
        else if (!schemaArray->GetLogicalDriveMap().IsEmpty() &&
                 !array->AttributeEquals(ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE,
                                         ATTR_VALUE_HAS_FAULT_TOLERANT_DRIVE_TRUE) &&
                 !predictive)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NEEDS_FAULT_TOLERANT_LOGICAL_DRIVE);
        else if (!failedData.IsEmpty())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_DATA_DRIVE);
        else if (array->AttributeEquals(ATTR_NAME_STATUS,
                                        ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE);
        else if (array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_HAS_ERASING_DRIVE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
        Chain(answer, FilterArrayLDStatus(), array);
        if (!answer.IsAvailable()) return answer;
        // Whether it offers any drive: the offer made up to its first drive of each kind.
        const auto capability = SpareCapabilityOf(array, true);
        if (!capability || capability->ChildCount() == 0)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ASSIGNABLE_SPARES_NOT_AVAILABLE);
        else if (!schemaArray->GetActiveSpareDriveMap().IsEmpty())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ACTIVE_SPARE);
        Chain(answer, FilterEncryptionCheckControllerLockout(), controller);
        Chain(answer, FilterAbnormalVolumeState(), array);
        return answer;
    }
};

// The logical drives given their new spares, each with its configuration as sensed before.
using SpareOriginals = std::vector<std::pair<std::uint16_t, Schema::LogicalDrive::ConfigBuffer>>;

// A logical drive's configuration holds exactly these spares and, with roaming spares, this mode.
bool HoldsSpares(BMICDevice& transport, const Schema::LogicalDrive::ConfigBuffer& config,
                 const PhysicalDriveMap& spares, bool roaming, std::uint32_t mode) {
    const LogicalDriveConfigSpareDriveMap held(transport, config);
    const std::uint64_t bits = std::max(held.BitCapacity(), spares.BitCapacity());
    for (std::uint64_t i = 0; i < bits; ++i)
        if (held.IsBitSet(i) != spares.IsBitSet(i)) return false;
    return !roaming || (GetConfigField<"bMoreUnitFlags">(config) & 1) == (mode & 1);
}

// One logical drive's configuration with the new spare map and mode: read, changed, set; kept
// (nothing sent, held set) when it holds them already. A logical drive that takes no new spares
// (takesNew false: RAID 0 without predictive rebuild) keeps only those it holds that stay chosen.
void WriteSpareConfiguration(Schema::Array& array, const Core::DevicePtr& controller,
                             BMICDevice& transport, std::uint16_t number,
                             const PhysicalDriveMap& chosen, bool takesNew, bool roaming,
                             std::uint32_t chosenMode, Core::OperationReturn& result,
                             SpareOriginals& written, bool& held) {
    SpareConfigSense sense(number);
    held = false;
    // The spares it holds are judged against the configuration read in this write.
    if (!Held::ReadInWrite(sense, array, result)) return;
    Schema::LogicalDrive::ConfigBuffer config = sense.GetBuffer();
    const Schema::LogicalDrive::ConfigBuffer original = config;
    PhysicalDriveMap spares(transport);
    const LogicalDriveConfigSpareDriveMap before(transport, original);
    for (std::uint64_t i = chosen.NextSetBit(0); i < chosen.BitCapacity();
         i = chosen.NextSetBit(i + 1))
        if (takesNew || before.IsBitSet(i)) spares.SetBit(i);
    const std::uint32_t effectiveMode = spares.IsEmpty() ? 0 : chosenMode;
    held = HoldsSpares(transport, original, spares, roaming, effectiveMode);
    if (held) return;
    LogicalDriveConfigDataDriveMap data(transport, config);
    data.WriteToStructure(config);
    LogicalDriveConfigSpareDriveMap spareMap(transport);
    spareMap.CopyForController(transport, spares);
    spareMap.WriteToStructure(config);
    if (roaming) {
        const std::uint64_t flags = GetConfigField<"bMoreUnitFlags">(config);
        PutConfigField<"bMoreUnitFlags">(config, (flags & ~std::uint64_t{1}) | (effectiveMode & 1));
    }
    Schema::LogicalDrive::InitLogicalDriveConfig(controller, transport, config);
    SpareStatusSense status(number);
    status.SetBypassCache(true);
    if (ExecuteAndReport(status, &array, result)) {
        const auto& sedFlags =
            StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_STATUS", "bManagedSEDVolumeFlags">();
        const std::uint64_t secured =
            Schema::Field::Read(status.GetBytes(), status.GetBufferSize(), sedFlags) & 1;
        const std::uint64_t flags = GetConfigField<"bConfigurationFlags">(config);
        PutConfigField<"bConfigurationFlags">(config,
                                              (flags & ~std::uint64_t{0x10}) | (secured << 4));
    }
    SpareConfigSet set(config, number);
    ExecuteAndReport(set, &array, result);
    if (result.IsSuccess()) written.emplace_back(number, original);
}

// A failure part-way gives the drives already written their former spares again, so the
// array's logical drives never keep different spare sets; a drive that cannot be put back is
// named in the result.
void UndoSpareConfiguration(Schema::Array& array, const SpareOriginals& written, std::size_t total,
                            Core::OperationReturn& result) {
    std::size_t kept = 0;
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
        Core::OperationReturn undo(ATTR_VALUE_STATUS_SUCCESS);
        SpareConfigSet back(it->second, it->first);
        if (!ExecuteAndReport(back, &array, undo) || !undo.IsSuccess()) ++kept;
    }
    if (kept > 0)
        Core::MarkPartlyDone(result, "STR_PARTLY_DONE_SPARES_CHANGED|" + std::to_string(kept),
                             "STR_PARTLY_DONE_SPARES_NOT_CHANGED|" + std::to_string(total - kept));
}

// The drives class of a capability (GetCapability) for the spare rebuild mode (1 roaming);
// empty when it offers no drive for it.
TransformCapability OfferedSpares(const TransformCapability& capability, bool roaming,
                                  std::uint32_t mode) {
    if (!capability) return TransformCapability();
    if (!roaming) return capability->FindCapability(ATTR_NAME_UNIQUE_ID);
    const TransformCapability modes = capability->FindCapability(ATTR_NAME_SPARE_REBUILD_MODE);
    const TransformCapability instance =
        modes ? modes->FindInstanceByValue(mode == 1 ? ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING
                                                     : ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED)
              : TransformCapability();
    return instance ? instance->FindCapability(ATTR_NAME_UNIQUE_ID) : TransformCapability();
}

}  // namespace

Common::shared_ptr<Core::Capability> WriteManageSpareDrive::GetCapability(
    Common::shared_ptr<Core::Device> array) {
    return SpareCapabilityOf(array, false);
}

TransformDeviceList SpareDriveCandidates(const Core::DevicePtr& array,
                                         const Core::DevicePtr& controller) {
    const std::string blockSize = array->GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
    const char* bootConnector = nullptr;
    if (controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED))
        bootConnector = array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR)
                            ? ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_TRUE
                            : ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_FALSE;
    const char* sedName = nullptr;
    const char* sedValue = nullptr;
    if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
        ArrayHasSecuredVolume(array)) {
        if (array->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                   ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_OPAL)) {
            sedName = ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL;
            sedValue = ATTR_VALUE_DRIVE_MANAGED_SED_IS_OPAL_TRUE;
        } else if (array->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                          ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_ENTERPRISE)) {
            sedName = ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE;
            sedValue = ATTR_VALUE_DRIVE_MANAGED_SED_IS_ENTERPRISE_TRUE;
        }
    }
    TransformDeviceList candidates, unassigned;
    // Each drive is tested as a finder with these criteria would test it: the attribute present
    // with an equal text, the drive still reached from the controller.
    const auto index = SpareDriveIndexOf(controller);
    for (const Core::DevicePtr& drive : index->spareOrUnassigned) {
        const bool spare =
            drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE);
        if (!spare && !Schema::IsUnassignedDrive(drive)) continue;
        if (!drive->AttributeEquals(ATTR_NAME_BLOCK_SIZE, blockSize) ||
            !Core::TypeSnapshot::IsReachedFrom(*drive, *controller))
            continue;
        if (spare) {
            candidates.PushBack(drive);
            continue;
        }
        if (bootConnector &&
            !drive->AttributeEquals(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR, bootConnector))
            continue;
        if (sedName && !drive->AttributeEquals(sedName, sedValue)) continue;
        unassigned.PushBack(drive);
    }
    for (const auto& drive : unassigned) candidates.PushBack(drive);
    return candidates;
}

const char* SpareDriveUnfitReason(const Core::DevicePtr& array, const Core::DevicePtr& drive) {
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    if (!controller || !drive) return ATTR_VALUE_OPERATION_FAILURE_REASON_SPARE_NOT_OFFERED;
    return UnfitReason(SpareRuleOf(array, controller), *drive);
}

WriteManageSpareDrive::WriteManageSpareDrive() : Core::DeviceOperation(7) {}
WriteManageSpareDrive::~WriteManageSpareDrive() = default;

Common::shared_ptr<Core::Filter> WriteManageSpareDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteManageSpareDriveFilter());
}

Core::OperationReturn WriteManageSpareDrive::visit(Schema::Array& schemaArray) {
    const Core::DevicePtr array = schemaArray.GetSelf();
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    auto* transport = dynamic_cast<BMICDevice*>(controller.Get());
    if (!transport) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    PhysicalDriveMap spares(*transport);
    const bool predictive = SparePredictive(controller);
    const bool roaming = SpareRoamingSupported(controller);
    std::uint32_t mode = schemaArray.GetSpareRebuildMode();
    for (auto it = AttributesBegin(); it != AttributesEnd(); ++it) {
        if (it->first != ACTION_ABSOLUTE || it->second.first != ATTR_NAME_SPARE_REBUILD_MODE)
            continue;
        const std::string text = it->second.second.ToString();
        if (text == ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED) mode = 0;
        if (text == ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING) mode = 1;
    }
    // The drives it takes are those its capability offers for the mode: one rule for the form,
    // the command line and the run.
    const TransformCapability offered = OfferedSpares(GetCapability(array), roaming, mode);
    const SpareRule rule = SpareRuleOf(array, controller);
    TransformDeviceList chosen;
    for (const std::string& id : ChosenDriveIds(*this)) {
        Core::DeviceFinder finder(controller);
        finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
        const Core::DevicePtr device = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        if (!device) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            break;
        }
        auto* drive = dynamic_cast<Schema::PhysicalDrive*>(device.Get());
        if (!drive)
            return Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR);
        // A data drive (of this array or another) would serve twice and lose its data.
        if (device->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA) ||
            schemaArray.GetDataDriveMap().IsBitSet(drive->GetDriveMapIndex())) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            break;
        }
        if (!offered || !offered->FindInstanceByValue(id)) {
            const char* unfit = UnfitReason(rule, *device);
            result = Core::OperationReturn::Failure(
                unfit ? unfit : ATTR_VALUE_OPERATION_FAILURE_REASON_SPARE_NOT_OFFERED);
            break;
        }
        // Offered and not preselected: a spare of the array smaller than its drives.
        if (device->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS) < rule.minBlocks) {
            result = Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_SPARE_DRIVE_SIZE_TOO_SMALL);
            break;
        }
        chosen.PushBack(device);
        spares.SetBit(drive->GetDriveMapIndex());
    }
    if (!result.IsSuccess()) return result;
    const std::uint32_t effectiveMode = spares.IsEmpty() ? 0 : mode;
    if (schemaArray.GetLogicalDriveMap().IsEmpty()) {
        schemaArray.SetSpareDriveMap(spares);
        schemaArray.SetSpareRebuildMode(effectiveMode);
    } else {
        Core::DeviceFinder finder(array);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
        Core::DeviceList drives;
        finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
        SpareOriginals written;
        std::size_t total = 0;
        std::size_t kept = 0;
        // Without predictive rebuild a RAID 0 logical drive takes no new spares; one it holds
        // from before (written while the mode was on, or by another tool) goes when the user
        // takes it away, or the array would keep it.
        for (const auto& ld : drives) {
            const bool takesNew =
                predictive || !ld->AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0);
            ++total;
            if (!result.IsSuccess()) continue;
            bool held = false;
            WriteSpareConfiguration(schemaArray, controller, *transport,
                                    Schema::GetDriveNumber(*ld), spares, takesNew, roaming,
                                    effectiveMode, result, written, held);
            if (held) ++kept;
        }
        // Every logical drive held the spares asked for: nothing was sent.
        if (result.IsSuccess() && total != 0)
            if (auto unchanged = Held::Unchanged(kept, total, STR_NOTE_NOTHING_CHANGED_SPARES))
                return *unchanged;
        if (!result.IsSuccess() && !written.empty())
            UndoSpareConfiguration(schemaArray, written, total, result);
        if (!result.IsSuccess()) {
            for (std::uint64_t i = 0; i < spares.BitCapacity(); ++i) {
                if (!spares.IsBitSet(i)) continue;
                const auto found = Schema::FindDescendantsMatching(
                    controller,
                    Core::Attribute(ATTR_NAME_TYPE,
                                    Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)),
                    Core::Attribute(ATTR_NAME_DEVICE_NUMBER,
                                    Core::AttributeValue(static_cast<std::uint16_t>(i))));
                if (found.Empty()) continue;
                (*found.Begin())->Refresh();
                const std::string qual =
                    (*found.Begin())->GetAttributeString(ATTR_NAME_DRIVE_SED_QUAL);
                if (qual == ATTR_VALUE_DRIVE_SED_QUAL_FAILED_LOCKING_ENABLED ||
                    qual == ATTR_VALUE_DRIVE_SED_QUAL_FAILED_RANGE_LENGTH_SET) {
                    result = Core::OperationReturn::Failure(
                        ATTR_VALUE_OPERATION_FAILURE_REASON_PD_SED_QUAL_FAILED);
                    break;
                }
            }
            return result;
        }
    }
    // Boot-volume entries are released only once the drives really are spares.
    if (controller->IsAttributeTrue(ATTR_NAME_BOOT_VOLUME_SUPPORTED)) {
        for (const auto& drive : chosen) {
            drive->SetAttribute(ATTR_NAME_DRIVE_TYPE,
                                Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_SPARE));
            ClearDriveBootVolume(controller, drive);
        }
    }
    if (controller->AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_MIXED) &&
        BusRescanSettings::AllowBusScans() && BusRescanSettings::AllowDiscoveryBusScans()) {
        if (auto* scsi = dynamic_cast<SCSIDevice*>(controller.Get())) scsi->RescanBus();
    }
    return result;
}

}  // namespace Operations
