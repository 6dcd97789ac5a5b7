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
    // The static lives as long as the process and is shared by every stub handler, because a
    // handler is made by the factory and the tests never hold one. Entries stay in call order, so
    // one comparison at the end of a test checks both which calls ran and in what order.
    static std::vector<std::string> calls;
    return calls;
}

// Buttons the next stub pages carry besides the page's own from the button table.
Common::vector<KVTSAL::OperationButton>& ExtraButtons() {
    // Read at the moment a stub page is built, so a test fills this before the call that opens the
    // page. The buttons stay for each later page until cleared.
    static Common::vector<KVTSAL::OperationButton> buttons;
    return buttons;
}

// Puts no work on a controller: both overrides only log the call and return a fresh page, so what
// the tests see comes from the command layer's choice of handler and values.
class RecordingHandler : public KVTSAL::SALOperationHandler {
public:
    using SALOperationHandler::SALOperationHandler;
    OperationDetailsHandle GetOperationDetails() override {
        Calls().push_back("page " + operationId_);
        OperationDetailsHandle page(new KVTSAL::OperationDetails(operationId_));
        page->Buttons = GetButtons();
        // The buttons are copied into the page, so clearing ExtraButtons afterwards leaves an open
        // page as it was.
        for (const KVTSAL::OperationButton& button : ExtraButtons()) page->Buttons.PushBack(button);
        return page;
    }
    // The values are logged as they arrive here, after any change the command layer made to them.
    // Each pair ends in a comma, the last one too: {a, b} and {c, d} give "a=b,c=d,". The result
    // page carries no buttons, which matters when a test submits to it again.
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
        // Declared before Start so that the registration is already in place when the layer comes
        // up and the controllers are found.
        Core::DeviceOperationRegistration::Declare<Schema::ArrayController, FixtureCreateArray>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, true);
        Start();
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        // This helper returns a value, and gtest's ASSERT_ macros work only in functions returning
        // void, so the checks here are EXPECT_.
        EXPECT_FALSE(controllers.Empty());
        EXPECT_TRUE(Manager().SelectDevice(controllers[0]));
        // The factory is static state of the handler class: from here on each operation id gets a
        // recording stub, until a test sets another factory.
        KVTSAL::SALOperationHandler::SetHandlerFactory([](const std::string& id) {
            return KVTSAL::SALOperationHandler::Handle(new RecordingHandler(id));
        });
        // Both lists start empty for the test body, whatever was logged or left over during the
        // setup above.
        Calls().clear();
        ExtraButtons().Clear();
        return controllers[0];
    }
    // Keeps the order of the pairs, which the commands depend on: the first pair decides how a
    // submission is read.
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
        // The helper selected a controller; dropping that selection makes the list fall back to
        // the master device.
        Manager().ClearDeviceSelection();
        const Core::DevicePtr controller = Manager().GetMasterDevice();
        {
            // The lock taken through the fixture plays the other process. It is held only inside
            // this block, so the second listing below runs with the controller free again.
            const auto other = namedLock_.TryAcquire(KVTCOMMON::ControllerLockName(*controller));
            ASSERT_TRUE(other);
            EXPECT_TRUE(KVTSAL::EnumerateOperations().Empty());
        }
        // The same call as in the block above, now with one entry, so the empty list there came
        // from the held lock and not from a missing registration.
        EXPECT_EQ(std::vector<std::string>{OPERATION_WRITE_CREATE_ARRAY},
                  Names(KVTSAL::EnumerateOperations()))
            << "nothing selected: the master's array creation alone";
        // Listing has a side effect: it acquires the controller lock and still holds it after
        // returning.
        EXPECT_TRUE(KVTCOMMON::IsControllerLockHeld(controller)) << "the list took the lock";
    });
}

