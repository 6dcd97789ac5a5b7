// The system ROM's boot table: the IPL table (the ROM's bootable devices, under "$IPL"), the IPL
// order (ROM variable ZKHIPL) and the boot-controller order (ZKHORD: 8-byte records by PCI
// subsystem id and slot). Lists boot devices in order, tells whether a controller boots first, adds
// a controller, moves a device or controller to the front.
// The ROM variables are not available here (SystemMemory.h): every read fails, so the orders keep
// their built-in or in-memory contents, and every write fails, so the setting operations answer
// false while the in-memory buffers keep the change.
// Thread-safety: process-wide tables and buffers under one recursive mutex per operation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/inc/Containers.h"

namespace Core::SysMod {

struct IPLTable {
    struct _IPL_TABLE_ENTRY {
        std::uint16_t deviceType = 0;
        std::uint8_t bus = 0;
        std::uint8_t device = 0;
        std::uint8_t function = 0;
        std::string name;  // boot-device name of the type's low byte
        std::string description;
    };
};

}  // namespace Core::SysMod

class SystemRomBootTable {
public:
    // Boot-device names (attribute values).
    static constexpr const char* kReserved = "ATTR_VALUE_BOOT_DEVICE_ORDER_RESERVED";
    static constexpr const char* kFloppy = "ATTR_VALUE_BOOT_DEVICE_ORDER_FLOPPY";
    static constexpr const char* kHardDrive = "ATTR_VALUE_BOOT_DEVICE_ORDER_HD";
    static constexpr const char* kCdRom = "ATTR_VALUE_BOOT_DEVICE_ORDER_CDROM";
    static constexpr const char* kPcmcia = "ATTR_VALUE_BOOT_DEVICE_ORDER_PCMCIA";
    static constexpr const char* kUsb = "ATTR_VALUE_BOOT_DEVICE_ORDER_USB";
    static constexpr const char* kPxe = "ATTR_VALUE_BOOT_DEVICE_ORDER_PXE";
    static constexpr const char* kController = "ATTR_VALUE_BOOT_DEVICE_ORDER_ZKTCONTROLLER";
    static constexpr const char* kUnknownDevice = "ATTR_VALUE_BOOT_DEVICE_ORDER_UNKNOWN_DEVICE";
    // A marker record's subsystem identifier: the legacy maker's vendor identifier, then FFFFh.
    static constexpr std::uint32_t kMarkerSubsystemId = 0xC0A0FFFFu;
    static constexpr int kIplOrderBytes = 16;
    static constexpr int kControllerOrderBytes = 256;
    static constexpr int kRecordBytes = 8;

    using Entry = Core::SysMod::IPLTable::_IPL_TABLE_ENTRY;

    // Reads the IPL table from the ROM image (entries are overwritten by index).
    static void Load();
    // Loads the IPL order and the IPL table unless loaded.
    static void LoadIplOrder();
    // The boot-device names in IPL order (empty slots FFh skipped).
    static Common::list<std::string> GetBootDeviceOrder();
    // Moves the first slot whose device has this name to the front and writes the order.
    static bool SetFirstBootDevice(const std::string& name);
    // Moves IPL-order slot `p` to the front.
    static void MoveIplOrderEntryToFront(int p);
    // Loads the boot-controller order unless loaded; Reload reads it again (a write goes by what
    // the variable holds now, whoever wrote it).
    static void LoadControllerOrder();
    static void ReloadControllerOrder();
    // Writes the boot-controller order and reloads it.
    static void StoreControllerOrder();
    // True when record 0 names the controller (slot's low byte, identifier).
    static bool IsFirstBootController(int slot, std::uint32_t subsystemId);
    // The controller's record index, or -1.
    static int FindBootControllerRecord(int slot, std::uint32_t subsystemId);
    // Adds a record; its index, or 0xFFFF when the order is full.
    static std::uint16_t AddBootControllerRecord(std::uint32_t subsystemId, int slot,
                                                 std::uint8_t bus, std::uint8_t function);
    // Moves the controller's record to the front and writes the order.
    static bool SetFirstBootController(int slot, std::uint32_t subsystemId);
    // Moves record `k` to the front (a marker in second place stays second).
    static void MoveControllerRecordToFront(int k);

    // Views and test seams: the IPL table, the two orders with their counts, and a reset to the
    // start-up state (built-in orders, empty table, nothing loaded).
    static Common::map<std::uint64_t, Entry> IplTable();
    static std::vector<std::uint8_t> IplOrder(int* count = nullptr);
    static std::vector<std::uint8_t> ControllerOrder(int* count = nullptr);
    static void SetIplOrder(const std::vector<std::uint8_t>& bytes, int count, bool loaded);
    static void SetControllerOrder(const std::vector<std::uint8_t>& bytes, int count, bool loaded);
    static void ResetState();
};
