/*
 * Keeps a logical drive's identity in text attributes and acts on the drive by two routes:
 * controller commands for its configuration and SSD cache, and single-block transfers for its
 * partition tables. The partition routines read a block into a buffer, check or change it there,
 * and write it back to the same address. Invalidation swaps signatures for markers and can record
 * the blocks it changed, so that a later restore turns just those back; clearing writes zeros and
 * keeps no record.
 */
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"

#include <cstring>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/smp/SMPCommand.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

namespace Schema {

namespace {

// GPT header: the signature and the alternate header's block number.
constexpr char kGptSignature[] = "EFI PART";
constexpr char kGptInvalidated[] = "DEADDEAD";
// A byte offset inside the header, not a block address: the eight bytes from here hold the other
// header's block number.
constexpr std::uint64_t kAlternateHeaderLba = 32;
// The smallest block that holds a boot record's signature and a GPT header's fields.
constexpr std::uint16_t kSmallestBlock = 512;

// One block of the drive, read or written through its logical-I/O transport.
class Block {
public:
    // size_ is declared before bytes_, and members are built in declaration order, so the buffer
    // takes its length from a size already set; swapping the declarations would break that.
    explicit Block(LogicalDrive& drive)
        : drive_(drive), size_(GetBlockSize(drive)), bytes_(size_, 0) {}
    // The drive's block size can hold what the routines look at.
    bool Usable() const { return size_ >= kSmallestBlock; }
    bool Read(std::uint64_t lba) { return Transfer(false, lba); }
    void Write(std::uint64_t lba) { Transfer(true, lba); }
    std::uint8_t* Bytes() { return bytes_.data(); }
    std::uint64_t Size() const { return bytes_.size(); }
    // Compares eight bytes without a terminator, which fits both GPT texts above. Check Usable()
    // first, since a shorter buffer would be read past its end.
    bool StartsWith(const char* signature) const {
        return std::memcmp(bytes_.data(), signature, 8) == 0;
    }
    void Put(const char* signature) { std::memcpy(bytes_.data(), signature, 8); }
    void Zero() { std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0}); }

private:
    // Moves the whole buffer as one block at lba. Read passes the outcome on, while Write drops
    // it.
    bool Transfer(bool write, std::uint64_t lba) {
        LogicalIOCommand command(write, bytes_.data(), static_cast<std::uint32_t>(bytes_.size()),
                                 size_, lba);
        return command.Execute(drive_);
    }

    LogicalDrive& drive_;
    std::uint16_t size_;
    std::vector<std::uint8_t> bytes_;
};

// Swaps the MBR signature bytes from -> to; true when block 0 held from and was written.
bool SwapMbrSignature(LogicalDrive& drive, std::uint8_t from0, std::uint8_t from1, std::uint8_t to0,
                      std::uint8_t to1) {
    Block block(drive);
    if (!block.Usable() || !block.Read(0)) return false;
    // The signature is the block's last two bytes: with 512-byte blocks, offsets 510 and 511.
    std::uint8_t* tail = block.Bytes() + block.Size() - 2;
    if (tail[0] != from0 || tail[1] != from1) return false;
    tail[0] = to0;
    tail[1] = to1;
    block.Write(0);
    return true;
}

// Replaces a GPT header's signature at lba when it holds from; true when it did.
bool SwapGptSignature(Block& block, std::uint64_t lba, const char* from, const char* to) {
    if (!block.Read(lba) || !block.StartsWith(from)) return false;
    block.Put(to);
    block.Write(lba);
    return true;
}

// marks may be null when the caller needs no record. alternate stays 0 when the primary header
// can't be read or doesn't match, and the second swap is then skipped.
void InvalidateGpt(LogicalDrive& drive, LogicalDrive::PartitionMarks* marks) {
    Block block(drive);
    if (!block.Usable()) return;
    std::uint64_t alternate = 0;
    if (block.Read(1) && block.StartsWith(kGptSignature)) {
        // Taken before the next read, because SwapGptSignature loads the alternate header into
        // this same buffer.
        alternate = Field::Read64(block.Bytes(), block.Size(), kAlternateHeaderLba);
        block.Put(kGptInvalidated);
        block.Write(1);
        if (marks) marks->gptHeaders.push_back(1);
    }
    // The swap stands before the test of marks so that the alternate header is changed even when
    // no record is wanted.
    if (alternate != 0 && SwapGptSignature(block, alternate, kGptSignature, kGptInvalidated) &&
        marks)
        marks->gptHeaders.push_back(alternate);
}

}  // namespace

LogicalDrive::LogicalDrive(std::uint16_t driveNumber, const std::string& devicePath)
    : ConcreteSCSIDevice(devicePath), ConcreteLogicalIODevice(devicePath) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    SetAttribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue(Common::UInt16ToString(driveNumber)));
}

LogicalDrive::LogicalDrive(const LogicalDrive& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      ConcreteSCSIDevice(other),
      ConcreteLogicalIODevice(other),
      DeviceOperationRegistry<LogicalDrive>() {}

LogicalDrive::~LogicalDrive() = default;

bool LogicalDrive::IsSameDevice(Core::Device& other) {
    return other.GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_LOGICAL_DRIVE &&
           other.GetAttributeString(ATTR_NAME_DRIVE_NUMBER) ==
               GetAttributeString(ATTR_NAME_DRIVE_NUMBER);
}

std::string LogicalDrive::GetIdText() {
    // Logical-drive numbers are unique per controller: the array takes no part.
    const std::string number = GetAttributeString(ATTR_NAME_DRIVE_NUMBER);
    // A drive whose parent leads to no adapter falls through to the bare number, like one without
    // a parent.
    if (HasParent())
        if (const Core::DevicePtr adapter = FindOwningAdapter(GetParent()))
            return adapter->GetUniqueId() + ",LD:" + number;
    return number;
}

Core::OperationReturn LogicalDrive::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorLogicalDrive>(*this, visitor);
}

