// The controller-cache settings against a simulated controller: the split brought within the
// battery-backed limits, the array accelerator's split, selection, flags and bypass threshold, the
// cache flush and disable, the acceleration of an SSD array's volumes, and the change and end of
// an SSD-cache pair; each checked by what reached the controller and what it now holds.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "CONFIGMOD/operations/src/settings/CacheConfiguration.h"
#include "CONFIGMOD/operations/src/settings/CacheKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "SettingsTestSupport.h"

namespace cachetest {

namespace {

using settingstest::Arguments;
using settingstest::PageField;

constexpr std::size_t kMoreUnitFlagsAt = 26;
constexpr std::size_t kBypassLimitAt = 224;
// 4 GiB of cache in KiB, shifted by 7 to fit 16 bits.
constexpr int kTotalUnits = 32768;

// I/O bypass and its advanced writes offered (feature page 8/1).
nlohmann::json IoPage(int flags) {
    return PageField(8, 1, "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1", "bFlags", flags);
}

nlohmann::json UnbackedShare(int units) {
    return {{"structure", "CACHE_CONFIG_STATUS"},
            {"field", "wNonBatteryBackedMemorySize"},
            {"value", units}};
}

class CacheOnMachine : public settingstest::SettingsOnMachine {
protected:
    // The cache machine; unbacked: memory units no battery backs; cacheFor: volume 3 caches 2.
    void Begin(int unbacked = 0, bool paired = false, int ioFlags = 0x0A) {
        StartWith(
            {IoPage(ioFlags)},
            [&](nlohmann::json& c) {
                if (unbacked) c["overrides"]["fields"].push_back(UnbackedShare(unbacked));
                if (paired) c["logicalDrives"][3]["cacheFor"] = 2;
            },
            "cache.json");
    }
    Core::DevicePtr Volume(std::uint16_t number) {
        for (const auto& drive : Schema::FindLogicalDrives(controller_))
            if (Schema::GetDriveNumber(*drive) == number) return drive;
        return Core::DevicePtr();
    }
    Core::DevicePtr ArrayOf(std::uint16_t number) {
        return Schema::FindOwningArray(Volume(number));
    }
    template <class T>
    T Held(std::function<T(const sim::Controller&)> read) {
        T value{};
        machine_->Inspect([&](const sim::Hardware& hw) { value = read(*hw.controllers[0]); });
        return value;
    }
    std::uint8_t ReadPercent() {
        return Held<std::uint8_t>([](const sim::Controller& c) { return c.cacheReadPercent; });
    }
    // The machine's volumes (0-3) kept off the cache; the map's other bits are set whenever the
    // map is written.
    std::set<std::uint16_t> DisabledVolumes() {
        return Held<std::set<std::uint16_t>>([](const sim::Controller& c) {
            std::set<std::uint16_t> volumes;
            for (const std::uint16_t n : c.cacheDisabledVolumes)
                if (c.logicalDrives.count(n)) volumes.insert(n);
            return volumes;
        });
    }
    bool DisableFlag() {
        return Held<bool>([](const sim::Controller& c) { return c.cacheDisableFlag; });
    }
    std::uint8_t MoreUnitFlags(std::uint16_t number) {
        return Held<std::uint8_t>([&](const sim::Controller& c) {
            return c.logicalDrives.at(number).config.at(kMoreUnitFlagsAt);
        });
    }
    std::optional<sim::SsdCacheUnit> Pair(std::uint16_t cache) {
        return Held<std::optional<sim::SsdCacheUnit>>(
            [&](const sim::Controller& c) { return c.logicalDrives.at(cache).ssdCache; });
    }
    // The parameter of the last C0h sent.
    std::optional<std::uint32_t> CacheWriteParameter() {
        std::optional<std::uint32_t> parameter;
        for (const auto& r : machine_->Log().Records())
            if (r.bmicOpcode == 0xC0 && (r.bmicUnit & 0xFF) == 1) parameter = r.bmicParameter;
        return parameter;
    }
    void Refresh() {
        Reenumerate();
        machine_->Log().Clear();
    }
};

// ---- the split within the limits ----

// A write share above the backed maximum is cut to it; nothing is written while the cache is
// disabled or the share is within the limits.
TEST_F(CacheOnMachine, AdjustingTheSplitKeepsWritesWithinTheBackedMemory) {
    const struct {
        const char* what;
        int unbacked;
        bool disabled;
        const char* sent;
        int readAfter;
    } cases[] = {
        {"75 % written, half backed", kTotalUnits / 2, false, "C1 C0", 50},
        {"the same with the cache disabled", kTotalUnits / 2, true, "C1", 25},
        {"fully backed", 0, false, "C1", 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(c.unbacked);
        OnController("ctl", [&](sim::Controller& s) { s.cacheDisableFlag = c.disabled; });
        Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
        Operations::AdjustCacheRatioToLimits(controller_, Controller(), result);
        EXPECT_TRUE(result.IsSuccess());
        EXPECT_EQ(c.sent, Sent());
        EXPECT_EQ(c.readAfter, ReadPercent());
    }
}

// ---- the array accelerator ----

TEST_F(CacheOnMachine, AcceleratorSplitAndThreshold) {
    const struct {
        const char* what;
        int unbacked;
        Arguments arguments;
        const char* status;
        const char* reason;
        const char* sent;
        int readAfter;
    } cases[] = {
        {"read 25, as the controller holds it",
         0,
         {{ATTR_NAME_CACHE_RATIO_READ_PERCENT, "25"}},
         ATTR_VALUE_STATUS_SUCCESS,
         "",
         "C1",
         25},
        {"read 40 as the command line writes it",
         0,
         {{ATTR_NAME_CACHE_RATIO_READ_PERCENT, "40.000000"}},
         ATTR_VALUE_STATUS_SUCCESS,
         "",
         "C1 C0 C1",
         40},
        {"read 0 writes with all of it",
         0,
         {{ATTR_NAME_CACHE_RATIO_READ_PERCENT, "0"}},
         ATTR_VALUE_STATUS_SUCCESS,
         "",
         "C1 C0 C1",
         0},
        {"the ratio text, read percent absent",
         0,
         {{ATTR_NAME_CACHE_RATIO, "ATTR_VALUE_CACHE_RATIO_40_60"}},
         ATTR_VALUE_STATUS_SUCCESS,
         "",
         "C1 C0 C1",
         40},
        {"no-battery cache off with a quarter backed",
         kTotalUnits * 3 / 4,
         {{ATTR_NAME_CACHE_RATIO_READ_PERCENT, "50"},
          {ATTR_NAME_NO_BATTERY_WRITE_CACHE, ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED}},
         ATTR_VALUE_STATUS_FAILED,
         ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_CACHE_RATIO,
         "C1",
         25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(c.unbacked);
        const Core::OperationReturn result =
            Perform(New<Operations::WriteManageArrayAccelerator>(), c.arguments);
        EXPECT_EQ(c.status, result.GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(c.reason, result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
        EXPECT_EQ(c.sent, Sent());
        EXPECT_EQ(c.readAfter, ReadPercent());
    }

    // The threshold alone: the cache structure, which it leaves as it is, is not written back;
    // the parameter block is.
    Begin();
    Controller().SetAttributeFromString(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED,
                                        "ATTR_VALUE_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_"
                                        "SUPPORTED_TRUE");
    EXPECT_TRUE(Perform(New<Operations::WriteManageArrayAccelerator>(),
                        {{ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE, "65"}})
                    .IsSuccess());
    EXPECT_EQ("C1 64 63", Sent());
    EXPECT_EQ(65u, Common::GetLe32(Parameters(), kBypassLimitAt));
}

// The form as it opens asks for what the controller holds: the read share its sizes show (10 % of
// the cache, which the shares give only to a unit) and the logical drives it has on, a map whose
// bits past the last logical drive are clear; nothing is sent and the result says so. One drive
// taken off is a change.
TEST_F(CacheOnMachine, AcceleratorAsItOpensSendsNothing) {
    StartWith(
        {IoPage(0x0A)}, [](nlohmann::json& c) { c["cache"]["readPercent"] = 10; }, "cache.json");
    const auto perform = [&](std::vector<std::uint16_t> on) {
        auto op = New<Operations::WriteManageArrayAccelerator>();
        op->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_CACHE_RATIO_READ_PERCENT,
                         Core::AttributeValue(std::string("10")));
        for (const std::uint16_t n : on)
            op->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_UNIQUE_ID,
                             Volume(n)->GetAttribute(ATTR_NAME_UNIQUE_ID));
        machine_->Log().Clear();
        return controller_->PerformOperation(op);
    };
    const Core::OperationReturn same = perform({0, 1, 2, 3});
    EXPECT_TRUE(same.IsSuccess()) << Status(same);
    EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_SETTINGS", Core::WhatWasDoneLine(same));
    EXPECT_EQ("C1", Sent());
    const Core::OperationReturn fewer = perform({0, 1, 2});
    EXPECT_TRUE(fewer.IsSuccess()) << Status(fewer);
    EXPECT_FALSE(Core::IsNothingChanged(fewer));
    EXPECT_EQ("C1 C0 C1", Sent());
    EXPECT_EQ(std::set<std::uint16_t>{3}, DisabledVolumes());
    EXPECT_EQ(10, ReadPercent());
}

// Every argument is checked before the first command: a read share past 100 no longer wraps, a
// threshold outside 1-65 or an unknown flag sends nothing.
TEST_F(CacheOnMachine, AcceleratorArgumentsAreCheckedBeforeAnythingIsSent) {
    Begin();
    const std::pair<const char*, const char*> refused[] = {
        {ATTR_NAME_CACHE_RATIO_READ_PERCENT, "101"},
        {ATTR_NAME_CACHE_RATIO_READ_PERCENT, "-1"},
        {ATTR_NAME_CACHE_RATIO_READ_PERCENT, "half"},
        {ATTR_NAME_CACHE_RATIO_READ_PERCENT, "25.5"},
        {ATTR_NAME_CACHE_RATIO, "ATTR_VALUE_CACHE"},
        {ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE, "0"},
        {ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE, "66"},
        {ATTR_NAME_NO_BATTERY_WRITE_CACHE, "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_MAYBE"},
    };
    for (const auto& [name, value] : refused) {
        SCOPED_TRACE(std::string(name) + " " + value);
        const Core::OperationReturn result =
            Perform(New<Operations::WriteManageArrayAccelerator>(), {{name, value}});
        EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + name, Status(result));
        EXPECT_EQ("", Sent());
    }
}

// A split change is refused while SSD-cache volumes use the controller.
TEST_F(CacheOnMachine, NoSplitChangeBesideSsdCaching) {
    Begin(0, true);
    const Core::OperationReturn result = Perform(New<Operations::WriteManageArrayAccelerator>(),
                                                 {{ATTR_NAME_CACHE_RATIO_READ_PERCENT, "50"}});
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_AVAILABLE_WITH_ZLLUMBREL,
              result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_EQ("", Sent());
}

// The absolute selection keeps the named drives on and turns the other selectable ones off; a
// relative entry changes only its drive; nothing left on sets the disable flag.
TEST_F(CacheOnMachine, AcceleratorSelectionOfLogicalDrives) {
    Begin();
    using Op = Core::DeviceOperation;
    const auto perform = [&](std::vector<std::pair<Op::EnAction, std::uint16_t>> entries) {
        auto op = New<Operations::WriteManageArrayAccelerator>();
        for (const auto& [action, number] : entries)
            op->SetAttribute(action, ATTR_NAME_UNIQUE_ID,
                             Volume(number)->GetAttribute(ATTR_NAME_UNIQUE_ID));
        const Core::OperationReturn result = controller_->PerformOperation(op);
        Refresh();
        return result.IsSuccess();
    };
    const auto enabled = [&] {
        std::string on;
        for (std::uint16_t n = 0; n < 4; ++n)
            if (Volume(n)->AttributeEquals(ATTR_NAME_ARRAY_ACCELERATOR,
                                           ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED))
                on += std::to_string(n);
        return on;
    };
    ASSERT_EQ("0123", enabled());
    ASSERT_TRUE(perform({{Op::ACTION_ABSOLUTE, 1}}));
    EXPECT_EQ("1", enabled());
    EXPECT_FALSE(DisableFlag());
    ASSERT_TRUE(perform({{Op::ACTION_RELATIVE_ON, 2}}));
    EXPECT_EQ("12", enabled());
    ASSERT_TRUE(perform({{Op::ACTION_RELATIVE_OFF, 1}}));
    EXPECT_EQ("2", enabled());
    ASSERT_TRUE(perform({{Op::ACTION_SECOND_GROUP, 2}}));
    EXPECT_EQ("", enabled());
    EXPECT_TRUE(DisableFlag());
}

// ---- flush and disable ----

TEST_F(CacheOnMachine, FlushOrDisableTheCache) {
    const auto flushData = [&] {
        return Held<std::vector<std::uint8_t>>(
            [](const sim::Controller& c) { return c.lastCacheFlush; });
    };
    Begin();
    EXPECT_TRUE(Perform(New<Operations::WriteFlushDisableCache>(),
                        {{ATTR_NAME_CACHE_FLAG, ATTR_VALUE_CACHE_FLAG_FLUSH}})
                    .IsSuccess());
    EXPECT_EQ("C2", Sent());
    EXPECT_EQ(std::vector<std::uint8_t>(512, 0), flushData());
    Refresh();
    EXPECT_TRUE(controller_->IsAttributeFalse(ATTR_NAME_CACHE_DISABLED));

    EXPECT_TRUE(Perform(New<Operations::WriteFlushDisableCache>(),
                        {{ATTR_NAME_CACHE_FLAG, ATTR_VALUE_CACHE_FLAG_DISABLE}})
                    .IsSuccess());
    std::vector<std::uint8_t> expected(512, 0);
    expected[0] = 1;
    EXPECT_EQ(expected, flushData());
    Refresh();
    EXPECT_TRUE(controller_->IsAttributeTrue(ATTR_NAME_CACHE_DISABLED));

    // A missing flag, and an unknown one (it used to flush), send nothing.
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_MISSING) + " " + ATTR_NAME_CACHE_FLAG,
              Status(Perform(New<Operations::WriteFlushDisableCache>(), {})));
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_CACHE_FLAG,
              Status(Perform(New<Operations::WriteFlushDisableCache>(),
                             {{ATTR_NAME_CACHE_FLAG, "ATTR_VALUE_CACHE_FLAG_PURGE"}})));
    EXPECT_EQ("", Sent());
}

