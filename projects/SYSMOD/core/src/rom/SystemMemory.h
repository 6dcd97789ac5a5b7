// The system ROM as the library reaches it: the legacy ROM area (E0000h-FFFFFh) through the
// platform's firmware tables (provider 'FIRM'), and the ROM variables, whose interface this
// system does not provide: its support query answers false and every read and write fails.
//
// Thread-safety: no state but the atomic test switch; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Interface::SysMod {

// False: the ROM-variable interface is not available (unless a test says otherwise below).
bool IsEVAccessSupported();
// Test seam: what IsEVAccessSupported answers from now on (process-wide; false at start-up). The
// reads and writes still fail; the boot table's test seams supply the orders.
void SetEVAccessSupportedForTest(bool supported);
// False: no second route to the ROM variables on this system.
bool IsAlternateEVAccessSupported();
// Reads the variable into buffer (size: its room in, the bytes read out). False, buffer and size
// untouched, unless a test store holds the variable.
bool ReadEV(const std::string& name, void* buffer, std::uint32_t& size);
// False unless a test store is in place; the store then keeps the bytes.
bool WriteEV(const std::string& name, const void* buffer, std::uint32_t size);

// Test seam: while one lives, ReadEV and WriteEV use these variables (process-wide; one store at a
// time). A variable the store does not hold cannot be read.
class ScopedTestVariableStore {
public:
    using Variables = std::map<std::string, std::vector<std::uint8_t>>;
    explicit ScopedTestVariableStore(Variables variables);
    ~ScopedTestVariableStore();
    ScopedTestVariableStore(const ScopedTestVariableStore&) = delete;
    ScopedTestVariableStore& operator=(const ScopedTestVariableStore&) = delete;
    // The variable's bytes (empty when absent).
    std::vector<std::uint8_t> Get(const std::string& name) const;
};
// Copies `length` bytes of physical memory at `address` from the legacy ROM area; false when
// the range leaves E0000h-FFFFFh or the firmware table cannot be read whole.
bool ReadSystemMemory(std::uint64_t address, void* destination, std::uint64_t length);

}  // namespace Interface::SysMod
