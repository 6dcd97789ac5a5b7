// What the configuration writes share when they fill a LOGICAL_DRIVE_CONFIG: catalogued field
// access, the fault-tolerance and parity-layout codes of the RAID texts, and the label command.
//
// Thread-safety: pure functions on the caller's buffers; LabelLogicalDrive sends on the caller's
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

template <StructureCatalogue::FieldName Name>
bool PutConfigField(Schema::LogicalDrive::ConfigBuffer& config, std::uint64_t value) {
    return Schema::Field::Write(config.Bytes(), config.ByteSize(),
                                StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", Name>(),
                                value);
}
template <StructureCatalogue::FieldName Name>
std::uint64_t GetConfigField(const Schema::LogicalDrive::ConfigBuffer& config) {
    return Schema::Field::Read(config.Bytes(), config.ByteSize(),
                               StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", Name>());
}

// wFaultToleranceMode of a level; -1 for a level the table does not name.
int FaultToleranceModeOf(const std::string& level);
// bParityDistributionMode of an ATTR_VALUE_PARITY_DISTRIBUTION_* text (0 for any other).
std::uint8_t ParityDistributionCode(const std::string& text);
// bParityShiftFactor of an ATTR_VALUE_PARITY_SHIFT_* text (every 16 stripes for any other).
std::uint8_t ParityShiftCode(const std::string& text);

// What Identify Logical Drive answers of a logical drive's label, read in the write (no kept
// answer): the volume identifier the label carries and the label's printable text.
struct HeldLabel {
    std::uint8_t identifier[4] = {};
    std::string label;
};
bool ReadHeldLabel(BMICDevice& transport, std::uint16_t number, HeldLabel& held,
                   Core::OperationReturn& result);
// The label text a drive holds once labelled with name: printable, 64 characters at most; other
// characters become blanks.
std::string LabelFor(const std::string& name);

// Label Logical Drive with the name (as LabelFor) and the identifier held; the first form reads
// it first (ReadHeldLabel). Sends nothing on a result that has already failed.
void LabelLogicalDrive(BMICDevice& transport, std::uint16_t number, const HeldLabel& held,
                       const std::string& name, Core::OperationReturn& result);
void LabelLogicalDrive(BMICDevice& transport, std::uint16_t number, const std::string& name,
                       Core::OperationReturn& result);

}  // namespace Operations
