// The raw identify data read over a simulated controller: the first half of the reply as
// hexadecimal text, whatever command text is given; a missing one sends nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "VELDMOD/core/src/Filter.h"

namespace {

constexpr char kIdentifyConfig[] = R"({"controllers": [{
  "id": "ctl", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0IDENT01", "firmware": "4.00",
  "pci": {"vendor": "0xC1A0", "device": "0x0501"}}]})";

class RawIdentifyData : public configtest::ControllerOnMachine {
protected:
    void SetUp() override { Start(kIdentifyConfig, 32, 128); }
    Core::OperationReturn Read(const char* command) {
        Operations::ReadBMICData read;
        if (command)
            read.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_BMIC_COMMAND,
                              Core::AttributeValue(command));
        return read.visit(Controller());
    }
};

TEST_F(RawIdentifyData, AnyCommandTextReadsTheFirstHalfOfTheIdentifyData) {
    std::vector<std::uint8_t> reply(1024);
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i * 3);
    reply[0] = 0x0A;
    reply[1] = 0xFF;
    machine_->Inject(sim::Fault::Raw(reply).OnBmic(0x11));
    for (const char* command : {"ATTR_VALUE_BMIC_COMMAND_0X11_IDENTIFY_CONTROLLER", "anything"}) {
        SCOPED_TRACE(command);
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn r = Read(command);
        ASSERT_TRUE(r.IsSuccess()) << r.GetStatus();
        const std::string text = r.GetAttributeString("ATTR_NAME_BMIC_DATA");
        EXPECT_EQ(1024u, text.size());
        EXPECT_EQ("0AFF06", text.substr(0, 6));
        EXPECT_EQ(simtest::HexOf(reply.data(), 512), text);
        EXPECT_EQ(1u, machine_->Log().BmicSince(0x11, mark).size());
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    }
}

TEST_F(RawIdentifyData, AMissingCommandSendsNothingAndAFailureLeavesNoData) {
    const std::uint64_t mark = machine_->Log().Mark();
    Core::OperationReturn r = Read(nullptr);
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING, r.GetStatus());
    EXPECT_EQ(ATTR_NAME_BMIC_COMMAND, r.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    EXPECT_TRUE(machine_->Log().Since(mark).empty());

    machine_->Inject(sim::Fault::Reject().OnBmic(0x11));
    r = Read("ATTR_VALUE_BMIC_COMMAND_0X11_IDENTIFY_CONTROLLER");
    EXPECT_FALSE(r.IsSuccess());
    EXPECT_TRUE(r.HasAttribute(ATTR_NAME_SCSI_STATUS));
    EXPECT_FALSE(r.HasAttribute("ATTR_NAME_BMIC_DATA"));
}

TEST_F(RawIdentifyData, OnlyAnActivationUnderWayBlocksIt) {
    Operations::ReadBMICData read;
    controller_->SetAttributeFromString(ATTR_NAME_OFA_STATUS,
                                        ATTR_VALUE_OFA_STATUS_INITIATE_PENDING);
    EXPECT_EQ("available", configtest::Reason(read.pFilterImpl()->Apply(controller_)));
    controller_->SetAttributeFromString(ATTR_NAME_OFA_STATUS, "ATTR_VALUE_OFA_STATUS_ACTIVATING");
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE,
              configtest::Reason(read.pFilterImpl()->Apply(controller_)));
}

}  // namespace
