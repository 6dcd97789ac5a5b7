// Port mode, PHY rate limits and the backplane discovery protocol, written to a simulated
// controller and read back after a reenumeration (and a restart where the controller waits for
// one).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/ports/PortKeys.h"
#include "CONFIGMOD/operations/src/ports/PortOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "SettingsTestSupport.h"

namespace {

// Positions in the block that Parameters() returns. The flags byte stands alone for the whole
// controller. The other three are the start of per-connector bytes, indexed by the port's
// connection number: the SAS limit of connection 2 is at 259 + 2 = 261, its PCIe limit at 296 + 2
// = 298.
constexpr std::size_t kPortNvramFlagsAt = 123;
constexpr std::size_t kConnectorModeAt = 207;
constexpr std::size_t kSasLimitAt = 259;
constexpr std::size_t kPcieLimitAt = 296;

// Page 5/1 with the SAS and PCIe rate limits offered and the given bitmaps.
nlohmann::json RatePage(int sasBitmap, int pcieBitmap) {
    // The tests below tie the bitmaps to the choices they expect: SAS bits 4, 8 and 16 stand for
    // 6, 12 and 24 Gb, and PCIe bits 8, 16 and 32 for generations 3, 4 and 5. So RatePage(4, 8)
    // offers 6 Gb and generation 3 alone, and a zero bitmap names no rate of that kind.
    return {{"page", 5},
            {"subPage", 1},
            {"structure", "SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1"},
            {"fields",
             {{{"field", "bFlags2"}, {"value", 0x22}},
              {{"field", "bSupportedHighRateBitmap"}, {"value", sasBitmap}},
              {{"field", "bInternalPCIeSupportedRateBitmap"}, {"value", pcieBitmap}}}}};
}

// The instance values of a capability's one class, in order.
std::vector<std::string> PortChoices(const Common::shared_ptr<Core::Capability>& root,
                                     const char* name) {
    // A capability that is not found gives an empty list, so the caller's comparison fails with a
    // readable difference instead of a null dereference. The same name is used twice: to find the
    // class node and to read the value from each of its children.
    std::vector<std::string> values;
    const auto node = root->FindCapability(name);
    if (!node) return values;
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it)
        values.push_back((*it)->GetAttributeString(name));
    return values;
}

// Fixture for ports on a simulated machine. It starts the machine from the ports description,
// finds ports by connection number and compares parameter blocks byte by byte. Tests look a port
// up again after Reenumerate() instead of keeping the earlier pointer, so that they read what the
// new enumeration found.
class PortSettings : public settingstest::SettingsOnMachine {
protected:
    // The edit is a callable that takes the controller's JSON description by reference and changes
    // it for one test, for example to give a port more PHYs. It is handed on together with the
    // sense pages, so both belong to the machine being started.
    template <class Edit>
    void StartPorts(std::initializer_list<nlohmann::json> pages, Edit edit) {
        StartWith(pages, edit, "ports.json");
    }
    // The plain form passes an edit that does nothing, so the description is used as it stands.
    void StartPorts(std::initializer_list<nlohmann::json> pages = {}) {
        StartPorts(pages, [](nlohmann::json&) {});
    }
    // The match is on the connection number's text, not on the port's place in the list. A missing
    // port is recorded as a test failure and returned as null. ADD_FAILURE does not stop the test,
    // so a caller that dereferences the result at once relies on the port being there.
    Core::DevicePtr Port(const char* connection) {
        for (const auto& port : Schema::FindPorts(controller_))
            if (port->AttributeEquals(ATTR_NAME_PORT_CONNECTION_NUMBER, connection)) return port;
        ADD_FAILURE() << "no port with connection number " << connection;
        return Core::DevicePtr();
    }
    // The physical drives the port lists.
    std::vector<Core::DevicePtr> Drives(const Core::DevicePtr& port) {
        // A port without the association gives an empty list. A loop of expectations over an empty
        // list passes without checking anything, so a test that depends on the drives has to
        // assert that there are some.
        std::vector<Core::DevicePtr> drives;
        const auto list = port->GetAssociation(ASSOCIATION_PORT_DEVICE);
        if (list)
            for (auto it = list->DevicesBegin(); it != list->DevicesEnd(); ++it)
                drives.push_back(*it);
        return drives;
    }
    // The byte positions where two blocks differ.
    static std::vector<std::size_t> Changed(const std::vector<std::uint8_t>& before,
                                            const std::vector<std::uint8_t>& after) {
        // Positions come out in ascending order, which lets tests compare them with a literal
        // list. Only the length common to both blocks is compared.
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i)
            if (before[i] != after[i]) at.push_back(i);
        return at;
    }
};

