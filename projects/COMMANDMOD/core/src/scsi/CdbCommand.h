// CdbCommand: the shared send of the SCSI command catalogue (ScsiCommands.h, EnclosureCommands.h,
// FirmwareDownload.h). A command holds its CDB (at most 16 bytes, big-endian fields), direction and
// the caller's buffer (which must hold the transfer length; only the pointer is kept). Send hands
// it to SCSIDevice::SendScsi and succeeds on GOOD status; Complete (reply to host order, parsing)
// runs only after a success.
// Arguments the CDB cannot express (block size 0, a length past its field, an unknown service
// action or mode) are refused: nothing is sent and Execute reports kCommandRefused. A read that
// moved fewer bytes than RequiredLength fails with kShortTransfer before Complete; the request's
// length shows the bytes moved.
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMON/src/ByteOrder.h"

class CdbCommand : public ScsiCommand {
public:
    static constexpr std::uint8_t kMaxCdbLength = 16;

    ~CdbCommand() override;

    // Sends the CDB once (or refuses); Complete after a success.
    bool Send(SCSIDevice& device) override;

    const std::uint8_t* GetCdb() const { return cdb_; }
    std::uint8_t GetCdbLength() const { return cdbLength_; }
    std::uint32_t GetDirection() const { return direction_; }
    std::uint32_t GetLength() const { return length_; }
    // True when the constructor found the arguments unusable; Send then sends nothing.
    bool IsRefused() const { return refused_; }

protected:
    CdbCommand() = default;
    CdbCommand(std::initializer_list<std::uint8_t> cdb, std::uint32_t direction, void* buffer,
               std::uint32_t length);

    // Replaces the CDB (its length is the number of bytes given).
    void SetCdb(std::initializer_list<std::uint8_t> cdb);
    // The CDB bytes, for constructors that fill fields in place.
    std::uint8_t* Cdb() { return cdb_; }
    // Stores the low `width` bytes of value big-endian at `offset` of the CDB (nothing beyond it).
    void PutCdbField(std::size_t offset, unsigned width, std::uint64_t value) {
        Common::WriteInteger(cdb_, offset, width, std::endian::big, value);
    }
    void SetCdbLength(std::uint8_t length) { cdbLength_ = length; }
    void SetTransfer(std::uint32_t direction, void* buffer, std::uint32_t length);
    void MarkRefused() { refused_ = true; }

    // Sends the request as built now, the answer of an earlier send within this Execute cleared
    // first; true when delivered with GOOD status and at least RequiredLength bytes of a read.
    bool SendCdb(SCSIDevice& device);
    // Sends nothing and leaves kCommandRefused as the transport status; false.
    bool Refuse();
    // Post-processing after a successful send; nothing in the base.
    virtual void Complete() {}

    std::uint8_t* Buffer() const { return buffer_; }
    // What a read of a page that states its own length needs: its `header` bytes and the count
    // the big-endian field of `width` bytes at `offset` gives of the bytes after the header,
    // bounded by the transfer asked for. Call it after the send (it reads the reply).
    std::uint32_t StatedPageLength(std::uint32_t header, std::size_t offset, unsigned width) const;
    // Rewrites the big-endian reply field of `width` bytes at `offset` in host order, for reading
    // through the buffer's structure; a field not wholly inside the transfer is left as it is.
    void ReplyFieldToHostOrder(std::size_t offset, unsigned width);

private:
    std::uint8_t cdb_[kMaxCdbLength] = {};
    std::uint8_t cdbLength_ = 0;
    std::uint32_t direction_ = Interface::SysMod::Command::kDirectionNone;
    std::uint8_t* buffer_ = nullptr;
    std::uint32_t length_ = 0;
    bool refused_ = false;
};
