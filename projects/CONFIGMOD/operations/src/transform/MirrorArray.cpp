// OPERATION_WRITE_MIRROR_ARRAY (TransformOperations.h): an array of RAID 0 logical drives becomes
// RAID 1 (one data drive) or RAID 10 on as many new drives as it has data drives, either by an
// online transformation planned on its VirtualArray or by a temporary RAID 0 logical drive on the
// new drives joined to each logical drive (5Eh, bBreakUpFlags 2) under a free number. A join that
// fails takes its temporary logical drive away again.
#include <cstring>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/transform/MirrorSupport.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveConfig.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

Core::DevicePtr MirrorControllerOf(const Core::DevicePtr& array) {
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(array);
    if (!adapter) return adapter;
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The unassigned drives that may carry the mirror: the array's kind, block size and recording,
// on its side of the boot connector, not erasing, not locked, large enough, and not in
// predictive failure while predictive spare rebuild is on.
TransformDeviceList MirrorCandidates(const Core::DevicePtr& array,
                                     const Core::DevicePtr& controller) {
    TransformDeviceList kept;
    if (!array || !controller) return kept;
    const int placement = controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED)
                              ? (array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR) ? 0 : 1)
                              : 2;
    const auto need = static_cast<std::uint64_t>(Common::ParseInt64Value(
        array->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE)));
    const bool predictive = controller->AttributeEquals(
        ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
    for (const auto& drive : CollectCandidateDrives(array, true, true, true, placement, true)) {
        const std::string status = drive->GetAttributeString(ATTR_NAME_STATUS);
        bool skip = drive->AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                                           ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED) ||
                    (status == ATTR_VALUE_STATUS_PREDICTIVE_FAILURE && predictive);
        for (const char* s :
             {ATTR_VALUE_STATUS_NOT_SUPPORTED, ATTR_VALUE_STATUS_QUEUED_FOR_ERASE,
              ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_STATUS_ERASE_COMPLETED,
              ATTR_VALUE_STATUS_ERASE_FAILED, ATTR_VALUE_STATUS_ERASE_ABORTED})
            skip = skip || status == s;
        if (!skip &&
            Common::ParseUInt64Value(drive->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS)) >= need)
            kept.PushBack(drive);
    }
    return kept;
}

class FilterReMirrorFromOfflineLDSupported : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_SPLIT_MIRROR_NOT_SUPPORTED);
        auto* controller =
            dynamic_cast<Schema::ArrayController*>(Schema::FindOwningController(device).Get());
        if (controller && controller->IsSplitMirrorSupported()) answer.SetAvailability(true);
        return answer;
    }
};

class WriteMirrorArrayFilter : public Core::Filter {
public:
    explicit WriteMirrorArrayFilter(WriteMirrorArray* operation) : operation_(operation) {}

    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer;
        if (!array) {
            ConfigFilterShape::FailMissingDevice(answer, "No array");
            return answer;
        }
        Chain(answer, FilterIsDataLogicalDevice(), array);
        Chain(answer, FilterIsNotCaching(), array);
        Chain(answer, FilterControllerStatus(), array);
        Chain(answer, FilterOFAStatus(1), array);
        auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
        if (answer.IsAvailable() && (!schemaArray || schemaArray->GetLogicalDriveMap().IsEmpty()))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED);
        if (!answer.IsAvailable()) return answer;
        if (!array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
            !array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK);
        if (array->AttributeEquals(ATTR_NAME_STATUS,
                                   ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE);
        for (const auto& ld : Schema::FindLogicalDrives(array)) {
            if (!answer.IsAvailable()) break;
            if (!ld->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK);
            else if (!ld->AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_RAID_0);
        }
        if (!answer.IsAvailable()) return answer;
        Core::FilterReturn expand;
        if (!operation_->CheckExpandExisting(array, expand)) {
            Core::FilterReturn remirror;
            if (!operation_->CheckTempRemirror(array, remirror)) return expand;
        }
        const TransformCapability capability = operation_->GetCapability(array);
        if (capability->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON))
            Fail(answer, capability->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON).c_str());
        return answer;
    }

