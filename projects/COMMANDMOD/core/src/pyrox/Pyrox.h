// Pyrox: builder of the drive instruction program a deferred drive firmware update hands the
// controller, and its text dump. An image is one program: a 48-byte header with CRC-32s, a 44-byte
// status block, a 112-byte request naming the drive and builder, 40-byte instruction records (SCSI
// commands for the drive, controller actions) and the firmware bytes the WRITE BUFFER instructions
// send. Subclasses supply the drive's identity texts and their own instructions (slots 6 to 9,
// BuildInstructions).
// Build refuses arguments that cannot make a program (a transfer size of 0 where pieces are needed,
// an image beyond the int range, a mode the CDB's 5-bit field cannot hold): false, no image.
// Thread-safety: a builder belongs to one thread; DumpImage and FormatHexDump are pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/pyrox/PyroxLayout.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/DevicePtr.h"

namespace Core {
class Device;
}

class Pyrox {
public:
    // Local wall-clock time for the status block's build stamp.
    using LocalTimeSource = std::function<std::tm()>;

    // One instruction of the program; encodes itself into its own 40-byte record.
    class InstructionInterface {
    public:
        virtual ~InstructionInterface() = default;
        // The record, or null for an empty instruction. Owned by the instruction.
        virtual const std::uint8_t* Encode() = 0;
        // 40, or 0 for an empty instruction.
        virtual std::uint32_t GetSize() const = 0;
        // Clears every field but the kind, then the family's command or control fields.
        virtual void Reset();

        std::uint8_t GetKind() const { return kind_; }
        std::uint32_t GetDataOffset() const { return dataOffset_; }
        std::uint32_t GetDataLength() const { return dataLength_; }
        void SetDataOffset(std::uint32_t offset) { dataOffset_ = offset; }
        void SetDataLength(std::uint32_t length) { dataLength_ = length; }

    protected:
        explicit InstructionInterface(std::uint8_t kind) : kind_(kind) {}
        // The record buffer, created zeroed on first use and zeroed again on every call.
        std::uint8_t* FreshRecord();
        // Writes the fields common to both families into the record.
        void EncodeCommon(std::uint8_t* record) const;
        void ZeroRecordIfAny();

        std::uint8_t kind_;
        std::uint8_t timeout_ = 0;
        std::uint16_t flags_ = 0;
        std::uint32_t dataOffset_ = 0;
        std::uint32_t dataLength_ = 0;
        std::uint16_t repeatCount_ = 0;
        std::uint16_t repeatDelay_ = 0;

    private:
        std::unique_ptr<std::uint8_t[]> record_;
    };

    // A SCSI command for the drive (kind "S").
    class ScsiInstruction : public InstructionInterface {
    public:
        ScsiInstruction() : InstructionInterface(PyroxLayout::kKindScsi) {}
        const std::uint8_t* Encode() override;
        std::uint32_t GetSize() const override;
        void Reset() override;
        // Clears the CDB, its length, the expected sense bytes and the SCSI flags.
        virtual void ClearCommand();

    protected:
        std::uint8_t cdb_[16] = {};
        std::uint8_t cdbLength_ = 0;
        std::uint8_t zero1_ = 0;
        std::uint8_t zero2_ = 0;
        std::uint32_t scsiFlags_ = 0;
        std::uint8_t zero3_ = 0;
    };

    // An action of the controller itself (kind "C").
    class CtrlInstruction : public InstructionInterface {
    public:
        CtrlInstruction() : InstructionInterface(PyroxLayout::kKindControl) {}
        const std::uint8_t* Encode() override;
        std::uint32_t GetSize() const override;
        void Reset() override;
        // Stores the operation; a different earlier operation loses its parameters first.
        virtual void SetOperation(std::uint8_t operation);
        // Clears block length, operation and parameters.
        virtual void ClearControl();
        // Drops the parameters and their share of the block length.
        virtual void ClearParameters();
        // Appends a 16-bit parameter, little-endian; false when the 15 bytes are full.
        bool AddParameter(std::uint16_t value);

    protected:
        std::uint8_t blockLength_ = 0;
        std::uint8_t operation_ = 0;
        std::uint8_t parameters_[15] = {};
        std::uint8_t parameterLength_ = 0;
    };