TEST_F(OperationCommands, SubmissionsOpenFollowUpPagesOrExecuteAsTheirFirstPairSays) {
    InFreshProcess([this] {
        const std::string controller = StartAndSelectController();
        // An Execute button whose operation differs from the page's own is a follow-up: pressing
        // it opens that operation's page instead of running anything.
        ExtraButtons().PushBack(KVTSAL::OperationButton(OPERATION_WRITE_CREATE_LOGICAL_DRIVE, false,
                                                        KVTSAL::kActionExecute,
                                                        OPERATION_WRITE_CREATE_LOGICAL_DRIVE));
        // The returned page is not needed; the call matters because it makes this page the current
        // one, which the next submission is judged against.
        KVTSAL::GetOperationDetails(OPERATION_WRITE_CREATE_ARRAY);
        EXPECT_EQ(std::vector<std::string>{controller},
                  std::vector<std::string>(KVTSAL_PRIVATE::Globals().OperationDeviceIds.begin(),
                                           KVTSAL_PRIVATE::Globals().OperationDeviceIds.end()));

        // The button is the first pair and names the other operation, so the log gains a "page"
        // entry and no "execute" entry.
        OperationDetailsHandle page =
            KVTSAL::ExecuteOperation(Pairs({{"Button", OPERATION_WRITE_CREATE_LOGICAL_DRIVE}}));
        EXPECT_EQ(OPERATION_WRITE_CREATE_LOGICAL_DRIVE, page->Name);

        ExtraButtons().Clear();
        // The same target operation, now behind a confirming button: this one runs the operation
        // directly, without opening its page first.
        ExtraButtons().PushBack(KVTSAL::OperationButton("STR_CANCEL", false,
                                                        KVTSAL::kActionConfirmExecute,
                                                        OPERATION_WRITE_CREATE_LOGICAL_DRIVE));
        // The follow-up page became current above, so the array page is opened again to pick up
        // the new button.
        KVTSAL::GetOperationDetails(OPERATION_WRITE_CREATE_ARRAY);
        // The confirmed operation is taken from the value of the second pair; its name plays no
        // part, hence "anything". Both pairs still reach the handler unchanged.
        page = KVTSAL::ExecuteOperation(Pairs(
            {{"Button", "ConfirmExecute"}, {"anything", OPERATION_WRITE_CREATE_LOGICAL_DRIVE}}));
        EXPECT_EQ("Executed", page->Status);

        // The page's own id, or "Execute", anywhere: the page's own operation runs.
        ExtraButtons().Clear();
        // Execution left a result page as the current one, so each further submission needs a
        // newly opened page.
        KVTSAL::GetOperationDetails(OPERATION_WRITE_CREATE_ARRAY);
        page =
            KVTSAL::ExecuteOperation(Pairs({{"a", "b"}, {"Button", OPERATION_WRITE_CREATE_ARRAY}}));
        EXPECT_EQ("Executed", page->Status);

        // No button is named here and the page's own operation still runs. The submitted
        // "whatever" reaches the handler as ATTR_VALUE_HBA_MODE_ENABLE: the mode is set from the
        // operation, not from the caller, while the other pair passes through.
        KVTSAL::GetOperationDetails(OPERATION_WRITE_ENABLE_HBA);
        KVTSAL::ExecuteOperation(Pairs({{"ATTR_NAME_HBA_MODE", "whatever"}, {"b", "c"}}));

        // Eight entries: five pages, one of them opened by the follow-up button, and three
        // executions. Comparing the whole list also shows that no extra handler call was made in
        // between.
        EXPECT_EQ(
            (std::vector<std::string>{
                std::string("page ") + OPERATION_WRITE_CREATE_ARRAY,
                std::string("page ") + OPERATION_WRITE_CREATE_LOGICAL_DRIVE,
                std::string("page ") + OPERATION_WRITE_CREATE_ARRAY,
                std::string("execute ") + OPERATION_WRITE_CREATE_LOGICAL_DRIVE +
                    " Button=ConfirmExecute,anything=" + OPERATION_WRITE_CREATE_LOGICAL_DRIVE + ",",
                std::string("page ") + OPERATION_WRITE_CREATE_ARRAY,
                std::string("execute ") + OPERATION_WRITE_CREATE_ARRAY +
                    " a=b,Button=" + OPERATION_WRITE_CREATE_ARRAY + ",",
                std::string("page ") + OPERATION_WRITE_ENABLE_HBA,
                std::string("execute ") + OPERATION_WRITE_ENABLE_HBA +
                    " ATTR_NAME_HBA_MODE=ATTR_VALUE_HBA_MODE_ENABLE,b=c,"}),
            Calls());
    });
}

