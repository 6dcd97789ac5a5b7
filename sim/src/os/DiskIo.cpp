// The disk and volume I/O controls of the simulated operating system: storage property queries
// (device, device identifiers, access alignment, an NVMe namespace's identify data and log pages
// through the protocol-specific property; adapter and miniport on adapter nodes),
// device number, geometry, length, the drive layout read from the disk's own partition table
// (MBR, GPT or raw) and a volume's disk extents. Answers are built in the platform's layouts and
// cut to the caller's buffer; a buffer too small for the layout or the extents fails the way the
// operating system does (ERROR_INSUFFICIENT_BUFFER, ERROR_MORE_DATA with the count).

#include <algorithm>
#include <cstring>

#include "COMMON/src/ByteOrder.h"
#include "platform/src/DiskIoLayouts.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/StorageQueryLayouts.h"
#include "platform/src/WinErrors.h"
#include "sim/src/MachineInternal.h"
#include "sim/src/device/Devices.h"

namespace sim {

namespace L = Platform::Layout;

namespace {

// Names match exactly, case included. Any other string, an empty one too, falls through to the
// SCSI bus type, so an unlisted bus never makes the device descriptor fail.
std::uint32_t BusCode(const std::string& bus) {
    if (bus == "RAID") return L::kBusTypeRaid;
    if (bus == "SAS") return L::kBusTypeSas;
    if (bus == "SATA") return L::kBusTypeSata;
    if (bus == "NVME") return L::kBusTypeNvme;
    if (bus == "ATA") return L::kBusTypeAta;
    return L::kBusTypeScsi;
}

// Copies the object's raw bytes, padding included, so T must be trivially copyable and laid out as
// the caller expects. The value must not live inside the output vector, because the resize can
// move its storage before the copy.
template <typename T>
void Append(std::vector<std::uint8_t>& out, const T& value) {
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// Returns where the text starts, counted from the front of the buffer. The result is a valid
// descriptor offset only if the space for the fixed header is already in the buffer. Empty text
// still adds its terminator and gets an offset of its own.
std::uint32_t AppendText(std::vector<std::uint8_t>& out, const std::string& text) {
    const auto at = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return at;
}

std::vector<std::uint8_t> DeviceDescriptor(const DiskProfile& p, const DiskRef& d) {
    // Reserves the header without its last 4 bytes, so the first string starts right there. The
    // header is filled in a local copy and written last, once the string offsets and the total
    // size are known.
    std::vector<std::uint8_t> out(sizeof(L::StorageDeviceDescriptor) - 4, 0);
    L::StorageDeviceDescriptor desc{};
    desc.version = sizeof(L::StorageDeviceDescriptor);
    desc.deviceType = 0;
    desc.commandQueueing = 1;
    desc.busType = BusCode(d.busType);
    std::string vendor = p.sata ? "ATA" : p.vendor;
    // Pads to at least 8 characters and never shortens: "ATA" becomes "ATA" plus five spaces,
    // while a longer vendor stays whole.
    vendor.resize(std::max<std::size_t>(vendor.size(), 8), ' ');
    desc.vendorIdOffset = AppendText(out, vendor);
    desc.productIdOffset = AppendText(out, p.product);
    desc.productRevisionOffset = AppendText(out, p.revision);
    // A serial number gets two leading spaces, so a reader has to trim it. Without one, the offset
    // points at an empty string and is not zero.
    desc.serialNumberOffset = AppendText(out, p.serial.empty() ? std::string() : "  " + p.serial);
    desc.size = static_cast<std::uint32_t>(out.size());
    // Copies the same shortened length that was reserved above. Copying the full structure would
    // overwrite the first 4 characters of the vendor text.
    std::memcpy(out.data(), &desc, sizeof desc - 4);
    return out;
}

// Device identifiers: a logical drive its 16-byte NAA; a SAS drive its NAA and its port's; a SATA
// drive its NAA; a namespace its EUI-64. Disks of other adapters have none (the query fails).
bool DeviceIdDescriptor(const DiskProfile& p, const DiskRef& d, std::vector<std::uint8_t>& out) {
    // Collects the identifiers first, because each entry's link depends on whether another one
    // follows it.
    struct Id {
        std::uint32_t type, association;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Id> ids;
    // The logical drive and namespace tests come before the bus name, so for those disks the bus
    // type plays no part in the choice.
    if (d.ld) {
        ids.push_back({L::kStorageIdTypeFcphName, L::kStorageIdAssocDevice, p.naa});
    } else if (d.ns) {
        // The EUI-64 is what follows the first 8 bytes of the designator. A namespace's designator
        // therefore has to hold 16 bytes to yield a full 8-byte identifier.
        ids.push_back({L::kStorageIdTypeEui64, L::kStorageIdAssocDevice,
                       std::vector<std::uint8_t>(p.naa.begin() + 8, p.naa.end())});
    } else if (d.busType == "SAS" || d.busType == "SATA") {
        ids.push_back({L::kStorageIdTypeFcphName, L::kStorageIdAssocDevice, p.naa});
        if (d.busType == "SAS") {
            std::vector<std::uint8_t> port = p.naa;
            // The port's identifier is the drive's with the last byte raised by one. Only that
            // byte changes: FFh wraps to 00h without a carry into the byte before it.
            if (!port.empty()) port.back() = static_cast<std::uint8_t>(port.back() + 1);
            ids.push_back({L::kStorageIdTypeFcphName, L::kStorageIdAssocPort, port});
        }
    } else {
        return false;
    }
    // Leaves room for the descriptor's header. Its size and count are written after the loop, when
    // both are final.
    out.assign(L::kStorageDeviceIdFirstOffset, 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        L::StorageIdentifier id{};
        id.codeSet = 1;
        id.type = ids[i].type;
        id.identifierSize = static_cast<std::uint16_t>(ids[i].bytes.size());
        // The link to the next entry is relative to the start of this one and rounded up to a
        // multiple of 4: a sum of 24 stays 24, 25 becomes 28. The last entry carries 0, which ends
        // the chain.
        id.nextOffset = i + 1 < ids.size()
                            ? static_cast<std::uint16_t>(
                                  (L::kStorageIdentifierDataOffset + ids[i].bytes.size() + 3) & ~3u)
                            : 0;
        id.association = ids[i].association;
        const std::size_t at = out.size();
        Append(out, id);
        out.insert(out.end(), ids[i].bytes.begin(), ids[i].bytes.end());
        // Zero-fills up to the next entry's start, so the bytes agree with the link just written.
        // The last entry has link 0, so the maximum picks its real length and it gets no padding.
        out.resize(at + std::max<std::size_t>(
                            id.nextOffset, L::kStorageIdentifierDataOffset + ids[i].bytes.size()),
                   0);
    }
    Common::PutLe32(out, 0, 1);
    Common::PutLe32(out, 4, static_cast<std::uint32_t>(out.size()));
    Common::PutLe32(out, 8, static_cast<std::uint32_t>(ids.size()));
    return true;
}

// The partition table on the media: entries in the drive-layout form.
std::vector<std::uint8_t> DriveLayout(const BlockStore* media, std::uint32_t blockSize,
                                      std::uint64_t blocks) {
    // Starts as zeros, so a disk without media has no boot signature and ends as a raw layout with
    // no entries.
    std::vector<std::uint8_t> block0(blockSize, 0);
    if (media) media->Read(0, blockSize, block0.data());
    L::DriveLayoutInformationEx head{};
    std::vector<L::PartitionInformationEx> entries;
    // The boot signature is the last two bytes of the 512-byte boot record. The four partition
    // slots start at byte 446, 16 bytes each, with the type at byte 4 of a slot.
    const bool mbr = block0[510] == 0x55 && block0[511] == 0xAA;
    std::vector<std::uint8_t> gptHeader(blockSize, 0);
    // Type EEh in the first slot marks a protective MBR, which sends the search to the GPT header
    // in block 1. The header buffer stays zero without media, so the GPT branch below is entered
    // only with media present.
    if (mbr && block0[446 + 4] == 0xEE && media)
        media->Read(blockSize, blockSize, gptHeader.data());
    // Both the EEh type and the header's "EFI PART" text are needed. If the text is missing, the
    // disk falls to the MBR branch and its EEh slot is listed like any other partition.
    if (mbr && block0[446 + 4] == 0xEE && std::memcmp(gptHeader.data(), "EFI PART", 8) == 0) {
        head.partitionStyle = L::kPartitionStyleGpt;
        std::memcpy(head.gpt.diskId, &gptHeader[56], 16);
        head.gpt.startingUsableOffset =
            static_cast<std::int64_t>(Common::GetLe64(gptHeader, 40) * blockSize);
        // Both block numbers are inclusive, hence the added one: first 34 and last 2014 make 1981
        // blocks, or 1014272 bytes at 512 bytes a block.
        head.gpt.usableLength = static_cast<std::int64_t>(
            (Common::GetLe64(gptHeader, 48) - Common::GetLe64(gptHeader, 40) + 1) * blockSize);
        // The cap bounds the table read below, and the capped value is also what the layout
        // reports as its maximum partition count.
        const std::uint32_t count = std::min<std::uint32_t>(Common::GetLe32(gptHeader, 80), 128);
        const std::uint32_t size = Common::GetLe32(gptHeader, 84);
        head.gpt.maxPartitionCount = count;
        const std::uint64_t first = Common::GetLe64(gptHeader, 72);
        // An entry needs at least 128 bytes because the name ends there: 56 + 36 * 2 = 128. With
        // the count capped, the upper limit keeps the table at 128 KiB or less. If a test fails,
        // the layout is still GPT but lists no partitions.
        if (size >= 128 && size <= 1024 && first < blocks) {
            std::vector<std::uint8_t> table(std::size_t{count} * size, 0);
            media->Read(first * blockSize, table.size(), table.data());
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint8_t* e = &table[std::size_t{i} * size];
                const std::span<const std::uint8_t> entry(e, size);
                // An all-zero type GUID marks an unused slot. It is left out, but the number below
                // comes from the slot: with slots 0 and 2 in use, the partitions are numbered 1
                // and 3.
                if (std::all_of(e, e + 16, [](std::uint8_t b) { return b == 0; })) continue;
                L::PartitionInformationEx p{};
                p.partitionStyle = L::kPartitionStyleGpt;
                const std::uint64_t lo = Common::GetLe64(entry, 32),
                                    hi = Common::GetLe64(entry, 40);
                p.startingOffset = static_cast<std::int64_t>(lo * blockSize);
                // The last block is inclusive. An entry that ends before it starts gets length 0,
                // as the unsigned subtraction would otherwise wrap to a huge value.
                p.partitionLength =
                    hi >= lo ? static_cast<std::int64_t>((hi - lo + 1) * blockSize) : 0;
                p.partitionNumber = i + 1;
                std::memcpy(p.gpt.partitionType, e, 16);
                std::memcpy(p.gpt.partitionId, e + 16, 16);
                p.gpt.attributes = Common::GetLe64(entry, 48);
                for (int k = 0; k < 36; ++k)
                    p.gpt.name[k] =
                        static_cast<char16_t>(Common::GetLe16(entry, 56 + 2 * std::size_t(k)));
                entries.push_back(p);
            }
        }
    } else if (mbr) {
        head.partitionStyle = L::kPartitionStyleMbr;
        head.mbr.signature = Common::GetLe32(block0, 440);
        std::uint32_t number = 0;
        // All four slots are listed, used or not, so an MBR layout has four entries in every case.
        // An unused slot keeps type, offset, length and number 0.
        for (int i = 0; i < 4; ++i) {
            const std::size_t at = 446 + 16 * static_cast<std::size_t>(i);
            const std::uint8_t* e = &block0[at];
            L::PartitionInformationEx p{};
            p.partitionStyle = L::kPartitionStyleMbr;
            p.mbr.partitionType = e[4];
            if (e[4] != 0) {
                // Widens to 64 bits before multiplying. Start sector 8388608 at 512 bytes is
                // exactly 4 GiB, which 32-bit arithmetic would turn into 0.
                p.startingOffset = static_cast<std::int64_t>(
                    std::uint64_t{Common::GetLe32(block0, at + 8)} * blockSize);
                p.partitionLength = static_cast<std::int64_t>(
                    std::uint64_t{Common::GetLe32(block0, at + 12)} * blockSize);
                // Counts used slots only, unlike the GPT numbering: with slots 0 and 2 in use, the
                // partitions are numbered 1 and 2.
                p.partitionNumber = ++number;
                p.mbr.recognizedPartition = 1;
                p.mbr.hiddenSectors = Common::GetLe32(block0, at + 8);
            }
            entries.push_back(p);
        }
    } else {
        head.partitionStyle = L::kPartitionStyleRaw;
    }
    // The count must match the entries appended after the header, since a reader walks the array
    // by it.
    head.partitionCount = static_cast<std::uint32_t>(entries.size());
    std::vector<std::uint8_t> out;
    Append(out, head);
    for (const auto& e : entries) Append(out, e);
    return out;
}

// The adapter protocol-specific query of an NVMe namespace's disk: the identify data or the log
// page it names, as the device's admin command answers it, after a descriptor that repeats the
// request. The storage driver runs no pass-through for it; false (with the Windows error) when
// the disk is no NVMe namespace or the request names nothing the device answers.
bool ProtocolSpecificAnswer(Call& call, const DiskRef& disk, std::vector<std::uint8_t>& answer,
                            std::uint32_t& error) {
    // The disk is checked before the request, so a disk that is no namespace gets "not supported"
    // even when the packet is malformed.
    NvmeDevice* nvme = call.m.adapters.at(disk.adapter).nvme;
    if (disk.ns == nullptr || nvme == nullptr) {
        error = Platform::kErrorNotSupported;
        return false;
    }
    if (call.packet.size() < sizeof(L::StorageProtocolQuery)) {
        error = Platform::kErrorInvalidParameter;
        return false;
    }
    const auto query = L::Load<L::StorageProtocolQuery>(call.packet.data(), 0);
    const L::StorageProtocolSpecificData& asked = query.specific;
    std::uint8_t command[64] = {};
    // The log command counts in 4-byte units minus one, so a length of 0 would wrap and one that
    // is no multiple of 4 could not be expressed. At most 4096 bytes gives 1023, which fits the
    // 16-bit field used below.
    if (asked.protocolType != L::kStorageProtocolNvme || asked.dataLength == 0 ||
        asked.dataLength > 4096 || asked.dataLength % 4 != 0) {
        error = Platform::kErrorInvalidParameter;
        return false;
    }
    if (asked.dataType == L::kNvmeDataTypeLogPage) {
        command[0] = 0x02;
        // The all-ones namespace ID asks for the log of the whole controller rather than of one
        // namespace.
        Common::PutLe32(command, 4, 0xFFFFFFFF);
        // The upper half is the zero-based count of 4-byte units, the low byte the log page: 512
        // bytes of page 02h give 127 << 16 | 2, or 007F0002h.
        Common::PutLe32(command, 40,
                        ((asked.dataLength / 4 - 1) << 16) | (asked.requestValue & 0xFF));
    } else if (asked.dataType == L::kNvmeDataTypeIdentify) {
        command[0] = 0x06;
        // For identify, the request's sub-value is the namespace ID and the low byte of its value
        // selects which identify structure is returned.
        Common::PutLe32(command, 4, asked.requestSubValue);
        Common::PutLe32(command, 40, asked.requestValue & 0xFF);
    } else {
        error = Platform::kErrorInvalidParameter;
        return false;
    }
    std::vector<std::uint8_t> data;
    if (ExecuteNvmeAdmin(*nvme, command, {}, data) != 0) {
        error = Platform::kErrorInvalidFunction;
        return false;
    }
    // Fits the data to the length the caller asked for, cutting a longer reply and filling a
    // shorter one with zeros, so the length repeated in the descriptor holds.
    data.resize(asked.dataLength, 0);
    L::StorageProtocolDataDescriptor head{};
    head.version = head.size = sizeof head;
    head.specific = asked;
    // The request is echoed whole except for the data offset, which has to point at the data
    // appended behind the descriptor and not repeat what the caller sent.
    head.specific.dataOffset = L::kStorageProtocolSpecificDataOffset;
    Append(answer, head);
    answer.insert(answer.end(), data.begin(), data.end());
    return true;
}

}  // namespace

// Each case either fails at once with its Windows error or builds its reply in a local buffer. The
// packet holds the request until the end, so a case can still read it while the reply grows.
bool ServeDiskControl(Call& call, const DiskRef& disk) {
    CommandRecord rec;
    rec.transport = Transport::Storage;
    rec.device = "disk " + disk.unit;
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    const DiskProfile p = call.m.ProfileOf(disk);
    std::vector<std::uint8_t> answer;
    switch (call.code) {
        case Platform::IoControl::kStorageQueryProperty: {
            // The property and the query type take the first 8 bytes, and both are read next.
            if (call.packet.size() < 8) return call.FailWith(b, Platform::kErrorInvalidParameter);
            const std::uint32_t property = Common::GetLe32(call.packet, 0);
            const bool exists = Common::GetLe32(call.packet, 4) == L::kStoragePropertyExistsQuery;
            if (property == L::kStorageDeviceProperty) {
                answer = DeviceDescriptor(p, disk);
            } else if (property == L::kStorageDeviceIdProperty) {
                if (!DeviceIdDescriptor(p, disk, answer))
                    return call.FailWith(b, Platform::kErrorNotSupported);
            } else if (property == L::kStorageAdapterProtocolSpecificProperty) {
                std::uint32_t error = 0;
                if (!ProtocolSpecificAnswer(call, disk, answer, error))
                    return call.FailWith(b, error);
                // This reply is refused when the buffer is short, so the caller gets the
                // descriptor and its data whole or not at all.
                if (call.outLen < answer.size())
                    return call.FailWith(b, Platform::kErrorInsufficientBuffer);
            } else if (property == L::kStorageAccessAlignmentProperty) {
                L::StorageAccessAlignmentDescriptor a{};
                a.version = a.size = sizeof a;
                a.bytesPerLogicalSector = p.blockSize;
                a.bytesPerPhysicalSector = p.blockSize;
                Append(answer, a);
            } else {
                return call.FailWith(b, Platform::kErrorInvalidFunction);
            }
            // An existence query runs the same path as a full one, so an unsupported property
            // fails the same way. On success the reply is dropped and only the status answers.
            if (exists) answer.clear();
            break;
        }
        case Platform::IoControl::kStorageGetDeviceNumber: {
            // The final 0 is the partition number and stands for the whole disk.
            L::StorageDeviceNumber n{L::kFileDeviceDisk, call.m.DiskNumberOf(disk.key), 0};
            Append(answer, n);
            break;
        }
        case Platform::IoControl::kScsiGetAddress: {
            if (call.outLen < sizeof(L::ScsiAddress))
                return call.FailWith(b, Platform::kErrorInsufficientBuffer);
            L::ScsiAddress a{sizeof a, static_cast<std::uint8_t>(disk.adapter), disk.scsi.bus,
                             disk.scsi.target, disk.scsi.lun};
            Append(answer, a);
            break;
        }
        case Platform::IoControl::kDiskGetDriveGeometry: {
            L::DiskGeometry g{};
            g.tracksPerCylinder = 255;
            g.sectorsPerTrack = 63;
            // Whole cylinders only, 255 * 63 = 16065 blocks each: 2097152 blocks give 130
            // cylinders and leave 8702 blocks out. The exact size comes from the length query
            // below.
            g.cylinders = static_cast<std::int64_t>(p.blocks / (255 * 63));
            g.mediaType = L::kFixedMedia;
            g.bytesPerSector = p.blockSize;
            Append(answer, g);
            break;
        }
        case Platform::IoControl::kDiskGetLengthInfo: {
            L::GetLengthInformation l{static_cast<std::int64_t>(p.blocks * p.blockSize)};
            Append(answer, l);
            break;
        }
        case Platform::IoControl::kDiskGetDriveLayoutEx: {
            answer = DriveLayout(disk.Media(), p.blockSize, p.blocks);
            rec.length = static_cast<std::uint32_t>(answer.size());
            // The caller's buffer must hold the whole layout.
            if (call.outLen < answer.size()) {
                return call.FailWith(b, Platform::kErrorInsufficientBuffer);
            }
            break;
        }
        default:
            return call.FailWith(b, Platform::kErrorInvalidFunction);
    }
    // Replaces the request with the reply, so nothing after this point may read the request.
    call.packet = std::move(answer);
    call.End(b, Exchange{});
    return true;
}

// Answers property queries only. A packet too short to name a property fails like an unknown
// control, with the invalid-function error, where the disk version reports an invalid parameter.
bool ServeAdapterControl(Call& call) {
    CommandRecord rec;
    rec.transport = Transport::Storage;
    rec.device = "adapter";
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    if (call.code != Platform::IoControl::kStorageQueryProperty || call.packet.size() < 8) {
        return call.FailWith(b, Platform::kErrorInvalidFunction);
    }
    const std::uint32_t property = Common::GetLe32(call.packet, 0);
    const bool exists = Common::GetLe32(call.packet, 4) == L::kStoragePropertyExistsQuery;
    std::vector<std::uint8_t> answer;
    if (property == L::kStorageAdapterProperty) {
        L::StorageAdapterDescriptor a{};
        a.version = a.size = sizeof a;
        a.maximumTransferLength = 1024 * 1024;
        a.maximumPhysicalPages = 257;
        a.commandQueueing = 1;
        // The first match wins: NVMe, then RAID controller, then host bus adapter, with SCSI for
        // the rest.
        a.busType = static_cast<std::uint8_t>(call.adapter.nvme         ? L::kBusTypeNvme
                                              : call.adapter.controller ? L::kBusTypeRaid
                                              : call.adapter.hba        ? L::kBusTypeSas
                                                                        : L::kBusTypeScsi);
        Append(answer, a);
    } else if (property == L::kStorageMiniportProperty &&
               (call.adapter.controller || call.adapter.hba)) {
        // The miniport interface: the RAID controllers' and host bus adapters' drivers offer it.
        answer.assign(16, 0);
        // Version and size both give the 16 bytes allocated above, so the three values change
        // together. The remaining 8 bytes stay zero.
        Common::PutLe32(answer, 0, 16);
        Common::PutLe32(answer, 4, 16);
    } else {
        return call.FailWith(b, Platform::kErrorInvalidFunction);
    }
    if (exists) answer.clear();
    call.packet = std::move(answer);
    call.End(b, Exchange{});
    return true;
}

bool ServeVolumeControl(Call& call, int volume) {
    CommandRecord rec;
    rec.transport = Transport::Storage;
    rec.device = "volume " + std::to_string(volume);
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    if (call.code != Platform::IoControl::kVolumeGetVolumeDiskExtents)
        return call.FailWith(b, Platform::kErrorInvalidFunction);
    const Volume& v = call.m.hw->volumes.at(static_cast<std::size_t>(volume));
    std::vector<L::DiskExtent> extents;
    for (const VolumeExtent& e : v.extents) {
        // Extents on disks that are not currently shown are left out, so the count can be lower
        // than the volume's own list and may reach 0.
        if (std::find(call.m.shown.begin(), call.m.shown.end(), e.diskKey) == call.m.shown.end())
            continue;
        L::DiskExtent x{};
        x.diskNumber = call.m.DiskNumberOf(e.diskKey);
        x.startingOffset = static_cast<std::int64_t>(e.offset);
        x.extentLength = static_cast<std::int64_t>(e.length);
        extents.push_back(x);
    }
    std::vector<std::uint8_t> answer(L::kVolumeDiskExtentsFirst, 0);
    Common::PutLe32(answer, 0, static_cast<std::uint32_t>(extents.size()));
    for (const auto& x : extents) Append(answer, x);
    // The platform's structure has room for one extent built in. A reply with no extents is padded
    // to that size, so the caller needs that much buffer even for a count of 0.
    if (answer.size() < sizeof(L::VolumeDiskExtents))
        answer.resize(sizeof(L::VolumeDiskExtents), 0);
    if (call.outLen < answer.size()) {
        // Only the count comes back.
        answer.resize(L::kVolumeDiskExtentsFirst);
        // The packet is set before failing so that the count travels with the error. A caller with
        // room for one extent of two gets a count of 2 and can size its next buffer from it.
        call.packet = std::move(answer);
        return call.FailWith(b, Platform::kErrorMoreData);
    }
    call.packet = std::move(answer);
    call.End(b, Exchange{});
    return true;
}

}  // namespace sim
