// Logical drive and array structures: configuration clearing, labels and order, mirror
// pairs, surface analysis, the logical drive's configuration, identity and status, and profiles.
//
// Generated once from the firmware layout tables and reviewed; keep rows in field order.
#include "COMMANDMOD/catalogue/src/StructureTables.h"

#include <iterator>

namespace StructureCatalogue {

namespace {

// MIRROR_DRIVE_PAIR_INFO: number 13, 1536 bytes.
const FieldRow kMIRROR_DRIVE_PAIR_INFO[] = {
    {"pwPairedDrive", 0, 512, "QV_WORD []", kFieldPlain},
    {"wOffsetToExtendedPairedDrive", 512, 2, "QV_WORD", kFieldPlain},
    {"wMaximumPhysicalDrivesPerLogicalUnit", 514, 2, "QV_WORD", kFieldPlain},
    {"dwTotalStructureLength", 516, 4, "QV_DWORD", kFieldPlain},
    {"dwFixedStructureLength", 520, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 524, 1012, "QV_RESERVED []", kFieldPlain},
};

// CLEAR_CONTROLLER_CONFIG: number 22, 512 bytes.
const FieldRow kCLEAR_CONTROLLER_CONFIG[] = {
    {"dwActionBits", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwDriveSpecifier", 4, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 8, 504, "QV_RESERVED []", kFieldPlain},
};

// LABEL_LOGICAL_DRIVE: number 38, 512 bytes.
const FieldRow kLABEL_LOGICAL_DRIVE[] = {
    {"dwLogicalDriveIdentifier", 0, 4, "QV_DWORD", kFieldPlain},
    {"pbLogicalDriveLabel", 4, 64, "QV_BYTE []", kFieldPlain},
    {"reserved", 68, 444, "QV_RESERVED []", kFieldPlain},
};

// REORDER_LOGICAL_DRIVES: number 39, 512 bytes.
const FieldRow kREORDER_LOGICAL_DRIVES[] = {
    {"pbUnitNumber", 0, 32, "QV_BYTE []", kFieldPlain},
    {"wOffsetToExtendedUnitNumber", 32, 2, "QV_WORD", kFieldPlain},
    {"wMaximumLogicalDevicesSupported", 34, 2, "QV_WORD", kFieldPlain},
    {"dwTotalStructureLength", 36, 4, "QV_DWORD", kFieldPlain},
    {"dwFixedStructureLength", 40, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 44, 468, "QV_RESERVED []", kFieldPlain},
};

// SURFACE_STATUS: number 40, 7168 bytes.
const FieldRow kSURFACE_STATUS[] = {
    {"wCurrentDrive", 0, 2, "QV_WORD", kFieldPlain},
    {"pbCurrentHead", 2, 32, "QV_BYTE []", kFieldPlain},
    {"pwCurrentCylinder", 34, 64, "QV_WORD []", kFieldPlain},
    {"wTimerRemaining", 98, 2, "QV_WORD", kFieldPlain},
    {"wSurfaceDelay", 100, 2, "QV_WORD", kFieldPlain},
    {"pdwCurrentBlock", 102, 128, "QV_DWORD []", kFieldPlain},
    {"pbSurfaceAnalysisStatus", 230, 8, "QV_BYTE []", kFieldPlain},
    {"pdwInconsistentBlock", 238, 32, "QV_DWORD []", kFieldPlain},
    {"pdwSurfaceAnalysisPassTime", 270, 128, "QV_DWORD []", kFieldPlain},
    {"pdwSurfaceAnalysisPassCount", 398, 128, "QV_DWORD []", kFieldPlain},
    {"pwControllerResets", 526, 64, "QV_WORD []", kFieldPlain},
    {"pdwBlocksReassigned", 590, 128, "QV_DWORD []", kFieldPlain},
    {"pdwBigCurrentBlock", 718, 512, "QV_DWORD []", kFieldPlain},
    {"pbBigSurfaceAnalysisStatus", 1230, 32, "QV_BYTE []", kFieldPlain},
    {"pdwBigInconsistentBlock", 1262, 128, "QV_DWORD []", kFieldPlain},
    {"wCurrentVolume", 1390, 2, "QV_WORD", kFieldPlain},
    {"bInitializationPercentageComplete", 1392, 1, "QV_BYTE", kFieldPlain},
    {"reserved2", 1393, 1, "QV_RESERVED", kFieldPlain},
    {"dwOffsetToExtendedSurfaceAnalysisStatus", 1394, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToExtendedSurfaceAnalysisPassTime", 1398, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToExtendedSurfaceAnalysisPassCount", 1402, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToExtendedControllerResets", 1406, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToExtendedBlocksReassigned", 1410, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToExtendedInconsistentBlock", 1414, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToExtendedCurrentBlock", 1418, 4, "QV_DWORD", kFieldPlain},
    {"dwTotalStructureLength", 1422, 4, "QV_DWORD", kFieldPlain},
    {"wMaximumLogicalDevicesSupported", 1426, 2, "QV_WORD", kFieldPlain},
    {"wMaximumPhysicalDevicesSupported", 1428, 2, "QV_WORD", kFieldPlain},
    {"dwFixedStructureLength", 1430, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToVolumeParityInconsistenciesRepaired", 1434, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToDriveParityInconsistenciesRepaired", 1438, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToExtendedInitializationPercentComplete", 1442, 4, "QV_DWORD", kFieldPlain},
    {"bMaxParallelScanLimit", 1446, 1, "QV_BYTE", kFieldPlain},
    {"bCurrentParallelScanLimit", 1447, 1, "QV_BYTE", kFieldPlain},
    {"wSurfaceScanPeriod", 1448, 2, "QV_WORD", kFieldPlain},
    {"dwOffsetToESAIHUNS", 1450, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToESAHUNS", 1454, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToSurfaceScanPassCompletionDateArray", 1458, 4, "QV_DWORD", kFieldPlain},
    {"dwOffsetToSurfaceScanPassCompletionTimeArray", 1462, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 1466, 5702, "QV_RESERVED []", kFieldPlain},
};

// SURFACE_DELAY: number 42, 512 bytes.
const FieldRow kSURFACE_DELAY[] = {
    {"wDelay", 0, 2, "QV_WORD", kFieldPlain},
    {"bParallelScanCount", 2, 1, "QV_BYTE", kFieldPlain},
    {"reserved", 3, 509, "QV_RESERVED []", kFieldPlain},
};

// DRIVE_PARAM_TABLE: number 119, 16 bytes.
const FieldRow kDRIVE_PARAM_TABLE[] = {
    {"wMaxCylinders", 0, 2, "QV_WORD", kFieldPlain},
    {"bMaxHeads", 2, 1, "QV_BYTE", kFieldPlain},
    {"bTranslationSignature", 3, 1, "QV_BYTE", kFieldPlain},
    {"bPhysSectorsPerTrack", 4, 1, "QV_BYTE", kFieldPlain},
    {"wPreCompCylinder", 5, 2, "QV_WORD", kFieldPlain},
    {"bMaxECCBurst", 7, 1, "QV_BYTE", kFieldPlain},
    {"bDriveControl", 8, 1, "QV_BYTE", kFieldPlain},
    {"wMaxPhysicalCylinders", 9, 2, "QV_WORD", kFieldPlain},
    {"bMaxPhysicalHeads", 11, 1, "QV_BYTE", kFieldPlain},
    {"wLandingZone", 12, 2, "QV_WORD", kFieldPlain},
    {"bSectorsPerTrack", 14, 1, "QV_BYTE", kFieldPlain},
    {"bChecksum", 15, 1, "QV_BYTE", kFieldPlain},
};

// LOGICAL_DRIVE_CONFIG: number 120, 1024 bytes.
const FieldRow kLOGICAL_DRIVE_CONFIG[] = {
    {"dwSignature", 0, 4, "QV_DWORD", kFieldPlain},
    {"wCPCPort", 4, 2, "QV_WORD", kFieldPlain},
    {"bDataDistributionMode", 6, 1, "QV_BYTE", kFieldPlain},
    {"bSurfaceAnalysisControl", 7, 1, "QV_BYTE", kFieldPlain},
    {"wPhysicalDrives", 8, 2, "QV_WORD", kFieldPlain},
    {"wAssignedDrives", 10, 2, "QV_WORD", kFieldPlain},
    {"wFaultToleranceMode", 12, 2, "QV_WORD", kFieldPlain},
    {"wDrivesConsumedForFaultTolerance", 14, 2, "QV_WORD", kFieldPlain},
    {"qwBigBlocksInLogicalDrive", 16, 8, "QV_QWORD", kFieldPlain},
    {"wBlockSize", 24, 2, "QV_WORD", kFieldPlain},
    {"bMoreUnitFlags", 26, 1, "QV_BYTE", kFieldPlain},
    {"reserved1", 27, 1, "QV_RESERVED []", kFieldPlain},
    {"bFastParityInitialization", 28, 1, "QV_BYTE", kFieldPlain},
    {"bNumberOfParityGroups", 29, 1, "QV_BYTE", kFieldPlain},
    {"logicalDriveParamTable", 30, 16, "DRIVE_PARAM_TABLE", kFieldPlain},
    {"dwDriveAssignmentMap", 46, 4, "QV_DWORD", kFieldPlain},
    {"wDistributionBlocks", 50, 2, "QV_WORD", kFieldPlain},
    {"dwSpareAssignmentMap", 52, 4, "QV_DWORD", kFieldPlain},
    {"bBreakUpFlags", 56, 1, "QV_BYTE", kFieldPlain},
    {"bConfigurationFlags", 57, 1, "QV_BYTE", kFieldPlain},
    {"dwOtherVolumeSignature", 58, 4, "QV_DWORD", kFieldPlain},
    {"wOS", 62, 2, "QV_WORD", kFieldPlain},
    {"bControllerOrder", 64, 1, "QV_BYTE", kFieldPlain},
    {"bAdditionalInfo", 65, 1, "QV_BYTE", kFieldPlain},
    {"dwDataOffset", 66, 4, "QV_DWORD", kFieldPlain},
    {"bBackedOutWriteDrives", 70, 1, "QV_BYTE", kFieldPlain},
    {"bParityDistributionMode", 71, 1, "QV_BYTE", kFieldPlain},
    {"bParityShiftFactor", 72, 1, "QV_BYTE", kFieldPlain},
    {"bBIOSDisableFlag", 73, 1, "QV_BYTE", kFieldPlain},
    {"dwBlocksOnVolume", 74, 4, "QV_DWORD", kFieldPlain},
    {"dwBlocksPerDrive", 78, 4, "QV_DWORD", kFieldPlain},
    {"bKVTScratchPadConfigModMajorVer", 82, 1, "QV_BYTE", kFieldPlain},
    {"bKVTScratchPadConfigModMinorVer", 83, 1, "QV_BYTE", kFieldPlain},
    {"bKVTScratchPadGUIMajorVer", 84, 1, "QV_BYTE", kFieldPlain},
    {"bKVTScratchPadGUIMinorVer", 85, 1, "QV_BYTE", kFieldPlain},
    {"bKVTScratchPadGUIOptions", 86, 1, "QV_BYTE", kFieldPlain},
    {"bKVTScratchPadLogicalDriveProperty", 87, 1, "QV_BYTE", kFieldPlain},
    {"bKVTScratchPadVolumeAlignExponent", 88, 1, "QV_BYTE", kFieldPlain},
    {"dwKVTScratchPadBackupTimestamp", 89, 4, "QV_DWORD", kFieldPlain},
    {"bScratchPad", 93, 5, "QV_BYTE []", kFieldPlain},
    {"pbBigDriveAssignmentMap", 98, 16, "QV_BYTE []", kFieldPlain},
    {"pbBigSpareAssignmentMap", 114, 16, "QV_BYTE []", kFieldPlain},
    {"bSnapshotSourceVolume", 130, 1, "QV_BYTE", kFieldPlain},
    {"bDriveTypeMixFlag", 131, 1, "QV_BYTE", kFieldPlain},
    {"reserved2", 132, 96, "QV_RESERVED []", kFieldPlain},
    {"bSnapshotResourceVolumeFlag", 228, 1, "QV_BYTE", kFieldPlain},
    {"bSnapshotRISCounter", 229, 1, "QV_BYTE", kFieldPlain},
    {"wExtendedSnapshotSourceVolume", 230, 2, "QV_WORD", kFieldPlain},
    {"wOtherVolumeDriveNumber", 232, 2, "QV_WORD", kFieldPlain},
    {"qwExtendedOffsetToData", 234, 8, "QV_QWORD", kFieldPlain},
    {"qwExtendedBlocksPerDrive", 242, 8, "QV_QWORD", kFieldPlain},
    {"wOffsetToExtendedDriveAssignmentMap", 250, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedSpareAssignmentMap", 252, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedPhysicalDriveOrderList", 254, 2, "QV_WORD", kFieldPlain},
    {"dwTotalStructureLength", 256, 4, "QV_DWORD", kFieldPlain},
    {"wMaximumPhysicalDevicesSupported", 260, 2, "QV_WORD", kFieldPlain},
    {"wMaximumPhysicalDrivesPerLogicalUnit", 262, 2, "QV_WORD", kFieldPlain},
    {"dwFixedStructureLength", 264, 4, "QV_DWORD", kFieldPlain},
    {"bLUCacheBits", 268, 1, "QV_BYTE", kFieldPlain},
    {"bLUCacheState", 269, 1, "QV_BYTE", kFieldPlain},
    {"bLUCacheNumberOfPrimaryUnits", 270, 1, "QV_BYTE", kFieldPlain},
    {"wLUCacheOtherUnitNumber", 271, 2, "QV_WORD", kFieldPlain},
    {"bLUCacheCachingAlgorithm", 273, 1, "QV_BYTE", kFieldPlain},
    {"bLUCacheWritePolicy", 274, 1, "QV_BYTE", kFieldPlain},
    {"dwCacheLineSizeBlocks", 275, 4, "QV_DWORD", kFieldPlain},
    {"bLUMaxWriteCmds", 279, 1, "QV_BYTE", kFieldPlain},
    {"bLUMaxReadCmds", 280, 1, "QV_BYTE", kFieldPlain},
    {"reserved3", 281, 7, "QV_RESERVED []", kFieldPlain},
    {"bLUCacheAlgorithmDetails", 288, 12, "QV_BYTE []", kFieldPlain},
    {"reserved5", 300, 724, "QV_RESERVED []", kFieldPlain},
};

// IDENTIFY_LOGICAL_DRIVE: number 121, 512 bytes.
const FieldRow kIDENTIFY_LOGICAL_DRIVE[] = {
    {"wBlockSize", 0, 2, "QV_WORD", kFieldPlain},
    {"dwBlocksOnVolume", 2, 4, "QV_DWORD", kFieldPlain},
    {"logicalDriveParamTable", 6, 16, "DRIVE_PARAM_TABLE", kFieldPlain},
    {"bFaultToleranceMode", 22, 1, "QV_BYTE", kFieldPlain},
    {"reserved3", 23, 1, "QV_RESERVED", kFieldPlain},
    {"bBIOSDisableFlag", 24, 1, "QV_BYTE", kFieldPlain},
    {"reserved2", 25, 1, "QV_RESERVED", kFieldPlain},
    {"dwVolumeIdentifier", 26, 4, "QV_DWORD", kFieldPlain},
    {"sVolumeLabel", 30, 64, "char []", kFieldPlain},
    {"qwBigBlocksInLogicalDrive", 94, 8, "QV_QWORD", kFieldPlain},
    {"bPage83Identifier", 102, 16, "QV_BYTE []", kFieldPlain},
    {"reserved1", 118, 394, "QV_RESERVED []", kFieldPlain},
};

// LOGICAL_DRIVE_STATUS: number 122, 3584 bytes.
const FieldRow kLOGICAL_DRIVE_STATUS[] = {
    {"bUnitStatus", 0, 1, "QV_BYTE", kFieldPlain},
    {"dwDriveFailureMap", 1, 4, "QV_DWORD", kFieldPlain},
    {"wMissingDriveCount", 5, 2, "QV_WORD", kFieldPlain},
    {"reserved99", 7, 126, "QV_BYTE []", kFieldPlain},
    {"bDriveErrorData", 133, 256, "QV_BYTE []", kFieldPlain},
    {"bDRQTimeOutCount", 389, 32, "QV_BYTE []", kFieldPlain},
    {"dwBlocksLeftToRecover", 421, 4, "QV_DWORD", kFieldPlain},
    {"bDriveRecovering", 425, 1, "QV_BYTE", kFieldPlain},
    {"wRemapCount", 426, 64, "QV_WORD []", kFieldPlain},
    {"dwReplacementDriveMap", 490, 4, "QV_DWORD", kFieldPlain},
    {"dwActiveSpareMap", 494, 4, "QV_DWORD", kFieldPlain},
    {"bSpareStatus", 498, 1, "QV_BYTE", kFieldPlain},
    {"bSpareToReplaceMap", 499, 32, "QV_BYTE []", kFieldPlain},
    {"dwReplacedMarkedOKMap", 531, 4, "QV_DWORD", kFieldPlain},
    {"bMediaExchanged", 535, 1, "QV_BYTE", kFieldPlain},
    {"bCacheFailure", 536, 1, "QV_BYTE", kFieldPlain},
    {"bExpandFailure", 537, 1, "QV_BYTE", kFieldPlain},
    {"bUnitFlags", 538, 1, "QV_BYTE", kFieldPlain},
    {"pbBigDriveFailureMap", 539, 16, "QV_BYTE []", kFieldPlain},
    {"pwBigRemapCount", 555, 256, "QV_WORD []", kFieldPlain},
    {"pbBigReplacementDriveMap", 811, 16, "QV_BYTE []", kFieldPlain},
    {"pbBigActiveSpareMap", 827, 16, "QV_BYTE []", kFieldPlain},
    {"pbBigSpareToReplaceMap", 843, 128, "QV_BYTE []", kFieldPlain},
    {"pbBigReplacedMarkedOKMap", 971, 16, "QV_BYTE []", kFieldPlain},
    {"bBigDriveRebuilding", 987, 1, "QV_BYTE", kFieldPlain},
    {"qwBigBlocksLeftToRecover", 988, 8, "QV_QWORD", kFieldPlain},
    {"wNeverAccessedLBAZonesMap", 996, 2, "QV_WORD", kFieldPlain},
    {"wUnwrittenLBAZonesMap", 998, 2, "QV_WORD", kFieldPlain},
    {"bSourceResourceVolumeFlag", 1000, 1, "QV_BYTE", kFieldPlain},
    {"bReplicaState", 1001, 1, "QV_BYTE", kFieldPlain},
    {"wExtendedDriveRebuilding", 1002, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedDriveFailureMap", 1004, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedReplacementDriveMap", 1006, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedActiveSpareMap", 1008, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedReplacedMarkedOKMap", 1010, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedSpareToReplaceMap", 1012, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedRemapCount", 1014, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToDriveRebuildPercentage", 1016, 2, "QV_WORD", kFieldPlain},
    {"wMaximumPhysicalDevicesSupported", 1018, 2, "QV_WORD", kFieldPlain},
    {"dwTotalStructureLength", 1020, 4, "QV_DWORD", kFieldPlain},
    {"wOffsetToExtendedRedundantPathFailureMap", 1024, 2, "QV_WORD", kFieldPlain},
    {"bEncryptionFlags", 1026, 1, "QV_BYTE", kFieldPlain},
    {"bRedundantCablingFlags", 1027, 1, "QV_BYTE", kFieldPlain},
    {"pbBigRedundantPathFailureMap", 1028, 16, "QV_BYTE []", kFieldPlain},
    {"dwFixedStructureLength", 1044, 4, "QV_DWORD", kFieldPlain},
    {"wOffsetToExtendedDriveOfflineMap", 1048, 2, "QV_WORD", kFieldPlain},
    {"bSecondaryUnitStatus", 1050, 1, "QV_BYTE", kFieldPlain},
    {"bAdditionalEncryptionFlags", 1051, 1, "QV_BYTE", kFieldPlain},
    {"dwLogicalDriveStateBitField", 1052, 4, "QV_DWORD", kFieldPlain},
    {"bManagedSEDVolumeFlags", 1056, 1, "QV_BYTE", kFieldPlain},
    {"bCoalescingStatus", 1057, 1, "QV_BYTE", kFieldPlain},
    {"reserved1", 1058, 2526, "QV_RESERVED []", kFieldPlain},
};

// MAINTENANCE_OPERATION: number 131, 512 bytes.
const FieldRow kMAINTENANCE_OPERATION[] = {
    {"dwDuration", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwElapsed", 4, 4, "QV_DWORD", kFieldPlain},
    {"pbMaintenanceFlags", 8, 256, "QV_BYTE []", kFieldPlain},
    {"wOffsetToExtendedMaintenanceFlags", 264, 2, "QV_WORD", kFieldPlain},
    {"wMaximumPhysicalDevicesSupported", 266, 2, "QV_WORD", kFieldPlain},
    {"dwTotalStructureLength", 268, 4, "QV_DWORD", kFieldPlain},
    {"dwFixedStructureLength", 272, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 276, 236, "QV_RESERVED []", kFieldPlain},
};

// VOLUME_PROFILE_DATA: number 145, 1740 bytes.
const FieldRow kVOLUME_PROFILE_DATA[] = {
    {"dwDate", 0, 4, "QV_DWORD", kFieldPlain},
    {"qwReadRequest", 4, 192, "QV_QWORD []", kFieldPlain},
    {"qwWriteRequest", 196, 192, "QV_QWORD []", kFieldPlain},
    {"qwBlocksRead", 388, 192, "QV_QWORD []", kFieldPlain},
    {"qwBlocksWritten", 580, 192, "QV_QWORD []", kFieldPlain},
    {"qwCacheHits", 772, 192, "QV_QWORD []", kFieldPlain},
    {"qwFlushRequest", 964, 192, "QV_QWORD []", kFieldPlain},
    {"qwPostedWriteByPass", 1156, 192, "QV_QWORD []", kFieldPlain},
    {"reserved", 1348, 392, "QV_RESERVED []", kFieldPlain},
};

// VOLUME_PROFILE_DATA_TOTAL: number 146, 24368 bytes.
const FieldRow kVOLUME_PROFILE_DATA_TOTAL[] = {
    {"volumeProfileData", 0, 24360, "VOLUME_PROFILE_DATA []", kFieldPlain},
    {"dwStartDate", 24360, 4, "QV_DWORD", kFieldPlain},
    {"dwStartTime", 24364, 4, "QV_DWORD", kFieldPlain},
};

const StructureRow kLogicalDriveRows[] = {
    {13, "MIRROR_DRIVE_PAIR_INFO", 1536, kMIRROR_DRIVE_PAIR_INFO,
     std::size(kMIRROR_DRIVE_PAIR_INFO)},
    {22, "CLEAR_CONTROLLER_CONFIG", 512, kCLEAR_CONTROLLER_CONFIG,
     std::size(kCLEAR_CONTROLLER_CONFIG)},
    {38, "LABEL_LOGICAL_DRIVE", 512, kLABEL_LOGICAL_DRIVE, std::size(kLABEL_LOGICAL_DRIVE)},
    {39, "REORDER_LOGICAL_DRIVES", 512, kREORDER_LOGICAL_DRIVES,
     std::size(kREORDER_LOGICAL_DRIVES)},
    {40, "SURFACE_STATUS", 7168, kSURFACE_STATUS, std::size(kSURFACE_STATUS)},
    {42, "SURFACE_DELAY", 512, kSURFACE_DELAY, std::size(kSURFACE_DELAY)},
    {119, "DRIVE_PARAM_TABLE", 16, kDRIVE_PARAM_TABLE, std::size(kDRIVE_PARAM_TABLE)},
    {120, "LOGICAL_DRIVE_CONFIG", 1024, kLOGICAL_DRIVE_CONFIG, std::size(kLOGICAL_DRIVE_CONFIG)},
    {121, "IDENTIFY_LOGICAL_DRIVE", 512, kIDENTIFY_LOGICAL_DRIVE,
     std::size(kIDENTIFY_LOGICAL_DRIVE)},
    {122, "LOGICAL_DRIVE_STATUS", 3584, kLOGICAL_DRIVE_STATUS, std::size(kLOGICAL_DRIVE_STATUS)},
    {131, "MAINTENANCE_OPERATION", 512, kMAINTENANCE_OPERATION, std::size(kMAINTENANCE_OPERATION)},
    {145, "VOLUME_PROFILE_DATA", 1740, kVOLUME_PROFILE_DATA, std::size(kVOLUME_PROFILE_DATA)},
    {146, "VOLUME_PROFILE_DATA_TOTAL", 24368, kVOLUME_PROFILE_DATA_TOTAL,
     std::size(kVOLUME_PROFILE_DATA_TOTAL)},
};

}  // namespace

const StructureGroup& LogicalDriveStructures() {
    static const StructureGroup group{kLogicalDriveRows, std::size(kLogicalDriveRows)};
    return group;
}

}  // namespace StructureCatalogue
