#include "SYSMOD/core/src/rom/SystemMemory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "COMMON/src/Synchronization.h"
#include "platform/src/Firmware.h"
#include "platform/src/Services.h"

namespace Interface::SysMod {

namespace {

std::atomic<bool> g_evAccessSupportedForTest{false};

struct VariableStore {
    Common::Synchronization::NestedLeafMutex mutex;
    bool active = false;
    ScopedTestVariableStore::Variables variables;
};

VariableStore& Store() {
    static VariableStore store;
    return store;
}

}  // namespace

bool IsEVAccessSupported() {
    return g_evAccessSupportedForTest.load();
}

void SetEVAccessSupportedForTest(bool supported) {
    g_evAccessSupportedForTest.store(supported);
}

bool IsAlternateEVAccessSupported() {
    return false;
}

bool ReadEV(const std::string& name, void* buffer, std::uint32_t& size) {
    VariableStore& store = Store();
    std::lock_guard<Common::Synchronization::NestedLeafMutex> lock(store.mutex);
    if (!store.active) return false;
    const auto it = store.variables.find(name);
    if (it == store.variables.end() || (size > 0 && buffer == nullptr)) return false;
    const std::uint32_t count =
        std::min<std::uint32_t>(size, static_cast<std::uint32_t>(it->second.size()));
    if (count > 0) std::memcpy(buffer, it->second.data(), count);
    size = count;
    return true;
}

bool WriteEV(const std::string& name, const void* buffer, std::uint32_t size) {
    VariableStore& store = Store();
    std::lock_guard<Common::Synchronization::NestedLeafMutex> lock(store.mutex);
    if (!store.active || (size > 0 && buffer == nullptr)) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    store.variables[name].assign(bytes, bytes + size);
    return true;
}

ScopedTestVariableStore::ScopedTestVariableStore(Variables variables) {
    VariableStore& store = Store();
    std::lock_guard<Common::Synchronization::NestedLeafMutex> lock(store.mutex);
    store.variables = std::move(variables);
    store.active = true;
}

ScopedTestVariableStore::~ScopedTestVariableStore() {
    VariableStore& store = Store();
    std::lock_guard<Common::Synchronization::NestedLeafMutex> lock(store.mutex);
    store.variables.clear();
    store.active = false;
}

std::vector<std::uint8_t> ScopedTestVariableStore::Get(const std::string& name) const {
    VariableStore& store = Store();
    std::lock_guard<Common::Synchronization::NestedLeafMutex> lock(store.mutex);
    const auto it = store.variables.find(name);
    return it == store.variables.end() ? std::vector<std::uint8_t>() : it->second;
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
