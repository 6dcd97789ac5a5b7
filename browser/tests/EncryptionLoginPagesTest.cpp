// The encryption login submitted through the browser layer's operation pages, the layer started
// over the storage and configuration modules: the login's verification, its 1200-second window,
// the attempts the controller counts and the logs, against the simulated controller.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "COMMON/src/Streams.h"
#include "COMMON/tests/LogCapture.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using servicestest::InFreshProcess;

// Both test passwords are also spelled out, as prefixes and as hex bytes, in the trace list of
// NoLogHoldsThePasswords. Change one here and that list has to change too, or the log search
// passes without looking for the new text.
constexpr char kOfficer[] = "Officer#Pass1234";
constexpr char kWrong[] = "Wrong#Guess1234";

// The default machine with encryption enabled on its first controller and a crypto-officer
// password set; nobody logged in.
class EncryptionLoginPages : public simtest::SimCommandTest {
protected:
    // SetUp runs once the fixture object is built, so the lock declared below already exists when
    // its address is handed to the loader.
    void SetUp() override { LoadDefaultMachineWithEncryption(kOfficer, &namedLock_); }
    // The mark is taken from the machine's log just before a step, so the result covers the writes
    // of that step and not those of the setup or of earlier logins.
    std::vector<std::uint32_t> EncryptionWrites(std::uint64_t mark) {
        return BmicWriteParameters(0x1E, mark);
    }

    Platform::MemoryNamedLock namedLock_;
};

// The storage and configuration registration functions are handed over first and the browser layer
// is started after them. Both tests call this before they look up a controller.
void RegisterModules() {
    KVTCOMMON::SetStorageLibraryModules(
        KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                         .configuration = &CONFIGMOD::RegisterOperations});
    KVTSAL::RegisterOperations("kvt", false, false, true);
}

// The id of the controller that supports encryption.
std::string EncryptionController() {
    // The first controller whose attribute says encryption is supported wins, and a device that
    // cannot be found is passed over. With no match the result is an empty string, so both tests
    // assert on it before they go on.
    auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
    for (const std::string& id : KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController)) {
        const Common::shared_ptr<Core::Device> controller = manager.FindDevice(id);
        if (controller && controller->AttributeEquals(ATTR_NAME_ENCRYPTION_SUPPORTED,
                                                      ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE))
            return id;
    }
    return std::string();
}

// The login test reads device attributes and offered operations after calling this, since a moved
// clock, a submitted login or changed simulated hardware is expected to show on the device once it
// has been read again.
void Reenumerate(const Common::shared_ptr<Core::Device>& device) {
    Core::Device::ReenumeratePredicate everything;
    device->Reenumerate(everything);
}

// A missing record turns into the word "offered", which means no more than that no refusal was
// found. That is why the window test also asks HasOperation for the same operation.
std::string UnavailableReason(const Common::shared_ptr<Core::Device>& device,
                              const char* operation) {
    const auto record = device->GetUnavailableOperation(operation);
    return record ? record->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON) : "offered";
}

// The login page of the controller submitted with a role and a password.
KVTSAL::OperationDetailsHandle SubmitLogin(const std::string& controller,
                                           const std::string& password) {
    // The three calls depend on their order: ExecuteOperation receives neither a device nor an
    // operation name, so the controller comes from the selection and the operation from the page
    // opened before it. The checks are EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
    EXPECT_TRUE(manager.SelectDevice(controller));
    const KVTSAL::OperationDetailsHandle page =
        KVTSAL::GetOperationDetails(OPERATION_WRITE_SET_ENCRYPTION_LOGIN);
    EXPECT_EQ(OPERATION_WRITE_SET_ENCRYPTION_LOGIN, page->Name);
    return KVTSAL::ExecuteOperation(
        {{ATTR_NAME_ENCRYPTION_MYROLE, ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO},
         {ATTR_NAME_CURRENT_PASSWORD, password},
         {"Button", "Execute"}});
}

