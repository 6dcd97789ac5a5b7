// Drive monitor-and-performance statistics, thresholds and status.
// Each row is a firmware layout field by field: offsets and sizes in bytes, integers little-endian.
#include <iterator>

#include "COMMANDMOD/catalogue/src/StructureTables.h"

namespace StructureCatalogue {
namespace {

// SENSE_MNP_STATISTICS: 512 bytes.
constexpr FieldRow kSenseMnpStatistics[] = {
    {"bSerialNumber", 0, 20, "char []", kFieldPlain},
    {"bFirmwareRevision", 20, 8, "char []", kFieldPlain},
    {"bProductRevision", 28, 40, "char []", kFieldPlain},
    {"dwReferenceTime", 68, 4, "QV_DWORD", kFieldPlain},
    {"qwSectorsRead", 72, 8, "QV_QWORD", kFieldPlain},
    {"dwReadErrorsHard", 80, 4, "QV_DWORD", kFieldPlain},
    {"dwReadErrorsRetryRecovered", 84, 4, "QV_DWORD", kFieldPlain},
    {"qwReadErrorsECCCorrected", 88, 8, "QV_QWORD", kFieldPlain},
    {"qwSectorsWritten", 96, 8, "QV_QWORD", kFieldPlain},
    {"dwWriteErrorsHard", 104, 4, "QV_DWORD", kFieldPlain},
    {"dwWriteErrorsRetryRecovered", 108, 4, "QV_DWORD", kFieldPlain},
    {"qwSeekCount", 112, 8, "QV_QWORD", kFieldPlain},
    {"qwSeekErrors", 120, 8, "QV_QWORD", kFieldPlain},
    {"dwSpinCycles", 128, 4, "QV_DWORD", kFieldPlain},
    {"wSpinUpTime", 132, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest1", 134, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest2", 136, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest3", 138, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest4", 140, 2, "QV_WORD", kFieldPlain},
    {"dwReallocationSectors", 142, 4, "QV_DWORD", kFieldPlain},
    {"dwReallocatedSectors", 146, 4, "QV_DWORD", kFieldPlain},
    {"wDRQTimeOuts", 150, 2, "QV_WORD", kFieldPlain},
    {"wOtherTimeOuts", 152, 2, "QV_WORD", kFieldPlain},
    {"wDriveRebuildCount", 154, 2, "QV_WORD", kFieldPlain},
    {"wSpinRetries", 156, 2, "QV_WORD", kFieldPlain},
    {"wRecoversFailedRead", 158, 2, "QV_WORD", kFieldPlain},
    {"wRecoversFailedWrite", 160, 2, "QV_WORD", kFieldPlain},
    {"wFormatErrors", 162, 2, "QV_WORD", kFieldPlain},
    {"wSelfTestFailures", 164, 2, "QV_WORD", kFieldPlain},
    {"dwNotReadyFailures", 166, 4, "QV_DWORD", kFieldPlain},
    {"dwRemapAbortFailures", 170, 4, "QV_DWORD", kFieldPlain},
    {"dwIRQDeglitchCount", 174, 4, "QV_DWORD", kFieldPlain},
    {"dwBusFaults", 178, 4, "QV_DWORD", kFieldPlain},
    {"dwHotPlugCount", 182, 4, "QV_DWORD", kFieldPlain},
    {"wTrackRewriteErrors", 186, 2, "QV_WORD", kFieldPlain},
    {"wWriteErrorsAfterRemap", 188, 2, "QV_WORD", kFieldPlain},
    {"bBackgroundFirmwareRevision", 190, 8, "QV_BYTE []", kFieldPlain},
    {"wMediaFailures", 198, 2, "QV_WORD", kFieldPlain},
    {"wHardwareErrors", 200, 2, "QV_WORD", kFieldPlain},
    {"wAbortedCommandFailures", 202, 2, "QV_WORD", kFieldPlain},
    {"wSpinUpFailures", 204, 2, "QV_WORD", kFieldPlain},
    {"wBadTargetCount", 206, 2, "QV_WORD", kFieldPlain},
    {"dwPredictiveFailureErrors", 208, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 212, 300, "QV_RESERVED []", kFieldPlain},
};

// SENSE_MNP_THRESHOLDS: 160 bytes.
constexpr FieldRow kSenseMnpThresholds[] = {
    {"wThresholdFlags", 0, 2, "QV_WORD", kFieldPlain},
    {"dwReferenceTime", 2, 4, "QV_DWORD", kFieldPlain},
    {"dwReadErrorsHard", 6, 4, "QV_DWORD", kFieldPlain},
    {"dwReadErrorsRetryRecovered", 10, 4, "QV_DWORD", kFieldPlain},
    {"qwReadErrorsECCCorrected", 14, 8, "QV_QWORD", kFieldPlain},
    {"dwWriteErrorsHard", 22, 4, "QV_DWORD", kFieldPlain},
    {"dwWriteErrorsRetryRecovered", 26, 4, "QV_DWORD", kFieldPlain},
    {"qwSeekErrors", 30, 8, "QV_QWORD", kFieldPlain},
    {"dwSpinCycles", 38, 4, "QV_DWORD", kFieldPlain},
    {"wSpinUpTime", 42, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest1", 44, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest2", 46, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest3", 48, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest4", 50, 2, "QV_WORD", kFieldPlain},
    {"dwReallocatedSectors", 52, 4, "QV_DWORD", kFieldPlain},
    {"wDRQTimeouts", 56, 2, "QV_WORD", kFieldPlain},
    {"wOtherTimeOuts", 58, 2, "QV_WORD", kFieldPlain},
    {"wDriveRebuildCount", 60, 2, "QV_WORD", kFieldPlain},
    {"wSpinRetries", 62, 2, "QV_WORD", kFieldPlain},
    {"wRecoversFailedRead", 64, 2, "QV_WORD", kFieldPlain},
    {"wRecoversFailedWrite", 66, 2, "QV_WORD", kFieldPlain},
    {"wFormatErrors", 68, 2, "QV_WORD", kFieldPlain},
    {"wSelfTestFailures", 70, 2, "QV_WORD", kFieldPlain},
    {"dwNotReadyFailures", 72, 4, "QV_DWORD", kFieldPlain},
    {"dwRemapAbortFailures", 76, 4, "QV_DWORD", kFieldPlain},
    {"dwIRQDeglitchCount", 80, 4, "QV_DWORD", kFieldPlain},
    {"dwBusFaults", 84, 4, "QV_DWORD", kFieldPlain},
    {"dwHotPlugCount", 88, 4, "QV_DWORD", kFieldPlain},
    {"wTrackRewriteErrors", 92, 2, "QV_WORD", kFieldPlain},
    {"wWriteErrorsAfterRemap", 94, 2, "QV_WORD", kFieldPlain},
    {"wMediaFailures", 96, 2, "QV_WORD", kFieldPlain},
    {"wHardwareErrors", 98, 2, "QV_WORD", kFieldPlain},
    {"wAbortedCommandFailures", 100, 2, "QV_WORD", kFieldPlain},
    {"wSpinUpFailures", 102, 2, "QV_WORD", kFieldPlain},
    {"wBadTargetCount", 104, 2, "QV_WORD", kFieldPlain},
    {"dwMaxPredictiveFailureErrors", 106, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 110, 50, "QV_RESERVED []", kFieldPlain},
};

// SENSE_MNP_VIOLATIONS: 512 bytes.
constexpr FieldRow kSenseMnpViolations[] = {
    {"pbThresholdViolationFlags", 0, 256, "QV_BYTE []", kFieldPlain},
    {"wOffsetToExtendedThresholdViolationFlags", 256, 2, "QV_WORD", kFieldPlain},
    {"wMaximumPhysicalDevicesSupported", 258, 2, "QV_WORD", kFieldPlain},
    {"dwTotalStructureLength", 260, 4, "QV_DWORD", kFieldPlain},
    {"dwFixedStructureLength", 264, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 268, 244, "QV_RESERVED []", kFieldPlain},
};

// MNP_PARAMETER_CONTROL: 128 bytes.
constexpr FieldRow kMnpParameterControl[] = {
    {"wSerialNumber", 0, 2, "QV_WORD", kFieldPlain},
    {"wFirmwareRevision", 2, 2, "QV_WORD", kFieldPlain},
    {"wProductRevision", 4, 2, "QV_WORD", kFieldPlain},
    {"wReferenceTime", 6, 2, "QV_WORD", kFieldPlain},
    {"wSectorsRead", 8, 2, "QV_WORD", kFieldPlain},
    {"wReadErrorsHard", 10, 2, "QV_WORD", kFieldPlain},
    {"wReadErrorsRetryRecovered", 12, 2, "QV_WORD", kFieldPlain},
    {"wReadErrorsECCCorrected", 14, 2, "QV_WORD", kFieldPlain},
    {"wSectorsWritten", 16, 2, "QV_WORD", kFieldPlain},
    {"wWriteErrorsHard", 18, 2, "QV_WORD", kFieldPlain},
    {"wWriteErrorsRetryRecovered", 20, 2, "QV_WORD", kFieldPlain},
    {"wSeekCount", 22, 2, "QV_WORD", kFieldPlain},
    {"wSeekErrors", 24, 2, "QV_WORD", kFieldPlain},
    {"wSpinCycles", 26, 2, "QV_WORD", kFieldPlain},
    {"wSpinUpTime", 28, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest1", 30, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest2", 32, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest3", 34, 2, "QV_WORD", kFieldPlain},
    {"wPerformanceTest4", 36, 2, "QV_WORD", kFieldPlain},
    {"wReallocationSects", 38, 2, "QV_WORD", kFieldPlain},
    {"wReallocatedSects", 40, 2, "QV_WORD", kFieldPlain},
    {"wDRQTimeouts", 42, 2, "QV_WORD", kFieldPlain},
    {"wOtherTimeouts", 44, 2, "QV_WORD", kFieldPlain},
    {"wDriveRebuildCount", 46, 2, "QV_WORD", kFieldPlain},
    {"wSpinRetries", 48, 2, "QV_WORD", kFieldPlain},
    {"wRecoversFailedRead", 50, 2, "QV_WORD", kFieldPlain},
    {"wRecoversFailedWrite", 52, 2, "QV_WORD", kFieldPlain},
    {"wFormatErrors", 54, 2, "QV_WORD", kFieldPlain},
    {"wSelfTestFailures", 56, 2, "QV_WORD", kFieldPlain},
    {"wNotReadyFailures", 58, 2, "QV_WORD", kFieldPlain},
    {"wRemapAbortFailures", 60, 2, "QV_WORD", kFieldPlain},
    {"wIRQDeglitchCount", 62, 2, "QV_WORD", kFieldPlain},
    {"wBusFaults", 64, 2, "QV_WORD", kFieldPlain},
    {"wHotPlugCount", 66, 2, "QV_WORD", kFieldPlain},
    {"wTrackRewriteErrors", 68, 2, "QV_WORD", kFieldPlain},
    {"wWriteErrorsAfterRemap", 70, 2, "QV_WORD", kFieldPlain},
    {"wBackgroundFirmwareRevision", 72, 2, "QV_WORD", kFieldPlain},
    {"wMediaFailures", 74, 2, "QV_WORD", kFieldPlain},
    {"wHardwareErrors", 76, 2, "QV_WORD", kFieldPlain},
    {"wAbortedCommandFailures", 78, 2, "QV_WORD", kFieldPlain},
    {"wSpinUpFailures", 80, 2, "QV_WORD", kFieldPlain},
    {"wBadTargetCount", 82, 2, "QV_WORD", kFieldPlain},
    {"wPredictiveFailureErrors", 84, 2, "QV_WORD", kFieldPlain},
    {"reserved", 86, 42, "QV_RESERVED []", kFieldPlain},
};

// MNP_DELAY: 512 bytes.
constexpr FieldRow kMnpDelay[] = {
    {"wDelay", 0, 2, "QV_WORD", kFieldPlain},
    {"reserved", 2, 510, "QV_RESERVED []", kFieldPlain},
};

// MNP_STATUS: 16 bytes.
constexpr FieldRow kMnpStatus[] = {
    {"wCurrentDrive", 0, 2, "QV_WORD", kFieldPlain},
    {"wTimerRemaining", 2, 2, "QV_WORD", kFieldPlain},
    {"wMNPDelay", 4, 2, "QV_WORD", kFieldPlain},
    {"wMNPStatus", 6, 2, "QV_WORD", kFieldPlain},
    {"reserved", 8, 8, "QV_RESERVED []", kFieldPlain},
};

constexpr StructureRow kMonitoringRows[] = {
    {9, "SENSE_MNP_STATISTICS", 512, kSenseMnpStatistics, std::size(kSenseMnpStatistics)},
    {10, "SENSE_MNP_THRESHOLDS", 160, kSenseMnpThresholds, std::size(kSenseMnpThresholds)},
    {11, "SENSE_MNP_VIOLATIONS", 512, kSenseMnpViolations, std::size(kSenseMnpViolations)},
    {12, "MNP_PARAMETER_CONTROL", 128, kMnpParameterControl, std::size(kMnpParameterControl)},
    {36, "MNP_DELAY", 512, kMnpDelay, std::size(kMnpDelay)},
    {41, "MNP_STATUS", 16, kMnpStatus, std::size(kMnpStatus)},
};

}  // namespace

const StructureGroup& MonitoringStructures() {
    static const StructureGroup group{kMonitoringRows, std::size(kMonitoringRows)};
    return group;
}

}  // namespace StructureCatalogue