TEST_F(PortSettings, HbaOnOnePortOfAMixedControllerWaitsForTheRestartAndFollowsTheDrive) {
    StartPorts();
    // Mixed mode is the precondition here: it is what lets one port change its mode while the
    // others keep theirs.
    ASSERT_TRUE(controller_->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED));
    const Core::DevicePtr port = Port("2");
    ASSERT_TRUE(port);
    EXPECT_EQ(ATTR_VALUE_PORT_MODE_QUORVEX, port->GetAttributeString(ATTR_NAME_PORT_MODE));
    // Taken before the write, so that the comparison afterwards shows every byte the operation
    // touched and not just the ones it was meant to touch.
    const std::vector<std::uint8_t> before = Parameters();
    const auto result = Perform(New<Operations::WriteSetPortMode>(),
                                {{ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA}}, port);
    ASSERT_TRUE(result.IsSuccess()) << Status(result);
    // The drive on connection 2 is also reached through connection 5: both entries change.
    EXPECT_EQ((std::vector<std::size_t>{kConnectorModeAt + 2, kConnectorModeAt + 5}),
              Changed(before, Parameters()));
    // HBA is stored as 1 in a connector's mode byte; the mixed mode test further down expects 2.
    EXPECT_EQ(1, Parameters()[kConnectorModeAt + 2]);
    EXPECT_EQ(1, Parameters()[kConnectorModeAt + 5]);
    // The attributes are checked on the same port object, before any reenumeration: the operation
    // itself has to update the tree, for the port and for the drives behind it.
    EXPECT_EQ(ATTR_VALUE_PENDING_PORT_MODE_HBA,
              port->GetAttributeString(ATTR_NAME_PENDING_PORT_MODE));
    for (const Core::DevicePtr& drive : Drives(port))
        EXPECT_EQ(ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING,
                  drive->GetAttributeString(ATTR_NAME_DRIVE_TYPE));

    // Now the tree is read from the controller again. The pending mode must be found in what the
    // controller stores, while the current mode stays as it was because no restart has happened
    // yet.
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_PENDING_PORT_MODE_HBA,
              Port("2")->GetAttributeString(ATTR_NAME_PENDING_PORT_MODE));
    EXPECT_EQ(ATTR_VALUE_PORT_MODE_QUORVEX, Port("2")->GetAttributeString(ATTR_NAME_PORT_MODE));
    // Without this the loop below would pass on a port that lists no drives.
    ASSERT_FALSE(Drives(Port("2")).empty());
    for (const Core::DevicePtr& drive : Drives(Port("2")))
        EXPECT_EQ(ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING,
                  drive->GetAttributeString(ATTR_NAME_DRIVE_TYPE));

    // The order matters: the restart makes the pending mode current inside the simulated
    // controller, and the reenumeration then brings that into the tree. Port 5 follows because its
    // byte was written along with that of port 2, and port 0 shows that an unrelated connector is
    // left alone.
    machine_->Reboot();
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_PORT_MODE_HBA, Port("2")->GetAttributeString(ATTR_NAME_PORT_MODE));
    EXPECT_EQ(ATTR_VALUE_PORT_MODE_HBA, Port("5")->GetAttributeString(ATTR_NAME_PORT_MODE));
    EXPECT_EQ(ATTR_VALUE_PORT_MODE_QUORVEX, Port("0")->GetAttributeString(ATTR_NAME_PORT_MODE));
}

