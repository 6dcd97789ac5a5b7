// A logical drive's boot record whose signature was replaced by DE AD gets 55 AA back. A volume
// the host sees is hidden from it while block 0 is written and shown again afterwards, whatever
// the write's outcome, so the host never reads a block half written.

#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "STORAGEMOD/operations/src/maintenance/BootRecord.h"
#include "STORAGEMOD/operations/src/maintenance/HexPairs.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"

namespace Operations {

namespace BootRecordRepairDetail {

namespace {

constexpr char kVolumeShown[] = "ATTR_VALUE_IS_VOLUME_HIDDEN_FALSE";

// The volume's visibility through its own operation; the outcome is the operation's.
Core::OperationReturn SetVolumeVisible(Schema::LogicalDrive& drive, bool visible) {
    WriteSetVolumeVisibility visibility;
    visibility.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_VOLUME_VISIBLE,
                            Core::AttributeValue(visible ? ATTR_VALUE_VOLUME_VISIBLE_TRUE
                                                         : ATTR_VALUE_VOLUME_VISIBLE_FALSE));
    return visibility.visit(drive);
}

}  // namespace

}  // namespace BootRecordRepairDetail

WriteRepairBootRecord::WriteRepairBootRecord() : Core::DeviceOperation(7) {}
WriteRepairBootRecord::~WriteRepairBootRecord() = default;

Core::OperationReturn WriteRepairBootRecord::visit(Schema::LogicalDrive& drive) {
    using namespace BootRecordRepairDetail;
    Core::OperationReturn result;
    BootBlock block;
    if (!block.Read(drive, result)) return result;
    std::uint8_t* record = block.Record();
    // Only the one known damage is repaired; any other record is not this operation's to change.
    if (record[kBootSignatureAt] != 0xDE || record[kBootSignatureAt + 1] != 0xAD)
        return Core::OperationReturn::Failure();
    const bool hidden = drive.AttributeEquals(ATTR_NAME_IS_VOLUME_HIDDEN, kVolumeShown) &&
                        drive.HasOperation(OPERATION_WRITE_SET_VOLUME_VISIBILITY) &&
                        SetVolumeVisible(drive, false).IsSuccess();
    record[kBootSignatureAt] = 0x55;
    record[kBootSignatureAt + 1] = 0xAA;
    if (block.Write(drive, result))
        result.SetAttributeFromString(ATTR_NAME_BOOT_RECORD,
                                      HexPairsOf({record, kBootRecordBytes}));
    if (hidden) SetVolumeVisible(drive, true);
    return result;
}

}  // namespace Operations
