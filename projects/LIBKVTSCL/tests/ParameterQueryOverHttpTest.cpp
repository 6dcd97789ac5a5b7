// The parameter check of a new logical drive at the console page, over HTTP on the simulated
// machine: the create command's lines on array A of the controller in slot 3 (RAID 6 over four
// SATA drives, most of its space free) are typed as a user types them; the check with the
// continue flag, which no command line asks for, runs on the executor's thread.

#include <gtest/gtest.h>

#include <cstdint>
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
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

// Array A below the controller in slot 3, in the tree as it is now.
Core::DevicePtr ArrayA() {
    const Core::DevicePtr root = Core::DeviceFactory().CreateRoot();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
    Core::DeviceFinder finder(root);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
    finder.AddAttribute("ATTR_NAME_SLOT", Core::AttributeValue("3"));
    const Core::DevicePtr controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (!controller) return Core::DevicePtr();
    Core::DeviceList all;
    Core::DeviceFinder(controller).FindAll(all, Core::DeviceFinder::DIRECTION_DOWN);
    for (const Core::DevicePtr& device : all)
        if (KVTSCL_PRIVATE::GetDeviceTitle(device, 0) == "array A") return device;
    return Core::DevicePtr();
}

TEST(ParameterQueryOverHttp, QueriesAndRefusalsOfANewLogicalDrive) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/parameters.json");
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 array a create type=ld raid=5 stripsize=?"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 array a create type=ld raid=7"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 array a create type=ld raid=5 stripsize=? size=?"), 1);
        // A refused value with the continue flag is reported and the check goes on.
        KVTSCL::SetJobRunner([](KVTSCL::JobKind kind, const std::string&, int,
                                Common::OutputStream& stream, int&, std::string&) {
            if (kind != KVTSCL::JobKind::Line) return 1;
            KVTSCL_PRIVATE::g_cliErrorCode = 0;
            const Core::DevicePtr array = ArrayA();
            if (!array) return 9;
            KVTSCL_PRIVATE::AttributePairs parameters;
            parameters.PushBack(KVTSCL_PRIVATE::AttributePairs::value_type("ATTR_NAME_RAID", "7"));
            const CLIPrinter printer(&stream, true);
            KVTSCL_PRIVATE::AnswerParameterQuery(
                CMFacade(printer), array, "OPERATION_WRITE_CREATE_LOGICAL_DRIVE", parameters, true);
            return static_cast<int>(KVTSCL_PRIVATE::g_cliErrorCode);
        });
        EXPECT_EQ(console.Type("continue raid=7"), 0);
        KVTSCL::SetJobRunner(nullptr);
        console.ExpectTranscript("parameters");
        EXPECT_EQ(console.Machine().Log().StateChangesSince(mark).size(), 0u);
    });
}

}  // namespace