// Works by exclusion: a status that isn't listed, such as interim recovery, counts as accessible,
// so a new closed status must be added to this list.
bool LogicalDrive::IsAccessible() const {
    const std::string status = GetAttributeString(ATTR_NAME_STATUS);
    for (const char* closed :
         {ATTR_VALUE_STATUS_FAILED, ATTR_VALUE_STATUS_NOT_CONFIGURED,
          ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED, ATTR_VALUE_STATUS_NOT_YET_AVAILABLE,
          ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED, ATTR_VALUE_STATUS_EJECTED,
          ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS})
        if (status == closed) return false;
    return true;
}

bool LogicalDrive::DestroyLuCache(bool forced) {
    const std::uint32_t mode = forced ? 2 : 3;
    bool primary = false;
    std::uint16_t lun = 0;
    if (AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                        ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN)) {
        unsigned short cacheLun = 0;
        Common::ParseUInt16(cacheLun, GetAttributeString(ATTR_NAME_CACHE_LUN));
        lun = cacheLun;
        primary = true;
    } else if (AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                               ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN)) {
        lun = GetDriveNumber(*this);
    } else {
        return false;
    }
    SetSSDCacheDestroy destroy(mode, lun);
    // Needed only for the call; the value returned below tells the drive's role, not whether the
    // destroy worked.
    Core::OperationReturn ignored;
    ExecuteAndReport(destroy, this, ignored);
    return primary;
}

Core::OperationReturn LogicalDrive::DeleteConfiguration(LogicalDrive& drive) {
    Core::OperationReturn result;
    const std::uint16_t number = GetDriveNumber(drive);
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(number);
    ExecuteAndReport(sense, &drive, result);
    // A failed sense ends here, so a buffer the controller may not have filled is never sent back
    // as a configuration.
    if (!result.IsSuccess()) return result;
    ConfigBuffer emptied(sense.GetBuffer());
    // Only this field is changed; the others go back to the controller as it reported them.
    Field::Write(emptied.Bytes(), emptied.ByteSize(),
                 Field::LogicalDriveConfig<"wAssignedDrives">(), 0);
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> set(emptied, number);
    ExecuteAndReport(set, &drive, result);
    return result;
}

void LogicalDrive::InvalidateMbrSignature(LogicalDrive& drive) {
    PartitionMarks unused;
    InvalidateMbrSignature(drive, unused);
}

void LogicalDrive::InvalidateMbrSignature(LogicalDrive& drive, PartitionMarks& marks) {
    // The flag is raised but never cleared here, so marks keeps what an earlier call recorded.
    if (SwapMbrSignature(drive, 0x55, 0xAA, 0xDE, 0xAD)) marks.mbrSignature = true;
}

void LogicalDrive::InvalidateGptHeaders(LogicalDrive& drive) {
    InvalidateGpt(drive, nullptr);
}

void LogicalDrive::InvalidateGptHeaders(LogicalDrive& drive, PartitionMarks& marks) {
    InvalidateGpt(drive, &marks);
}

void LogicalDrive::RestoreMbrSignature(LogicalDrive& drive) {
    SwapMbrSignature(drive, 0xDE, 0xAD, 0x55, 0xAA);
}

// Each swap looks for the marker first, so a block rewritten since the invalidation is left as it
// is. The GPT headers share one buffer, reloaded for each address.
void LogicalDrive::RestorePartitionMarks(LogicalDrive& drive, const PartitionMarks& marks) {
    if (marks.mbrSignature) RestoreMbrSignature(drive);
    Block block(drive);
    if (!block.Usable()) return;
    for (const std::uint64_t lba : marks.gptHeaders)
        SwapGptSignature(block, lba, kGptInvalidated, kGptSignature);
}

void LogicalDrive::ClearGptHeaders(Common::shared_ptr<Core::Device> device,
                                   std::uint16_t driveNumber) {
    const DeviceHandleList found = FindDescendantsMatching(
        device,
        Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE)),
        Core::Attribute(ATTR_NAME_DRIVE_NUMBER,
                        Core::AttributeValue(Common::UInt16ToString(driveNumber))));
    if (found.Empty()) return;
    auto* drive = dynamic_cast<LogicalDrive*>(found.Begin()->Get());
    if (drive == nullptr) return;
    Block block(*drive);
    if (!block.Usable() || !block.Read(1)) return;
    // Must be read before Zero() wipes the buffer that holds it.
    const std::uint64_t alternate = Field::Read64(block.Bytes(), block.Size(), kAlternateHeaderLba);
    block.Zero();
    block.Write(1);
    if (alternate != 0 && block.Read(alternate)) {
        block.Zero();
        block.Write(alternate);
    }
}

}  // namespace Schema

// The list is read, extended and set back as a whole. An absent attribute starts an empty list,
// and a text already present is added again.
void AddStateValue(Core::AttributeSource& device, const std::string& text) {
    Core::AttributeList states;
    if (device.HasAttribute(ATTR_NAME_STATE))
        states = device.GetAttribute(ATTR_NAME_STATE).ToAttributeList();
    states.PushBack(Core::AttributeValue(text));
    device.SetAttribute(ATTR_NAME_STATE, Core::AttributeValue(states));
}