TEST(FlushDisableCacheFilter, SoftwareRaidNeedsItsCacheBoard) {
    const struct {
        const char* board;  // null: absent
        const char* answer;
    } cases[] = {
        {nullptr, "available"},
        {"ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE", "available"},
        {"ATTR_VALUE_CACHE_BOARD_PRESENT_FALSE",
         ATTR_VALUE_UNAVAILABLE_REASON_CACHE_OPERATIONS_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        configtest::Tree tree;
        configtest::Set(tree.controller,
                        {{ATTR_NAME_IS_SOFTWARE_RAID, "ATTR_VALUE_IS_SOFTWARE_RAID_TRUE"}});
        if (c.board) configtest::Set(tree.controller, {{ATTR_NAME_CACHE_BOARD_PRESENT, c.board}});
        Operations::WriteFlushDisableCache op;
        EXPECT_EQ(c.answer, configtest::Reason(op.pFilterImpl()->Apply(tree.controller)))
            << (c.board ? c.board : "absent");
    }
}

// ---- logical-drive acceleration ----

// Independent to the accelerated I/O path: the cache configuration first (the array's volumes
// off the cache), then each volume's configuration with the bypass bits; and back.
TEST_F(CacheOnMachine, AcceleratedIoPathAndBack) {
    for (const int ioFlags : {0x0A, 0x02}) {
        SCOPED_TRACE(ioFlags);
        const std::uint8_t mask = ioFlags == 0x0A ? 0x28 : 0x08;
        Begin(0, false, ioFlags);
        ASSERT_EQ(ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT,
                  ArrayOf(0)->GetAttributeString(ATTR_NAME_ACCELERATION_MODE));
        EXPECT_TRUE(Perform(New<Operations::WriteManageLogicalDriveAcceleration>(),
                            {{ATTR_NAME_ACCELERATION_MODE,
                              ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH}},
                            ArrayOf(0))
                        .IsSuccess());
        EXPECT_EQ("50 50 C1 C0 50 51 50 51", Sent());
        EXPECT_EQ((std::set<std::uint16_t>{0, 1}), DisabledVolumes());
        EXPECT_EQ(mask, MoreUnitFlags(0) & 0x28);
        EXPECT_EQ(mask, MoreUnitFlags(1) & 0x28);
        Refresh();
        EXPECT_EQ(ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH,
                  ArrayOf(0)->GetAttributeString(ATTR_NAME_ACCELERATION_MODE));

        EXPECT_TRUE(
            Perform(New<Operations::WriteManageLogicalDriveAcceleration>(),
                    {{ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT},
                     {ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED}},
                    ArrayOf(0))
                .IsSuccess());
        EXPECT_EQ("50 50 50 51 50 51 C1 C0 C1", Sent());
        EXPECT_EQ(0, MoreUnitFlags(0) & 0x28);
        EXPECT_TRUE(DisabledVolumes().empty());
        Refresh();
        EXPECT_EQ(ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT,
                  ArrayOf(0)->GetAttributeString(ATTR_NAME_ACCELERATION_MODE));
    }
}

// A request for how the array's drives are accelerated already sends nothing and says so:
// independent with the controller cache they have, the I/O path they take (each drive's
// configuration read in the write first). Independent with the cache turned off is a change.
TEST_F(CacheOnMachine, AccelerationTheDrivesHaveSendsNothing) {
    Begin();
    const struct {
        const char* what;
        Arguments arguments;
        const char* sent;
    } steps[] = {
        {"independent, the cache on as it is",
         {{ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT},
          {ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED}},
         "50 50 C1"},
        {"independent, the cache off",
         {{ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT},
          {ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED}},
         "50 50 C1 C0 C1"},
        {"independent, the cache off again",
         {{ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT},
          {ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED}},
         "50 50 C1"},
        {"the I/O path",
         {{ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH}},
         "50 50 C1 50 51 50 51"},
        {"the I/O path again",
         {{ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH}},
         "50 50"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        Refresh();
        const Core::OperationReturn result = Perform(
            New<Operations::WriteManageLogicalDriveAcceleration>(), step.arguments, ArrayOf(0));
        EXPECT_TRUE(result.IsSuccess()) << Status(result);
        EXPECT_EQ(step.sent, Sent());
        EXPECT_EQ(std::string(step.sent).find("C0") == std::string::npos &&
                      std::string(step.sent).find("51") == std::string::npos,
                  Core::IsNothingChanged(result));
    }
    EXPECT_EQ((std::set<std::uint16_t>{0, 1}), DisabledVolumes());
}

// A write refused at any command of the switch to the I/O path is reported, and the volumes and
// the cache map are left as they were.
TEST_F(CacheOnMachine, AFailedSwitchToTheIoPathPutsEverythingBack) {
    const struct {
        const char* what;
        int opcode;
        int after;
    } cases[] = {{"cache map", 0xC0, 0}, {"first volume", 0x51, 0}, {"second volume", 0x51, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json config = nlohmann::json::parse(configtest::ConfigText("cache.json"));
        config["controllers"][0]["overrides"]["featurePages"].push_back(IoPage(0x0A));
        config["faults"] = {
            {{"controller", "ctl"}, {"bmic", c.opcode}, {"after", c.after}, {"action", "error"}}};
        Start(config.dump(), 32, 128);
        machine_->Log().Clear();
        const Core::OperationReturn result = Perform(
            New<Operations::WriteManageLogicalDriveAcceleration>(),
            {{ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH}},
            ArrayOf(0));
        EXPECT_FALSE(result.IsSuccess());
        EXPECT_EQ(0, MoreUnitFlags(0) & 0x28);
        EXPECT_EQ(0, MoreUnitFlags(1) & 0x28);
        EXPECT_TRUE(DisabledVolumes().empty()) << Sent();
        Refresh();
        EXPECT_EQ(ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT,
                  ArrayOf(0)->GetAttributeString(ATTR_NAME_ACCELERATION_MODE));
    }
}

// A missing or unknown mode (a missing one used to toggle) and an array with a cached primary
// (its pair would have been destroyed, losing dirty data) send nothing.
TEST_F(CacheOnMachine, AccelerationRefusals) {
    Begin(0, true);
    const struct {
        const char* what;
        std::uint16_t volume;
        Arguments arguments;
        const char* status;
    } cases[] = {
        {"no mode", 0, {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING},
        {"unknown mode",
         0,
         {{ATTR_NAME_ACCELERATION_MODE, "ATTR_VALUE_ACCELERATION_MODE_FAST"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        {"cached primary",
         2,
         {{ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH}},
         ATTR_VALUE_STATUS_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Core::OperationReturn result = Perform(
            New<Operations::WriteManageLogicalDriveAcceleration>(), c.arguments, ArrayOf(c.volume));
        EXPECT_EQ(c.status, result.GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ("", Sent());
    }
    EXPECT_TRUE(Pair(3).has_value());
}

// The cache structure's disabled map: legacy (fixed length 9) or extended, the offset the
// device states used only where the map fits.
TEST(AcceleratorMap, LegacyAndExtendedPlaces) {
    const struct {
        const char* what;
        std::uint32_t fixedLength;
        std::uint16_t offset;
        bool written;
        std::uint16_t offsetAfter;
    } cases[] = {
        {"legacy, offset inside", 9, 300, true, 0},
        {"legacy, offset past the end", 9, 600, true, 600},
        {"extended", 512, 400, true, 400},
        {"extended past the end", 512, 510, false, 510},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Operations::CacheStatusBuffer status(std::uint64_t{512});
        const std::span<std::uint8_t> bytes(status.Bytes(), status.ByteSize());
        Common::PutLe32(bytes, 0, 0x12345678);
        Common::PutLe16(bytes, 9, c.offset);
        Common::PutLe16(bytes, 20, 64);  // 64 volumes: 8 map bytes
        Common::PutLe32(bytes, 24, c.fixedLength);
        const std::vector<std::uint8_t> before(bytes.begin(), bytes.end());
        LogicalDriveMap enabled(64);
        enabled.SetBit(1);
        EXPECT_EQ(c.written, Operations::WriteAcceleratorMap(status, enabled));
        EXPECT_EQ(c.offsetAfter, Common::GetLe16(bytes, 9));
        if (!c.written) {
            EXPECT_EQ(before, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            continue;
        }
        EXPECT_EQ(0, bytes[8]) << "one volume stays on";
        if (c.fixedLength == 9) {
            EXPECT_EQ(0xFFFFFFFDu, Common::GetLe32(bytes, 0));
        } else {
            EXPECT_EQ(0u, Common::GetLe32(bytes, 0));
            EXPECT_EQ(0xFD, bytes[c.offset]);
            EXPECT_EQ(0xFF, bytes[c.offset + 7]);
        }
    }
    // Nothing on: the disable flag, every bit of the map set.
    Operations::CacheStatusBuffer status(std::uint64_t{512});
    Common::PutLe32(std::span<std::uint8_t>(status.Bytes(), 512), 24, 9);
    ASSERT_TRUE(Operations::WriteAcceleratorMap(status, LogicalDriveMap(32)));
    EXPECT_EQ(1, status.Bytes()[8]);
    EXPECT_EQ(0xFFFFFFFFu, Common::GetLe32(std::span<std::uint8_t>(status.Bytes(), 512), 0));
}

// ---- SSD caching ----

// Volume 3 caches volume 2. A change on either names the cache volume with the primary in the
// buffer; limits up to 64 are written, 65 is refused before anything is sent.
TEST_F(CacheOnMachine, SsdCachingPolicyAndLimits) {
    Begin(0, true);
    ASSERT_EQ(ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN,
              Volume(2)->GetAttributeString(ATTR_NAME_CACHING_ASSOCIATION));
    for (const std::uint16_t on : {2, 3}) {
        SCOPED_TRACE(on);
        machine_->Log().Clear();
        const Core::OperationReturn result =
            Perform(New<Operations::WriteManageSSDCaching>(),
                    {{ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK},
                     {ATTR_NAME_MAX_LU_WRITE_COMMANDS, "64"},
                     {ATTR_NAME_MAX_LU_READ_COMMANDS, on == 2 ? "5" : "0"}},
                    Volume(on));
        ASSERT_TRUE(result.IsSuccess()) << simtest::LogText(*machine_);
        EXPECT_EQ("50 C1 C0", Sent());
        EXPECT_EQ((5u << 16) | 3u, CacheWriteParameter());
        const auto pair = Pair(3);
        ASSERT_TRUE(pair.has_value());
        EXPECT_EQ(3, pair->writePolicy);
        EXPECT_EQ(64, pair->maxWriteCommands);
        EXPECT_EQ(on == 2 ? 5 : 0, pair->maxReadCommands);
    }
    for (const auto& [name, value] :
         {std::pair{ATTR_NAME_MAX_LU_WRITE_COMMANDS, "65"},
          std::pair{ATTR_NAME_MAX_LU_READ_COMMANDS, "300"},
          std::pair{ATTR_NAME_CACHE_WRITE_POLICY, "ATTR_VALUE_CACHE_WRITE_POLICY_LATER"}}) {
        SCOPED_TRACE(value);
        machine_->Log().Clear();
        EXPECT_EQ(
            std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + name,
            Status(Perform(New<Operations::WriteManageSSDCaching>(), {{name, value}}, Volume(2))));
        EXPECT_EQ("", Sent());
    }
    // A volume in no pair: failed, no argument named, nothing written.
    machine_->Log().Clear();
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_FAILED) + " ",
              Status(Perform(New<Operations::WriteManageSSDCaching>(), {}, Volume(0))));
    EXPECT_EQ("50", Sent());
}

// The pair's settings start from what the controller holds, read afresh (the tree does not show
// the command limits): the form opens at them, a value not given stays as it is, and asking for
// what the pair holds sends nothing and says so.
TEST_F(CacheOnMachine, SsdCachingKeepsWhatIsNotAskedForAndSendsNothingForWhatItHolds) {
    Begin(0, true);
    const auto held = [&] {
        const auto pair = Pair(3);
        return pair ? std::to_string(pair->writePolicy) + " " +
                          std::to_string(pair->maxWriteCommands) + " " +
                          std::to_string(pair->maxReadCommands)
                    : std::string("no pair");
    };
    ASSERT_TRUE(
        Perform(New<Operations::WriteManageSSDCaching>(),
                {{ATTR_NAME_MAX_LU_WRITE_COMMANDS, "8"}, {ATTR_NAME_MAX_LU_READ_COMMANDS, "5"}},
                Volume(2))
            .IsSuccess());
    EXPECT_EQ("2 8 5", held());

    // The limits the form opens at: what the controller holds, each its class's current value.
    Operations::WriteManageSSDCaching form;
    const nlohmann::json capability = settingstest::CapabilityJson(*form.GetCapability(Volume(3)));
    std::map<std::string, std::string> current;
    for (const auto& node : capability["children"]) {
        const std::string name = node.value("ATTR_NAME_ATTRIBUTE_NAME", "");
        for (const auto& instance : node["children"])
            if (instance.value("ATTR_NAME_CURRENT_VALUE", "") == "ATTR_VALUE_CURRENT_VALUE_TRUE")
                current[name] = instance.value(name, "");
    }
    EXPECT_EQ("8", current[ATTR_NAME_MAX_LU_WRITE_COMMANDS]) << capability.dump();
    EXPECT_EQ("5", current[ATTR_NAME_MAX_LU_READ_COMMANDS]) << capability.dump();

    const struct {
        const char* what;
        settingstest::Arguments arguments;
        bool sends;
        const char* after;
    } steps[] = {
        {"the values held",
         {{ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH},
          {ATTR_NAME_MAX_LU_WRITE_COMMANDS, "8"},
          {ATTR_NAME_MAX_LU_READ_COMMANDS, "5"}},
         false,
         "2 8 5"},
        {"nothing given", {}, false, "2 8 5"},
        {"the policy alone",
         {{ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK}},
         true,
         "3 8 5"},
        {"one limit alone", {{ATTR_NAME_MAX_LU_READ_COMMANDS, "0"}}, true, "3 8 0"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        machine_->Log().Clear();
        const Core::OperationReturn result =
            Perform(New<Operations::WriteManageSSDCaching>(), step.arguments, Volume(2));
        ASSERT_TRUE(result.IsSuccess()) << Status(result);
        EXPECT_EQ(step.sends ? "50 C1 C0" : "50 C1", Sent());
        EXPECT_EQ(step.sends ? "" : "STR_NOTE_NOTHING_CHANGED_SSD_CACHING",
                  Core::WhatWasDoneLine(result));
        EXPECT_EQ(step.after, held());
    }
}

// Deleting the caching ends the pair, safely unless forced is asked for; the next discovery shows
// neither volume in a pair. A volume without a cache volume is refused (it destroyed volume 0).
TEST_F(CacheOnMachine, DeletingTheCachingEndsThePair) {
    const struct {
        const char* type;  // null: not given
        std::uint32_t sub;
    } cases[] = {{nullptr, 3},
                 {ATTR_VALUE_CACHE_DESTROY_TYPE_SAFE, 3},
                 {ATTR_VALUE_CACHE_DESTROY_TYPE_FORCED, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "default");
        Begin(0, true);
        Arguments arguments;
        if (c.type) arguments.push_back({ATTR_NAME_CACHE_DESTROY_TYPE, c.type});
        ASSERT_TRUE(
            Perform(New<Operations::WriteDeleteSSDCaching>(), arguments, Volume(2)).IsSuccess());
        EXPECT_EQ("C0", Sent());
        EXPECT_EQ((c.sub << 16) | 3u, CacheWriteParameter());
        Refresh();
        for (const std::uint16_t n : {2, 3})
            EXPECT_EQ(ATTR_VALUE_CACHING_ASSOCIATION_NONE,
                      Volume(n)->GetAttributeString(ATTR_NAME_CACHING_ASSOCIATION));
    }
    Begin(0, true);
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_CACHE_LUN,
              Status(Perform(New<Operations::WriteDeleteSSDCaching>(), {}, Volume(0))));
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_CACHE_DESTROY_TYPE,
              Status(Perform(New<Operations::WriteDeleteSSDCaching>(),
                             {{ATTR_NAME_CACHE_DESTROY_TYPE, "ATTR_VALUE_CACHE_DESTROY_TYPE_SOON"}},
                             Volume(2))));
    EXPECT_EQ("", Sent());
    EXPECT_TRUE(Pair(3).has_value());
}

TEST(SsdCachingFilters, WriteBackPairsAndVersionOne) {
    const struct {
        const char* policy;
        const char* state;
        const char* answer;
    } deletes[] = {
        {ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK, ATTR_VALUE_LU_CACHE_STATE_GOOD,
         ATTR_VALUE_UNAVAILABLE_REASON_CACHE_IS_WRITEBACK},
        {ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK, ATTR_VALUE_LU_CACHE_STATE_PAIR_FAIL_AT_POWERUP,
         "available"},
        {ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK, ATTR_VALUE_LU_CACHE_STATE_CACHE_LUN_OFFLINE,
         "available"},
        {ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH, ATTR_VALUE_LU_CACHE_STATE_GOOD, "available"},
    };
    for (const auto& c : deletes) {
        configtest::Tree tree;
        const Core::DevicePtr drive =
            tree.AddLogicalDrive(tree.AddArray(0), 2,
                                 {{ATTR_NAME_CACHE_LUN, "3"},
                                  {ATTR_NAME_CACHE_WRITE_POLICY, c.policy},
                                  {ATTR_NAME_LU_CACHE_STATE, c.state}});
        Operations::WriteDeleteSSDCaching op;
        EXPECT_EQ(c.answer, configtest::Reason(op.pFilterImpl()->Apply(drive)))
            << c.policy << " " << c.state;
    }
    configtest::Tree tree;
    configtest::Set(tree.controller, {{ATTR_NAME_SSD_CACHING_VERSION, "1"}});
    const Core::DevicePtr drive = tree.AddLogicalDrive(
        tree.AddArray(0), 2,
        {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN},
         {ATTR_NAME_LU_CACHE_STATE, ATTR_VALUE_LU_CACHE_STATE_GOOD}});
    Operations::WriteManageSSDCaching manage;
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
              configtest::Reason(manage.pFilterImpl()->Apply(drive)));
    const auto capability = manage.GetCapability(drive);
    EXPECT_EQ(1, settingstest::CapabilityJson(*capability)["children"][0]["children"].size());
}

// The accelerator's capability: the read share offered beside a battery and no split cache, its
// default held at the minimum read share; the selectable drives with their state; the flags.
TEST(AcceleratorCapability, OffersWhatTheControllerAllows) {
    configtest::Tree tree;
    configtest::Set(
        tree.controller,
        {{ATTR_NAME_HAS_SPLITCACHE, ATTR_VALUE_HAS_SPLITCACHE_FALSE},
         {ATTR_NAME_CACHE_OPERATIONS_SUPPORTED, "ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_TRUE"},
         {ATTR_NAME_CACHE_DISABLED, "ATTR_VALUE_CACHE_DISABLED_FALSE"},
         {ATTR_NAME_BATTERY_PACK_COUNT, "1"},
         {ATTR_NAME_CACHE_SIZE_TOTAL, "1000"},
         {ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC, "250"},
         {ATTR_NAME_CACHE_RATIO, "ATTR_VALUE_CACHE_RATIO_40_60"},
         {ATTR_NAME_DEFAULT_CACHE_RATIO, "ATTR_VALUE_CACHE_RATIO_10_90"},
         {ATTR_NAME_WAIT_FOR_CACHE_ROOM, ATTR_VALUE_WAIT_FOR_CACHE_ROOM_TRUE}});
    const Core::DevicePtr array = tree.AddArray(0);
    const auto drive = [&](std::uint16_t n, const char* type, const char* accelerator) {
        tree.AddLogicalDrive(array, n,
                             {{ATTR_NAME_DRIVE_NUMBER, std::to_string(n)},
                              {ATTR_NAME_UNIQUE_ID, "LD" + std::to_string(n)},
                              {ATTR_NAME_LOGICAL_DRIVE_TYPE, type},
                              {ATTR_NAME_ARRAY_ACCELERATOR, accelerator}});
    };
    drive(0, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED);
    drive(1, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED);
    drive(2, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED);
    Operations::WriteManageArrayAccelerator op;
    const nlohmann::json classes =
        settingstest::CapabilityJson(*op.GetCapability(tree.controller))["children"];
    ASSERT_EQ(3u, classes.size()) << classes.dump(1);
    const nlohmann::json& read = classes[0];
    EXPECT_EQ(ATTR_NAME_CACHE_RATIO_READ_PERCENT, read[ATTR_NAME_ATTRIBUTE_NAME]);
    // Three quarters backed: at least 25 % reads; the default of 10 is raised to it.
    EXPECT_EQ("40", read["children"][0][ATTR_NAME_CACHE_RATIO_READ_PERCENT]);
    EXPECT_EQ("25", read["children"][1][ATTR_NAME_CACHE_RATIO_READ_PERCENT]);
    EXPECT_EQ(75.0, std::stod(read[ATTR_NAME_WRITE_CACHE_RATIO_MAXIMUM_VALUE].get<std::string>()));
    const nlohmann::json& drives = classes[1];
    ASSERT_EQ(2u, drives["children"].size()) << "the cache volume is not offered";
    EXPECT_EQ("LD0", drives["children"][0][ATTR_NAME_UNIQUE_ID]);
    EXPECT_EQ(ATTR_NAME_WAIT_FOR_CACHE_ROOM, classes[2][ATTR_NAME_ATTRIBUTE_NAME]);

    // Without a battery (and no-battery write cache off) the split is not offered.
    configtest::Set(tree.controller, {{ATTR_NAME_BATTERY_PACK_COUNT, "0"}});
    EXPECT_EQ(ATTR_NAME_UNIQUE_ID, settingstest::CapabilityJson(*op.GetCapability(
                                       tree.controller))["children"][0][ATTR_NAME_ATTRIBUTE_NAME]);
}

TEST(AcceleratorFilter, NeedsACacheableVolume) {
    const struct {
        const char* what;
        const char* type;
        const char* accelerator;  // ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR
        const char* status;
        const char* answer;
    } cases[] = {
        {"a data volume", ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, "", ATTR_VALUE_STATUS_OK,
         "available"},
        {"only I/O bypass", ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA,
         ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS, ATTR_VALUE_STATUS_OK,
         ATTR_VALUE_UNAVAILABLE_REASON_BRISKLANE_ENABLED},
        {"only a cache volume", ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE, "", ATTR_VALUE_STATUS_OK,
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE},
        {"misconnected", ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, "",
         ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED,
         ATTR_VALUE_UNAVAILABLE_REASON_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        configtest::Tree tree;
        configtest::Set(tree.controller, {{ATTR_NAME_CACHE_OPERATIONS_SUPPORTED,
                                           "ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_TRUE"},
                                          {ATTR_NAME_LOGICAL_DRIVE_COUNT, "1"}});
        tree.AddPhysicalDrive(0, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
        const Core::DevicePtr drive = tree.AddLogicalDrive(tree.AddArray(0), 0,
                                                           {{ATTR_NAME_DRIVE_NUMBER, "0"},
                                                            {ATTR_NAME_LOGICAL_DRIVE_TYPE, c.type},
                                                            {ATTR_NAME_STATUS, c.status}});
        if (*c.accelerator)
            configtest::Set(drive, {{ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, c.accelerator}});
        Operations::WriteManageArrayAccelerator op;
        EXPECT_EQ(c.answer, configtest::Reason(op.pFilterImpl()->Apply(tree.controller)));
    }
}

// The acceleration capability offers the switch away from the present mode, the cache choice
// only when leaving the I/O path; the filter wants I/O bypass and an SSD array.
TEST(AccelerationCapabilityAndFilter, OffersTheOtherModeOnSsdArrays) {
    configtest::Tree tree;
    const Core::DevicePtr array = tree.AddArray(
        0, {{ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH},
            {ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS_SSD},
            {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
    Operations::WriteManageLogicalDriveAcceleration op;
    nlohmann::json classes = settingstest::CapabilityJson(*op.GetCapability(array))["children"];
    ASSERT_EQ(2u, classes.size());
    EXPECT_EQ(ATTR_NAME_ARRAY_ACCELERATOR, classes[0][ATTR_NAME_ATTRIBUTE_NAME]);
    EXPECT_EQ(ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT,
              classes[1]["children"][0][ATTR_NAME_ACCELERATION_MODE]);
    configtest::Set(array,
                    {{ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT}});
    classes = settingstest::CapabilityJson(*op.GetCapability(array))["children"];
    ASSERT_EQ(1u, classes.size());
    EXPECT_EQ(ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH,
              classes[0]["children"][0][ATTR_NAME_ACCELERATION_MODE]);

    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(op.pFilterImpl()->Apply(array)));
    configtest::Set(tree.controller,
                    {{ATTR_NAME_IO_BYPASS_SUPPORTED, ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE}});
    EXPECT_EQ("available", configtest::Reason(op.pFilterImpl()->Apply(array)));
    configtest::Set(array, {{ATTR_NAME_INTERFACE, "ATTR_VALUE_INTERFACE_SAS_HDD"}});
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_TO_HDD_ARRAYS,
              configtest::Reason(op.pFilterImpl()->Apply(array)));
}

}  // namespace

}  // namespace cachetest
