// Fault injection over a simulated controller: the INJECT_FAULT buffer the controller receives for
// defaults and typed texts, and a refused command reported as a failure.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceWriteKeys.h"
#include "ConfigTestSupport.h"

namespace {

// One controller without enclosures or drives is enough, since the command is addressed to the
// controller itself.
constexpr char kFaultConfig[] = R"({"controllers": [{
  "id": "ctl", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0FAULT01", "firmware": "4.00",
  "pci": {"vendor": "0xC1A0", "device": "0x0501"}}]})";

// Starts the controller in SetUp, so each test begins with a new one. Sent copies the buffer the
// controller received, and the tests judge that instead of the operation's own view.
class InjectFault : public configtest::ControllerOnMachine {
protected:
    void SetUp() override { Start(kFaultConfig, 32, 128); }
    std::vector<std::uint8_t> Sent() {
        std::vector<std::uint8_t> sent;
        machine_->Inspect([&](const sim::Hardware& hw) { sent = hw.controllers[0]->injectFault; });
        return sent;
    }
};

TEST_F(InjectFault, TheControllerReceivesDefaultsAndTypedValues) {
    // Numbers are read leniently: leading blanks and a plus sign are skipped and reading stops at
    // the first character that is no digit, so "12abc" gives 12 and "abc" gives 0. "-1" wraps to
    // 0xFFFFFFFF. An unknown type text ends up as 2, the same as no type at all.
    const struct {
        const char* name;
        const char* first;  // null: not given
        const char* between;
        const char* type;
        std::uint32_t firstSent, betweenSent, typeSent;
    } cases[] = {
        {"defaults", nullptr, nullptr, nullptr, 1, 0, 2},
        {"blanks and a plus sign", "  +15", "12abc", ATTR_VALUE_INJECT_FAULT_TYPE_INFINITE_LOOP, 15,
         12, 1},
        {"minus one and letters", "-1", "abc", "unknown", 0xFFFFFFFFu, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Operations::WriteSetInjectFault inject;
        const std::pair<const char*, const char*> args[] = {
            {ATTR_NAME_INJECT_FAULT_TIME_TO_FIRST_ERROR, c.first},
            {ATTR_NAME_INJECT_FAULT_TIME_BETWEEN_ERRORS, c.between},
            {ATTR_NAME_INJECT_FAULT_TYPE, c.type}};
        // A null entry is not set at all, so that the operation has to fill in its default: 1, 0
        // or 2.
        for (const auto& [name, value] : args)
            if (value)
                inject.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        EXPECT_TRUE(inject.visit(Controller()).IsSuccess());
        const std::vector<std::uint8_t> sent = Sent();
        // The size is asserted first because the reads at offsets 0, 4 and 8 rely on it. The
        // remaining 500 bytes must be zero.
        ASSERT_EQ(512u, sent.size());
        EXPECT_EQ(c.firstSent, Common::GetLe32(sent, 0));
        EXPECT_EQ(c.betweenSent, Common::GetLe32(sent, 4));
        EXPECT_EQ(c.typeSent, Common::GetLe32(sent, 8));
        for (std::size_t i = 12; i < sent.size(); ++i) ASSERT_EQ(0, sent[i]) << i;
    }
}

TEST_F(InjectFault, ARefusedCommandIsAFailure) {
    // Sense key 05h with code 24h is the standard SCSI answer for an illegal request with an
    // invalid field in the CDB.
    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x24, 0x00).OnBmic(0xFA));
    Operations::WriteSetInjectFault inject;
    EXPECT_FALSE(inject.visit(Controller()).IsSuccess());
}

}  // namespace