private:
    WriteMirrorArray* operation_;
};

const TransformCapability* DriveClassOf(const TransformCapability& root) {
    for (auto c = root->ChildrenBegin(); c != root->ChildrenEnd(); ++c)
        if ((*c)->AttributeEquals(ATTR_NAME_ATTRIBUTE_NAME, ATTR_NAME_UNIQUE_ID)) return &*c;
    return nullptr;
}

// Copies the catalogued bytes from first's offset to last's end from source to target.
void CopyConfigSpan(MirrorConfig& target, const MirrorConfig& source,
                    const StructureCatalogue::FieldPlace& first,
                    const StructureCatalogue::FieldPlace& last) {
    const std::uint64_t end = last.offset + last.size;
    if (end > target.ByteSize() || end > source.ByteSize() || first.offset >= end) return;
    std::memcpy(target.Bytes() + first.offset, source.Bytes() + first.offset,
                static_cast<std::size_t>(end - first.offset));
}

template <StructureCatalogue::FieldName Name>
void CopyConfigField(MirrorConfig& target, const MirrorConfig& source) {
    const auto& field = StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", Name>();
    CopyConfigSpan(target, source, field, field);
}

// The temporary RAID 0 logical drive t on the new drives with the source's geometry.
bool FillTemporaryDrive(const Core::DevicePtr& controller, const BMICDevice& transport,
                        const Core::DevicePtr& source, const MirrorConfig& sourceConfig,
                        std::uint16_t t, const PhysicalDriveMap& added, std::uint16_t blockSize,
                        MirrorConfig& config) {
    PutConfigField<"dwSignature">(config, MakeConfigTimestamp(t));
    PutConfigField<"wCPCPort">(config, 2);
    PutConfigField<"bDataDistributionMode">(config, 2);
    if (controller->HasAttribute(ATTR_NAME_PHYSICAL_DRIVE_COUNT))
        PutConfigField<"wPhysicalDrives">(
            config, controller->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_COUNT));
    PutConfigField<"wAssignedDrives">(config, added.CountSetBits());
    PutConfigField<"wFaultToleranceMode">(config, 0);
    CopyConfigField<"qwBigBlocksInLogicalDrive">(config, sourceConfig);
    PutConfigField<"wBlockSize">(config, blockSize);
    CopyConfigField<"logicalDriveParamTable">(config, sourceConfig);
    CopyConfigField<"wDistributionBlocks">(config, sourceConfig);
    CopyConfigField<"wOS">(config, sourceConfig);
    PutConfigField<"bParityDistributionMode">(config, 0);
    PutConfigField<"bParityShiftFactor">(config, 4);
    PutConfigBits(config, HiddenFlagField(), kHiddenFromHost, true);
    CopyConfigSpan(config, sourceConfig,
                   StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG",
                                                      "bKVTScratchPadConfigModMajorVer">(),
                   StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG",
                                                      "bKVTScratchPadVolumeAlignExponent">());
    CopyConfigField<"bScratchPad">(config, sourceConfig);
    PutConfigField<"bDriveTypeMixFlag">(config, 0);
    const std::uint64_t offset =
        Common::ParseUInt64Value(source->GetAttributeString(ATTR_NAME_DATA_OFFSET));
    if (offset < 0xFFFFFFFFull) {
        PutConfigField<"dwDataOffset">(config, offset);
    } else if (controller->IsAttributeTrue(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED)) {
        PutConfigField<"dwDataOffset">(config, 0xFFFFFFFFull);
        PutConfigField<"qwExtendedOffsetToData">(config, offset);
    } else {
        PutConfigField<"dwDataOffset">(config, offset & 0xFFFFFFFFull);
    }
    return PutAssignedDrives(transport, config, added);
}

}  // namespace

