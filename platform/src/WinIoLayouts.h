// Byte layouts of the buffers that pass-through I/O controls carry, in the x64 layout the drivers
// expect: the SRB_IO_CONTROL header, the controller pass-through packet, the CSMI blocks, SCSI
// and ATA pass-through direct, the SCSI request block of the SIS interface and the NVMe miniport
// block. Senders fill them and back ends decode them from these definitions only; every offset is
// pinned by a static_assert. Multi-byte fields are little-endian. Pointer fields are 64-bit and
// hold the address of caller memory (see DeviceIo.h).
//
// Fixed parts are plain structs (copy them in and out of byte buffers with memcpy); the variable
// parts behind them are given as offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Platform::Layout {

// ---- SRB_IO_CONTROL: the header of every IOCTL_SCSI_MINIPORT request (28 bytes) -------------

struct SrbIoControl {
    std::uint32_t headerLength;  // 28
    char signature[8];           // e.g. "CSMISAS", zero-padded
    std::uint32_t timeout;       // seconds
    std::uint32_t controlCode;
    std::uint32_t returnCode;  // set by the driver
    std::uint32_t length;      // bytes after the header
};
static_assert(offsetof(SrbIoControl, headerLength) == 0);
static_assert(offsetof(SrbIoControl, signature) == 4);
static_assert(offsetof(SrbIoControl, timeout) == 12);
static_assert(offsetof(SrbIoControl, controlCode) == 16);
static_assert(offsetof(SrbIoControl, returnCode) == 20);
static_assert(offsetof(SrbIoControl, length) == 24);
static_assert(sizeof(SrbIoControl) == 28);
inline constexpr std::uint32_t kSrbIoControlSize = 28;

// Signatures (at most 8 characters, the rest zero).
inline constexpr char kSignatureCiss[] = "ZKTCISS";
inline constexpr char kSignatureCsmiSas[] = "CSMISAS";
inline constexpr char kSignatureCsmiAll[] = "CSMIALL";
inline constexpr char kSignatureCsmiMaker[] = "ZKTCSMI";
inline constexpr char kSignatureOstapi[] = "OSTAPI";
inline constexpr char kSignatureNvme[] =
    "NvmeMini";  // all 8 characters, no terminator in the field
inline constexpr char kSignatureFirmware[] = "FIRMWARE";  // all 8 characters, as above

// The operating system's firmware request after SRB_IO_CONTROL: FIRMWARE_REQUEST_BLOCK, then at
// its DataBufferOffset (56 from the packet start) STORAGE_FIRMWARE_DOWNLOAD with the image bytes
// at 80, or STORAGE_FIRMWARE_ACTIVATE.
struct FirmwareRequestBlock {
    std::uint32_t version;  // 1
    std::uint32_t size;     // 24
    std::uint32_t function;
    std::uint32_t flags;
    std::uint32_t dataBufferOffset;  // from the packet start
    std::uint32_t dataBufferLength;
};
static_assert(sizeof(FirmwareRequestBlock) == 24);
static_assert(offsetof(FirmwareRequestBlock, flags) == 12);
struct StorageFirmwareDownload {
    std::uint32_t version;  // 1
    std::uint32_t size;     // 24
    std::uint64_t offset;
    std::uint64_t bufferSize;
};
static_assert(sizeof(StorageFirmwareDownload) == 24);
static_assert(offsetof(StorageFirmwareDownload, offset) == 8);
static_assert(offsetof(StorageFirmwareDownload, bufferSize) == 16);
struct StorageFirmwareActivate {
    std::uint32_t version;  // 1
    std::uint32_t size;     // 12
    std::uint8_t slotToActivate;
    std::uint8_t reserved[3];
};
static_assert(sizeof(StorageFirmwareActivate) == 12);
static_assert(offsetof(StorageFirmwareActivate, slotToActivate) == 8);
inline constexpr std::size_t kFirmwareRequestOffset = 28;  // after SRB_IO_CONTROL
inline constexpr std::size_t kFirmwareDataOffset = 56;     // 28 + 24 + 4 bytes of padding
inline constexpr std::size_t kFirmwareImageOffset = 80;    // 56 + 24
inline constexpr std::uint32_t kFirmwareFunctionDownload = 2;
inline constexpr std::uint32_t kFirmwareFunctionActivate = 3;
inline constexpr std::uint32_t kFirmwareFlagController = 1;
inline constexpr std::uint32_t kFirmwareFlagLastSegment = 2;
inline constexpr std::uint32_t kFirmwareFlagFirstSegment = 4;
// The driver's ReturnCode of a firmware request: 0 done; 20h the drive took the image and needs a
// power cycle to run it; the others refusals.
inline constexpr std::uint32_t kFirmwareStatusSuccess = 0;
inline constexpr std::uint32_t kFirmwareStatusError = 0x01;
inline constexpr std::uint32_t kFirmwareStatusIllegalRequest = 0x02;
inline constexpr std::uint32_t kFirmwareStatusInvalidSlot = 0x06;
inline constexpr std::uint32_t kFirmwareStatusInvalidImage = 0x07;
inline constexpr std::uint32_t kFirmwareStatusPowerCycleRequired = 0x20;

