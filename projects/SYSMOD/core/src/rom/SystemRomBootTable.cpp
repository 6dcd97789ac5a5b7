#include "SYSMOD/core/src/rom/SystemRomBootTable.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "COMMON/src/ByteOrder.h"
#include "SYSMOD/core/src/rom/SystemMemory.h"

namespace {

constexpr std::uint64_t kImageBase = 0xF0000;
constexpr std::size_t kImageSize = 0x10000;
constexpr std::size_t kBootEntrySize = 16;
constexpr int kMaxEntries = 16;

struct State {
    std::recursive_mutex mutex;
    Common::map<std::uint64_t, SystemRomBootTable::Entry> table;
    Common::map<std::uint8_t, std::string> names;
    std::uint8_t iplOrder[SystemRomBootTable::kIplOrderBytes] = {0xFF};
    std::int32_t iplCount = SystemRomBootTable::kIplOrderBytes;
    std::uint8_t controllerOrder[SystemRomBootTable::kControllerOrderBytes] = {};
    std::int32_t controllerCount = SystemRomBootTable::kControllerOrderBytes;
    bool iplLoaded = false;
    bool controllerLoaded = false;
};

State& S() {
    static State* state = new State();
    return *state;
}

void FillNames(State& s) {
    if (s.names.Size() != 0) return;
    s.names.Insert(0x00, SystemRomBootTable::kReserved);
    s.names.Insert(0x01, SystemRomBootTable::kFloppy);
    s.names.Insert(0x02, SystemRomBootTable::kHardDrive);
    s.names.Insert(0x03, SystemRomBootTable::kCdRom);
    s.names.Insert(0x04, SystemRomBootTable::kPcmcia);
    s.names.Insert(0x05, SystemRomBootTable::kUsb);
    s.names.Insert(0x06, SystemRomBootTable::kPxe);
    s.names.Insert(0x10, SystemRomBootTable::kController);
    s.names.Insert(0x80, SystemRomBootTable::kPxe);
    s.names.Insert(0xFF, SystemRomBootTable::kUnknownDevice);
}

// The entry an IPL-order byte names: its index, or the last entry when the byte is beyond the
// table; null when the table is empty.
const SystemRomBootTable::Entry* Resolve(State& s, std::uint8_t slot) {
    if (s.table.Size() == 0) return nullptr;
    const std::uint64_t index = slot < s.table.Size() ? slot : s.table.Size() - 1;
    const auto it = s.table.Find(index);
    return it == s.table.end() ? nullptr : &it->second;
}

int ClampedCount(std::int32_t count, int max) {
    return std::clamp<std::int32_t>(count, 0, max);
}

bool RecordMatches(const State& s, int index, int slot, std::uint32_t subsystemId) {
    const std::size_t at = static_cast<std::size_t>(index) * SystemRomBootTable::kRecordBytes;
    return Common::GetBe32(s.controllerOrder, at) == subsystemId &&
           s.controllerOrder[at + 4] == static_cast<std::uint8_t>(slot & 0xFF);
}

bool IsMarker(const std::uint8_t* r) {
    return Common::GetBe32({r, SystemRomBootTable::kRecordBytes}, 0) ==
           SystemRomBootTable::kMarkerSubsystemId;
}

}  // namespace

void SystemRomBootTable::Load() {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    FillNames(s);
    std::vector<std::uint8_t> image(kImageSize, 0);
    if (!Interface::SysMod::ReadSystemMemory(kImageBase, image.data(), kImageSize)) return;
    std::size_t signature = kImageSize;
    for (std::size_t at = 0; at + 4 <= kImageSize; ++at) {
        if (std::memcmp(&image[at], "$IPL", 4) == 0) {
            signature = at;
            break;
        }
    }
    if (signature == kImageSize) return;
    for (int i = 0; i < kMaxEntries; ++i) {
        const std::size_t at = signature + 4 + static_cast<std::size_t>(i) * kBootEntrySize;
        if (at + kBootEntrySize > kImageSize) break;
        const std::uint8_t* e = &image[at];
        const std::uint16_t type = Common::GetLe16(image, at);
        if (type == 0) break;
        Entry& entry = s.table[static_cast<std::uint64_t>(i)];
        entry.deviceType = type;
        entry.bus = e[11];
        entry.device = static_cast<std::uint8_t>(e[10] >> 3);
        entry.function = static_cast<std::uint8_t>(e[10] & 3);
        const auto name = s.names.Find(static_cast<std::uint8_t>(type & 0xFF));
        entry.name = name == s.names.end() ? std::string() : name->second;
        const std::size_t text = Common::GetLe16(image, at + 8);
        std::size_t end = text;
        while (end < kImageSize && image[end] != 0) ++end;
        entry.description =
            text < kImageSize ? std::string(reinterpret_cast<const char*>(&image[text]), end - text)
                              : "";
    }
}

