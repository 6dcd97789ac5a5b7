// Controller and logical-drive command templates over a BMIC trait. ControllerCommand<Trait>
// addresses the controller (a physical drive by index), LogicalDriveCommand<Trait> a logical drive
// (unit = number). The Sense (read, host order in Complete), Set (write, controller order in
// Prepare) and NoTransfer wrappers pick the direction. Family classes set their sub-command at send
// time; encryption and managed-SED families are secret. A read sizes itself: the size remembered
// for the opcode, else the trait's (recorded unless SharedOpcodeBmicTrait); a self-sizing trait
// probes, records the stated size and sends again with a grown buffer when needed (a logical-drive
// trait only above 32 logical or 128 physical drives). The buffer only grows, old contents not
// kept; read the reply in place (GetData). A short read fails with kShortTransfer. Thread-safety:
// one thread per command; the device's size map has its own lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "COMMANDMOD/core/src/bmic/BmicCommand.h"
#include "COMMANDMOD/core/src/bmic/BmicTrait.h"
#include "COMMANDMOD/core/src/transport/Transports.h"
#include "COMMON/inc/CopyPtr.h"
#include "COMMON/src/ByteOrder.h"

namespace BmicDetail {

// Largest reply size a device may claim: the CDB carries the transfer length in 16 bits.
inline constexpr std::uint32_t kMaxClaimedTransferSize = 0xFFFF;

// The size a probe settles on: the reply's claim when the probe succeeded and made one (never
// beyond the CDB's 16-bit transfer length), else the trait's size.
inline std::uint32_t ProbedSize(bool probeSucceeded, std::uint32_t claimed,
                                std::uint32_t traitSize) {
    if (!probeSucceeded || claimed == 0) return traitSize;
    return std::min(claimed, kMaxClaimedTransferSize);
}

}  // namespace BmicDetail

// Shared buffer handling of both templates.
template <BmicTraitType Trait>
class TraitCommand : public BmicCommand {
public:
    using Structure = typename Trait::Structure;
    using Buffer = Common::copy_ptr<Structure>;

    ~TraitCommand() override = 0;

    // The data buffer (its byte size is the transfer length; it may have grown past the trait's
    // size).
    const Buffer& GetBuffer() const { return buffer_; }
    // Hands the buffer to into without a copy, for a caller done with the command: the two are
    // exchanged, so the command holds into's buffer from then on.
    void TakeBuffer(Buffer& into) { buffer_.Swap(into); }
    Structure* GetData() const { return buffer_.Get(); }
    std::uint8_t* GetBytes() const { return buffer_.Bytes(); }
    std::uint64_t GetBufferSize() const { return buffer_.ByteSize(); }
    std::uint32_t GetDirection() const { return direction_; }
    std::uint32_t GetBlockCount() const { return blockCount_; }

    // A read's caller goes on to read the trait's structure: all of a fixed one; of a self-sizing
    // one its length field and the length it states (bounded by the buffer).
    std::uint32_t RequiredLength() const override {
        if (direction_ != Interface::SysMod::Command::kDirectionIn) return 0;
        if constexpr (SelfSizingBmicTraitType<Trait>) {
            const StructureCatalogue::FieldPlace& place = Trait::LengthField();
            if (place.size != 4 || place.offset + 4 > buffer_.ByteSize()) return 0;
            const auto end = static_cast<std::uint32_t>(place.offset + 4);
            if (this->request_.length < end) return end;
            const std::uint32_t stated =
                Common::GetLe32({buffer_.Bytes(), buffer_.ByteSize()}, place.offset);
            const auto room = static_cast<std::uint32_t>(buffer_.ByteSize());
            return std::max(end, std::min(stated, room));
        } else {
            return Trait::kSize;
        }
    }

protected:
    // Zero-filled buffer of the trait's size.
    TraitCommand(std::uint32_t direction, std::uint32_t blockCount)
        : buffer_(std::uint64_t{Trait::kSize}), blockCount_(blockCount), direction_(direction) {
        TakeTraitFlags();
    }
    // Deep copy of the caller's data.
    TraitCommand(const Buffer& data, std::uint32_t direction, std::uint32_t blockCount)
        : buffer_(data), blockCount_(blockCount), direction_(direction) {
        TakeTraitFlags();
    }
    // Zero-filled buffer of the trait's size, made of spare's when that is one of the form a new
    // command makes (a byte array of the trait's size): a reader that reads again and again hands
    // the last reply's buffer back in and takes it out again with TakeBuffer, so no read
    // allocates one. spare is left without a buffer until then; another form is left as it is.
    TraitCommand(Buffer& spare, std::uint32_t direction, std::uint32_t blockCount)
        : buffer_(Fits(spare) ? Buffer(typename Buffer::TakeOver{}, spare)
                              : Buffer(std::uint64_t{Trait::kSize})),
          blockCount_(blockCount),
          direction_(direction) {
        if (spare.Get() == nullptr) std::memset(buffer_.Bytes(), 0, Trait::kSize);
        TakeTraitFlags();
    }

