// The drive-count limits of add and remove against operations whose capability the test writes
// itself: exact and ranged counts, an increment of 0 or none (counted as 1), and a drive list of
// which nothing is usable. A small tree: a controller with six drives on 1I box 1, three of them
// the data drives of array A, which offers the one operation under test. Nothing here reaches a
// perform: every case stops at its check, and the operation keeps no argument afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/tests/support/CapabilityTrees.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using kvt_test::Cap;
using kvt_test::CapClass;
using kvt_test::CapInstance;
using kvt_test::CapRoot;

struct CountCase {
    const char* minimum;
    const char* maximum;
    const char* increment;  // null: none published
    const char* drives;
    const char* expected;  // the error's first words
};

// The operation's tree: one type class (its value the default) holding the drive class with the
// cardinality given, offering the drives named.
Cap CountTree(const char* typeName, const char* typeValue, const CountCase& c,
              const std::vector<std::string>& offered) {
    kvt_test::CapAttributes limits = {{"ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM", c.minimum},
                                      {"ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM", c.maximum}};
    if (c.increment) limits.push_back({"ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT", c.increment});
    const Cap drives = CapClass("ATTR_NAME_UNIQUE_ID", false, limits);
    for (const std::string& id : offered) CapInstance(drives, id);
    const Cap types = CapClass(typeName, false);
    CapInstance(types, typeValue, true)->ReceiveCapability(drives);
    return CapRoot({types});
}

class ArrayDriveCounts : public ::testing::Test {
protected:
    void SetUp() override { KVTSCL_PRIVATE::g_cliErrorCode = 0; }
    void TearDown() override { KVTSCL_PRIVATE::g_cliErrorCode = 0; }

    // Array A on a controller of six 300 GB SAS drives (1I:1:1-3 its data drives), offering
    // operation with tree.
    Core::DevicePtr BuildArray(const char* operation, const Cap& tree) {
        const Core::DevicePtr controller =
            kvt_test::NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                                    {"ATTR_NAME_UNIQUE_ID", "ctl"}},
                                   kvt_test::KeptRoot());
        const Core::DevicePtr array =
            kvt_test::NewOfferingNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                                       {"ATTR_NAME_UNIQUE_ID", "arr"},
                                       {"ATTR_NAME_ARRAY_LABEL", "A"},
                                       {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"}},
                                      operation, tree);
        controller->ReceiveDevice(array);
        std::vector<Core::DevicePtr> data;
        for (int bay = 1; bay <= 6; ++bay) {
            const Core::DevicePtr drive = kvt_test::NewPlainNode(
                {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                 {"ATTR_NAME_UNIQUE_ID", "pd" + std::to_string(bay)},
                 {"ATTR_NAME_PORT", "1I"},
                 {"ATTR_NAME_BOX", "1"},
                 {"ATTR_NAME_BAY", std::to_string(bay)},
                 {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"},
                 {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
                 {"ATTR_NAME_TOTAL_BLOCKS", "585937500"},
                 {"ATTR_NAME_DRIVE_TYPE",
                  bay <= 3 ? "ATTR_VALUE_DRIVE_TYPE_DATA" : "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}},
                controller);
            if (bay <= 3) data.push_back(drive);
        }
        kvt_test::Associate(array, "ASSOCIATION_DATA_DRIVE", data);
        return array;
    }

    // Runs the verb's handler on the array with the drive list, forced; answers the output.
    std::string Run(const Core::DevicePtr& array, const std::string& verb,
                    const std::string& drives) {
        const CLIPrinter printer(&out_, true);
        StorageUTILS context(printer);
        context.targets.PushBack(KVTSCL_PRIVATE::TargetEntry(array, false));
        context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry("drives", drives));
        context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry("forced", ""));
        context.commandLine = "controller slot=1 array A " + verb + " drives=" + drives + " forced";
        StorageCLI parser(printer, &context);
        if (verb == "add")
            parser.HandleAdd();
        else
            parser.HandleRemove(false, false);
        return out_.GetString();
    }

    static bool KeepsNoArgument(const Core::DevicePtr& array, const char* operation) {
        const auto op = array->GetOperation(operation);
        return op && op->AttributesBegin() == op->AttributesEnd();
    }

    // The output with wrapped lines joined again.
    static std::string Unwrapped(std::string text) {
        for (std::size_t at; (at = text.find("\n       ")) != std::string::npos;)
            text.replace(at, 8, " ");
        return text;
    }

    Common::OutputStreamToBuffer out_;
};

// The three data drives count with the new ones: 3 + 2 is reported as 5.
TEST_F(ArrayDriveCounts, AddHoldsTheArrayToTheOperationsDriveCount) {
    const std::vector<CountCase> cases = {
        {"6", "6", "1", "1I:1:4,1I:1:5",
         "You have selected 5 physical drive(s). In order to expand this array, you must select "
         "exactly 6 physical drives."},
        // An increment of 0 counts as 1; the operation's maximum still holds.
        {"4", "1", "0", "1I:1:4,1I:1:5",
         "The maximum allowed number of physical drives for this array is 1 due to a controller "
         "hardware limitation."},
        {"4", "8", "2", "1I:1:4,1I:1:5",
         "You have selected 5 physical drive(s). In order to expand this array, you must select at "
         "least 4 and at most 8 physical drives in multiples of 2."},
    };
    for (const CountCase& c : cases) {
        SetUp();
        out_.Clear();
        const Core::DevicePtr array =
            BuildArray("OPERATION_WRITE_EXPAND_ARRAY",
                       CountTree("ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL", c,
                                 {"pd4", "pd5", "pd6"}));
        const std::string output = Unwrapped(Run(array, "add", c.drives));
        EXPECT_NE(output.find(std::string("Error: ") + c.expected), std::string::npos)
            << c.increment << "\n"
            << output;
        EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 1);
        EXPECT_TRUE(KeepsNoArgument(array, "OPERATION_WRITE_EXPAND_ARRAY"));
    }
}

TEST_F(ArrayDriveCounts, RemoveHoldsTheArrayToTheOperationsDriveCount) {
    const std::vector<CountCase> cases = {
        {"1", "2", "2", "1I:1:1",
         "To shrink this array the number of physical drives must be a multiple of 2."},
        // No increment, or 0: every count is a multiple.
        {"1", "1", "0", "1I:1:1,1I:1:2", "To shrink this array please select at most 1 drive(s)."},
        {"2", "2", nullptr, "1I:1:1", "To shrink this array please select at least 2 drive(s)."},
        // Nothing usable is named: the command stops, whatever minimum the array allows.
        {"0", "2", "1", "1I:1:9",
         "One or more drives you explicitly indicated or which may have fallen within a specified "
         "range could not be removed"},
    };
    for (const CountCase& c : cases) {
        SetUp();
        out_.Clear();
        const Core::DevicePtr array =
            BuildArray("OPERATION_WRITE_SHRINK_ARRAY",
                       CountTree("ATTR_NAME_SHRINK_TYPE", "ATTR_VALUE_SHRINK_TYPE_ORIGINAL", c,
                                 {"pd1", "pd2", "pd3"}));
        const std::string output = Unwrapped(Run(array, "remove", c.drives));
        EXPECT_NE(output.find(std::string("Error: ") + c.expected), std::string::npos)
            << c.drives << "\n"
            << output;
        EXPECT_EQ(output.find("Error:"), output.rfind("Error:")) << output;
        EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 1);
        EXPECT_TRUE(KeepsNoArgument(array, "OPERATION_WRITE_SHRINK_ARRAY"));
    }
}

}  // namespace
