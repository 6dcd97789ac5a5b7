// The encryption login and a password change as the page sends them over HTTP, with the library's
// storage and configuration modules on the default simulated machine (encryption enabled on its
// first controller): the HTTP log at level 3, every debug-log category and the command traces
// hold none of the passwords the requests carried.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "COMMON/src/Streams.h"
#include "COMMON/tests/LogCapture.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

// Sends a wrong login, a right login and a change of the user password, then gathers all output
// into one string and searches it for pieces of the passwords. The HTTP log stream and the
// debug-log capture are both in place before the first request, and the simulator's command
// records are added at the end. Each operation needs its requests in order: list the manager, open
// the page, execute. Two positive checks, the request name in the log and the password flag in the
// simulated controller, keep the searches from succeeding on an empty log.
class EncryptionLoginOverHttp : public kvt_test::PageOverHttp {
protected:
    // The second login sends this same password, with its # escaped.
    void SetUp() override { LoadDefaultWithEncryption("Officer#Pass1234"); }
};

std::vector<std::string> ControllerIds(const std::string& reply) {
    return kvt_test::ReplyDeviceIds(reply);
}

TEST_F(EncryptionLoginOverHttp, NoLogHoldsThePasswords) {
    RunPage([&](kvt_test::PageClient& app) {
        // The logger and the test share this buffer, so it can still be read after the logger has
        // let go of its streams.
        auto http = std::make_shared<Common::OutputStreamToBuffer>();
        KVTCOMMON::Logger::AddOutputStream(Common::shared_ptr<Common::OutputStream>(http));
        KVTCOMMON::Logger::SetLevel(3);
        std::string everything;
        {
            // The capture ends with this block, so its text has to be taken before the closing
            // brace.
            commontest::LogCapture capture(0x7FFFFFFF);
            const std::vector<std::string> controllers = ControllerIds(
                app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController")
                    .body);
            ASSERT_FALSE(controllers.empty());
            // The encryption manager, as the tree lists it below its controller (again after
            // each write).
            const auto listManager = [&] {
                app.Get("/SelectDevice.json?PN0=a&PV0=" + controllers[0]);
                app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeEncryptionManager");
            };
            const std::string open = "/GetOperationDetails.json?PN0=a&PV0=";
            // The execute request names neither a device nor an operation, so it depends on the
            // page opened just before it. The caller passes the password already escaped: a bare #
            // would start a URL fragment and cut the value off.
            auto login = [&](const std::string& password) {
                // The encryption pages are the encryption manager's (the controller's ":EM").
                listManager();
                app.Get(open + "OPERATION_WRITE_SET_ENCRYPTION_LOGIN&PN1=b&PV1=" + controllers[0] +
                        ":EM");
                return app
                    .Get("/ExecuteOperation.json?PN0=Button&PV0=Execute&PN1=" +
                         std::string(ATTR_NAME_ENCRYPTION_MYROLE) +
                         "&PV1=" + ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO +
                         "&PN2=" + ATTR_NAME_CURRENT_PASSWORD + "&PV2=" + password)
                    .body;
            };
            // Only the reply is kept here, with no check of its status: a refused password has to
            // stay out of the logs as well.
            everything += login("Wrong%23Guess1234");
            const std::string done = login("Officer%23Pass1234");
            EXPECT_EQ("Executed", kvt_test::PageStatus(done)) << done;
            listManager();
            app.Get(open + "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS&PN1=b&PV1=" + controllers[0] +
                    ":EM");
            // This reply's status is not compared; the controller's own state, read further down,
            // shows whether the change took effect.
            everything += app.Get("/ExecuteOperation.json?PN0=Button&PV0=Execute&PN1=" +
                                  std::string(ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE) +
                                  "&PV1=" + ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER +
                                  "&PN2=" + ATTR_NAME_NEW_PASSWORD + "&PV2=User%23Secret5678")
                              .body;
            everything += done + capture.Text();
        }
        KVTCOMMON::Logger::ClearOutputStreams();
        everything += http->GetString();
        for (const auto& r : machine_->Log().Records()) everything += r.Describe() + "\n";
        // Without this check, a log that captured nothing would satisfy every search below.
        ASSERT_NE(std::string::npos, everything.find("ExecuteOperation.json"))
            << "the HTTP log was captured";
        bool userSet = false;
        machine_->Inspect([&](const sim::Hardware& hw) {
            userSet = hw.controllers[0]->encryption->userPasswordSet;
        });
        EXPECT_TRUE(userSet) << "the password change reached the controller";
        // Each password is looked for with a plain # and with %23, since a log may hold the
        // decoded or the raw form. The spaced pairs cover hex dumps in upper and lower case; the
        // last has no letter digits, so one spelling is enough.
        for (const char* trace :
             {"Officer#", "Officer%23", "Wrong#", "Wrong%23", "User#Secret", "User%23Secret",
              "4F 66 66 69", "4f 66 66 69", "57 72 6F 6E", "57 72 6f 6e", "55 73 65 72 23"})
            EXPECT_EQ(std::string::npos, everything.find(trace)) << trace;
    });
}

}  // namespace