WriteMirrorArray::WriteMirrorArray() : Core::DeviceOperation(7) {}
WriteMirrorArray::~WriteMirrorArray() = default;

Common::shared_ptr<Core::Filter> WriteMirrorArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new WriteMirrorArrayFilter(const_cast<WriteMirrorArray*>(this)));
}

bool WriteMirrorArray::CheckExpandExisting(Core::DevicePtr array, Core::FilterReturn& answer) {
    Chain(answer, FilterTransformationCapable(), array);
    Chain(answer, FilterArrayTransformationCapable(), array);
    Chain(answer, FilterCacheStatus(false), array);
    return answer.IsAvailable();
}

bool WriteMirrorArray::CheckTempRemirror(Core::DevicePtr array, Core::FilterReturn& answer) {
    answer = FilterReMirrorFromOfflineLDSupported().Apply(array);
    if (!answer.IsAvailable()) return false;
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(array);
    const auto* transport = dynamic_cast<const BMICDevice*>(adapter.Get());
    if (transport && Schema::FindLogicalDrives(adapter).Size() >= transport->GetMaxLogicalDrives())
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MAX_LOGICAL_DRIVE_COUNT_REACHED);
    return answer.IsAvailable();
}

Common::shared_ptr<Core::Capability> WriteMirrorArray::GetCapability(Core::DevicePtr array) {
    TransformCapability root(new Core::Capability());
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    const Core::DevicePtr controller = array ? MirrorControllerOf(array) : array;
    const std::uint64_t n = schemaArray ? schemaArray->GetDataDriveMap().CountSetBits() : 0;
    const TransformCapability type = NewTransformTypeClass(ATTR_NAME_MIRROR_TYPE);
    const TransformCapability drives = NewDriveIdClass(n, n, 0);
    std::uint64_t offered = 0;
    for (const auto& drive : MirrorCandidates(array, controller)) {
        Core::CapabilitySubscriber::AddCapability(
            drives,
            NewTransformInstance(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID), false, false));
        ++offered;
    }
    if (!schemaArray || offered < n) {
        root->SetAttribute(
            ATTR_NAME_UNAVAILABLE_REASON,
            Core::AttributeValue(
                ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE));
        return root;
    }
    Core::FilterReturn expandAnswer, remirrorAnswer;
    const bool expand = CheckExpandExisting(array, expandAnswer);
    const bool remirror = CheckTempRemirror(array, remirrorAnswer);
    if (expand)
        Core::CapabilitySubscriber::AddCapability(
            type, NewTransformInstance(ATTR_VALUE_MIRROR_TYPE_EXPAND_EXISTING, true, false));
    if (remirror)
        Core::CapabilitySubscriber::AddCapability(
            type, NewTransformInstance(ATTR_VALUE_MIRROR_TYPE_TEMP_REMIRROR, !expand, false));
    Core::CapabilitySubscriber::AddCapability(root, type);
    Core::CapabilitySubscriber::AddCapability(root, drives);
    return root;
}

