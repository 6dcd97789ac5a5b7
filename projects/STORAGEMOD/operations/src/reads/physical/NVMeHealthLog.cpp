/*
 * Publishes the fields of an NVMe log reply by walking tables instead of naming each field in
 * code. A row ties an attribute name to a place in the structure and a way to read it;
 * NVMeLogFieldBytes copies the bytes, NVMeLogValue turns them into a value and PublishNVMeLogRows
 * sets it on the drive. The two public functions differ only in the table they pass, and neither
 * depends on the other having run. Publishing one more field of a known kind takes one more row.
 */
#include "STORAGEMOD/operations/src/reads/physical/NVMeHealthLog.h"

#include <cstring>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalReadSupport.h"

namespace Operations {

namespace {

// How a field of the log is published.
enum class NVMeLogKind { Byte, Word, Dword, Qword, Counter128, Count56 };

// One published field. The three members have to agree with each other, as nothing checks the kind
// against the size of the field.
struct NVMeLogRow {
    // Has to stay valid after the call, because Set interns names without copying them; the tables
    // use constants for this.
    const char* name;
    // A function, not a stored place: the table holds only its address, and the offset and size
    // are asked for when a row is published.
    const FieldPlace& (*field)();
    // Decides how many of the copied bytes count. Too narrow a kind loses the high bytes: a 4-byte
    // field read as Word keeps its low two. Too wide a kind does no harm to the value, as the
    // bytes past the field are zero, but changes the type that is published.
    NVMeLogKind kind;
};

// The field text is a template argument, so each row gets its own CatalogueField function and the
// text must be a literal. The kind is given without its enum name, which the macro adds.
#define KVT_NVME_LOG_ROW(key, field, kind) \
    { key, &CatalogueField<"NVME_LOG_PAGE", field>, NVMeLogKind::kind }

// The kind cannot be read off the prefix of a field: bPercentageUsed is a single byte, while
// bDataUnitsRead is a 16-byte counter and dTotalTimeTemp1 a 4-byte number. The quoted names are
// lookup keys and have to match the catalogue letter for letter, as in bDataIntegretyErrors.
const NVMeLogRow kHealthLogRows[] = {
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_CRITICAL_WARNING, "bCriticalWarning", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_COMPOSITE_TEMP, "wCompositeTemperature", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_AVAILABLE_SPARE, "bAvailableSpare", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_AVAILABLE_SPARE_THRESHOLD, "bAvailableSpareThreshold", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_PERCENTAGE_USED, "bPercentageUsed", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_ENDURANCE_GROUP_CRITICAL_WARNING,
                     "bEnduranceGroupCriticalWarning", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_DATA_UNITS_READ, "bDataUnitsRead", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_DATA_UNITS_WRITTEN, "bDataUnitsWritten", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_HOST_READ_COMMANDS, "bHostReadCommands", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_HOST_WRITE_COMMANDS, "bHostWriteCommands", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_CONTROLLER_BUSY_TIME, "bControllerBusyTime", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_POWER_CYCLES, "bPowerCycles", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_POWER_ON_HOURS, "bPowerOnHours", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_UNSAFE_SHUTDOWNS, "bUnsafeShutdowns", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_DATA_INTEGRITY_ERRORS, "bDataIntegretyErrors", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_ERROR_INFO_LOG_ENTRIES, "bErrorInfoLogEntries", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_WARNING_COMPOSITE_TEMP_TIME, "dwWarningCompositeTempTime",
                     Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_CRITICAL_COMPOSITE_TEMP_TIME, "dwCriticalCompositeTempTime",
                     Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP_SENSOR_1, "wTempSensor1", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP_SENSOR_2, "wTempSensor2", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP_SENSOR_3, "wTempSensor3", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP_SENSOR_4, "wTempSensor4", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP_SENSOR_5, "wTempSensor5", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP_SENSOR_6, "wTempSensor6", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP_SENSOR_7, "wTempSensor7", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP_SENSOR_8, "wTempSensor8", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP1_TRANSITION_COUNT, "dwTemp1TransitionCount", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP2_TRANSITION_COUNT, "dwTemp2TransitionCount", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP1_TOTAL_TIME, "dTotalTimeTemp1", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG1_TEMP2_TOTAL_TIME, "dTotalTimeTemp2", Dword),
};

// Here too the prefix b covers several widths: Byte, Counter128 and, for bRefreshCount alone,
// Count56. The other prefixes do match their kinds: w is Word, dw is Dword and qw is Qword.
const NVMeLogRow kExtendedLogRows[] = {
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_PHYSICAL_MEDIA_UNITS_WRITTEN, "bPhysicalMediaUnitsWritten",
                     Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_PHYSICAL_MEDIA_UNITS_READ, "bPhysicalMediaUnitsRead",
                     Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_BAD_USER_NAND_BLOCKS_RAW, "dwBadUserNandBlocksRaw", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_BAD_USER_NAND_BLOCKS_NORMALIZED,
                     "dwBadUserNandBlocksNormalized", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_BAD_SYSTEM_NAND_BLOCKS_RAW, "dwBadSystemNandBlocksRaw", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_BAD_SYSTEM_NAND_BLOCKS_NORMALIZED,
                     "dwBadSystemNandBlocksNormalized", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_XOR_RECOVERY_COUNT, "qwXORRecoveryCount", Qword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_UNCORRECTABLE_READ_ERROR_COUNT, "qwUncorrectableReadErrorCount",
                     Qword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_SOFT_ECC_ERROR_COUNT, "qwSoftECCErrorCount", Qword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_END_TO_END_CORRECTION_COUNT_DETECTED,
                     "dwEndToEndCorrectionCountDetected", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_END_TO_END_CORRECTION_COUNT_CORRECTED,
                     "dwEndToEndCorrectionCountCorrected", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_SYSTEM_DATA_PERCENT_USED, "bSystemDataPercentUsed", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_REFRESH_COUNT, "bRefreshCount", Count56),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_USER_DATA_ERASE_COUNT_MAX, "dwUserDataEraseCountMax", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_USER_DATA_ERASE_COUNT_MIN, "dwUserDataEraseCountMin", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_THERMAL_THROTTLING_STATUS, "bThermalThrottlingStatus", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_THERMAL_THROTTLING_EVENTS, "bThermalThrottlingEvents", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_DSSD_ERRATA_VERSION, "bDSSDErrataVersion", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_DSSD_POINT_VERSION, "wDSSDPointVersion", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_DSSD_MINOR_VERSION, "wDSSDMinorVersion", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_DSSD_MAJOR_VERSION, "bDSSDMajorVersion", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_PCIE_CORRECTABLE_ERROR_COUNT, "qwPCIECorrectableErrorCount",
                     Qword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_INCOMPLETE_SHUTDOWNS, "dwIncompleteShutdowns", Dword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_PERCENT_FREE_BLOCKS, "bPercentFreeBlocks", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_CAPACITOR_HEALTH, "wCapacitorHealth", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_NVME_ERRATA_VERSION, "bNVMEErrataVersion", Byte),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_UNALIGNED_IO_COUNT, "qwUnalignedIOCount", Qword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_SECURITY_VERSION_NUMBER, "qwSecurityVersionNumber", Qword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_TOTAL_NAMESPACE_UTILIZATION, "qwTotalNamespaceUtilization",
                     Qword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_PLP_START_COUNT, "bPLPStartCount", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_ENDURANCE_ESTIMATE, "bEnduranceEstimate", Counter128),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_PCI_LINK_RETRAINING_COUNT, "qwPCILinkRetrainingCount", Qword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_POWER_STATE_CHANGE_COUNT, "qwPowerStateChangeCount", Qword),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_LOG_PAGE_VERSION, "wLogPageVersion", Word),
    KVT_NVME_LOG_ROW(ATTR_NAME_LOG2_LOG_PAGE_GUID, "bLogPageGUID", Counter128),
};

