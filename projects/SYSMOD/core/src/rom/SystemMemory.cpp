#include "SYSMOD/core/src/rom/SystemMemory.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/src/Firmware.h"
#include "platform/src/Services.h"

namespace Interface::SysMod {

namespace {

std::atomic<bool> g_evAccessSupportedForTest{false};

}  // namespace

bool IsEVAccessSupported() {
    return g_evAccessSupportedForTest.load();
}

void SetEVAccessSupportedForTest(bool supported) {
    g_evAccessSupportedForTest.store(supported);
}

bool ReadEV(const std::string&, void*, std::uint32_t&) {
    return false;
}

bool WriteEV(const std::string&, const void*, std::uint32_t) {
    return false;
}

bool ReadSystemMemory(std::uint64_t address, void* destination, std::uint64_t length) {
    constexpr std::uint64_t kFirst = Platform::kLegacyRomBase;
    constexpr std::uint64_t kLast = Platform::kLegacyRomBase + Platform::kLegacyRomSize - 1;
    if (address < kFirst || address > kLast || length > kLast - address + 1 ||
        (length > 0 && destination == nullptr)) {
        return false;
    }
    std::vector<std::uint8_t> rom(Platform::kLegacyRomSize, 0);
    const std::uint32_t size = Platform::Services::GetFirmware().GetSystemFirmwareTable(
        Platform::kFirmwareProviderFirm, Platform::kLegacyRomBase, rom.data(),
        Platform::kLegacyRomSize);
    if (size != Platform::kLegacyRomSize) return false;
    if (length > 0)
        std::memcpy(destination, rom.data() + (address - kFirst), static_cast<std::size_t>(length));
    return true;
}

}  // namespace Interface::SysMod
