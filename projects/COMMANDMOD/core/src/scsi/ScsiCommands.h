// The SCSI command catalogue for disks, tapes and controller targets; enclosure commands are in
// EnclosureCommands.h, firmware downloads in FirmwareDownload.h. Each class fixes one CDB
// (CdbCommand.h) and takes its arguments and the caller's buffer (holding the transfer length);
// replies are read from it after Execute, "to host order" fields rewritten in place after a
// success. Parsing classes (VPDPage83, VolumeIdentification, ModeSense10) never read past the bytes
// they asked for.
// A length that does not fit its CDB field, a block size of 0, a transfer of no whole block or an
// unknown sanitize service action is refused: nothing is sent, Execute fails with kCommandRefused.
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/scsi/CdbCommand.h"
#include "COMMON/inc/Containers.h"

// TEST UNIT READY: 00 00 00 00 00 00, no data.
class TestUnitReady : public CdbCommand {
public:
    TestUnitReady();
};

// Standard INQUIRY of 95 bytes: 12 00 00 00 5F 00.
class ReportStandardInquiry : public CdbCommand {
public:
    explicit ReportStandardInquiry(std::uint8_t* buffer);
    // Standard INQUIRY data holds at least 36 bytes (through the product revision).
    std::uint32_t RequiredLength() const override;
};

// Standard INQUIRY: 12 00 00 00 (length & FF) 00; transfer length bytes.
class SCSIIdentify : public CdbCommand {
public:
    SCSIIdentify(std::uint8_t* buffer, std::uint32_t length);
    // The 36 bytes of standard INQUIRY data, or the fewer asked for.
    std::uint32_t RequiredLength() const override;
};

// INQUIRY of a VPD page: 12 01 page 00 (length & FF) 00; transfer length bytes.
class SCSIReadVPDPage : public CdbCommand {
public:
    SCSIReadVPDPage(std::uint8_t* buffer, std::uint32_t length, std::uint8_t pageCode);
    // The page header and the page length it states.
    std::uint32_t RequiredLength() const override;
};

// Unit serial number page: 12 01 80 00 FF 00, 255 bytes.
class VPDPage80 : public CdbCommand {
public:
    explicit VPDPage80(std::uint8_t* buffer);
    // The page header and the page length it states.
    std::uint32_t RequiredLength() const override;
};

// Extended INQUIRY data page: 12 01 86 00 40 00, 64 bytes.
class VPDPage86 : public CdbCommand {
public:
    explicit VPDPage86(std::uint8_t* buffer);
    // The page header and the page length it states.
    std::uint32_t RequiredLength() const override;
};

// Vendor page D0h: 12 01 D0 00 3C 00, 60 bytes.
class VPDPageD0 : public CdbCommand {
public:
    explicit VPDPageD0(std::uint8_t* buffer);
    // The page header and the page length it states.
    std::uint32_t RequiredLength() const override;
};

// REQUEST SENSE: 03 00 00 00 (length & FF) 00; never cached.
class SCSIRequestSense : public CdbCommand {
public:
    SCSIRequestSense(std::uint8_t* buffer, std::uint32_t length);
    // The sense data's first 8 bytes and the additional length byte 7 states.
    std::uint32_t RequiredLength() const override;
};

// MODE SENSE(10) without block descriptors: 5A 08 page subpage 00 00 00 L(2) 00. A length past
// 65535 is refused.
class SCSIModeSense : public CdbCommand {
public:
    SCSIModeSense(std::uint8_t* buffer, std::uint32_t length, std::uint8_t page,
                  std::uint8_t subpage);
};

// MODE SELECT(6): 15 00 00 00 length 00, data out.
class ModeSelect6 : public CdbCommand {
public:
    ModeSelect6(std::uint8_t* buffer, std::uint8_t length);
};

// READ CAPACITY(10): 25 00 LBA(4) 00 00 00 00 into 8 bytes; last LBA and block length to host
// order.
class SCSIReadCapacity10 : public CdbCommand {
public:
    SCSIReadCapacity10(std::uint32_t lba, std::uint8_t* buffer);

protected:
    void Complete() override;
};

// READ CAPACITY(16): 9E 10 LBA(8) 00 00 00 20 00 00 into 32 bytes; the 64-bit last LBA and the
// 32-bit block length at byte 8 to host order.
class SCSIReadCapacity16 : public CdbCommand {
public:
    SCSIReadCapacity16(std::uint64_t lba, std::uint8_t* buffer);

protected:
    void Complete() override;
};

