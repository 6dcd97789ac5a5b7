// The operation commands and the offered-operation list over the browser layer started on the
// fixture tree (a master controller, its lock), with recording stub handlers in place of the
// operation handlers. Each body runs in a fresh process.

#include "browser/src/operations/OperationCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrowserTestSupport.h"
#include "LIBKVTCOMMON/src/Language.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "browser/src/SALConstants.h"
#include "browser/src/operations/OfferedOperations.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/views/DeviceTreeListing.h"

namespace {

using namespace browsertest;
using KVTSAL::NameValueList;
using KVTSAL::OperationDetailsHandle;
using servicestest::InFreshProcess;

// What the stub handlers were asked: "page <id>" or "execute <id> <name>=<value>,...".
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

class RecordingHandler : public KVTSAL::SALOperationHandler {
public:
    using SALOperationHandler::SALOperationHandler;
    OperationDetailsHandle GetOperationDetails() override {
        Calls().push_back("page " + operationId_);
        return OperationDetailsHandle(new KVTSAL::OperationDetails(operationId_));
    }
    OperationDetailsHandle ExecuteOperation(const NameValueList& values) override {
        std::string call = "execute " + operationId_ + " ";
        for (const auto& [name, value] : values) call += name + "=" + value + ",";
        Calls().push_back(call);
        OperationDetailsHandle page(new KVTSAL::OperationDetails(operationId_));
        page->Status = "Executed";
        return page;
    }
};

using FixtureCreateArray = Recording<OPERATION_WRITE_CREATE_ARRAY>;

class OperationCommands : public BrowserTest {
protected:
    // Starts the layer with the controllers offering the array creation and selects the first.
    std::string StartAndSelectController() {
        Core::DeviceOperationRegistration::Declare<Schema::ArrayController, FixtureCreateArray>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, true);
        Start();
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        EXPECT_FALSE(controllers.Empty());
        EXPECT_TRUE(Manager().SelectDevice(controllers[0]));
        KVTSAL::SALOperationHandler::SetHandlerFactory([](const std::string& id) {
            return KVTSAL::SALOperationHandler::Handle(new RecordingHandler(id));
        });
        Calls().clear();
        return controllers[0];
    }
    static NameValueList Pairs(std::vector<std::pair<std::string, std::string>> pairs) {
        NameValueList list;
        for (const auto& [name, value] : pairs)
            list.PushBack(Common::pair<std::string, std::string>(name, value));
        return list;
    }
    static std::vector<std::string> Names(const Common::vector<KVTSAL::Operation>& operations) {
        std::vector<std::string> names;
        for (const KVTSAL::Operation& operation : operations) names.push_back(operation.Name);
        return names;
    }
};

TEST_F(OperationCommands, TheListIsEmptyWhileAnotherProcessHoldsTheController) {
    InFreshProcess([this] {
        StartAndSelectController();
        Manager().ClearDeviceSelection();
        const Ptr controller = Manager().GetMasterDevice();
        {
            const auto other = namedLock_.TryAcquire(KVTCOMMON::ControllerLockName(*controller));
            ASSERT_TRUE(other);
            EXPECT_TRUE(KVTSAL::EnumerateOperations().Empty());
        }
        EXPECT_EQ(std::vector<std::string>{OPERATION_WRITE_CREATE_ARRAY},
                  Names(KVTSAL::EnumerateOperations()))
            << "nothing selected: the master's array creation alone";
        EXPECT_TRUE(KVTCOMMON::IsControllerLockHeld(controller)) << "the list took the lock";
    });
}

TEST_F(OperationCommands, SubmissionsOpenFollowUpPagesOrExecuteAsTheirFirstPairSays) {
    InFreshProcess([this] {
        const std::string controller = StartAndSelectController();
        KVTSAL::GetOperationDetails(OPERATION_WRITE_CREATE_ARRAY);
        EXPECT_EQ(std::vector<std::string>{controller},
                  std::vector<std::string>(KVTSAL_PRIVATE::Globals().OperationDeviceIds.begin(),
                                           KVTSAL_PRIVATE::Globals().OperationDeviceIds.end()));

        OperationDetailsHandle page =
            KVTSAL::ExecuteOperation(Pairs({{"Button", OPERATION_WRITE_CREATE_LOGICAL_DRIVE}}));
        EXPECT_EQ(OPERATION_WRITE_CREATE_LOGICAL_DRIVE, page->Name);

        KVTSAL::GetOperationDetails(OPERATION_WRITE_CREATE_ARRAY);
        page = KVTSAL::ExecuteOperation(Pairs(
            {{"Button", "ConfirmExecute"}, {"anything", OPERATION_WRITE_CREATE_LOGICAL_DRIVE}}));
        EXPECT_EQ("Executed", page->Status);

        KVTSAL::GetOperationDetails(OPERATION_WRITE_ENABLE_HBA);
        KVTSAL::ExecuteOperation(Pairs({{"ATTR_NAME_HBA_MODE", "whatever"}, {"b", "c"}}));

        EXPECT_EQ(
            (std::vector<std::string>{
                std::string("page ") + OPERATION_WRITE_CREATE_ARRAY,
                std::string("page ") + OPERATION_WRITE_CREATE_LOGICAL_DRIVE,
                std::string("page ") + OPERATION_WRITE_CREATE_ARRAY,
                std::string("execute ") + OPERATION_WRITE_CREATE_LOGICAL_DRIVE +
                    " Button=ConfirmExecute,anything=" + OPERATION_WRITE_CREATE_LOGICAL_DRIVE + ",",
                std::string("page ") + OPERATION_WRITE_ENABLE_HBA,
                std::string("execute ") + OPERATION_WRITE_ENABLE_HBA +
                    " ATTR_NAME_HBA_MODE=ATTR_VALUE_HBA_MODE_ENABLE,b=c,"}),
            Calls());
    });
}

