// Physical drive structures: erase state, error logs, fault injection, drive parameters,
// per-drive status and the inquiry pass-through replies.
//
// Generated once from the firmware layout tables and reviewed; keep rows in field order.
#include "COMMANDMOD/catalogue/src/StructureTables.h"

#include <iterator>

namespace StructureCatalogue {

namespace {

// ERASE_STATE: number 5, 1024 bytes.
const FieldRow kERASE_STATE[] = {
    {"wOffsetToPhysicalDriveEraseState", 0, 4, "QV_DWORD", kFieldPlain},
    {"wOffsetToLogicalDriveEraseState", 4, 4, "QV_DWORD", kFieldPlain},
    {"wMaximumPhysicalDevicesSupported", 8, 2, "QV_WORD", kFieldPlain},
    {"wMaximumLogicalDevicesSupported", 10, 2, "QV_WORD", kFieldPlain},
    {"dwTotalStructureLength", 12, 4, "QV_DWORD", kFieldPlain},
    {"dwFixedStructureLength", 16, 4, "QV_DWORD", kFieldPlain},
    {"bSupportFlags", 20, 1, "QV_BYTE", kFieldPlain},
    {"bOptionFlags", 21, 1, "QV_BYTE", kFieldPlain},
    {"reserved", 22, 1002, "QV_RESERVED []", kFieldPlain},
};

// PHYSICAL_DRIVE_ERROR_LOG_ENTRY: number 6, 20 bytes.
const FieldRow kPHYSICAL_DRIVE_ERROR_LOG_ENTRY[] = {
    {"bErrorType", 0, 1, "QV_BYTE", kFieldPlain},
    {"bSCSIOperationCode", 1, 1, "QV_BYTE", kFieldPlain},
    {"bSCSIStatus", 2, 1, "QV_BYTE", kFieldPlain},
    {"bCAMStatus", 3, 1, "QV_BYTE", kFieldPlain},
    {"bSenseKey", 4, 1, "QV_BYTE", kFieldPlain},
    {"bQualifier", 5, 1, "QV_BYTE", kFieldPlain},
    {"bSenseCode", 6, 1, "QV_BYTE", kFieldPlain},
    {"bBlockValid", 7, 1, "QV_BYTE", kFieldPlain},
    {"dwBlock", 8, 4, "QV_DWORD", kFieldPlain},
    {"dwReferenceTime", 12, 4, "QV_DWORD", kFieldPlain},
    {"wAdditionalInformation", 16, 2, "QV_WORD", kFieldPlain},
    {"reserved", 18, 2, "QV_RESERVED []", kFieldPlain},
};

// PARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG: number 7, 512 bytes.
const FieldRow kPARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG[] = {
    {"bEntrySize", 0, 1, "QV_BYTE", kFieldPlain},
    {"wEntryCount", 1, 2, "QV_WORD", kFieldPlain},
    {"bNextEntryOffset", 3, 1, "QV_BYTE", kFieldPlain},
    {"dwErrorsLogged", 4, 4, "QV_DWORD", kFieldPlain},
    {"PhysicalDriveErrorLogEntries", 8, 400, "PHYSICAL_DRIVE_ERROR_LOG_ENTRY []", kFieldPlain},
    {"dwReferenceTime", 408, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 412, 100, "QV_RESERVED []", kFieldPlain},
};

// SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG: number 8, 1536 bytes.
const FieldRow kSERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG[] = {
    {"bEntrySize", 0, 1, "QV_BYTE", kFieldPlain},
    {"wEntryCount", 1, 2, "QV_WORD", kFieldPlain},
    {"bNextEntryOffset", 3, 1, "QV_BYTE", kFieldPlain},
    {"dwErrorsLogged", 4, 4, "QV_DWORD", kFieldPlain},
    {"PhysicalDriveErrorLogEntries", 8, 1280, "PHYSICAL_DRIVE_ERROR_LOG_ENTRY []", kFieldPlain},
    {"dwReferenceTime", 1288, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 1292, 244, "QV_RESERVED []", kFieldPlain},
};

// INJECT_FAULT: number 32, 512 bytes.
const FieldRow kINJECT_FAULT[] = {
    {"dwTimeToFirstFault", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwTimeBetweenFaults", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwFailureTypes", 8, 4, "QV_DWORD", kFieldPlain},
    {"dwErrorTypes", 12, 4, "QV_DWORD", kFieldPlain},
    {"dwBusMap", 16, 4, "QV_DWORD", kFieldPlain},
    {"pbDriveMap", 20, 16, "QV_BYTE []", kFieldPlain},
    {"reserved", 36, 2, "QV_RESERVED []", kFieldPlain},
    {"bCAMStatus", 38, 1, "QV_BYTE", kFieldPlain},
    {"bSCSIStatus", 39, 1, "QV_BYTE", kFieldPlain},
    {"bSenseKey", 40, 1, "QV_BYTE", kFieldPlain},
    {"bSenseCode", 41, 1, "QV_BYTE", kFieldPlain},
    {"bSenseCodeQualifier", 42, 1, "QV_BYTE", kFieldPlain},
    {"bSenseByte0", 43, 1, "QV_BYTE", kFieldPlain},
    {"dwSenseDataInfo", 44, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 48, 464, "QV_RESERVED []", kFieldPlain},
};

// MARK_BAD_SECTOR: number 33, 8 bytes.
const FieldRow kMARK_BAD_SECTOR[] = {
    {"bDriveNumber", 0, 1, "QV_BYTE", kFieldPlain},
    {"bBytesToInvert", 1, 1, "QV_BYTE", kFieldPlain},
    {"wStartingByteToInvert", 2, 2, "QV_WORD", kFieldPlain},
    {"dwTargetBlock", 4, 4, "QV_DWORD", kFieldPlain},
};

// DRIVE_PARAMETERS: number 53, 256 bytes.
const FieldRow kDRIVE_PARAMETERS[] = {
    {"dwDriveIndex", 0, 4, "QV_DWORD", kFieldPlain},
    {"bPhyRate", 4, 1, "QV_BYTE", kFieldPlain},
    {"bData", 5, 251, "QV_BYTE []", kFieldPlain},
};

// PHYSICAL_DRIVE_STATUS: number 123, 3072 bytes.
const FieldRow kPHYSICAL_DRIVE_STATUS[] = {
    {"bSCSIBus", 0, 1, "QV_BYTE", kFieldPlain},
    {"bSCSIID", 1, 1, "QV_BYTE", kFieldPlain},
    {"wLogicalBlockSize", 2, 2, "QV_WORD", kFieldPlain},
    {"dwTotalBlocks", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwReservedBlocks", 8, 4, "QV_DWORD", kFieldPlain},
    {"sDriveModel", 12, 40, "char []", kFieldPlain},
    {"sDriveSerialNumber", 52, 40, "char []", kFieldPlain},
    {"sDriveFirmwareRevision", 92, 8, "char []", kFieldPlain},
    {"bSCSIInquiryBits", 100, 1, "QV_BYTE", kFieldPlain},
    {"bDriveStamped", 101, 1, "QV_BYTE", kFieldPlain},
    {"bLastFailureReason", 102, 1, "QV_BYTE", kFieldPlain},
    {"bDeviceFlags", 103, 1, "QV_BYTE", kFieldPlain},
    {"bMoreDeviceFlags", 104, 1, "QV_BYTE", kFieldPlain},
    {"bSCSILun", 105, 1, "QV_BYTE", kFieldPlain},
    {"bYetMoreDeviceFlags", 106, 1, "QV_BYTE", kFieldPlain},
    {"bEvenMoreDeviceFlags", 107, 1, "QV_BYTE", kFieldPlain},
    {"dwSpiSpeedRules", 108, 4, "QV_DWORD", kFieldPlain},
    {"sPhysicalPort", 112, 2, "char []", kFieldPlain},
    {"bPhysicalBox", 114, 1, "QV_BYTE", kFieldPlain},
    {"bPhysicalBay", 115, 1, "QV_BYTE", kFieldPlain},
    {"dwRPM", 116, 4, "QV_DWORD", kFieldPlain},
    {"bDeviceType", 120, 1, "QV_BYTE", kFieldPlain},
    {"bSATAVersion", 121, 1, "QV_BYTE", kFieldPlain},
    {"qwBIGTotalBlockCount", 122, 8, "QV_QWORD", kFieldPlain},
    {"qwRISStartingLBA", 130, 8, "QV_QWORD", kFieldPlain},
    {"dwRISSize", 138, 4, "QV_DWORD", kFieldPlain},
    {"bWWID", 142, 20, "QV_BYTE []", kFieldPlain},
    {"bControllerPHYMap", 162, 32, "QV_BYTE []", kFieldPlain},
    {"wPHYCount", 194, 2, "QV_WORD", kFieldPlain},
    {"bPHYConnectedDeviceType", 196, 256, "QV_BYTE []", kFieldPlain},
    {"bPHYToDriveBayNumber", 452, 256, "QV_BYTE []", kFieldPlain},
    {"wPHYToAttachedDeviceIndex", 708, 512, "QV_WORD []", kFieldPlain},
    {"bBoxIndex", 1220, 1, "QV_BYTE", kFieldPlain},
    {"bQBXSupport", 1221, 1, "QV_BYTE", kFieldPlain},
    {"wExtraDeviceFlags", 1222, 2, "QV_WORD", kFieldPlain},
    {"bNegotiatedLogicalLinkRate", 1224, 256, "QV_BYTE []", kFieldPlain},
    {"bPhyToPhyMap", 1480, 256, "QV_BYTE []", kFieldPlain},
    {"bRedundantPathPresentMap", 1736, 1, "QV_BYTE", kFieldPlain},
    {"bRedundantPathFailureMap", 1737, 1, "QV_BYTE", kFieldPlain},
    {"bActivePathNumber", 1738, 1, "QV_BYTE", kFieldPlain},
    {"bMultiPathPort", 1739, 16, "portName []", kFieldPlain},
    {"bMultiPathBox", 1755, 8, "QV_BYTE []", kFieldPlain},
    {"bMultiLUNDeviceLUNCount", 1763, 1, "QV_BYTE", kFieldPlain},
    {"sMinimumGoodFirmwareRevision", 1764, 8, "char []", kFieldPlain},
    {"bVendorUniqueInquiryBytes", 1772, 20, "QV_BYTE []", kFieldPlain},
    {"bCurrentTemperature", 1792, 1, "QV_BYTE", kFieldPlain},
    {"bTemperatureThreshold", 1793, 1, "QV_BYTE", kFieldPlain},
    {"bMaximumTemperature", 1794, 1, "QV_BYTE", kFieldPlain},
    {"bLogicalBlocksPerPhysicalBlockExponent", 1795, 1, "QV_BYTE", kFieldPlain},
    {"wCurrentQDepthLimit", 1796, 2, "QV_WORD", kFieldPlain},
    {"pbSwitchName", 1798, 10, "QV_BYTE []", kFieldPlain},
    {"wSwitchPort", 1808, 2, "QV_WORD", kFieldPlain},
    {"pbAlternatePathsSwitchName", 1810, 40, "QV_BYTE []", kFieldPlain},
    {"pbAlternatePathsSwitchPort", 1850, 8, "QV_BYTE []", kFieldPlain},
    {"wPowerOnHours", 1858, 2, "QV_WORD", kFieldPlain},
    {"wPercentEnduranceUsed", 1860, 2, "QV_WORD", kFieldPlain},
    {"bDriveAuthentication", 1862, 1, "QV_BYTE", kFieldPlain},
    {"bVexlockAuthentication", 1863, 1, "QV_BYTE", kFieldPlain},
    {"bVexlockApplicationVersion", 1864, 1, "QV_BYTE", kFieldPlain},
    {"bVexlockBootloaderVersion", 1865, 1, "QV_BYTE", kFieldPlain},
    {"bSanitizeEraseSupport", 1866, 1, "QV_BYTE", kFieldPlain},
    {"bEncryptionFlags", 1867, 1, "QV_BYTE", kFieldPlain},
    {"sEncryptionKeyName", 1868, 64, "char []", kFieldPlain},
    {"dwMiscDriveFlags", 1932, 4, "QV_DWORD", kFieldPlain},
    {"wDEKIndex", 1936, 2, "QV_WORD", kFieldPlain},
    {"wDriveEncryptionFlags", 1938, 2, "QV_WORD", kFieldPlain},
    {"wMaxOverwriteTime", 1940, 2, "QV_WORD", kFieldPlain},
    {"wMaxBlockEraseTime", 1942, 2, "QV_WORD", kFieldPlain},
    {"wMaxCryptoEraseTime", 1944, 2, "QV_WORD", kFieldPlain},
    {"bConnectorMode", 1946, 1, "QV_BYTE", kFieldPlain},
    {"bConnectorInfo", 1947, 4, "QV_BYTE []", kFieldPlain},
    {"bLongConnectorName", 1951, 64, "activeLongPortName []", kFieldPlain},
    {"bDeviceUniqueID", 2015, 16, "QV_BYTE []", kFieldPlain},
    {"bMaxLinkRate", 2031, 256, "QV_BYTE []", kFieldPlain},
    {"bNegotiatedPhysicalLinkRate", 2287, 256, "QV_BYTE []", kFieldPlain},
    {"bLongBoxConnectorName", 2543, 8, "QV_BYTE []", kFieldPlain},
    {"bActiveConnectorMap", 2551, 1, "QV_BYTE", kFieldPlain},
    {"bSanitizePolicy", 2552, 1, "QV_BYTE", kFieldPlain},
    {"bConnectorMap", 2553, 1, "QV_BYTE", kFieldPlain},
    {"dwDriveFeatureFlags", 2554, 4, "QV_DWORD", kFieldPlain},
    {"wDriveUnsupportedReason", 2558, 2, "QV_WORD", kFieldPlain},
    {"bLongProductID", 2560, 48, "QV_BYTE []", kFieldPlain},
    {"bExtendedDriveDataOEMID", 2608, 1, "QV_BYTE", kFieldPlain},
    {"bUnused", 2609, 1, "QV_BYTE", kFieldPlain},
    {"wPCIeVendorID", 2610, 2, "QV_WORD", kFieldPlain},
    {"wPCIeSubsystemVendorID", 2612, 2, "QV_WORD", kFieldPlain},
    {"dwUBMBufferSize", 2614, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 2618, 2, "QV_WORD", kFieldPlain},
    {"wPCIeSegment", 2620, 2, "QV_WORD", kFieldPlain},
    {"bPCIeBus", 2622, 1, "QV_BYTE", kFieldPlain},
    {"bPCIeDevice", 2623, 1, "QV_BYTE", kFieldPlain},
    {"bPCIeFunction", 2624, 1, "QV_BYTE", kFieldPlain},
    {"sSlotLabel", 2625, 8, "char []", kFieldPlain},
    {"wParentPCIeSegment", 2633, 2, "QV_WORD", kFieldPlain},
    {"bParentPCIeBus", 2635, 1, "QV_BYTE", kFieldPlain},
    {"bParentPCIeDevice", 2636, 1, "QV_BYTE", kFieldPlain},
    {"bParentPCIeFunction", 2637, 1, "QV_BYTE", kFieldPlain},
    {"dwMDTSValue", 2638, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 2642, 430, "QV_RESERVED []", kFieldPlain},
};

// FAIL_PHYSICAL_DRIVE_OPERATION: number 132, 512 bytes.
const FieldRow kFAIL_PHYSICAL_DRIVE_OPERATION[] = {
    {"wPhysicalDrive", 0, 2, "QV_WORD", kFieldPlain},
    {"reserved", 2, 510, "QV_RESERVED []", kFieldPlain},
};

// RESET_SCSI_DEVICE_OPERATION: number 133, 512 bytes.
const FieldRow kRESET_SCSI_DEVICE_OPERATION[] = {
    {"bSCSIBus", 0, 1, "QV_BYTE", kFieldPlain},
    {"bSCSIID", 1, 1, "QV_BYTE", kFieldPlain},
    {"reserved", 2, 510, "QV_RESERVED []", kFieldPlain},
};

// SCSI_STANDARD_INQUIRY_DATA: number 148, 256 bytes.
const FieldRow kSCSI_STANDARD_INQUIRY_DATA[] = {
    {"deviceInfo", 0, 8, "SCSI_DEVICE_INFO", kFieldPlain},
    {"sVendorID", 8, 8, "char []", kFieldPlain},
    {"sProductID", 16, 16, "char []", kFieldPlain},
    {"sProductRevisionLevel", 32, 4, "char []", kFieldPlain},
    {"bVendorSpecific1", 36, 8, "QV_BYTE []", kFieldPlain},
    {"bVendorSpecific2", 44, 12, "QV_BYTE []", kFieldPlain},
    {"reserved", 56, 200, "QV_RESERVED []", kFieldPlain},
};

// SCSI_DEVICE_INFORMATION: number 149, 256 bytes.
const FieldRow kSCSI_DEVICE_INFORMATION[] = {
    {"bDeviceType", 0, 1, "QV_BYTE", kFieldPlain},
    {"bPageCode", 1, 1, "QV_BYTE", kFieldPlain},
    {"reserved2", 2, 1, "QV_RESERVED", kFieldPlain},
    {"bPageLength", 3, 1, "QV_BYTE", kFieldPlain},
    {"sSerialNumber", 4, 64, "char []", kFieldPlain},
    {"reserved1", 68, 188, "QV_RESERVED []", kFieldPlain},
};

// SCSI_VENDOR_INQUIRY_DATA: number 150, 256 bytes.
const FieldRow kSCSI_VENDOR_INQUIRY_DATA[] = {
    {"deviceInfo", 0, 8, "SCSI_DEVICE_INFO", kFieldPlain},
    {"sVendorID", 8, 8, "char []", kFieldPlain},
    {"sProductID", 16, 16, "char []", kFieldPlain},
    {"sProductRevisionLevel", 32, 4, "char []", kFieldPlain},
    {"reserved", 36, 220, "QV_RESERVED []", kFieldPlain},
};

// PASS_THROUGH_SPECIAL_INQUIRY: number 151, 802 bytes.
const FieldRow kPASS_THROUGH_SPECIAL_INQUIRY[] = {
    {"dwNumberInquiryCommands", 0, 4, "QV_DWORD", kFieldPlain},
    {"bInquiryCAMStatus", 4, 1, "QV_BYTE", kFieldPlain},
    {"bInquirySCSIStatus", 5, 1, "QV_BYTE", kFieldPlain},
    {"bInquirySenseErrorCode", 6, 1, "QV_BYTE", kFieldPlain},
    {"bInquirySenseKey", 7, 1, "QV_BYTE", kFieldPlain},
    {"dwInquirySenseInfo", 8, 4, "QV_DWORD", kFieldPlain},
    {"bInquiryAdditionalSenseCode", 12, 1, "QV_BYTE", kFieldPlain},
    {"bInquiryAdditionalSenseCodeQualifier", 13, 1, "QV_BYTE", kFieldPlain},
    {"standardInquiryResponse", 14, 256, "SCSI_STANDARD_INQUIRY_DATA", kFieldPlain},
    {"bDeviceInformationPageCAMStatus", 270, 1, "QV_BYTE", kFieldPlain},
    {"bDeviceInformationPageSCSIStatus", 271, 1, "QV_BYTE", kFieldPlain},
    {"bDeviceInformationPageSenseErrorCode", 272, 1, "QV_BYTE", kFieldPlain},
    {"bDeviceInformationPageSenseKey", 273, 1, "QV_BYTE", kFieldPlain},
    {"dwDeviceInformationPageSenseInfo", 274, 4, "QV_DWORD", kFieldPlain},
    {"bDeviceInformationPageAdditionalSenseCode", 278, 1, "QV_BYTE", kFieldPlain},
    {"bDeviceInformationPageAdditionalSenseCodeQualifier", 279, 1, "QV_BYTE", kFieldPlain},
    {"deviceInformationResponse", 280, 256, "SCSI_DEVICE_INFORMATION", kFieldPlain},
    {"bVendorInquiryPageCAMStatus", 536, 1, "QV_BYTE", kFieldPlain},
    {"bVendorInquiryPageSCSIStatus", 537, 1, "QV_BYTE", kFieldPlain},
    {"bVendorInquiryPageSenseErrorCode", 538, 1, "QV_BYTE", kFieldPlain},
    {"bVendorInquiryPageSenseKey", 539, 1, "QV_BYTE", kFieldPlain},
    {"dwVendorInquiryPageSenseInfo", 540, 4, "QV_DWORD", kFieldPlain},
    {"bVendorInquiryPageAdditionalSenseCode", 544, 1, "QV_BYTE", kFieldPlain},
    {"bVendorInquiryPageAdditionalSenseCodeQualifier", 545, 1, "QV_BYTE", kFieldPlain},
    {"vendorInquiryResponse", 546, 256, "SCSI_VENDOR_INQUIRY_DATA", kFieldPlain},
};

// EXTENDED_DRIVE_DATA: number 162, 26 bytes.
const FieldRow kEXTENDED_DRIVE_DATA[] = {
    {"pSKU", 0, 13, "QV_BYTE []", kFieldPlain},
    {"pPartNumber", 13, 13, "QV_BYTE []", kFieldPlain},
};

const StructureRow kPhysicalDriveRows[] = {
    {5, "ERASE_STATE", 1024, kERASE_STATE, std::size(kERASE_STATE)},
    {6, "PHYSICAL_DRIVE_ERROR_LOG_ENTRY", 20, kPHYSICAL_DRIVE_ERROR_LOG_ENTRY,
     std::size(kPHYSICAL_DRIVE_ERROR_LOG_ENTRY)},
    {7, "PARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", 512, kPARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG,
     std::size(kPARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG)},
    {8, "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", 1536, kSERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG,
     std::size(kSERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG)},
    {32, "INJECT_FAULT", 512, kINJECT_FAULT, std::size(kINJECT_FAULT)},
    {33, "MARK_BAD_SECTOR", 8, kMARK_BAD_SECTOR, std::size(kMARK_BAD_SECTOR)},
    {53, "DRIVE_PARAMETERS", 256, kDRIVE_PARAMETERS, std::size(kDRIVE_PARAMETERS)},
    {123, "PHYSICAL_DRIVE_STATUS", 3072, kPHYSICAL_DRIVE_STATUS, std::size(kPHYSICAL_DRIVE_STATUS)},
    {132, "FAIL_PHYSICAL_DRIVE_OPERATION", 512, kFAIL_PHYSICAL_DRIVE_OPERATION,
     std::size(kFAIL_PHYSICAL_DRIVE_OPERATION)},
    {133, "RESET_SCSI_DEVICE_OPERATION", 512, kRESET_SCSI_DEVICE_OPERATION,
     std::size(kRESET_SCSI_DEVICE_OPERATION)},
    {148, "SCSI_STANDARD_INQUIRY_DATA", 256, kSCSI_STANDARD_INQUIRY_DATA,
     std::size(kSCSI_STANDARD_INQUIRY_DATA)},
    {149, "SCSI_DEVICE_INFORMATION", 256, kSCSI_DEVICE_INFORMATION,
     std::size(kSCSI_DEVICE_INFORMATION)},
    {150, "SCSI_VENDOR_INQUIRY_DATA", 256, kSCSI_VENDOR_INQUIRY_DATA,
     std::size(kSCSI_VENDOR_INQUIRY_DATA)},
    {151, "PASS_THROUGH_SPECIAL_INQUIRY", 802, kPASS_THROUGH_SPECIAL_INQUIRY,
     std::size(kPASS_THROUGH_SPECIAL_INQUIRY)},
    {162, "EXTENDED_DRIVE_DATA", 26, kEXTENDED_DRIVE_DATA, std::size(kEXTENDED_DRIVE_DATA)},
};

}  // namespace

const StructureGroup& PhysicalDriveStructures() {
    static const StructureGroup group{kPhysicalDriveRows, std::size(kPhysicalDriveRows)};
    return group;
}

}  // namespace StructureCatalogue
