// Managed self-encrypting drives enabled through the browser layer's operation pages, the layer
// started over the storage and configuration modules and the simulated controller.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using servicestest::InFreshProcess;

// Holds upper and lower case letters, digits and a special character. The refused key in the first
// half of the test lacks the special character.
constexpr char kPagesKey[] = "Master#Key2024";

// The default machine whose first controller can manage self-encrypting drives.
class ManagedSedPages : public simtest::SimCommandTest {
protected:
    // The JSON is edited before the machine is built, because the machine is made from the dumped
    // text. Only controller 0 gets the managedSed entry, so the test finds its controller by
    // attribute and not by position.
    void SetUp() override {
        std::ifstream file(KVT_ROOT_DIR "/sim/configs/default.json");
        std::stringstream text;
        text << file.rdbuf();
        nlohmann::json config = nlohmann::json::parse(text.str());
        config["controllers"][0]["managedSed"] = {{"features", 7}};
        std::unique_ptr<sim::Machine> machine = simtest::LoadJson(config.dump());
        // Stops the setup before machine is dereferenced when the edited configuration does not
        // load.
        ASSERT_TRUE(machine);
        // The services are taken while machine still owns the object; after the std::move below
        // the pointer is null.
        Platform::ServiceSet services = machine->Services();
        // These are plain pointers to fixture members, so the installed services may be used only
        // as long as the fixture lives.
        services.clock = &clock_;
        services.namedLock = &namedLock_;
        Install(std::move(machine), &services);
    }
    // Lists the writes logged since mark as "parameter/length", in log order: parameter 1 with 128
    // bytes gives "1/128". Reads with the same command code are left out, so a page that only
    // queries the controller gives an empty list.
    std::vector<std::string> SedWrites(std::uint64_t mark) {
        std::vector<std::string> writes;
        for (const auto& r : machine_->Log().BmicSince(0xE8, mark))
            if (r.bmicWrite)
                writes.push_back(std::to_string(r.bmicParameter) + "/" + std::to_string(r.length));
        return writes;
    }

    Platform::MemoryNamedLock namedLock_;
};

// The id of the controller that supports managed SEDs.
std::string SedController() {
    // Returns the first match in enumeration order, or an empty string when no controller has the
    // attribute; the caller asserts on that before selecting.
    auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
    for (const std::string& id : KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController)) {
        const Common::shared_ptr<Core::Device> controller = manager.FindDevice(id);
        if (controller && controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED))
            return id;
    }
    return std::string();
}

// The submission, and once its key record was shown, the same submission confirmed.
KVTSAL::OperationDetailsHandle SubmitConfirmed(KVTSAL::NameValueList values) {
    // values is a copy, so adding Confirmed for the second call does not touch the caller's list.
    // The first check is an EXPECT, so the confirmed submission is sent even if no confirmation
    // was asked for.
    const KVTSAL::OperationDetailsHandle asked = KVTSAL::ExecuteOperation(values);
    EXPECT_EQ("ConfirmNeeded", asked->Status);
    values.PushBack({"Confirmed", "Yes"});
    return KVTSAL::ExecuteOperation(values);
}

TEST_F(ManagedSedPages, EnablingShowsAfterTheReadAndARefusedKeySendsNothing) {
    InFreshProcess([this] {
        KVTCOMMON::SetStorageLibraryModules(
            KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                             .configuration = &CONFIGMOD::RegisterOperations});
        KVTSAL::RegisterOperations("kvt", false, false, true);
        auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        const std::string id = SedController();
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(manager.SelectDevice(id));

        // A 12-character key without a special character: refused, nothing sent.
        KVTSAL::OperationDetailsHandle page =
            KVTSAL::GetOperationDetails(OPERATION_MANAGED_SED_ENABLE);
        ASSERT_EQ(OPERATION_MANAGED_SED_ENABLE, page->Name);
        // Marked after the page was built, so that commands sent for building it are not counted.
        std::uint64_t mark = machine_->Log().Mark();
        KVTSAL::OperationDetailsHandle done =
            SubmitConfirmed({{"ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE",
                              "ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL"},
                             {"ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY", "Abcdefghij12"},
                             {"Button", "Execute"}});
        // The key is refused only at the confirmed submission: SubmitConfirmed expects
        // "ConfirmNeeded" for this key as well.
        EXPECT_EQ("ExecutedWithError", done->Status);
        EXPECT_TRUE(SedWrites(mark).empty());

        // The second attempt starts over with a new selection, a new page and a new mark, so
        // nothing of the refused one counts in the checks below.
        ASSERT_TRUE(manager.SelectDevice(id));
        page = KVTSAL::GetOperationDetails(OPERATION_MANAGED_SED_ENABLE);
        mark = machine_->Log().Mark();
        done = SubmitConfirmed({{"ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE",
                                 "ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL"},
                                {"ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY", kPagesKey},
                                {"ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER", "page-id"},
                                {"Button", "Execute"}});
        EXPECT_EQ("ExecutedWithMessage", done->Status);
        // Fatal, because Notes[0] is read next.
        ASSERT_EQ(1u, done->Notes.Size());
        EXPECT_EQ(std::vector<std::string>{"STR_MANAGED_SED_ENABLE_SUCCESS"},
                  std::vector<std::string>(done->Notes[0].NoteContent.begin(),
                                           done->Notes[0].NoteContent.end()))
            << "the result says what was done";
        // The whole list is compared, so a second write would fail the test as much as a missing
        // one.
        EXPECT_EQ((std::vector<std::string>{"1/128"}), SedWrites(mark));
        // Looked up again by id, so the attributes are those the device manager holds after the
        // operation.
        const Common::shared_ptr<Core::Device> controller = manager.FindDevice(id);
        ASSERT_TRUE(controller);
        EXPECT_TRUE(controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED));
        EXPECT_EQ("page-id", controller->GetAttributeString(
                                 ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER));
        // No controller password was submitted, so enabling must not report one.
        EXPECT_FALSE(controller->IsAttributeTrue(
            ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED));
    });
}

}  // namespace
