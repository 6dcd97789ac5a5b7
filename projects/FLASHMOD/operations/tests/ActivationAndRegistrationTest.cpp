// The online firmware activation's sub-commands and the state gate against the simulator, the
// background pause and resume, and the module's registration.

#include <chrono>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "FLASHMOD/operations/src/controller/WriteFlashArrayControllerFirmware.h"
#include "FLASHMOD/operations/src/maintenance/ControllerMaintenanceOperations.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "tests/support/FreshProcess.h"

namespace {

using flashtest::Arguments;
using flashtest::FlashOnMachine;
using Operations::WriteFlashArrayControllerFirmware;

class Activation : public FlashOnMachine {
protected:
    void SetUp() override { Start(); }
    Core::OperationReturn Command(const char* cmd, const Arguments& more = {}) {
        Arguments arguments = more;
        arguments[ATTR_NAME_CMD] = cmd;
        return Perform<WriteFlashArrayControllerFirmware>(arguments);
    }
    // The ATTR_NAME_CMD instances the capability offers, in order.
    std::string OfferedCommands() {
        WriteFlashArrayControllerFirmware operation;
        std::string text;
        const auto root = operation.GetCapability(controller_);
        for (auto type = root->ChildrenBegin(); type != root->ChildrenEnd(); ++type) {
            if ((*type)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME) != ATTR_NAME_CMD) continue;
            for (auto instance = (*type)->ChildrenBegin(); instance != (*type)->ChildrenEnd();
                 ++instance)
                text += (text.empty() ? "" : " ") + (*instance)->GetAttributeString(ATTR_NAME_CMD);
        }
        return text;
    }
};

TEST_F(Activation, ValidateListsTheReasonsInFlagOrder) {
    EXPECT_TRUE(Command(ATTR_VALUE_CMD_OFA_VALIDATE).IsSuccess());
    EXPECT_FALSE(
        Command(ATTR_VALUE_CMD_OFA_VALIDATE).HasAttribute(ATTR_NAME_VALIDATE_FAILURE_REASON));
    OnFlashController([](sim::Controller& c) {
        c.activation.validateCode = 1;
        c.activation.validateReasons1 = 0x05;
        c.activation.validateReasons2 = 0x24;
    });
    const Core::OperationReturn result = Command(ATTR_VALUE_CMD_OFA_VALIDATE);
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ(std::string(ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_NOT_ENABLED) + " " +
                  ATTR_VALUE_VALIDATE_FAILURE_REASON_UNSUPPORTED_LOGICAL_CONFIG + " " +
                  ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_RUNNING + " " +
                  ATTR_VALUE_VALIDATE_FAILURE_REASON_INVALID_HEADER,
              flashtest::ReasonList(result));
    EXPECT_EQ("D4:00000001", Sent());
}

TEST_F(Activation, AnInitiatedActivationGatesTheFlashAndRunsTheNewVersion) {
    EXPECT_EQ(std::string(ATTR_VALUE_CMD_OFA_VALIDATE) + " " + ATTR_VALUE_CMD_SIMPLE_FLASH + " " +
                  ATTR_VALUE_CMD_OFA_INITIATE + " " + ATTR_VALUE_CMD_OFA_SOFT_RESET,
              OfferedCommands());
    // The delay is capped at 65535 minutes.
    EXPECT_TRUE(Command(ATTR_VALUE_CMD_OFA_INITIATE, {{ATTR_NAME_OFA_INITIATE_DELAY, "70000"}})
                    .IsSuccess());
    EXPECT_EQ("D4:00000002", Sent());
    OnFlashController([](sim::Controller& c) { EXPECT_EQ(0xFFFF, c.activation.delaySet); });
    Reenumerate();
    ASSERT_EQ(ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING, Attribute(ATTR_NAME_OFA_STATUS));

    const Core::OperationReturn refused = Perform<WriteFlashArrayControllerFirmware>({});
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILED, refused.GetStatus());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_OFA_RUNNING,
              refused.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_EQ("", Sent());
    EXPECT_EQ(std::string(ATTR_VALUE_CMD_OFA_ABORT) + " " + ATTR_VALUE_CMD_OFA_VALIDATE,
              OfferedCommands());

    // Abort ends it; a new one with one minute runs through on the fake clock.
    EXPECT_TRUE(Command(ATTR_VALUE_CMD_OFA_ABORT).IsSuccess());
    EXPECT_EQ("D4:00000004", Sent());
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_ABORTED,
              Attribute(ATTR_NAME_OFA_STATUS));

    OnFlashController([](sim::Controller& c) {
        c.flash.banks[1] = "4.50";
        c.flash.bootBank = 1;
    });
    EXPECT_TRUE(
        Command(ATTR_VALUE_CMD_OFA_INITIATE, {{ATTR_NAME_OFA_INITIATE_DELAY, "1"}}).IsSuccess());
    clock_.Advance(std::chrono::seconds(65));
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_OFA_STATUS_INITIATE_PENDING, Attribute(ATTR_NAME_OFA_STATUS));
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILED, Command(ATTR_VALUE_CMD_OFA_VALIDATE).GetStatus());
    EXPECT_TRUE(OfferedCommands() == ATTR_VALUE_CMD_OFA_ABORT);
    clock_.Advance(std::chrono::seconds(60));
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_OFA_STATUS_NOT_RUNNING, Attribute(ATTR_NAME_OFA_STATUS));
    EXPECT_EQ("4.50", Attribute(ATTR_NAME_FIRMWARE_VERSION));
}

