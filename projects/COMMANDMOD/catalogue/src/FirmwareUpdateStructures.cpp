// Payload buffers, debug tokens, online activation and the deferred drive update image.
// Each row is a firmware layout field by field: offsets and sizes in bytes, integers little-endian.
#include <iterator>

#include "COMMANDMOD/catalogue/src/StructureTables.h"

namespace StructureCatalogue {
namespace {

// NO_PAYLOAD: 512 bytes.
constexpr FieldRow kNoPayload[] = {
    {"EMPTY", 0, 512, "QV_BYTE []", kFieldPlain},
};

// DUMMY_PAYLOAD: 512 bytes.
constexpr FieldRow kDummyPayload[] = {
    {"EMPTY", 0, 512, "QV_BYTE []", kFieldPlain},
};

// CHAR_PAYLOAD: 512 bytes.
constexpr FieldRow kCharPayload[] = {
    {"sDatax", 0, 512, "char []", kFieldPlain},
};

// CLP_PASS_THROUGH_BUFFER: 4352 bytes.
constexpr FieldRow kClpPassThroughBuffer[] = {
    {"bCommand", 0, 256, "QV_BYTE []", kFieldPlain},
    {"bResponse", 256, 4096, "QV_BYTE []", kFieldPlain},
};

// READ_WRITE_BUFFER: 512 bytes.
constexpr FieldRow kReadWriteBuffer[] = {
    {"ARRAY", 0, 512, "QV_BYTE []", kFieldPlain},
};

// READ_WRITE_BUFFER_512: 512 bytes.
constexpr FieldRow kReadWriteBuffer512[] = {
    {"ARRAY", 0, 512, "QV_BYTE []", kFieldPlain},
};

// READ_WRITE_BUFFER_4K: 4096 bytes.
constexpr FieldRow kReadWriteBuffer4k[] = {
    {"ARRAY", 0, 4096, "QV_BYTE []", kFieldPlain},
};

// COLLECT_BUFFER_PAYLOAD: 16384 bytes.
constexpr FieldRow kCollectBufferPayload[] = {
    {"ARRAY", 0, 16384, "QV_BYTE []", kFieldPlain},
};

// NVRAM_PASS_THROUGH_PAYLOAD: 256 bytes.
constexpr FieldRow kNvramPassThroughPayload[] = {
    {"ARRAY", 0, 256, "QV_BYTE []", kFieldPlain},
};

// FLASH_FBWC_PAYLOAD: 49152 bytes.
constexpr FieldRow kFlashFbwcPayload[] = {
    {"ARRAY", 0, 49152, "QV_BYTE []", kFieldPlain},
};

// DDFF_HEADER: 48 bytes.
constexpr FieldRow kDdffHeader[] = {
    {"dwSignature", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwHeaderSize", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwCRC", 8, 4, "QV_DWORD", kFieldPlain},
    {"dwStatusOffset", 12, 4, "QV_DWORD", kFieldPlain},
    {"dwStatusSize", 16, 4, "QV_DWORD", kFieldPlain},
    {"dwStatusCRC", 20, 4, "QV_DWORD", kFieldPlain},
    {"dwRequestOffset", 24, 4, "QV_DWORD", kFieldPlain},
    {"dwRequestSize", 28, 4, "QV_DWORD", kFieldPlain},
    {"dwRequestCRC", 32, 4, "QV_DWORD", kFieldPlain},
    {"dwDataOffset", 36, 4, "QV_DWORD", kFieldPlain},
    {"dwDataSize", 40, 4, "QV_DWORD", kFieldPlain},
    {"dwDataCRC", 44, 4, "QV_DWORD", kFieldPlain},
};

// DDFF_STATUS: 44 bytes.
constexpr FieldRow kDdffStatus[] = {
    {"dwFixedSize", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwGlobalStatus", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwStatus", 8, 4, "QV_DWORD", kFieldPlain},
    {"dwRequestDate", 12, 4, "QV_DWORD", kFieldPlain},
    {"dwRequestTime", 16, 4, "QV_DWORD", kFieldPlain},
    {"dwUpdateDate", 20, 4, "QV_DWORD", kFieldPlain},
    {"dwUpdateTime", 24, 4, "QV_DWORD", kFieldPlain},
    {"sOldRomVersion", 28, 4, "char []", kFieldPlain},
    {"dwInstructionOffset", 32, 4, "QV_DWORD", kFieldPlain},
    {"bScsiTargetId", 36, 1, "QV_BYTE", kFieldPlain},
    {"bScsiBus", 37, 1, "QV_BYTE", kFieldPlain},
    {"bScsiLun", 38, 1, "QV_BYTE", kFieldPlain},
    {"reserved", 39, 1, "QV_RESERVED", kFieldPlain},
    {"bCamStatus", 40, 1, "QV_BYTE", kFieldPlain},
    {"bSenseKey", 41, 1, "QV_BYTE", kFieldPlain},
    {"bASC", 42, 1, "QV_BYTE", kFieldPlain},
    {"bASCQ", 43, 1, "QV_BYTE", kFieldPlain},
};

// DDFF_REQUEST: 112 bytes.
constexpr FieldRow kDdffRequest[] = {
    {"dwFixedSize", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwFlags", 4, 4, "QV_DWORD", kFieldPlain},
    {"sComponentName", 8, 32, "char []", kFieldPlain},
    {"sComponentVersion", 40, 4, "char []", kFieldPlain},
    {"sComponentROMVersion", 44, 4, "char []", kFieldPlain},
    {"sMinimumEngineVersion", 48, 4, "char []", kFieldPlain},
    {"sDeviceVendorId", 52, 8, "char []", kFieldPlain},
    {"sDeviceProductId", 60, 16, "char []", kFieldPlain},
    {"sDeviceFWRevision", 76, 4, "char []", kFieldPlain},
    {"sDeviceSerialNumber", 80, 20, "char []", kFieldPlain},
    {"dwInstructionOff", 100, 4, "QV_DWORD", kFieldPlain},
    {"dwInstructionCount", 104, 4, "QV_DWORD", kFieldPlain},
    {"dwInstructionSize", 108, 4, "QV_DWORD", kFieldPlain},
};

// DDFF_CTRL_INST: 40 bytes.
constexpr FieldRow kDdffCtrlInst[] = {
    {"bTag", 0, 1, "QV_BYTE", kFieldPlain},
    {"bTimeout", 1, 1, "QV_BYTE", kFieldPlain},
    {"wFlags", 2, 2, "QV_WORD", kFieldPlain},
    {"dwReserved004", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwDataOffset", 8, 4, "QV_DWORD", kFieldPlain},
    {"dwDataLength", 12, 4, "QV_DWORD", kFieldPlain},
    {"wRepeatCount", 16, 2, "QV_WORD", kFieldPlain},
    {"wRepeatDelay", 18, 2, "QV_WORD", kFieldPlain},
    {"bReserved020", 20, 3, "QV_BYTE []", kFieldPlain},
    {"bCommandLength", 23, 1, "QV_BYTE", kFieldPlain},
    {"bCommand", 24, 1, "QV_BYTE", kFieldPlain},
    {"bParameters", 25, 15, "QV_BYTE []", kFieldPlain},
};

// DDFF_SCSI_INST: 40 bytes.
constexpr FieldRow kDdffScsiInst[] = {
    {"bTag", 0, 1, "QV_BYTE", kFieldPlain},
    {"bTimeout", 1, 1, "QV_BYTE", kFieldPlain},
    {"wFlags", 2, 2, "QV_WORD", kFieldPlain},
    {"dwSCSIParameterFlags", 4, 4, "QV_DWORD", kFieldPlain},
    {"dwDataOffset", 8, 4, "QV_DWORD", kFieldPlain},
    {"dwDataLength", 12, 4, "QV_DWORD", kFieldPlain},
    {"wRepeatCount", 16, 2, "QV_WORD", kFieldPlain},
    {"wRepeatDelay", 18, 2, "QV_WORD", kFieldPlain},
    {"bKey", 20, 1, "QV_BYTE", kFieldPlain},
    {"bASC", 21, 1, "QV_BYTE", kFieldPlain},
    {"bASCQ", 22, 1, "QV_BYTE", kFieldPlain},
    {"bCDBLength", 23, 1, "QV_BYTE", kFieldPlain},
    {"bCDB", 24, 16, "QV_BYTE []", kFieldPlain},
};

// PYROX_DDFF_FIXED: 204 bytes.
constexpr FieldRow kPyroxDdffFixed[] = {
    {"DDFFHeader", 0, 48, "DDFF_HEADER", kFieldPlain},
    {"DDFFStatus", 48, 44, "DDFF_STATUS", kFieldPlain},
    {"DDFFRequest", 92, 112, "DDFF_REQUEST", kFieldPlain},
};

// PYROX_DDFF_CHUNK: 32768 bytes.
constexpr FieldRow kPyroxDdffChunk[] = {
    {"DDFFChunk", 0, 32768, "QV_BYTE []", kFieldPlain},
};

// SENSE_DEFERRED_UPDATE_STATUS: 156 bytes.
constexpr FieldRow kSenseDeferredUpdateStatus[] = {
    {"DDFFStatus", 0, 44, "DDFF_STATUS", kFieldPlain},
    {"DDFFREquest", 44, 112, "DDFF_REQUEST", kFieldPlain},
};

// FLASH_DRIVE_VEXLOCK_PAYLOAD: 32768 bytes.
constexpr FieldRow kFlashDriveVexlockPayload[] = {
    {"ARRAY", 0, 32768, "QV_BYTE []", kFieldPlain},
};

// MESSAGE: 256 bytes.
constexpr FieldRow kMessage[] = {
    {"pMessage", 0, 256, "QV_BYTE []", kFieldPlain},
};

// DEBUG_TOKEN_INVALIDATION_REMAINING: 8 bytes.
constexpr FieldRow kDebugTokenInvalidationRemaining[] = {
    {"qwInvalidationRemaining", 0, 8, "QV_QWORD", kFieldPlain},
};

// DEBUG_TOKEN_PAYLOAD: 65536 bytes.
constexpr FieldRow kDebugTokenPayload[] = {
    {"bBlob", 0, 65536, "QV_BYTE []", kFieldPlain},
};

// PERFORM_DEVICE_MANAGEMENT_BUFFER: 8 bytes.
constexpr FieldRow kPerformDeviceManagementBuffer[] = {
    {"dwDetail", 0, 4, "QV_DWORD", kFieldPlain},
    {"dwDeviceSpecifier", 4, 4, "QV_DWORD", kFieldPlain},
};

// OFA_RESPONSE_DATA: 16 bytes.
constexpr FieldRow kOfaResponseData[] = {
    {"bResponseCode", 0, 1, "QV_BYTE", kFieldPlain},
    {"bFailureReason", 1, 8, "QV_BYTE []", kFieldPlain},
    {"bReserved", 9, 7, "QV_BYTE []", kFieldPlain},
};

// OFA_INITIATE_STATUS_DATA: 16 bytes.
constexpr FieldRow kOfaInitiateStatusData[] = {
    {"bCurrentStatus", 0, 1, "QV_BYTE", kFieldPlain},
    {"bPercentComplete", 1, 1, "QV_BYTE", kFieldPlain},
    {"wDelayTimeSet", 2, 2, "QV_WORD", kFieldPlain},
    {"wDelayTimeRemaining", 4, 2, "QV_WORD", kFieldPlain},
    {"bReserved", 6, 10, "QV_BYTE []", kFieldPlain},
};

// OFA_ABORT_DATA: 16 bytes.
constexpr FieldRow kOfaAbortData[] = {
    {"bResponseCode", 0, 1, "QV_BYTE", kFieldPlain},
    {"bFailureReason", 1, 1, "QV_BYTE", kFieldPlain},
    {"bReserved", 2, 14, "QV_BYTE []", kFieldPlain},
};

// OFA_INITIATE_DATA: 16 bytes.
constexpr FieldRow kOfaInitiateData[] = {
    {"wDelayTimeMinutes", 0, 2, "QV_WORD", kFieldPlain},
    {"bReserved", 2, 14, "QV_BYTE []", kFieldPlain},
};

constexpr StructureRow kFirmwareUpdateRows[] = {
    {1, "NO_PAYLOAD", 512, kNoPayload, std::size(kNoPayload)},
    {2, "DUMMY_PAYLOAD", 512, kDummyPayload, std::size(kDummyPayload)},
    {3, "CHAR_PAYLOAD", 512, kCharPayload, std::size(kCharPayload)},
    {4, "CLP_PASS_THROUGH_BUFFER", 4352, kClpPassThroughBuffer, std::size(kClpPassThroughBuffer)},
    {14, "READ_WRITE_BUFFER", 512, kReadWriteBuffer, std::size(kReadWriteBuffer)},
    {15, "READ_WRITE_BUFFER_512", 512, kReadWriteBuffer512, std::size(kReadWriteBuffer512)},
    {16, "READ_WRITE_BUFFER_4K", 4096, kReadWriteBuffer4k, std::size(kReadWriteBuffer4k)},
    {17, "COLLECT_BUFFER_PAYLOAD", 16384, kCollectBufferPayload, std::size(kCollectBufferPayload)},
    {20, "NVRAM_PASS_THROUGH_PAYLOAD", 256, kNvramPassThroughPayload,
     std::size(kNvramPassThroughPayload)},
    {21, "FLASH_FBWC_PAYLOAD", 49152, kFlashFbwcPayload, std::size(kFlashFbwcPayload)},
    {23, "DDFF_HEADER", 48, kDdffHeader, std::size(kDdffHeader)},
    {24, "DDFF_STATUS", 44, kDdffStatus, std::size(kDdffStatus)},
    {25, "DDFF_REQUEST", 112, kDdffRequest, std::size(kDdffRequest)},
    {26, "DDFF_CTRL_INST", 40, kDdffCtrlInst, std::size(kDdffCtrlInst)},
    {27, "DDFF_SCSI_INST", 40, kDdffScsiInst, std::size(kDdffScsiInst)},
    {28, "PYROX_DDFF_FIXED", 204, kPyroxDdffFixed, std::size(kPyroxDdffFixed)},
    {29, "PYROX_DDFF_CHUNK", 32768, kPyroxDdffChunk, std::size(kPyroxDdffChunk)},
    {30, "SENSE_DEFERRED_UPDATE_STATUS", 156, kSenseDeferredUpdateStatus,
     std::size(kSenseDeferredUpdateStatus)},
    {31, "FLASH_DRIVE_VEXLOCK_PAYLOAD", 32768, kFlashDriveVexlockPayload,
     std::size(kFlashDriveVexlockPayload)},
    {34, "MESSAGE", 256, kMessage, std::size(kMessage)},
    {124, "DEBUG_TOKEN_INVALIDATION_REMAINING", 8, kDebugTokenInvalidationRemaining,
     std::size(kDebugTokenInvalidationRemaining)},
    {125, "DEBUG_TOKEN_PAYLOAD", 65536, kDebugTokenPayload, std::size(kDebugTokenPayload)},
    {163, "PERFORM_DEVICE_MANAGEMENT_BUFFER", 8, kPerformDeviceManagementBuffer,
     std::size(kPerformDeviceManagementBuffer)},
    {164, "OFA_RESPONSE_DATA", 16, kOfaResponseData, std::size(kOfaResponseData)},
    {165, "OFA_INITIATE_STATUS_DATA", 16, kOfaInitiateStatusData,
     std::size(kOfaInitiateStatusData)},
    {166, "OFA_ABORT_DATA", 16, kOfaAbortData, std::size(kOfaAbortData)},
    {167, "OFA_INITIATE_DATA", 16, kOfaInitiateData, std::size(kOfaInitiateData)},
};

}  // namespace

const StructureGroup& FirmwareUpdateStructures() {
    static const StructureGroup group{kFirmwareUpdateRows, std::size(kFirmwareUpdateRows)};
    return group;
}

}  // namespace StructureCatalogue
