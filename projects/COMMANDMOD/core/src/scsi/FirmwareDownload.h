// Firmware downloads to drives and enclosure processors over SCSI.
//
// SCSIWriteBuffer is WRITE BUFFER(10): 3B mode id offset(3) length(3) 00, the image as data out.
// FlashPhysicalDriveFirmware and FlashSESFirmware derive from it; FlashATAPhysicalDriveFirmware
// derives from SCSIATADownloadMicrocode, an ATA PASS-THROUGH(16) carrying DOWNLOAD MICROCODE
// (85 0A 06 00 sub 00 C0 00 C1 00 O0 00 O1 00 92 00, count and offset in 512-byte blocks).
//
// A segmented download sends the image in pieces of the segment size, each with its offset from
// the image start and its own length, the shorter remainder last, and stops at the first piece
// that fails; Execute's status is the last piece's. Per class:
//   FlashPhysicalDriveFirmware     modes 4, 5, 15 one command; 1, 6, 7, 14 segmented.
//   FlashATAPhysicalDriveFirmware  modes 7, 15 one command; 3, 14 segmented (segments whole
//   blocks). FlashSESFirmware               modes 5, 15 one command; 1, 7, 14 segmented, each piece
//   under
//                                  DownloadMutex and followed by a 50 ms pause when full; 0x107
//                                  and 0x10E an S-record text image (CDB mode 07h / 0Eh) sent in
//                                  chunks of whole records of up to 11264 characters. Every send
//                                  retries UNIT ATTENTION (10 times) and TASK SET FULL (12000
//                                  times, 50 ms apart, and never for more than 60 s in one Send:
//                                  the caller holds the device lock meanwhile); the INFORMATION
//                                  field of a final failure is kept (GetSenseInformation).
// Refused, with nothing sent: any other mode, a segment size of 0, an image whose offsets or
// lengths do not fit the CDB, and an S-record image that is malformed anywhere (a record that
// does not start with "S", a count that is not hexadecimal, a record running past the image):
// the whole image is checked before the first chunk goes out.
//
// Thread-safety: a command object belongs to one thread; DownloadMutex serialises the segments
// of every enclosure download in the process.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/scsi/CdbCommand.h"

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
    static std::mutex& DownloadMutex();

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
