// Controller encryption engine payloads and status replies.
// Each row is a firmware layout field by field: offsets and sizes in bytes, integers little-endian.
// Fields flagged kFieldSecret hold passwords, keys, PSIDs, recovery answers or access ids.
#include <iterator>

#include "COMMANDMOD/catalogue/src/StructureTables.h"

namespace StructureCatalogue {
namespace {

// ENCRYPTION_SET_MODE: 512 bytes.
constexpr FieldRow kEncryptionSetMode[] = {
    {"bPassword", 0, 16, "QV_BYTE []", kFieldSecret},
    {"dwRole", 16, 4, "QV_DWORD", kFieldPlain},
    {"dwAction", 20, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 24, 488, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_RETURN_TO_FACTORY: 512 bytes.
constexpr FieldRow kEncryptionReturnToFactory[] = {
    {"dwAction", 0, 4, "QV_DWORD", kFieldPlain},       {"bKEK", 4, 64, "QV_BYTE []", kFieldSecret},
    {"bPassword", 68, 16, "QV_BYTE []", kFieldSecret}, {"dwRole", 84, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 88, 424, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_LOCK_FIRMWARE: 512 bytes.
constexpr FieldRow kEncryptionLockFirmware[] = {
    {"bPassword", 0, 16, "QV_BYTE []", kFieldSecret},
    {"dwRole", 16, 4, "QV_DWORD", kFieldPlain},
    {"dwAction", 20, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 24, 488, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_PASSWORD: 512 bytes.
constexpr FieldRow kEncryptionPassword[] = {
    {"dwMyRole", 0, 4, "QV_DWORD", kFieldPlain},
    {"bMyPassword", 4, 16, "QV_BYTE []", kFieldSecret},
    {"dwRoleToChange", 20, 4, "QV_DWORD", kFieldPlain},
    {"bNewPassword", 24, 16, "QV_BYTE []", kFieldSecret},
    {"reserved1", 40, 472, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_VERIFY_PASSWORD: 512 bytes.
constexpr FieldRow kEncryptionVerifyPassword[] = {
    {"bPassword", 0, 16, "QV_BYTE []", kFieldSecret},
    {"dwRole", 16, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 20, 492, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_LOCAL_KEK: 512 bytes.
constexpr FieldRow kEncryptionLocalKek[] = {
    {"bPassword", 0, 16, "QV_BYTE []", kFieldSecret},
    {"dwRole", 16, 4, "QV_DWORD", kFieldPlain},
    {"bLocalKEK", 20, 32, "QV_BYTE []", kFieldSecret},
    {"reserved1", 52, 460, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_IKEK: 512 bytes.
constexpr FieldRow kEncryptionIkek[] = {
    {"bPassword", 0, 16, "QV_BYTE []", kFieldSecret},
    {"dwRole", 16, 4, "QV_DWORD", kFieldPlain},
    {"bIKEK", 20, 64, "QV_BYTE []", kFieldSecret},
    {"reserved1", 84, 428, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_REKEY: 512 bytes.
constexpr FieldRow kEncryptionRekey[] = {
    {"bPassword", 0, 16, "QV_BYTE []", kFieldSecret},
    {"dwRole", 16, 4, "QV_DWORD", kFieldPlain},
    {"dwKeyType", 20, 4, "QV_DWORD", kFieldPlain},
    {"dwIndex", 24, 4, "QV_DWORD", kFieldPlain},
    {"dwDriveType", 28, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 32, 480, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_PASSWORD_RECOVERY: 512 bytes.
constexpr FieldRow kEncryptionPasswordRecovery[] = {
    {"bQuestion", 0, 256, "QV_BYTE []", kFieldPlain},
    {"reserved1", 256, 256, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_GET_KEY: 512 bytes.
constexpr FieldRow kEncryptionGetKey[] = {
    {"bKey", 0, 32, "QV_BYTE []", kFieldSecret},
    {"reserved1", 32, 480, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_GET_SERVER: 512 bytes.
constexpr FieldRow kEncryptionGetServer[] = {
    {"bServerName", 0, 64, "QV_BYTE []", kFieldPlain},
    {"reserved1", 64, 448, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_PASSWORD_RECOVERY_PARAMS: 512 bytes.
constexpr FieldRow kEncryptionPasswordRecoveryParams[] = {
    {"bPassword", 0, 16, "QV_BYTE []", kFieldSecret},
    {"dwRole", 16, 4, "QV_DWORD", kFieldPlain},
    {"bQuestion", 20, 256, "QV_BYTE []", kFieldPlain},
    {"bAnswer", 276, 64, "QV_BYTE []", kFieldSecret},
    {"reserved1", 340, 172, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_PASSWORD_RECOVERY_PARAMS_CHECK: 512 bytes.
constexpr FieldRow kEncryptionPasswordRecoveryParamsCheck[] = {
    {"bAnswer", 0, 64, "QV_BYTE []", kFieldSecret},
    {"bNewPassword", 64, 16, "QV_BYTE []", kFieldSecret},
    {"reserved1", 80, 432, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_SERVER_NAME: 512 bytes.
constexpr FieldRow kEncryptionServerName[] = {
    {"bServerName", 0, 64, "QV_BYTE []", kFieldPlain},
    {"reserved1", 64, 448, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_RESCAN_KEYS: 512 bytes.
constexpr FieldRow kEncryptionRescanKeys[] = {
    {"reserved1", 0, 512, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_BOOT_PASSWORD: 512 bytes.
constexpr FieldRow kEncryptionBootPassword[] = {
    {"bPassword", 0, 16, "QV_BYTE []", kFieldSecret},
    {"dwRole", 16, 4, "QV_DWORD", kFieldPlain},
    {"bBootPassword", 20, 128, "QV_BYTE []", kFieldSecret},
    {"reserved1", 148, 364, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_UNLOCK_VOLUMES: 4096 bytes.
constexpr FieldRow kEncryptionUnlockVolumes[] = {
    {"bCount", 0, 1, "QV_BYTE", kFieldPlain},
    {"bBootPassword", 1, 3968, "QV_BYTE []", kFieldSecret},
    {"reserved1", 3969, 127, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT: 512 bytes.
constexpr FieldRow kEncryptionForeignLocalKeyImport[] = {
    {"bPassword", 0, 16, "QV_BYTE []", kFieldSecret},
    {"dwRole", 16, 4, "QV_DWORD", kFieldPlain},
    {"bKeyName", 20, 32, "QV_BYTE []", kFieldPlain},
    {"reserved1", 52, 460, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_BOOT_PASSWORD_STATUS: 512 bytes.
constexpr FieldRow kEncryptionBootPasswordStatus[] = {
    {"wStatus", 0, 2, "QV_WORD", kFieldPlain},
    {"reserved1", 2, 510, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_BOOT_STATUS: 512 bytes.
constexpr FieldRow kEncryptionBootStatus[] = {
    {"dwCompleteStatus", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwBootStatus", 4, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 8, 504, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_PASSWORD_STATUS: 512 bytes.
constexpr FieldRow kEncryptionPasswordStatus[] = {
    {"dwNumberOfRoles", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwCryptoAttemptsRemaining", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwCryptoLockoutSecondsRemaining", 8, 4, "QV_DWORD", kFieldPlain},
    {"dwUserAttemptsRemaining", 12, 4, "QV_DWORD", kFieldPlain},
    {"dwUserLockoutSecondsRemaining", 16, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 20, 492, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_KEY_MANAGER_STATUS: 512 bytes.
constexpr FieldRow kEncryptionKeyManagerStatus[] = {
    {"bRetreivalStatus", 0, 1, "QV_BYTE", kFieldPlain},
    {"bConnectionStatus", 1, 1, "QV_BYTE", kFieldPlain},
    {"reserved1", 2, 510, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_IKEK_STATUS: 512 bytes.
constexpr FieldRow kEncryptionIkekStatus[] = {
    {"bIkek", 0, 1, "QV_BYTE", kFieldPlain},
    {"bIkekReset", 1, 1, "QV_BYTE", kFieldPlain},
    {"bControllerKey", 2, 1, "QV_BYTE", kFieldPlain},
    {"reserved1", 3, 509, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES: 512 bytes.
constexpr FieldRow kEncryptionLocalKekCacheAttributes[] = {
    {"dwSupportedBits", 0, 4, "QV_DWORD", kFieldPlain},
    {"wMinRetryAttempts", 4, 2, "QV_WORD", kFieldPlain},
    {"wMaxRetryAttempts", 6, 2, "QV_WORD", kFieldPlain},
    {"wCurrentRetryAttempts", 8, 2, "QV_WORD", kFieldPlain},
    {"wMinRetryInterval", 10, 2, "QV_WORD", kFieldPlain},
    {"wMaxRetryInterval", 12, 2, "QV_WORD", kFieldPlain},
    {"wCurrentRetryInterval", 14, 2, "QV_WORD", kFieldPlain},
    {"dwFlags", 16, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 20, 492, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_LOCAL_KEK_CACHE: 512 bytes.
constexpr FieldRow kEncryptionLocalKekCache[] = {
    {"bPassword", 0, 16, "QV_BYTE []", kFieldSecret},
    {"dwRole", 16, 4, "QV_DWORD", kFieldPlain},
    {"dwControl", 20, 4, "QV_DWORD", kFieldPlain},
    {"wRetryAttempts", 24, 2, "QV_WORD", kFieldPlain},
    {"wRetryInterval", 26, 2, "QV_WORD", kFieldPlain},
    {"reserved1", 28, 484, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_ROLE_SERVICES: 512 bytes.
constexpr FieldRow kEncryptionRoleServices[] = {
    {"dwRole", 0, 4, "QV_DWORD", kFieldPlain},
    {"bPassword", 4, 16, "QV_BYTE []", kFieldSecret},
    {"dwRoleToModify", 20, 4, "QV_DWORD", kFieldPlain},
    {"dwNewCaps", 24, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 28, 484, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_ROLE_SERVICES_RESET: 512 bytes.
constexpr FieldRow kEncryptionRoleServicesReset[] = {
    {"dwRole", 0, 4, "QV_DWORD", kFieldPlain},
    {"bPassword", 4, 16, "QV_BYTE []", kFieldSecret},
    {"reserved1", 20, 492, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_DRIVE_FEATURES: 512 bytes.
constexpr FieldRow kEncryptionDriveFeatures[] = {
    {"bPassword", 0, 16, "QV_BYTE []", kFieldSecret},
    {"dwRole", 16, 4, "QV_DWORD", kFieldPlain},
    {"wFeature", 20, 2, "QV_WORD", kFieldPlain},
    {"wOption", 22, 2, "QV_WORD", kFieldPlain},
    {"dwDriveNumber", 24, 4, "QV_DWORD", kFieldPlain},
    {"dwDriveType", 28, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 32, 480, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_ROLE_ATTRIBUTES: 512 bytes.
constexpr FieldRow kEncryptionRoleAttributes[] = {
    {"dwNumberOfROles", 0, 4, "QV_DWORD", kFieldPlain},
    {"bRoleValue0", 4, 1, "QV_BYTE", kFieldPlain},
    {"bRoleType0", 5, 15, "QV_BYTE []", kFieldPlain},
    {"dwSupportedDetailField0", 20, 4, "QV_DWORD", kFieldPlain},
    {"bRoleValue1", 24, 1, "QV_BYTE", kFieldPlain},
    {"bRoleType1", 25, 15, "QV_BYTE []", kFieldPlain},
    {"dwSupportedDetailField1", 40, 4, "QV_DWORD", kFieldPlain},
    {"bRoleValue2", 44, 1, "QV_BYTE", kFieldPlain},
    {"bRoleType2", 45, 15, "QV_BYTE []", kFieldPlain},
    {"dwSupportedDetailField2", 60, 4, "QV_DWORD", kFieldPlain},
    {"bRoleValue3", 64, 1, "QV_BYTE", kFieldPlain},
    {"bRoleType3", 65, 15, "QV_BYTE []", kFieldPlain},
    {"dwSupportedDetailField3", 80, 4, "QV_DWORD", kFieldPlain},
    {"bRoleValue4", 84, 1, "QV_BYTE", kFieldPlain},
    {"bRoleType4", 85, 15, "QV_BYTE []", kFieldPlain},
    {"dwSupportedDetailField4", 100, 4, "QV_DWORD", kFieldPlain},
    {"bRoleValue5", 104, 1, "QV_BYTE", kFieldPlain},
    {"bRoleType5", 105, 15, "QV_BYTE []", kFieldPlain},
    {"dwSupportedDetailField5", 120, 4, "QV_DWORD", kFieldPlain},
    {"bRoleValue6", 124, 1, "QV_BYTE", kFieldPlain},
    {"bRoleType6", 125, 15, "QV_BYTE []", kFieldPlain},
    {"dwSupportedDetailField6", 140, 4, "QV_DWORD", kFieldPlain},
    {"bRoleValue7", 144, 1, "QV_BYTE", kFieldPlain},
    {"bRoleType7", 145, 15, "QV_BYTE []", kFieldPlain},
    {"dwSupportedDetailField7", 160, 4, "QV_DWORD", kFieldPlain},
    {"bRoleValue8", 164, 1, "QV_BYTE", kFieldPlain},
    {"bRoleType8", 165, 15, "QV_BYTE []", kFieldPlain},
    {"dwSupportedDetailField8", 180, 4, "QV_DWORD", kFieldPlain},
    {"bRoleValue9", 184, 1, "QV_BYTE", kFieldPlain},
    {"bRoleType9", 185, 15, "QV_BYTE []", kFieldPlain},
    {"dwSupportedDetailField9", 200, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 204, 308, "QV_BYTE []", kFieldPlain},
};

// ENCRYPTION_AVAILABLE_FEATURES: 512 bytes.
constexpr FieldRow kEncryptionAvailableFeatures[] = {
    {"bNumberOfFeatures", 0, 1, "QV_BYTE", kFieldPlain},
    {"bReserved", 1, 3, "QV_BYTE []", kFieldPlain},
    {"dwFeatures", 4, 4, "QV_DWORD", kFieldPlain},
    {"reserved1", 8, 504, "QV_BYTE []", kFieldPlain},
};

constexpr StructureRow kEncryptionRows[] = {
    {57, "ENCRYPTION_SET_MODE", 512, kEncryptionSetMode, std::size(kEncryptionSetMode)},
    {58, "ENCRYPTION_RETURN_TO_FACTORY", 512, kEncryptionReturnToFactory,
     std::size(kEncryptionReturnToFactory)},
    {59, "ENCRYPTION_LOCK_FIRMWARE", 512, kEncryptionLockFirmware,
     std::size(kEncryptionLockFirmware)},
    {60, "ENCRYPTION_PASSWORD", 512, kEncryptionPassword, std::size(kEncryptionPassword)},
    {61, "ENCRYPTION_VERIFY_PASSWORD", 512, kEncryptionVerifyPassword,
     std::size(kEncryptionVerifyPassword)},
    {62, "ENCRYPTION_LOCAL_KEK", 512, kEncryptionLocalKek, std::size(kEncryptionLocalKek)},
    {63, "ENCRYPTION_IKEK", 512, kEncryptionIkek, std::size(kEncryptionIkek)},
    {64, "ENCRYPTION_REKEY", 512, kEncryptionRekey, std::size(kEncryptionRekey)},
    {65, "ENCRYPTION_PASSWORD_RECOVERY", 512, kEncryptionPasswordRecovery,
     std::size(kEncryptionPasswordRecovery)},
    {66, "ENCRYPTION_GET_KEY", 512, kEncryptionGetKey, std::size(kEncryptionGetKey)},
    {67, "ENCRYPTION_GET_SERVER", 512, kEncryptionGetServer, std::size(kEncryptionGetServer)},
    {68, "ENCRYPTION_PASSWORD_RECOVERY_PARAMS", 512, kEncryptionPasswordRecoveryParams,
     std::size(kEncryptionPasswordRecoveryParams)},
    {69, "ENCRYPTION_PASSWORD_RECOVERY_PARAMS_CHECK", 512, kEncryptionPasswordRecoveryParamsCheck,
     std::size(kEncryptionPasswordRecoveryParamsCheck)},
    {70, "ENCRYPTION_SERVER_NAME", 512, kEncryptionServerName, std::size(kEncryptionServerName)},
    {71, "ENCRYPTION_RESCAN_KEYS", 512, kEncryptionRescanKeys, std::size(kEncryptionRescanKeys)},
    {72, "ENCRYPTION_BOOT_PASSWORD", 512, kEncryptionBootPassword,
     std::size(kEncryptionBootPassword)},
    {73, "ENCRYPTION_UNLOCK_VOLUMES", 4096, kEncryptionUnlockVolumes,
     std::size(kEncryptionUnlockVolumes)},
    {74, "ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT", 512, kEncryptionForeignLocalKeyImport,
     std::size(kEncryptionForeignLocalKeyImport)},
    {75, "ENCRYPTION_BOOT_PASSWORD_STATUS", 512, kEncryptionBootPasswordStatus,
     std::size(kEncryptionBootPasswordStatus)},
    {76, "ENCRYPTION_BOOT_STATUS", 512, kEncryptionBootStatus, std::size(kEncryptionBootStatus)},
    {77, "ENCRYPTION_PASSWORD_STATUS", 512, kEncryptionPasswordStatus,
     std::size(kEncryptionPasswordStatus)},
    {78, "ENCRYPTION_KEY_MANAGER_STATUS", 512, kEncryptionKeyManagerStatus,
     std::size(kEncryptionKeyManagerStatus)},
    {79, "ENCRYPTION_IKEK_STATUS", 512, kEncryptionIkekStatus, std::size(kEncryptionIkekStatus)},
    {80, "ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES", 512, kEncryptionLocalKekCacheAttributes,
     std::size(kEncryptionLocalKekCacheAttributes)},
    {81, "ENCRYPTION_LOCAL_KEK_CACHE", 512, kEncryptionLocalKekCache,
     std::size(kEncryptionLocalKekCache)},
    {82, "ENCRYPTION_ROLE_SERVICES", 512, kEncryptionRoleServices,
     std::size(kEncryptionRoleServices)},
    {83, "ENCRYPTION_ROLE_SERVICES_RESET", 512, kEncryptionRoleServicesReset,
     std::size(kEncryptionRoleServicesReset)},
    {84, "ENCRYPTION_DRIVE_FEATURES", 512, kEncryptionDriveFeatures,
     std::size(kEncryptionDriveFeatures)},
    {85, "ENCRYPTION_ROLE_ATTRIBUTES", 512, kEncryptionRoleAttributes,
     std::size(kEncryptionRoleAttributes)},
    {86, "ENCRYPTION_AVAILABLE_FEATURES", 512, kEncryptionAvailableFeatures,
     std::size(kEncryptionAvailableFeatures)},
};

}  // namespace

const StructureGroup& EncryptionStructures() {
    static const StructureGroup group{kEncryptionRows, std::size(kEncryptionRows)};
    return group;
}

}  // namespace StructureCatalogue