TEST_F(PortSettings, AControllerThatChangesPortModesAtRunTimeHasTheModeAtOnce) {
    // This switch in the description is the one difference from the default machine, and it shows
    // up as the run time attribute asserted next.
    StartPorts({}, [](nlohmann::json& c) { c["runtimePortModeChange"] = true; });
    ASSERT_TRUE(controller_->IsAttributeTrue(ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED));
    const Core::DevicePtr port = Port("0");
    ASSERT_FALSE(port->HasAttribute(ATTR_NAME_PENDING_PORT_MODE));
    ASSERT_TRUE(Perform(New<Operations::WriteSetPortMode>(),
                        {{ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA}}, port)
                    .IsSuccess());
    // The drives go straight to HBA mode here, without the pending type that the test above finds.
    for (const Core::DevicePtr& drive : Drives(port))
        EXPECT_EQ(ATTR_VALUE_DRIVE_TYPE_HBA_MODE, drive->GetAttributeString(ATTR_NAME_DRIVE_TYPE));
    Reenumerate();
    // No Reboot() comes before this, so the mode must already be current in the controller.
    EXPECT_EQ(ATTR_VALUE_PORT_MODE_HBA, Port("0")->GetAttributeString(ATTR_NAME_PORT_MODE));
}

TEST_F(PortSettings, AllPortsOfAMixedControllerGoInOneWrite) {
    StartPorts();
    // With no port passed, the operation is performed on the controller and covers its ports
    // together.
    ASSERT_TRUE(Perform(New<Operations::WriteSetPortMode>(),
                        {{ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED}})
                    .IsSuccess());
    // The machine's connection numbers are not contiguous: 0, 2 and 5 lead to bytes 207, 209 and
    // 212, each of which must hold 2 for mixed.
    for (const std::size_t n : {0u, 2u, 5u}) EXPECT_EQ(2, Parameters()[kConnectorModeAt + n]);
    // A text that is no mode is refused before anything is sent.
    machine_->Log().Clear();
    // The log was cleared just before, so the empty Sent() below speaks for this attempt alone.
    // The expected status is the status value followed by the name of the argument that was
    // refused.
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_PORT_MODE,
              Status(Perform(New<Operations::WriteSetPortMode>(),
                             {{ATTR_NAME_PORT_MODE, "ATTR_VALUE_PORT_MODE_JBOD"}})));
    EXPECT_EQ("", Sent());
}

TEST_F(PortSettings, AControllerWithoutMixedModeSwitchesAsAWhole) {
    // StartWith() runs inside the loop, so the second pass does not start with the flags byte the
    // first one wrote.
    for (const bool dravel : {false, true}) {
        SCOPED_TRACE(dravel ? "dravel" : "plain");
        StartWith();
        ASSERT_FALSE(controller_->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED));
        // A bit the operation has no business with is set beforehand to show that it survives. The
        // expected results are 0x40 | 0x0C = 0x4C without the Dravel attribute and 0x40 | 0x08 =
        // 0x48 with it; a write that replaced the whole byte would lose the 0x40.
        SetParameterByte(kPortNvramFlagsAt, 0x40);
        // Set on the device object after the start, so it steers the operation's choice of bits
        // without changing the simulated machine.
        controller_->SetAttributeFromString(ATTR_NAME_DRAVEL_MODE_SUPPORTED,
                                            dravel ? "ATTR_VALUE_DRAVEL_MODE_SUPPORTED_TRUE"
                                                   : "ATTR_VALUE_DRAVEL_MODE_SUPPORTED_FALSE");
        const std::vector<std::uint8_t> before = Parameters();
        ASSERT_TRUE(Perform(New<Operations::WriteSetPortMode>(),
                            {{ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA}})
                        .IsSuccess());
        // Exactly these two commands in this order; a second write or an extra query would
        // lengthen the text.
        EXPECT_EQ("64 63", Sent());
        EXPECT_EQ(dravel ? 0x48 : 0x4C, Parameters()[kPortNvramFlagsAt]);
        // The per-connector mode bytes are not used on such a controller: the single flags byte is
        // the whole change.
        EXPECT_EQ(std::vector<std::size_t>{kPortNvramFlagsAt}, Changed(before, Parameters()));

        machine_->Log().Clear();
        // Mixed is a proper mode value, but it is refused here because this controller has no
        // mixed mode.
        EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_PORT_MODE,
                  Status(Perform(New<Operations::WriteSetPortMode>(),
                                 {{ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED}})));
        EXPECT_EQ("", Sent());
    }
}