// READ(10): 28 00 LBA(4) 00 N(2) 00 with N = length / block size. Refused for block size 0, for
// no whole block and for more blocks than the field holds.
class SCSIRead10 : public CdbCommand {
public:
    SCSIRead10(std::uint32_t lba, std::uint8_t* buffer, std::uint32_t length,
               std::uint16_t blockSize);
    // Every block asked for.
    std::uint32_t RequiredLength() const override;
};

// READ(16): 88 00 LBA(8) N(4) 00 00 with N = length / block size; refused as READ(10).
class SCSIRead16 : public CdbCommand {
public:
    SCSIRead16(std::uint64_t lba, std::uint8_t* buffer, std::uint32_t length,
               std::uint16_t blockSize);
    // Every block asked for.
    std::uint32_t RequiredLength() const override;
};

// WRITE(10): 2A 00 LBA(4) 00 N(2) 00 with N = length / the drive's block size. Refused for block
// size 0, for a length that is not a whole number of blocks and for more blocks than the field
// holds.
class SCSIWrite10 : public CdbCommand {
public:
    SCSIWrite10(std::uint32_t lba, std::uint8_t* buffer, std::uint32_t length,
                std::uint16_t blockSize);
};

// REPORT SUPPORTED OPERATION CODES: A3 0C (options & 07) opcode 00 service-action L(4) 00 00;
// never cached.
class SCSIReportSupportedOpCodes : public CdbCommand {
public:
    SCSIReportSupportedOpCodes(std::uint8_t* buffer, std::uint32_t length,
                               std::uint8_t operationCode, std::uint8_t serviceAction,
                               std::uint8_t reportingOptions);
    // The reply's 4-byte header and the length it states (of the command list, or of one
    // command's CDB usage data).
    std::uint32_t RequiredLength() const override;

private:
    std::uint8_t reportingOptions_;
};

// LOG SENSE of the background scan results page (15h, cumulative): 4D 00 55 00 00 00 00 00 14 00
// into 20 bytes; to host order: 32-bit at byte 8 (power-on minutes), 16-bit at 14, 16 and 18.
class ReadPDLogPage : public CdbCommand {
public:
    explicit ReadPDLogPage(std::uint8_t* buffer);

protected:
    void Complete() override;
};

// LOG SENSE of the solid state media page (11h, cumulative): 4D 00 51 00 00 00 00 01 00 00, 12
// bytes.
class ReadSSMLogPage : public CdbCommand {
public:
    explicit ReadSSMLogPage(std::uint8_t* buffer);
};

// LOG SENSE of page 36h (cumulative): 4D 00 76 00 00 00 00 10 00 00 into 260 bytes; to host
// order: 16-bit at byte 21, 64-bit at bytes 36 and 44.
class ReadWLLPage : public CdbCommand {
public:
    explicit ReadWLLPage(std::uint8_t* buffer);

protected:
    void Complete() override;
};

// LOG SENSE of the informational exceptions page (2Fh, cumulative): 4D 00 6F 00 00 00 00 00 10 00,
// 16 bytes.
class ReadWLLSmartPageParam0 : public CdbCommand {
public:
    explicit ReadWLLSmartPageParam0(std::uint8_t* buffer);
};

// The same page from parameter 0004h: 4D 00 6F 00 00 00 04 01 00 00, 12 bytes.
class ReadWLLSmartPageParam4 : public CdbCommand {
public:
    explicit ReadWLLSmartPageParam4(std::uint8_t* buffer);
};

// LOG SENSE of the supported pages list (4D 00 00 00 00 00 00 01 00 00, 260 bytes of its own):
// on success sets bit (code % 8) of byte (code / 8) of the caller's 32-byte map for each listed
// code.
class ReadSupportedLogPages : public CdbCommand {
public:
    explicit ReadSupportedLogPages(std::uint8_t* bitmap);

protected:
    void Complete() override;

private:
    std::uint8_t page_[260] = {};
    std::uint8_t* bitmap_;
};

// The same for an NVMe drive behind a translation layer (4D 00 40 00 00 00 00 02 00 00, 512
// bytes of its own) into the caller's 64-byte map.
class ReadNVMESupportedLogPages : public CdbCommand {
public:
    explicit ReadNVMESupportedLogPages(std::uint8_t* bitmap);

protected:
    void Complete() override;

private:
    std::uint8_t page_[512] = {};
    std::uint8_t* bitmap_;
};