// Fills a header (signature copied up to 8 characters, the rest zeroed).
inline SrbIoControl MakeSrbIoControl(const char* signature, std::uint32_t timeout,
                                     std::uint32_t controlCode, std::uint32_t length) {
    SrbIoControl h{};
    h.headerLength = kSrbIoControlSize;
    for (std::size_t i = 0; i < sizeof(h.signature) && signature[i] != '\0'; ++i)
        h.signature[i] = signature[i];
    h.timeout = timeout;
    h.controlCode = controlCode;
    h.returnCode = 0;
    h.length = length;
    return h;
}

// ---- Controller pass-through packet ("ZKTCISS", control code 2): 148 bytes + data ------------

struct CissPassThroughPacket {
    SrbIoControl header;         // timeout 180, length = data size + 120
    std::uint8_t lunAddress[8];  // 8-byte LUN address
    std::uint16_t timeout;       // 180
    std::uint8_t cdbLength;
    std::uint8_t reserved39;
    std::uint8_t cdb[16];
    std::uint32_t direction;  // kCissDirection*
    std::uint8_t reserved60[16];
    std::uint8_t scsiStatus;      // returned
    std::uint8_t reserved77;      // returned, not read
    std::uint16_t commandStatus;  // returned: 0 success, 1 target status, 2 underrun, 3 overrun,
                                  // others failures
    std::uint32_t residualCount;  // returned: data bytes asked for that did not move
    std::uint8_t reserved84[8];   // returned, not read
    std::uint8_t senseData[40];   // returned
    std::uint8_t reserved132[16];
};
static_assert(offsetof(CissPassThroughPacket, lunAddress) == 28);
static_assert(offsetof(CissPassThroughPacket, timeout) == 36);
static_assert(offsetof(CissPassThroughPacket, cdbLength) == 38);
static_assert(offsetof(CissPassThroughPacket, reserved39) == 39);
static_assert(offsetof(CissPassThroughPacket, cdb) == 40);
static_assert(offsetof(CissPassThroughPacket, direction) == 56);
static_assert(offsetof(CissPassThroughPacket, reserved60) == 60);
static_assert(offsetof(CissPassThroughPacket, scsiStatus) == 76);
static_assert(offsetof(CissPassThroughPacket, commandStatus) == 78);
static_assert(offsetof(CissPassThroughPacket, residualCount) == 80);
static_assert(offsetof(CissPassThroughPacket, senseData) == 92);
static_assert(offsetof(CissPassThroughPacket, reserved132) == 132);
static_assert(sizeof(CissPassThroughPacket) == 148);
inline constexpr std::uint32_t kCissDataOffset = 148;
inline constexpr std::uint32_t kCissLengthExtra = 120;  // header length field = data size + 120
inline constexpr std::uint32_t kCissTimeout = 180;
inline constexpr std::uint32_t kCissNoDataSize = 8;  // data size of a no-data command of length 0
inline constexpr std::uint32_t kCissSenseSize = 40;
inline constexpr std::uint32_t kCissDirectionRead = 1;
inline constexpr std::uint32_t kCissDirectionWrite = 2;
inline constexpr std::uint32_t kCissDirectionNone = 4;
// Controller command status values.
inline constexpr std::uint16_t kCissStatusSuccess = 0;
inline constexpr std::uint16_t kCissStatusTargetStatus = 1;
inline constexpr std::uint16_t kCissStatusDataUnderrun = 2;
inline constexpr std::uint16_t kCissStatusDataOverrun = 3;
inline constexpr std::uint16_t kCissStatusInvalid = 4;