TEST_F(Activation, WithoutSupportNothingIsSent) {
    Start(flashtest::EditedFlashConfig([](nlohmann::json& c) {
        c["overrides"]["featurePages"][0]["fields"][0]["value"] = 1;  // supported, not enabled
    }));
    for (const char* cmd : {ATTR_VALUE_CMD_OFA_VALIDATE, ATTR_VALUE_CMD_OFA_INITIATE,
                            ATTR_VALUE_CMD_OFA_SOFT_RESET}) {
        SCOPED_TRACE(cmd);
        const Core::OperationReturn result = Command(cmd);
        EXPECT_TRUE(result.IsSuccess());
        EXPECT_EQ(ATTR_VALUE_VALIDATE_FAILURE_REASON_DRIVER_NOT_LOADED,
                  flashtest::ReasonList(result));
        EXPECT_EQ("", Sent());
    }
    EXPECT_EQ(ATTR_VALUE_CMD_SIMPLE_FLASH, OfferedCommands());
}

TEST_F(Activation, BackgroundActivityPausesWithTheHotPlugFlag) {
    using Operations::WriteBackgroundActivity;
    struct Case {
        Arguments arguments;
        const char* sent;
        const char* status;
    };
    const Case cases[] = {
        {{{ATTR_NAME_BACKGROUND_ACTIVITY_STATE, ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE}},
         "98:00000001",
         ATTR_VALUE_STATUS_SUCCESS},
        {{{ATTR_NAME_BACKGROUND_ACTIVITY_STATE, ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE},
          {ATTR_NAME_DISABLE_HOTPLUG_EVENTS, ATTR_VALUE_DISABLE_HOTPLUG_EVENTS_FALSE}},
         "98",
         ATTR_VALUE_STATUS_SUCCESS},
        {{{ATTR_NAME_BACKGROUND_ACTIVITY_STATE, ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE}},
         "99:00000001",
         ATTR_VALUE_STATUS_SUCCESS},
        {{{ATTR_NAME_BACKGROUND_ACTIVITY_STATE, "other"}}, "", ATTR_VALUE_STATUS_SUCCESS},
        {{}, "", ATTR_VALUE_STATUS_ARGUMENT_MISSING},
    };
    for (const Case& c : cases) {
        const Core::OperationReturn result = Perform<WriteBackgroundActivity>(c.arguments);
        EXPECT_EQ(c.status, result.GetStatus());
        EXPECT_EQ(c.sent, Sent());
    }
    // A refused pause is not the operation's failure.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x98));
    EXPECT_TRUE(Perform<WriteBackgroundActivity>({{ATTR_NAME_BACKGROUND_ACTIVITY_STATE,
                                                   ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE}})
                    .IsSuccess());
}

TEST(FlashRegistration, DeclaresEachPairOnceWhicheverEntryRunsFirst) {
    kvt::test::InFreshProcess([] {
        using Registration = Core::DeviceOperationRegistration;
        const std::size_t types = Registration::TypeCount();
        const std::size_t pairs = Registration::PairCount();
        const std::size_t creators = Registration::CreatorCount();
        FLASHMOD::RegisterOperations();
        EXPECT_EQ(types + 7, Registration::TypeCount());
        EXPECT_EQ(pairs + 21, Registration::PairCount());
        EXPECT_EQ(creators + 16, Registration::CreatorCount());
        FLASHMOD::RegisterOperations();
        FLASHMOD::RegisterControllerFlashOperation();
        EXPECT_EQ(pairs + 21, Registration::PairCount());
        EXPECT_EQ(creators + 16, Registration::CreatorCount());
        EXPECT_TRUE(
            Registration::IsDeclared(ATTR_VALUE_TYPE_HBA, OPERATION_WRITE_FLASH_SEP_FIRMWARE));
        EXPECT_FALSE(
            Registration::IsDeclared(ATTR_VALUE_TYPE_SEP, OPERATION_WRITE_FLASH_TAPE_DRIVE));
        // The toggle and the soft reset publish no capability.
        for (const char* name : {OPERATION_WRITE_TOGGLE_ACTIVE_ROM_IMAGE,
                                 OPERATION_WRITE_SOFT_RESET_ARRAY_CONTROLLER}) {
            const auto operation = Registration::CreateOperation(name);
            ASSERT_TRUE(operation);
            EXPECT_EQ(nullptr, dynamic_cast<Core::CapabilityPublisher*>(operation.Get()));
        }
    });
    kvt::test::InFreshProcess([] {
        using Registration = Core::DeviceOperationRegistration;
        const std::size_t pairs = Registration::PairCount();
        FLASHMOD::RegisterControllerFlashOperation();
        FLASHMOD::RegisterOperations();
        EXPECT_EQ(pairs + 1, Registration::PairCount());
    });
}

}  // namespace