TEST_F(OperationCommands, RefusedSubmissionsExecuteNothing) {
    InFreshProcess([this] {
        StartAndSelectController();
        // No current page: an empty page, no handler.
        EXPECT_EQ("", KVTSAL::ExecuteOperation(Pairs({{"a", "b"}}))->Name);
        EXPECT_TRUE(Calls().empty());

        const OperationDetailsHandle opened =
            KVTSAL::GetOperationDetails(OPERATION_WRITE_CREATE_ARRAY);
        // A confirmation without the operation it confirms: the page stays.
        EXPECT_EQ(opened, KVTSAL::ExecuteOperation(Pairs({{"Button", "ConfirmExecute"}})));
        // A confirmation may only run a create or spare operation.
        OperationDetailsHandle page = KVTSAL::ExecuteOperation(
            Pairs({{"Button", "ConfirmExecute"}, {"x", OPERATION_WRITE_DELETE_ARRAY}}));
        ASSERT_EQ(1u, page->Notes.Size());
        EXPECT_EQ("ERROR", page->Notes[0].NoteType);
        EXPECT_EQ(OPERATION_WRITE_CREATE_ARRAY, page->Name);

        // Another process took the controller since the page was opened.
        const Ptr controller = Manager().GetMasterDevice();
        {
            const auto other = namedLock_.TryAcquire(KVTCOMMON::ControllerLockName(*controller));
            ASSERT_TRUE(other);
            page = KVTSAL::ExecuteOperation(Pairs({{"Button", "Execute"}}));
            ASSERT_FALSE(page->Notes.Empty());
            EXPECT_EQ(KVTSAL::kErrorControllerInUse, page->Notes.Back().NoteContent[0]);
        }
        EXPECT_EQ(std::vector<std::string>{std::string("page ") + OPERATION_WRITE_CREATE_ARRAY},
                  Calls());

        // Cancelling drops only the page.
        KVTSAL::CancelOperation();
        EXPECT_FALSE(KVTSAL_PRIVATE::Globals().currentOperationPage);
        EXPECT_EQ(OPERATION_WRITE_CREATE_ARRAY, KVTSAL_PRIVATE::Globals().currentOperationId);
        EXPECT_FALSE(KVTSAL_PRIVATE::Globals().OperationDeviceIds.Empty());
    });
}

TEST_F(OperationCommands, ApplicationSettingsOfferTheLanguagesAndKeepTheChoice) {
    InFreshProcess([this] {
        StartAndSelectController();
        KVTSAL::SALOperationHandler::SetHandlerFactory({});
        KVTCOMMON::LanguageState& language = KVTCOMMON::GetLanguageState();
        language.current = "fr";
        language.preferred = "en";
        language.locale = "en";

        OperationDetailsHandle page = KVTSAL::GetOperationDetails(KVTSAL::kApplicationSettings);
        EXPECT_EQ("POPUP", page->DisplayType);
        ASSERT_EQ(1u, page->Controls.Size());
        const KVTSAL::OperationControl& control = page->Controls[0];
        EXPECT_EQ(KVTSAL::kSelectLanguage, control.Name);
        EXPECT_EQ("Radio", control.GetOperationAttribute("CONTROL_TYPE"));
        EXPECT_EQ((std::vector<std::string>{"STR_LANGUAGE_SYSTEM", "STR_LANGUAGE_CHINESE",
                                            "STR_LANGUAGE_ENGLISH", "STR_LANGUAGE_FRENCH",
                                            "STR_LANGUAGE_GERMAN", "STR_LANGUAGE_ITALIAN",
                                            "STR_LANGUAGE_JAPANESE", "STR_LANGUAGE_PORTUGUESE",
                                            "STR_LANGUAGE_RUSSIAN", "STR_LANGUAGE_SPANISH"}),
                  std::vector<std::string>(control.Values.begin(), control.Values.end()));
        EXPECT_EQ("STR_LANGUAGE_FRENCH", control.GetDefaultValue());
        ASSERT_EQ(2u, page->Buttons.Size());
        EXPECT_EQ(KVTSAL::kApplicationSettings, page->Buttons[0].Operation);
        EXPECT_TRUE(page->Buttons[1].DefaultButton) << "cancel is the default";

        // The settings touch no controller: another process holding it does not refuse them.
        const Ptr controller = Manager().GetMasterDevice();
        const auto other = namedLock_.TryAcquire(KVTCOMMON::ControllerLockName(*controller));
        ASSERT_TRUE(other);
        page = KVTSAL::ExecuteOperation(Pairs(
            {{"Button", KVTSAL::kApplicationSettings}, {KVTSAL::kSelectLanguage, "STR_BOGUS"}}));
        EXPECT_EQ("ExecutedWithRescan", page->Status);
        EXPECT_FALSE(language.preferredChanged) << "an unknown key changes nothing";
        page = KVTSAL::ExecuteOperation(Pairs({{"Button", KVTSAL::kApplicationSettings},
                                               {KVTSAL::kSelectLanguage, "STR_LANGUAGE_GERMAN"}}));
        EXPECT_EQ("ExecutedWithRescan", page->Status);
        EXPECT_EQ("de", language.preferred);
        EXPECT_TRUE(language.preferredChanged);

        language.current = "xx";
        EXPECT_EQ("", KVTSAL::GetOperationDetails(KVTSAL::kApplicationSettings)
                          ->Controls[0]
                          .GetDefaultValue());
    });
}

}  // namespace
