#include "CONFIGMOD/operations/src/settings/PredictiveSpareRebuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "ConfigTestSupport.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "platform/src/WinErrors.h"

namespace {

// One command of the log: opcode and unit.
struct Sent {
    std::uint8_t opcode;
    std::uint16_t unit;
    bool operator==(const Sent&) const = default;
};

std::string Text(const std::vector<Sent>& sent) {
    std::string text;
    for (const Sent& s : sent)
        text += std::to_string(s.opcode) + "/" + std::to_string(s.unit) + " ";
    return text;
}

// Controller parameters byte 125 (bDriveConfigurationFlags) and the spare map places of the
// logical-drive configuration, as literal offsets.
constexpr std::size_t kDriveConfigurationFlags = 125;
constexpr std::size_t kBigSpareMap = 114;
constexpr std::size_t kExtendedSpareMapOffset = 252;

class SpareRebuildSwitch : public configtest::ControllerOnMachine {
protected:
    // The fixture with the switch on or off, RAID 0 volume 0 without spares while it is off
    // (volume 1, RAID 1, keeps the array's spare), reenumerated.
    void StartWith(const std::string& config, bool on, std::uint16_t maxPhysical) {
        Start(configtest::EditedConfig(config,
                                       [on](nlohmann::json& c) {
                                           c["parameters"]["predictiveSpareRebuild"]["enabled"] =
                                               on;
                                       }),
              32, maxPhysical);
        if (!on) {
            OnController("ctl", [](sim::Controller& c) {
                c.logicalDrives.at(0).geometry.spareDrives.clear();
            });
            Reenumerate();
        }
        machine_->Log().Clear();
        parametersBefore_ = Parameters();
    }
    std::vector<std::uint8_t> Parameters() {
        std::vector<std::uint8_t> bytes;
        machine_->Inspect([&](const sim::Hardware& hw) { bytes = hw.controllers[0]->parameters; });
        return bytes;
    }
    std::vector<std::uint16_t> Spares(std::uint16_t logicalDrive) {
        std::vector<std::uint16_t> spares;
        machine_->Inspect([&](const sim::Hardware& hw) {
            spares = hw.controllers[0]->logicalDrives.at(logicalDrive).geometry.spareDrives;
        });
        return spares;
    }
    // The BMIC commands that reached the controller.
    std::vector<Sent> Log() {
        std::vector<Sent> sent;
        for (const auto& r : machine_->Log().Records())
            if (r.bmicOpcode) sent.push_back({*r.bmicOpcode, r.bmicUnit});
        return sent;
    }
    // The spare map bytes of a logical drive's configuration as the controller answers it now.
    std::vector<std::uint8_t> SpareMapBytes(std::uint16_t logicalDrive, std::uint16_t maxPhysical) {
        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(logicalDrive);
        sense.SetBypassCache(true);
        Core::OperationReturn result;
        EXPECT_TRUE(ExecuteAndReport(sense, &Controller(), result));
        const std::span<const std::uint8_t> reply(sense.GetBytes(), sense.GetBufferSize());
        std::size_t at = kBigSpareMap, size = 16;
        if (maxPhysical > 128) {
            at = Common::GetLe16(reply, kExtendedSpareMapOffset);
            size = (maxPhysical + 7) / 8;
        }
        if (at + size > reply.size()) return {};
        return std::vector<std::uint8_t>(reply.begin() + at, reply.begin() + at + size);
    }
    std::uint16_t SpareIndex() {
        std::uint16_t index = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            index = hw.controllers[0]->logicalDrives.at(1).geometry.spareDrives.at(0);
        });
        return index;
    }

    std::vector<std::uint8_t> parametersBefore_;
};

