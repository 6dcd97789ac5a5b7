// The adapter predicate of the controller discovery and the allowed-controller operation that
// steers it: the predicate on address fields, then whole discoveries over a simulated machine.

#include "STORAGEMOD/operations/src/discovery/StorageAdapterIterator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/WriteAllowedControllerDiscovery.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

namespace Disc = Interface::SysMod::Discovery;

// Hexadecimal identity texts as discovery writes them (vendor first).
std::string IteratorHex8(std::uint16_t high, std::uint16_t low) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X%04X", high, low);
    return text;
}

const ControllerIdentity& FirstRowOf(const std::string& family) {
    for (const ControllerIdentity* row = ControllerIdentityTable::Rows(); row->vendorId; ++row)
        if (row->family == family) return *row;
    return ControllerIdentityTable::Rows()[0];
}

class AdapterPredicate : public ::testing::Test {
protected:
    void TearDown() override {
        AllowedControllerMask::Reset();
        Operations::WriteSetCapabilityMask::ResetSwitches();
    }
    static Disc::EnStorageAdapterType TypeOf(const std::string& pci, const std::string& subsystem,
                                             const std::string& service) {
        DeviceAddress::Fields fields;
        fields[DeviceAddress::kPciIds] = pci;
        fields[DeviceAddress::kPciSubsystemIds] = subsystem;
        fields[DeviceAddress::kDriverService] = service;
        StorageAdapterIterator::IteratorDiscoveryPredicate predicate;
        auto type = static_cast<Disc::EnStorageAdapterType>(77);
        EXPECT_TRUE(predicate.Accept(fields, type)) << "every adapter is admitted";
        return type;
    }
    static std::string Pci(const ControllerIdentity& row) {
        return IteratorHex8(row.vendorId, row.deviceId);
    }
    static std::string Subsystem(const ControllerIdentity& row) {
        return IteratorHex8(row.subsystemVendorId, row.subsystemDeviceId);
    }
};

TEST_F(AdapterPredicate, TypesEachAdapterByDriverIdentityAndMask) {
    const ControllerIdentity& pervan = FirstRowOf(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN);
    const ControllerIdentity& trasken = FirstRowOf(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN);
    struct Case {
        std::string pci, subsystem, service;
        int type;
    };
    const Case cases[] = {
        // A known controller on a controller driver of each type.
        {Pci(trasken), Subsystem(trasken), "ZKTCISS", 0},
        {Pci(trasken), Subsystem(trasken), "DRAVHBA", 2},
        {Pci(trasken), Subsystem(trasken), "QUORPQI", 3},
        {Pci(pervan), Subsystem(pervan), "ZKTCISS3", 0},
        // A Pervan controller under the HBA driver is on the wrong driver.
        {Pci(pervan), Subsystem(pervan), "DRAVHBA", 4},
        // Unknown identities, or identities that do not read, make a generic adapter.
        {"C1A00301", "C1A00A41", "ZKTCISS", 9},
        {"", Subsystem(trasken), "ZKTCISS", 9},
        {Pci(trasken), "", "ZKTCISS", 9},
        {Pci(trasken), "2002010G", "ZKTCISS", 9},
        {"01E2B0600", Subsystem(trasken), "ZKTCISS", 9},
        // Drivers outside the table, and the table's other types.
        {Pci(trasken), Subsystem(trasken), "zktciss", 9},
        {Pci(trasken), Subsystem(trasken), "LSI_SAS2", 5},
        {"C3C02263", "C3C00001", "STORNVME", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pci + " " + c.subsystem + " " + c.service);
        EXPECT_EQ(c.type, TypeOf(c.pci, c.subsystem, c.service));
    }
}

TEST_F(AdapterPredicate, TheMaskAndTheGenericSwitchDecideForNamedAndUnknownControllers) {
    const ControllerIdentity& pervan = FirstRowOf(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN);
    const ControllerIdentity& trasken = FirstRowOf(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN);
    AllowedControllerMask::Set(ATTR_VALUE_MASK_TYPE_ENABLED,
                               Common::list<std::string>{trasken.name});
    EXPECT_EQ(3, TypeOf(Pci(trasken), Subsystem(trasken), "QUORPQI"));
    EXPECT_EQ(9, TypeOf(Pci(pervan), Subsystem(pervan), "ZKTCISS"));
    EXPECT_EQ(9, TypeOf(Pci(pervan), Subsystem(pervan), "DRAVHBA")) << "not allowed: generic";

    AllowedControllerMask::Set(ATTR_VALUE_MASK_TYPE_DISABLED,
                               Common::list<std::string>{trasken.name});
    EXPECT_EQ(9, TypeOf(Pci(trasken), Subsystem(trasken), "QUORPQI"));
    EXPECT_EQ(4, TypeOf(Pci(pervan), Subsystem(pervan), "DRAVHBA"));

    AllowedControllerMask::Reset();
    EXPECT_EQ(9, TypeOf("C1A00301", "C1A00A41", "ZKTCISS"));
    Operations::WriteSetCapabilityMask::GenericControllerSupport = true;
    EXPECT_EQ(0, TypeOf("C1A00301", "C1A00A41", "ZKTCISS")) << "named the generic controller";
}