// The availability filter on hand-built trees: each row changes one thing of an otherwise
// available controller or port.
TEST(PortModeFilter, TheFirstFailingConditionGivesTheReason) {
    using PortAttributes = configtest::Attributes;
    // One case: the controller's attributes and the text expected from Verdict(), which is
    // "available" or the reason, the explanation and the remedy joined by " | ".
    struct Row {
        const char* name;
        PortAttributes controller;
        bool onPort;
        std::string expected;
    };
    // The baseline passes every condition, so whatever reason a changed row gives comes from its
    // one change. Its firmware version is exactly the lowest one accepted.
    const PortAttributes nonMixed = {
        {ATTR_NAME_HBA_MODE_SUPPORTED, "ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE"},
        {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH},
        {ATTR_NAME_FIRMWARE_VERSION, "4.86"}};
    // The attributes are taken by value, so each call changes a copy and the shared baseline stays
    // intact for the next row.
    auto with = [](PortAttributes a, const char* name, const char* value) {
        a[name] = value;
        return a;
    };
    // 4.86 and 4.85 sit on both sides of the version limit, which pins the comparison as "4.86 or
    // later" and not "later than 4.86".
    const std::vector<Row> rows = {
        {"Galvish 4.86", nonMixed, false, "available"},
        {"Galvish 4.85", with(nonMixed, ATTR_NAME_FIRMWARE_VERSION, "4.85"), false,
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED) +
             " | This Galvish controller does not support HBA mode | Upgrade the FW to 4.86 or "
             "later"},
        {"one logical drive", with(nonMixed, ATTR_NAME_LOGICAL_DRIVE_COUNT, "1"), false,
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_HAS_LOGICAL_VOLUMES) +
             " | There are existing logical volumes on the controller | Delete all arrays and "
             "volumes prior to switching to HBA mode"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new tree for each row, so attributes set for one case cannot linger into the next.
        configtest::Tree tree;
        configtest::Set(tree.controller, row.controller);
        Operations::WriteSetPortMode operation;
        // The filter is applied directly to the tree; no machine is started and no command is
        // involved.
        EXPECT_EQ(row.expected,
                  configtest::Verdict(operation.pFilterImpl()->Apply(tree.controller)));
    }
}

TEST(PortModeFilter, SingleModePortsAndWidePaths) {
    const configtest::Attributes mixed = {
        {ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE}};
    Operations::WriteSetPortMode operation;
    {
        // Every port names one mode (or none): nothing to switch between.
        configtest::Tree tree;
        configtest::Set(tree.controller, mixed);
        // Bitmap 1 has one bit set and 0 has none, so neither port has two modes to choose from,
        // and the controller as a whole is unavailable.
        tree.AddPort(0, {{ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, "1"}});
        tree.AddPort(1, {{ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, "0"}});
        EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ONLY_ONE_MODE_SUPPORTED,
                  configtest::Reason(operation.pFilterImpl()->Apply(tree.controller)));
    }
    {
        // An enclosure cabled to two ports: each port is on a wide path, the controller may
        // still set all ports at once.
        configtest::Tree tree;
        configtest::Set(tree.controller, mixed);
        // Bitmap 7 has three bits set, so the single mode condition of the block above cannot be
        // the one that answers and the wide path condition is reached.
        const Core::DevicePtr a = tree.AddPort(
            0, {{ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, "7"}, {ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PORT}});
        const Core::DevicePtr b = tree.AddPort(
            1, {{ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, "7"}, {ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PORT}});
        const Core::DevicePtr enclosure = tree.AddPhysicalDrive(9);  // any device stands in for it
        // The link is built in both directions: the enclosure lists both ports here, and the loop
        // below gives each port an association back to the enclosure. From either port the
        // enclosure and its second port can then be reached.
        Common::shared_ptr<Core::DeviceAssociation> ports(
            new Core::DeviceAssociation(ASSOCIATION_STORAGE_ENCLOSURE_PORT));
        ports->ReceiveDevice(a);
        ports->ReceiveDevice(b);
        enclosure->AddAssociation(ports);
        for (const Core::DevicePtr& port : {a, b}) {
            Common::shared_ptr<Core::DeviceAssociation> back(
                new Core::DeviceAssociation(ASSOCIATION_STORAGE_ENCLOSURE_PORT));
            back->ReceiveDevice(enclosure);
            port->AddAssociation(back);
        }
        // The same tree gives two verdicts. A single port of the wide path may not be switched by
        // itself, since its partner leads to the same enclosure, whereas the controller form sets
        // both together.
        EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_PORT_IS_WIDE_PATH,
                  configtest::Reason(operation.pFilterImpl()->Apply(a)));
        EXPECT_EQ("available", configtest::Reason(operation.pFilterImpl()->Apply(tree.controller)));
    }
}