Core::OperationReturn WriteMirrorArray::visit(Schema::Array& array) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_UNIQUE_ID))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_UNIQUE_ID);
    if (!HasAttribute(ATTR_NAME_MIRROR_TYPE))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_MIRROR_TYPE);
    if (!result.IsSuccess()) return result;
    const Core::DevicePtr self = array.GetSelf();
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(self);
    const Core::DevicePtr controller = MirrorControllerOf(self);
    auto* transport = dynamic_cast<BMICDevice*>(controller.Get());
    if (!transport) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    const std::string type = GetAttributeString(ATTR_NAME_MIRROR_TYPE);
    const bool expand = type == ATTR_VALUE_MIRROR_TYPE_EXPAND_EXISTING;
    if (!expand && type != ATTR_VALUE_MIRROR_TYPE_TEMP_REMIRROR) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_MIRROR_TYPE);
        return result;
    }

    // Only drives the capability offers, each a physical drive below the adapter; the alignment
    // takes each one's native block size (a common multiple beyond 32 bits is refused).
    const TransformCapability capability = GetCapability(self);
    const TransformCapability* offered = DriveClassOf(capability);
    PhysicalDriveMap added(*transport);
    std::uint32_t alignment = self->GetAttributeAsUInt32(ATTR_NAME_ALIGNMENT_SIZE);
    for (const std::string& id : ChosenDriveIds(*this)) {
        const Core::DevicePtr device = FindPhysicalDriveById(adapter, id);
        auto* drive = dynamic_cast<Schema::PhysicalDrive*>(device.Get());
        if (!drive || !offered || !(*offered)->FindInstanceByValue(id) ||
            !AlignForDrive(alignment, device->GetAttributeAsUInt32(ATTR_NAME_NATIVE_BLOCK_SIZE))) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            return result;
        }
        added.SetBit(drive->GetDriveMapIndex());
    }
    const PhysicalDriveMap& data = array.GetDataDriveMap();
    if (added.CountSetBits() != data.CountSetBits()) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
        return result;
    }
    const bool secured = self->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
    const std::uint16_t blockSize =
        self->HasAttribute(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE)
            ? self->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE)
            : 512;
    const TransformDeviceList drives = LogicalDrivesByOffset(self);

    if (expand) {
        VirtualArray::Lease plan(self);
        bool noGroups = false;
        plan->AddDataDrives(added, noGroups, alignment);
        const char* level = added.CountSetBits() == 1 ? ATTR_VALUE_RAID_1 : ATTR_VALUE_RAID_10;
        for (const auto& ld : drives)
            plan->MigrateLogicalDrive(ld->GetAttributeAsUInt16(ATTR_NAME_DRIVE_NUMBER), level, 0,
                                      ld->GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE),
                                      std::string(), std::string());
        return plan->ApplyConfiguration(false, secured);
    }

    LogicalDriveMap used = UsedLogicalDriveNumbers(*transport, adapter);
    const std::uint64_t free = TakeFreeLogicalDriveNumber(used);
    if (free >= used.BitCapacity()) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    const auto t = static_cast<std::uint16_t>(free);
    PhysicalDriveMap both = PhysicalDriveMap::CopyFrom(data);
    both.Or(added);
    for (const auto& d : drives) {
        if (!result.IsSuccess()) break;
        const std::uint16_t number = Schema::GetDriveNumber(*d);
        MirrorConfig source, temporary;
        if (!SenseMirrorConfig(*transport, number, source, result) ||
            !SenseMirrorConfig(*transport, t, temporary, result))
            break;
        if (GetConfigField<"wAssignedDrives">(temporary) != 0) {
            result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
            break;
        }
        if (!FillTemporaryDrive(controller, *transport, d, source, t, added, blockSize,
                                temporary)) {
            result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
            break;
        }
        if (!SendMirrorConfig(controller, *transport, t, temporary, result)) break;
        PutConfigField<"wAssignedDrives">(source, both.CountSetBits());
        PutConfigField<"wFaultToleranceMode">(source, 2);
        PutConfigField<"bBreakUpFlags">(source, 2);
        PutConfigField<"dwOtherVolumeSignature">(source, 0);
        PutConfigField<"wOtherVolumeDriveNumber">(source, t);
        if (PutAssignedDrives(*transport, source, both) &&
            SendJoinSplit(*transport, number, source, result))
            continue;
        if (result.IsSuccess()) result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        // The temporary drive goes again; the join's failure stays the result.
        Core::OperationReturn undo(ATTR_VALUE_STATUS_SUCCESS);
        MirrorConfig left;
        if (SenseMirrorConfig(*transport, t, left, undo)) {
            PutConfigField<"wAssignedDrives">(left, 0);
            SendMirrorConfig(controller, *transport, t, left, undo);
        }
    }
    return result;
}

}  // namespace Operations