// A submission that names a button the current page lacks runs nothing: the page comes back
// current, with the refusal as its validation note.
TEST_F(OperationCommands, RefusedSubmissionsExecuteNothing) {
    InFreshProcess([this] {
        StartAndSelectController();
        // No current page: an empty page, no handler.
        EXPECT_EQ("", KVTSAL::ExecuteOperation(Pairs({{"a", "b"}}))->Name);
        // With no page open, the submission ends before either handler method is called.
        EXPECT_TRUE(Calls().empty());

        // The create-array page: its own execute and a cancel, no follow-up, no confirming
        // button.
        KVTSAL::GetOperationDetails(OPERATION_WRITE_CREATE_ARRAY);
        // One row per refused submission; the text in what only labels a failure through
        // SCOPED_TRACE.
        struct Refused {
            const char* what;
            std::vector<std::pair<std::string, std::string>> pairs;
            const char* reason;
        };
        // All six rows are submitted to the same open page, one after another, so a refusal must
        // leave it usable for the next row.
        const Refused refused[] = {
            {"a confirmation without its operation",
             {{"Button", "ConfirmExecute"}},
             KVTSAL::kErrorButtonNotOffered},
            {"a confirmation the page does not offer",
             {{"Button", "ConfirmExecute"}, {"x", OPERATION_WRITE_DELETE_ARRAY}},
             KVTSAL::kErrorButtonNotOffered},
            {"a follow-up the page does not offer",
             {{"Button", OPERATION_WRITE_CREATE_LOGICAL_DRIVE}},
             KVTSAL::kErrorButtonNotOffered},
            {"another operation by name",
             {{"Button", "OPERATION_WRITE_CLEAR_CONFIGURATION"}},
             KVTSAL::kErrorButtonNotOffered},
            {"a follow-up after the controls, where the first pair decides",
             {{"a", "b"}, {"Button", OPERATION_WRITE_CREATE_LOGICAL_DRIVE}},
             KVTSAL::kErrorButtonNotOffered},
            {"a cancel by its action", {{"Button", "Dismiss"}}, KVTSAL::kErrorButtonNotOffered},
        };
        for (const Refused& r : refused) {
            SCOPED_TRACE(r.what);
            const OperationDetailsHandle page = KVTSAL::ExecuteOperation(Pairs(r.pairs));
            EXPECT_EQ(OPERATION_WRITE_CREATE_ARRAY, page->Name);
            // Compares the handles, so the returned page has to be the current page itself and not
            // a lookalike.
            EXPECT_EQ(page, KVTSAL_PRIVATE::Globals().currentOperationPage) << "it stays current";
            // The size stays at one through all six rows, so each refusal replaces the previous
            // note instead of adding to it. The assertion also guards the indexing below.
            ASSERT_EQ(1u, page->ValidationNotes.Size());
            EXPECT_EQ("ERROR", page->ValidationNotes[0].NoteType);
            EXPECT_EQ(r.reason, page->ValidationNotes[0].NoteContent[0]);
            EXPECT_EQ(2u, page->Buttons.Size()) << "the page's buttons stay";
        }

        // Another process took the controller since the page was opened.
        const Core::DevicePtr controller = Manager().GetMasterDevice();
        {
            // The acquisition has to succeed, so the page being open does not itself keep the
            // controller locked. Leaving the block releases it, and the submission after it can
            // run.
            const auto other = namedLock_.TryAcquire(KVTCOMMON::ControllerLockName(*controller));
            ASSERT_TRUE(other);
            const OperationDetailsHandle page =
                KVTSAL::ExecuteOperation(Pairs({{"Button", "Execute"}}));
            // Checked first because Back needs at least one note. The button itself is valid here;
            // only the held lock causes the refusal.
            ASSERT_FALSE(page->ValidationNotes.Empty());
            EXPECT_EQ(KVTSAL::kErrorControllerInUse, page->ValidationNotes.Back().NoteContent[0]);
        }
        // After all the refusals the log still holds just the page opened at the start: nothing
        // was executed, and no refusal rebuilt the page through a handler.
        EXPECT_EQ(std::vector<std::string>{std::string("page ") + OPERATION_WRITE_CREATE_ARRAY},
                  Calls());

        // A result page (dismiss only) is never run again, with or without a button named.
        const OperationDetailsHandle done = KVTSAL::ExecuteOperation(Pairs({{"a", "b"}}));
        // The array page survived every refusal and still executes once the lock is free. A
        // submission without a button runs the page's own operation.
        EXPECT_EQ("Executed", done->Status);
        // The stub's result page has no buttons, so a dismiss button is added through the handle
        // to give it the shape of a real result page.
        done->Buttons.PushBack(
            KVTSAL::OperationButton("STR_DISMISS", true, KVTSAL::kActionDismiss));
        // The pairs {a, b} ran the operation a moment ago and are refused now, so the decision
        // depends on the buttons of the current page and not on the pairs alone.
        for (const auto& pairs : {Pairs({{"a", "b"}}), Pairs({{"Button", "Execute"}})})
            EXPECT_EQ(KVTSAL::kErrorButtonNotOffered,
                      KVTSAL::ExecuteOperation(pairs)->ValidationNotes[0].NoteContent[0]);
        // One page and one execution make two entries; a second run would have added a third.
        EXPECT_EQ(2u, Calls().size()) << "one execution only";

        // Cancelling drops only the page.
        KVTSAL::CancelOperation();
        EXPECT_FALSE(KVTSAL_PRIVATE::Globals().currentOperationPage);
        // The operation id and its devices outlive the page.
        EXPECT_EQ(OPERATION_WRITE_CREATE_ARRAY, KVTSAL_PRIVATE::Globals().currentOperationId);
        EXPECT_FALSE(KVTSAL_PRIVATE::Globals().OperationDeviceIds.Empty());
    });
}

