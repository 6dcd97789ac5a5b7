#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"

#include <gtest/gtest.h>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "CommandTestSupport.h"

namespace {

std::string TableDrive(std::uint16_t number, const std::string& tag) {
    return sysmodtest::MakeAddress({{DeviceAddress::kControllerPath, "ctl"},
                                    {DeviceAddress::kDeviceNumber, std::to_string(number)},
                                    {DeviceAddress::kDescription, tag},
                                    {DeviceAddress::kTarget, "CSMI:3:5000C500A1B2C3D4"},
                                    {DeviceAddress::kNodeKind, "PHYSICAL_DRIVE"}});
}

class AddressTablesTest : public cmdtest::CommandTest {
protected:
    ConcreteSCSIDevice controller{cmdtest::Address("ctl")};
};

TEST_F(AddressTablesTest, PhysicalDeviceTableByKindAndNumber) {
    sys.physical.Insert(0, {TableDrive(1, "d1"), TableDrive(2, "d2")});
    sys.physical.Insert(6, {TableDrive(2, "sep")});
    PhysicalDeviceTable table(controller);
    EXPECT_EQ(2u, table.Count(0));
    EXPECT_EQ(0u, table.Count(5));
    EXPECT_FALSE(table.Contains(5));  // counting adds nothing
    EXPECT_EQ(table.End(5), table.Begin(5));
    EXPECT_TRUE(table.Contains(5));  // asking for the range does
    std::vector<std::string> all(table.AllBegin(), table.AllEnd());
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(TableDrive(2, "sep"), all[2]);
    EXPECT_EQ(TableDrive(1, "d1"), table.FindByNumber(1));
    EXPECT_EQ(TableDrive(2, "sep"), table.FindByNumber(2));  // the later kind wins
    EXPECT_EQ("", table.FindByNumber(9));

    // The scripted interface forms the address "PD<index>"; the joined list is rebuilt with it.
    std::string added = "stale";
    table.AddByIndex(added, controller, 9, 1);
    EXPECT_EQ(1u, table.Count(1));
    EXPECT_EQ("PD9", *table.Begin(1));
    EXPECT_EQ(4, std::distance(table.AllBegin(), table.AllEnd()));
    EXPECT_EQ("", added);  // "PD9" carries no device number 9
}

// The lookup by number answers the last address of a number in joined order (kind after kind,
// each in report order), whatever order the numbers were reported in.
TEST_F(AddressTablesTest, PhysicalDeviceTableLookupTakesTheLastOfANumberInJoinedOrder) {
    sys.physical.Insert(0, {TableDrive(5, "d5"), TableDrive(1, "d1"), TableDrive(5, "d5 again"),
                            TableDrive(0, "d0")});
    sys.physical.Insert(5, {TableDrive(3, "expander")});
    sys.physical.Insert(6, {TableDrive(1, "sep")});
    PhysicalDeviceTable table(controller);
    const struct {
        std::uint16_t number;
        const char* tag;
    } rows[] = {{0, "d0"},    {1, "sep"},      {2, nullptr}, {3, "expander"},
                {4, nullptr}, {5, "d5 again"}, {6, nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.number);
        const std::string* address = table.FindAddress(row.number);
        if (row.tag == nullptr) {
            EXPECT_EQ(nullptr, address);
            EXPECT_EQ("", table.FindByNumber(row.number));
            continue;
        }
        ASSERT_NE(nullptr, address);
        EXPECT_EQ(TableDrive(row.number, row.tag), *address);
        EXPECT_EQ(*address, table.FindByNumber(row.number));
    }
}

TEST_F(AddressTablesTest, LogicalDeviceTableFormsMissingNumbers) {
    sys.logical.PushBack("external");
    sys.logicalNumbers.Insert(0, "LD-zero");
    LogicalDeviceTable table(controller);
    EXPECT_EQ(1u, table.Addresses().Size());
    auto zero = table.FindByNumber(0);
    ASSERT_NE(table.NumbersEnd(), zero);
    EXPECT_EQ("LD-zero", zero->second);
    EXPECT_EQ(0, sys.addressQueries);
    auto five = table.FindByNumber(5);
    ASSERT_NE(table.NumbersEnd(), five);
    EXPECT_EQ("LD5", five->second);
    EXPECT_EQ(1, sys.addressQueries);
}

TEST_F(AddressTablesTest, PartitionsChildrenAndAddressParts) {
    DiskPartitionRecord record;
    record.style = "GPT";
    record.number = 1;
    record.length = 1 << 20;
    sys.partitions.PushBack(record);
    DiskPartitionList partitions("disk");
    EXPECT_EQ(1u, partitions.Count());
    EXPECT_EQ("GPT", partitions.Begin()->style);

    sys.logical.PushBack("child");
    ChildDeviceList children(cmdtest::Address("adapter"));
    EXPECT_EQ(1u, children.Size());

    const std::string drive = TableDrive(4, "d4");
    PhysicalDeviceAddressing addressing;
    EXPECT_EQ(DeviceAddress::kKindPhysicalDrive, addressing.GetKind(drive));
    EXPECT_EQ(3, addressing.GetCsmiAddressNumber(drive));
    EXPECT_EQ("5000C500A1B2C3D4", addressing.GetCsmiAddressText(drive));
    EXPECT_EQ(3, addressing.GetPortNumber(drive));
    EXPECT_EQ("5000C500A1B2C3D4", addressing.GetTargetText(drive));
}

}  // namespace
