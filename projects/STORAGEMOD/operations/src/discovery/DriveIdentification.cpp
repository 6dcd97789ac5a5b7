#include "STORAGEMOD/operations/src/discovery/DriveIdentification.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "COMMANDMOD/core/src/atacmds/ATACommands.h"
#include "COMMANDMOD/core/src/nvme/NVMEIdentify.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMANDMOD/core/src/transport/SendJournal.h"
#include "COMMON/inc/CopyPtr.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/FieldText.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/drive/DriveIdentityHelpers.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/transfer/NvmeTransfer.h"

namespace Operations {

namespace {

constexpr std::uint32_t kIdentifyTimeout = 15;
constexpr std::uint32_t kStandardInquiryBytes = 96;
constexpr std::uint32_t kPageListBytes = 96;
constexpr std::uint32_t kPageListMaxCodes = 92;
constexpr std::uint32_t kCharacteristicsBytes = 64;
constexpr std::uint32_t kModePageBytes = 32;
constexpr std::uint32_t kUnitSerialBytes = 255;
constexpr std::uint32_t kUnitSerialHeader = 4;
constexpr std::uint32_t kLargestBlockExponent = 15;
constexpr char kNoAtaWorldWideName[] = "0000000000000000";

// Sends one SCSI command of the identification: cache bypassed, 15 seconds.
bool SendIdentifyCdb(ScsiCommand& command, SCSIDevice& device) {
    command.SetBypassCache(true);
    command.SetTimeout(kIdentifyTimeout);
    return command.Execute(device);
}

// The bytes a SCSI command moved into a buffer of `size` (the whole buffer when the path does not
// say).
std::uint32_t ReceivedBytes(ScsiCommand& command, std::uint32_t size) {
    const std::uint32_t moved = command.GetRequest()->length;
    return moved == 0 || moved > size ? size : moved;
}

// A fixed text field of device data, trimmed at both ends.
std::string TrimmedField(const std::uint8_t* data, std::size_t length) {
    return Common::Trim(Common::MakeStringFromField(data, length));
}

// blocks x size / 1024 without an intermediate product past 64 bits.
std::uint64_t KilobytesOf(std::uint64_t blocks, std::uint64_t blockSize) {
    return (blocks / 1024) * blockSize + (blocks % 1024) * blockSize / 1024;
}

void PublishCapacity(Core::Device& drive, std::uint64_t blocks, std::uint32_t blockSize) {
    SetUnlessEmpty(drive, ATTR_NAME_TOTAL_BLOCKS, Common::UInt64ToDecimal(blocks));
    drive.SetAttribute(ATTR_NAME_TOTAL_KB, Core::AttributeValue(KilobytesOf(blocks, blockSize)));
    SetUnlessEmpty(drive, ATTR_NAME_BLOCK_SIZE, Common::UInt64ToDecimal(blockSize));
}

// What the VPD page list (00h) names.
struct ListedPages {
    bool serial = false, identification = false, ataInformation = false, characteristics = false;
};

ListedPages ReadPageList(SCSIDevice& device) {
    ListedPages listed;
    std::uint8_t page[kPageListBytes] = {};
    SCSIReadVPDPage command(page, sizeof page, 0x00);
    if (!SendIdentifyCdb(command, device)) return listed;
    const std::span<const std::uint8_t> bytes(page, ReceivedBytes(command, sizeof page));
    if (bytes.size() <= 4) return listed;
    const std::uint32_t count =
        std::min<std::uint32_t>({Common::GetBe16(bytes, 2), kPageListMaxCodes,
                                 static_cast<std::uint32_t>(bytes.size() - 4)});
    for (std::uint32_t i = 0; i < count; ++i) {
        switch (bytes[4 + i]) {
            case 0x80:
                listed.serial = true;
                break;
            case 0x83:
                listed.identification = true;
                break;
            case 0x89:
                listed.ataInformation = true;
                break;
            case 0xB1:
                listed.characteristics = true;
                break;
            default:
                break;
        }
    }
    return listed;
}

// The WWID of the device identification page: the last of the first two NAA designators (the
// target port's when the logical unit's comes first), else the first SCSI name string or EUI-64.
std::string ReadScsiWwid(SCSIDevice& device) {
    VPDPage83 page;
    if (!SendIdentifyCdb(page, device)) return std::string();
    std::string wwid;
    int naa = 0;
    for (const auto& d : page.Designators()) {
        if (d.codeSet != 1 || d.designatorType != 3) continue;
        wwid = d.designatorHex;
        if (++naa == 2) break;
    }
    if (!wwid.empty()) return wwid;
    for (const auto& d : page.Designators()) {
        if ((d.codeSet == 2 || d.codeSet == 3) && d.designatorType == 8)
            return Common::MakeStringFromField(
                d.designator.data(), std::min<std::size_t>(d.length, d.designator.size()));
        if (d.codeSet == 1 && d.designatorType == 2) return d.designatorHex;
    }
    return std::string();
}

// Medium rotation rate from the block device characteristics page, else the rigid disk geometry
// mode page; 0 when neither answers (1 means a non-rotating medium).
std::uint16_t ReadRotationRate(SCSIDevice& device, bool characteristicsListed) {
    if (characteristicsListed) {
        std::uint8_t page[kCharacteristicsBytes] = {};
        SCSIReadVPDPage command(page, sizeof page, 0xB1);
        if (!SendIdentifyCdb(command, device)) return 0;
        return Common::GetBe16(std::span<const std::uint8_t>(page), 4);
    }
    std::uint8_t mode[kModePageBytes] = {};
    SCSIModeSense command(mode, sizeof mode, 0x04, 0x00);
    if (!SendIdentifyCdb(command, device) || (mode[8] & 0x3F) != 0x04) return 0;
    return Common::GetBe16(std::span<const std::uint8_t>(mode), 28);
}

struct ScsiInterface {
    const char* interface;
    const char* protocol;
    const char* media;
};

ScsiInterface ChooseScsiInterface(bool nvme, bool solidState, bool sata) {
    if (nvme)
        return solidState ? ScsiInterface{ATTR_VALUE_INTERFACE_NVME_SSD, ATTR_VALUE_PROTOCOL_NVME,
                                          ATTR_VALUE_MEDIA_TYPE_SSD}
                          : ScsiInterface{ATTR_VALUE_INTERFACE_NVME_HDD, ATTR_VALUE_PROTOCOL_NVME,
                                          ATTR_VALUE_MEDIA_TYPE_HDD};
    if (solidState)
        return sata ? ScsiInterface{ATTR_VALUE_INTERFACE_SATA_SSD, ATTR_VALUE_PROTOCOL_SATA,
                                    ATTR_VALUE_MEDIA_TYPE_SSD}
                    : ScsiInterface{ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_PROTOCOL_SAS,
                                    ATTR_VALUE_MEDIA_TYPE_SSD};
    return sata ? ScsiInterface{ATTR_VALUE_INTERFACE_SATA, ATTR_VALUE_PROTOCOL_SATA,
                                ATTR_VALUE_MEDIA_TYPE_HDD}
                : ScsiInterface{ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_PROTOCOL_SAS,
                                ATTR_VALUE_MEDIA_TYPE_HDD};
}

// The controller attributes of 4096 bytes of NVMe identify controller data.
void PublishNvmeController(Core::Device& drive, const std::uint8_t* data) {
    SetUnlessEmpty(drive, ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_NVME_SSD);
    SetUnlessEmpty(drive, ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME);
    SetUnlessEmpty(drive, ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD);
    SetUnlessEmpty(drive, ATTR_NAME_SERIAL_NUMBER, TrimmedField(data + 4, 20));
    SetUnlessEmpty(drive, ATTR_NAME_DRIVE_MODEL, TrimmedField(data + 24, 40));
    SetUnlessEmpty(drive, ATTR_NAME_FIRMWARE_REVISION, TrimmedField(data + 64, 8));
    const std::uint8_t updates = data[260];
    SetUnlessEmpty(drive, ATTR_NAME_NVME_FW_ACTIVATION_WITHOUT_RESET_SUPPORT,
                   (updates & 0x10) ? ATTR_VALUE_NVME_FW_ACTIVATION_WITHOUT_RESET_SUPPORT_TRUE
                                    : ATTR_VALUE_NVME_FW_ACTIVATION_WITHOUT_RESET_SUPPORT_FALSE);
    drive.SetAttribute(ATTR_NAME_NVME_FW_SLOT_COUNT,
                       Core::AttributeValue(static_cast<unsigned char>((updates >> 1) & 0x07)));
    SetUnlessEmpty(drive, ATTR_NAME_NVME_FW_SLOT_1_READ_ONLY,
                   (updates & 0x01) ? ATTR_VALUE_NVME_FW_SLOT_1_READ_ONLY_TRUE
                                    : ATTR_VALUE_NVME_FW_SLOT_1_READ_ONLY_FALSE);
}

// The capacity of 4096 bytes of NVMe identify namespace data; with `interface`, that text (with
// "_4K" for 4096-byte blocks) is published after the capacity. An LBA data size past 2^15 is no
// block size: the blocks are published, the block size and kilobytes are not.
void PublishNvmeNamespace(Core::Device& drive, const std::uint8_t* data, std::string interface) {
    const std::span<const std::uint8_t> bytes(data, NVMEIdentify::kSize);
    const std::uint64_t blocks = Common::GetLe64(bytes, 0);
    const std::uint32_t format = bytes[26] & 0x0F;
    const std::uint32_t exponent = (Common::GetLe32(bytes, 128 + 4 * format) >> 16) & 0xFF;
    SetUnlessEmpty(drive, ATTR_NAME_TOTAL_BLOCKS, Common::UInt64ToDecimal(blocks));
    if (exponent <= kLargestBlockExponent) {
        const auto blockSize = static_cast<std::uint32_t>(1u << exponent);
        drive.SetAttribute(ATTR_NAME_TOTAL_KB,
                           Core::AttributeValue(KilobytesOf(blocks, blockSize)));
        SetUnlessEmpty(drive, ATTR_NAME_BLOCK_SIZE, Common::UInt64ToDecimal(blockSize));
        if (!interface.empty() && blockSize == 4096) interface += "_4K";
    }
    SetUnlessEmpty(drive, ATTR_NAME_INTERFACE, interface);
    SetUnlessEmpty(drive, ATTR_NAME_MARKETING_BLOCKS, MarketingCapacityText(drive));
    SetUnlessEmpty(drive, ATTR_NAME_WWID, FormatHexBytes(data + 120, 8, ""));
}

// Each namespace of an NVMe device is a disk of its own, and its identify gives its own size and
// block size: the namespace the disk at `node` presents, or 1 when the disk does not say.
std::uint32_t NamespaceOfDisk(const std::string& node) {
    const std::uint32_t namespaceId = Interface::SysMod::Nvme::QueryNamespaceId(node);
    return namespaceId != 0 ? namespaceId : 1;
}

}  // namespace

std::string ReadUnitSerialNumber(SCSIDevice& device) {
    std::uint8_t page[kUnitSerialBytes] = {};
    VPDPage80 command(page);
    if (!SendIdentifyCdb(command, device)) return std::string();
    const std::uint32_t received = ReceivedBytes(command, sizeof page);
    if (received <= kUnitSerialHeader) return std::string();
    const std::uint32_t length = std::min<std::uint32_t>(page[3], received - kUnitSerialHeader);
    return TrimmedField(page + kUnitSerialHeader, length);
}

bool IdentifyScsiDrive(const Common::shared_ptr<Core::Device>& handle, bool nvme) {
    auto* drive = dynamic_cast<Schema::NonQuorvexPhysicalDrive*>(handle.Get());
    if (drive == nullptr) return false;
    SCSIDevice& device = *drive;
    std::uint8_t inquiry[kStandardInquiryBytes] = {};
    SCSIIdentify identify(inquiry, sizeof inquiry);
    if (!SendIdentifyCdb(identify, device)) return false;

    bool answer = false;
    std::string interface;
    if (inquiry[0] == 0) {
        const std::string model = TrimmedField(inquiry + 8, 24);
        const std::string firmware = TrimmedField(inquiry + 32, 4);
        const ListedPages listed = ReadPageList(device);
        const std::string wwid = listed.identification ? ReadScsiWwid(device) : std::string();
        const std::string serial = listed.serial ? ReadUnitSerialNumber(device) : std::string();
        const std::uint16_t rotation = ReadRotationRate(device, listed.characteristics);
        if (!wwid.empty()) {
            SetUnlessEmpty(*drive, ATTR_NAME_WWID, wwid);
            answer = true;
            const ScsiInterface chosen =
                ChooseScsiInterface(nvme, rotation == 1, listed.ataInformation);
            SetUnlessEmpty(*drive, ATTR_NAME_PROTOCOL, chosen.protocol);
            SetUnlessEmpty(*drive, ATTR_NAME_MEDIA_TYPE, chosen.media);
            interface = chosen.interface;
            SetUnlessEmpty(*drive, ATTR_NAME_DRIVE_MODEL, model);
            SetUnlessEmpty(*drive, ATTR_NAME_SERIAL_NUMBER, serial);
            SetUnlessEmpty(*drive, ATTR_NAME_FIRMWARE_REVISION, firmware);
        }
    }

    std::uint64_t blocks = 0;
    std::uint32_t blockSize = 512;
    std::uint8_t capacity10[8] = {};
    SCSIReadCapacity10 readCapacity10(0, capacity10);
    if (SendIdentifyCdb(readCapacity10, device)) {
        answer = true;
        std::uint32_t lastLba = 0, length = 0;
        std::memcpy(&lastLba, capacity10, 4);
        std::memcpy(&length, capacity10 + 4, 4);
        if (lastLba == 0xFFFFFFFFu) {
            std::uint8_t capacity16[32] = {};
            SCSIReadCapacity16 readCapacity16(0, capacity16);
            if (SendIdentifyCdb(readCapacity16, device)) {
                std::uint64_t last = 0;
                std::memcpy(&last, capacity16, 8);
                std::memcpy(&length, capacity16 + 8, 4);
                blocks = last + 1;
                blockSize = length & 0xFFFF;
            }
        } else {
            blocks = std::uint64_t{lastLba} + 1;
            blockSize = length & 0xFFFF;
        }
    }
    PublishCapacity(*drive, blocks, blockSize);
    if (!interface.empty()) {
        if (blockSize == 4096) interface += "_4K";
        SetUnlessEmpty(*drive, ATTR_NAME_INTERFACE, interface);
    }
    SetUnlessEmpty(*drive, ATTR_NAME_MARKETING_BLOCKS, MarketingCapacityText(*drive));
    return answer;
}

bool IdentifyAtaDrive(const Common::shared_ptr<Core::Device>& handle) {
    auto* drive = dynamic_cast<Schema::NonQuorvexPhysicalDrive*>(handle.Get());
    if (drive == nullptr) return false;
    ATAIdentify identify;
    if (!identify.Execute(*drive)) return false;
    const std::uint8_t* data = identify.GetData();
    const std::span<const std::uint8_t> bytes(data, ATAIdentify::kSize);

    const std::string serial = TrimmedField(data + 20, 20);
    const std::string wwid = FormatHexBytes(data + 216, 8, "");
    if (wwid != kNoAtaWorldWideName) SetUnlessEmpty(*drive, ATTR_NAME_WWID, wwid);
    const bool largeSectors = (Common::GetLe16(bytes, 212) & 0x1000) != 0;
    const bool solidState = Common::GetLe16(bytes, 434) == 1;
    const char* interface =
        solidState
            ? (largeSectors ? ATTR_VALUE_INTERFACE_SATA_SSD_4K : ATTR_VALUE_INTERFACE_SATA_SSD)
            : (largeSectors ? ATTR_VALUE_INTERFACE_SATA_4K : ATTR_VALUE_INTERFACE_SATA);
    SetUnlessEmpty(*drive, ATTR_NAME_INTERFACE, interface);
    SetUnlessEmpty(*drive, ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA);
    SetUnlessEmpty(*drive, ATTR_NAME_MEDIA_TYPE,
                   solidState ? ATTR_VALUE_MEDIA_TYPE_SSD : ATTR_VALUE_MEDIA_TYPE_HDD);
    PublishCapacity(*drive, Common::GetLe64(bytes, 200), largeSectors ? 4096u : 512u);
    SetUnlessEmpty(*drive, ATTR_NAME_MARKETING_BLOCKS, MarketingCapacityText(*drive));
    SetUnlessEmpty(*drive, ATTR_NAME_DRIVE_MODEL, TrimmedField(data + 54, 40));
    SetUnlessEmpty(*drive, ATTR_NAME_SERIAL_NUMBER, serial);
    // A firmware field filled to its 8 characters carries the revision in its last four.
    std::string firmware = Common::TrimRight(Common::MakeStringFromField(data + 46, 8));
    if (firmware.size() == 8) firmware.erase(0, 4);
    SetUnlessEmpty(*drive, ATTR_NAME_FIRMWARE_REVISION, firmware);
    return true;
}

bool IdentifyNvmeDrive(const Common::shared_ptr<Core::Device>& adapter,
                       const Common::shared_ptr<Core::Device>& handle,
                       const std::string& driveAddress) {
    auto* drive = dynamic_cast<Schema::NonQuorvexPhysicalDrive*>(handle.Get());
    if (drive == nullptr || !adapter) return false;
    SetUnlessEmpty(*adapter, ATTR_NAME_NVME_DATA_EXTRACTION_METHOD,
                   ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_NONE);
    NVMEIdentifyController controller;
    const bool native = controller.Execute(*drive);
    DeviceAddress::Fields fields;
    DeviceAddress::Split(driveAddress, fields);
    const std::string& node = fields[DeviceAddress::kNodePath];
    SetUnlessEmpty(*drive, ATTR_NAME_DEVICE_NODE_NAME, node);

    if (native) {
        SetUnlessEmpty(*adapter, ATTR_NAME_NVME_DATA_EXTRACTION_METHOD,
                       ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_NATIVE);
        PublishNvmeController(*drive, controller.GetData());
        NVMEIdentifyNamespace space(NamespaceOfDisk(node));
        if (space.Execute(*drive)) {
            SetUnlessEmpty(*drive, ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_NVME_SSD);
            PublishNvmeNamespace(*drive, space.GetData(), ATTR_VALUE_INTERFACE_NVME_SSD);
        }
        return true;
    }

    Common::copy_ptr<std::uint8_t> data(std::uint64_t{Interface::SysMod::Nvme::kIdentifySize});
    // The operating system's queries are not kept for a replay.
    SendJournal::MarkUnfit();
    if (!Interface::SysMod::Nvme::QueryIdentifyController(data, node)) return false;
    SetUnlessEmpty(*adapter, ATTR_NAME_NVME_DATA_EXTRACTION_METHOD,
                   ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_WIND10SDK);
    PublishNvmeController(*drive, data.Get());
    if (Interface::SysMod::Nvme::QueryIdentifyNamespace(data, node, NamespaceOfDisk(node)))
        PublishNvmeNamespace(*drive, data.Get(), std::string());
    return true;
}

}  // namespace Operations
