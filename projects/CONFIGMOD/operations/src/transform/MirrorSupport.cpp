#include "CONFIGMOD/operations/src/transform/MirrorSupport.h"

#include <cstring>
#include <map>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/create/DeviceOrder.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using MirrorSenseCommand = SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>;
using MirrorSetCommand = SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait>;
using MirrorJoinSplitCommand = SetLogicalDriveCommand<JoinSplitLogicalDriveTrait>;

}  // namespace

bool SenseMirrorConfig(BMICDevice& transport, std::uint16_t number, MirrorConfig& config,
                       Core::OperationReturn& result) {
    MirrorSenseCommand sense(number);
    sense.SetBypassCache(true);
    sense.SetDoNotCache(true);
    if (!ExecuteAndReport(sense, &transport, result)) return false;
    config = sense.GetBuffer();
    return true;
}

bool SendJoinSplit(BMICDevice& transport, std::uint16_t number, const MirrorConfig& config,
                   Core::OperationReturn& result) {
    // The request is the whole configuration as read, extended maps included.
    MirrorJoinSplitCommand::Buffer request(
        std::max<std::uint64_t>(config.ByteSize(), JoinSplitLogicalDriveTrait::kSize));
    std::memset(request.Bytes(), 0, static_cast<std::size_t>(request.ByteSize()));
    std::memcpy(request.Bytes(), config.Bytes(), static_cast<std::size_t>(config.ByteSize()));
    MirrorJoinSplitCommand send(request, number);
    return ExecuteAndReport(send, &transport, result);
}

bool SendMirrorConfig(const Core::DevicePtr& controller, BMICDevice& transport,
                      std::uint16_t number, MirrorConfig& config, Core::OperationReturn& result) {
    // The configuration is not touched after an earlier failure.
    if (!result.IsSuccess()) return false;
    Schema::LogicalDrive::InitLogicalDriveConfig(controller, transport, config);
    MirrorSetCommand set(config, number);
    return ExecuteAndReport(set, &transport, result);
}

bool PutAssignedDrives(const BMICDevice& transport, MirrorConfig& config, const DriveMap& drives) {
    LogicalDriveConfigDataDriveMap map(transport);
    map.CopyForController(transport, drives);
    return map.WriteToStructure(config);
}

bool PutAssignedSpares(const BMICDevice& transport, MirrorConfig& config, const DriveMap& drives) {
    LogicalDriveConfigSpareDriveMap map(transport);
    map.CopyForController(transport, drives);
    return map.WriteToStructure(config);
}

PhysicalDriveMap AssignedDrives(const BMICDevice& transport, const MirrorConfig& config) {
    LogicalDriveConfigDataDriveMap map(transport, config);
    return PhysicalDriveMap::CopyFrom(map);
}

void PutConfigBits(MirrorConfig& config, const StructureCatalogue::FieldPlace& field,
                   std::uint8_t mask, bool on) {
    const std::uint64_t value = Schema::Field::Read(config.Bytes(), config.ByteSize(), field);
    Schema::Field::Write(config.Bytes(), config.ByteSize(), field,
                         on ? (value | mask) : (value & ~std::uint64_t{mask}));
}

const StructureCatalogue::FieldPlace& HiddenFlagField() {
    return StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "bBIOSDisableFlag">();
}

const StructureCatalogue::FieldPlace& BackupMarkField() {
    return StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG",
                                              "bKVTScratchPadLogicalDriveProperty">();
}

LogicalDriveMap UsedLogicalDriveNumbers(const BMICDevice& transport, const Core::DevicePtr& root) {
    LogicalDriveMap used(transport);
    for (const auto& drive : Schema::FindLogicalDrives(root))
        if (drive) used.SetBit(Schema::GetDriveNumber(*drive));
    return used;
}

std::uint64_t TakeFreeLogicalDriveNumber(LogicalDriveMap& used) {
    std::uint64_t number = 0;
    while (number < used.BitCapacity() && used.IsBitSet(number)) ++number;
    used.SetBit(number);
    return number;
}

TransformDeviceList LogicalDrivesByOffset(const Core::DevicePtr& array) {
    TransformDeviceList drives = Schema::FindLogicalDrives(array);
    SortDevices(drives.Begin(), drives.End(), DeviceAttributeOrder(ATTR_NAME_DATA_OFFSET, false));
    return drives;
}

bool SignaturesCross(const Core::DevicePtr& a, const Core::DevicePtr& b) {
    if (!a || !b) return false;
    return a->GetAttributeString(ATTR_NAME_SIGNATURE_OTHER) ==
               b->GetAttributeString(ATTR_NAME_SIGNATURE) &&
           b->GetAttributeString(ATTR_NAME_SIGNATURE_OTHER) ==
               a->GetAttributeString(ATTR_NAME_SIGNATURE);
}

Core::DevicePtr FindDeviceById(const Core::DevicePtr& root, const std::string& id) {
    if (!root || id.empty()) return Core::DevicePtr();
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

bool ChosenDrivesFitCapability(const Common::list<std::string>& ids,
                               const TransformCapability& capability,
                               Core::OperationReturn& result) {
    if (ids.Empty()) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_UNIQUE_ID);
        return false;
    }
    // Chosen drives per offered class.
    std::map<const Core::Capability*, std::size_t> chosen;
    bool fits = static_cast<bool>(capability);
    for (const std::string& id : ids) {
        const Core::Capability* owner = nullptr;
        if (capability) {
            for (auto c = capability->ChildrenBegin(); c != capability->ChildrenEnd(); ++c) {
                if (!(*c)->AttributeEquals(ATTR_NAME_ATTRIBUTE_NAME, ATTR_NAME_UNIQUE_ID)) continue;
                for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i)
                    if ((*i)->AttributeEquals(ATTR_NAME_UNIQUE_ID, id)) owner = c->Get();
            }
        }
        if (!owner) {
            fits = false;
            break;
        }
        ++chosen[owner];
    }
    if (fits && capability) {
        for (auto c = capability->ChildrenBegin(); c != capability->ChildrenEnd(); ++c) {
            if (!(*c)->AttributeEquals(ATTR_NAME_ATTRIBUTE_NAME, ATTR_NAME_UNIQUE_ID)) continue;
            const bool multiple =
                (*c)->AttributeEquals(ATTR_NAME_CARDINALITY, ATTR_VALUE_CARDINALITY_MULTIPLE);
            const std::size_t wanted = multiple ? (*c)->ChildCount() - 1 : 1;
            if (chosen[c->Get()] != wanted) fits = false;
        }
    }
    if (!fits) result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
    return fits;
}

}  // namespace Operations
