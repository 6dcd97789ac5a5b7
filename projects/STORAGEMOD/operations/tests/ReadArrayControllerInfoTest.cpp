// The controller information read over a simulated controller: the commands of one pass in order,
// the controller state, the identity attributes, and the identify-data and logical-drive tests
// that steer the pass.

#include "STORAGEMOD/operations/src/reads/ReadArrayControllerInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/status/CommandStatus.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/tests/ControllerReadFixture.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/ReenumerateContext.h"
#include "platform/src/WinErrors.h"
#include "sim/src/Faults.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using controllertest::kPervan;
constexpr char kPortell[] = "ATTR_VALUE_CONTROLLER_NAME_PORTELL_001";

// One controller with PERVAN_001's identity; `more` adds keys to it.
std::string Machine(const std::string& more = "") {
    return R"({"controllers": [{"id": "ctl", "slot": 2, "model": "ZK RA-420", "serial": "ZKT01",
        "firmware": "2.10", "cache": {"mib": 2048},
        "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100",
                "address": "0000:02:00.0"})" +
           (more.empty() ? std::string() : ", " + more) + "}]}";
}

class ControllerRead : public simtest::SimCommandTest {
protected:
    // A machine for the controller (replacing the one of an earlier Start) and a controller
    // device below a root, named as discovery names it.
    void Start(const std::string& more = "", const char* name = kPervan) {
        scope_.reset();
        machine_.reset();
        LoadConfig(Machine(more));
        root_ = Schema::ModRoot::Create();
        controller_ = Common::shared_ptr<Core::Device>(
            new Schema::ArrayController(AdapterAddress("ctl"), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        if (name) Controller().SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME, name);
    }
    Schema::ArrayController& Controller() {
        return static_cast<Schema::ArrayController&>(*controller_);
    }
    // One pass; phase 2 is the register-write phase.
    Core::OperationReturn Read(int phase = 1) {
        mark_ = machine_->Log().Mark();
        Operations::ReadArrayControllerInfo operation;
        operation.SetReenumerateContext(
            Common::shared_ptr<Core::ReenumerateContext>(new Core::ReenumerateContext(phase)));
        return operation.visit(Controller());
    }
    // The BMIC opcodes the last pass sent, in order; a read that first asks for its size and then
    // reads again counts once.
    std::vector<int> Sent() const {
        std::vector<int> opcodes;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_))
            if (r.bmicOpcode && (opcodes.empty() || opcodes.back() != *r.bmicOpcode))
                opcodes.push_back(*r.bmicOpcode);
        return opcodes;
    }
    std::string Attr(const char* name) { return Controller().GetAttributeString(name); }
    void Override(const char* structure, const char* field, std::uint64_t value) {
        OnController("ctl",
                     [&](sim::Controller& c) { c.overrides.SetField(structure, field, value); });
    }

    Common::shared_ptr<Core::Device> root_;
    Common::shared_ptr<Core::Device> controller_;
    std::uint64_t mark_ = 0;
};

TEST_F(ControllerRead, AHealthyControllerWithoutLogicalDrivesIsReadWhole) {
    Start();
    Controller().SetAttributeFromString(ATTR_NAME_CONTROLLER_STATE, "left from before");
    const Core::OperationReturn result = Read();
    EXPECT_TRUE(result.IsSuccess());
    // 66h twice: the mode publisher's port survey, then the subsystem read; EDh and EEh read the
    // board power and the power modes; then the I2C read of the management interfaces and the
    // debug-token count.
    EXPECT_EQ((std::vector<int>{0x11, 0x61, 0x59, 0x66, 0xED, 0xEE, 0x66, 0xC1, 0x64, 0x70, 0x72,
                                0x80, 0x7B}),
              Sent());
    const auto records = machine_->Log().Since(mark_);
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
    for (const auto& r : records) {
        if (r.bmicOpcode == 0x61) {
            EXPECT_EQ(0xFFFF0000u, r.bmicParameter);
        }
    }

    EXPECT_EQ(ATTR_VALUE_STATUS_OK, Attr(ATTR_NAME_STATUS));
    EXPECT_FALSE(Controller().HasAttribute(ATTR_NAME_CONTROLLER_STATE));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
              Attr(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_OEM_ID_VANTOR, Attr(ATTR_NAME_CONTROLLER_OEM_ID));
    EXPECT_EQ(ATTR_VALUE_ADAPTER_TYPE_QUORVEX, Attr(ATTR_NAME_ADAPTER_TYPE));
    EXPECT_EQ("ZKT     ", Attr(ATTR_NAME_CONTROLLER_VENDOR_ID)) << "not trimmed";
    EXPECT_EQ("ZK RA-420       ", Attr(ATTR_NAME_CONTROLLER_PRODUCT_ID));
    EXPECT_EQ("Quorvex RA-501i", Attr(ATTR_NAME_MARKETING_NAME));
    // The frame's own attributes of a healthy, idle controller.
    EXPECT_EQ(ATTR_VALUE_PMS_RUNNING_FALSE, Attr(ATTR_NAME_PMS_RUNNING));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_OK,
              Attr(ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS));
    EXPECT_EQ(ATTR_VALUE_SENSE_SUPPORT_RAID_MIGRATION_TRUE,
              Attr(ATTR_NAME_SENSE_SUPPORT_RAID_MIGRATION));
    EXPECT_EQ(2048u * 1024, Controller().GetTransformationCacheSize());
    EXPECT_FALSE(Controller().HasAttribute(ATTR_NAME_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE));
    EXPECT_TRUE(Controller().HasAttribute(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED));
}

