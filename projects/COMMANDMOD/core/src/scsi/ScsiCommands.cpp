#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "COMMON/src/ByteOrder.h"

namespace {

namespace Cmd = Interface::SysMod::Command;

constexpr std::uint8_t Low(std::uint32_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

// Standard INQUIRY data through the product revision.
constexpr std::uint32_t kStandardInquiryBytes = 36;
// A VPD page's header; its page length (bytes 2-3) counts the bytes after it.
constexpr std::uint32_t kVpdHeader = 4;
constexpr std::size_t kVpdPageLengthAt = 2;
// Sense data up to its additional length (byte 7), which counts the bytes after it.
constexpr std::uint32_t kSenseHeader = 8;
constexpr std::size_t kSenseAdditionalLengthAt = 7;

// Blocks of a block transfer; 0 when the arguments describe none.
std::uint64_t BlockCount(std::uint32_t length, std::uint16_t blockSize) {
    return blockSize == 0 ? 0 : length / blockSize;
}

// Sets bit (code % 8) of byte (code / 8) for each page code the supported-pages reply lists.
void MarkListedPages(const std::uint8_t* page, std::uint32_t pageSize, std::uint8_t* bitmap) {
    if (bitmap == nullptr) return;
    const std::uint32_t count = std::min<std::uint32_t>(page[3], pageSize - 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t code = page[4 + i];
        bitmap[code / 8] = static_cast<std::uint8_t>(bitmap[code / 8] | (1u << (code % 8)));
    }
}

// One descriptor of a device identification page, or nothing when it would not fit.
struct RawDesignator {
    const std::uint8_t* header;
    std::uint8_t length;
};

// Walks the descriptors of a device identification page from byte 4 to 4 + page length, never
// past `received` bytes; calls visit for each descriptor that lies wholly inside.
template <class Visit>
void WalkDesignators(const std::uint8_t* page, std::uint32_t received, Visit visit) {
    const std::uint32_t end = std::min<std::uint32_t>(4u + page[3], received);
    std::uint32_t at = 4;
    while (at + 4 <= end) {
        const std::uint8_t length = page[at + 3];
        if (at + 4u + length > end) break;
        visit(RawDesignator{page + at, length});
        at += 4u + length;
    }
}

}  // namespace

TestUnitReady::TestUnitReady()
    : CdbCommand({0x00, 0, 0, 0, 0, 0}, Cmd::kDirectionNone, nullptr, 0) {}

ReportStandardInquiry::ReportStandardInquiry(std::uint8_t* buffer)
    : CdbCommand({0x12, 0, 0, 0, 0x5F, 0}, Cmd::kDirectionIn, buffer, 95) {}

std::uint32_t ReportStandardInquiry::RequiredLength() const {
    return kStandardInquiryBytes;
}

SCSIIdentify::SCSIIdentify(std::uint8_t* buffer, std::uint32_t length)
    : CdbCommand({0x12, 0, 0, 0, Low(length), 0}, Cmd::kDirectionIn, buffer, length) {}

std::uint32_t SCSIIdentify::RequiredLength() const {
    return std::min(GetLength(), kStandardInquiryBytes);
}

SCSIReadVPDPage::SCSIReadVPDPage(std::uint8_t* buffer, std::uint32_t length, std::uint8_t pageCode)
    : CdbCommand({0x12, 0x01, pageCode, 0, Low(length), 0}, Cmd::kDirectionIn, buffer, length) {}

std::uint32_t SCSIReadVPDPage::RequiredLength() const {
    return StatedPageLength(kVpdHeader, kVpdPageLengthAt, 2);
}

VPDPage80::VPDPage80(std::uint8_t* buffer)
    : CdbCommand({0x12, 0x01, 0x80, 0, 0xFF, 0}, Cmd::kDirectionIn, buffer, 255) {}

std::uint32_t VPDPage80::RequiredLength() const {
    return StatedPageLength(kVpdHeader, kVpdPageLengthAt, 2);
}

VPDPage86::VPDPage86(std::uint8_t* buffer)
    : CdbCommand({0x12, 0x01, 0x86, 0, 0x40, 0}, Cmd::kDirectionIn, buffer, 64) {}

std::uint32_t VPDPage86::RequiredLength() const {
    return StatedPageLength(kVpdHeader, kVpdPageLengthAt, 2);
}

VPDPageD0::VPDPageD0(std::uint8_t* buffer)
    : CdbCommand({0x12, 0x01, 0xD0, 0, 0x3C, 0}, Cmd::kDirectionIn, buffer, 60) {}

std::uint32_t VPDPageD0::RequiredLength() const {
    return StatedPageLength(kVpdHeader, kVpdPageLengthAt, 2);
}

SCSIRequestSense::SCSIRequestSense(std::uint8_t* buffer, std::uint32_t length)
    : CdbCommand({0x03, 0, 0, 0, Low(length), 0}, Cmd::kDirectionIn, buffer, length) {
    SetDoNotCache(true);
    SetBypassCache(true);
}

std::uint32_t SCSIRequestSense::RequiredLength() const {
    return StatedPageLength(kSenseHeader, kSenseAdditionalLengthAt, 1);
}

SCSIModeSense::SCSIModeSense(std::uint8_t* buffer, std::uint32_t length, std::uint8_t page,
                             std::uint8_t subpage)
    : CdbCommand({0x5A, 0x08, page, subpage, 0, 0, 0, 0, 0, 0}, Cmd::kDirectionIn, buffer, length) {
    if (length > 0xFFFF) MarkRefused();
    PutCdbField(7, 2, length);
}

ModeSelect6::ModeSelect6(std::uint8_t* buffer, std::uint8_t length)
    : CdbCommand({0x15, 0, 0, 0, length, 0}, Cmd::kDirectionOut, buffer, length) {}

SCSIReadCapacity10::SCSIReadCapacity10(std::uint32_t lba, std::uint8_t* buffer)
    : CdbCommand({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Cmd::kDirectionIn, buffer, 8) {
    PutCdbField(2, 4, lba);
}

void SCSIReadCapacity10::Complete() {
    ReplyFieldToHostOrder(0, 4);
    ReplyFieldToHostOrder(4, 4);
}

SCSIReadCapacity16::SCSIReadCapacity16(std::uint64_t lba, std::uint8_t* buffer)
    : CdbCommand({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, Cmd::kDirectionIn,
                 buffer, 32) {
    PutCdbField(2, 8, lba);
}

void SCSIReadCapacity16::Complete() {
    ReplyFieldToHostOrder(0, 8);
    ReplyFieldToHostOrder(8, 4);
}

SCSIRead10::SCSIRead10(std::uint32_t lba, std::uint8_t* buffer, std::uint32_t length,
                       std::uint16_t blockSize)
    : CdbCommand({0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Cmd::kDirectionIn, buffer, length) {
    const std::uint64_t blocks = BlockCount(length, blockSize);
    if (blocks == 0 || blocks > 0xFFFF) MarkRefused();
    PutCdbField(2, 4, lba);
    PutCdbField(7, 2, blocks);
}

std::uint32_t SCSIRead10::RequiredLength() const {
    return GetLength();
}

SCSIRead16::SCSIRead16(std::uint64_t lba, std::uint8_t* buffer, std::uint32_t length,
                       std::uint16_t blockSize)
    : CdbCommand({0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Cmd::kDirectionIn, buffer,
                 length) {
    const std::uint64_t blocks = BlockCount(length, blockSize);
    if (blocks == 0) MarkRefused();
    PutCdbField(2, 8, lba);
    PutCdbField(10, 4, blocks);
}

std::uint32_t SCSIRead16::RequiredLength() const {
    return GetLength();
}

SCSIWrite10::SCSIWrite10(std::uint32_t lba, std::uint8_t* buffer, std::uint32_t length,
                         std::uint16_t blockSize)
    : CdbCommand({0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Cmd::kDirectionOut, buffer, length) {
    const std::uint64_t blocks = BlockCount(length, blockSize);
    // A partial block would leave the drive writing bytes the buffer does not hold.
    if (blocks == 0 || blocks > 0xFFFF || length % blockSize != 0) MarkRefused();
    PutCdbField(2, 4, lba);
    PutCdbField(7, 2, blocks);
}

SCSIReportSupportedOpCodes::SCSIReportSupportedOpCodes(std::uint8_t* buffer, std::uint32_t length,
                                                       std::uint8_t operationCode,
                                                       std::uint8_t serviceAction,
                                                       std::uint8_t reportingOptions)
    : CdbCommand({0xA3, 0x0C, static_cast<std::uint8_t>(reportingOptions & 0x07), operationCode, 0,
                  serviceAction, 0, 0, 0, 0, 0, 0},
                 Cmd::kDirectionIn, buffer, length),
      reportingOptions_(static_cast<std::uint8_t>(reportingOptions & 0x07)) {
    PutCdbField(6, 4, length);
    SetDoNotCache(true);
    SetBypassCache(true);
}

std::uint32_t SCSIReportSupportedOpCodes::RequiredLength() const {
    // All commands: a 4-byte list length; one command: its CDB size in bytes 2-3.
    return reportingOptions_ == 0 ? StatedPageLength(4, 0, 4) : StatedPageLength(4, 2, 2);
}

ReadPDLogPage::ReadPDLogPage(std::uint8_t* buffer)
    : CdbCommand({0x4D, 0, 0x55, 0, 0, 0, 0, 0, 0x14, 0}, Cmd::kDirectionIn, buffer, 20) {}

void ReadPDLogPage::Complete() {
    ReplyFieldToHostOrder(8, 4);
    ReplyFieldToHostOrder(14, 2);
    ReplyFieldToHostOrder(16, 2);
    ReplyFieldToHostOrder(18, 2);
}

ReadSSMLogPage::ReadSSMLogPage(std::uint8_t* buffer)
    : CdbCommand({0x4D, 0, 0x51, 0, 0, 0, 0, 0x01, 0, 0}, Cmd::kDirectionIn, buffer, 12) {}

ReadWLLPage::ReadWLLPage(std::uint8_t* buffer)
    : CdbCommand({0x4D, 0, 0x76, 0, 0, 0, 0, 0x10, 0, 0}, Cmd::kDirectionIn, buffer, 260) {}

void ReadWLLPage::Complete() {
    ReplyFieldToHostOrder(21, 2);
    ReplyFieldToHostOrder(36, 8);
    ReplyFieldToHostOrder(44, 8);
}

ReadWLLSmartPageParam0::ReadWLLSmartPageParam0(std::uint8_t* buffer)
    : CdbCommand({0x4D, 0, 0x6F, 0, 0, 0, 0, 0, 0x10, 0}, Cmd::kDirectionIn, buffer, 16) {}

ReadWLLSmartPageParam4::ReadWLLSmartPageParam4(std::uint8_t* buffer)
    : CdbCommand({0x4D, 0, 0x6F, 0, 0, 0, 0x04, 0x01, 0, 0}, Cmd::kDirectionIn, buffer, 12) {}

ReadSupportedLogPages::ReadSupportedLogPages(std::uint8_t* bitmap)
    : CdbCommand({0x4D, 0, 0, 0, 0, 0, 0, 0x01, 0, 0}, Cmd::kDirectionIn, nullptr, 0),
      bitmap_(bitmap) {
    SetTransfer(Cmd::kDirectionIn, page_, sizeof page_);
}

void ReadSupportedLogPages::Complete() {
    MarkListedPages(page_, sizeof page_, bitmap_);
}

ReadNVMESupportedLogPages::ReadNVMESupportedLogPages(std::uint8_t* bitmap)
    : CdbCommand({0x4D, 0, 0x40, 0, 0, 0, 0, 0x02, 0, 0}, Cmd::kDirectionIn, nullptr, 0),
      bitmap_(bitmap) {
    SetTransfer(Cmd::kDirectionIn, page_, sizeof page_);
}

void ReadNVMESupportedLogPages::Complete() {
    MarkListedPages(page_, sizeof page_, bitmap_);
}

SCSISanitize::SCSISanitize(std::uint8_t* buffer, std::uint32_t length, std::uint8_t serviceAction,
                           std::uint8_t ause)
    : callerBuffer_(buffer), callerLength_(length), serviceAction_(serviceAction), ause_(ause) {
    (void)callerBuffer_;
    (void)callerLength_;
    const auto byte1 =
        static_cast<std::uint8_t>(0x80 | ((ause_ & 1) << 5) | (serviceAction_ & 0x1F));
    SetCdb({0x48, byte1, 0, 0, 0, 0, 0, 0, 0, 0});
    switch (serviceAction_) {
        case kBlockErase:
        case kCryptographicErase:
        case kExitFailureMode:
            SetTransfer(Cmd::kDirectionNone, nullptr, 0);
            break;
        case kOverwrite: {
            const std::uint8_t pattern[8] = {0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};
            std::memcpy(parameters_, pattern, sizeof parameters_);
            PutCdbField(7, 2, sizeof parameters_);
            SetTransfer(Cmd::kDirectionOut, parameters_, sizeof parameters_);
            break;
        }
        default:
            // An action this command does not know must not go out as an overwrite.
            MarkRefused();
            SetTransfer(Cmd::kDirectionNone, nullptr, 0);
            break;
    }
}

CISSScan::CISSScan()
    : CdbCommand({0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kDirectionScan, nullptr, 0) {}

// ---- VPDPage83 ----

VPDPage83::VPDPage83() : CdbCommand({0x12, 0x01, 0x83, 0, 0x9D, 0}, Cmd::kDirectionIn, nullptr, 0) {
    SetTransfer(Cmd::kDirectionIn, page_, sizeof page_);
}

std::uint32_t VPDPage83::RequiredLength() const {
    return StatedPageLength(kVpdHeader, kVpdPageLengthAt, 2);
}

bool VPDPage83::Send(SCSIDevice& device) {
    designators_.Clear();
    std::memset(page_, 0, sizeof page_);
    return CdbCommand::Send(device);
}

void VPDPage83::Complete() {
    if (page_[1] != 0x83 || page_[3] < 8) return;
    WalkDesignators(page_, sizeof page_, [this](const RawDesignator& raw) {
        Designator d;
        d.codeSet = raw.header[0] & 0x0F;
        d.protocolIdentifier = raw.header[0] >> 4;
        d.designatorType = raw.header[1] & 0x0F;
        d.association = (raw.header[1] >> 4) & 0x03;
        d.piv = raw.header[1] >> 7;
        d.length = raw.length;
        d.designator.assign(reinterpret_cast<const char*>(raw.header + 4), raw.length);
        d.designatorHex = FormatHexBytes(raw.header + 4, raw.length, "");
        designators_.PushBack(std::move(d));
    });
}

// ---- VolumeIdentification ----

VolumeIdentification::VolumeIdentification(std::uint8_t* record)
    : CdbCommand({0x12, 0x01, 0x83, 0, 0x9D, 0}, Cmd::kDirectionIn, nullptr, 0), record_(record) {
    SetTransfer(Cmd::kDirectionIn, page_, sizeof page_);
}

std::uint32_t VolumeIdentification::RequiredLength() const {
    return StatedPageLength(kVpdHeader, kVpdPageLengthAt, 2);
}

bool VolumeIdentification::Send(SCSIDevice& device) {
    std::memset(page_, 0, sizeof page_);
    if (record_ == nullptr) return Refuse();
    if (CdbCommand::Send(device) && page_[1] == 0x83 && page_[3] >= 28) {
        WalkDesignators(page_, sizeof page_, [this](const RawDesignator& raw) {
            const std::uint8_t type = raw.header[1] & 0x0F;
            if (type == 3 && raw.length == 16 && (raw.header[4] >> 4) == 0x6)
                std::memcpy(record_, raw.header + 4, 16);
            else if (type == 0 && raw.length == 4)
                std::memcpy(record_ + 16, raw.header + 4, 4);
        });
    }
    return std::any_of(record_, record_ + 16, [](std::uint8_t b) { return b != 0; });
}

// ---- ModeSense10 ----

ModeSense10::ModeSense10()
    : CdbCommand({0x5A, 0x00, 0x3F, 0, 0, 0, 0, 0xFC, 0x00, 0}, Cmd::kDirectionIn, nullptr, 0) {}

bool ModeSense10::Send(SCSIDevice& device) {
    header_.clear();
    pages_.Clear();
    // One reply buffer per thread: a fresh 63 KiB block per drive made the allocator merge every
    // small block freed since the last one. It is not cleared for each send (a reply is a few
    // hundred bytes): Parse reads what lies past the bytes received as zero.
    thread_local std::vector<std::uint8_t> reply(kReplySize);
    SetTransfer(Cmd::kDirectionIn, reply.data(), kReplySize);
    const bool sent = CdbCommand::Send(device);
    const std::uint32_t received = std::min(request_.length, kReplySize);
    SetTransfer(Cmd::kDirectionIn, nullptr, 0);
    request_.buffer = nullptr;
    if (!sent) return false;
    if (Parse(reply.data(), received)) return true;
    header_.clear();
    pages_.Clear();
    return false;
}

bool ModeSense10::Parse(std::uint8_t* reply, std::uint32_t received) {
    // Bytes past the reply read as zero, as in a buffer cleared before the send; only those the
    // lengths below reach are cleared.
    const auto clearFrom = [&](std::uint32_t end) {
        if (end > received) std::memset(reply + received, 0, end - received);
        received = std::max(received, end);
    };
    clearFrom(8);
    const std::span<const std::uint8_t> bytes(reply, kReplySize);
    const std::uint32_t dataEnd = Common::GetBe16(bytes, 0) + 2u;
    const std::uint32_t headerEnd = Common::GetBe16(bytes, 6) + 8u;
    if ((reply[0] | reply[1] | reply[6] | reply[7]) == 0 || headerEnd >= dataEnd ||
        dataEnd > kReplySize)
        return false;
    clearFrom(dataEnd);
    header_.assign(reinterpret_cast<const char*>(reply), headerEnd);
    std::uint32_t at = headerEnd;
    while (at < dataEnd) {
        if (at + 2 > dataEnd) return false;
        const std::uint32_t size = reply[at + 1] + 2u;
        if (at + size > dataEnd) return false;
        pages_.Insert(static_cast<unsigned char>(reply[at] & 0x3F),
                      std::string(reinterpret_cast<const char*>(reply + at), size));
        at += size;
    }
    return true;
}