// Four controllers: a Pervan and a Trasken one on controller drivers, a Pervan one on the HBA
// driver and one the tables do not know.
constexpr char kIteratorMachine[] = R"({
  "controllers": [
    {"id": "pervan", "slot": 1, "model": "ZK P1", "serial": "ZKP0001",
     "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100",
             "address": "0000:03:00.0"}},
    {"id": "trasken", "protocol": "pqi", "slot": 2, "model": "ZK T1", "serial": "ZKT0001",
     "pci": {"vendor": "0x1E2B", "device": "0x0600", "subvendor": "0x2002", "subdevice": "0x0100",
             "address": "0000:04:00.0"}},
    {"id": "onhba", "protocol": "sis", "slot": 3, "model": "ZK P2", "serial": "ZKP0002",
     "pci": {"vendor": "0x1E2B", "device": "0x0401", "subvendor": "0x2001", "subdevice": "0x0105",
             "address": "0000:05:00.0"}},
    {"id": "unknown", "slot": 4, "model": "ZK U1", "serial": "ZKU0001",
     "pci": {"vendor": "0xC1A0", "device": "0x0301", "subvendor": "0xC1A0", "subdevice": "0x0A41",
             "address": "0000:06:00.0"}}
  ]
})";

class AdapterDiscoveryOnSimulator : public simtest::SimCommandTest {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }
    void SetUp() override { LoadConfig(kIteratorMachine); }
    void TearDown() override {
        AllowedControllerMask::Reset();
        SimCommandTest::TearDown();
    }
    // The adapter ids and node states of one list.
    static std::vector<std::string> Listed(const Common::list<std::string>& addresses) {
        std::vector<std::string> out;
        for (const std::string& address : addresses) {
            DeviceAddress::Fields f;
            DeviceAddress::Split(address, f);
            const std::string path = f[DeviceAddress::kNodePath];
            std::string entry = path.substr(path.rfind('#') + 1);
            if (f[DeviceAddress::kNodeState] == "BAD_DRIVER") entry += " (bad driver)";
            out.push_back(entry);
        }
        return out;
    }
};

TEST_F(AdapterDiscoveryOnSimulator, OnlyTheAllowedControllerStaysOneAfterTheMaskIsWritten) {
    {
        const StorageAdapterIterator adapters;
        EXPECT_EQ((std::vector<std::string>{"pervan", "trasken", "onhba (bad driver)"}),
                  Listed(adapters.RaidControllers()));
        EXPECT_EQ(std::vector<std::string>{"unknown"}, Listed(adapters.OtherAdapters()));
    }

    // Performed on the root as a client would, once the test has enabled it there.
    Core::OperationList& rootList = DeviceOperationRegistry<Schema::ModRoot>::PrototypeList();
    const std::size_t before = rootList.Size();
    Core::DeviceOperationRegistration::EnableOperation(
        ATTR_VALUE_TYPE_MOD_ROOT, OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY);
    auto root = Schema::ModRoot::Create();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
    auto operation = root->NewOperation(OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY);
    ASSERT_TRUE(operation);
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_MASK_TYPE,
                            Core::AttributeValue(ATTR_VALUE_MASK_TYPE_ENABLED));
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_CONTROLLER_NAME,
                            Core::AttributeValue("ATTR_VALUE_CONTROLLER_NAME_TRASKEN_001"));
    EXPECT_TRUE(root->PerformOperation(operation).IsSuccess());
    while (rootList.Size() > before) rootList.PopBack();

    const StorageAdapterIterator adapters;
    EXPECT_EQ(std::vector<std::string>{"trasken"}, Listed(adapters.RaidControllers()));
    EXPECT_EQ((std::vector<std::string>{"pervan", "onhba", "unknown"}),
              Listed(adapters.OtherAdapters()));
}