    // What the trait says of every request (secret, held); a write's reach is read at its send.
    void TakeTraitFlags() {
        SetSecret(IsSecretTrait<Trait>());
        request_.held = IsHeldTrait<Trait>();
    }

    void SetDirection(std::uint32_t direction) { direction_ = direction; }
    void SetBlockCount(std::uint32_t blockCount) { blockCount_ = blockCount; }

    // Replaces the buffer by a zero-filled one of size bytes when it is smaller (taken over, not
    // copied).
    void GrowBuffer(std::uint32_t size) {
        if (buffer_.ByteSize() >= size) return;
        Buffer grown(std::uint64_t{size});
        buffer_.Swap(grown);
    }
    // Points the request at the buffer.
    void AttachBuffer() {
        request_.buffer = buffer_.Bytes();
        request_.length = static_cast<std::uint32_t>(buffer_.ByteSize());
    }
    // Sends the probe of a self-sizing trait with the current buffer and records the size it
    // settles on; answers the probe's result.
    bool SendProbe(BMICDevice& device, std::uint32_t& settledSize) {
        AttachBuffer();
        const bool ok = this->Deliver(device);
        std::uint32_t claimed = 0;
        if constexpr (SelfSizingBmicTraitType<Trait>) {
            const StructureCatalogue::FieldPlace& length = Trait::LengthField();
            if (length.size == 4)
                claimed = Common::GetLe32({buffer_.Bytes(), buffer_.ByteSize()}, length.offset);
        }
        const std::uint8_t opcode = Trait::kOpcode;
        if constexpr (BelievesOnlyPlausibleClaims<Trait>()) {
            // A claim below the trait's size or past the CDB's 16 bits is no length at all (an
            // unset field reads 0xFFFFFFFF): the trait's size stays and nothing is remembered.
            if (ok && (claimed < Trait::kSize || claimed > BmicDetail::kMaxClaimedTransferSize)) {
                settledSize = Trait::kSize;
                return ok;
            }
        }
        settledSize = BmicDetail::ProbedSize(ok, claimed, Trait::kSize);
        device.SetTransferSize(opcode, settledSize);
        return ok;
    }
    // Sends the request as filled, with the command's block count and the reach the trait gives
    // the data it sends.
    bool SendFilled(BMICDevice& device) {
        request_.blockCount = blockCount_;
        request_.changes = ChangesOf<Trait>(request_.buffer, request_.length);
        return this->Deliver(device);
    }
    // The agreed size of a read whose device knows one, or the trait's size (recorded unless the
    // trait shares its opcode with a self-sizing structure); 0 when the device knows none and the
    // caller is to probe.
    std::uint32_t AgreedSize(BMICDevice& device, bool mayProbe) {
        const std::uint8_t opcode = Trait::kOpcode;
        std::uint32_t size = device.GetTransferSize(opcode);
        if (size != 0 || mayProbe) return size;
        size = Trait::kSize;
        if constexpr (!RecordsItsTransferSize<Trait>()) return size;
        device.SetTransferSize(opcode, size);
        return size;
    }

    Buffer buffer_;
    std::uint32_t blockCount_;
    std::uint32_t direction_;

private:
    static bool Fits(const Buffer& spare) {
        return spare.Get() != nullptr && spare.IsArray() && spare.ByteSize() == Trait::kSize;
    }
};

template <BmicTraitType Trait>
TraitCommand<Trait>::~TraitCommand() = default;

template <BmicTraitType Trait>
class ControllerCommand : public TraitCommand<Trait> {
    using Base = TraitCommand<Trait>;

public:
    using typename Base::Buffer;

    ~ControllerCommand() override = 0;

    std::uint32_t GetParameter() const { return parameter_; }
    std::uint8_t GetIndex() const { return index_; }