TEST_F(PortSettings, SasLimitChangesOnlyTheConnectorsByte) {
    // 4 | 8 | 16 offers the three SAS rates, and 0 leaves PCIe out of this test.
    StartPorts({RatePage(4 | 8 | 16, 0)});
    const Core::DevicePtr port = Port("2");
    // The choice to disable the limit comes first and has no bit of its own in the bitmap; the
    // rates follow in ascending order.
    EXPECT_EQ(
        (std::vector<std::string>{ATTR_VALUE_PORT_PHY_LIMIT_DISABLE, ATTR_VALUE_PORT_PHY_LIMIT_6GB,
                                  ATTR_VALUE_PORT_PHY_LIMIT_12GB, ATTR_VALUE_PORT_PHY_LIMIT_24GB}),
        PortChoices(Operations::WriteSetPortPhyRateLimit().GetCapability(port),
                    ATTR_NAME_PORT_PHY_LIMIT));
    const std::vector<std::uint8_t> before = Parameters();
    ASSERT_TRUE(Perform(New<Operations::WriteSetPortPhyRateLimit>(),
                        {{ATTR_NAME_PORT_PHY_LIMIT, ATTR_VALUE_PORT_PHY_LIMIT_24GB}}, port)
                    .IsSuccess());
    EXPECT_EQ("64 63", Sent());
    // One position, 259 + 2 = 261, is the whole difference: neighbouring connectors and the PCIe
    // bytes keep their values.
    EXPECT_EQ(std::vector<std::size_t>{kSasLimitAt + 2}, Changed(before, Parameters()));
    // The stored value is a code and not the rate: 24 Gb is 12 here, and 6 Gb is 10 in the second
    // half of the test.
    EXPECT_EQ(12, Parameters()[kSasLimitAt + 2]);
    // A rate limit is visible after a reenumeration alone, where the port mode of this machine
    // needed a restart.
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_24GB,
              Port("2")->GetAttributeString(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT));

    // The controller form writes every port's byte in one write.
    machine_->Log().Clear();
    ASSERT_TRUE(Perform(New<Operations::WriteSetPortPhyRateLimit>(),
                        {{ATTR_NAME_PORT_PHY_LIMIT, ATTR_VALUE_PORT_PHY_LIMIT_6GB}})
                    .IsSuccess());
    // The same two commands as for one port. Writing port by port would repeat the pair for each
    // connector.
    EXPECT_EQ("64 63", Sent());
    for (const std::size_t n : {0u, 2u, 5u}) EXPECT_EQ(10, Parameters()[kSasLimitAt + n]);
}

