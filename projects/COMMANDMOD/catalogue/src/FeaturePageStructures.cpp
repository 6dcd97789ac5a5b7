// Controller feature pages: the sense reply's headers and every page by page, area and
// sub-page.
//
// Generated once from the firmware layout tables and reviewed; keep rows in field order.
#include "COMMANDMOD/catalogue/src/StructureTables.h"

#include <iterator>

namespace StructureCatalogue {

namespace {

// SENSE_FEATURE_STARTING_HEADER: number 171, 4 bytes.
const FieldRow kSENSE_FEATURE_STARTING_HEADER[] = {
    {"bRequestedPage", 0, 1, "QV_BYTE", kFieldPlain},
    {"bRequestedSubPage", 1, 1, "QV_BYTE", kFieldPlain},
    {"wTotalLength", 2, 2, "QV_WORD", kFieldPlain},
};

// SENSE_FEATURE_PAGE_HEADER: number 172, 4 bytes.
const FieldRow kSENSE_FEATURE_PAGE_HEADER[] = {
    {"bPageCode", 0, 1, "QV_BYTE", kFieldPlain},
    {"bSubPageCode", 1, 1, "QV_BYTE", kFieldPlain},
    {"wPageLength", 2, 2, "QV_WORD", kFieldPlain},
};

// SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1: number 173, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE: number 174, 24 bytes.
const FieldRow kSENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags", 4, 1, "QV_BYTE", kFieldPlain},
    {"bReserved005", 5, 1, "QV_RESERVED", kFieldPlain},
    {"bLUCacheVersion", 6, 1, "QV_BYTE", kFieldPlain},
    {"dwMaxStripSize", 7, 4, "QV_DWORD", kFieldPlain},
    {"dwMinStripSize", 11, 4, "QV_DWORD", kFieldPlain},
    {"dwMaxStripeSize", 15, 4, "QV_DWORD", kFieldPlain},
    {"dwMinStripeSize", 19, 4, "QV_DWORD", kFieldPlain},
    {"bSupportedCacheLineSizes", 23, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3: number 175, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1: number 176, 13 bytes.
const FieldRow kSENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags", 4, 1, "QV_BYTE", kFieldPlain},
    {"bFlags2", 5, 1, "QV_BYTE", kFieldPlain},
    {"bFlagsForSpares", 6, 1, "QV_BYTE", kFieldPlain},
    {"bReserved007", 7, 1, "QV_RESERVED", kFieldPlain},
    {"dwRAIDLevelSupportBitmap", 8, 4, "QV_DWORD", kFieldPlain},
    {"bFlags3", 12, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1: number 177, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1: number 178, 8 bytes.
const FieldRow kSENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags1", 4, 1, "QV_BYTE", kFieldPlain},
    {"bMonitoringFlags", 5, 1, "QV_BYTE", kFieldPlain},
    {"bReserved006", 6, 1, "QV_RESERVED", kFieldPlain},
    {"bFlags2", 7, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE: number 179, 7 bytes.
const FieldRow kSENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bWriteEraseSupport", 4, 1, "QV_BYTE", kFieldPlain},
    {"bSanitizeEraseSupport", 5, 1, "QV_BYTE", kFieldPlain},
    {"bSanitizeLockSupport", 6, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1: number 180, 12 bytes.
const FieldRow kSENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags", 4, 1, "QV_BYTE", kFieldPlain},
    {"bFlags2", 5, 1, "QV_BYTE", kFieldPlain},
    {"bHighRateLimitDefault", 6, 1, "QV_BYTE", kFieldPlain},
    {"bSupportedHighRateBitmap", 7, 1, "QV_BYTE", kFieldPlain},
    {"bInternalPCIeRateLimitDefault", 8, 1, "QV_BYTE", kFieldPlain},
    {"bInternalPCIeSupportedRateBitmap", 9, 1, "QV_BYTE", kFieldPlain},
    {"bExternalPCIeRateLimitDefault", 10, 1, "QV_BYTE", kFieldPlain},
    {"bExternalPCIeSupportedRateBitmap", 11, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1: number 181, 7 bytes.
const FieldRow kSENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags1", 4, 1, "QV_BYTE", kFieldPlain},
    {"bFlags2", 5, 1, "QV_BYTE", kFieldPlain},
    {"bFlags3", 6, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1: number 182, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags1", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1: number 183, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_8_AIO_SUB_PAGE_2: number 184, 14 bytes.
const FieldRow kSENSE_FEATURE_PAGE_8_AIO_SUB_PAGE_2[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFWAIOReadSupport", 4, 1, "QV_BYTE", kFieldPlain},
    {"bDriverAIOReadSupport", 5, 1, "QV_BYTE", kFieldPlain},
    {"bFWAIOWriteSupport", 6, 1, "QV_BYTE", kFieldPlain},
    {"bDriverAIOWriteSupport", 7, 1, "QV_BYTE", kFieldPlain},
    {"wMaxAIOTransferSizeWithCryptoToSASSata", 8, 2, "QV_WORD", kFieldPlain},
    {"wMaxAIOTransferSizeWithCryptoToNVME", 10, 2, "QV_WORD", kFieldPlain},
    {"wMaxAIOTransferSizeWithCryptoToRAID550660", 12, 2, "QV_WORD", kFieldPlain},
};

// SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1: number 185, 7 bytes.
const FieldRow kSENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bPowerModeSupportBitmap", 4, 1, "QV_BYTE", kFieldPlain},
    {"bSurvivalModeFlag", 5, 1, "QV_BYTE", kFieldPlain},
    {"bPowerModeSubCommandSupportBitmap", 6, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1: number 186, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags1", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_B_DURVISH_SUB_PAGE_1: number 187, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_B_DURVISH_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags1", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1: number 188, 13 bytes.
const FieldRow kSENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags1", 4, 1, "QV_BYTE", kFieldPlain},
    {"bFlags2", 5, 1, "QV_BYTE", kFieldPlain},
    {"bReserved006", 6, 1, "QV_RESERVED", kFieldPlain},
    {"bFlags3", 7, 1, "QV_BYTE", kFieldPlain},
    {"bConfigurationUtilityKeyBind", 8, 1, "QV_BYTE", kFieldPlain},
    {"bCLICommandFlags1", 9, 1, "QV_BYTE", kFieldPlain},
    {"bDataRecoveryFlags", 10, 1, "QV_BYTE", kFieldPlain},
    {"bFlags4", 11, 1, "QV_BYTE", kFieldPlain},
    {"bFlags5", 12, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1: number 189, 8 bytes.
const FieldRow kSENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bNVMeFlags", 4, 1, "QV_BYTE", kFieldPlain},
    {"bReserved", 5, 1, "QV_BYTE", kFieldPlain},
    {"wMaxNVMeStripSize", 6, 2, "QV_WORD", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT: number 190, 9 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bBMICOpcode", 4, 1, "QV_BYTE", kFieldPlain},
    {"dwDetailBitsSupported", 5, 4, "QV_DWORD", kFieldPlain},
};

// SENSE_FEATURE: number 191, 1024 bytes.
const FieldRow kSENSE_FEATURE[] = {
    {"StartingHeader", 0, 4, "SENSE_FEATURE_STARTING_HEADER", kFieldPlain},
    {"Pages", 4, 1020, "QV_BYTE []", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND: number 192, 9 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bBMICOpcode", 4, 1, "QV_BYTE", kFieldPlain},
    {"bSubcommandsSupported", 5, 1, "QV_BYTE", kFieldPlain},
    {"bInterfacesEnabled", 6, 1, "QV_BYTE", kFieldPlain},
    {"reserved", 7, 2, "QV_BYTE []", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER: number 193, 8 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags1", 4, 4, "QV_DWORD", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS: number 194, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags1", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA: number 195, 7 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bBMICOpcode", 4, 1, "QV_BYTE", kFieldPlain},
    {"bOFASupport", 5, 1, "QV_BYTE", kFieldPlain},
    {"bOFAVersion", 6, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL: number 196, 23 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bAllowedProtocols", 4, 16, "QV_BYTE []", kFieldPlain},
    {"bSupportedSubCommands", 20, 1, "QV_BYTE", kFieldPlain},
    {"bFlags", 21, 1, "QV_BYTE", kFieldPlain},
    {"bLinkWidthSupport", 22, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA: number 197, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bOEMID", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_C_SECURITY: number 198, 8 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_C_SECURITY[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"dwSupportedSubcommands", 4, 4, "QV_DWORD", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM: number 199, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_ID_PHYS_DRIVE_COMMAND: number 200, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_ID_PHYS_DRIVE_COMMAND[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFlags", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_15_ONE_CONTROLLER_PARAM: number 201, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_15_ONE_CONTROLLER_PARAM[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bSupportedParameters", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_16_ONE_CONTROLLER_FUNC: number 202, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_16_ONE_CONTROLLER_FUNC[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bSupportedFunctions", 4, 1, "QV_BYTE", kFieldPlain},
};

// SENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1: number 203, 13 bytes.
const FieldRow kSENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bPLDMEnabled", 4, 1, "QV_BYTE", kFieldPlain},
    {"qwFlags", 5, 8, "QV_QWORD", kFieldPlain},
};

// SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED: number 204, 5 bytes.
const FieldRow kSENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED[] = {
    {"PageHeader", 0, 4, "SENSE_FEATURE_PAGE_HEADER", kFieldPlain},
    {"bFeatureFlags", 4, 1, "QV_BYTE", kFieldPlain},
};

const StructureRow kFeaturePageRows[] = {
    {171, "SENSE_FEATURE_STARTING_HEADER", 4, kSENSE_FEATURE_STARTING_HEADER,
     std::size(kSENSE_FEATURE_STARTING_HEADER)},
    {172, "SENSE_FEATURE_PAGE_HEADER", 4, kSENSE_FEATURE_PAGE_HEADER,
     std::size(kSENSE_FEATURE_PAGE_HEADER)},
    {173, "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1", 5, kSENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1)},
    {174, "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE", 24,
     kSENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE,
     std::size(kSENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE)},
    {175, "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3", 5, kSENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3,
     std::size(kSENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3)},
    {176, "SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1", 13, kSENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1)},
    {177, "SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1", 5, kSENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1)},
    {178, "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1", 8,
     kSENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1)},
    {179, "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE", 7,
     kSENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE,
     std::size(kSENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE)},
    {180, "SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1", 12,
     kSENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1)},
    {181, "SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1", 7, kSENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1)},
    {182, "SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1", 5,
     kSENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1)},
    {183, "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1", 5, kSENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1)},
    {184, "SENSE_FEATURE_PAGE_8_AIO_SUB_PAGE_2", 14, kSENSE_FEATURE_PAGE_8_AIO_SUB_PAGE_2,
     std::size(kSENSE_FEATURE_PAGE_8_AIO_SUB_PAGE_2)},
    {185, "SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1", 7,
     kSENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1)},
    {186, "SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1", 5,
     kSENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1)},
    {187, "SENSE_FEATURE_PAGE_B_DURVISH_SUB_PAGE_1", 5, kSENSE_FEATURE_PAGE_B_DURVISH_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_B_DURVISH_SUB_PAGE_1)},
    {188, "SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1", 13, kSENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1)},
    {189, "SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1", 8, kSENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1)},
    {190, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT", 9,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT)},
    {191, "SENSE_FEATURE", 1024, kSENSE_FEATURE, std::size(kSENSE_FEATURE)},
    {192, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND", 9,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND)},
    {193, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER", 8,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER)},
    {194, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS", 5,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS)},
    {195, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA", 7,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA)},
    {196, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL", 23,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL)},
    {197, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA", 5,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA)},
    {198, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_C_SECURITY", 8,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_C_SECURITY,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_C_SECURITY)},
    {199, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM", 5,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM)},
    {200, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_ID_PHYS_DRIVE_COMMAND", 5,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_ID_PHYS_DRIVE_COMMAND,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_ID_PHYS_DRIVE_COMMAND)},
    {201, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_15_ONE_CONTROLLER_PARAM", 5,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_15_ONE_CONTROLLER_PARAM,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_15_ONE_CONTROLLER_PARAM)},
    {202, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_16_ONE_CONTROLLER_FUNC", 5,
     kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_16_ONE_CONTROLLER_FUNC,
     std::size(kSENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_16_ONE_CONTROLLER_FUNC)},
    {203, "SENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1", 13, kSENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1,
     std::size(kSENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1)},
    {204, "SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED", 5,
     kSENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED,
     std::size(kSENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED)},
};

}  // namespace

const StructureGroup& FeaturePageStructures() {
    static const StructureGroup group{kFeaturePageRows, std::size(kFeaturePageRows)};
    return group;
}

}  // namespace StructureCatalogue