TEST_F(SpareRebuildSwitch, TurningItOnWritesTheParametersThenTheRaid0SpareMaps) {
    for (const std::uint16_t maxPhysical : {std::uint16_t{128}, std::uint16_t{256}}) {
        SCOPED_TRACE(maxPhysical);
        StartWith(maxPhysical == 128 ? "spare-rebuild.json" : "spare-rebuild-256.json", false,
                  maxPhysical);
        // What the reads publish from the simulated controller.
        EXPECT_EQ("ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE",
                  controller_->GetAttributeString(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED));
        Core::OperationReturn result;
        Operations::TogglePredictiveSpareRebuild(Controller(), result);
        EXPECT_TRUE(result.IsSuccess());
        // Volume 1 is RAID 1 and volume 2 RAID 0 on a failed drive: neither is touched.
        EXPECT_EQ(Text({{0x64, 0}, {0x63, 0}, {0x50, 0}, {0x51, 0}}), Text(Log()));

        // The parameters differ from what was read only in the bit.
        std::vector<std::uint8_t> expected = parametersBefore_;
        expected[kDriveConfigurationFlags] |= 0x80;
        EXPECT_EQ(expected, Parameters());
        EXPECT_EQ(std::vector<std::uint16_t>{SpareIndex()}, Spares(0));
        const std::vector<std::uint8_t> map = SpareMapBytes(0, maxPhysical);
        ASSERT_EQ(maxPhysical == 128 ? 16u : 32u, map.size());
        std::vector<std::uint8_t> want(map.size(), 0);
        want[SpareIndex() / 8] = static_cast<std::uint8_t>(1u << (SpareIndex() % 8));
        EXPECT_EQ(want, map);

        Reenumerate();
        EXPECT_EQ(ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED,
                  controller_->GetAttributeString(ATTR_NAME_PREDICTIVE_SPARE_REBUILD));
    }
}

// The simulated controller offers the mode through feature page 2/1 and, without feature pages,
// through its identify data; the bit of its parameters says whether it is on.
TEST_F(SpareRebuildSwitch, TheControllerReadsSeeTheModeEitherWay) {
    for (const bool pages : {true, false}) {
        for (const bool supported : {true, false}) {
            SCOPED_TRACE(std::string(pages ? "pages" : "identify") +
                         (supported ? " supported" : " not supported"));
            Start(configtest::EditedConfig("spare-rebuild.json",
                                           [&](nlohmann::json& c) {
                                               c["featurePages"] = pages;
                                               auto& mode =
                                                   c["parameters"]["predictiveSpareRebuild"];
                                               mode["supported"] = supported;
                                               mode["enabled"] = true;
                                           }),
                  32, 128);
            EXPECT_EQ(
                supported ? "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE"
                          : "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_FALSE",
                controller_->GetAttributeString(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED));
            EXPECT_EQ(supported ? ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED : "",
                      controller_->GetAttributeString(ATTR_NAME_PREDICTIVE_SPARE_REBUILD));
            EXPECT_EQ(0x80, Parameters()[kDriveConfigurationFlags] & 0x80);
        }
    }
}

TEST_F(SpareRebuildSwitch, TurningItOffEmptiesTheRaid0MapsFirst) {
    StartWith("spare-rebuild.json", true, 128);
    ASSERT_EQ(ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED,
              controller_->GetAttributeString(ATTR_NAME_PREDICTIVE_SPARE_REBUILD));
    Core::OperationReturn result;
    Operations::DisablePredictiveSpareRebuild(Controller(), result);
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ(Text({{0x64, 0}, {0x50, 0}, {0x51, 0}, {0x63, 0}}), Text(Log()));
    EXPECT_TRUE(Spares(0).empty());
    EXPECT_FALSE(Spares(1).empty()) << "the RAID 1 volume keeps its spare";
    EXPECT_EQ(0, Parameters()[kDriveConfigurationFlags] & 0x80);

    // Already off: only the sense.
    machine_->Log().Clear();
    Operations::DisablePredictiveSpareRebuild(Controller(), result);
    EXPECT_EQ(Text({{0x64, 0}}), Text(Log()));
}