    class RequestSenseInstruction : public ScsiInstruction {
    public:
        RequestSenseInstruction(std::uint8_t allocationLength, bool descriptor);
    };
    class StartStopUnitInstruction : public ScsiInstruction {
    public:
        StartStopUnitInstruction();
    };
    class TestUnitReadyInstruction : public ScsiInstruction {
    public:
        TestUnitReadyInstruction();
    };
    // WRITE BUFFER(10) of one piece; offset and length go into the CDB as their low 24 bits.
    class WriteBufferInstruction : public ScsiInstruction {
    public:
        WriteBufferInstruction(std::uint8_t mode, std::uint32_t bufferOffset, std::uint32_t length,
                               std::uint32_t scsiFlags);
    };
    class CtrlSleepInstruction : public CtrlInstruction {
    public:
        explicit CtrlSleepInstruction(std::uint16_t time);
    };
    class CtrlBusDeviceResetInstruction : public CtrlInstruction {
    public:
        CtrlBusDeviceResetInstruction();
    };

    Pyrox();
    virtual ~Pyrox();
    Pyrox(const Pyrox&) = delete;
    Pyrox& operator=(const Pyrox&) = delete;

    // Builds a new image, replacing any earlier one; false (and no image) when refused.
    virtual bool Build(Core::DevicePtr device, const std::uint8_t* data, std::uint32_t dataSize,
                       std::uint32_t mode, bool optionFlag, std::uint32_t transferSize);
    // The image's bytes; valid until the next Build or the builder's end.
    const std::uint8_t* GetImage() const;
    // The image's size in bytes (0 without an image).
    int GetImageSize() const;
    // Text dump of the own image.
    std::string Dump() const;
    // Appends an instruction to the program; used from BuildInstructions.
    void AddInstruction(std::unique_ptr<InstructionInterface> instruction);
    // Replaces the local clock used for the build stamp (tests).
    void SetLocalTimeSource(LocalTimeSource source);

    // Text dump of any image; reads nothing outside [image, image + size).
    static std::string DumpImage(const std::uint8_t* image, std::size_t size);
    // Hex dump, rows of 16 bytes shown from the highest address down; empty for no bytes.
    static std::string FormatHexDump(const std::uint8_t* bytes, std::size_t count);
    // Writes a dump to the debug log (every category but packet dumps) in stamped lines of at most
    // 2046 characters of it; nothing when the log has no listener.
    static void WriteDumpToDebugLog(const std::string& dump);

protected:
    // Build steps (slots 2 to 5).
    virtual void WriteHeader();
    virtual void WriteStatus();
    virtual void WriteRequest(bool optionFlag);
    virtual void BuildInstructions(const std::uint8_t* data, std::uint32_t dataSize,
                                   std::uint32_t mode, bool optionFlag, std::uint32_t transferSize);
    // Identity texts (slots 6 to 11).
    virtual std::string GetDriveModel();
    virtual std::string GetFirmwareRevision();
    virtual std::string GetSerialNumber();
    virtual std::string GetInterfaceCode();
    virtual std::string GetTargetRevision();
    virtual std::string GetCreator();

    const Core::DevicePtr& GetDevice() const { return device_; }
    std::size_t GetInstructionCount() const { return instructions_.size(); }

private:
    void Clear();
    bool GrowImage();
    void WriteInstructions();
    void WriteChecksums();
    std::uint32_t SetRequestFlags(bool optionFlag);
    void StampTime();

    // A text field of the image, filled with `fill` after the text; nothing outside the image.
    void PutText(const PyroxLayout::FieldPlace& field, const std::string& text, std::uint8_t fill);
    // A number field of the image (PyroxLayout), little-endian; 0 / nothing outside the image.
    std::uint64_t Get(const PyroxLayout::FieldPlace& field) const;
    void Put(const PyroxLayout::FieldPlace& field, std::uint64_t value);

    Core::DevicePtr device_;
    std::vector<std::unique_ptr<InstructionInterface>> instructions_;
    std::vector<std::uint8_t> image_;
    std::uint32_t runningDataOffset_ = 0;
    std::uint32_t dataStart_ = 0;
    LocalTimeSource localTime_;
};
