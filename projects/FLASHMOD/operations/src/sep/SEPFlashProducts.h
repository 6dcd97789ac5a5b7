// What a SEP's product says about flashing it: the product key, the per-product record
// (FlashProductInfo), the lowest revision a SEP must run to be flashed, and the product lists the
// workers read. The key is the product identifier as EnclosureModelName gives it (16 characters,
// blanks kept), compared exactly. With the any-SEP-flash switch on
// (WriteSetCapabilityMask::AnySepFlash), a SEP without a row is "GENERIC SEP     ": mode 239, raw
// image, 135000 ms after reset, no minimum.
// Thread-safety: tables filled once on first use (std::call_once), then only read; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace Operations {

inline constexpr char kGenericSEPKey[] = "GENERIC SEP     ";

// One product's flash method: `mode` 7, 14 or 239 (14 then 15 to activate, then the SEP is
// looked for after its reset), 14's segment size, the wait after the reset in a list flash, whether
// a flash error still resets, and whether a parallel flash orders the SEPs first (above 1).
struct FlashProductInfo {
    std::uint8_t mode = 0;
    std::uint32_t segmentSize = 0;
    std::uint32_t resetWaitMs = 0;
    std::uint8_t resetAfterFlashError = 0;
    std::uint8_t batchOrdering = 0;

    // Whether a flash that ended with `status` goes on to reset (activate) the SEP: only in mode
    // 239, after success, or after ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR when the product allows.
    bool ShouldResetAfterFlash(const std::string& status) const;
};

using FlashProductTable = std::map<std::string, FlashProductInfo>;
using SEPMinimumFirmwareTable = std::map<std::string, float>;

// The tables, filled on first use.
const FlashProductTable& BuildFlashProductTable();
const SEPMinimumFirmwareTable& BuildSEPMinimumFirmwareTable();

// The SEP's product key (empty without ATTR_NAME_PRODUCT_ID, unless the switch makes it generic).
std::string GetSEPFlashProductKey(const Common::shared_ptr<Core::Device>& sep);
// Copies the SEP's row into `info`; without a row `info` stays as the caller filled it.
void GetFlashProductInfo(const Common::shared_ptr<Core::Device>& sep, FlashProductInfo& info);
// The row of a key; none without one.
std::optional<FlashProductInfo> FindFlashProduct(const std::string& key);
// The lowest revision a SEP of the key must run (0: none); none for a key without a row.
std::optional<float> FindSEPMinimumFirmware(const std::string& key);

// The SEP's product key has a row.
bool IsSEPFlashable(const Common::shared_ptr<Core::Device>& sep);
// The SEP runs at least its product's minimum revision (ATTR_NAME_FIRMWARE_REVISION read as a
// number, 0 when absent); true without a row or with a minimum of 0.
bool IsSEPFirmwareAtMinimum(const Common::shared_ptr<Core::Device>& sep);

// The product lists of the mode 239 worker.
bool IsSEPRawImageKey(const std::string& key);
bool IsSEPRediscoverByProductKey(const std::string& key);
bool IsSEPAddressShiftKey(const std::string& key);
// Products whose SEPs a flash may reset afterwards on request (the reset choices, a 2 s pause
// before resetting a list, batches of 8 by default), and products whose SEPs a list flash takes
// in device-number order.
bool IsSEPResetOptionKey(const std::string& key);
bool IsSEPDeviceNumberOrderKey(const std::string& key);

}  // namespace Operations