TEST_F(EncryptionLoginPages, ALoginLastsItsWindowAndAWrongOneCostsAnAttempt) {
    InFreshProcess([this] {
        RegisterModules();
        auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        const std::string id = EncryptionController();
        ASSERT_FALSE(id.empty());

        // A fresh mark before each login lets the same one-element comparison be used for the
        // right and the wrong password.
        std::uint64_t mark = machine_->Log().Mark();
        KVTSAL::OperationDetailsHandle done = SubmitLogin(id, kOfficer);
        EXPECT_NE("ExecutedWithError", done->Status);
        EXPECT_EQ((std::vector<std::uint32_t>{0x14}), EncryptionWrites(mark));
        const Common::shared_ptr<Core::Device> controller = manager.FindDevice(id);
        ASSERT_TRUE(controller);
        Reenumerate(controller);
        EXPECT_EQ(ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO,
                  controller->GetAttributeString(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));

        // A login-needing operation: offered at +1199 s, not at +1200 s.
        clock_.Advance(std::chrono::seconds(1199));
        Reenumerate(controller);
        EXPECT_EQ("offered",
                  UnavailableReason(controller, OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD));
        EXPECT_TRUE(controller->HasOperation(OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD));
        clock_.Advance(std::chrono::seconds(1));
        Reenumerate(controller);
        EXPECT_FALSE(controller->HasOperation(OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD));
        EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT,
                  UnavailableReason(controller, OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD));

        // A wrong password: one attempt fewer, as the controller counts them.
        const std::string before = controller->GetAttributeString(
            ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO);
        mark = machine_->Log().Mark();
        done = SubmitLogin(id, kWrong);
        EXPECT_EQ("ExecutedWithError", done->Status);
        // The wrong password causes the same single write as the right one, so the refusal follows
        // a request to the controller and is not made in the pages beforehand.
        EXPECT_EQ((std::vector<std::uint32_t>{0x14}), EncryptionWrites(mark));
        Reenumerate(controller);
        EXPECT_EQ(std::to_string(std::stoi(before) - 1),
                  controller->GetAttributeString(
                      ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO));

        // Neither role has an attempt left: no login is offered.
        machine_->Modify([](sim::Hardware& hw) {
            hw.controllers[0]->encryption->cryptoAttemptsRemaining = 0;
            hw.controllers[0]->encryption->userAttemptsRemaining = 0;
        });
        Reenumerate(controller);
        EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_ATTEMPTS_EXCEEDED,
                  UnavailableReason(controller, OPERATION_WRITE_SET_ENCRYPTION_LOGIN));
    });
}

// Every debug-log category (the packet dumps of 8192 too), the command traces and the
// application log at level 3: none holds a password the pages carried.
TEST_F(EncryptionLoginPages, NoLogHoldsThePasswords) {
    InFreshProcess([this] {
        RegisterModules();
        const std::string id = EncryptionController();
        ASSERT_FALSE(id.empty());
        // The test keeps its own shared pointer to the buffer, so the text can still be read after
        // the logger has dropped its streams.
        auto application = std::make_shared<Common::OutputStreamToBuffer>();
        KVTCOMMON::Logger::AddOutputStream(Common::shared_ptr<Common::OutputStream>(application));
        KVTCOMMON::Logger::SetLevel(3);
        std::string everything;
        {
            // The mask has all 31 low bits set, which includes 8192 (bit 13). The capture lives in
            // this inner block, and its text is copied to the outer string before the block ends.
            commontest::LogCapture capture(0x7FFFFFFF);
            SubmitLogin(id, kWrong);
            // The right password comes second, so a login is in force when the password change
            // below is submitted.
            SubmitLogin(id, kOfficer);
            auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
            ASSERT_TRUE(manager.SelectDevice(id));
            KVTSAL::GetOperationDetails(OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS);
            const KVTSAL::OperationDetailsHandle set = KVTSAL::ExecuteOperation(
                {{ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE, ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER},
                 {ATTR_NAME_NEW_PASSWORD, "User#Secret5678"},
                 {"Button", "Execute"}});
            // A failed change might never have carried the new password far enough to be logged,
            // so success is required before the search means anything.
            EXPECT_NE("ExecutedWithError", set->Status);
            // The values the result page returns are searched along with the logs, so a password
            // echoed back to the page fails the test too.
            for (const auto& [name, value] : set->GUIParams)
                everything += name + "=" + value + "\n";
            everything += capture.Text();
        }
        KVTCOMMON::Logger::ClearOutputStreams();
        everything += application->GetString();
        for (const auto& r : machine_->Log().Records()) everything += r.Describe() + "\n";
        // Searching empty text would find no password and pass. Finding the login operation's name
        // first shows that something was recorded.
        ASSERT_NE(std::string::npos, everything.find(OPERATION_WRITE_SET_ENCRYPTION_LOGIN))
            << "the logs were captured";
        // Prefixes catch a password that was cut short in a log. The hex entries are the ASCII
        // bytes of the first four or five characters, as a packet dump would print them; two are
        // listed in upper and lower case, while the last has no letter digits and needs one
        // spelling.
        for (const char* trace : {"Officer#Pass", "Wrong#Guess", "User#Secret", "4F 66 66 69",
                                  "4f 66 66 69", "57 72 6F 6E", "57 72 6f 6e", "55 73 65 72 23"})
            EXPECT_EQ(std::string::npos, everything.find(trace)) << trace;
    });
}

}  // namespace