TEST_F(ControllerRead, ARejectedSubsystemReadStopsTheLaterReadsAndMarksTheController) {
    Start();
    machine_->Inject(sim::Fault::Reject().OnBmic(0x66));
    const Core::OperationReturn result = Read();
    EXPECT_FALSE(result.IsSuccess());
    // The management-interface reads report into a result of their own.
    EXPECT_EQ((std::vector<int>{0x11, 0x61, 0x59, 0x66, 0xED, 0xEE, 0x66, 0x80}), Sent());
    EXPECT_EQ(ATTR_VALUE_STATUS_NOT_OK, Attr(ATTR_NAME_STATUS));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR,
              Attr(ATTR_NAME_CONTROLLER_STATE));
    EXPECT_EQ("Quorvex RA-501i", Attr(ATTR_NAME_MARKETING_NAME)) << "the identity still stands";

    // The next pass starts afresh.
    machine_->ClearFaults();
    EXPECT_TRUE(Read().IsSuccess());
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, Attr(ATTR_NAME_STATUS));
    EXPECT_FALSE(Controller().HasAttribute(ATTR_NAME_CONTROLLER_STATE));
}

// Without its identify data the pass reads nothing more and publishes nothing: what the last
// pass read stands (zeros would read as a controller without logical drives), and the failure
// is the pass's answer.
TEST_F(ControllerRead, AFailedIdentifyLeavesTheLastReadAndFailsThePass) {
    Start(
        "\"logicalDrives\": [{\"raid\": \"0\", \"drives\": [\"1I:1:1\"]}], \"drives\": "
        "[{\"at\": \"1I:1:1\", \"kind\": \"sas-hdd\", \"gb\": 300}]");
    ASSERT_TRUE(Read().IsSuccess());
    ASSERT_EQ("1", Attr(ATTR_NAME_LOGICAL_DRIVE_COUNT));
    const std::string firmware = Attr(ATTR_NAME_FIRMWARE_VERSION);
    machine_->Inject(sim::Fault::IoError(Platform::kErrorIoDevice).OnBmic(0x11).Times(1));
    const Core::OperationReturn result = Read();
    EXPECT_EQ(ATTR_VALUE_STATUS_COMMUNICATION_ERROR, result.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ((std::vector<int>{0x11}), Sent());
    EXPECT_EQ("1", Attr(ATTR_NAME_LOGICAL_DRIVE_COUNT));
    EXPECT_EQ(firmware, Attr(ATTR_NAME_FIRMWARE_VERSION));
    EXPECT_TRUE(Read().IsSuccess());
}

TEST_F(ControllerRead, AStatusReadThatMovedTooLittleFailsWithItsLowLevelStatus) {
    // The subsystem read answers GOOD with nothing, or with a few bytes: not the structure the
    // pass reads, so the read fails as a transfer that fell short, as a refusal would.
    for (const std::uint32_t moved : {0u, 16u}) {
        SCOPED_TRACE(moved);
        Start();
        machine_->Inject(sim::Fault::Short(moved).OnBmic(0x66).Always());
        const Core::OperationReturn result = Read();
        EXPECT_FALSE(result.IsSuccess());
        EXPECT_EQ(std::to_string(kShortTransfer),
                  result.GetAttributeString(ATTR_NAME_LOW_LEVEL_STATUS));
        EXPECT_EQ(ATTR_VALUE_STATUS_NOT_OK, Attr(ATTR_NAME_STATUS));
        EXPECT_EQ(ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR,
                  Attr(ATTR_NAME_CONTROLLER_STATE));
    }
}

TEST_F(ControllerRead, TheRegisterWritePhaseReadsIdentityAndPagesOnly) {
    Start();
    Controller().SetAttributeFromString(ATTR_NAME_STATUS, "kept");
    EXPECT_TRUE(Read(2).IsSuccess());
    EXPECT_EQ((std::vector<int>{0x11, 0x61}), Sent());
    EXPECT_EQ("kept", Attr(ATTR_NAME_STATUS));
    EXPECT_FALSE(Controller().HasAttribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY));
}