TEST_F(OperationCommands, ApplicationSettingsOfferTheLanguagesAndKeepTheChoice) {
    InFreshProcess([this] {
        StartAndSelectController();
        // An empty factory takes the stubs out again, because this test needs the real settings
        // page with its controls.
        KVTSAL::SALOperationHandler::SetHandlerFactory({});
        // A reference to the shared state, so changes made by the executed operation show up in it
        // below.
        KVTCOMMON::LanguageState& language = KVTCOMMON::GetLanguageState();
        // current and preferred differ on purpose: the page must preselect French, which shows
        // that the default follows the language in use and not the preference.
        language.current = "fr";
        language.preferred = "en";
        language.locale = "en";

        OperationDetailsHandle page = KVTSAL::GetOperationDetails(KVTSAL::kApplicationSettings);
        EXPECT_EQ("POPUP", page->DisplayType);
        ASSERT_EQ(1u, page->Controls.Size());
        const KVTSAL::OperationControl& control = page->Controls[0];
        EXPECT_EQ(KVTSAL::kSelectLanguage, control.Name);
        EXPECT_EQ("Radio", control.GetOperationAttribute("CONTROL_TYPE"));
        // The system choice comes first, followed by the nine languages in order of their English
        // names.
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
        const Core::DevicePtr controller = Manager().GetMasterDevice();
        // Held until the end of the body, so both submissions below run while the controller is
        // locked elsewhere.
        const auto other = namedLock_.TryAcquire(KVTCOMMON::ControllerLockName(*controller));
        ASSERT_TRUE(other);
        page = KVTSAL::ExecuteOperation(Pairs(
            {{"Button", KVTSAL::kApplicationSettings}, {KVTSAL::kSelectLanguage, "STR_BOGUS"}}));
        // The status is the same for an unknown key as for a real change, so only preferredChanged
        // tells the two apart.
        EXPECT_EQ("ExecutedWithRescan", page->Status);
        EXPECT_FALSE(language.preferredChanged) << "an unknown key changes nothing";
        // The result page has no change button: a new choice starts from the page again.
        KVTSAL::GetOperationDetails(KVTSAL::kApplicationSettings);
        // The chosen key is turned into a language code: STR_LANGUAGE_GERMAN moves preferred from
        // "en" to "de" and raises the changed flag.
        page = KVTSAL::ExecuteOperation(Pairs({{"Button", KVTSAL::kApplicationSettings},
                                               {KVTSAL::kSelectLanguage, "STR_LANGUAGE_GERMAN"}}));
        EXPECT_EQ("ExecutedWithRescan", page->Status);
        EXPECT_EQ("de", language.preferred);
        EXPECT_TRUE(language.preferredChanged);

        // A code that matches none of the offered languages. preferred is "de" by now, so German
        // would appear here if the default fell back to the preference.
        language.current = "xx";
        EXPECT_EQ("", KVTSAL::GetOperationDetails(KVTSAL::kApplicationSettings)
                          ->Controls[0]
                          .GetDefaultValue());
    });
}

}  // namespace