// ---- CSMI -----------------------------------------------------------------------------------

inline constexpr std::uint32_t kCsmiTimeout = 60;
inline constexpr std::uint32_t kCsmiReturnSuccess = 0;

// SSP pass-through (control code 24): header, parameters at 28, status at 100, data at 368.
struct CsmiSspPassThroughParameters {
    std::uint8_t phyIdentifier;
    std::uint8_t portIdentifier;  // FFh: any port
    std::uint8_t connectionRate;  // 0: negotiated
    std::uint8_t reserved3;
    std::uint8_t destinationSasAddress[8];
    std::uint8_t lun[8];
    std::uint8_t cdbLength;
    std::uint8_t additionalCdbLength;
    std::uint8_t reserved22[2];
    std::uint8_t cdb[16];
    std::uint32_t flags;  // kCsmiSspFlag*
    std::uint8_t additionalCdb[24];
    std::uint32_t dataLength;
};
static_assert(offsetof(CsmiSspPassThroughParameters, phyIdentifier) == 0);
static_assert(offsetof(CsmiSspPassThroughParameters, portIdentifier) == 1);
static_assert(offsetof(CsmiSspPassThroughParameters, connectionRate) == 2);
static_assert(offsetof(CsmiSspPassThroughParameters, destinationSasAddress) == 4);
static_assert(offsetof(CsmiSspPassThroughParameters, lun) == 12);
static_assert(offsetof(CsmiSspPassThroughParameters, cdbLength) == 20);
static_assert(offsetof(CsmiSspPassThroughParameters, cdb) == 24);
static_assert(offsetof(CsmiSspPassThroughParameters, flags) == 40);
static_assert(offsetof(CsmiSspPassThroughParameters, additionalCdb) == 44);
static_assert(offsetof(CsmiSspPassThroughParameters, dataLength) == 68);
static_assert(sizeof(CsmiSspPassThroughParameters) == 72);

struct CsmiSspPassThroughStatus {
    std::uint8_t connectionStatus;
    std::uint8_t sspStatus;  // kCsmiSspStatus*
    std::uint8_t reserved2[2];
    std::uint8_t dataPresent;        // 0 none, 1 response data, 2 sense data
    std::uint8_t status;             // SCSI status of the target
    std::uint8_t responseLength[2];  // big-endian
    std::uint8_t response[256];
    std::uint32_t dataBytes;  // data bytes transferred
};
static_assert(offsetof(CsmiSspPassThroughStatus, connectionStatus) == 0);
static_assert(offsetof(CsmiSspPassThroughStatus, sspStatus) == 1);
static_assert(offsetof(CsmiSspPassThroughStatus, dataPresent) == 4);
static_assert(offsetof(CsmiSspPassThroughStatus, status) == 5);
static_assert(offsetof(CsmiSspPassThroughStatus, responseLength) == 6);
static_assert(offsetof(CsmiSspPassThroughStatus, response) == 8);
static_assert(offsetof(CsmiSspPassThroughStatus, dataBytes) == 264);
static_assert(sizeof(CsmiSspPassThroughStatus) == 268);

struct CsmiSspPassThroughBuffer {
    SrbIoControl header;
    CsmiSspPassThroughParameters parameters;
    CsmiSspPassThroughStatus status;
};
static_assert(offsetof(CsmiSspPassThroughBuffer, parameters) == 28);
static_assert(offsetof(CsmiSspPassThroughBuffer, status) == 100);
static_assert(offsetof(CsmiSspPassThroughBuffer, status) +
                  offsetof(CsmiSspPassThroughStatus, dataBytes) ==
              364);
static_assert(sizeof(CsmiSspPassThroughBuffer) == 368);
inline constexpr std::uint32_t kCsmiSspDataOffset = 368;
inline constexpr std::uint32_t kCsmiSspWrappedExtra =
    372;  // SIS wrapping: 372 + data length in all