void SystemRomBootTable::LoadIplOrder() {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.iplLoaded) return;
    std::uint32_t size = kIplOrderBytes;
    s.iplCount = kIplOrderBytes;
    if (Interface::SysMod::ReadEV("ZKHIPL", s.iplOrder, size))
        s.iplCount = static_cast<std::int32_t>(size);
    s.iplCount = ClampedCount(s.iplCount, kIplOrderBytes);
    Load();
    s.iplLoaded = true;
}

Common::list<std::string> SystemRomBootTable::GetBootDeviceOrder() {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    LoadIplOrder();
    Common::list<std::string> names;
    const int count = ClampedCount(s.iplCount, kIplOrderBytes);
    for (int i = 0; i < count; ++i) {
        if (s.iplOrder[i] == 0xFF) continue;
        const Entry* e = Resolve(s, s.iplOrder[i]);
        names.PushBack(e ? e->name : std::string());
    }
    return names;
}

bool SystemRomBootTable::SetFirstBootDevice(const std::string& name) {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    LoadIplOrder();
    const int count = ClampedCount(s.iplCount, kIplOrderBytes);
    for (int p = 0; p < count; ++p) {
        const Entry* e = Resolve(s, s.iplOrder[p]);
        if (!e || e->name != name) continue;
        MoveIplOrderEntryToFront(p);
        const bool written =
            Interface::SysMod::WriteEV("ZKHIPL", s.iplOrder, static_cast<std::uint32_t>(count));
        s.iplLoaded = false;
        return written;
    }
    return false;
}

void SystemRomBootTable::MoveIplOrderEntryToFront(int p) {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (p < 0 || p >= kIplOrderBytes) return;
    std::uint8_t next[kIplOrderBytes];
    next[0] = s.iplOrder[p];
    int at = 1;
    for (int i = 0; i < kIplOrderBytes; ++i) {
        if (i != p) next[at++] = s.iplOrder[i];
    }
    std::memcpy(s.iplOrder, next,
                static_cast<std::size_t>(ClampedCount(s.iplCount, kIplOrderBytes)));
}

void SystemRomBootTable::LoadControllerOrder() {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.controllerLoaded) return;
    std::uint32_t size = kControllerOrderBytes;
    s.controllerCount = kControllerOrderBytes;
    if (Interface::SysMod::ReadEV("ZKHORD", s.controllerOrder, size))
        s.controllerCount = static_cast<std::int32_t>(size);
    s.controllerCount = ClampedCount(s.controllerCount, kControllerOrderBytes);
    s.controllerLoaded = true;
}

void SystemRomBootTable::ReloadControllerOrder() {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.controllerLoaded = false;
    LoadControllerOrder();
}

void SystemRomBootTable::StoreControllerOrder() {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.controllerLoaded = false;
    Interface::SysMod::WriteEV(
        "ZKHORD", s.controllerOrder,
        static_cast<std::uint32_t>(ClampedCount(s.controllerCount, kControllerOrderBytes)));
    LoadControllerOrder();
}

bool SystemRomBootTable::IsFirstBootController(int slot, std::uint32_t subsystemId) {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    LoadControllerOrder();
    return s.controllerCount > 0 && RecordMatches(s, 0, slot, subsystemId);
}

int SystemRomBootTable::FindBootControllerRecord(int slot, std::uint32_t subsystemId) {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    LoadControllerOrder();
    const int records = ClampedCount(s.controllerCount, kControllerOrderBytes) / kRecordBytes;
    for (int i = 0; i < records; ++i) {
        if (RecordMatches(s, i, slot, subsystemId)) return i;
    }
    return -1;
}

