// Drives leaving the controller's boot-volume settings when they join an array: which entries are
// zeroed, and that one Sense and at most one Set reach the controller.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/create/BootVolumes.h"
#include "CONFIGMOD/operations/tests/ConfigTestSupport.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

// A simulated controller holds three drives, the first two under one RAID 1 volume and the third
// free. Each test writes two 16-byte boot entries into the controller's parameter bytes, marks the
// command log, runs a clearing operation, then checks the commands counted since the mark and the
// bytes left behind. Entries must be set before the mark and the operation run after it, or the
// counts describe the wrong span.
constexpr char kBootMachine[] = R"({"name": "boot-volumes", "controllers": [{"id": "ctl",
  "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0BOOT01",
  "firmware": "4.00", "pci": {"vendor": "0xC1A0", "device": "0x0501"},
  "maxLogicalDrives": 32, "maxPhysicalDrives": 128,
  "enclosures": [{"port": "CN0", "box": 1, "bays": 8}],
  "drives": [
    {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:3", "kind": "sas-hdd", "gb": 600}
  ],
  "logicalDrives": [{"raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 100}]}]})";

using Entry = std::array<std::uint8_t, 16>;
constexpr std::size_t kPrimary = 156;
// The entries lie back to back: 156 + 16 = 172.
constexpr std::size_t kSecondary = 172;

class BootVolumes : public configtest::ControllerOnMachine {
protected:
    void SetUp() override {
        Start(kBootMachine, 32, 128);
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        finder.FindAll(drives_, Core::DeviceFinder::DIRECTION_DOWN);
        // A fatal failure here skips the test body, so Drive(0) to Drive(2) never step past the
        // end of the list.
        ASSERT_EQ(drives_.Size(), 3u);
        // Starting from a new finder keeps the physical-drive condition out of the array search.
        finder = Core::DeviceFinder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
        Core::DeviceList arrays;
        finder.FindAll(arrays, Core::DeviceFinder::DIRECTION_DOWN);
        ASSERT_EQ(arrays.Size(), 1u);
        array_ = *arrays.Begin();
    }
    Core::DevicePtr Drive(std::size_t n) {
        auto it = drives_.Begin();
        std::advance(it, n);
        return *it;
    }
    // The drive's long unique id as a boot entry holds it.
    Entry Key(std::size_t n) {
        // Two hex digits make one byte, so 32 digits fill the entry: byte 0 comes from digits 0-1,
        // byte 15 from digits 30-31. A wrong length is reported but does not stop the helper; the
        // loop's bound then keeps it inside the string and leaves the remaining bytes zero.
        const std::string hex = Drive(n)->GetAttributeString(ATTR_NAME_DRIVE_UNIQUE_ID_LONG);
        EXPECT_EQ(hex.size(), 32u);
        Entry key{};
        for (std::size_t i = 0; i < key.size() && 2 * i + 1 < hex.size(); ++i)
            key[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        return key;
    }
    void SetEntries(const Entry& primary, const Entry& secondary) {
        OnController("ctl", [&](sim::Controller& c) {
            std::copy(primary.begin(), primary.end(), c.parameters.begin() + kPrimary);
            std::copy(secondary.begin(), secondary.end(), c.parameters.begin() + kSecondary);
        });
    }
    Entry At(std::size_t offset) {
        Entry e{};
        OnController("ctl", [&](sim::Controller& c) {
            std::copy(c.parameters.begin() + offset, c.parameters.begin() + offset + 16, e.begin());
        });
        return e;
    }
    // Counts only commands logged after the last Mark(), so each case starts again from zero.
    std::size_t Sent(std::uint8_t opcode) {
        return machine_->Log().BmicSince(opcode, mark_).size();
    }
    void Mark() { mark_ = machine_->Log().Mark(); }

    Core::DeviceList drives_;
    Core::DevicePtr array_;
    std::uint64_t mark_ = 0;
};

constexpr Entry kNone{};
// Non-zero and meant to match no drive, so an entry left alone can be told from a cleared one.
const Entry kOther{0xAB, 0xCD, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

TEST_F(BootVolumes, ADriveLeavesBothEntriesWithOneSetAndOthersStay) {
    struct Case {
        const char* what;
        bool primary, secondary;
        std::size_t sets;
    };
    for (const Case& c : {Case{"both entries", true, true, 1}, Case{"primary", true, false, 1},
                          Case{"secondary", false, true, 1}, Case{"neither", false, false, 0}}) {
        SCOPED_TRACE(c.what);
        const Entry key = Key(2);
        // Both entries are rewritten every round because the cases share one controller, and the
        // previous round may have zeroed them.
        SetEntries(c.primary ? key : kOther, c.secondary ? key : kOther);
        Mark();
        Operations::ClearDriveBootVolume(controller_, Drive(2));
        EXPECT_EQ(Sent(0x64), 1u);
        // With both entries matching, one Set still carries both changes; with neither, the Sense
        // alone is expected.
        EXPECT_EQ(Sent(0x63), c.sets);
        EXPECT_EQ(At(kPrimary), c.primary ? kNone : kOther);
        EXPECT_EQ(At(kSecondary), c.secondary ? kNone : kOther);
    }
}

TEST_F(BootVolumes, AnArraysDataDrivesLeaveInOneSet) {
    // Drives 0 and 1 hold the array; drive 2 is free and keeps its entry.
    SetEntries(Key(0), Key(2));
    Mark();
    Operations::ClearArrayBootVolumes(controller_, array_);
    EXPECT_EQ(Sent(0x64), 1u);
    EXPECT_EQ(Sent(0x63), 1u);
    EXPECT_EQ(At(kPrimary), kNone);
    EXPECT_EQ(At(kSecondary), Key(2));

    // Once per logical drive of the controller (one here); the second pass finds nothing to clear.
    SetEntries(kOther, Key(1));
    Mark();
    Operations::ClearArrayBootVolumesPerLogicalDrive(controller_, array_);
    EXPECT_EQ(Sent(0x64), 1u);
    EXPECT_EQ(Sent(0x63), 1u);
    EXPECT_EQ(At(kPrimary), kOther);
    EXPECT_EQ(At(kSecondary), kNone);
}

}  // namespace