    bool Send(BMICDevice& device) override {
        using namespace Interface::SysMod::Command;
        auto& r = this->request_;
        r.opcode = Trait::kOpcode;
        r.unit = static_cast<std::uint16_t>((std::uint16_t{index_} << 8) | (r.unit & 0x00FF));
        r.parameter = parameter_;
        r.direction = this->direction_;
        r.buffer = nullptr;
        r.length = 0;
        if (this->direction_ == kDirectionNone) return this->SendFilled(device);
        if (this->direction_ == kDirectionIn) {
            const std::uint32_t size = this->AgreedSize(device, SelfSizingBmicTraitType<Trait>);
            if (size == 0) {
                std::uint32_t settled = 0;
                const bool probe = this->SendProbe(device, settled);
                if (this->GetBufferSize() >= settled) return probe;
                this->GrowBuffer(settled);
                this->ClearAnswer();
            } else {
                this->GrowBuffer(size);
            }
        }
        this->AttachBuffer();
        return this->SendFilled(device);
    }

protected:
    // Read form (and no-data form): zero-filled buffer of the trait's size.
    ControllerCommand(std::uint32_t direction, std::uint32_t parameter, std::uint8_t index,
                      std::uint32_t blockCount)
        : Base(direction, blockCount), parameter_(parameter), index_(index) {}
    // Write form: a deep copy of the caller's data.
    ControllerCommand(const Buffer& data, std::uint32_t direction, std::uint32_t parameter,
                      std::uint8_t index, std::uint32_t blockCount)
        : Base(data, direction, blockCount), parameter_(parameter), index_(index) {}
    // Read form on a spare buffer (TraitCommand's).
    ControllerCommand(Buffer& spare, std::uint32_t direction, std::uint32_t parameter,
                      std::uint8_t index, std::uint32_t blockCount)
        : Base(spare, direction, blockCount), parameter_(parameter), index_(index) {}

    void SetParameter(std::uint32_t parameter) { parameter_ = parameter; }
    void SetIndex(std::uint8_t index) { index_ = index; }
    // The qualifier byte in the unit's low half (0 unless a named class sets it).
    void SetUnitByte(std::uint8_t unitByte) {
        this->request_.unit = static_cast<std::uint16_t>((this->request_.unit & 0xFF00) | unitByte);
    }

private:
    std::uint32_t parameter_;
    std::uint8_t index_;
};

template <BmicTraitType Trait>
ControllerCommand<Trait>::~ControllerCommand() = default;

template <BmicTraitType Trait>
class LogicalDriveCommand : public TraitCommand<Trait> {
    using Base = TraitCommand<Trait>;

public:
    using typename Base::Buffer;
    // A self-sizing logical-drive read probes only on controllers larger than these.
    static constexpr std::uint16_t kProbeAboveLogicalDrives = 32;
    static constexpr std::uint16_t kProbeAbovePhysicalDrives = 128;

    ~LogicalDriveCommand() override = 0;

    std::uint16_t GetLogicalDrive() const { return logicalDrive_; }

    bool Send(BMICDevice& device) override {
        using namespace Interface::SysMod::Command;
        auto& r = this->request_;
        r.opcode = Trait::kOpcode;
        r.unit = logicalDrive_;
        r.parameter = 0;
        r.direction = this->direction_;
        r.buffer = nullptr;
        r.length = 0;
        if (this->direction_ == kDirectionNone) return this->SendFilled(device);
        if (this->direction_ == kDirectionIn) {
            bool mayProbe = false;
            if constexpr (SelfSizingBmicTraitType<Trait>)
                mayProbe = device.GetMaxLogicalDrives() > kProbeAboveLogicalDrives ||
                           device.GetMaxPhysicalDrives() > kProbeAbovePhysicalDrives;
            const std::uint32_t size = this->AgreedSize(device, mayProbe);
            if (size == 0) {
                std::uint32_t settled = 0;
                this->SendProbe(device, settled);
                this->GrowBuffer(settled);
                this->ClearAnswer();
            } else {
                this->GrowBuffer(size);
            }
        }
        this->AttachBuffer();
        return this->SendFilled(device);
    }

protected:
    LogicalDriveCommand(std::uint32_t direction, const std::uint16_t& logicalDrive,
                        std::uint32_t blockCount)
        : Base(direction, blockCount), logicalDrive_(logicalDrive) {}
    LogicalDriveCommand(const Buffer& data, std::uint32_t direction,
                        const std::uint16_t& logicalDrive, std::uint32_t blockCount)
        : Base(data, direction, blockCount), logicalDrive_(logicalDrive) {}

