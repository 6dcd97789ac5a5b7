/*
 * Looks up two fields of a logical drive's configuration by name at run time, so the header's
 * templates never touch the structure's layout themselves.
 */
#include "COMMANDMOD/core/src/bmic/LogicalDriveFirstBlock.h"

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/StructureProxy.h"

namespace FirstBlockDetail {

ConfigFields ReadConfig(const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config) {
    StructureCatalogue::RegisterAll();  // normally done at start-up; a no-op then
    const StructureProxy view("LOGICAL_DRIVE_CONFIG", config.Bytes(), config.ByteSize());
    const auto signature = view.GetFieldNumber("dwSignature");
    const auto blockSize = view.GetFieldNumber("wBlockSize");
    ConfigFields fields;
    // One missing field discards both: StampDiskSignature then returns true and ClearFirstBlock
    // returns, neither having sent a command.
    if (!signature || !blockSize) return fields;
    fields.valid = true;
    fields.signature = static_cast<std::uint32_t>(*signature);
    fields.blockSize = static_cast<std::uint16_t>(*blockSize);
    return fields;
}

}  // namespace FirstBlockDetail
