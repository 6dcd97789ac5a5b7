// Firmware: the system firmware tables (the legacy ROM area under provider 'FIRM', SMBIOS under
// 'RSMB'), read the way GetSystemFirmwareTable answers: the table's size, with the table copied
// into the buffer only when it fits; 0 when the back end has no such table.
//
// Thread-safety: implementations must accept calls from several threads at once.
#pragma once

#include <cstdint>

namespace Platform {

inline constexpr std::uint32_t kFirmwareProviderFirm = 0x4649524D;    // 'FIRM'
inline constexpr std::uint32_t kFirmwareProviderSmbios = 0x52534D42;  // 'RSMB'
inline constexpr std::uint32_t kLegacyRomBase = 0xE0000;
inline constexpr std::uint32_t kLegacyRomSize = 0x20000;

class Firmware {
public:
    virtual ~Firmware() = default;

    // The size of table (provider, id); copies it to `buffer` when `size` is at least that.
    virtual std::uint32_t GetSystemFirmwareTable(std::uint32_t provider, std::uint32_t tableId,
                                                 void* buffer, std::uint32_t size) = 0;
};

}  // namespace Platform
