/*
 * Places the particulars of individual BMIC requests (parameter, index, unit byte) and leaves the
 * transfer to the wrapper templates. The Send overrides that end in a base Send must set their
 * values first, because the base copies parameter and index into the request and then delivers it.
 * The physical-drive classes pack theirs once, in the constructor. The debug log read fills the
 * request itself and goes straight to Deliver, while the performance sample also works out the
 * reply's layout in Complete.
 */
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMON/src/ByteOrder.h"

namespace {

// A 32-bit field of the PMS_RECORD reply; 0 when the reply does not hold it.
template <StructureCatalogue::FieldName Field>
std::uint32_t PmsField(const std::uint8_t* reply, std::uint64_t size) {
    const StructureCatalogue::FieldPlace& field =
        StructureCatalogue::CatalogueField<"PMS_RECORD", Field>();
    // A zero here makes an unreadable version count as the oldest layout in Complete.
    return field.size == 4 ? Common::GetLe32({reply, size}, field.offset) : 0;
}

}  // namespace

// The bytes are read at each send, so a change to the buffer between sends counts. Data starting
// 50h 01h gives parameter 0x50000000 and unit 0x0001.
bool SetI2CInfo::Send(BMICDevice& device) {
    const std::uint8_t* data = GetBytes();
    SetParameter(std::uint32_t{data[0]} << 24);
    SetUnitByte(data[1]);
    return SetControllerCommand<SetI2CInfoTrait>::Send(device);
}

bool SenseControllerCacheConfigStatusBase::Send(BMICDevice& device) {
    // The unit byte survives the base Send, which rewrites only the unit's high half.
    SetUnitByte(1);
    // A 16-bit logical unit cannot reach the sub-command's bits: sub-command 3 on unit 5 gives
    // 0x00030005.
    SetParameter((subCommand_ << 16) | logicalUnit_);
    return SenseControllerCommand<SenseSSDCacheLUNTrait>::Send(device);
}

bool SetSSDCacheConfigBase::Send(BMICDevice& device) {
    SetUnitByte(1);
    SetParameter((subCommand_ << 16) | logicalUnit_);
    return SetControllerCommand<SetSSDCacheLUNTrait>::Send(device);
}

// ---- SenseDebugLogInfo ----

SenseDebugLogInfo::SenseDebugLogInfo(std::uint8_t selector, std::uint32_t parameter,
                                     std::uint8_t* buffer, std::uint32_t length)
    : selector_(selector),
      logIndex_(1),
      logParameter_(parameter),
      callerBuffer_(buffer),
      callerLength_(length) {}

// Only the second argument's type tells the two constructors apart, so callers must pass an exact
// std::uint8_t or std::uint32_t; a plain int literal is ambiguous.
SenseDebugLogInfo::SenseDebugLogInfo(std::uint8_t selector, std::uint8_t index,
                                     std::uint8_t* buffer, std::uint32_t length)
    : selector_(selector),
      logIndex_(index),
      logParameter_(0),
      callerBuffer_(buffer),
      callerLength_(length) {}

bool SenseDebugLogInfo::Send(BMICDevice& device) {
    request_.opcode = DebugLogParametersTrait::kOpcode;
    request_.direction = Interface::SysMod::Command::kDirectionIn;
    // Index 1 with selector 2 gives unit 0x0102.
    request_.unit = static_cast<std::uint16_t>((std::uint16_t{logIndex_} << 8) | selector_);
    request_.parameter = logParameter_;
    request_.buffer = callerBuffer_;
    // Without a caller's buffer the length is forced to 0, whatever length was given.
    request_.length = callerBuffer_ != nullptr ? callerLength_ : 0;
    request_.blockCount = 0;
    return Deliver(device);
}

// ---- physical drives ----

GetExtendedDriveData::GetExtendedDriveData(const std::uint16_t& driveIndex, std::uint8_t selector)
    : SensePhysicalDriveCommand<ExtendedDriveDataTrait, 0>(driveIndex) {
    // ORed in, since the base constructor has already put the drive's low byte in bits 24-31:
    // drive 0x0123 with selector 2 gives 0x23000002, and index 1 carries the high byte.
    SetParameter(GetParameter() | selector);
}