inline constexpr std::uint32_t kCsmiSspFlagRead = 1;
inline constexpr std::uint32_t kCsmiSspFlagWrite = 2;
inline constexpr std::uint32_t kCsmiSspFlagUnspecified = 4;
inline constexpr std::uint8_t kCsmiSspStatusUnknown = 0;
inline constexpr std::uint8_t kCsmiSspStatusCompleted = 1;
inline constexpr std::uint8_t kCsmiDataPresentNone = 0;
inline constexpr std::uint8_t kCsmiDataPresentResponse = 1;
inline constexpr std::uint8_t kCsmiDataPresentSense = 2;

// SMP pass-through (control code 23): 2092 bytes.
struct CsmiSmpPassThroughBuffer {
    SrbIoControl header;          // length 2064
    std::uint8_t phyIdentifier;   // 28
    std::uint8_t portIdentifier;  // 29
    std::uint8_t connectionRate;  // 30
    std::uint8_t reserved31;
    std::uint8_t destinationSasAddress[8];  // 32
    std::uint32_t requestLength;            // 40
    std::uint8_t requestFrameType;          // 44
    std::uint8_t requestFunction;           // 45
    std::uint8_t requestByte2;              // 46
    std::uint8_t requestByte3;              // 47
    std::uint8_t requestBytes[1016];        // 48
    std::uint8_t connectionStatus;          // 1064
    std::uint8_t reserved1065[3];
    std::uint32_t responseBytes;     // 1068
    std::uint8_t responseFrameType;  // 1072
    std::uint8_t responseFunction;   // 1073
    std::uint8_t functionResult;     // 1074
    std::uint8_t responseByte3;      // 1075
    std::uint8_t response[1016];     // 1076
};
static_assert(offsetof(CsmiSmpPassThroughBuffer, phyIdentifier) == 28);
static_assert(offsetof(CsmiSmpPassThroughBuffer, portIdentifier) == 29);
static_assert(offsetof(CsmiSmpPassThroughBuffer, connectionRate) == 30);
static_assert(offsetof(CsmiSmpPassThroughBuffer, destinationSasAddress) == 32);
static_assert(offsetof(CsmiSmpPassThroughBuffer, requestLength) == 40);
static_assert(offsetof(CsmiSmpPassThroughBuffer, requestFrameType) == 44);
static_assert(offsetof(CsmiSmpPassThroughBuffer, requestFunction) == 45);
static_assert(offsetof(CsmiSmpPassThroughBuffer, requestByte2) == 46);
static_assert(offsetof(CsmiSmpPassThroughBuffer, requestBytes) == 48);
static_assert(offsetof(CsmiSmpPassThroughBuffer, connectionStatus) == 1064);
static_assert(offsetof(CsmiSmpPassThroughBuffer, responseBytes) == 1068);
static_assert(offsetof(CsmiSmpPassThroughBuffer, responseFrameType) == 1072);
static_assert(offsetof(CsmiSmpPassThroughBuffer, functionResult) == 1074);
static_assert(offsetof(CsmiSmpPassThroughBuffer, responseByte3) == 1075);
static_assert(offsetof(CsmiSmpPassThroughBuffer, response) == 1076);
static_assert(sizeof(CsmiSmpPassThroughBuffer) == 2092);
inline constexpr std::uint32_t kCsmiSmpBufferSize = 2092;
inline constexpr std::uint32_t kCsmiSmpMaxBytes = 1016;

// Get PHY information (control code 20): 2080 bytes, 32 entities of 64 bytes from byte 32.
struct CsmiSasIdentify {
    std::uint8_t deviceType;  // 10h end device, 20h edge expander, 30h fanout expander
    std::uint8_t restricted;
    std::uint8_t initiatorPortProtocol;
    std::uint8_t targetPortProtocol;  // 01h SATA, 02h SMP, 04h STP, 08h SSP
    std::uint8_t restricted2[8];
    std::uint8_t sasAddress[8];
    std::uint8_t phyIdentifier;
    std::uint8_t signalClass;
    std::uint8_t reserved[6];
};
static_assert(offsetof(CsmiSasIdentify, targetPortProtocol) == 3);
static_assert(offsetof(CsmiSasIdentify, sasAddress) == 12);
static_assert(offsetof(CsmiSasIdentify, phyIdentifier) == 20);
static_assert(sizeof(CsmiSasIdentify) == 28);

