// The SEP flash workers: one carries a firmware image into one SEP with WRITE BUFFER, as the
// SEP's product asks (SEPFlashProducts.h):
//   Mode7SEPFlashThreadable  mode 7 (download and save), 4096-byte segments;
//   ModeESEPFlashThreadable  mode 0Eh (download, save, defer activation), the product's segments;
//   ModeEFSEPFlashThreadable mode 0Eh (raw 4096-byte segments, or S-record text in chunks of
//                            whole records for products without a raw image), then ResetDevice
//                            activates it (0Fh) and IsDeviceBack looks for the SEP afterwards: by
//                            its SAS address, by its product (products found again by product),
//                            by the address moved by 8 in the last byte (the address-shift product:
//                            up at revision 1.42 or lower, down above it), or by its connector and
//                            box (the same product there).
// The caller (the serial or parallel flash) runs the steps: Run (or PauseActivity and Flash),
// then for mode 239 ResetDevice and IsDeviceBack when the product's reset rule says so, then
// ResumeActivity, and reads GetResult. A worker behind an array controller leaves pausing to
// its caller; behind a host bus adapter it pauses and resumes the SEP itself (CSMI).
//
// The image is the caller's and must outlive the worker; every command goes through
// ExecuteAndReport, so the result keeps the first failure and later steps are skipped.
//
// Thread-safety: one worker per thread; workers share nothing but the debug log and the segment
// lock of FlashSESFirmware.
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