std::uint16_t SystemRomBootTable::AddBootControllerRecord(std::uint32_t subsystemId, int slot,
                                                          std::uint8_t bus, std::uint8_t function) {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    const int count = ClampedCount(s.controllerCount, kControllerOrderBytes);
    int index = 0;
    if (count < kControllerOrderBytes) {
        index = count / kRecordBytes;
        s.controllerCount = (index + 1) * kRecordBytes;
    } else if (std::all_of(s.controllerOrder, s.controllerOrder + kControllerOrderBytes,
                           [](std::uint8_t b) { return b == 0; })) {
        index = 0;
        s.controllerCount = kRecordBytes;
    } else {
        return 0xFFFF;
    }
    std::uint8_t* r = s.controllerOrder + index * kRecordBytes;
    Common::PutBe32({r, kRecordBytes}, 0, subsystemId);
    r[4] = static_cast<std::uint8_t>(slot & 0xFF);
    r[5] = bus;
    r[6] = function;
    r[7] = 1;
    StoreControllerOrder();
    return static_cast<std::uint16_t>(index);
}

bool SystemRomBootTable::SetFirstBootController(int slot, std::uint32_t subsystemId) {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    LoadControllerOrder();
    const int index = FindBootControllerRecord(slot, subsystemId);
    if (index < 0) return false;
    if (index > 0) {
        MoveControllerRecordToFront(index);
        const bool written = Interface::SysMod::WriteEV(
            "ZKHORD", s.controllerOrder,
            static_cast<std::uint32_t>(ClampedCount(s.controllerCount, kControllerOrderBytes)));
        s.controllerLoaded = false;
        LoadControllerOrder();
        if (!written) return false;
    }
    return RecordMatches(s, 0, slot, subsystemId);
}

void SystemRomBootTable::MoveControllerRecordToFront(int k) {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    constexpr int kRecords = kControllerOrderBytes / kRecordBytes;
    if (k < 0 || k >= kRecords) return;
    const bool marker = IsMarker(s.controllerOrder + kRecordBytes);
    std::uint8_t next[kControllerOrderBytes];
    std::memcpy(next, s.controllerOrder + k * kRecordBytes, kRecordBytes);
    int at = 1;
    for (int i = 0; i < kRecords; ++i) {
        if (i == k) continue;
        std::memcpy(next + at * kRecordBytes, s.controllerOrder + i * kRecordBytes, kRecordBytes);
        ++at;
    }
    if (marker) {
        std::uint8_t swap[kRecordBytes];
        std::memcpy(swap, next + kRecordBytes, kRecordBytes);
        std::memcpy(next + kRecordBytes, next + 2 * kRecordBytes, kRecordBytes);
        std::memcpy(next + 2 * kRecordBytes, swap, kRecordBytes);
    }
    std::memcpy(s.controllerOrder, next, kControllerOrderBytes);
}

Common::map<std::uint64_t, SystemRomBootTable::Entry> SystemRomBootTable::IplTable() {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.table;
}

std::vector<std::uint8_t> SystemRomBootTable::IplOrder(int* count) {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (count) *count = s.iplCount;
    return std::vector<std::uint8_t>(s.iplOrder, s.iplOrder + kIplOrderBytes);
}

std::vector<std::uint8_t> SystemRomBootTable::ControllerOrder(int* count) {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (count) *count = s.controllerCount;
    return std::vector<std::uint8_t>(s.controllerOrder, s.controllerOrder + kControllerOrderBytes);
}

void SystemRomBootTable::SetIplOrder(const std::vector<std::uint8_t>& bytes, int count,
                                     bool loaded) {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    std::memset(s.iplOrder, 0, sizeof s.iplOrder);
    std::memcpy(s.iplOrder, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof s.iplOrder));
    s.iplCount = count;
    s.iplLoaded = loaded;
}

void SystemRomBootTable::SetControllerOrder(const std::vector<std::uint8_t>& bytes, int count,
                                            bool loaded) {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    std::memset(s.controllerOrder, 0, sizeof s.controllerOrder);
    std::memcpy(s.controllerOrder, bytes.data(),
                std::min<std::size_t>(bytes.size(), sizeof s.controllerOrder));
    s.controllerCount = count;
    s.controllerLoaded = loaded;
}

void SystemRomBootTable::ResetState() {
    State& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.table.Clear();
    std::memset(s.iplOrder, 0, sizeof s.iplOrder);
    s.iplOrder[0] = 0xFF;
    s.iplCount = kIplOrderBytes;
    std::memset(s.controllerOrder, 0, sizeof s.controllerOrder);
    s.controllerCount = kControllerOrderBytes;
    s.iplLoaded = false;
    s.controllerLoaded = false;
}
