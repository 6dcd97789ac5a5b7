// SPDM certificate handling and controller-managed self-encrypting drives.
// Each row is a firmware layout field by field: offsets and sizes in bytes, integers little-endian.
// Fields flagged kFieldSecret hold passwords, keys, PSIDs, recovery answers or access ids.
#include <iterator>

#include "COMMANDMOD/catalogue/src/StructureTables.h"

namespace StructureCatalogue {
namespace {

// HARDWARE_SECURITY_UPDATE_BUFFER: 128 bytes.
constexpr FieldRow kHardwareSecurityUpdateBuffer[] = {
    {"bHardwareSecurityUpdate", 0, 1, "QV_BYTE", kFieldPlain},
    {"bWriteCacheEnabled", 1, 1, "QV_BYTE", kFieldPlain},
    {"reserved", 2, 126, "QV_RESERVED []", kFieldPlain},
};

// SPDM_CERT_BUFFER_PAYLOAD: 32768 bytes.
constexpr FieldRow kSpdmCertBufferPayload[] = {
    {"ARRAY", 0, 32768, "QV_BYTE []", kFieldPlain},
};

// SPDM_INVALIDATE_SLOT: 1 bytes.
constexpr FieldRow kSpdmInvalidateSlot[] = {
    {"reserved", 0, 1, "QV_BYTE []", kFieldPlain},
};

// SPDM_IMPORT_SECURITY_CERT: 32768 bytes.
constexpr FieldRow kSpdmImportSecurityCert[] = {
    {"bBlob", 0, 32768, "QV_BYTE []", kFieldPlain},
};

// SPDM_GET_SLOT_INFO: 32 bytes.
constexpr FieldRow kSpdmGetSlotInfo[] = {
    {"bSlotStatus", 0, 1, "QV_BYTE", kFieldPlain},
    {"reserved", 1, 31, "QV_BYTE []", kFieldPlain},
};

// SPDM_GET_CERT_CHAIN: 32772 bytes.
constexpr FieldRow kSpdmGetCertChain[] = {
    {"dwLength", 0, 4, "QV_DWORD", kFieldPlain},
    {"bCertificateChain", 4, 32768, "QV_BYTE []", kFieldPlain},
};

// SPDM_GET_AUTHORITY_KEY_ID: 20 bytes.
constexpr FieldRow kSpdmGetAuthorityKeyId[] = {
    {"bIdent", 0, 20, "QV_BYTE []", kFieldPlain},
};

// SPDM_GET_CONTROLLER_INFO: 128 bytes.
constexpr FieldRow kSpdmGetControllerInfo[] = {
    {"bEID", 0, 1, "QV_BYTE", kFieldPlain},
    {"dwConnectionState", 1, 4, "QV_DWORD", kFieldPlain},
    {"bSPDMVersion", 5, 1, "QV_BYTE", kFieldPlain},
    {"bCTExponent", 6, 1, "QV_BYTE", kFieldPlain},
    {"dwFlags", 7, 4, "QV_DWORD", kFieldPlain},
    {"bMeasurementSpec", 11, 1, "QV_BYTE", kFieldPlain},
    {"dwHashAlgoBitMask", 12, 4, "QV_DWORD", kFieldPlain},
    {"dwBaseAsymAlgorithm", 16, 4, "QV_DWORD", kFieldPlain},
    {"dwBaseHashAlgorithm", 20, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 24, 104, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_ENABLE: 128 bytes.
constexpr FieldRow kManagedSedEnable[] = {
    {"sAdapterPassword", 0, 32, "QV_BYTE []", kFieldSecret},
    {"sMasterKey", 32, 32, "QV_BYTE []", kFieldSecret},
    {"sMasterKeyIdentifier", 64, 32, "QV_BYTE []", kFieldPlain},
    {"reserved", 96, 32, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_CONTROLLER_PASSWORD: 64 bytes.
constexpr FieldRow kManagedSedControllerPassword[] = {
    {"sNewAdapterPassword", 0, 32, "QV_BYTE []", kFieldSecret},
    {"sMasterKey", 32, 32, "QV_BYTE []", kFieldSecret},
};

// MANAGED_SED_MASTER_KEY_AND_IDENTIFIER: 128 bytes.
constexpr FieldRow kManagedSedMasterKeyAndIdentifier[] = {
    {"sMasterKey", 0, 32, "QV_BYTE []", kFieldSecret},
    {"sNewMasterKey", 32, 32, "QV_BYTE []", kFieldSecret},
    {"sNewMasterKeyIdentifier", 64, 32, "QV_BYTE []", kFieldPlain},
    {"reserved", 96, 32, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_DISABLE: 64 bytes.
constexpr FieldRow kManagedSedDisable[] = {
    {"reserved", 0, 64, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_UNLOCK_ADAPTER: 32 bytes.
constexpr FieldRow kManagedSedUnlockAdapter[] = {
    {"sAdapterPassword", 0, 32, "QV_BYTE []", kFieldSecret},
};

// MANAGED_SED_REVERT: 128 bytes.
constexpr FieldRow kManagedSedRevert[] = {
    {"bDriveMap", 0, 128, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_REVERT_WITH_PSID: 36 bytes.
constexpr FieldRow kManagedSedRevertWithPsid[] = {
    {"dwDriveIndex", 0, 4, "QV_DWORD", kFieldPlain},
    {"sPSID", 4, 32, "QV_BYTE []", kFieldSecret},
};

// MANAGED_SED_TAKE_OWNERSHIP: 128 bytes.
constexpr FieldRow kManagedSedTakeOwnership[] = {
    {"bDriveMap", 0, 128, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_SECURE_VOLUME: 32 bytes.
constexpr FieldRow kManagedSedSecureVolume[] = {
    {"bVolumeBitmap", 0, 8, "QV_BYTE []", kFieldPlain},
    {"reserved", 8, 24, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_IMPORT_FOREIGN_DRIVE: 194 bytes.
constexpr FieldRow kManagedSedImportForeignDrive[] = {
    {"bForeignDriveBitmap", 0, 128, "QV_BYTE []", kFieldPlain},
    {"bForeignMasterKey", 128, 32, "QV_BYTE []", kFieldSecret},
    {"bResetForeignMasterKey", 160, 32, "QV_BYTE []", kFieldSecret},
    {"reserved", 192, 2, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_KMS_INFO: 64 bytes.
constexpr FieldRow kManagedSedKmsInfo[] = {
    {"bCapable", 0, 1, "QV_BYTE", kFieldPlain},
    {"reserved", 1, 63, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_POST_MASTER_KEY: 64 bytes.
constexpr FieldRow kManagedSedPostMasterKey[] = {
    {"bMasterKey", 0, 32, "QV_BYTE []", kFieldSecret},
    {"bMasterKeyIdentifier", 32, 32, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_SET_MASTER_KEY_EXTENDED: 512 bytes.
constexpr FieldRow kManagedSedSetMasterKeyExtended[] = {
    {"bMasterKey", 0, 32, "QV_BYTE []", kFieldSecret},
    {"bNewMasterKey", 32, 32, "QV_BYTE []", kFieldSecret},
    {"dwNewMasterKeyIdentifierSize", 64, 4, "QV_DWORD", kFieldPlain},
    {"bNewMasterKeyIdentifier", 68, 256, "QV_BYTE []", kFieldPlain},
    {"reserved", 324, 188, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_POST_FOREIGN_KEY_EXTENDED: 512 bytes.
constexpr FieldRow kManagedSedPostForeignKeyExtended[] = {
    {"bForeignKeyBitmap", 0, 128, "QV_BYTE []", kFieldPlain},
    {"bForeignKey", 128, 32, "QV_BYTE []", kFieldSecret},
    {"dwForeignKeyIdentifierSize", 160, 4, "QV_DWORD", kFieldPlain},
    {"bForeignKeyIdentifier", 164, 256, "QV_BYTE []", kFieldPlain},
    {"reserved", 420, 92, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_POST_MASTER_KEY_EXTENDED: 512 bytes.
constexpr FieldRow kManagedSedPostMasterKeyExtended[] = {
    {"bMasterKey", 0, 32, "QV_BYTE []", kFieldSecret},
    {"dwMasterKeyIdentifierSize", 32, 4, "QV_DWORD", kFieldPlain},
    {"bMasterKeyIdentifier", 36, 256, "QV_BYTE []", kFieldPlain},
    {"reserved", 292, 220, "QV_BYTE []", kFieldPlain},
};

// MANAGED_SED_ENABLE_RKM: 512 bytes.
constexpr FieldRow kManagedSedEnableRkm[] = {
    {"bAdapterPassword", 0, 32, "QV_BYTE []", kFieldSecret},
    {"bMasterKey", 32, 32, "QV_BYTE []", kFieldSecret},
    {"bMasterKeyIdentifier", 64, 256, "QV_BYTE []", kFieldPlain},
    {"bMasterKeyIdentifierSize", 320, 1, "QV_BYTE", kFieldPlain},
    {"bMasterKeyProvided", 321, 1, "QV_BYTE", kFieldPlain},
    {"reserved", 322, 190, "QV_BYTE []", kFieldPlain},
};

// SED_CONTROLLER_PASSWORD_STATUS: 64 bytes.
constexpr FieldRow kSedControllerPasswordStatus[] = {
    {"bStatus", 0, 1, "QV_BYTE", kFieldPlain},
    {"dwTimer", 1, 4, "QV_DWORD", kFieldPlain},
    {"bAttemptsLeft", 5, 1, "QV_BYTE", kFieldPlain},
    {"reserved", 6, 58, "QV_BYTE []", kFieldPlain},
};

// SED_MANAGEMENT_STATUS: 64 bytes.
constexpr FieldRow kSedManagementStatus[] = {
    {"dwStatus", 0, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 4, 60, "QV_BYTE []", kFieldPlain},
};

// SED_FOREIGN_KEY_IDENTIFIER: 64 bytes.
constexpr FieldRow kSedForeignKeyIdentifier[] = {
    {"sForeignKey", 0, 32, "QV_BYTE []", kFieldSecret},
    {"sResetForeignKey", 32, 32, "QV_BYTE []", kFieldSecret},
};

// SED_MASTER_KEY_IDENTIFIER: 64 bytes.
constexpr FieldRow kSedMasterKeyIdentifier[] = {
    {"sMasterKeyIdentifier", 0, 32, "QV_BYTE []", kFieldPlain},
    {"reserved", 32, 32, "QV_BYTE []", kFieldPlain},
};

// SED_FOREIGN_KEY_BITMAP: 128 bytes.
constexpr FieldRow kSedForeignKeyBitmap[] = {
    {"bDriveMap", 0, 128, "QV_BYTE []", kFieldPlain},
};

// SED_KMS_ACTION: 64 bytes.
constexpr FieldRow kSedKmsAction[] = {
    {"dwAction", 0, 4, "QV_DWORD", kFieldPlain},
    {"reserved", 4, 60, "QV_BYTE []", kFieldPlain},
};

// SED_FOREIGN_KEY_IDENTIFIER_EXTENDED: 640 bytes.
constexpr FieldRow kSedForeignKeyIdentifierExtended[] = {
    {"dwForeignKeyIdentifierSize", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwResetForeignKeyIdentifierSize", 4, 4, "QV_DWORD", kFieldPlain},
    {"bForeignKeyIdentifier", 8, 256, "QV_BYTE []", kFieldPlain},
    {"bResetForeignKeyIdentifier", 264, 256, "QV_BYTE []", kFieldPlain},
    {"reserved", 520, 120, "QV_BYTE []", kFieldPlain},
};

// SED_MASTER_KEY_IDENTIFIER_EXTENDED: 640 bytes.
constexpr FieldRow kSedMasterKeyIdentifierExtended[] = {
    {"dwMasterKeyIdentifierSize", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwResetMasterKeyIdentifierSize", 4, 4, "QV_DWORD", kFieldPlain},
    {"bMasterKeyIdentifier", 8, 256, "QV_BYTE []", kFieldPlain},
    {"bResetMasterKeyIdentifier", 264, 256, "QV_BYTE []", kFieldPlain},
    {"reserved", 520, 120, "QV_BYTE []", kFieldPlain},
};

// REFRESH_SED_STATUS: 32 bytes.
constexpr FieldRow kRefreshSedStatus[] = {
    {"bReserved", 0, 32, "QV_BYTE []", kFieldPlain},
};

constexpr StructureRow kManagedSedRows[] = {
    {18, "HARDWARE_SECURITY_UPDATE_BUFFER", 128, kHardwareSecurityUpdateBuffer,
     std::size(kHardwareSecurityUpdateBuffer)},
    {19, "SPDM_CERT_BUFFER_PAYLOAD", 32768, kSpdmCertBufferPayload,
     std::size(kSpdmCertBufferPayload)},
    {87, "SPDM_INVALIDATE_SLOT", 1, kSpdmInvalidateSlot, std::size(kSpdmInvalidateSlot)},
    {88, "SPDM_IMPORT_SECURITY_CERT", 32768, kSpdmImportSecurityCert,
     std::size(kSpdmImportSecurityCert)},
    {89, "SPDM_GET_SLOT_INFO", 32, kSpdmGetSlotInfo, std::size(kSpdmGetSlotInfo)},
    {90, "SPDM_GET_CERT_CHAIN", 32772, kSpdmGetCertChain, std::size(kSpdmGetCertChain)},
    {91, "SPDM_GET_AUTHORITY_KEY_ID", 20, kSpdmGetAuthorityKeyId,
     std::size(kSpdmGetAuthorityKeyId)},
    {92, "SPDM_GET_CONTROLLER_INFO", 128, kSpdmGetControllerInfo,
     std::size(kSpdmGetControllerInfo)},
    {93, "MANAGED_SED_ENABLE", 128, kManagedSedEnable, std::size(kManagedSedEnable)},
    {94, "MANAGED_SED_CONTROLLER_PASSWORD", 64, kManagedSedControllerPassword,
     std::size(kManagedSedControllerPassword)},
    {95, "MANAGED_SED_MASTER_KEY_AND_IDENTIFIER", 128, kManagedSedMasterKeyAndIdentifier,
     std::size(kManagedSedMasterKeyAndIdentifier)},
    {96, "MANAGED_SED_DISABLE", 64, kManagedSedDisable, std::size(kManagedSedDisable)},
    {97, "MANAGED_SED_UNLOCK_ADAPTER", 32, kManagedSedUnlockAdapter,
     std::size(kManagedSedUnlockAdapter)},
    {98, "MANAGED_SED_REVERT", 128, kManagedSedRevert, std::size(kManagedSedRevert)},
    {99, "MANAGED_SED_REVERT_WITH_PSID", 36, kManagedSedRevertWithPsid,
     std::size(kManagedSedRevertWithPsid)},
    {100, "MANAGED_SED_TAKE_OWNERSHIP", 128, kManagedSedTakeOwnership,
     std::size(kManagedSedTakeOwnership)},
    {101, "MANAGED_SED_SECURE_VOLUME", 32, kManagedSedSecureVolume,
     std::size(kManagedSedSecureVolume)},
    {102, "MANAGED_SED_IMPORT_FOREIGN_DRIVE", 194, kManagedSedImportForeignDrive,
     std::size(kManagedSedImportForeignDrive)},
    {103, "MANAGED_SED_KMS_INFO", 64, kManagedSedKmsInfo, std::size(kManagedSedKmsInfo)},
    {104, "MANAGED_SED_POST_MASTER_KEY", 64, kManagedSedPostMasterKey,
     std::size(kManagedSedPostMasterKey)},
    {105, "MANAGED_SED_SET_MASTER_KEY_EXTENDED", 512, kManagedSedSetMasterKeyExtended,
     std::size(kManagedSedSetMasterKeyExtended)},
    {106, "MANAGED_SED_POST_FOREIGN_KEY_EXTENDED", 512, kManagedSedPostForeignKeyExtended,
     std::size(kManagedSedPostForeignKeyExtended)},
    {107, "MANAGED_SED_POST_MASTER_KEY_EXTENDED", 512, kManagedSedPostMasterKeyExtended,
     std::size(kManagedSedPostMasterKeyExtended)},
    {108, "MANAGED_SED_ENABLE_RKM", 512, kManagedSedEnableRkm, std::size(kManagedSedEnableRkm)},
    {109, "SED_CONTROLLER_PASSWORD_STATUS", 64, kSedControllerPasswordStatus,
     std::size(kSedControllerPasswordStatus)},
    {110, "SED_MANAGEMENT_STATUS", 64, kSedManagementStatus, std::size(kSedManagementStatus)},
    {111, "SED_FOREIGN_KEY_IDENTIFIER", 64, kSedForeignKeyIdentifier,
     std::size(kSedForeignKeyIdentifier)},
    {112, "SED_MASTER_KEY_IDENTIFIER", 64, kSedMasterKeyIdentifier,
     std::size(kSedMasterKeyIdentifier)},
    {113, "SED_FOREIGN_KEY_BITMAP", 128, kSedForeignKeyBitmap, std::size(kSedForeignKeyBitmap)},
    {114, "SED_KMS_ACTION", 64, kSedKmsAction, std::size(kSedKmsAction)},
    {115, "SED_FOREIGN_KEY_IDENTIFIER_EXTENDED", 640, kSedForeignKeyIdentifierExtended,
     std::size(kSedForeignKeyIdentifierExtended)},
    {116, "SED_MASTER_KEY_IDENTIFIER_EXTENDED", 640, kSedMasterKeyIdentifierExtended,
     std::size(kSedMasterKeyIdentifierExtended)},
    {170, "REFRESH_SED_STATUS", 32, kRefreshSedStatus, std::size(kRefreshSedStatus)},
};

}  // namespace

const StructureGroup& ManagedSedStructures() {
    static const StructureGroup group{kManagedSedRows, std::size(kManagedSedRows)};
    return group;
}

}  // namespace StructureCatalogue