struct CsmiPhyEntity {
    CsmiSasIdentify identify;     // 0
    std::uint8_t portIdentifier;  // 28
    std::uint8_t negotiatedLinkRate;
    std::uint8_t minimumLinkRate;
    std::uint8_t maximumLinkRate;
    std::uint8_t phyChangeCount;
    std::uint8_t autoDiscover;
    std::uint8_t phyFeatures;
    std::uint8_t reserved35;
    CsmiSasIdentify attached;  // 36
};
static_assert(offsetof(CsmiPhyEntity, portIdentifier) == 28);
static_assert(offsetof(CsmiPhyEntity, attached) == 36);
static_assert(offsetof(CsmiPhyEntity, attached) + offsetof(CsmiSasIdentify, targetPortProtocol) ==
              39);
static_assert(offsetof(CsmiPhyEntity, attached) + offsetof(CsmiSasIdentify, sasAddress) == 48);
static_assert(sizeof(CsmiPhyEntity) == 64);

struct CsmiPhyInfoBuffer {
    SrbIoControl header;
    std::uint8_t numberOfPhys;  // 28
    std::uint8_t reserved29[3];
    CsmiPhyEntity phy[32];  // 32
};
static_assert(offsetof(CsmiPhyInfoBuffer, numberOfPhys) == 28);
static_assert(offsetof(CsmiPhyInfoBuffer, phy) == 32);
static_assert(sizeof(CsmiPhyInfoBuffer) == 2080);

// Queries answered in place (offsets below are from the end of the 28-byte header).
inline constexpr std::uint32_t kCsmiDriverInfoBlockSize = 204;
inline constexpr std::uint32_t kCsmiDriverInfoLengthMaker = 172;  // with "ZKTCSMI"
inline constexpr std::uint32_t kCsmiDriverInfoLengthAll = 176;    // with "CSMIALL"
inline constexpr std::uint32_t kCsmiDriverInfoAnswerSize = 174;
inline constexpr std::uint32_t kCsmiDriverInfoName = 0;          // 81-byte text
inline constexpr std::uint32_t kCsmiDriverInfoDescription = 81;  // 81-byte text
inline constexpr std::uint32_t kCsmiDriverInfoMajor =
    162;  // then minor 164, build 166, release 168
inline constexpr std::uint32_t kCsmiDriverInfoCsmiMajor = 170;  // then CSMI minor 172

inline constexpr std::uint32_t kCsmiControllerConfigBlockSize = 208;
inline constexpr std::uint32_t kCsmiControllerConfigLength = 180;
inline constexpr std::uint32_t kCsmiShortControllerConfigBlockSize = 196;
inline constexpr std::uint32_t kCsmiShortControllerConfigLength = 168;
inline constexpr std::uint32_t kCsmiControllerConfigAnswerSize = 180;
inline constexpr std::uint32_t kCsmiConfigSlotNumber = 16;    // 16-bit
inline constexpr std::uint32_t kCsmiConfigPciBus = 20;        // then device 21, function 22
inline constexpr std::uint32_t kCsmiConfigSerialNumber = 52;  // 81-byte text
inline constexpr std::uint32_t kCsmiConfigFirmwareMajor =
    134;  // then minor, build, release (16-bit each)
inline constexpr std::uint32_t kCsmiConfigBiosMajor = 142;        // then minor, build, release
inline constexpr std::uint32_t kCsmiConfigControllerFlags = 152;  // 32-bit
inline constexpr std::uint32_t kCsmiConfigPciSegment = 172;       // 16-bit

inline constexpr std::uint32_t kCsmiControllerStatusBlockSize = 64;
inline constexpr std::uint32_t kCsmiControllerStatusLength = 36;
inline constexpr std::uint32_t kCsmiControllerStatusAnswerSize = 36;
inline constexpr std::uint32_t kCsmiStatusStatus = 0;       // 32-bit
inline constexpr std::uint32_t kCsmiStatusFailureCode = 8;  // 16-bit

