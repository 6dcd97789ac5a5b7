// What the SPDM operations share: their keys, their filter chain, the slot scan and the slot
// parameter of their capabilities, and the slot texts they accept.
//
// Thread-safety: stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations::Spdm {

#define KVT_SPDM_KEY(key) inline constexpr char key[] = #key;
KVT_SPDM_KEY(ATTR_NAME_FILE_NAME)
KVT_SPDM_KEY(ATTR_NAME_SPDM_AUTHORITY_KEY_ID)
#undef KVT_SPDM_KEY

inline constexpr std::uint8_t kSlots = 8;
// The import's buffer: a 32-bit length, then at most this many bytes of chain.
inline constexpr std::uint32_t kImportBufferSize = 32768;
inline constexpr std::uint32_t kMaxImportBytes = kImportBufferSize - 4;

// The chain of every SPDM filter on the device's owning controller: the online-firmware-activation
// filter, the controller's status, then its support attribute.
Core::FilterReturn FilterChain(Common::shared_ptr<Core::Device> device, const char* support);

// The filter of an SPDM operation: the chain with its support attribute, then (when scanning) the
// slot scan, which runs whatever the chain answered; unavailable when the scan finds no slot. Each
// operation's filter is a class of its own built on it.
class SpdmFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;

protected:
    SpdmFilter(const char* support, bool scan, std::uint8_t firstCounted, bool watchValid)
        : support_(support), scan_(scan), firstCounted_(firstCounted), watchValid_(watchValid) {}

private:
    const char* support_;
    bool scan_;
    std::uint8_t firstCounted_;
    bool watchValid_;
};

// Queries slots 0, 1, ... 7, stopping at the first slot from firstCounted on after whose query the
// watched flag (valid, or available) is true; answers that flag.
bool ScanSlots(const Common::shared_ptr<Core::Device>& controller, std::uint8_t firstCounted,
               bool watchValid);

// The slot parameter (numeric, single, absolute, closed, minimum to 7) without instances.
Common::shared_ptr<Core::Capability> EmptySlotClass(std::uint8_t minimum);
// Adds the file-name parameter (a file, open range) with its one default instance, "".
void AddFileNameClass(Core::Capability& root);

// The slot parameter (numeric, closed, firstSlot to 7) with an instance per slot from firstSlot
// whose valid (or available) attribute on the controller is true (none when no attribute is).
Common::shared_ptr<Core::Capability> SlotClass(const Core::Device& controller,
                                               std::uint8_t firstSlot, bool valid);

// "ATTR_NAME_SPDM_SLOT_<n>_VALID" / "_AVAILABLE".
std::string SlotAttribute(std::uint8_t slot, bool valid);

// A slot text of the writes: plain decimal digits naming 1 to 7; nothing otherwise.
std::optional<std::uint8_t> WritableSlot(const std::string& text);

}  // namespace Operations::Spdm
