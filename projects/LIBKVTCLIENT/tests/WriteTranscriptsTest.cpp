// Golden transcripts of the writes a user makes from the pages over HTTP on the default simulated
// machine: each request, the library's reply, the commands that changed the simulated hardware
// and how its configuration changed. A create (array, then logical drive), a delete, the deletes
// of a controller's last arrays, a setting and a setting the controller refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCLIENT/tests/support/Transcript.h"
#include "sim/src/Faults.h"
#include "tests/support/Golden.h"

namespace {

using kvt_test::NameValues;
using kvt_test::PageClient;
using kvt_test::Transcript;

class WriteTranscripts : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadDefault(); }

    // One page opened and submitted in steps, each submission's values in turn.
    static void OpenAndSubmit(Transcript& transcript, PageClient& page,
                              const std::string& operation, const std::string& device,
                              const std::vector<NameValues>& submissions) {
        transcript.Step("GetOperationDetails " + operation + " " + device,
                        [&] { return page.Open(operation, device); });
        for (const NameValues& values : submissions) {
            std::string request = "ExecuteOperation Execute";
            for (const auto& [name, value] : values) request += " " + name + "=" + value;
            transcript.Step(request, [&] { return page.Execute(values); });
        }
    }
};

// An array on the second controller's free drive, then a RAID 0 logical drive of 1 GiB on it.
TEST_F(WriteTranscripts, CreateArrayAndLogicalDrive) {
    RunPage([this](PageClient& page) {
        const std::vector<std::string> controllers = page.Controllers();
        ASSERT_EQ(2u, controllers.size());
        const std::vector<std::string> free = page.List("TypeUnassignedDrive", controllers[1]);
        ASSERT_FALSE(free.empty());
        Transcript transcript(*machine_);
        OpenAndSubmit(
            transcript, page, "OPERATION_WRITE_CREATE_ARRAY", controllers[1],
            {{{"STR_MSG_SEL_PDRIVES_FOR_ARRAY", free.front()}},
             {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}, {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}}});
        kvt::test::ExpectGolden("writes_create_array_and_logical_drive.txt", transcript.Text());
    });
}

// The first controller's last logical drive deleted from its confirmation pop-up.
TEST_F(WriteTranscripts, DeleteLogicalDrive) {
    RunPage([this](PageClient& page) {
        const std::vector<std::string> controllers = page.Controllers();
        ASSERT_FALSE(controllers.empty());
        const std::vector<std::string> drives = page.List("TypeLogicalDrive", controllers[0]);
        ASSERT_FALSE(drives.empty());
        Transcript transcript(*machine_);
        OpenAndSubmit(transcript, page, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE", drives.back(),
                      {{}});
        kvt::test::ExpectGolden("writes_delete_logical_drive.txt", transcript.Text());
    });
}

// The second controller's two arrays deleted one after the other: before the last one goes its
// settings are set to their defaults (63h, 60h, C0h), and the page says so beside its success.
TEST_F(WriteTranscripts, DeleteTheLastArray) {
    RunPage([this](PageClient& page) {
        const std::vector<std::string> controllers = page.Controllers();
        ASSERT_EQ(2u, controllers.size());
        const std::vector<std::string> arrays = page.List("TypeLogicalArray", controllers[1]);
        ASSERT_EQ(2u, arrays.size());
        Transcript transcript(*machine_);
        for (const std::string& array : arrays)
            OpenAndSubmit(transcript, page, "OPERATION_WRITE_DELETE_ARRAY", array, {{}});
        kvt::test::ExpectGolden("writes_delete_last_array.txt", transcript.Text());
    });
}

// The first controller's rebuild priority.
TEST_F(WriteTranscripts, ControllerSetting) {
    RunPage([this](PageClient& page) {
        const std::vector<std::string> controllers = page.Controllers();
        ASSERT_FALSE(controllers.empty());
        Transcript transcript(*machine_);
        OpenAndSubmit(transcript, page, "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS",
                      controllers[0],
                      {{{"ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_HIGH"}}});
        kvt::test::ExpectGolden("writes_controller_setting.txt", transcript.Text());
    });
}

// The same setting when the controller refuses the parameter write: the page says so and the
// configuration stays as it was.
TEST_F(WriteTranscripts, FailedControllerSetting) {
    RunPage([this](PageClient& page) {
        const std::vector<std::string> controllers = page.Controllers();
        ASSERT_FALSE(controllers.empty());
        Transcript transcript(*machine_);
        transcript.Note("the controllers refuse every controller-parameter write (63h)");
        machine_->Inject(sim::Fault::Reject().OnBmic(0x63).OnStateChanges());
        OpenAndSubmit(transcript, page, "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS",
                      controllers[0],
                      {{{"ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_HIGH"}}});
        kvt::test::ExpectGolden("writes_failed_controller_setting.txt", transcript.Text());
    });
}

}  // namespace
