// The SEP flash workers, each carrying an image into one SEP with WRITE BUFFER as its product asks:
// Mode7 (4096-byte segments), ModeE (mode 0Eh, the product's segments), ModeEF (mode 0Eh raw or
// S-record, then ResetDevice (0Fh) and IsDeviceBack, which finds the SEP by SAS address, product,
// the shifted address or connector and box). The caller runs Run (or PauseActivity and Flash), then
// for mode 239 ResetDevice and IsDeviceBack when the product's rule says so, then ResumeActivity,
// and reads GetResult. Behind an array controller the caller pauses; behind an HBA the worker
// pauses and resumes the SEP itself (CSMI). The image is the caller's and must outlive the worker;
// every command goes through ExecuteAndReport, so the result keeps the first failure and later
// steps are skipped. Thread-safety: one worker per thread; workers share only the debug log and
// FlashSESFirmware's segment lock.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Thread.h"
#include "FLASHMOD/operations/src/sep/SEPIdentity.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Core {
class Device;
}
namespace Schema {
class SEP;
}

namespace Operations {

class SEPFlashThreadable : public Common::Synchronization::Threadable {
public:
    ~SEPFlashThreadable() override;

    void Run() override;
    virtual void PauseActivity();
    virtual void Flash() = 0;
    virtual void ResetDevice() {}
    virtual bool IsDeviceBack() { return true; }
    virtual void ResumeActivity();

    Core::OperationReturn GetResult() const { return result_; }

protected:
    SEPFlashThreadable(Common::shared_ptr<Core::Device> sep, std::string productKey,
                       const std::uint8_t* image, std::uint32_t imageLength,
                       bool behindArrayController);
    // Adds the SEP's ATTR_NAME_UNIQUE_ID to the result (not when it is empty).
    void AddUniqueId(Core::OperationReturn& result) const;
    // WRITE BUFFER mode 7 or 0Eh in segments, paused around, logged; the unique id added.
    void FlashInSegments(std::uint32_t mode, std::uint32_t segmentSize);

    Core::OperationReturn result_;
    Common::shared_ptr<Core::Device> sep_;
    std::string productKey_;
    const std::uint8_t* image_;
    std::uint32_t imageLength_;
    bool behindArrayController_;
};

class Mode7SEPFlashThreadable : public SEPFlashThreadable {
public:
    Mode7SEPFlashThreadable(Common::shared_ptr<Core::Device> sep, std::string productKey,
                            const std::uint8_t* image, std::uint32_t imageLength,
                            bool behindArrayController);
    void Flash() override;
};

class ModeESEPFlashThreadable : public SEPFlashThreadable {
public:
    ModeESEPFlashThreadable(Common::shared_ptr<Core::Device> sep, std::string productKey,
                            const std::uint8_t* image, std::uint32_t imageLength,
                            std::uint32_t segmentSize, bool behindArrayController);
    void Flash() override;

private:
    std::uint32_t segmentSize_;
};

class ModeEFSEPFlashThreadable : public SEPFlashThreadable {
public:
    // Reads the SEP's identity at once (behind an array controller from the identify data).
    ModeEFSEPFlashThreadable(Common::shared_ptr<Core::Device> sep, std::string productKey,
                             const std::uint8_t* image, std::uint32_t imageLength,
                             bool behindArrayController);
    void Run() override;
    void Flash() override;
    void ResetDevice() override;
    bool IsDeviceBack() override;

    const SEPRecordedIdentity& GetIdentity() const { return identity_; }
    float GetFirmwareRevision() const { return firmwareRevision_; }

private:
    // "port:box" for the log.
    std::string LocationText() const;
    unsigned DeviceNumber() const;
    bool FoundAgain(const SEPIdentifyPlace& place) const;

    Schema::SEP* sepDevice_;
    SEPRecordedIdentity identity_;
    float firmwareRevision_ = 0.0f;
};

}  // namespace Operations
