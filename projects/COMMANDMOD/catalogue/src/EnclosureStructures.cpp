// Enclosure, backplane, sensor, management interface and power structures.
// Each row is a firmware layout field by field: offsets and sizes in bytes, integers little-endian.
#include <iterator>

#include "COMMANDMOD/catalogue/src/StructureTables.h"

namespace StructureCatalogue {
namespace {

// SENSOR_INFO: 1516 bytes.
constexpr FieldRow kSensorInfo[] = {
    {"dwNumberOfSensors", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwVersion", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwSizeOfSensorInfoStructure", 8, 4, "QV_DWORD", kFieldPlain},
    {"bData", 12, 1504, "QV_BYTE []", kFieldPlain},
};

// I2C_INFO: 256 bytes.
constexpr FieldRow kI2cInfo[] = {
    {"bSlaveAddress", 0, 1, "QV_BYTE", kFieldPlain},
    {"bConfiguration", 1, 1, "QV_BYTE", kFieldPlain},
    {"wPadding", 2, 2, "QV_WORD", kFieldPlain},
    {"bData", 4, 252, "QV_BYTE []", kFieldPlain},
};

// MCTP_INFO: 256 bytes.
constexpr FieldRow kMctpInfo[] = {
    {"bEID", 0, 1, "QV_BYTE", kFieldPlain},       {"bBus", 1, 1, "QV_BYTE", kFieldPlain},
    {"bDevice", 2, 1, "QV_BYTE", kFieldPlain},    {"bFunction", 3, 1, "QV_BYTE", kFieldPlain},
    {"bData", 4, 252, "QV_BYTE []", kFieldPlain},
};

// OOB_MESSAGE_INTERFACE: 256 bytes.
constexpr FieldRow kOobMessageInterface[] = {
    {"bActiveInterface", 0, 1, "QV_BYTE", kFieldPlain},
    {"bActiveI2CConfig", 1, 1, "QV_BYTE", kFieldPlain},
    {"bActiveI2CSlaveAddr", 2, 1, "QV_BYTE", kFieldPlain},
    {"bActiveReserved", 3, 1, "QV_BYTE", kFieldPlain},
    {"bPendingInterface", 4, 1, "QV_BYTE", kFieldPlain},
    {"bPendingI2CConfig", 5, 1, "QV_BYTE", kFieldPlain},
    {"bPendingI2CSlaveAddr", 6, 1, "QV_BYTE", kFieldPlain},
    {"bPendingReserved", 7, 1, "QV_BYTE", kFieldPlain},
    {"bData", 8, 248, "QV_BYTE []", kFieldPlain},
};

// UBM_DESCRIPTOR: 117 bytes.
constexpr FieldRow kUbmDescriptor[] = {
    {"bUBMInstance", 0, 1, "QV_BYTE", kFieldPlain},
    {"bVersionMajor", 1, 1, "QV_BYTE", kFieldPlain},
    {"bVersionMinor", 2, 1, "QV_BYTE", kFieldPlain},
    {"bProgrammingCaps", 3, 1, "QV_BYTE", kFieldPlain},
    {"bBoxNumber", 4, 1, "QV_BYTE", kFieldPlain},
    {"bTotalBayCount", 5, 1, "QV_BYTE", kFieldPlain},
    {"wPCIVendorID", 6, 2, "QV_WORD", kFieldPlain},
    {"dwDeviceCode", 8, 4, "QV_DWORD", kFieldPlain},
    {"bProductID", 12, 40, "QV_BYTE []", kFieldPlain},
    {"bProductPartNumber", 52, 32, "QV_BYTE []", kFieldPlain},
    {"bBoardPartNumber", 84, 32, "QV_BYTE []", kFieldPlain},
    {"bFlashStatus", 116, 1, "QV_BYTE", kFieldPlain},
};

// BACKPLANE_INFO: 4096 bytes.
constexpr FieldRow kBackplaneInfo[] = {
    {"bPageCode", 0, 1, "QV_BYTE", kFieldPlain},
    {"bNumberOfBackplanes", 1, 1, "QV_BYTE", kFieldPlain},
    {"wPageLength", 2, 2, "QV_WORD", kFieldPlain},
    {"bUBMDescriptors", 4, 3744, "UBM_DESCRIPTOR []", kFieldPlain},
    {"reserved", 3748, 348, "QV_BYTE []", kFieldPlain},
};

// TOTAL_BOARD_POWER: 4 bytes.
constexpr FieldRow kTotalBoardPower[] = {
    {"dwTotalBoardPower", 0, 4, "QV_DWORD", kFieldPlain},
};

// GET_POWER_MODE: 17 bytes.
constexpr FieldRow kGetPowerMode[] = {
    {"dwPowerModeOperational", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwPowerModeConfigured", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwWarningMap", 8, 4, "QV_DWORD", kFieldPlain},
    {"dwSurvivalModeThresholds", 12, 4, "QV_DWORD", kFieldPlain},
    {"bSelectedSurvivalMode", 16, 1, "QV_BYTE", kFieldPlain},
};

// GET_DEFAULT_POWER_MODE: 1 bytes.
constexpr FieldRow kGetDefaultPowerMode[] = {
    {"bDefaultPowerMode", 0, 1, "QV_BYTE", kFieldPlain},
};

// SET_POWER_MODE: 4 bytes.
constexpr FieldRow kSetPowerMode[] = {
    {"dwPowerMode", 0, 4, "QV_DWORD", kFieldPlain},
};

// SET_SURVIVAL_MODE: 1 bytes.
constexpr FieldRow kSetSurvivalMode[] = {
    {"bSurvivalMode", 0, 1, "QV_BYTE", kFieldPlain},
};

// BOX_INQUIRY_DATA: 36 bytes.
constexpr FieldRow kBoxInquiryData[] = {
    {"bPeripheralType", 0, 1, "QV_BYTE", kFieldPlain},
    {"bRMB", 1, 1, "QV_BYTE", kFieldPlain},
    {"bVersions", 2, 1, "QV_BYTE", kFieldPlain},
    {"bMisc", 3, 1, "QV_BYTE", kFieldPlain},
    {"bAdditionalLength", 4, 1, "QV_BYTE", kFieldPlain},
    {"reserved", 5, 2, "QV_RESERVED []", kFieldPlain},
    {"bSupportBits", 7, 1, "QV_BYTE", kFieldPlain},
    {"sVendorID", 8, 8, "char []", kFieldPlain},
    {"sProductID", 16, 16, "char []", kFieldPlain},
    {"sProductRevision", 32, 4, "char []", kFieldPlain},
};

// ALARM_STRUCTURE: 21 bytes.
constexpr FieldRow kAlarmStructure[] = {
    {"bAlarmStatus", 0, 1, "QV_BYTE", kFieldPlain},
    {"bTempStatus", 1, 1, "QV_BYTE", kFieldPlain},
    {"bValidAlarmBits", 2, 1, "QV_BYTE", kFieldPlain},
    {"wAlarmCount", 3, 2, "QV_WORD", kFieldPlain},
    {"wSpecificAlarmCounts", 5, 16, "QV_WORD []", kFieldPlain},
};

// TREVO_BACKPLANE_INFO: 20 bytes.
constexpr FieldRow kTrevoBackplaneInfo[] = {
    {"bApplicationFWVersion", 0, 1, "QV_BYTE", kFieldPlain},
    {"bBootloaderFWVersion", 1, 1, "QV_BYTE", kFieldPlain},
    {"bType", 2, 1, "QV_BYTE", kFieldPlain},
    {"bPICInBootloader", 3, 1, "QV_BYTE", kFieldPlain},
    {"sProductString", 4, 16, "char []", kFieldPlain},
};

// UBM_BACKPLANE_INFO: 73 bytes.
constexpr FieldRow kUbmBackplaneInfo[] = {
    {"bImageVersionMajor", 0, 1, "QV_BYTE", kFieldPlain},
    {"bImageVersionMinor", 1, 1, "QV_BYTE", kFieldPlain},
    {"wPCIVendorID", 2, 2, "QV_WORD", kFieldPlain},
    {"dwManagerDeviceCode", 4, 4, "QV_DWORD", kFieldPlain},
    {"sPartNumber", 8, 32, "QV_BYTE []", kFieldPlain},
    {"sProductString", 40, 32, "QV_BYTE []", kFieldPlain},
    {"bProgrammingCaps", 72, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_BUS_PARAMETERS: 1537 bytes.
constexpr FieldRow kSenseBusParameters[] = {
    {"boxInquiryData", 0, 36, "BOX_INQUIRY_DATA", kFieldPlain},
    {"bInquiryValid", 36, 1, "QV_BYTE", kFieldPlain},
    {"dwInstalledDriveMap", 37, 4, "QV_DWORD", kFieldPlain},
    {"wHotPlugCount", 41, 64, "QV_WORD []", kFieldPlain},
    {"bPhysicalBox", 105, 1, "QV_BYTE", kFieldPlain},
    {"reserved3", 106, 1, "QV_RESERVED", kFieldPlain},
    {"alarmData", 107, 21, "ALARM_STRUCTURE", kFieldPlain},
    {"wConnectionFlags", 128, 2, "QV_WORD", kFieldPlain},
    {"bSCSIDeviceRevision", 130, 1, "QV_BYTE", kFieldPlain},
    {"bFanStatus", 131, 1, "QV_BYTE", kFieldPlain},
    {"bMoreInquiryData", 132, 64, "QV_BYTE []", kFieldPlain},
    {"dwSCSIDeviceType", 196, 4, "QV_DWORD", kFieldPlain},
    {"dwBusMap", 200, 4, "QV_DWORD", kFieldPlain},
    {"dwInterruptCount", 204, 4, "QV_DWORD", kFieldPlain},
    {"dwUltraBusFaults", 208, 4, "QV_DWORD", kFieldPlain},
    {"bSCSIInitiatorID", 212, 1, "QV_BYTE", kFieldPlain},
    {"bSCSITargetID", 213, 1, "QV_BYTE", kFieldPlain},
    {"sPhysicalPort", 214, 2, "char []", kFieldPlain},
    {"pbBigInstalledDriveMap", 216, 16, "QV_BYTE []", kFieldPlain},
    {"pbBigBusMap", 232, 16, "QV_BYTE []", kFieldPlain},
    {"pbBigBoxMap", 248, 16, "QV_BYTE []", kFieldPlain},
    {"bInstalledBoxMap", 264, 1, "QV_BYTE", kFieldPlain},
    {"bMoreConnectionFlags", 265, 1, "QV_BYTE", kFieldPlain},
    {"bBayCount", 266, 1, "QV_BYTE", kFieldPlain},
    {"bExpanderCount", 267, 1, "QV_BYTE", kFieldPlain},
    {"sChassisSerialNumber", 268, 40, "char []", kFieldPlain},
    {"dwFastBusFaults", 308, 4, "QV_DWORD", kFieldPlain},
    {"dwUltra2BusFaults", 312, 4, "QV_DWORD", kFieldPlain},
    {"dwUltra3BusFaults", 316, 4, "QV_DWORD", kFieldPlain},
    {"dwUltra320BusFaults", 320, 4, "QV_DWORD", kFieldPlain},
    {"bSEPCount", 324, 1, "QV_BYTE", kFieldPlain},
    {"bSEPDeviceTypes", 325, 16, "QV_BYTE []", kFieldPlain},
    {"wSEPDeviceNumbers", 341, 32, "QV_WORD []", kFieldPlain},
    {"wExpanderDeviceNumbers", 373, 32, "QV_WORD []", kFieldPlain},
    {"wOffsetToExtendedInstalledDriveMap", 405, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedBusMap", 407, 2, "QV_WORD", kFieldPlain},
    {"wOffsetToExtendedBoxMap", 409, 2, "QV_WORD", kFieldPlain},
    {"reserved2", 411, 1, "QV_RESERVED", kFieldPlain},
    {"dwTotalStructureLength", 412, 4, "QV_DWORD", kFieldPlain},
    {"wOffsetToElementTypeModules", 416, 2, "QV_WORD", kFieldPlain},
    {"wMaximumPhysicalDevicesSupported", 418, 2, "QV_WORD", kFieldPlain},
    {"bIOModulePresentMap", 420, 1, "QV_BYTE", kFieldPlain},
    {"bActiveIOModuleNumber", 421, 1, "QV_BYTE", kFieldPlain},
    {"bIOModuleFailureMap", 422, 1, "QV_BYTE", kFieldPlain},
    {"bRedundantPathPresentMap", 423, 1, "QV_BYTE", kFieldPlain},
    {"bRedundantPathFailureMap", 424, 1, "QV_BYTE", kFieldPlain},
    {"bActivePathNumber", 425, 1, "QV_BYTE", kFieldPlain},
    {"bMultiPathPort", 426, 16, "portName []", kFieldPlain},
    {"bMultiPathBox1", 442, 1, "QV_BYTE", kFieldPlain},
    {"bMultiPathBox2", 443, 1, "QV_BYTE", kFieldPlain},
    {"bMultiPathBox3", 444, 1, "QV_BYTE", kFieldPlain},
    {"bMultiPathBox4", 445, 1, "QV_BYTE", kFieldPlain},
    {"bMultiPathBox5", 446, 1, "QV_BYTE", kFieldPlain},
    {"bMultiPathBox6", 447, 1, "QV_BYTE", kFieldPlain},
    {"bMultiPathBox7", 448, 1, "QV_BYTE", kFieldPlain},
    {"bMultiPathBox8", 449, 1, "QV_BYTE", kFieldPlain},
    {"pbZonedInEnclosureBayMap", 450, 32, "QV_BYTE []", kFieldPlain},
    {"dwFixedStructureLength", 482, 4, "QV_DWORD", kFieldPlain},
    {"wBigHotPlugCount", 486, 512, "QV_WORD []", kFieldPlain},
    {"pbSwitchName", 998, 10, "QV_BYTE []", kFieldPlain},
    {"wSwitchPort", 1008, 2, "QV_WORD", kFieldPlain},
    {"pbAlternatePathsSwitchName", 1010, 40, "QV_BYTE []", kFieldPlain},
    {"pbAlternatePathsSwitchPort", 1050, 8, "QV_BYTE []", kFieldPlain},
    {"dwIOModuleErrorMap", 1058, 4, "QV_DWORD", kFieldPlain},
    {"pbExpanderErrorInfo", 1062, 128, "QV_QWORD []", kFieldPlain},
    {"trevoBackplaneInfo", 1190, 20, "TREVO_BACKPLANE_INFO", kFieldPlain},
    {"bLongConnectorName", 1210, 64, "activeLongPortName []", kFieldPlain},
    {"bActiveConnectorMap", 1274, 1, "QV_BYTE", kFieldPlain},
    {"bConnectorMap", 1275, 1, "QV_BYTE", kFieldPlain},
    {"ubmBackplaneInfo", 1276, 73, "UBM_BACKPLANE_INFO", kFieldPlain},
    {"reserved1", 1349, 188, "QV_RESERVED []", kFieldPlain},
};

// EXTERNAL_BOX_PARAMETERS: 512 bytes.
constexpr FieldRow kExternalBoxParameters[] = {
    {"bFanStatus", 0, 8, "QV_BYTE []", kFieldPlain},
    {"bPowerSupplyStatus", 8, 8, "QV_BYTE []", kFieldPlain},
    {"bVoltageRegulatorModuleStatus", 16, 8, "QV_BYTE []", kFieldPlain},
    {"bTemperatureTripPoint", 24, 1, "QV_BYTE", kFieldPlain},
    {"bTemperatureAlarmPoint", 25, 1, "QV_BYTE", kFieldPlain},
    {"bTemperatureHysteresis", 26, 1, "QV_BYTE", kFieldPlain},
    {"reserved2", 27, 1, "QV_RESERVED", kFieldPlain},
    {"wTemperatureSensorStatus", 28, 16, "QV_WORD []", kFieldPlain},
    {"boxInquiryData", 44, 36, "BOX_INQUIRY_DATA", kFieldPlain},
    {"reserved1", 80, 432, "QV_RESERVED []", kFieldPlain},
};

// CONNECTOR_STRUCTURE: 6 bytes.
constexpr FieldRow kConnectorStructure[] = {
    {"bDiscoveryProtocol", 0, 1, "QV_BYTE", kFieldPlain},
    {"bFoundProtocol", 1, 1, "QV_BYTE", kFieldPlain},
    {"bLinkWidth", 2, 1, "QV_BYTE", kFieldPlain},
    {"bSupportsClockRouting", 3, 1, "QV_BYTE", kFieldPlain},
    {"bReserved1", 4, 1, "QV_BYTE", kFieldPlain},
    {"bReserved2", 5, 1, "QV_BYTE", kFieldPlain},
};

// BP_DISCOVERY_PROTOCOL_DATA: 98 bytes.
constexpr FieldRow kBpDiscoveryProtocolData[] = {
    {"bConnectorCount", 0, 1, "QV_BYTE", kFieldPlain},
    {"bConnectorStructSize", 1, 1, "QV_BYTE", kFieldPlain},
    {"sConnectorStructure", 2, 96, "CONNECTOR_STRUCTURE []", kFieldPlain},
};

constexpr StructureRow kEnclosureRows[] = {
    {52, "SENSOR_INFO", 1516, kSensorInfo, std::size(kSensorInfo)},
    {54, "I2C_INFO", 256, kI2cInfo, std::size(kI2cInfo)},
    {55, "MCTP_INFO", 256, kMctpInfo, std::size(kMctpInfo)},
    {56, "OOB_MESSAGE_INTERFACE", 256, kOobMessageInterface, std::size(kOobMessageInterface)},
    {117, "UBM_DESCRIPTOR", 117, kUbmDescriptor, std::size(kUbmDescriptor)},
    {118, "BACKPLANE_INFO", 4096, kBackplaneInfo, std::size(kBackplaneInfo)},
    {126, "TOTAL_BOARD_POWER", 4, kTotalBoardPower, std::size(kTotalBoardPower)},
    {127, "GET_POWER_MODE", 17, kGetPowerMode, std::size(kGetPowerMode)},
    {128, "GET_DEFAULT_POWER_MODE", 1, kGetDefaultPowerMode, std::size(kGetDefaultPowerMode)},
    {129, "SET_POWER_MODE", 4, kSetPowerMode, std::size(kSetPowerMode)},
    {130, "SET_SURVIVAL_MODE", 1, kSetSurvivalMode, std::size(kSetSurvivalMode)},
    {139, "BOX_INQUIRY_DATA", 36, kBoxInquiryData, std::size(kBoxInquiryData)},
    {140, "ALARM_STRUCTURE", 21, kAlarmStructure, std::size(kAlarmStructure)},
    {141, "TREVO_BACKPLANE_INFO", 20, kTrevoBackplaneInfo, std::size(kTrevoBackplaneInfo)},
    {142, "UBM_BACKPLANE_INFO", 73, kUbmBackplaneInfo, std::size(kUbmBackplaneInfo)},
    {143, "SENSE_BUS_PARAMETERS", 1537, kSenseBusParameters, std::size(kSenseBusParameters)},
    {144, "EXTERNAL_BOX_PARAMETERS", 512, kExternalBoxParameters,
     std::size(kExternalBoxParameters)},
    {168, "CONNECTOR_STRUCTURE", 6, kConnectorStructure, std::size(kConnectorStructure)},
    {169, "BP_DISCOVERY_PROTOCOL_DATA", 98, kBpDiscoveryProtocolData,
     std::size(kBpDiscoveryProtocolData)},
};

}  // namespace

const StructureGroup& EnclosureStructures() {
    static const StructureGroup group{kEnclosureRows, std::size(kEnclosureRows)};
    return group;
}

}  // namespace StructureCatalogue