TEST_F(PortSettings, ARateTheControllerDoesNotOfferIsRefusedBeforeAnythingIsSent) {
    // Offers 6 Gb SAS and PCIe generation 3 and nothing else, so each value in the table below is
    // a rate name outside the offer.
    StartPorts({RatePage(4, 8)});
    const Core::DevicePtr port = Port("2");
    const struct {
        bool pcie;
        const char* value;
    } refused[] = {{false, ATTR_VALUE_PORT_PHY_LIMIT_12GB},
                   {false, "ATTR_VALUE_PORT_PHY_LIMIT_3GB"},
                   {true, ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_4}};
    for (const auto& row : refused) {
        SCOPED_TRACE(row.value);
        // Cleared for each row, so that Sent() shows only what this attempt sent.
        machine_->Log().Clear();
        const auto result = row.pcie ? Perform(New<Operations::WriteSetPCIePortPhyRateLimit>(),
                                               {{ATTR_NAME_PCIE_PORT_PHY_LIMIT, row.value}}, port)
                                     : Perform(New<Operations::WriteSetPortPhyRateLimit>(),
                                               {{ATTR_NAME_PORT_PHY_LIMIT, row.value}}, port);
        // The refusal must name the argument of the operation that was performed, which differs
        // between the SAS and the PCIe form.
        EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " +
                      (row.pcie ? ATTR_NAME_PCIE_PORT_PHY_LIMIT : ATTR_NAME_PORT_PHY_LIMIT),
                  Status(result));
        EXPECT_EQ("", Sent());
    }
    // Bit 8 alone gives one choice. Unlike the SAS list, this one has no entry for disabling the
    // limit.
    EXPECT_EQ(std::vector<std::string>{ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_3},
              PortChoices(Operations::WriteSetPCIePortPhyRateLimit().GetCapability(port),
                          ATTR_NAME_PCIE_PORT_PHY_LIMIT));
}

TEST_F(PortSettings, PcieGenerationGoesToTheConnectorsByte) {
    // 56 is 8 + 16 + 32, which gives generations 3, 4 and 5.
    StartPorts({RatePage(0, 56)});
    const Core::DevicePtr port = Port("2");
    EXPECT_EQ((std::vector<std::string>{ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_3,
                                        ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_4,
                                        ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_5}),
              PortChoices(Operations::WriteSetPCIePortPhyRateLimit().GetCapability(port),
                          ATTR_NAME_PCIE_PORT_PHY_LIMIT));
    const std::vector<std::uint8_t> before = Parameters();
    ASSERT_TRUE(Perform(New<Operations::WriteSetPCIePortPhyRateLimit>(),
                        {{ATTR_NAME_PCIE_PORT_PHY_LIMIT, ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_5}},
                        port)
                    .IsSuccess());
    // Byte 296 + 2 = 298 and no other, so the SAS limit of the same connector is untouched.
    EXPECT_EQ(std::vector<std::size_t>{kPcieLimitAt + 2}, Changed(before, Parameters()));
    // For generation 5 the stored value is the generation number itself, unlike the codes used for
    // the SAS rates.
    EXPECT_EQ(5, Parameters()[kPcieLimitAt + 2]);
}

