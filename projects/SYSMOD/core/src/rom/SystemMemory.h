// The system ROM as the library reaches it: the legacy ROM area (E0000h-FFFFFh) through the
// platform's firmware tables (provider 'FIRM'), and the ROM variables, whose interface this
// system does not provide: its support query answers false and every read and write fails.
//
// Thread-safety: no state but the atomic test switch; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Interface::SysMod {

// False: the ROM-variable interface is not available (unless a test says otherwise below).
bool IsEVAccessSupported();
// Test seam: what IsEVAccessSupported answers from now on (process-wide; false at start-up). The
// reads and writes still fail; the boot table's test seams supply the orders.
void SetEVAccessSupportedForTest(bool supported);
// False; buffer and size untouched.
bool ReadEV(const std::string& name, void* buffer, std::uint32_t& size);
// False.
bool WriteEV(const std::string& name, const void* buffer, std::uint32_t size);
// Copies `length` bytes of physical memory at `address` from the legacy ROM area; false when
// the range leaves E0000h-FFFFFh or the firmware table cannot be read whole.
bool ReadSystemMemory(std::uint64_t address, void* destination, std::uint64_t length);

}  // namespace Interface::SysMod