#undef KVT_NVME_LOG_ROW

// A field's bytes as far as the reply holds them, the rest zero.
void NVMeLogFieldBytes(const NVMeLogRow& row, const NVMeLogPageData& page, std::uint8_t* out,
                       std::size_t count) {
    // Clearing first matters because the caller's buffer is uninitialised, and the loop below may
    // leave some or all of it unwritten.
    std::memset(out, 0, count);
    const std::uint8_t* bytes = page.Bytes();
    // Without a buffer the length counts as 0, so no byte is read and each field comes out as
    // zero.
    const std::uint64_t length = bytes ? page.ByteSize() : 0;
    const std::uint64_t offset = row.field().offset;
    // Stopping at the size of the field keeps its neighbours out: a 1-byte field fills out[0] and
    // leaves the other 15 bytes zero.
    for (std::size_t k = 0; k < count && k < row.field().size; ++k)
        if (offset + k < length) out[k] = bytes[offset + k];
}

// Multi-byte fields are little-endian, so the zero bytes that pad a short field are its high ones
// and do not change the number. The bytes 2C 01 read as Word give 012Ch, which is 300.
Core::AttributeValue NVMeLogValue(const NVMeLogRow& row, const NVMeLogPageData& page) {
    // Sized for the widest kind, Counter128, whose conversion takes the whole array.
    std::uint8_t bytes[16];
    NVMeLogFieldBytes(row, page, bytes, sizeof bytes);
    const std::span<const std::uint8_t> view(bytes);
    switch (row.kind) {
        case NVMeLogKind::Byte:
            return Core::AttributeValue(bytes[0]);
        case NVMeLogKind::Word:
            return Core::AttributeValue(Common::GetLe16(view, 0));
        case NVMeLogKind::Dword:
            return Core::AttributeValue(Common::GetLe32(view, 0));
        case NVMeLogKind::Qword:
            return Core::AttributeValue(Common::GetLe64(view, 0));
        case NVMeLogKind::Count56:
            // There is no 7-byte integer type, so the length is given explicitly and the result is
            // widened.
            return Core::AttributeValue(Common::GetInteger(view, 0, 7, std::endian::little));
        // Text, because the value may be larger than a 64-bit number can hold; a first byte of 05
        // followed by zeros gives "5". Sharing the branch with default means a kind added without
        // its own case would also be published as 128-bit text.
        case NVMeLogKind::Counter128:
        default:
            return Core::AttributeValue(Common::UInt128ToString(bytes));
    }
}

// The row count is deduced from the table itself, so a table can grow or shrink without a change
// here.
template <std::size_t N>
void PublishNVMeLogRows(Core::AttributeSource& drive, const NVMeLogRow (&rows)[N],
                        const NVMeLogPageData& page) {
    // Rows are set one after another, so if a name were listed twice the later row would have the
    // last word.
    for (const NVMeLogRow& row : rows) PhysicalRead::Set(drive, row.name, NVMeLogValue(row, page));
}

}  // namespace

// Expects the whole structure, not just its first half, since the places in the table count from
// the start of the reply.
void PublishNVMeHealthLog(Core::AttributeSource& drive, NVMeLogPageData page) {
    PublishNVMeLogRows(drive, kHealthLogRows, page);
}

// Takes the same complete reply as the other publisher; a buffer that began at the extended page
// would shift every field.
void PublishNVMeExtendedHealthLog(Core::AttributeSource& drive, NVMeLogPageData page) {
    PublishNVMeLogRows(drive, kExtendedLogRows, page);
}

}  // namespace Operations