// Pause (37) / resume (38) background activity: 100 bytes, SAS address at 28.
inline constexpr std::uint32_t kCsmiBackgroundActivityBlockSize = 100;
inline constexpr std::uint32_t kCsmiBackgroundActivitySasAddress = 28;

// ---- SCSI pass-through direct (IOCTL_SCSI_PASS_THROUGH_DIRECT) ------------------------------

struct ScsiPassThroughDirect {
    std::uint16_t length;     // 56
    std::uint8_t scsiStatus;  // returned
    std::uint8_t pathId;
    std::uint8_t targetId;
    std::uint8_t lun;
    std::uint8_t cdbLength;
    std::uint8_t senseInfoLength;
    std::uint8_t dataIn;  // kScsiData*
    std::uint8_t reserved9[3];
    std::uint32_t dataTransferLength;
    std::uint32_t timeOutValue;  // seconds
    std::uint32_t reserved20;
    std::uint64_t dataBuffer;       // address of the caller's data
    std::uint32_t senseInfoOffset;  // from the start of this structure
    std::uint8_t cdb[16];
    std::uint8_t reserved52[4];
};
static_assert(offsetof(ScsiPassThroughDirect, scsiStatus) == 2);
static_assert(offsetof(ScsiPassThroughDirect, pathId) == 3);
static_assert(offsetof(ScsiPassThroughDirect, targetId) == 4);
static_assert(offsetof(ScsiPassThroughDirect, lun) == 5);
static_assert(offsetof(ScsiPassThroughDirect, cdbLength) == 6);
static_assert(offsetof(ScsiPassThroughDirect, senseInfoLength) == 7);
static_assert(offsetof(ScsiPassThroughDirect, dataIn) == 8);
static_assert(offsetof(ScsiPassThroughDirect, dataTransferLength) == 12);
static_assert(offsetof(ScsiPassThroughDirect, timeOutValue) == 16);
static_assert(offsetof(ScsiPassThroughDirect, dataBuffer) == 24);
static_assert(offsetof(ScsiPassThroughDirect, senseInfoOffset) == 32);
static_assert(offsetof(ScsiPassThroughDirect, cdb) == 36);
static_assert(sizeof(ScsiPassThroughDirect) == 56);

struct ScsiPassThroughDirectWithSense {
    ScsiPassThroughDirect sptd;
    std::uint8_t sense[32];
};
static_assert(offsetof(ScsiPassThroughDirectWithSense, sense) == 56);
static_assert(sizeof(ScsiPassThroughDirectWithSense) == 88);
inline constexpr std::uint8_t kScsiDataOut = 0;
inline constexpr std::uint8_t kScsiDataIn = 1;
inline constexpr std::uint8_t kScsiDataUnspecified = 2;

// ---- ATA pass-through direct (IOCTL_ATA_PASS_THROUGH_DIRECT) --------------------------------

struct AtaPassThroughDirect {
    std::uint16_t length;    // 48
    std::uint16_t ataFlags;  // kAtaFlag*
    std::uint8_t pathId;
    std::uint8_t targetId;
    std::uint8_t lun;
    std::uint8_t reserved7;
    std::uint32_t dataTransferLength;
    std::uint32_t timeOutValue;
    std::uint32_t reserved16;
    std::uint32_t reserved20;
    std::uint64_t dataBuffer;  // address of the caller's data
    std::uint8_t previousTaskFile[8];
    std::uint8_t
        currentTaskFile[8];  // features, count, LBA low, mid, high, device, command, reserved
};
static_assert(offsetof(AtaPassThroughDirect, ataFlags) == 2);
static_assert(offsetof(AtaPassThroughDirect, pathId) == 4);
static_assert(offsetof(AtaPassThroughDirect, dataTransferLength) == 8);
static_assert(offsetof(AtaPassThroughDirect, timeOutValue) == 12);
static_assert(offsetof(AtaPassThroughDirect, dataBuffer) == 24);
static_assert(offsetof(AtaPassThroughDirect, previousTaskFile) == 32);
static_assert(offsetof(AtaPassThroughDirect, currentTaskFile) == 40);
static_assert(sizeof(AtaPassThroughDirect) == 48);
inline constexpr std::uint16_t kAtaFlagDrdyRequired = 0x01;
inline constexpr std::uint16_t kAtaFlagDataIn = 0x02;
inline constexpr std::uint16_t kAtaFlagDataOut = 0x04;
inline constexpr std::uint16_t kAtaFlag48Bit = 0x08;