    void SetLogicalDriveNumber(std::uint16_t logicalDrive) { logicalDrive_ = logicalDrive; }

private:
    std::uint16_t logicalDrive_;
};

template <BmicTraitType Trait>
LogicalDriveCommand<Trait>::~LogicalDriveCommand() = default;

// ---- wrappers ----

template <BmicTraitType Trait>
class SenseControllerCommand : public ControllerCommand<Trait> {
public:
    explicit SenseControllerCommand(std::uint32_t parameter = 0, std::uint8_t index = 0,
                                    std::uint32_t blockCount = 0)
        : ControllerCommand<Trait>(Interface::SysMod::Command::kDirectionIn, parameter, index,
                                   blockCount) {}
    // The same on a spare buffer (see TraitCommand).
    SenseControllerCommand(typename ControllerCommand<Trait>::Buffer& spare,
                           std::uint32_t parameter, std::uint8_t index)
        : ControllerCommand<Trait>(spare, Interface::SysMod::Command::kDirectionIn, parameter,
                                   index, 0) {}
    ~SenseControllerCommand() override = default;
    void Complete() override {
        ConvertControllerByteOrder<Trait>(this->GetBytes(), this->GetBufferSize());
    }
};

template <BmicTraitType Trait>
class SetControllerCommand : public ControllerCommand<Trait> {
public:
    using typename ControllerCommand<Trait>::Buffer;
    explicit SetControllerCommand(const Buffer& data, std::uint32_t parameter = 0,
                                  std::uint8_t index = 0, std::uint32_t blockCount = 0)
        : ControllerCommand<Trait>(data, Interface::SysMod::Command::kDirectionOut, parameter,
                                   index, blockCount) {}
    ~SetControllerCommand() override = default;
    void Prepare(BMICDevice&) override {
        ConvertControllerByteOrder<Trait>(this->GetBytes(), this->GetBufferSize());
    }
};

template <BmicTraitType Trait>
class NoTransferControllerCommand : public ControllerCommand<Trait> {
public:
    explicit NoTransferControllerCommand(std::uint32_t parameter = 0, std::uint8_t index = 0,
                                         std::uint32_t blockCount = 0)
        : ControllerCommand<Trait>(Interface::SysMod::Command::kDirectionNone, parameter, index,
                                   blockCount) {}
    ~NoTransferControllerCommand() override = default;
};

namespace BmicDetail {

// Parameter of a physical-drive command: drive index low byte in bits 24-31, selector in 16-23.
inline std::uint32_t PhysicalDriveParameter(std::uint16_t driveIndex, std::uint8_t selector) {
    return (std::uint32_t{static_cast<std::uint8_t>(driveIndex & 0xFF)} << 24) |
           (std::uint32_t{selector} << 16);
}
inline std::uint8_t PhysicalDriveIndexByte(std::uint16_t driveIndex) {
    return static_cast<std::uint8_t>(driveIndex >> 8);
}

}  // namespace BmicDetail

template <BmicTraitType Trait, int N>
class SensePhysicalDriveCommand : public SenseControllerCommand<Trait> {
public:
    explicit SensePhysicalDriveCommand(const std::uint16_t& driveIndex) requires(N != 1)
        : SenseControllerCommand<Trait>(BmicDetail::PhysicalDriveParameter(driveIndex, 0),
                                        BmicDetail::PhysicalDriveIndexByte(driveIndex)) {}
    SensePhysicalDriveCommand(const std::uint16_t& driveIndex,
                              std::uint8_t selector) requires(N == 1)
        : SenseControllerCommand<Trait>(BmicDetail::PhysicalDriveParameter(driveIndex, selector),
                                        BmicDetail::PhysicalDriveIndexByte(driveIndex)) {}
    // The same on a spare buffer (see TraitCommand).
    SensePhysicalDriveCommand(const std::uint16_t& driveIndex, std::uint8_t selector,
                              typename SenseControllerCommand<Trait>::Buffer& spare) requires(N ==
                                                                                              1)
        : SenseControllerCommand<Trait>(spare,
                                        BmicDetail::PhysicalDriveParameter(driveIndex, selector),
                                        BmicDetail::PhysicalDriveIndexByte(driveIndex)) {}
    ~SensePhysicalDriveCommand() override = default;
};

