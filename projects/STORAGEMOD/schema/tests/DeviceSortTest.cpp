#include "STORAGEMOD/schema/src/common/DeviceSort.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COMMON/inc/Containers.h"
#include "VELDMOD/core/src/DeviceComposite.h"

namespace {

using Common::shared_ptr;
using Core::Device;

constexpr char kOffset[] = "ATTR_NAME_DATA_OFFSET";

class Drive : public Common::CloneableInherit<Core::DeviceComposite, shared_ptr<Device>, Drive> {
public:
    Drive(const std::string& name, const std::string& offset) {
        SetAttribute("ATTR_NAME_NAME", Core::AttributeValue(name));
        if (!offset.empty()) SetAttribute(kOffset, Core::AttributeValue(offset));
    }
    std::string GetIdText() override { return GetAttributeString("ATTR_NAME_NAME"); }
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
};

// "name=offset" entries; an empty offset leaves the attribute out.
Core::DeviceList Drives(const std::vector<std::pair<std::string, std::string>>& entries) {
    Core::DeviceList drives;
    for (const auto& [name, offset] : entries)
        drives.PushBack(shared_ptr<Device>(new Drive(name, offset)));
    return drives;
}

std::vector<std::string> Names(const Core::DeviceList& drives) {
    std::vector<std::string> names;
    for (const auto& drive : drives) names.push_back(drive->GetIdText());
    return names;
}

TEST(SortDevicesBy, OrdersByTheAttributeAsANumber) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> drives;
        bool descending;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"largest first", {{"a", "0"}, {"b", "1000"}, {"c", "500"}}, true, {"b", "c", "a"}},
        {"smallest first", {{"a", "0"}, {"b", "1000"}, {"c", "500"}}, false, {"a", "c", "b"}},
        {"beyond 32 bits", {{"a", "4294967296"}, {"b", "4294967295"}}, false, {"b", "a"}},
        {"texts and absent attributes count as 0",
         {{"a", "7"}, {"b", "abc"}, {"c", ""}},
         true,
         {"a", "c", "b"}},
        {"blanks, sign and trailing text", {{"a", "  +12kB"}, {"b", "11"}}, false, {"b", "a"}},
        {"negative numbers compare as unsigned", {{"a", "-1"}, {"b", "5"}}, false, {"b", "a"}},
        {"equal keys swap each time they meet",
         {{"a", "1"}, {"b", "1"}, {"c", "1"}},
         false,
         {"c", "b", "a"}},
        {"one entry", {{"a", "3"}}, true, {"a"}},
        {"no entry", {}, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Core::DeviceList drives = Drives(row.drives);
        SortDevicesBy(drives.Begin(), drives.End(),
                      Schema::AttributeNumberCompare(kOffset, row.descending));
        EXPECT_EQ(row.expected, Names(drives));
    }
}

// Numbers read once and sorted in n log n steps when no two are equal: the order is the exchange
// sort's, with the same compare asked of the devices themselves, for distinct and for repeated
// numbers in either direction.
TEST(SortDevicesBy, KeyedOrderIsTheExchangeOrder) {
    struct Row {
        const char* name;
        std::vector<int> offsets;  // -1 leaves the attribute out
    };
    const std::vector<Row> rows = {
        {"distinct", {17, 3, 250, 0, 99, 4, 8, 1000, 42, 5, 6, 77, 2, 31}},
        {"distinct with one absent", {17, 3, -1, 250, 99, 4}},
        {"repeated among distinct", {17, 3, 250, 3, 99, 4, 17, 8, 3}},
        {"absent and zero alike", {5, -1, 0, 2, -1}},
        {"in order", {0, 1, 2, 5, 9, 40}},
        {"in order with a repeat", {0, 1, 1, 2, 3}},
        {"in order but the last", {0, 1, 2, 3, 1}},
    };
    for (const Row& row : rows)
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (descending ? ", descending" : ", ascending"));
            std::vector<std::pair<std::string, std::string>> entries;
            for (std::size_t i = 0; i < row.offsets.size(); ++i)
                entries.emplace_back("d" + std::to_string(i),
                                     row.offsets[i] < 0 ? "" : std::to_string(row.offsets[i]));
            const Schema::AttributeNumberCompare compare(kOffset, descending);
            Core::DeviceList keyed = Drives(entries);
            SortDevicesBy(keyed.Begin(), keyed.End(), compare);
            Core::DeviceList exchanged = Drives(entries);
            SortDevicesBy(exchanged.Begin(), exchanged.End(),
                          [&compare](const shared_ptr<Device>& a, const shared_ptr<Device>& b) {
                              return compare(a, b);
                          });
            EXPECT_EQ(Names(exchanged), Names(keyed));
        }
}

}  // namespace