TEST_F(SpareRebuildSwitch, ARejectedParameterWriteSendsNoMap) {
    StartWith("spare-rebuild.json", false, 128);
    // The write does not reach the controller.
    machine_->Inject(sim::Fault::IoError(Platform::kErrorIoDevice).OnBmic(0x63));
    Core::OperationReturn result;
    Operations::TogglePredictiveSpareRebuild(Controller(), result);
    EXPECT_FALSE(result.IsSuccess());
    std::string attributes;
    for (auto it = result.AttributesBegin(); it != result.AttributesEnd(); ++it)
        attributes += it->first + "=" + it->second.ToString() + " ";
    EXPECT_TRUE(result.HasAttribute(ATTR_NAME_LOW_LEVEL_STATUS)) << attributes;
    EXPECT_EQ(Text({{0x64, 0}, {0x63, 0}}), Text(Log()));
    EXPECT_EQ(parametersBefore_, Parameters());
    EXPECT_TRUE(Spares(0).empty());

    // A result that failed before the call sends nothing at all.
    machine_->Log().Clear();
    Operations::TogglePredictiveSpareRebuild(Controller(), result);
    EXPECT_TRUE(Log().empty());
}

TEST_F(SpareRebuildSwitch, AMapWriteRejectedAtTheSecondDriveLeavesTheFirstAsLogged) {
    // Two RAID 0 volumes in the array: volume 1 becomes RAID 0 as well.
    Start(configtest::EditedConfig("spare-rebuild.json",
                                   [](nlohmann::json& c) { c["logicalDrives"][1]["raid"] = "0"; }),
          32, 128);
    OnController("ctl",
                 [](sim::Controller& c) { c.logicalDrives.at(0).geometry.spareDrives.clear(); });
    Reenumerate();
    const std::vector<std::uint16_t> spare = Spares(1);
    ASSERT_EQ(1u, spare.size());
    OnController("ctl",
                 [](sim::Controller& c) { c.logicalDrives.at(1).geometry.spareDrives.clear(); });
    machine_->Log().Clear();
    machine_->Inject(sim::Fault::Reject().OnBmic(0x51).After(1));

    Core::OperationReturn result;
    Operations::TogglePredictiveSpareRebuild(Controller(), result);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(Text({{0x64, 0}, {0x63, 0}, {0x50, 0}, {0x51, 0}, {0x50, 1}, {0x51, 1}}),
              Text(Log()));
    // Reread: the first volume took the map, the rejected one did not, and no rollback.
    EXPECT_EQ(spare, Spares(0));
    EXPECT_TRUE(Spares(1).empty());
    EXPECT_NE(0, Parameters()[kDriveConfigurationFlags] & 0x80);
}

// A configuration whose extended spare map would lie outside the reply gets no map and no 51h:
// the switch fails instead of writing past the buffer.
TEST_F(SpareRebuildSwitch, AMapThatDoesNotFitTheReplyFailsWithoutAWrite) {
    Start(configtest::EditedConfig("spare-rebuild-256.json",
                                   [](nlohmann::json& c) {
                                       c["overrides"] = {
                                           {"fields",
                                            {{{"structure", "LOGICAL_DRIVE_CONFIG"},
                                              {"field", "wOffsetToExtendedSpareAssignmentMap"},
                                              {"value", 65000}}}},
                                           {"featurePages", nlohmann::json::array()}};
                                   }),
          32, 256);
    machine_->Log().Clear();
    Core::OperationReturn result;
    Operations::TogglePredictiveSpareRebuild(Controller(), result);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(Text({{0x64, 0}, {0x63, 0}, {0x50, 0}}), Text(Log()));
}

TEST_F(SpareRebuildSwitch, AControllerWithoutArraysOnlyFlipsTheBit) {
    Start(configtest::EditedConfig("spare-rebuild.json",
                                   [](nlohmann::json& c) {
                                       c.erase("logicalDrives");
                                       c.erase("spares");
                                   }),
          32, 128);
    machine_->Log().Clear();
    Core::OperationReturn result;
    Operations::TogglePredictiveSpareRebuild(Controller(), result);
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ(Text({{0x64, 0}, {0x63, 0}}), Text(Log()));
}

}  // namespace