template <BmicTraitType Trait, int N>
class SetPhysicalDriveCommand : public SetControllerCommand<Trait> {
public:
    using typename SetControllerCommand<Trait>::Buffer;
    SetPhysicalDriveCommand(const Buffer& data, const std::uint16_t& driveIndex) requires(N != 1)
        : SetControllerCommand<Trait>(data, BmicDetail::PhysicalDriveParameter(driveIndex, 0),
                                      BmicDetail::PhysicalDriveIndexByte(driveIndex)) {}
    SetPhysicalDriveCommand(const Buffer& data, const std::uint16_t& driveIndex,
                            std::uint8_t selector) requires(N == 1)
        : SetControllerCommand<Trait>(data,
                                      BmicDetail::PhysicalDriveParameter(driveIndex, selector),
                                      BmicDetail::PhysicalDriveIndexByte(driveIndex)) {}
    ~SetPhysicalDriveCommand() override = default;
};

template <BmicTraitType Trait>
class SenseLogicalDriveCommand : public LogicalDriveCommand<Trait> {
public:
    explicit SenseLogicalDriveCommand(const std::uint16_t& logicalDrive,
                                      std::uint32_t blockCount = 0)
        : LogicalDriveCommand<Trait>(Interface::SysMod::Command::kDirectionIn, logicalDrive,
                                     blockCount) {}
    ~SenseLogicalDriveCommand() override = default;
    // Points the read at another logical drive, its buffer zero-filled as a new command's is (a
    // reply shorter than the last leaves none of the last one's bytes), so one command reads a run
    // of logical drives without a buffer for each.
    void SetLogicalDrive(std::uint16_t logicalDrive) {
        this->SetLogicalDriveNumber(logicalDrive);
        std::memset(this->GetBytes(), 0, static_cast<std::size_t>(this->GetBufferSize()));
        this->request_.bufferZero = true;
    }
    void Complete() override {
        ConvertControllerByteOrder<Trait>(this->GetBytes(), this->GetBufferSize());
    }
};

template <BmicTraitType Trait>
class SetLogicalDriveCommand : public LogicalDriveCommand<Trait> {
public:
    using typename LogicalDriveCommand<Trait>::Buffer;
    SetLogicalDriveCommand(const Buffer& data, const std::uint16_t& logicalDrive,
                           std::uint32_t blockCount = 0)
        : LogicalDriveCommand<Trait>(data, Interface::SysMod::Command::kDirectionOut, logicalDrive,
                                     blockCount) {}
    ~SetLogicalDriveCommand() override = default;
    void Prepare(BMICDevice&) override {
        ConvertControllerByteOrder<Trait>(this->GetBytes(), this->GetBufferSize());
    }
};

template <BmicTraitType Trait>
class NoTransferLogicalDriveCommand : public LogicalDriveCommand<Trait> {
public:
    explicit NoTransferLogicalDriveCommand(const std::uint16_t& logicalDrive,
                                           std::uint32_t blockCount = 0)
        : LogicalDriveCommand<Trait>(Interface::SysMod::Command::kDirectionNone, logicalDrive,
                                     blockCount) {}
    ~NoTransferLogicalDriveCommand() override = default;
};

// ---- command families that carry a sub-command in the parameter ----

// Sets parameter N at send time, whatever the constructor received.
template <class Command, BmicTraitType Trait, std::uint32_t N>
class SubCommandClass : public Command {
public:
    using Command::Command;
    ~SubCommandClass() override = default;
    bool Send(BMICDevice& device) override {
        this->SetParameter(N);
        return Command::Send(device);
    }
};

// A sub-command family whose data is secret: its trait says so (the one answer), the family only
// insists that it does.
template <class Command, BmicTraitType Trait, std::uint32_t N>
class SecretSubCommandClass : public SubCommandClass<Command, Trait, N> {
    static_assert(IsSecretTrait<Trait>(), "a secret family's trait is a SecretBmicTrait");

public:
    using SubCommandClass<Command, Trait, N>::SubCommandClass;
    ~SecretSubCommandClass() override = default;
};

// The families by name: encryption (key and password material) and managed SED (passwords and
// key identifiers) read secrets; online firmware activation and backplane discovery do not.
template <class Command, BmicTraitType Trait, std::uint32_t N>
using SenseEncryptionClass = SecretSubCommandClass<Command, Trait, N>;
template <class Command, BmicTraitType Trait, std::uint32_t N>
using SenseManagedSEDClass = SecretSubCommandClass<Command, Trait, N>;
template <class Command, BmicTraitType Trait, std::uint32_t N>
using SenseOFAClass = SubCommandClass<Command, Trait, N>;
template <class Command, BmicTraitType Trait, std::uint32_t N>
using SenseBPDiscoveryProtocolClass = SubCommandClass<Command, Trait, N>;