// ---- SCSI request block of the SIS interface ("OSTAPI") --------------------------------------

struct ScsiRequestBlock {
    std::uint16_t length;     // 88
    std::uint8_t function;    // 0 execute SCSI, 2 I/O control
    std::uint8_t srbStatus;   // returned
    std::uint8_t scsiStatus;  // returned
    std::uint8_t pathId;
    std::uint8_t targetId;
    std::uint8_t lun;
    std::uint8_t queueTag;
    std::uint8_t queueAction;
    std::uint8_t cdbLength;
    std::uint8_t senseInfoBufferLength;  // returned: sense bytes
    std::uint32_t srbFlags;              // kSrbFlag*
    std::uint32_t dataTransferLength;    // returned: data bytes
    std::uint32_t timeOutValue;
    std::uint64_t dataBuffer;
    std::uint64_t senseInfoBuffer;
    std::uint64_t nextSrb;
    std::uint64_t originalRequest;
    std::uint64_t srbExtension;
    std::uint32_t internalStatus;
    std::uint32_t reserved68;
    std::uint8_t cdb[16];
};
static_assert(offsetof(ScsiRequestBlock, function) == 2);
static_assert(offsetof(ScsiRequestBlock, srbStatus) == 3);
static_assert(offsetof(ScsiRequestBlock, scsiStatus) == 4);
static_assert(offsetof(ScsiRequestBlock, pathId) == 5);
static_assert(offsetof(ScsiRequestBlock, targetId) == 6);
static_assert(offsetof(ScsiRequestBlock, lun) == 7);
static_assert(offsetof(ScsiRequestBlock, cdbLength) == 10);
static_assert(offsetof(ScsiRequestBlock, senseInfoBufferLength) == 11);
static_assert(offsetof(ScsiRequestBlock, srbFlags) == 12);
static_assert(offsetof(ScsiRequestBlock, dataTransferLength) == 16);
static_assert(offsetof(ScsiRequestBlock, timeOutValue) == 20);
static_assert(offsetof(ScsiRequestBlock, dataBuffer) == 24);
static_assert(offsetof(ScsiRequestBlock, senseInfoBuffer) == 32);
static_assert(offsetof(ScsiRequestBlock, internalStatus) == 64);
static_assert(offsetof(ScsiRequestBlock, cdb) == 72);
static_assert(sizeof(ScsiRequestBlock) == 88);
inline constexpr std::uint8_t kSrbFunctionExecuteScsi = 0;
inline constexpr std::uint8_t kSrbFunctionIoControl = 2;
inline constexpr std::uint32_t kSrbFlagDisableAutosense = 0x20;
inline constexpr std::uint32_t kSrbFlagDataIn = 0x40;
inline constexpr std::uint32_t kSrbFlagDataOut = 0x80;
inline constexpr std::uint8_t kSrbStatusPending = 0x00;
inline constexpr std::uint8_t kSrbStatusSuccess = 0x01;
inline constexpr std::uint8_t kSrbStatusError = 0x04;

// SIS SCSI pass-through packet (control code 0x42264): header, request block at 28, sense area
// at 116, data at SisDataOffset(sense size).
inline constexpr std::uint32_t kSisSrbOffset = 28;
inline constexpr std::uint32_t kSisSenseOffset = 116;
inline constexpr std::uint32_t kSisTimeout = 180;
inline constexpr std::uint32_t kSisSrbTimeout = 60;
inline constexpr std::uint32_t SisDataOffset(std::uint32_t senseSize) {
    return (kSisSenseOffset + senseSize + 7u) & ~7u;
}

// SIS controller reset packet (0x4203F): 118 bytes; reset type at 28, request block at 30
// (function 2, transfer length 30, data buffer = the packet's own address).
inline constexpr std::uint32_t kSisResetPacketSize = 118;
inline constexpr std::uint32_t kSisResetTypeOffset = 28;
inline constexpr std::uint32_t kSisResetSrbOffset = 30;
inline constexpr std::uint32_t kSisResetLength = 2;
inline constexpr std::uint32_t kSisResetReturnDone = 1;