TEST_F(ControllerRead, AControllerOfUnknownFamilyGetsItsIdentityOnly) {
    Start("", nullptr);
    EXPECT_TRUE(Read().IsSuccess());
    EXPECT_EQ((std::vector<int>{0x11, 0x61}), Sent());
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN,
              Attr(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_OEM_ID_QPN, Attr(ATTR_NAME_CONTROLLER_OEM_ID));
    EXPECT_EQ(ATTR_VALUE_ADAPTER_TYPE_GENERIC_ARRAY_CONTROLLER, Attr(ATTR_NAME_ADAPTER_TYPE));
    EXPECT_EQ("ZKT     ", Attr(ATTR_NAME_CONTROLLER_VENDOR_ID));
    EXPECT_EQ("Quorvex", Attr(ATTR_NAME_MARKETING_NAME)) << "no controller name";
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, Attr(ATTR_NAME_STATUS));
}

// The length fields of the identify data decide which later fields count.
TEST_F(ControllerRead, IdentifyLengthsDecideFeaturePagesAndIds) {
    struct Case {
        const char* field;
        std::uint64_t value;
        bool pagesRead;
        bool ids;
    };
    const Case cases[] = {
        {"dwFixedStructureLength", 268, false, true},
        {"dwFixedStructureLength", 269, true, true},
        {"dwTotalStructureLength", 208, true, false},
        {"dwTotalStructureLength", 209, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        Start();
        Override("IDENTIFY_CONTROLLER", c.field, c.value);
        EXPECT_TRUE(Read().IsSuccess());
        const std::vector<int> sent = Sent();
        EXPECT_EQ(c.pagesRead, std::find(sent.begin(), sent.end(), 0x61) != sent.end());
        EXPECT_EQ(c.ids, Controller().HasAttribute(ATTR_NAME_CONTROLLER_VENDOR_ID));
        EXPECT_EQ(c.ids, Controller().HasAttribute(ATTR_NAME_CONTROLLER_PRODUCT_ID));
    }
}

TEST_F(ControllerRead, ALogicalDriveOfANewerConfigurationModuleStopsThePass) {
    for (const int version : {20, 21}) {
        SCOPED_TRACE(version);
        Start(R"("drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
                 "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10},
                                   {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10,
                                    "configModMajorVersion": )" +
              std::to_string(version) + "}]");
        EXPECT_TRUE(Read().IsSuccess());
        const std::vector<int> sent = Sent();
        const bool newer = version > 20;
        EXPECT_EQ(newer, Attr(ATTR_NAME_CONTROLLER_STATE) ==
                             ATTR_VALUE_CONTROLLER_STATE_NEED_UPDATED_STORAGEMOD_VERSION);
        EXPECT_EQ(newer ? ATTR_VALUE_STATUS_NOT_OK : ATTR_VALUE_STATUS_OK, Attr(ATTR_NAME_STATUS));
        EXPECT_EQ(!newer, std::find(sent.begin(), sent.end(), 0xC1) != sent.end());
        // The configuration reads stop once both configured drives were seen.
        EXPECT_EQ(2u, machine_->Log().BmicSince(0x50, mark_).size());
    }
}

// Inside a scope holding the logical drives' answers (the quick configuration's), the version
// check is served a logical drive's configuration from memory while its unit's change count
// stands: a write to that drive, or a drop of every held answer, has it read again, and a newer
// configuration module written there is found. Every configuration answers the newer version
// before each change.
TEST_F(ControllerRead, AVersionCheckIsServedTheHeldAnswerOnlyWhileItsUnitsCountStands) {
    std::string path;  // the controller's, once loaded
    const struct {
        const char* change;
        std::function<void()> apply;
        bool newer;
        std::size_t reads;  // configuration reads that reach the controller
    } cases[] = {
        {"none", [] {}, false, 0},
        {"a write to logical drive 1", [&path] { discoverytest::WriteLogicalDriveLabel(path, 1); },
         true, 1},
        {"every held answer dropped", [&path] { CommandCache::Invalidate(path); }, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        Start(R"("drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
                 "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10},
                                   {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10}])");
        path = AdapterAddress("ctl");
        const Core::DecodedReadsKept kept;
        const CommandCache::LogicalDriveReadScope scope(path);
        // Read, then served the held answers, then taken as kept.
        for (int pass = 0; pass < 3; ++pass) {
            EXPECT_TRUE(Read().IsSuccess());
            EXPECT_EQ(ATTR_VALUE_STATUS_OK, Attr(ATTR_NAME_STATUS));
        }
        Override("LOGICAL_DRIVE_CONFIG", "bKVTScratchPadConfigModMajorVer", 21);
        c.apply();
        Read();
        EXPECT_EQ(c.newer, Attr(ATTR_NAME_CONTROLLER_STATE) ==
                               ATTR_VALUE_CONTROLLER_STATE_NEED_UPDATED_STORAGEMOD_VERSION);
        EXPECT_EQ(c.reads, machine_->Log().BmicSince(0x50, mark_).size());
    }
}

TEST_F(ControllerRead, AnImproperlyConnectedLogicalDriveOfAnyNumberMarksTheController) {
    // Logical drives 0 and 5 (numbers 1-4 unused), each healthy or improperly connected.
    struct Case {
        const char* first;
        const char* fifth;
        bool abnormal;
        std::size_t statusReads;  // every number up to the first abnormal one, else all 32
    };
    const Case cases[] = {
        {"", "", false, 32},
        {"", R"(, "status": "improperly-connected")", true, 6},
        {R"(, "status": "improperly-connected")", "", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.fifth);
        Start(std::string(R"("drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
                 "logicalDrives": [{"number": 0, "raid": "0", "drives": ["1I:1:1"], "gb": 10)") +
              c.first + R"(}, {"number": 5, "raid": "0", "drives": ["1I:1:2"], "gb": 10)" +
              c.fifth + "}]");
        EXPECT_TRUE(Read().IsSuccess());
        EXPECT_EQ(c.abnormal,
                  Controller().HasAttribute(ATTR_NAME_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE));
        const auto reads = machine_->Log().BmicSince(0x12, mark_);
        ASSERT_EQ(c.statusReads, reads.size());
        for (std::size_t number = 0; number < reads.size(); ++number)
            EXPECT_EQ(number, reads[number].bmicUnit);
    }
}

TEST_F(ControllerRead, APortellControllerWithoutPagesTakesTheRequeryCommandFromFirmware450) {
    for (const char* firmware : {"4.49", "4.50", "10.0", "beta"}) {
        SCOPED_TRACE(firmware);
        Start(R"("featurePages": false)", kPortell);
        // The pass publishes the version from the identify data before it tests it.
        OnController("ctl", [&](sim::Controller& c) {
            c.overrides.SetText("IDENTIFY_CONTROLLER", "sRAMFirmwareRev", firmware);
        });
        EXPECT_TRUE(Read().IsSuccess());
        const bool supported = std::string(firmware) == "4.50" || std::string(firmware) == "10.0";
        EXPECT_EQ(firmware, Attr(ATTR_NAME_FIRMWARE_VERSION));
        EXPECT_EQ(supported ? ATTR_VALUE_REQUERY_COMMAND_SUPPORTED_TRUE
                            : ATTR_VALUE_REQUERY_COMMAND_SUPPORTED_FALSE,
                  Attr(ATTR_NAME_REQUERY_COMMAND_SUPPORTED));
        EXPECT_EQ(ATTR_VALUE_ADAPTER_TYPE_DRAVEL, Attr(ATTR_NAME_ADAPTER_TYPE));
    }
}

TEST_F(ControllerRead, WithPagesTheRequeryCommandNeedsTheDeviceManagementPage) {
    struct Case {
        std::uint16_t length;
        std::uint64_t detailBits;
        bool supported;
    };
    for (const Case& c : {Case{1, 1, false}, Case{2, 1, true}, Case{5, 0, false}}) {
        SCOPED_TRACE(c.length);
        Start();
        OnController("ctl", [&](sim::Controller& controller) {
            sim::FeaturePageOverride& page = controller.overrides.Page(0x0E, 0x02);
            page.structure = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT";
            page.length = c.length;
            page.SetField("dwDetailBitsSupported", c.detailBits);
        });
        EXPECT_TRUE(Read().IsSuccess());
        EXPECT_EQ(c.supported ? ATTR_VALUE_REQUERY_COMMAND_SUPPORTED_TRUE
                              : ATTR_VALUE_REQUERY_COMMAND_SUPPORTED_FALSE,
                  Attr(ATTR_NAME_REQUERY_COMMAND_SUPPORTED));
    }
}

TEST_F(ControllerRead, TheExpansionAbilityFollowsThePageWithoutItsLengthTest) {
    Start();
    OnController("ctl", [](sim::Controller& c) { c.overrides.RemovePage(0x04, 0x01); });
    EXPECT_TRUE(Read().IsSuccess());
    const std::vector<int> sent = Sent();
    EXPECT_EQ(sent.end(), std::find(sent.begin(), sent.end(), 0x59));
    EXPECT_FALSE(Controller().HasAttribute(ATTR_NAME_SENSE_SUPPORT_VOLUME_EXPANSION));
}

}  // namespace
