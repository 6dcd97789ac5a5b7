#include "STORAGEMOD/operations/src/maintenance/RISReader.h"

#include <zlib.h>

#include <cstring>
#include <span>

#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/FieldText.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

namespace {

constexpr char kRisSignature[] = "VQRD_RIS";
constexpr std::uint64_t kSerialAt = 4192;
constexpr std::uint64_t kSerialBytes = 16;
constexpr std::uint64_t kBoxAt = 16437;
constexpr std::uint64_t kBayAt = 16438;
constexpr std::uint64_t kEntryBytes = 28;

}  // namespace

RISReader::RISReader(Core::Device* device) : driveObject_(device) {
    if (device == nullptr) return;
    drive_ = device->GetSelf();
    ReadIdentify();
}

RISReader::~RISReader() = default;

void RISReader::ReadIdentify() {
    auto* drive = dynamic_cast<Schema::PhysicalDrive*>(driveObject_);
    if (drive == nullptr) return;
    Core::OperationReturn scratch;
    PhysicalDriveIdentify reply;
    ReadPhysicalDriveIdentify(scratch, Schema::FindOwningController(drive_), *drive,
                              static_cast<std::uint16_t>(drive->GetDriveMapIndex()), reply, 0);
    if (reply.ByteSize() >= identify_.ByteSize()) identify_ = reply;
    ReadSectors();
}

bool RISReader::ReadSectors() {
    auto* drive = dynamic_cast<Schema::PhysicalDrive*>(driveObject_);
    if (drive == nullptr || IdentifyField<"bQBXSupport">(identify_) != 0) return false;
    const std::uint64_t count = IdentifyField<"dwRISSize">(identify_);
    const std::uint64_t start = count != 0 ? IdentifyField<"qwRISStartingLBA">(identify_) : 0;
    const std::uint64_t block = IdentifyField<"wLogicalBlockSize">(identify_);
    if (block == 0 || count > kMaxRISBytes / block) return false;
    ris_.assign(static_cast<std::size_t>(count * block), 0);
    hasRIS_ = true;
    const std::uint64_t chunk = count % 8 == 0 ? 8 : 1;
    // A record reaching past block 2^32 - 1 needs the 64-bit address throughout.
    const bool wide = start > 0xFFFFFFFFull || count > 0x100000000ull - start;
    const auto length = static_cast<std::uint32_t>(chunk * block);
    bool ok = true;
    for (std::uint64_t done = 0; ok && done < count; done += chunk) {
        std::uint8_t* into = ris_.data() + done * block;
        const std::uint64_t lba = start + done;
        if (wide) {
            SCSIRead16 read(lba, into, length, static_cast<std::uint16_t>(block));
            read.SetDoNotCache(true);
            read.SetBypassCache(true);
            ok = read.Execute(*drive);
        } else {
            SCSIRead10 read(static_cast<std::uint32_t>(lba), into, length,
                            static_cast<std::uint16_t>(block));
            read.SetDoNotCache(true);
            read.SetBypassCache(true);
            ok = read.Execute(*drive);
        }
    }
    if (!ris_.empty()) entry_ = ris_[0];
    return ok;
}

std::uint8_t RISReader::ByteAt(std::uint64_t offset) const {
    return offset < ris_.size() ? ris_[static_cast<std::size_t>(offset)] : 0;
}

bool RISReader::IsValid() const {
    const std::span<const std::uint8_t> bytes(ris_);
    if (!hasRIS_ || ris_.size() < 28) return false;
    if (std::memcmp(ris_.data() + 8, kRisSignature, 8) != 0) return false;
    const std::uint16_t format = Common::GetBe16(bytes, 16);
    if (format < 9 || format > 259) return false;
    const std::uint32_t end = Common::GetBe32(bytes, 24);
    if (end < 8 || end > ris_.size()) return false;
    const uLong crc = crc32(0L, ris_.data() + 8, static_cast<uInt>(end - 8));
    return crc == Common::GetBe32(bytes, 4);
}

std::string RISReader::GetCreatingControllerSerialNumber() const {
    if (ris_.size() < kSerialAt + kSerialBytes) return std::string();
    return Common::MakeStringFromField(ris_.data() + kSerialAt, kSerialBytes);
}

std::uint8_t RISReader::GetDriveBox() const {
    return ByteAt(kBoxAt + kEntryBytes * entry_);
}

std::uint8_t RISReader::GetDriveBay() const {
    return ByteAt(kBayAt + kEntryBytes * entry_);
}

}  // namespace Operations
