// Firmware downloads to drives and enclosure processors over SCSI: WRITE BUFFER(10) (drives, SES)
// and ATA DOWNLOAD MICROCODE in PASS-THROUGH(16) (count and offset in 512-byte blocks).
// A segmented mode sends segment-size pieces with their offsets, remainder last, stopping at the
// first failure; Execute's status is the last piece's. SES pieces go under DownloadMutex with a 50
// ms pause after a full one; modes 0x107 / 0x10E send an S-record image in chunks of whole records.
// SES sends retry UNIT ATTENTION 10 times and TASK SET FULL for at most 60 s (the caller holds the
// device lock); a final failure's INFORMATION field is kept.
// Refused, nothing sent: another mode, segment size 0, offsets or lengths the CDB cannot hold, an
// S-record image malformed anywhere (checked whole first). Thread-safety: one thread per command;
// DownloadMutex serialises every enclosure download's segments.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/scsi/CdbCommand.h"
#include "COMMON/src/Synchronization.h"

class SCSIWriteBuffer : public CdbCommand {
public:
    // Direction none when image is null and length 0.
    SCSIWriteBuffer(std::uint8_t mode, const std::uint8_t* image, std::uint32_t length,
                    std::uint8_t bufferId);

protected:
    // Points the CDB and the request at [offset, offset + length) of the image.
    void SetPiece(std::uint32_t offset, std::uint32_t length);

    const std::uint8_t* image_;
    std::uint32_t imageLength_;
};

class FlashPhysicalDriveFirmware : public SCSIWriteBuffer {
public:
    FlashPhysicalDriveFirmware(std::uint32_t mode, const std::uint8_t* image, std::uint32_t length,
                               std::uint32_t segmentSize, std::uint8_t bufferId);
    bool Send(SCSIDevice& device) override;
    // Called after each command that went out (every piece of a segmented mode), whatever its
    // outcome, while this object still holds that command's status.
    void AfterEachCommand(std::function<void(const FlashPhysicalDriveFirmware&)> observer) {
        afterEach_ = std::move(observer);
    }

private:
    bool SendObserved(SCSIDevice& device);

    std::uint32_t mode_;
    std::uint32_t segmentSize_;
    std::function<void(const FlashPhysicalDriveFirmware&)> afterEach_;
};

class SCSIATADownloadMicrocode : public CdbCommand {
public:
    SCSIATADownloadMicrocode(std::uint8_t subcommand, const std::uint8_t* image,
                             std::uint32_t length);

protected:
    // Points the CDB (in 512-byte blocks) and the request at [offset, offset + length) of the
    // image.
    void SetPiece(std::uint32_t offset, std::uint32_t length);

    const std::uint8_t* image_;
    std::uint32_t imageLength_;
};

class FlashATAPhysicalDriveFirmware : public SCSIATADownloadMicrocode {
public:
    FlashATAPhysicalDriveFirmware(std::uint32_t mode, const std::uint8_t* image,
                                  std::uint32_t length, std::uint32_t segmentSize);
    bool Send(SCSIDevice& device) override;

private:
    std::uint32_t mode_;
    std::uint32_t segmentSize_;
};

class FlashSESFirmware : public SCSIWriteBuffer {
public:
    static constexpr std::uint32_t kSRecordMode7 = 0x107;
    static constexpr std::uint32_t kSRecordMode14 = 0x10E;
    static constexpr std::uint32_t kChunkLimit = 0x2C00;
    static constexpr int kUnitAttentionRetries = 10;
    static constexpr int kQueueFullRetries = 12000;
    static constexpr std::uint32_t kPauseMilliseconds = 50;
    static constexpr std::uint32_t kQueueFullLimitMilliseconds = 60000;

    FlashSESFirmware(std::uint32_t mode, const std::uint8_t* image, std::uint32_t length,
                     std::uint32_t segmentSize, std::uint8_t bufferId);
    bool Send(SCSIDevice& device) override;
    // The sense INFORMATION field (bytes 3-6) of the last send that finally failed; 0 before.
    std::uint32_t GetSenseInformation() const { return senseInformation_; }

    // Sends the request as built, retrying unit attentions and a full task set.
    bool SendWithRetry(SCSIDevice& device);
    // Serialises the segments of enclosure downloads process-wide.
    static Common::Synchronization::TransferMutex& DownloadMutex();

    // One chunk of an S-record image: [offset, offset + length).
    struct Chunk {
        std::uint32_t offset;
        std::uint32_t length;
    };
    // The chunks of an S-record image; false when the image is malformed anywhere.
    static bool SplitSRecords(const std::uint8_t* image, std::uint32_t length,
                              std::vector<Chunk>& chunks);

private:
    bool SendSegmented(SCSIDevice& device);
    bool SendSRecords(SCSIDevice& device);

    std::uint32_t mode_;
    std::uint32_t segmentSize_;
    std::uint32_t senseInformation_ = 0;
    std::uint32_t queueFullWaitedMs_ = 0;  // TASK SET FULL pauses of the current Send
};
