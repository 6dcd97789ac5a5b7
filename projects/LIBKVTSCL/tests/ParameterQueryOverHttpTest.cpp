// The parameter check of a new logical drive at the console page, over HTTP on the simulated
// machine: each typed line is handed to the executor's job, which checks its parameters against
// the create-logical-drive capability of array A of the controller in slot 3 (RAID 6 over four
// SATA drives, most of its space free), as the create command will.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/ParameterQuery.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

using Ptr = Common::shared_ptr<Core::Device>;

// Array A below the controller in slot 3, in the tree as it is now.
Ptr ArrayA() {
    const Ptr root = Core::DeviceFactory().CreateRoot();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
    Core::DeviceFinder finder(root);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
    finder.AddAttribute("ATTR_NAME_SLOT", Core::AttributeValue("3"));
    const Ptr controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (!controller) return Ptr();
    Core::DeviceList all;
    Core::DeviceFinder(controller).FindAll(all, Core::DeviceFinder::DIRECTION_DOWN);
    for (const Ptr& device : all)
        if (KVTSCL_PRIVATE::GetDeviceTitle(device, 0) == "array A") return device;
    return Ptr();
}

// "[continue] word=value ...": the create command's parameters by their words, checked with the
// continue flag when the line starts with "continue".
void CheckCreateLine(const std::string& line, const CLIPrinter& printer) {
    static const std::map<std::string, std::string> names = {
        {"raid", "ATTR_NAME_RAID"},
        {"numberparitygroups", "ATTR_NAME_PARITY_GROUP_COUNT"},
        {"stripsize", "ATTR_NAME_STRIPE_SIZE_KB"},
        {"sectors", "ATTR_NAME_SECTORS"},
        {"size", "ATTR_NAME_VOLUME_SIZE_KB"},
    };
    std::istringstream words(line);
    KVTSCL_PRIVATE::AttributePairs parameters;
    bool continueOnError = false;
    for (std::string word; words >> word;) {
        if (word == "continue") {
            continueOnError = true;
            continue;
        }
        const std::size_t equals = word.find('=');
        const auto name = names.find(word.substr(0, equals));
        ASSERT_NE(name, names.end()) << word;
        parameters.PushBack(
            KVTSCL_PRIVATE::AttributePairs::value_type(name->second, word.substr(equals + 1)));
    }
    const Ptr array = ArrayA();
    ASSERT_TRUE(array);
    KVTSCL_PRIVATE::AnswerParameterQuery(CMFacade(printer), array,
                                         "OPERATION_WRITE_CREATE_LOGICAL_DRIVE", parameters,
                                         continueOnError);
}

TEST(ParameterQueryOverHttp, QueriesAndRefusalsOfANewLogicalDrive) {
    kvt::test::InFreshProcess([] {
        KVTSCL::SetJobRunner([](KVTSCL::JobKind kind, const std::string& line, int,
                                Common::OutputStream& stream, int&, std::string&) {
            if (kind != KVTSCL::JobKind::Line) return 1;
            KVTSCL_PRIVATE::g_cliErrorCode = 0;
            CheckCreateLine(line, CLIPrinter(&stream, true));
            return static_cast<int>(KVTSCL_PRIVATE::g_cliErrorCode);
        });
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/parameters.json");
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("raid=5 stripsize=?"), 0);
        EXPECT_EQ(console.Type("raid=7"), 1);
        EXPECT_EQ(console.Type("raid=5 stripsize=? size=?"), 1);
        EXPECT_EQ(console.Type("continue raid=7"), 0);
        console.ExpectTranscript("parameters");
        EXPECT_EQ(console.Machine().Log().StateChangesSince(mark).size(), 0u);
        KVTSCL::SetJobRunner(nullptr);
    });
}

}  // namespace