TEST(WriteAllowedControllerDiscovery, ReplacesTheMaskWithTheNamesOfActionEight) {
    Operations::WriteAllowedControllerDiscovery operation;
    EXPECT_EQ(Core::DeviceOperation::KIND_ON_REQUEST, operation.GetKind());
    EXPECT_EQ(7u, operation.GetAction());
    const std::string a = ControllerIdentityTable::Rows()[0].name;
    const std::string b = ControllerIdentityTable::Rows()[1].name;
    operation.SetAttribute(4, ATTR_NAME_MASK_TYPE,
                           Core::AttributeValue(ATTR_VALUE_MASK_TYPE_ENABLED));
    operation.SetAttribute(8, ATTR_NAME_CONTROLLER_NAME, Core::AttributeValue(b));
    operation.SetAttribute(8, ATTR_NAME_CONTROLLER_NAME, Core::AttributeValue(a));
    operation.SetAttribute(8, ATTR_NAME_CONTROLLER_NAME, Core::AttributeValue(b));
    operation.SetAttribute(1, ATTR_NAME_CONTROLLER_NAME,
                           Core::AttributeValue("ATTR_VALUE_CONTROLLER_NAME_OTHER_ACTION"));
    auto root = Schema::ModRoot::Create();
    EXPECT_TRUE(operation.visit(*root).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_MASK_TYPE_ENABLED, AllowedControllerMask::GetMaskType());
    std::vector<std::string> names;
    for (const std::string& name : AllowedControllerMask::GetNames()) names.push_back(name);
    EXPECT_EQ((std::vector<std::string>{a, b}), names) << "b once, where its last entry stands";

    // No mask type reads as empty text, which admits nothing.
    Operations::WriteAllowedControllerDiscovery bare;
    EXPECT_TRUE(bare.visit(*root).IsSuccess());
    EXPECT_EQ("", AllowedControllerMask::GetMaskType());
    EXPECT_FALSE(IsControllerNameAllowed(a));
    AllowedControllerMask::Reset();
}

TEST(WriteAllowedControllerDiscovery, CapabilityMarksTheCurrentMask) {
    const ControllerCompanion& listed = ControllerIdentityTable::CompanionRows()[2];
    AllowedControllerMask::Set(ATTR_VALUE_MASK_TYPE_ENABLED,
                               Common::list<std::string>{listed.name});
    Operations::WriteAllowedControllerDiscovery operation;
    auto capability = operation.GetCapability(Schema::ModRoot::Create());
    ASSERT_TRUE(capability);
    auto disabled = capability->FindInstance(ATTR_NAME_MASK_TYPE, ATTR_VALUE_MASK_TYPE_DISABLED);
    auto enabled = capability->FindInstance(ATTR_NAME_MASK_TYPE, ATTR_VALUE_MASK_TYPE_ENABLED);
    ASSERT_TRUE(disabled && enabled);
    EXPECT_TRUE(disabled->IsAttributeTrue(ATTR_NAME_DEFAULT_VALUE));
    EXPECT_FALSE(disabled->HasAttribute(ATTR_NAME_CURRENT_VALUE));
    EXPECT_TRUE(enabled->IsAttributeTrue(ATTR_NAME_CURRENT_VALUE));
    EXPECT_FALSE(enabled->HasAttribute(ATTR_NAME_DEFAULT_VALUE));

    auto names = capability->FindCapability(ATTR_NAME_CONTROLLER_NAME);
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->AttributeEquals(ATTR_NAME_CARDINALITY, ATTR_VALUE_CARDINALITY_MULTIPLE));
    int current = 0;
    for (auto child = names->ChildrenBegin(); child != names->ChildrenEnd(); ++child)
        current += (*child)->IsAttributeTrue(ATTR_NAME_CURRENT_VALUE) ? 1 : 0;
    EXPECT_EQ(1, current);
    EXPECT_TRUE(capability->FindInstance(ATTR_NAME_CONTROLLER_NAME, listed.name)
                    ->IsAttributeTrue(ATTR_NAME_CURRENT_VALUE));
    const std::string tableName = ControllerIdentityTable::Rows()[0].name;
    auto fromTable = capability->FindInstance(ATTR_NAME_CONTROLLER_NAME, tableName);
    ASSERT_TRUE(fromTable);
    EXPECT_FALSE(fromTable->HasAttribute(ATTR_NAME_CURRENT_VALUE));
    AllowedControllerMask::Reset();
}

}  // namespace