// SANITIZE: 48 B1 00 00 00 00 00 P(2) 00, B1 = 80h (IMMED) | AUSE << 5 | service action. Block
// erase (2), cryptographic erase (3) and exit failure mode (1Fh) carry no data; overwrite (1)
// sends 01 00 00 04 00 00 00 00 (one pass, a 4-byte zero pattern). Any other action is refused.
class SCSISanitize : public CdbCommand {
public:
    static constexpr std::uint8_t kOverwrite = 0x01;
    static constexpr std::uint8_t kBlockErase = 0x02;
    static constexpr std::uint8_t kCryptographicErase = 0x03;
    static constexpr std::uint8_t kExitFailureMode = 0x1F;

    // The buffer and length are kept, not sent.
    SCSISanitize(std::uint8_t* buffer, std::uint32_t length, std::uint8_t serviceAction,
                 std::uint8_t ause);

private:
    std::uint8_t* callerBuffer_;
    std::uint32_t callerLength_;
    std::uint8_t serviceAction_;
    std::uint8_t ause_;
    std::uint8_t parameters_[8] = {};
};

// The controller scan request: a 16-byte CDB 02 and fifteen 00, direction 3, no data.
class CISSScan : public CdbCommand {
public:
    static constexpr std::uint32_t kDirectionScan = 3;
    CISSScan();
};

// INQUIRY of the device identification page (12 01 83 00 9D 00, 157 bytes of its own), parsed
// into its designators in page order. The walk stops at the page length or at the end of the
// bytes received, whichever comes first; a designator that would run past either is dropped.
class VPDPage83 : public CdbCommand {
public:
    struct Designator {
        std::uint8_t codeSet = 0;
        std::uint8_t protocolIdentifier = 0;
        std::uint8_t designatorType = 0;
        std::uint8_t association = 0;
        std::uint8_t piv = 0;
        std::uint8_t length = 0;
        std::string designator;     // the raw bytes
        std::string designatorHex;  // upper-case hex, no separator
    };
    using DesignatorList = Common::list<Designator>;
    static constexpr std::uint32_t kPageSize = 157;

    VPDPage83();
    bool Send(SCSIDevice& device) override;
    // The page header and the page length it states.
    std::uint32_t RequiredLength() const override;

    DesignatorList::iterator DesignatorsBegin() { return designators_.Begin(); }
    DesignatorList::iterator DesignatorsEnd() { return designators_.End(); }
    const DesignatorList& Designators() const { return designators_; }

protected:
    void Complete() override;

private:
    std::uint8_t page_[kPageSize] = {};
    DesignatorList designators_;
};

// The same INQUIRY, keeping a 16-byte NAA identifier (designator type 3, length 16, NAA nibble
// 6) in bytes 0-15 and a 4-byte vendor-specific designator (type 0) in bytes 16-19 of the
// caller's record (at least kRecordSize bytes). Send answers whether the identifier is non-zero.
class VolumeIdentification : public CdbCommand {
public:
    static constexpr std::uint32_t kRecordSize = 24;
    explicit VolumeIdentification(std::uint8_t* record);
    bool Send(SCSIDevice& device) override;
    // The page header and the page length it states.
    std::uint32_t RequiredLength() const override;

private:
    std::uint8_t page_[VPDPage83::kPageSize] = {};
    std::uint8_t* record_;
};

// MODE SENSE(10) of all pages, current values (5A 00 3F 00 00 00 00 FC 00 00, 64512 bytes of
// its own for the send), split into the header (mode parameter header and block descriptors)
// and the pages by page code. Fails when the reply states no data or its pages do not add up to
// the mode data length within the bytes received.
class ModeSense10 : public CdbCommand {
public:
    using PageMap = Common::map<unsigned char, std::string>;
    static constexpr std::uint32_t kReplySize = 0xFC00;

    ModeSense10();
    bool Send(SCSIDevice& device) override;

    std::string GetHeader() const { return header_; }
    PageMap::iterator PagesBegin() { return pages_.Begin(); }
    PageMap::iterator PagesEnd() { return pages_.End(); }
    const PageMap& Pages() const { return pages_; }

private:
    // Splits the reply of which the first `received` bytes came back.
    bool Parse(std::uint8_t* reply, std::uint32_t received);

    std::string header_;
    PageMap pages_;
};