TEST_F(PortSettings, APortWithoutAConnectorSlotIsRefused) {
    StartPorts({RatePage(4, 56)});
    // Two numbers too large for a connector slot, and a port with no number at all. Used unchecked
    // as an index, 16 would put a port mode at 207 + 16 = 223, and a missing number read as 0
    // would change connector 0.
    for (const char* number : {"16", "255", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(number ? number : "absent");
        // Looked up again in each pass, because the previous pass changed this port's number and
        // Reenumerate() at the end of the loop restored it.
        const Core::DevicePtr port = Port("2");
        if (number)
            port->SetAttributeFromString(ATTR_NAME_PORT_CONNECTION_NUMBER, number);
        else
            port->RemoveAttribute(ATTR_NAME_PORT_CONNECTION_NUMBER);
        machine_->Log().Clear();
        // The casts give the three operation types one common pointer type, which the braced list
        // needs to be iterated.
        for (auto* operation :
             {static_cast<Core::DeviceOperation*>(new Operations::WriteSetPortPhyRateLimit()),
              static_cast<Core::DeviceOperation*>(new Operations::WriteSetPortMode()),
              static_cast<Core::DeviceOperation*>(
                  new Operations::WriteSetBackplaneDiscoveryProtocol())}) {
            // Takes ownership first thing in the pass, so the raw pointer from the list is
            // released when the pass ends.
            const Common::shared_ptr<Core::DeviceOperation> held(operation);
            // One argument list serves all three operations: it holds a valid value for each of
            // them, so a failure comes from the connection number and not from a missing argument.
            const auto result = Perform(held,
                                        {{ATTR_NAME_PORT_PHY_LIMIT, ATTR_VALUE_PORT_PHY_LIMIT_6GB},
                                         {ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED},
                                         {ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL,
                                          ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_AUTODETECT}},
                                        port);
            EXPECT_FALSE(result.IsSuccess()) << held->GetName();
        }
        // Only writes are ruled out. An operation may query the controller before it finds that
        // the port has no slot.
        for (const auto& r : machine_->Log().Records()) EXPECT_FALSE(r.bmicWrite);
        Reenumerate();
    }
}

TEST_F(PortSettings, DirectAttachWritesTheNextBootCopyAndWaitsForTheRestart) {
    // The index is a place in the description's list of ports, not a connection number. The 12
    // PHYs matter for the target count refused at the end of this test.
    StartPorts({}, [](nlohmann::json& c) { c["ports"][2]["phys"] = 12; });
    const Core::DevicePtr port = Port("2");
    ASSERT_TRUE(port->IsAttributeTrue(ATTR_NAME_BP_DISCOVERY_PROTOCOL_DIRECT_ATTACH_SUPPORTED));
    using NextBoot = SenseBPDiscoveryProtocolClass<
        SenseControllerCommand<SenseBPDiscoveryProtocolGetCurrentTrait>,
        SenseBPDiscoveryProtocolGetCurrentTrait, 1>;
    // Reads the block afresh on each call. Bypassing the cache matters because the second call
    // would otherwise be free to return the reply from before the write. The bytes are copied out
    // because the command that owns the buffer ends with the call.
    const auto nextBoot = [&] {
        NextBoot sense;
        sense.SetBypassCache(true);
        Core::OperationReturn r;
        EXPECT_TRUE(ExecuteAndReport(sense, &Controller(), r));
        const auto& b = sense.GetBuffer();
        return std::vector<std::uint8_t>(b.Bytes(), b.Bytes() + b.ByteSize());
    };
    const std::vector<std::uint8_t> before = nextBoot();
    // Cleared after the first reading, so that the log examined below starts with the operation
    // itself.
    machine_->Log().Clear();
    const auto result = Perform(New<Operations::WriteSetBackplaneDiscoveryProtocol>(),
                                {{ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL,
                                  ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH},
                                 {ATTR_NAME_TARGET_COUNT, ATTR_VALUE_TARGET_COUNT_2}},
                                port);
    ASSERT_TRUE(result.IsSuccess()) << Status(result);
    // The loop checks only matching records and would pass with none at all; the flag makes sure
    // the write really took place.
    bool sent = false;
    for (const auto& r : machine_->Log().Records())
        if (r.bmicOpcode == 0x83 && r.bmicWrite) {
            sent = true;
            EXPECT_EQ(2u, r.bmicParameter);
        }
    EXPECT_TRUE(sent);
    const std::vector<std::uint8_t> after = nextBoot();
    // Bytes 14 and 16 are the whole difference. A write that disturbed another connector's entry
    // would add positions to this list.
    EXPECT_EQ((std::vector<std::size_t>{6 * 2 + 2, 6 * 2 + 4}), Changed(before, after));
    EXPECT_EQ(7, after[6 * 2 + 2]);
    EXPECT_EQ(4, after[6 * 2 + 4]);
    Reenumerate();
    // The attribute reports that the next boot copy is waiting. It turns false once the restart
    // has taken that copy into use, which the second reenumeration shows.
    EXPECT_EQ(ATTR_VALUE_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL_TRUE,
              Attribute(ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL));
    machine_->Reboot();
    Reenumerate();
    EXPECT_EQ("ATTR_VALUE_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL_FALSE",
              Attribute(ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL));

    // A connection number past the copy's connector count has no entry to write.
    machine_->Log().Clear();
    // The number is changed only in the tree, so the operation looks for an entry 9 that the
    // controller's copy does not have.
    const Core::DevicePtr beyond = Port("5");
    beyond->SetAttributeFromString(ATTR_NAME_PORT_CONNECTION_NUMBER, "9");
    // The arguments are valid in themselves, so the status is a plain failure and not an invalid
    // argument. As above, queries are allowed and writes are not.
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILED,
              Perform(New<Operations::WriteSetBackplaneDiscoveryProtocol>(),
                      {{ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL,
                        ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_AUTODETECT}},
                      beyond)
                  .GetStatus());
    for (const auto& r : machine_->Log().Records()) EXPECT_FALSE(r.bmicWrite);
    // Put back because the cases below find this port with Port("5"), which would return null
    // while the number is still 9.
    beyond->SetAttributeFromString(ATTR_NAME_PORT_CONNECTION_NUMBER, "5");

    // Four targets on 12 PHYs would need a link width of 3; an unknown protocol would have been
    // written as autodetect. Both are refused before anything is sent.
    const std::pair<const char*, const char*> refused[] = {
        {ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH, ATTR_VALUE_TARGET_COUNT_4},
        {"ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_SAS_EXPANDER", nullptr}};
    // A null count means that the target count is left out of the arguments. It also decides which
    // name the expected status carries: the target count in the first case, the protocol in the
    // second.
    for (const auto& [protocol, count] : refused) {
        SCOPED_TRACE(protocol);
        machine_->Log().Clear();
        settingstest::Arguments arguments = {
            {ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, protocol}};
        if (count) arguments.push_back({ATTR_NAME_TARGET_COUNT, count});
        EXPECT_EQ(
            std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " +
                (count ? ATTR_NAME_TARGET_COUNT : ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL),
            Status(Perform(New<Operations::WriteSetBackplaneDiscoveryProtocol>(), arguments,
                           Port("5"))));
        EXPECT_EQ("", Sent());
    }
}

}  // namespace

