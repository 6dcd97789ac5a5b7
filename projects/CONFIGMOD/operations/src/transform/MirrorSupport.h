// What the mirror operations (split, join, mirror an array, split-mirror backups) share: the
// LOGICAL_DRIVE_CONFIG read and the join/split and set commands carrying it back, drive maps laid
// into it at the controller's place, the logical-drive numbers in use, an array's logical drives in
// data-offset order, the cross-matching signatures of two split halves and the drive choices a
// capability offered. Every command goes through ExecuteAndReport with the caller's result (nothing
// sent after a failure; the helper answers false). A map that does not fit the configuration read
// fails before anything is sent.
// No state; callers hold the device tree.
#pragma once

#include <cstdint>
#include <string>

#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

using MirrorConfig = Schema::LogicalDrive::ConfigBuffer;

// Logical drive number's configuration read fresh (past the command cache) through transport;
// false, with the failure in result, when it cannot be read.
bool SenseMirrorConfig(BMICDevice& transport, std::uint16_t number, MirrorConfig& config,
                       Core::OperationReturn& result);
// The configuration sent to number with the join/split command (5Eh); false when it failed.
bool SendJoinSplit(BMICDevice& transport, std::uint16_t number, const MirrorConfig& config,
                   Core::OperationReturn& result);
// The configuration stamped for the controller and sent with Set Logical Drive Configuration.
bool SendMirrorConfig(const Core::DevicePtr& controller, BMICDevice& transport,
                      std::uint16_t number, MirrorConfig& config, Core::OperationReturn& result);
// The map laid into the configuration as its drive (spare) assignment map at the controller's
// place; false, with the configuration unchanged, when it does not fit the bytes.
bool PutAssignedDrives(const BMICDevice& transport, MirrorConfig& config, const DriveMap& drives);
bool PutAssignedSpares(const BMICDevice& transport, MirrorConfig& config, const DriveMap& drives);
// The drive assignment map read at the controller's place (all zero when it does not fit).
PhysicalDriveMap AssignedDrives(const BMICDevice& transport, const MirrorConfig& config);
// Sets or clears mask in the catalogued byte field of the configuration.
void PutConfigBits(MirrorConfig& config, const StructureCatalogue::FieldPlace& field,
                   std::uint8_t mask, bool on);
const StructureCatalogue::FieldPlace& HiddenFlagField();  // bBIOSDisableFlag
const StructureCatalogue::FieldPlace& BackupMarkField();  // bKVTScratchPadLogicalDriveProperty
inline constexpr std::uint8_t kHiddenFromHost = 0x02;
inline constexpr std::uint8_t kSplitMirrorBackup = 0x02;

// A map of the controller's logical-drive numbers with the bit of every logical drive at or
// below root set.
LogicalDriveMap UsedLogicalDriveNumbers(const BMICDevice& transport, const Core::DevicePtr& root);
// The lowest clear number, now set; the map's capacity when every number is taken.
std::uint64_t TakeFreeLogicalDriveNumber(LogicalDriveMap& used);

// The array's logical drives in ascending order of ATTR_NAME_DATA_OFFSET.
TransformDeviceList LogicalDrivesByOffset(const Core::DevicePtr& array);
// a's other-signature is b's signature and b's is a's (exact texts; an absent b never matches).
bool SignaturesCross(const Core::DevicePtr& a, const Core::DevicePtr& b);

// The device at or below root that carries ATTR_NAME_UNIQUE_ID id; empty for an empty id.
Core::DevicePtr FindDeviceById(const Core::DevicePtr& root, const std::string& id);

// The chosen drive ids against the ATTR_NAME_UNIQUE_ID classes a split capability offered: every
// id an instance of one class, a single-choice class chosen once, a multiple-choice class all
// but one of its drives. False with ATTR_VALUE_STATUS_ARGUMENT_MISSING (no id) or
// ATTR_VALUE_STATUS_ARGUMENT_INVALID (any other fault) for ATTR_NAME_UNIQUE_ID in result.
bool ChosenDrivesFitCapability(const Common::list<std::string>& ids,
                               const TransformCapability& capability,
                               Core::OperationReturn& result);

// Unavailable (ATTR_VALUE_UNAVAILABLE_REASON_SPLIT_MIRROR_NOT_SUPPORTED) unless the owning
// controller reports rollback support; then the split-mirror support filter's verdict.
class FilterMirrorBackupAndRollbackSupported : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override;
};

// The volatile-key test of a logical drive to be split: false, with reason and comment in
// answer, when its keys are volatile or a volatile-key operation runs.
bool CheckSplitVolatileKeys(Core::FilterReturn& answer, const Core::Device& ld);

}  // namespace Operations