// SIS preliminary query: 32-byte first exchange (0x4203B, byte 28 = 1, length 1), then 540-byte
// exchanges (0x42033, length 512): flags byte 284 (bit 1), values at 288 and 292.
inline constexpr std::uint32_t kSisPreliminaryFirstSize = 32;
inline constexpr std::uint32_t kSisPreliminaryQuerySize = 540;
inline constexpr std::uint32_t kSisPreliminaryFlags = 284;
inline constexpr std::uint32_t kSisPreliminaryValue1 = 288;
inline constexpr std::uint32_t kSisPreliminaryValue2 = 292;

// SIS adapter request block (0x42260): a 2076-byte packet, the block at 28.
struct OstapiRequestBlockHeader {
    std::uint32_t version;    // 1
    std::uint16_t command;    // 703 adapter information, 706 supplementary information
    std::uint8_t byte6;       // 4
    std::uint8_t byte7;       // 0
    std::uint16_t word8;      // 4
    std::uint16_t blockSize;  // bytes of the block copied in and out
    std::uint8_t reserved12[20];
};
static_assert(offsetof(OstapiRequestBlockHeader, command) == 4);
static_assert(offsetof(OstapiRequestBlockHeader, byte6) == 6);
static_assert(offsetof(OstapiRequestBlockHeader, word8) == 8);
static_assert(offsetof(OstapiRequestBlockHeader, blockSize) == 10);
static_assert(sizeof(OstapiRequestBlockHeader) == 32);
inline constexpr std::uint32_t kOstapiPacketSize = 2076;
inline constexpr std::uint32_t kOstapiMaxBlock = 2048;
inline constexpr std::uint16_t kOstapiAdapterInformation = 703;
inline constexpr std::uint16_t kOstapiSupplementaryInformation = 706;
inline constexpr std::uint32_t kOstapiOptionsWord =
    112;  // 32-bit; bit 16: supplementary info exists
inline constexpr std::uint32_t kOstapiManagementBus = 232;  // 16-bit; target at 234, LUN at 236

// ---- NVMe miniport pass-through ("NvmeMini", 0xE0002000): 152 bytes + data --------------------

struct NvmePassThroughBlock {
    SrbIoControl header;               // length = data length + 124
    std::uint32_t vendorSpecific[6];   // 28
    std::uint8_t command[64];          // 52
    std::uint32_t completion[4];       // 116, returned
    std::uint32_t direction;           // 132
    std::uint32_t queueId;             // 136
    std::uint32_t dataBufferLength;    // 140
    std::uint32_t metadataLength;      // 144
    std::uint32_t returnBufferLength;  // 148
};
static_assert(offsetof(NvmePassThroughBlock, vendorSpecific) == 28);
static_assert(offsetof(NvmePassThroughBlock, command) == 52);
static_assert(offsetof(NvmePassThroughBlock, completion) == 116);
static_assert(offsetof(NvmePassThroughBlock, direction) == 132);
static_assert(offsetof(NvmePassThroughBlock, queueId) == 136);
static_assert(offsetof(NvmePassThroughBlock, dataBufferLength) == 140);
static_assert(offsetof(NvmePassThroughBlock, metadataLength) == 144);
static_assert(offsetof(NvmePassThroughBlock, returnBufferLength) == 148);
static_assert(sizeof(NvmePassThroughBlock) == 152);
inline constexpr std::uint32_t kNvmeDataOffset = 152;

// ---- Byte helpers ---------------------------------------------------------------------------

// Stores / loads a structure at `offset` of a byte buffer (the caller checks the bounds).
template <typename T>
inline void Store(std::uint8_t* buffer, std::size_t offset, const T& value) {
    std::memcpy(buffer + offset, &value, sizeof(T));
}
template <typename T>
inline T Load(const std::uint8_t* buffer, std::size_t offset) {
    T value;
    std::memcpy(&value, buffer + offset, sizeof(T));
    return value;
}

// A caller address as it is stored in a 64-bit pointer field.
inline std::uint64_t AddressOf(const void* p) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}
inline std::uint8_t* PointerFrom(std::uint64_t address) {
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(address));
}

}  // namespace Platform::Layout