// Each port setting asked for again, on the port or on every port at once, finds the setting in
// the controller's block already: nothing is written and the result says so.
TEST_F(PortSettings, ASettingThePortsHaveAlreadySendsNothingAndSaysSo) {
    // The note differs in number: one text for a request on a single port, the other for a request
    // on the controller that covers every port.
    const char* const onePort = "STR_NOTE_NOTHING_CHANGED_PORT";
    const char* const everyPort = "STR_NOTE_NOTHING_CHANGED_PORTS";
    const settingstest::Arguments sas{{ATTR_NAME_PORT_PHY_LIMIT, ATTR_VALUE_PORT_PHY_LIMIT_12GB}};
    // Each row holds a factory and not a finished operation, so the helper can create one whenever
    // it asks. The arguments have to be valid on the machine started below, since the setting must
    // first be accepted before asking again can find it unchanged.
    const struct {
        const char* what;
        Make make;
        settingstest::Arguments arguments;
        bool onPort;
    } rows[] = {
        {"port mode of one port",
         &New<Operations::WriteSetPortMode>,
         {{ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA}},
         true},
        {"port mode of every port",
         &New<Operations::WriteSetPortMode>,
         {{ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED}},
         false},
        {"SAS rate of one port", &New<Operations::WriteSetPortPhyRateLimit>, sas, true},
        {"SAS rate of every port", &New<Operations::WriteSetPortPhyRateLimit>, sas, false},
        {"PCIe generation",
         &New<Operations::WriteSetPCIePortPhyRateLimit>,
         {{ATTR_NAME_PCIE_PORT_PHY_LIMIT, ATTR_VALUE_PCIE_PORT_PHY_LIMIT_GEN_4}},
         true},
        {"backplane protocol of one port",
         &New<Operations::WriteSetBackplaneDiscoveryProtocol>,
         {{ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL,
           ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH},
          {ATTR_NAME_TARGET_COUNT, ATTR_VALUE_TARGET_COUNT_2}},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Started anew for each row, so a setting made by an earlier row cannot already be in
        // place when this one first asks. The page offers all the rates and the port has the PHYs
        // for direct attach, which lets one description serve every row.
        StartPorts({RatePage(4 | 8 | 16, 56)},
                   [](nlohmann::json& c) { c["ports"][2]["phys"] = 12; });
        const bool onPort = row.onPort;
        // The target is passed as a function and not as a device, so the port is looked up
        // whenever the helper needs it and is not tied to a pointer taken before a reenumeration.
        ExpectAskingAgainChangesNothing(
            row.make, row.arguments, [&] { return onPort ? Port("2") : controller_; },
            onPort ? onePort : everyPort);
    }
}