SenseMNPStatistics::SenseMNPStatistics(const std::uint16_t& driveIndex, std::uint8_t statisticsSet,
                                       std::uint8_t selector)
    : SensePhysicalDriveCommand<SenseMNPStatisticsTrait, 0>(driveIndex) {
    // The base passes 0 for bits 16-23, which leaves them free for the set: drive 5, set 2,
    // selector 1 gives 0x05020100.
    SetParameter(GetParameter() | (std::uint32_t{statisticsSet} << 16) |
                 (std::uint32_t{selector} << 8));
}

ResetMNPStatistics::ResetMNPStatistics(const Buffer& data, const std::uint16_t& driveIndex,
                                       std::uint8_t statisticsSet, std::uint8_t selector)
    : SetPhysicalDriveCommand<ResetMNPStatisticsTrait, 0>(data, driveIndex) {
    SetParameter(GetParameter() | (std::uint32_t{statisticsSet} << 16) |
                 (std::uint32_t{selector} << 8));
}

SetMNPStatistics::SetMNPStatistics(const Buffer& data, const std::uint16_t& driveIndex,
                                   std::uint8_t statisticsSet, std::uint8_t selector)
    : SetPhysicalDriveCommand<SetMNPStatisticsTrait, 0>(data, driveIndex) {
    SetParameter(GetParameter() | (std::uint32_t{statisticsSet} << 16) |
                 (std::uint32_t{selector} << 8));
}

// ---- SamplePMSData ----

bool SamplePMSData::Send(BMICDevice& device) {
    // Taken before the send because Complete has no device to ask and needs the logical maximum to
    // place the physical section.
    maxLogicalDrives_ = device.GetMaxLogicalDrives();
    maxPhysicalDrives_ = device.GetMaxPhysicalDrives();
    return SenseControllerCommand<SamplePMSDataTrait>::Send(device);
}

void SamplePMSData::Complete() {
    SenseControllerCommand<SamplePMSDataTrait>::Complete();
    const std::uint8_t* reply = GetBytes();
    const std::uint64_t size = GetBufferSize();
    const std::uint32_t version = PmsField<"dwStructureVersion">(reply, size);
    const bool useRecordOffsets = (GetParameter() & kUseRecordOffsets) != 0 && version >= 105;

    // Every reply starts again from the oldest layout, so a reused command keeps nothing from its
    // last reply. The version steps below build on each other and must stay in ascending order; in
    // each of them a length stays within its stride.
    volumeStride_ = 64;
    physicalStride_ = 52;
    volumeLength_ = 32;
    physicalLength_ = 0;
    volumeOffset_ = 88;
    if (version >= 101) {
        volumeLength_ = 56;
        physicalLength_ = 12;
    }
    if (version >= 104) physicalLength_ = 20;
    if (useRecordOffsets) volumeOffset_ = PmsField<"dwOffsetToVolumeData">(reply, size);
    if (version >= 107) {
        volumeLength_ = 64;
        physicalLength_ = 24;
    }
    if (version >= 108) {
        volumeStride_ = 96;
        volumeLength_ = 84;
    }
    if (version >= 109) physicalLength_ = 28;
    if (version >= 110) {
        volumeStride_ = 320;
        volumeLength_ = 320;
    }
    // Comes last because it needs the final volume offset and stride: version 110 with 64 logical
    // drives and no record offsets gives 88 + 64 * 320 = 20568.
    physicalOffset_ = useRecordOffsets ? PmsField<"dwOffsetToPhysicalData">(reply, size)
                                       : volumeOffset_ + maxLogicalDrives_ * volumeStride_;
}

// ---- component flash, SED, sensors ----

bool CollectBufferComponent::Send(BMICDevice& device) {
    SetIndex(1);
    return SetControllerCommand<CollectBufferTrait>::Send(device);
}

bool FreeCollectBufferComponent::Send(BMICDevice& device) {
    SetIndex(1);
    return NoTransferControllerCommand<FreeCollectedBufferTrait>::Send(device);
}

bool SEDSecurityStatusRefresh::Send(BMICDevice& device) {
    // Splits the target as PhysicalDriveParameter does: 0x0123 gives parameter 0x23000000 and
    // index 1.
    SetParameter(std::uint32_t{targetLow_} << 24);
    SetIndex(targetHigh_);
    return SenseControllerCommand<RefreshSEDSecurityStatusTrait>::Send(device);
}

bool SenseSensorInfoTemps::Send(BMICDevice& device) {
    // The constructor leaves the base's index at 0, so the group reaches the unit's high byte only
    // through this step: group 1 gives unit 0x0100.
    SetIndex(sensorGroup_);
    return SenseControllerCommand<SenseSensorInfoTrait>::Send(device);
}
