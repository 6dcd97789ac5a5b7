#include "COMMANDMOD/core/src/pyrox/Pyrox.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "COMMON/src/ByteOrder.h"
#include "VELDMOD/core/src/LibraryOptions.h"

using namespace PyroxLayout;

namespace {

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (count > 0) {
        const uInt chunk = static_cast<uInt>(std::min<std::size_t>(count, 1u << 30));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        count -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

// The leading numeric part of a revision as dot-separated digit runs without leading zeros:
// "5.10" gives {"5", "10"}, "0102" gives {"102"}, "B" nothing.
std::vector<std::string> NumericParts(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        std::size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        std::size_t first = i;
        while (first + 1 < end && text[first] == '0') ++first;
        parts.push_back(text.substr(first, end - first));
        if (end + 1 < text.size() && text[end] == '.' && text[end + 1] >= '0' &&
            text[end + 1] <= '9')
            i = end + 1;
        else
            break;
    }
    return parts;
}

bool IsPositive(const std::vector<std::string>& parts) {
    for (const std::string& p : parts)
        if (p != "0") return true;
    return false;
}

// Compares two numeric parts lists component by component as whole numbers; a missing
// component counts as 0.
int CompareNumeric(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string x = i < a.size() ? a[i] : "0";
        const std::string y = i < b.size() ? b[i] : "0";
        if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        if (int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

}  // namespace

// ---- Instructions ---------------------------------------------------------------------------

void Pyrox::InstructionInterface::Reset() {
    timeout_ = 0;
    flags_ = 0;
    dataOffset_ = 0;
    dataLength_ = 0;
    repeatCount_ = 0;
    repeatDelay_ = 0;
    ZeroRecordIfAny();
}

std::uint8_t* Pyrox::InstructionInterface::FreshRecord() {
    if (!record_) record_ = std::make_unique<std::uint8_t[]>(kInstructionSize);
    std::memset(record_.get(), 0, kInstructionSize);
    return record_.get();
}

void Pyrox::InstructionInterface::ZeroRecordIfAny() {
    if (record_) std::memset(record_.get(), 0, kInstructionSize);
}

void Pyrox::InstructionInterface::EncodeCommon(std::uint8_t* record) const {
    const std::span<std::uint8_t> r(record, kInstructionSize);
    r[0] = kind_;
    r[1] = timeout_;
    Common::PutLe16(r, 2, flags_);
    Common::PutLe32(r, 8, dataOffset_);
    Common::PutLe32(r, 12, dataLength_);
    Common::PutLe16(r, 16, repeatCount_);
    Common::PutLe16(r, 18, repeatDelay_);
}

const std::uint8_t* Pyrox::ScsiInstruction::Encode() {
    if (cdbLength_ == 0) return nullptr;
    std::uint8_t* record = FreshRecord();
    EncodeCommon(record);
    Common::PutLe32({record, kInstructionSize}, 4, scsiFlags_);
    record[20] = zero1_;
    record[21] = zero2_;
    record[22] = zero3_;
    record[23] = cdbLength_;
    std::memcpy(record + 24, cdb_, std::min<std::size_t>(cdbLength_, sizeof cdb_));
    return record;
}

std::uint32_t Pyrox::ScsiInstruction::GetSize() const {
    return cdbLength_ == 0 ? 0 : kInstructionSize;
}

void Pyrox::ScsiInstruction::Reset() {
    InstructionInterface::Reset();
    ClearCommand();
}

void Pyrox::ScsiInstruction::ClearCommand() {
    std::memset(cdb_, 0, sizeof cdb_);
    cdbLength_ = 0;
    zero1_ = zero2_ = zero3_ = 0;
    scsiFlags_ = 0;
}

const std::uint8_t* Pyrox::CtrlInstruction::Encode() {
    if (operation_ == 0) return nullptr;
    std::uint8_t* record = FreshRecord();
    EncodeCommon(record);
    record[23] = blockLength_;
    record[24] = operation_;
    std::memcpy(record + 25, parameters_, sizeof parameters_);
    return record;
}

std::uint32_t Pyrox::CtrlInstruction::GetSize() const {
    return operation_ == 0 ? 0 : kInstructionSize;
}

void Pyrox::CtrlInstruction::Reset() {
    InstructionInterface::Reset();
    ClearControl();
}

void Pyrox::CtrlInstruction::SetOperation(std::uint8_t operation) {
    if (operation_ == 0)
        ++blockLength_;
    else if (operation_ != operation)
        ClearParameters();
    operation_ = operation;
}

void Pyrox::CtrlInstruction::ClearControl() {
    blockLength_ = 0;
    operation_ = 0;
    std::memset(parameters_, 0, sizeof parameters_);
    parameterLength_ = 0;
}

void Pyrox::CtrlInstruction::ClearParameters() {
    if (parameterLength_ == 0) return;
    std::memset(parameters_, 0, sizeof parameters_);
    blockLength_ = static_cast<std::uint8_t>(blockLength_ - parameterLength_);
    parameterLength_ = 0;
}

bool Pyrox::CtrlInstruction::AddParameter(std::uint16_t value) {
    if (parameterLength_ + 2u > sizeof parameters_) return false;
    Common::PutLe16(parameters_, parameterLength_, value);
    parameterLength_ = static_cast<std::uint8_t>(parameterLength_ + 2);
    blockLength_ = static_cast<std::uint8_t>(blockLength_ + 2);
    return true;
}

Pyrox::RequestSenseInstruction::RequestSenseInstruction(std::uint8_t allocationLength,
                                                        bool descriptor) {
    timeout_ = kScsiTimeout;
    flags_ = 0x1;
    const std::uint8_t cdb[6] = {
        0x03, static_cast<std::uint8_t>(descriptor ? 0x01 : 0x00), 0, 0, allocationLength, 0};
    std::memcpy(cdb_, cdb, sizeof cdb);
    cdbLength_ = sizeof cdb;
    dataLength_ = allocationLength;
}

Pyrox::StartStopUnitInstruction::StartStopUnitInstruction() {
    timeout_ = kScsiTimeout;
    flags_ = 0x1;
    const std::uint8_t cdb[6] = {0x1B, 0, 0, 0, 0x01, 0};
    std::memcpy(cdb_, cdb, sizeof cdb);
    cdbLength_ = sizeof cdb;
    repeatCount_ = 120;
    repeatDelay_ = 500;
}

Pyrox::TestUnitReadyInstruction::TestUnitReadyInstruction() {
    timeout_ = kScsiTimeout;
    flags_ = 0x1;
    cdbLength_ = 6;
    repeatCount_ = 120;
    repeatDelay_ = 500;
}

Pyrox::WriteBufferInstruction::WriteBufferInstruction(std::uint8_t mode, std::uint32_t bufferOffset,
                                                      std::uint32_t length,
                                                      std::uint32_t scsiFlags) {
    timeout_ = kScsiTimeout;
    std::uint8_t cdb[10] = {0x3B, mode};
    Common::PutBe24(cdb, 3, bufferOffset);
    Common::PutBe24(cdb, 6, length);
    std::memcpy(cdb_, cdb, sizeof cdb);
    cdbLength_ = sizeof cdb;
    scsiFlags_ = scsiFlags;
    dataLength_ = length;
}

Pyrox::CtrlSleepInstruction::CtrlSleepInstruction(std::uint16_t time) {
    SetOperation(1);
    AddParameter(time);
}

Pyrox::CtrlBusDeviceResetInstruction::CtrlBusDeviceResetInstruction() {
    SetOperation(2);
}

// ---- Builder --------------------------------------------------------------------------------

Pyrox::Pyrox() = default;
Pyrox::~Pyrox() = default;

const std::uint8_t* Pyrox::GetImage() const {
    return image_.empty() ? nullptr : image_.data();
}

int Pyrox::GetImageSize() const {
    return static_cast<int>(image_.size());
}

std::string Pyrox::Dump() const {
    return DumpImage(GetImage(), image_.size());
}

void Pyrox::AddInstruction(std::unique_ptr<InstructionInterface> instruction) {
    if (instruction) instructions_.push_back(std::move(instruction));
}

void Pyrox::SetLocalTimeSource(LocalTimeSource source) {
    localTime_ = std::move(source);
}

bool Pyrox::Build(Core::DevicePtr device, const std::uint8_t* data, std::uint32_t dataSize,
                  std::uint32_t mode, bool optionFlag, std::uint32_t transferSize) {
    Clear();
    const bool onePiece = mode == 5 || mode == 10;
    // Without a transfer size no piece would make progress.
    if (!onePiece && transferSize == 0) return false;
    // The mode goes into the 5-bit mode field of WRITE BUFFER's byte 1; more would set the
    // mode-specific bits above it.
    if (mode > 0x1F) return false;
    // WRITE BUFFER carries buffer offset and length in 24 bits: a larger image would wrap them and
    // write pieces over each other.
    if (dataSize > 0xFFFFFF) return false;
    // The image size is an int: refuse before creating millions of instructions.
    const std::uint64_t pieces = dataSize == 0 ? 0
                                 : onePiece
                                     ? 1
                                     : (std::uint64_t{dataSize} + transferSize - 1) / transferSize;
    if (FixedSize() + std::uint64_t{dataSize} + (pieces + 2) * kInstructionSize > INT_MAX)
        return false;

    image_.assign(static_cast<std::size_t>(FixedSize()), 0);
    device_ = std::move(device);
    WriteHeader();
    WriteStatus();
    WriteRequest(optionFlag);
    BuildInstructions(data, dataSize, mode, optionFlag, transferSize);
    if (!GrowImage()) {
        Clear();
        return false;
    }
    WriteInstructions();
    if (data != nullptr && dataSize != 0) {
        const auto dataOffset = static_cast<std::uint32_t>(Get(Header<"dwRequestSize">()) +
                                                           Get(Header<"dwRequestOffset">()));
        Put(Header<"dwDataOffset">(), dataOffset);
        const std::uint64_t at = std::uint64_t{dataOffset} + dataStart_;
        if (at + dataSize > image_.size()) {
            Clear();
            return false;
        }
        std::memcpy(image_.data() + at, data, dataSize);
    }
    WriteChecksums();
    return true;
}

void Pyrox::Clear() {
    runningDataOffset_ = 0;
    dataStart_ = 0;
    image_.clear();
    image_.shrink_to_fit();
    instructions_.clear();
}

void Pyrox::WriteHeader() {
    Put(Header<"dwSignature">(), kSignature);
    Put(Header<"dwHeaderSize">(), HeaderBlock().size);
    Put(Header<"dwStatusOffset">(), StatusBlock().offset);
    Put(Header<"dwStatusSize">(), StatusBlock().size);
    Put(Header<"dwRequestOffset">(), RequestBlock().offset);
    Put(Header<"dwRequestSize">(), RequestBlock().size);
}

void Pyrox::WriteStatus() {
    Put(Status<"dwFixedSize">(), StatusBlock().size);
    StampTime();
    Put(Status<"dwStatus">(), 1);
    // Only the revision field itself: a longer text would overwrite the fields after it.
    PutText(Status<"sOldRomVersion">(), GetFirmwareRevision(), 0x00);
}

void Pyrox::WriteRequest(bool optionFlag) {
    Put(Request<"dwFixedSize">(), RequestBlock().size);
    Put(Request<"dwFlags">(), SetRequestFlags(optionFlag));
    PutText(Request<"sComponentName">(), GetCreator(), ' ');
    PutText(Request<"sComponentVersion">(), GetTargetRevision(), ' ');
    PutText(Request<"sComponentROMVersion">(), GetTargetRevision(), ' ');
    PutText(Request<"sMinimumEngineVersion">(), GetInterfaceCode(), ' ');
    // The model: its first part in the vendor field, the rest in the product field.
    const std::string model = GetDriveModel();
    const FieldPlace& vendor = Request<"sDeviceVendorId">();
    PutText(vendor, model, ' ');
    if (model.size() > vendor.size)
        PutText(Request<"sDeviceProductId">(), model.substr(vendor.size), ' ');
    PutText(Request<"sDeviceFWRevision">(), GetFirmwareRevision(), ' ');
    PutText(Request<"sDeviceSerialNumber">(), GetSerialNumber(), 0x00);
    Put(Request<"dwInstructionOff">(), RequestBlock().size);
    Put(Request<"dwInstructionSize">(), kInstructionSize);
}

void Pyrox::BuildInstructions(const std::uint8_t* /*data*/, std::uint32_t dataSize,
                              std::uint32_t mode, bool optionFlag, std::uint32_t transferSize) {
    auto sense = std::make_unique<RequestSenseInstruction>(0, false);
    runningDataOffset_ = dataStart_ = sense->GetDataLength();
    AddInstruction(std::move(sense));

    const bool onePiece = mode == 5 || mode == 10;
    const std::uint8_t modeByte = static_cast<std::uint8_t>(mode);
    if (dataSize != 0 && (onePiece || transferSize != 0)) {
        std::uint32_t remaining = dataSize;
        std::uint32_t bufferOffset = 0;
        while (remaining != 0) {
            const std::uint32_t piece = std::min(onePiece ? dataSize : transferSize, remaining);
            auto write =
                std::make_unique<WriteBufferInstruction>(modeByte, bufferOffset, piece, 0x4);
            write->SetDataOffset(runningDataOffset_);
            AddInstruction(std::move(write));
            runningDataOffset_ += piece;
            bufferOffset += piece;
            remaining -= piece;
        }
    }
    if (mode == 0x0D || mode == 0x0E)
        AddInstruction(
            std::make_unique<WriteBufferInstruction>(0x0F, 0, 0, optionFlag ? 0x64 : 0x4));
    Put(Header<"dwDataSize">(), runningDataOffset_);
}

std::string Pyrox::GetDriveModel() {
    return {};
}
std::string Pyrox::GetFirmwareRevision() {
    return {};
}
std::string Pyrox::GetSerialNumber() {
    return {};
}
std::string Pyrox::GetInterfaceCode() {
    return {};
}
std::string Pyrox::GetTargetRevision() {
    return GetFirmwareRevision();
}
std::string Pyrox::GetCreator() {
    return "VELDAPI " + Core::GetLibraryVersionText();
}

bool Pyrox::GrowImage() {
    const std::uint64_t size = FixedSize() + Get(Header<"dwDataSize">()) +
                               instructions_.size() * Get(Request<"dwInstructionSize">());
    if (size > INT_MAX) return false;
    image_.resize(static_cast<std::size_t>(size), 0);
    return true;
}

void Pyrox::WriteInstructions() {
    const FieldPlace& count = Request<"dwInstructionCount">();
    const std::uint64_t first =
        Get(Header<"dwRequestOffset">()) + Get(Request<"dwInstructionOff">());
    const std::uint64_t stride = Get(Request<"dwInstructionSize">());
    Put(count, 0);
    for (std::size_t i = 0; i < instructions_.size(); ++i) {
        InstructionInterface& instruction = *instructions_[i];
        const std::uint8_t* record = instruction.Encode();
        const std::uint32_t size = instruction.GetSize();
        const std::uint64_t at = first + i * stride;
        if (record != nullptr && at + size <= image_.size())
            std::memcpy(image_.data() + at, record, size);
        Put(Header<"dwRequestSize">(), Get(Header<"dwRequestSize">()) + stride);
        Put(count, Get(count) + 1);
    }
}

void Pyrox::WriteChecksums() {
    auto crcOf = [this](std::uint64_t at, std::uint64_t count) -> std::uint32_t {
        if (at > image_.size() || count > image_.size() - at) return 0;
        return Crc32(image_.data() + at, static_cast<std::size_t>(count));
    };
    Put(Header<"dwStatusCRC">(), crcOf(StatusBlock().offset, StatusBlock().size));
    Put(Header<"dwRequestCRC">(), crcOf(RequestBlock().offset, Get(Header<"dwRequestSize">())));
    Put(Header<"dwDataCRC">(), crcOf(Get(Header<"dwDataOffset">()), Get(Header<"dwDataSize">())));
    // The header's own CRC covers the header after its CRC field.
    const FieldPlace& crc = Header<"dwCRC">();
    const std::uint64_t from = crc.offset + crc.size;
    const std::uint64_t headerEnd = HeaderBlock().offset + HeaderBlock().size;
    Put(crc, crcOf(from, headerEnd > from ? headerEnd - from : 0));
}

std::uint32_t Pyrox::SetRequestFlags(bool optionFlag) {
    const std::string current = GetFirmwareRevision();
    const std::string target = GetTargetRevision();
    std::uint32_t flags = 0;
    if (current == target) {
        flags |= kFlagSameRevision;
    } else {
        // Revisions compare as dotted whole numbers ("5.10" is newer than "5.9"), else as bytes.
        const std::vector<std::string> a = NumericParts(current);
        const std::vector<std::string> b = NumericParts(target);
        const bool older =
            IsPositive(a) && IsPositive(b) ? CompareNumeric(a, b) > 0 : target < current;
        if (older) flags |= kFlagDowngrade;
    }
    if (optionFlag) flags |= kFlagOption;
    return flags;
}

void Pyrox::StampTime() {
    std::tm local{};
    if (localTime_) {
        local = localTime_();
    } else {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &local);
    }
    const std::uint32_t date = static_cast<std::uint32_t>(local.tm_year + 1900) * 65536u +
                               static_cast<std::uint32_t>(local.tm_mon + 1) * 256u +
                               static_cast<std::uint32_t>(local.tm_mday);
    const std::uint32_t time = static_cast<std::uint32_t>(local.tm_hour) * 65536u +
                               static_cast<std::uint32_t>(local.tm_min) * 256u +
                               static_cast<std::uint32_t>(local.tm_sec);
    Put(Status<"dwRequestDate">(), date);
    Put(Status<"dwRequestTime">(), time);
}

void Pyrox::PutText(const PyroxLayout::FieldPlace& field, const std::string& text,
                    std::uint8_t fill) {
    if (!field.Found() || field.offset > image_.size() || field.size > image_.size() - field.offset)
        return;
    std::uint8_t* at = image_.data() + field.offset;
    std::memset(at, fill, static_cast<std::size_t>(field.size));
    std::memcpy(at, text.data(),
                std::min<std::size_t>(static_cast<std::size_t>(field.size), text.size()));
}

std::uint64_t Pyrox::Get(const PyroxLayout::FieldPlace& field) const {
    return StructureCatalogue::ReadField(image_, field);
}

void Pyrox::Put(const PyroxLayout::FieldPlace& field, std::uint64_t value) {
    StructureCatalogue::WriteField(image_, field, value);
}
