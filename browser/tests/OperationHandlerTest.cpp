// The operation handler's main road over the browser layer started on the fixture tree: error
// pages and the encryption-login detour, the confirmation exchange of submitted values, what a
// run receives, and the pages a failed or successful run answers. Scripted operations stand for
// the configuration module: each answers the result, filter refusal and capability its script
// says, and records its runs. Each body runs in a fresh process.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BrowserTestSupport.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/Filter.h"
#include "browser/src/SALConstants.h"
#include "browser/src/handlers/ControlRules.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/operations/BlinkDeviceHandler.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/views/DeviceDetails.h"
#include "browser/src/views/DeviceTreeListing.h"

namespace {

using namespace browsertest;
using KVTSAL::NameValueList;
using KVTSAL::OperationDetailsHandle;
using KVTSAL::SALOperationHandler;
using servicestest::InFreshProcess;

// A default Script refuses nothing, yields an empty capability and does nothing in its run. Its
// default result counts as a success: the port mode test sets no result and still expects
// ExecutedWithMessage. A test therefore fills in just the fields its case is about.
struct Script {
    Core::OperationReturn result;
    std::string refusal;  // a filter refusal with this reason when not empty
    std::function<Common::shared_ptr<Core::Capability>()> capability;
    std::function<void(Core::Device&)> onRun;
};

// The mutex guards the lookup in ScriptFor. It is a function-local static, so it is built on first
// use and does not depend on the initialisation order of other statics.
std::mutex& ScriptsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Test bodies write the scripts between passes; the passes read them, controllers side by side.
std::map<std::string, Script>& Scripts() {
    static std::map<std::string, Script> scripts;
    return scripts;
}

// Returns a copy, so the lock is released before the caller invokes capability or onRun. A
// callback may then change the script map, as the login test's onRun does, while the caller goes
// on using its own copy. The lookup uses find instead of operator[], so asking for an operation
// nobody scripted adds no entry and answers the default Script.
Script ScriptFor(const std::string& name) {
    const std::lock_guard<std::mutex> lock(ScriptsMutex());
    const auto it = Scripts().find(name);
    return it == Scripts().end() ? Script{} : it->second;
}

// Holds the operation's name, not its reason. The reason is looked up when Apply is called, so a
// refusal set or cleared after the filter was made still takes effect. The login test depends on
// this: the login's run clears the boot password refusal, and the next pass lets the operation
// through.
class ScriptedRefusal : public Core::Filter {
public:
    explicit ScriptedRefusal(std::string name) : name_(std::move(name)) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device>) override {
        // A FilterReturn left as constructed lets the operation through; setting a reason is what
        // makes it a refusal. The empty string must therefore not be passed on as a reason.
        Core::FilterReturn answer;
        const std::string reason = ScriptFor(name_).refusal;
        if (!reason.empty()) answer.SetUnavailableReason(reason);
        return answer;
    }

private:
    std::string name_;
};

// The operation name is a template argument, so each name yields its own type, which is what
// Declare needs to tell one registration from another. A string literal cannot be such an
// argument; it must be an array with static storage, like the constants below.
template <const char* Name>
class Scripted : public Recording<Name> {
public:
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device>) override {
        // The capability is built by calling the script's function again on each request, not
        // stored. Tests use this to change what the device offers between building a page and
        // submitting it, by changing a variable that the function captured by reference.
        const Script script = ScriptFor(Name);
        return script.capability ? script.capability()
                                 : Common::shared_ptr<Core::Capability>(new Core::Capability);
    }
    // The filter is given the same name as the operation, so refusal, capability and result for
    // one operation come from one script entry.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override {
        return Common::shared_ptr<Core::Filter>(new ScriptedRefusal(Name));
    }
    using Recording<Name>::visit;
    // The base visit is evaluated as an argument, so it has finished before Run calls onRun.
    // Overriding these overloads would hide the base's other visit overloads; the using
    // declaration above keeps them visible.
    Core::OperationReturn visit(Schema::ArrayController& device) override {
        return Run(device, Recording<Name>::visit(device));
    }
    Core::OperationReturn visit(Schema::Array& device) override {
        return Run(device, Recording<Name>::visit(device));
    }
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override {
        return Run(device, Recording<Name>::visit(device));
    }

private:
    // The second parameter is unnamed because the base's answer is dropped: the reply comes from
    // the script. The parameter exists so that the call to the base visit happens first.
    Core::OperationReturn Run(Core::Device& device, const Core::OperationReturn&) {
        // Working on a copy keeps the onRun function alive while it executes, even if it changes
        // the script map. The result returned is also the one scripted when the run began,
        // whatever onRun changes.
        const Script script = ScriptFor(Name);
        if (script.onRun) script.onRun(device);
        return script.result;
    }
};

// These names are arrays, not pointers or literals, because they serve as template arguments of
// Scripted and the On... helpers. The same arrays are the keys into Scripts() and the argument of
// RunsOf, so a registration, its script and its recorded runs cannot drift apart by a typing
// mistake.
constexpr char kLogin[] = "OPERATION_WRITE_SET_ENCRYPTION_LOGIN";
constexpr char kBootPassword[] = "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD";
constexpr char kPortMode[] = "OPERATION_WRITE_SET_PORT_MODE";
constexpr char kBootController[] = "OPERATION_WRITE_SET_BOOT_CONTROLLER";
constexpr char kRecoverPassword[] = "OPERATION_WRITE_SET_ENCRYPTION_RECOVER_PASSWORD";
constexpr char kCreateLogicalDrive[] = "OPERATION_WRITE_CREATE_LOGICAL_DRIVE";

// A capability of one closed single-choice string parameter of values (none default).
Common::shared_ptr<Core::Capability> Choice(const std::string& name,
                                            const std::vector<std::string>& values) {
    // The tree has three levels: a nameless root, one class node for the parameter, and below it
    // one instance node per value. The last flag of an instance is the one HeldChoice sets for the
    // value the device holds; here it is false throughout.
    Common::shared_ptr<Core::Capability> root(new Core::Capability);
    Common::shared_ptr<Core::Capability> parameter(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue("ATTR_VALUE_INSTANCE_TYPE_STRING"),
        Core::AttributeValue("ATTR_VALUE_CARDINALITY_SINGLE"), Core::AttributeValue("x"),
        Core::AttributeValue("ATTR_VALUE_INSTANCE_RANGE_CLOSED")));
    for (const std::string& value : values)
        parameter->ReceiveCapability(Common::shared_ptr<Core::Capability>(
            new Core::CapabilityInstance(Core::AttributeValue(value), false, false)));
    root->ReceiveCapability(parameter);
    return root;
}

// Adds an open-range string parameter of that name to a capability.
Common::shared_ptr<Core::Capability> WithText(Common::shared_ptr<Core::Capability> root,
                                              const std::string& name) {
    // An open range has no instance nodes, so the class node stands alone. The function changes
    // the root it is given and returns that same root, which lets calls nest around Choice or be
    // repeated in a loop to add several text fields.
    root->ReceiveCapability(Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue("ATTR_VALUE_INSTANCE_TYPE_STRING"),
        Core::AttributeValue("ATTR_VALUE_CARDINALITY_SINGLE"), Core::AttributeValue("x"),
        Core::AttributeValue("ATTR_VALUE_INSTANCE_RANGE_OPEN"))));
    return root;
}

// The result keeps the order of the pairs and any repeated names. Both matter: tests compare
// GUIParams by position, and a repeated name must reach a run as two entries, which a map would
// collapse into one.
NameValueList HandlerPairs(std::vector<std::pair<std::string, std::string>> pairs) {
    NameValueList list;
    for (const auto& [name, value] : pairs)
        list.PushBack(Common::pair<std::string, std::string>(name, value));
    return list;
}

// Copies the lines into a standard vector so that EXPECT_EQ can compare a whole note with a
// literal list and print both on a mismatch.
std::vector<std::string> NoteLines(const KVTSAL::OperationMessage& note) {
    return std::vector<std::string>(note.NoteContent.begin(), note.NoteContent.end());
}

class HandlerPages : public BrowserTest {
protected:
    // Scripts are process-wide, and some hold functions that capture locals of a test body by
    // reference. They must not outlive the test that set them. Scripts and recorded runs go first,
    // then the base fixture takes down its own state.
    void TearDown() override {
        Scripts().clear();
        Runs().clear();
        BrowserTest::TearDown();
    }
    // Declares the scripted operation for array controllers. The tests here call this and its two
    // siblings before StartOn, so the operations are registered by the time the layer starts; keep
    // that order in new tests.
    template <const char* Name>
    static void OnControllers() {
        Core::DeviceOperationRegistration::Declare<Schema::ArrayController, Scripted<Name>>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, true);
    }
    template <const char* Name>
    static void OnArrays() {
        Core::DeviceOperationRegistration::Declare<Schema::Array, Scripted<Name>>(
            ATTR_VALUE_TYPE_ARRAY, true);
    }
    template <const char* Name>
    static void OnDrives() {
        Core::DeviceOperationRegistration::Declare<Schema::PhysicalDrive, Scripted<Name>>(
            ATTR_VALUE_TYPE_PHYSICAL_DRIVE, true);
    }
    // Starts the layer and makes the first controller (or the first drive) the operation target.
    std::string StartOn(const char* type = KVTSAL::kTypeQuorvexController) {
        // Selecting comes before setting the targets, because SetOperationTargets is passed an
        // operation name and no device: the device has to come from the selection. A test that
        // wants a drive or an array as target repeats these two calls after StartOn, in the same
        // order.
        Start();
        const Common::vector<std::string> ids = KVTSAL::EnumerateDevices(type);
        // The fatal ASSERT macros expand to a plain return and cannot be used in a function that
        // returns a value. Hence the expectation followed by an explicit return, which also keeps
        // ids[0] from being read on an empty list. The caller then gets an empty id.
        EXPECT_FALSE(ids.Empty());
        if (ids.Empty()) return std::string();
        EXPECT_TRUE(Manager().SelectDevice(ids[0]));
        KVTSAL::SetOperationTargets("any");
        return ids[0];
    }
    // States the shape shared by the error pages tested here: one ERROR note with exactly these
    // lines, one default dismiss button, no device to return to, and some listings to read again.
    // The action differs where the reply must also refresh, and callers then pass "Refresh". A
    // failed ASSERT leaves this helper but not the test body, which carries on with its next
    // statement.
    static void ExpectErrorPage(const OperationDetailsHandle& page,
                                const std::vector<std::string>& lines,
                                const char* action = "Dismiss") {
        ASSERT_TRUE(page);
        EXPECT_EQ("ExecutedWithError", page->Status);
        ASSERT_EQ(1u, page->Notes.Size());
        EXPECT_EQ("ERROR", page->Notes[0].NoteType);
        EXPECT_EQ(lines, NoteLines(page->Notes[0]));
        ASSERT_EQ(1u, page->Buttons.Size());
        EXPECT_EQ("STR_DISMISS", page->Buttons[0].Label);
        EXPECT_EQ(action, page->Buttons[0].Action);
        EXPECT_TRUE(page->Buttons[0].DefaultButton);
        EXPECT_EQ("", page->ReturnDevice);
        EXPECT_FALSE(page->InvalidateTypes.Empty());
    }
};

// The test declares no scripted operation, so the controller does not offer the one asked for. The
// two halves differ in the targets alone and expect different reasons on otherwise equal pages.
TEST_F(HandlerPages, AnOperationTheDeviceLacksGivesTheErrorPage) {
    InFreshProcess([this] {
        StartOn();
        ExpectErrorPage(SALOperationHandler::Create("OPERATION_WRITE_CLEAR_CONFIGURATION")
                            ->GetOperationDetails(),
                        {"STR_ERROR_OPERATION_NO_LONGER_SUPPORTED"});

        // No device behind the targets: the same page, saying why.
        KVTSAL_PRIVATE::Globals().OperationDeviceIds.Clear();
        ExpectErrorPage(SALOperationHandler::Create("OPERATION_WRITE_CLEAR_CONFIGURATION")
                            ->GetOperationDetails(),
                        {"STR_ERROR_DEVICE_NO_LONGER_VALID"});
    });
}

// The detour runs in two steps. Asking for the boot password page answers the login page instead,
// which remembers the wanted operation in PendingOperation. Submitting the login then answers the
// boot password page. ExecuteOperation is given no operation name, so it works on the page handed
// out last.
TEST_F(HandlerPages, ALoginTimeoutOnAControllerLeadsThroughTheLoginPageBack) {
    InFreshProcess([this] {
        OnControllers<kLogin>();
        OnControllers<kBootPassword>();
        Scripts()[kBootPassword].refusal = "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT";
        Scripts()[kBootPassword].capability = [] {
            return Choice("ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_MODE", {"on", "off"});
        };
        Scripts()[kLogin].capability = [] { return Choice("ATTR_NAME_ENCRYPTION_MYROLE", {"r"}); };
        // Stands in for what a login achieves: the timeout no longer applies. Without this the way
        // back would meet the same refusal again, and the test could not see the boot password
        // page.
        Scripts()[kLogin].onRun = [](Core::Device&) { Scripts()[kBootPassword].refusal.clear(); };
        StartOn();

        const OperationDetailsHandle login = KVTSAL::GetOperationDetails(kBootPassword);
        EXPECT_EQ(kLogin, login->Name);
        EXPECT_EQ("ExecutedWithNewPage", login->Status);
        EXPECT_EQ(kBootPassword, login->PendingOperation);
        ASSERT_EQ(1u, login->Notes.Size());
        EXPECT_EQ("ERROR", login->Notes[0].NoteType);
        EXPECT_EQ(std::vector<std::string>{"STR_ENCRYPTION_LOGIN_TIMEOUT_AND_RELOGIN"},
                  NoteLines(login->Notes[0]));
        // Both operations offer one control, so the count alone does not tell the pages apart; the
        // name checked above does. On the way back the control's name is checked as well.
        ASSERT_EQ(1u, login->Controls.Size()) << "the login page's own controls";

        const OperationDetailsHandle back =
            KVTSAL::ExecuteOperation(HandlerPairs({{"ATTR_NAME_ENCRYPTION_MYROLE", "r"}}));
        ASSERT_EQ(1u, RunsOf(kLogin).size());
        EXPECT_EQ(kBootPassword, back->Name);
        EXPECT_EQ("ExecutedWithNewPage", back->Status);
        ASSERT_EQ(1u, back->Controls.Size());
        EXPECT_EQ("ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_MODE", back->Controls[0].Name);
        // The login ran, but the operation that was waiting has only been shown. The user still
        // has to fill in and submit its page before it runs.
        EXPECT_TRUE(RunsOf(kBootPassword).empty());
    });
}

// The same refusal as in the controller test, on a physical drive. Here no login page takes the
// place of the requested one: the refusal reason itself becomes the line of the error page.
TEST_F(HandlerPages, ALoginTimeoutOnADriveIsAPlainErrorPage) {
    InFreshProcess([this] {
        OnDrives<kBootPassword>();
        Scripts()[kBootPassword].refusal = "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT";
        const std::string controller = StartOn();
        const std::vector<std::string> drives =
            IdsBelow(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        ASSERT_FALSE(drives.empty());
        // StartOn left the controller as the target. Selecting the drive and setting the targets
        // again moves the operation to the drive; without both calls this would repeat the
        // controller case.
        ASSERT_TRUE(Manager().SelectDevice(drives[0]));
        KVTSAL::SetOperationTargets(kBootPassword);
        ExpectErrorPage(SALOperationHandler::Create(kBootPassword)->GetOperationDetails(),
                        {"ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT"});
    });
}

TEST_F(HandlerPages, SwitchingAPortToRaidModeAsksFirstAndRunsOnceConfirmed) {
    InFreshProcess([this] {
        OnControllers<kPortMode>();
        Scripts()[kPortMode].capability = [] {
            return WithText(Choice("ATTR_NAME_PORT_MODE",
                                   {"ATTR_VALUE_PORT_MODE_QUORVEX", "ATTR_VALUE_PORT_MODE_HBA"}),
                            "ATTR_NAME_ENCRYPTION_PASSWORD");
        };
        StartOn();
        // The device's current mode decides whether a question is asked. With HBA held, submitting
        // QUORVEX is a change and needs confirming, while submitting HBA changes nothing and runs
        // at once, as the end of the test shows.
        Manager().GetMasterDevice()->SetAttribute("ATTR_NAME_PORT_MODE",
                                                  Core::AttributeValue("ATTR_VALUE_PORT_MODE_HBA"));
        // The third name is not in the scripted capability, so the page has no control for it. It
        // is submitted to show that it comes back with the form but never reaches the run.
        const NameValueList toRaid =
            HandlerPairs({{"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_QUORVEX"},
                          {"ATTR_NAME_ENCRYPTION_PASSWORD", "s3cret"},
                          {"ATTR_NAME_CLEAR_CONFIGURATION_FORCED", "x"}});
        NameValueList confirmed = toRaid;
        confirmed.PushBack(Common::pair<std::string, std::string>("Confirmed", "Yes"));

        // A confirmation nobody asked for counts for nothing.
        KVTSAL::GetOperationDetails(kPortMode);
        OperationDetailsHandle page = KVTSAL::ExecuteOperation(confirmed);
        EXPECT_EQ("ConfirmNeeded", page->Status);
        // Two notes come back: first the warning about what the change does, then the question
        // whether to continue. Their types differ, so the order and both types are checked.
        ASSERT_EQ(2u, page->ValidationNotes.Size());
        EXPECT_EQ("CONFIRM", page->ValidationNotes[0].NoteType);
        EXPECT_EQ(std::vector<std::string>{"STR_WARNING_SET_PORT_MODE_HBA"},
                  NoteLines(page->ValidationNotes[0]));
        EXPECT_EQ("CONFIRMNOTE", page->ValidationNotes[1].NoteType);
        EXPECT_EQ(std::vector<std::string>{"STR_CONFIRM_CONTINUE"},
                  NoteLines(page->ValidationNotes[1]));
        EXPECT_TRUE(RunsOf(kPortMode).empty());

        // Confirmed on other pairs than those asked about: asked again.
        NameValueList changed = HandlerPairs(
            {{"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_QUORVEX"}, {"Confirmed", "Yes"}});
        // This submission lacks the password and the third pair, so its answer "Yes" belongs to no
        // question asked about these values. It is itself treated as a new submission and asked
        // about.
        EXPECT_EQ("ConfirmNeeded", KVTSAL::ExecuteOperation(changed)->Status);
        EXPECT_TRUE(RunsOf(kPortMode).empty());

        page = KVTSAL::ExecuteOperation(toRaid);
        EXPECT_EQ("ConfirmNeeded", page->Status);
        EXPECT_TRUE(RunsOf(kPortMode).empty());
        ASSERT_EQ(3u, page->GUIParams.Size()) << "the form comes back filled in";
        EXPECT_EQ("ATTR_VALUE_PORT_MODE_QUORVEX", page->GUIParams[0].second);
        // Position 1 is the password. It comes back as an entry with an empty value instead of
        // being left out, so the positions of the other entries still match the submission.
        EXPECT_EQ("", page->GUIParams[1].second) << "but never with the password";
        // The last question was about the three pairs of toRaid, and this submission is those
        // three plus the confirmation, so it matches and runs. Sent straight after the changed
        // submission above it would not have matched.
        page = KVTSAL::ExecuteOperation(confirmed);
        EXPECT_EQ("ExecutedWithMessage", page->Status);
        ASSERT_EQ(1u, RunsOf(kPortMode).size());
        // Four pairs went in and two come out: the mode and the password, with the password's real
        // value. The list is wrapped in parentheses because the preprocessor would otherwise split
        // the macro's arguments at the commas inside the braces.
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                      {"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_QUORVEX"},
                      {"ATTR_NAME_ENCRYPTION_PASSWORD", "s3cret"}}),
                  RunsOf(kPortMode)[0].arguments)
            << "neither the confirmation nor a name the page never offered reaches the run";

        // The mode the port already has runs at once.
        KVTSAL::GetOperationDetails(kPortMode);
        // The scripted run did not touch the device's attribute, so the port still holds HBA
        // although a switch ran above. Submitting HBA therefore changes nothing. The expected
        // count of 2 is the total, with the confirmed run included.
        KVTSAL::ExecuteOperation(
            HandlerPairs({{"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_HBA"}}));
        EXPECT_EQ(2u, RunsOf(kPortMode).size());
    });
}

// Every control the one list of secret names holds comes back empty, whatever widget it is drawn
// as (a master key name or a recovery answer is a text box); a master key identifier is no secret
// and comes back; a name the page has no control of comes back empty. The confirmation, sent with
// the secrets left empty as the page sends it, runs with those the asked submission held.
TEST_F(HandlerPages, APageHandedBackCarriesNoSecretTypedIntoIt) {
    InFreshProcess([this] {
        OnControllers<kPortMode>();
        Scripts()[kPortMode].capability = [] {
            Common::shared_ptr<Core::Capability> root =
                Choice("ATTR_NAME_PORT_MODE",
                       {"ATTR_VALUE_PORT_MODE_QUORVEX", "ATTR_VALUE_PORT_MODE_HBA"});
            // Adds five text fields to the mode choice: four whose content must never come back,
            // and the master key identifier, which may. They are all plain open-range strings, so
            // it must be the name that decides, not the kind of control.
            for (const char* name : {"ATTR_NAME_KEK_NAME", "ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER",
                                     "ATTR_NAME_MANAGED_SED_PSID", "ATTR_NAME_NEW_PASSWORD",
                                     "ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER"})
                root = WithText(root, name);
            return root;
        };
        StartOn();
        Manager().GetMasterDevice()->SetAttribute("ATTR_NAME_PORT_MODE",
                                                  Core::AttributeValue("ATTR_VALUE_PORT_MODE_HBA"));
        // Seven pairs for six controls. The last name differs from ATTR_NAME_KEK_NAME by its
        // missing final letter, so the page has no control for it, yet its value is as telling as
        // a real key name.
        const std::vector<std::pair<std::string, std::string>> typed = {
            {"ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_QUORVEX"},
            {"ATTR_NAME_KEK_NAME", "Key-Name-77"},
            {"ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER", "Blue-Whale"},
            {"ATTR_NAME_MANAGED_SED_PSID", "PSID-ABCD-1234"},
            {"ATTR_NAME_NEW_PASSWORD", "Pw#12345"},
            {"ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER", "ident-1"},
            {"ATTR_NAME_KEK_NAM", "Key-Name-78"}};
        // Matches typed position by position: mode and identifier return as they were, and the
        // other five are blank. When adding a pair to typed, add its expected value here at the
        // same position, or the loop below reads the wrong entry.
        const std::vector<std::string> handedBack = {
            "ATTR_VALUE_PORT_MODE_QUORVEX", "", "", "", "", "ident-1", ""};
        // Checks the form values by position and then searches the validation notes for each typed
        // value, since a secret could also leak through the text of a message. Values are searched
        // anywhere in a line, not compared with whole lines.
        const auto expectNoSecret = [&](const OperationDetailsHandle& page) {
            ASSERT_EQ(typed.size(), page->GUIParams.Size());
            for (std::size_t k = 0; k < typed.size(); ++k)
                EXPECT_EQ(handedBack[k], page->GUIParams[k].second) << typed[k].first;
            for (const KVTSAL::OperationMessage& note : page->ValidationNotes)
                for (const std::string& line : NoteLines(note))
                    for (const auto& [name, value] : typed)
                        EXPECT_EQ(std::string::npos, line.find(value)) << line;
        };

        // Refused for a rule the password breaks: the form comes back without its secrets.
        KVTSAL::GetOperationDetails(kPortMode);
        std::vector<std::pair<std::string, std::string>> broken = typed;
        // Index 4 is ATTR_NAME_NEW_PASSWORD. The new value ends in the control character 0x01,
        // which the page does not accept. The reply is ResubmitNeeded instead of the question, so
        // this covers the other way a form is handed back.
        broken[4].second = "Pw#1\x01";
        OperationDetailsHandle page = KVTSAL::ExecuteOperation(HandlerPairs(broken));
        EXPECT_EQ("ResubmitNeeded", page->Status);
        expectNoSecret(page);

        // Asked to confirm: the same; the confirmation carries the identifier again, no secret.
        KVTSAL::GetOperationDetails(kPortMode);
        // The page is requested anew just before this, so the submission starts from a fresh page
        // and not from the one refused above. The intact values now get as far as the question.
        page = KVTSAL::ExecuteOperation(HandlerPairs(typed));
        EXPECT_EQ("ConfirmNeeded", page->Status);
        expectNoSecret(page);
        std::vector<std::pair<std::string, std::string>> confirmation;
        // Builds the confirmation from what the page handed back, as a browser would: the names as
        // typed, but the blanked values empty. It thus differs from the asked submission in five
        // values, and must still be recognised as its confirmation.
        for (std::size_t k = 0; k < typed.size(); ++k)
            confirmation.emplace_back(typed[k].first, handedBack[k]);
        confirmation.emplace_back("Confirmed", "Yes");
        page = KVTSAL::ExecuteOperation(HandlerPairs(confirmation));
        EXPECT_EQ("ExecutedWithMessage", page->Status);
        ASSERT_EQ(1u, RunsOf(kPortMode).size());
        // typed.end() - 1 drops the pair whose name the page never offered, leaving six. The empty
        // values of the confirmation must not win over the stored ones: the run gets
        // "Key-Name-77", not "".
        EXPECT_EQ(
            (std::vector<std::pair<std::string, std::string>>(typed.begin(), typed.end() - 1)),
            RunsOf(kPortMode)[0].arguments)
            << "the run takes the secrets the asked submission held";
    });
}

// A page with one drive selector offering the given drives.
Common::shared_ptr<Core::Capability> DriveSelectorOver(const char* name,
                                                       const std::vector<std::string>& drives) {
    // Differs from Choice in type and cardinality: the instances are device ids and several may be
    // chosen. Such a selector submits its choice as one value with the ids joined by "|", which
    // the handler has to take apart and check against the ids offered here.
    Common::shared_ptr<Core::Capability> root(new Core::Capability);
    Common::shared_ptr<Core::Capability> selector(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue("ATTR_VALUE_INSTANCE_TYPE_DEVICE"),
        Core::AttributeValue("ATTR_VALUE_CARDINALITY_MULTIPLE"), Core::AttributeValue("x"),
        Core::AttributeValue("ATTR_VALUE_INSTANCE_RANGE_CLOSED")));
    for (const std::string& drive : drives)
        selector->ReceiveCapability(Common::shared_ptr<Core::Capability>(
            new Core::CapabilityInstance(Core::AttributeValue(drive), false, false)));
    root->ReceiveCapability(selector);
    return root;
}

// Sends one name twice with different values. Keeping just the last value per name would lose
// "d1", so the expected arguments list both in the order they were submitted.
TEST_F(HandlerPages, RepeatedPairsReachTheRunAsSeparateEntries) {
    InFreshProcess([this] {
        OnControllers<kBootController>();
        Scripts()[kBootController].capability = [] {
            Common::shared_ptr<Core::Capability> root = Choice(ATTR_NAME_UNIQUE_ID, {"d1", "d2"});
            return root;
        };
        StartOn();
        KVTSAL::GetOperationDetails(kBootController);
        KVTSAL::ExecuteOperation(
            HandlerPairs({{ATTR_NAME_UNIQUE_ID, "d1"}, {ATTR_NAME_UNIQUE_ID, "d2"}}));
        ASSERT_EQ(1u, RunsOf(kBootController).size());
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{ATTR_NAME_UNIQUE_ID, "d1"},
                                                                    {ATTR_NAME_UNIQUE_ID, "d2"}}),
                  RunsOf(kBootController)[0].arguments);
    });
}

TEST_F(HandlerPages, ADriveTheSelectorNeverOfferedRunsNothing) {
    InFreshProcess([this] {
        OnControllers<kBootController>();
        const std::string controller = StartOn();
        const std::vector<std::string> drives =
            IdsBelow(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        // Both drives are needed: drives[0] is offered by the selector, and drives[1] exists in
        // the tree but is left out of it.
        ASSERT_EQ(2u, drives.size());
        // The script is set after StartOn, because the drive ids are known only once the tree is
        // up. The function captures drives by reference, so that vector has to stay alive for as
        // long as passes may ask for the capability.
        Scripts()[kBootController].capability = [&drives] {
            return DriveSelectorOver("ATTR_NAME_DATA_DRIVES", {drives[0]});
        };
        KVTSAL::GetOperationDetails(kBootController);
        // The value mixes an offered drive with one that was not offered. The whole submission is
        // refused, not trimmed to the offered part, and the line names just the offending id,
        // drives[1].
        ExpectErrorPage(KVTSAL::ExecuteOperation(
                            HandlerPairs({{"ATTR_NAME_DATA_DRIVES", drives[0] + "|" + drives[1]}})),
                        {"STR_ERROR_DRIVE_NOT_OFFERED|LABEL|" + drives[1]});
        EXPECT_TRUE(RunsOf(kBootController).empty());
        // A drive that has gone is said to be gone.
        KVTSAL::GetOperationDetails(kBootController);
        // Adding "x" to a real id gives one that belongs to no device. The reply is then that the
        // device is no longer valid, which is told apart from a drive that exists but was not on
        // offer.
        ExpectErrorPage(KVTSAL::ExecuteOperation(HandlerPairs(
                            {{"ATTR_NAME_DATA_DRIVES", drives[0] + "|" + drives[0] + "x"}})),
                        {"STR_ERROR_DEVICE_NO_LONGER_VALID"});
        EXPECT_TRUE(RunsOf(kBootController).empty());

        KVTSAL::GetOperationDetails(kBootController);
        // The offered drive alone goes through. The count of 1 also confirms that neither refused
        // submission above left a run behind.
        KVTSAL::ExecuteOperation(HandlerPairs({{"ATTR_NAME_DATA_DRIVES", drives[0]}}));
        EXPECT_EQ(1u, RunsOf(kBootController).size());
    });
}

// A submission for a page built before its device's id came to name another object (a
// reenumeration replaced the device) runs nothing: it says why and has the listings read again.
TEST_F(HandlerPages, APageWhoseDeviceWasReplacedSinceRunsNothing) {
    InFreshProcess([this] {
        OnControllers<kBootController>();
        const std::string controller = StartOn();
        const std::vector<std::string> drives =
            IdsBelow(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        ASSERT_FALSE(drives.empty());
        Scripts()[kBootController].capability = [&drives] {
            return DriveSelectorOver("ATTR_NAME_DATA_DRIVES", {drives[0]});
        };
        // The pairs name a drive the selector really offered, so the submission has no fault of
        // its own. What makes it fail is the exchange of the controller below.
        const NameValueList pairs = HandlerPairs({{"ATTR_NAME_DATA_DRIVES", drives[0]}});
        KVTSAL::GetOperationDetails(kBootController);
        const Common::shared_ptr<Core::Device> replaced = Manager().FindDevice(controller);
        ASSERT_TRUE(replaced);
        // Puts a clone of the controller under the same id. The id still resolves and the clone
        // looks like the original, so a lookup by id alone would notice nothing; the page has to
        // compare the object it was built on. The next assertion makes sure that the two really
        // are different objects.
        Manager().AddDevice(controller, replaced->Clone());
        ASSERT_NE(replaced.Get(), Manager().FindDevice(controller).Get());
        ExpectErrorPage(KVTSAL::ExecuteOperation(pairs), {"STR_ERROR_DEVICE_CHANGED"});
        EXPECT_TRUE(RunsOf(kBootController).empty());
    });
}

// A capability of one closed single-choice parameter of values, held the one the device holds.
Common::shared_ptr<Core::Capability> HeldChoice(const std::string& name,
                                                const std::vector<std::string>& values,
                                                const std::string& held) {
    // Same tree as Choice, except that the last flag of an instance is true for the value equal to
    // held. If held matches none of the values, no instance is marked.
    Common::shared_ptr<Core::Capability> root(new Core::Capability);
    Common::shared_ptr<Core::Capability> parameter(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue("ATTR_VALUE_INSTANCE_TYPE_STRING"),
        Core::AttributeValue("ATTR_VALUE_CARDINALITY_SINGLE"), Core::AttributeValue("x"),
        Core::AttributeValue("ATTR_VALUE_INSTANCE_RANGE_CLOSED")));
    for (const std::string& value : values)
        parameter->ReceiveCapability(Common::shared_ptr<Core::Capability>(
            new Core::CapabilityInstance(Core::AttributeValue(value), false, value == held)));
    root->ReceiveCapability(parameter);
    return root;
}

// A submission that leaves a control as its page showed it, while the device holds another value
// by then (another tool changed the setting after the page was built), would undo that change: it
// runs nothing, naming the change and that nothing was done. A value the user set runs, and so
// does the page built again on what the device holds.
TEST_F(HandlerPages, ASubmissionThatWouldUndoAChangeItsPageNeverShowedRunsNothing) {
    InFreshProcess([this] {
        OnControllers<kBootController>();
        // The capability function captures this variable by reference and reads it on each call.
        // Assigning to it between building a page and submitting it plays the part of another tool
        // changing the setting.
        std::string held = "low";
        Scripts()[kBootController].capability = [&held] {
            return HeldChoice("ATTR_NAME_REBUILD_PRIORITY", {"low", "high", "medium"}, held);
        };
        StartOn();
        const NameValueList asShown = HandlerPairs({{"ATTR_NAME_REBUILD_PRIORITY", "low"}});
        KVTSAL::GetOperationDetails(kBootController);
        // The page showed "low" and the user left it at "low", but the device now holds "high".
        // Running would put back the old value unasked. The refusal line gives the control, then
        // the value shown, then the value held: low|high.
        held = "high";
        ExpectErrorPage(KVTSAL::ExecuteOperation(asShown),
                        {"STR_ERROR_SHOWN_VALUE_CHANGED|[ATTR_NAME_REBUILD_PRIORITY]|low|high"});
        EXPECT_TRUE(RunsOf(kBootController).empty());

        KVTSAL::GetOperationDetails(kBootController);
        // Now the page showed "high" and the device has gone to "low", but the submitted "medium"
        // is not what the page showed. It is a deliberate choice, so it runs although the device
        // changed in between.
        held = "low";
        KVTSAL::ExecuteOperation(HandlerPairs({{"ATTR_NAME_REBUILD_PRIORITY", "medium"}}));
        EXPECT_EQ(1u, RunsOf(kBootController).size()) << "the value the user set";
        KVTSAL::GetOperationDetails(kBootController);
        KVTSAL::ExecuteOperation(asShown);
        // Shown, submitted and held are all "low" this time. The value is unchanged from the page,
        // as in the refused case, but nothing would be undone, so the count rises to 2.
        EXPECT_EQ(2u, RunsOf(kBootController).size()) << "the device holds what the page showed";
    });
}

// The selector's "id|id" value reaches the run as one drive id per argument, as the operations
// read them.
TEST_F(HandlerPages, ASelectorsDrivesReachTheRunOneIdPerArgument) {
    InFreshProcess([this] {
        OnControllers<kBootController>();
        const std::string controller = StartOn();
        const std::vector<std::string> drives =
            IdsBelow(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        ASSERT_EQ(2u, drives.size());
        Scripts()[kBootController].capability = [&drives] {
            return DriveSelectorOver(ATTR_NAME_UNIQUE_ID, drives);
        };
        KVTSAL::GetOperationDetails(kBootController);
        // One pair goes in and two come out: "id0|id1" under one name becomes two arguments of
        // that name, in the order of the ids. The run sees the same form as it does for a name
        // submitted twice.
        KVTSAL::ExecuteOperation(
            HandlerPairs({{ATTR_NAME_UNIQUE_ID, drives[0] + "|" + drives[1]}}));
        ASSERT_EQ(1u, RunsOf(kBootController).size());
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                      {ATTR_NAME_UNIQUE_ID, drives[0]}, {ATTR_NAME_UNIQUE_ID, drives[1]}}),
                  RunsOf(kBootController)[0].arguments);
    });
}

// Runs the same failing creation twice on the same empty array. The two passes differ in
// arrayCreatedInDialogue alone, so that global is what decides whether the array is deleted.
TEST_F(HandlerPages, AFailedCreationDeletesOnlyTheEmptyArrayItsDialogueMade) {
    InFreshProcess([this] {
        // The 0 gives the array no logical drives. An array that holds one would not show whether
        // the handler spares it for its content or because the user already had it.
        Tree().controllers[0].arrays = {FixtureArray{0}};
        OnArrays<kCreateLogicalDrive>();
        Core::OperationReturn refused("ATTR_VALUE_STATUS_FAILURE");
        refused.SetAttribute(
            "ATTR_NAME_OPERATION_FAILURE_REASON",
            Core::AttributeValue("ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD"));
        Scripts()[kCreateLogicalDrive].result = refused;
        const std::string controller = StartOn();
        const std::vector<std::string> arrays = IdsBelow(controller, ATTR_VALUE_TYPE_ARRAY);
        ASSERT_EQ(1u, arrays.size());
        ASSERT_TRUE(Manager().SelectDevice(arrays[0]));
        // The array becomes the target, since the scripted creation is declared on arrays and not
        // on the controller that StartOn selected.
        KVTSAL::SetOperationTargets(kCreateLogicalDrive);

        // An array the user had before stays, empty or not.
        OperationDetailsHandle page =
            SALOperationHandler::Create(kCreateLogicalDrive)->PerformOperation(0);
        ExpectErrorPage(page, {"ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD"});
        EXPECT_TRUE(RunsOf(OPERATION_WRITE_DELETE_ARRAY).empty());

        // Marks the array as made by the dialogue now in progress. The failure line stays the
        // same, but the empty array is removed again, and the button's action becomes "Refresh"
        // instead of "Dismiss".
        KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue = arrays[0];
        page = SALOperationHandler::Create(kCreateLogicalDrive)->PerformOperation(0);
        ExpectErrorPage(page, {"ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD"}, "Refresh");
        ASSERT_EQ(1u, RunsOf(OPERATION_WRITE_DELETE_ARRAY).size());
        EXPECT_EQ(arrays[0], RunsOf(OPERATION_WRITE_DELETE_ARRAY)[0].device);
    });
}

TEST_F(HandlerPages, FailedRunsExplainThemselves) {
    // One row is one failing run. The operation also names the script to fill, masterAttributes
    // are what the controller holds once the run is over, submitted is what the user sent, and
    // lines is the full expected text of the error note.
    struct Row {
        const char* name;
        const char* operation;
        Core::OperationReturn result;
        std::map<std::string, std::string> masterAttributes;
        NameValueList submitted;
        std::vector<std::string> lines;
    };
    // Constructing a result with a status stores that status, even an empty one. To get a result
    // with no status at all, the attribute has to be removed again. A null reason leaves the
    // failure reason absent, which is a case of its own in the rows.
    auto failure = [](const char* status, const char* reason) {
        Core::OperationReturn result(status);
        if (*status == '\0') result.RemoveAttribute(ATTR_NAME_STATUS);
        if (reason)
            result.SetAttribute("ATTR_NAME_OPERATION_FAILURE_REASON", Core::AttributeValue(reason));
        return result;
    };
    InFreshProcess([&, this] {
        OnControllers<kBootController>();
        OnControllers<kLogin>();
        OnControllers<kRecoverPassword>();
        StartOn();
        // The login rows show which counters are read. A submission without a role is treated like
        // the crypto officer's. With 2 attempts left the reason is followed by the count. With 0
        // left and 61 seconds of lockout the lockout line replaces the reason, and 61 seconds are
        // shown as 2 minutes because part of a minute counts as a whole one. For the user role
        // without known attempts just the reason remains.
        const std::vector<Row> rows = {
            {"argument status without a reason",
             kBootController,
             failure("ATTR_VALUE_STATUS_ARGUMENT_MISSING", nullptr),
             {},
             {},
             {"ATTR_VALUE_STATUS_ARGUMENT_MISSING"}},
            {"argument refused by name: the field named, not a bare status",
             kBootController,
             Core::OperationReturn::ArgumentInvalid("ATTR_NAME_CACHE_RATIO_READ_PERCENT"),
             {},
             {},
             {"STR_ERROR_ARGUMENT_REFUSED|[ATTR_NAME_CACHE_RATIO_READ_PERCENT]|"
              "[STR_RULE_NOT_ACCEPTED]"}},
            {"argument missing by name",
             kBootController,
             Core::OperationReturn::ArgumentMissing("ATTR_NAME_LOGICAL_DRIVE_NAME"),
             {},
             {},
             {"STR_ERROR_ARGUMENT_REFUSED|[ATTR_NAME_LOGICAL_DRIVE_NAME]|[STR_RULE_REQUIRED]"}},
            {"failure without a reason",
             kBootController,
             failure("ATTR_VALUE_STATUS_FAILURE", nullptr),
             {},
             {},
             {"ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR"}},
            {"a result without status",
             kBootController,
             failure("", nullptr),
             {},
             {},
             {"STR_ERROR_VERIFY_STATUS"}},
            {"crypto officer refused, two attempts left",
             kLogin,
             failure("ATTR_VALUE_STATUS_FAILURE",
                     "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD"),
             {{"ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO", "2"}},
             HandlerPairs({{"ATTR_NAME_ENCRYPTION_PASSWORD", "secret"}}),
             {"ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD",
              "STR_ENCRYPTION_LOGIN_ATTEMP_REMAIN|2"}},
            {"crypto officer refused, locked out for 61 s",
             kLogin,
             failure("ATTR_VALUE_STATUS_FAILURE",
                     "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD"),
             {{"ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO", "0"},
              {"ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_CRYPTO", "61"}},
             HandlerPairs({{"ATTR_NAME_ENCRYPTION_MYROLE", "ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO"}}),
             {"STR_ENCRYPTION_LOGIN_LOCKED_OUT|2"}},
            {"user role without attempts known",
             kLogin,
             failure("ATTR_VALUE_STATUS_FAILURE",
                     "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD"),
             {},
             HandlerPairs({{"ATTR_NAME_ENCRYPTION_MYROLE", "ATTR_VALUE_ENCRYPTION_MYROLE_USER"}}),
             {"ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD"}},
            {"recovery refused generically, one attempt left",
             kRecoverPassword,
             failure("ATTR_VALUE_STATUS_FAILURE", nullptr),
             {{"ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO", "1"}},
             {},
             {"STR_ENCRYPTION_RECOVER_PASSWORD_ERROR", "STR_ENCRYPTION_LOGIN_ATTEMP_REMAIN|1"}},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            Scripts()[row.operation].result = row.result;
            // The function stored in the script stays there after this turn of the loop, so it
            // captures a copy of the attributes and not the row. They are set from within the run,
            // as a refused login would change them, so the page must read the counters after the
            // run and not before.
            const auto attributes = row.masterAttributes;
            Scripts()[row.operation].onRun = [attributes](Core::Device&) {
                for (const auto& [name, value] : attributes)
                    KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice()->SetAttribute(
                        name, Core::AttributeValue(value));
            };
            // PerformOperation is called directly, without going through ExecuteOperation, so the
            // submitted values have to be put into the handler by hand. Rows that submit nothing
            // leave them empty.
            SALOperationHandler::Handle handler = SALOperationHandler::Create(row.operation);
            handler->SubmittedValues = row.submitted;
            ExpectErrorPage(handler->PerformOperation(3), row.lines);
            // Runs the operation a second time with the same phase. The 3 is arbitrary; what
            // counts is that the page carries back the phase it was called with, even on failure.
            EXPECT_EQ(3, handler->PerformOperation(3)->Phase);
            // The rows share one controller. Attributes left from one row would add an attempts or
            // lockout line to the next, such as the user role row, which relies on no attempts
            // being known.
            for (const auto& [name, value] : attributes)
                Manager().GetMasterDevice()->RemoveAttribute(name);
        }
    });
}

// An argument an operation refuses is named by the page's label for it, with the range its
// control shows.
TEST(ArgumentRefusal, NamesTheControlAndItsRange) {
    // Needs no browser layer: the page and its one control are put together by hand, which is why
    // this is a plain TEST and not one on the fixture.
    KVTSAL::OperationDetails page("OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR");
    KVTSAL::OperationControl ratio;
    ratio.Name = "ATTR_NAME_CACHE_RATIO_READ_PERCENT";
    ratio.Label = "STR_READ_CACHE_RATIO";
    ratio.AddOperationAttribute("CONTROL_TYPE", "CacheSlider");
    ratio.AddOperationAttribute("MINIMUM_VALUE", "0");
    ratio.AddOperationAttribute("MAXIMUM_VALUE", "100");
    page.Controls.PushBack(ratio);
    // The label comes from the control and the range from its two attributes, giving
    // "STR_RULE_RANGE|0|100". The square brackets mark the parts that are themselves texts to be
    // looked up or names to be shown.
    EXPECT_EQ("STR_ERROR_ARGUMENT_REFUSED|[STR_READ_CACHE_RATIO]|[STR_RULE_RANGE|0|100]",
              KVTSAL::ArgumentRefusalLine(&page, ratio.Name, "ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
    // The same control with the missing status gives the rule that a value is required. Its range
    // is left out, since no value was there to fall outside it.
    EXPECT_EQ("STR_ERROR_ARGUMENT_REFUSED|[STR_READ_CACHE_RATIO]|[STR_RULE_REQUIRED]",
              KVTSAL::ArgumentRefusalLine(&page, ratio.Name, "ATTR_VALUE_STATUS_ARGUMENT_MISSING"));
    // The page has no control of this name, so there is neither a label nor a range. The line
    // falls back to the argument's own name and the general rule that the value is not accepted.
    EXPECT_EQ(
        "STR_ERROR_ARGUMENT_REFUSED|[ATTR_NAME_RAID]|[STR_RULE_NOT_ACCEPTED]",
        KVTSAL::ArgumentRefusalLine(&page, "ATTR_NAME_RAID", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
}

TEST_F(HandlerPages, ADeviceGoneSinceThePageWasBuiltIsNoLongerValid) {
    InFreshProcess([this] {
        // The default fixture array is used because the test needs one that holds a logical drive.
        // The assertion on its children below checks that it does before the drive is taken from
        // it.
        Tree().controllers[0].arrays = {FixtureArray{}};
        OnControllers<kBootController>();
        StartOn();
        const Core::DevicePtr controller = Manager().GetMasterDevice();
        SALOperationHandler::Handle handler = SALOperationHandler::Create(kBootController);
        ASSERT_TRUE(handler->Device);
        // A lambda called on the spot, so that the loop can return the first array child it finds
        // and array can still be const. It yields a null pointer when the controller has no array,
        // which the next assertion catches.
        const Core::DevicePtr array = [&] {
            for (auto it = controller->ChildrenBegin(); it != controller->ChildrenEnd(); ++it)
                if ((*it)->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) return *it;
            return Core::DevicePtr();
        }();
        ASSERT_TRUE(array);
        ASSERT_NE(array->ChildrenBegin(), array->ChildrenEnd());
        // The handler keeps its pointer to the logical drive, so Device is not null after the
        // removal. The drive is not removed itself either; its parent array is. The handler must
        // therefore find out whether the device is still part of the tree, and testing the pointer
        // is not enough.
        handler->Device = *array->ChildrenBegin();  // its logical drive goes with it
        controller->RemoveDevice(array);
        ExpectErrorPage(handler->PerformOperation(0), {"STR_ERROR_DEVICE_NO_LONGER_VALID"});
    });
}

TEST_F(HandlerPages, ResultPagesCarryTheirNoteStatusAndReturnDevice) {
    InFreshProcess([this] {
        const std::string controller = StartOn();
        // A null note means that the page must carry no note at all. The default for submitted
        // lets rows leave it out where the outcome does not depend on what was chosen.
        struct Row {
            const char* operation;
            const char* note;
            const char* status;
            std::string returnDevice;
            std::vector<std::pair<std::string, std::string>> submitted = {};
        };
        // The encryption rows return to the controller's id with ":EM" appended, not to the
        // controller itself. The import of a foreign drive is the managed-SED row that goes back
        // to the plain controller id.
        const std::string manager = controller + ":EM";
        // Some operations choose their note from the submitted values: enabling with the local key
        // manager and with the remote one gives two different texts. Deleting an array has no
        // device to return to and a status of its own. The login keeps the status "Executed" and
        // carries no note.
        const std::vector<Row> rows = {
            {"OPERATION_WRITE_DELETE_ARRAY", "STR_DELETE_ARRAY_SUCCESS", "ExecutedDelete", ""},
            {kBootController, "STR_EXECUTE_SUCCESS", "ExecutedWithMessage", controller},
            {kLogin, nullptr, "Executed", manager},
            // The set-up and the managed-SED writes say what they did, by what was chosen.
            {"OPERATION_WRITE_SET_ENCRYPTION_MODE", "STR_SET_ENCRYPTION_MODE_SUCCESS",
             "ExecutedWithMessage", manager},
            {"OPERATION_MANAGED_SED_ENABLE",
             "STR_MANAGED_SED_ENABLE_SUCCESS",
             "ExecutedWithMessage",
             manager,
             {{"ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE",
               "ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL"}}},
            {"OPERATION_MANAGED_SED_ENABLE",
             "STR_MANAGED_SED_ENABLE_REMOTE_SUCCESS",
             "ExecutedWithMessage",
             manager,
             {{"ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE",
               "ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_REMOTE"}}},
            {"OPERATION_MANAGED_SED_ADAPTER_PASSWORD",
             "STR_MANAGED_SED_CONTROLLER_PASSWORD_DELETE_SUCCESS",
             "ExecutedWithMessage",
             manager,
             {{"ATTR_NAME_CONTROLLER_PASSWORD_OPERATION",
               "ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_DELETE_PASSWORD"}}},
            {"OPERATION_MANAGED_SED_TAKE_OWNERSHIP", "STR_MANAGED_SED_TAKE_OWNERSHIP_SUCCESS",
             "ExecutedWithMessage", manager},
            {"OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE",
             "STR_MANAGED_SED_IMPORT_FOREIGN_DRIVE_SUCCESS", "ExecutedWithMessage", controller},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.operation);
            SALOperationHandler::Handle handler = SALOperationHandler::Create(row.operation);
            handler->SubmittedValues = HandlerPairs(row.submitted);
            // BuildResultPage is called directly on a page made by hand, so nothing is run. The
            // status is set to "Executed" first because that is the state the page is in after a
            // successful run; the function then replaces it where the operation asks for another.
            OperationDetailsHandle page(new KVTSAL::OperationDetails(row.operation));
            page->Status = "Executed";
            handler->BuildResultPage(Core::OperationReturn(), page);
            EXPECT_EQ(row.status, page->Status);
            EXPECT_EQ(row.returnDevice, page->ReturnDevice);
            if (row.note) {
                ASSERT_EQ(1u, page->Notes.Size());
                EXPECT_EQ("NOTE", page->Notes[0].NoteType);
                EXPECT_EQ(std::vector<std::string>{row.note}, NoteLines(page->Notes[0]));
            } else {
                EXPECT_TRUE(page->Notes.Empty());
            }
            ASSERT_EQ(1u, page->Buttons.Size());
            EXPECT_EQ("STR_DISMISS", page->Buttons[0].Label);
            EXPECT_FALSE(page->InvalidateTypes.Empty());
        }
    });
}

TEST(OperationHandlerHelpers, ListsSizesAndLockoutMinutes) {
    using KVTSAL::SplitPipeList;
    // An empty string gives an empty list, not a list with one empty piece, so a selector with
    // nothing chosen counts as no drives.
    EXPECT_TRUE(SplitPipeList("").Empty());
    // Otherwise empty pieces are kept. "a||b|" has three separators and so four pieces: the gap
    // between the two bars and the one after the last bar both count.
    const KVTSAL::IdList pieces = SplitPipeList("a||b|");
    EXPECT_EQ((std::vector<std::string>{"a", "", "b", ""}),
              std::vector<std::string>(pieces.begin(), pieces.end()));
    // Seconds are rounded up to whole minutes: 60 gives 1 and 61 gives 2, so a user is never told
    // a shorter wait than the real one. An unknown, empty duration gives 0.
    EXPECT_EQ("2", KVTSAL::LockoutMinutes("61"));
    EXPECT_EQ("1", KVTSAL::LockoutMinutes("60"));
    EXPECT_EQ("0", KVTSAL::LockoutMinutes(""));
    // This name is an alias that resolves to the HBA mode operation. Names without such a rule
    // come back unchanged, as the second expectation shows.
    EXPECT_EQ("OPERATION_WRITE_SET_HBA_MODE",
              KVTSAL::OperationNameOf("OPERATION_WRITE_ENABLE_HBA_RAID_CANCEL"));
    EXPECT_EQ("OPERATION_WRITE_CLEAR_CONFIGURATION",
              KVTSAL::OperationNameOf("OPERATION_WRITE_CLEAR_CONFIGURATION"));
}

}  // namespace

namespace {

TEST_F(HandlerPages, ButtonsFollowTheOperationAndTheDevice) {
    // The star in a label stands for the default button, so one comparison of strings covers the
    // labels, their order and which button is preselected.
    struct Row {
        const char* operation;
        bool onDrive;
        std::vector<std::string> labels;  // confirm first; the default marked with "*"
    };
    // Taking ownership appears twice with the same operation name. On the controller it offers OK
    // as default; on a drive it asks yes or no with No as default, as deleting an array does. The
    // button set thus depends on the type of the target and not just on the operation.
    const std::vector<Row> rows = {
        {"OPERATION_WRITE_CREATE_ARRAY", false, {"OPERATION_WRITE_CREATE_ARRAY*", "STR_CANCEL"}},
        {"OPERATION_WRITE_CREATE_ARRAY_AND_RAID0", false, {"STR_OK_BUTTON*", "STR_CANCEL"}},
        {"OPERATION_WRITE_CLEAR_CONFIGURATION", false, {"STR_CLEAR", "STR_CANCEL*"}},
        {"OPERATION_WRITE_DELETE_ARRAY", false, {"STR_YES", "STR_NO*"}},
        {"OPERATION_MANAGED_SED_TAKE_OWNERSHIP", false, {"STR_OK_BUTTON*", "STR_CANCEL"}},
        {"OPERATION_MANAGED_SED_TAKE_OWNERSHIP", true, {"STR_YES", "STR_NO*"}},
        {"OPERATION_WRITE_SET_ENCRYPTION_MANAGE_PASSWORDS", false, {"STR_DISMISS*"}},
    };
    InFreshProcess([&, this] {
        const std::string controller = StartOn();
        const std::string drive = IdsBelow(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE).at(0);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.operation) + (row.onDrive ? " on a drive" : ""));
            KVTSAL_PRIVATE::Globals().OperationDeviceIds.Clear();
            // Sets the target ids directly instead of selecting a device, which lets the rows
            // switch between controller and drive without touching the selection. The clearing
            // before it matters, as the ids would otherwise add up from row to row.
            KVTSAL_PRIVATE::Globals().OperationDeviceIds.PushBack(row.onDrive ? drive : controller);
            std::vector<std::string> labels;
            for (const KVTSAL::OperationButton& button :
                 SALOperationHandler::Create(row.operation)->GetButtons()) {
                labels.push_back(button.Label + (button.DefaultButton ? "*" : ""));
                // A button that executes must name the operation of its page, and any other button
                // must leave that field empty. A cancel button that carried an operation would
                // fail here.
                EXPECT_EQ(button.Action == "Execute" ? row.operation : "", button.Operation);
            }
            EXPECT_EQ(row.labels, labels);
        }
    });
}

TEST_F(HandlerPages, ResultFiguresCountsAndReturnDevices) {
    InFreshProcess([this] {
        StartOn();
        KVTSAL_PRIVATE::Globals().OperationDeviceIds.Clear();
        // An id written by hand, so that the return devices at the end can be compared with fixed
        // text. Its last part, "CM", is the one to watch.
        KVTSAL_PRIVATE::Globals().OperationDeviceIds.PushBack("MR:0,AC:x:CM");
        // Makes a page in the state after a successful run and has it completed from the given
        // result. No operation runs, so the figures in the result are the sole source of what the
        // page says.
        auto build = [](const char* operation, const Core::OperationReturn& result) {
            OperationDetailsHandle page(new KVTSAL::OperationDetails(operation));
            page->Status = "Executed";
            SALOperationHandler::Create(operation)->BuildResultPage(result, page);
            return page;
        };
        // The text depends on the count: "1" picks the singular text, which has no number in it.
        // Any other count tested, "0" included, picks the plural text with the number appended, so
        // 3 gives "...SUCCESS|3".
        for (const auto& [count, note] : std::vector<std::pair<const char*, std::string>>{
                 {"1", "STR_CREATE_SINGLE_ARRAY_AND_RAID0_SUCCESS"},
                 {"3", "STR_CREATE_MULTIPLE_ARRAYS_AND_RAID0_SUCCESS|3"},
                 {"0", "STR_CREATE_MULTIPLE_ARRAYS_AND_RAID0_SUCCESS|0"}}) {
            Core::OperationReturn result;
            result.SetAttribute("ATTR_NAME_ARRAYS_CREATED_COUNT", Core::AttributeValue(count));
            const OperationDetailsHandle page =
                build("OPERATION_WRITE_CREATE_ARRAY_AND_RAID0", result);
            ASSERT_EQ(1u, page->Notes.Size());
            EXPECT_EQ(std::vector<std::string>{note}, NoteLines(page->Notes[0]));
        }
        EXPECT_TRUE(
            build("OPERATION_WRITE_CREATE_ARRAY_AND_RAID0", Core::OperationReturn())->Notes.Empty())
            << "no count, no note";

        Core::OperationReturn stats;
        // The count of hits passes through as it is, while the two rates are rounded to whole
        // percents: 49.5 becomes 50% and 12.49 becomes 12%. The names stay the same and the order
        // is that in which the attributes were set.
        stats.SetAttribute("ATTR_NAME_READ_CACHE_HITS", Core::AttributeValue("7"));
        stats.SetAttribute("ATTR_NAME_READ_CACHE_HIT_RATE", Core::AttributeValue("49.5"));
        stats.SetAttribute("ATTR_NAME_WRITE_CACHE_HIT_RATE", Core::AttributeValue("12.49"));
        const OperationDetailsHandle figures = build("OPERATION_READ_SSD_CACHE_STATS", stats);
        std::vector<std::string> pairs;
        for (const auto& pair : figures->ReturnAttributes)
            pairs.push_back(pair.first + "=" + pair.second);
        EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_READ_CACHE_HITS=7",
                                            "ATTR_NAME_READ_CACHE_HIT_RATE=50%",
                                            "ATTR_NAME_WRITE_CACHE_HIT_RATE=12%"}),
                  pairs);
        EXPECT_TRUE(figures->InvalidateTypes.Empty()) << "a read refreshes no list";

        // The accelerator operation returns to a sibling of its target: the id ending in "CM"
        // becomes one ending in "CC". The boot controller operation below returns to the target id
        // unchanged, so the exchange belongs to the operation and not to the id.
        EXPECT_EQ("MR:0,AC:x:CC",
                  build("OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR", Core::OperationReturn())
                      ->ReturnDevice);
        EXPECT_EQ("MR:0,AC:x:CM", build(kBootController, Core::OperationReturn())->ReturnDevice);
    });
}

}  // namespace

namespace {

constexpr char kLogout[] = "OPERATION_WRITE_SET_ENCRYPTION_LOGOUT";

TEST_F(HandlerPages, ALogoutWithoutALoginSaysSoAndRefreshes) {
    InFreshProcess([this] {
        OnControllers<kLogout>();
        // The same kind of refusal as a login timeout, but on a logout there is nothing to log in
        // for. The test expects a plain error page and no detour through the login page.
        Scripts()[kLogout].refusal = "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN";
        StartOn();
        // Opening the page and performing the operation give the same line but different button
        // actions. The page opened in vain asks for a refresh, so that the browser stops showing a
        // login that has ended, while the direct call keeps the helper's default, "Dismiss".
        ExpectErrorPage(SALOperationHandler::Create(kLogout)->GetOperationDetails(),
                        {"STR_ENCRYPTION_LOGIN_TIMEOUT_AND_LOGOUT"}, "Refresh");
        ExpectErrorPage(SALOperationHandler::Create(kLogout)->PerformOperation(0),
                        {"STR_ENCRYPTION_LOGIN_TIMEOUT_AND_LOGOUT"});
        EXPECT_TRUE(RunsOf(kLogout).empty());
    });
}

constexpr char kLedInfo[] = "OPERATION_READ_DEVICE_LED_INFO";
constexpr char kAccelerator[] = "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR";
constexpr char kManageLeds[] = "OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS";

// Returns the first value under that name. The marker text for a missing name makes a failed
// comparison show that the argument was never sent, which an empty string would leave open.
std::string RunArgument(const browsertest::OperationRun& run, const std::string& name) {
    for (const auto& [key, value] : run.arguments)
        if (key == name) return value;
    return "(absent)";
}

// Lighting the spares of an array for four hours: the LED manager blinks exactly those drives
// with the four-hour interval, and the page says the choice follows the drives' roles.
TEST_F(HandlerPages, AnArraysSparesAreLitForTheChosenTime) {
    InFreshProcess([this] {
        Tree().controllers[0].drives = 4;
        Tree().controllers[0].arrays = {FixtureArray{0}};
        const std::string controller = StartOn();
        const std::vector<std::string> drives =
            IdsBelow(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        const std::vector<std::string> arrays = IdsBelow(controller, ATTR_VALUE_TYPE_ARRAY);
        ASSERT_EQ(4u, drives.size());
        ASSERT_EQ(1u, arrays.size());
        const Core::DevicePtr array = Manager().FindDevice(arrays[0]);
        // The fixture builds no spares, so the last two drives are tied to the array by hand
        // through the association the handler looks up. Drives 0 and 1 stay out of it and must not
        // blink.
        Common::shared_ptr<Core::DeviceAssociation> spares(
            new Core::DeviceAssociation(ASSOCIATION_SPARE_DRIVE));
        spares->ReceiveDevice(Manager().FindDevice(drives[2]));
        spares->ReceiveDevice(Manager().FindDevice(drives[3]));
        array->AddAssociation(spares);
        ASSERT_TRUE(Manager().SelectDevice(arrays[0]));
        KVTSAL::SetOperationTargets(kManageLeds);
        // Starting the layer or setting the targets may leave runs of its own. Clearing them here
        // means that the blinks counted below all come from the submission.
        Runs().clear();

        const OperationDetailsHandle page =
            SALOperationHandler::Create(kManageLeds)
                ->ExecuteOperation(HandlerPairs({{"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS",
                                                  "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_ON"},
                                                 {"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION",
                                                  "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_"
                                                  "DURATION_TIME4"},
                                                 {"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SET",
                                                  "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_"
                                                  "SET_SPARE"}}));
        const std::vector<browsertest::OperationRun> blinks = RunsOf(OPERATION_WRITE_DEVICE_BLINK);
        // Two spares, two blinks, in the order they were added to the association. The interval is
        // in seconds: 4 hours times 3600 gives 14400. The chosen option is recorded under the
        // controller's id, although the page was opened on the array.
        ASSERT_EQ(2u, blinks.size());
        EXPECT_EQ(drives[2], blinks[0].device);
        EXPECT_EQ(drives[3], blinks[1].device);
        for (const browsertest::OperationRun& blink : blinks)
            EXPECT_EQ("14400", RunArgument(blink, ATTR_NAME_BLINK_INTERVAL));
        EXPECT_EQ(KVTSAL_PRIVATE::_SALLEDManager::LEDDurationTime4,
                  KVTSAL_PRIVATE::Globals().ledManager.GetRecordedOption(controller));
        ASSERT_TRUE(page);
        EXPECT_EQ("ExecutedWithMessage", page->Status);
        // The first note gives the number of drives, 2, and the duration as a text to look up. The
        // second is there because the drives were chosen by role: when roles change, the set that
        // was lit no longer matches them.
        ASSERT_EQ(2u, page->Notes.Size());
        EXPECT_EQ(std::vector<std::string>{"STR_NOTE_IDENTIFY_DRIVES_BLINK|2|"
                                           "[STR_IDENTIFY_DURATION_TIME4]"},
                  NoteLines(page->Notes[0]));
        EXPECT_EQ(
            std::vector<std::string>{"STR_NOTE_DEVICE_IDENTIFICATION_LEDS_TYPE_CHANGE_WARNING"},
            NoteLines(page->Notes[1]));
        ASSERT_EQ(1u, page->Buttons.Size());
        EXPECT_EQ("Dismiss", page->Buttons[0].Action);
    });
}

// Drives of the controller are identifying already: the page is the on/off choice alone, off
// preselected, with the identify choices under "on".
TEST_F(HandlerPages, IdentifyingDrivesPutThePageUnderAnOnOffChoice) {
    InFreshProcess([this] {
        OnControllers<kLedInfo>();
        Core::OperationReturn identifying("ATTR_VALUE_STATUS_SUCCESS");
        // The page learns from the LED info operation how many devices are identifying. A count of
        // 3 brings the on/off choice and 0, scripted further down, brings the plain page, with no
        // change to any real LED state.
        identifying.SetAttribute(ATTR_NAME_NUM_DEVICES_IDENTIFYING, Core::AttributeValue("3"));
        Scripts()[kLedInfo].result = identifying;
        StartOn();
        KVTSAL::SetOperationTargets(kManageLeds);
        const OperationDetailsHandle page =
            SALOperationHandler::Create(kManageLeds)->GetOperationDetails();
        ASSERT_TRUE(page);
        ASSERT_EQ(1u, page->Controls.Size());
        const KVTSAL::OperationControl& onOff = page->Controls[0];
        EXPECT_EQ("ATTR_NAME_CONTROL_IDENTIFICATION_LEDS", onOff.Name);
        EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_ON",
                                            "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_OFF"}),
                  std::vector<std::string>(onOff.Values.begin(), onOff.Values.end()));
        // The values are on, then off, so the index of "off" is 1. Both the default and the
        // current value are set, each as text and as index, and the four have to agree.
        EXPECT_EQ("ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_OFF", onOff.GetDefaultValue());
        EXPECT_EQ("1", onOff.GetOperationAttribute("DEFAULT_VALUE_INDEX"));
        EXPECT_EQ("ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_OFF", onOff.GetCurrentValue());
        EXPECT_EQ("1", onOff.GetOperationAttribute("CURRENT_VALUE_INDEX"));
        // The choices for time and drives hang below the value "on", because they mean nothing
        // when switching off. In the plain page checked at the end the same time control stands at
        // the top level.
        const KVTSAL::OperationControlList under =
            onOff.GetChildControls("ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_ON");
        ASSERT_EQ(2u, under.Size());
        EXPECT_EQ("ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION", under[0].Name);
        EXPECT_EQ("ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SELECT_DRIVES", under[1].Name);

        // With none identifying, the choices stand on the page itself.
        Core::OperationReturn none("ATTR_VALUE_STATUS_SUCCESS");
        none.SetAttribute(ATTR_NAME_NUM_DEVICES_IDENTIFYING, Core::AttributeValue("0"));
        Scripts()[kLedInfo].result = none;
        // A new handler is asked, and it reads the LED info again. The result scripted just before
        // therefore decides this page, not the count seen when the first page was built.
        const OperationDetailsHandle plain =
            SALOperationHandler::Create(kManageLeds)->GetOperationDetails();
        ASSERT_EQ(2u, plain->Controls.Size());
        EXPECT_EQ("ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION", plain->Controls[0].Name);
    });
}

// The controller's identify page refuses an empty drive choice and a drive it never offered;
// both light nothing.
TEST_F(HandlerPages, TheControllersIdentifyPageNeedsOneOfItsDrives) {
    InFreshProcess([this] {
        const std::string controller = StartOn();
        const std::vector<std::string> drives =
            IdsBelow(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        ASSERT_FALSE(drives.empty());
        // Builds the page first, since ExecuteOperation works on the page last handed out. The
        // runs are cleared between the two calls, so the counts after each submission cover that
        // submission alone and nothing the page itself may have run.
        const auto submit = [](const std::string& selection) {
            KVTSAL::GetOperationDetails(kManageLeds);
            Runs().clear();
            return KVTSAL::ExecuteOperation(
                HandlerPairs({{"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION",
                               "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TIME1"},
                              {"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SELECT_DRIVES", selection}}));
        };
        const OperationDetailsHandle empty = submit("");
        // An empty choice is the user's omission, so the form comes back to be completed. A drive
        // the page never offered is not something the form can produce, and the next submission
        // with it gets an error page instead.
        EXPECT_EQ("ResubmitNeeded", empty->Status);
        ASSERT_EQ(1u, empty->ValidationNotes.Size());
        EXPECT_EQ(std::vector<std::string>{"STR_ERROR_SELECT_AT_LEASE_ONE_DRIVE_FOR_LED"},
                  NoteLines(empty->ValidationNotes[0]));
        EXPECT_TRUE(RunsOf(OPERATION_WRITE_DEVICE_BLINK).empty());

        // The id has the form of a drive below this controller, but the page did not offer it.
        // Being well formed is not enough to be lit.
        EXPECT_EQ("ExecutedWithError", submit(controller + ",PD:99")->Status);
        EXPECT_TRUE(RunsOf(OPERATION_WRITE_DEVICE_BLINK).empty());

        EXPECT_EQ("ExecutedWithMessage", submit(drives[0])->Status);
        ASSERT_EQ(1u, RunsOf(OPERATION_WRITE_DEVICE_BLINK).size());
        EXPECT_EQ(drives[0], RunsOf(OPERATION_WRITE_DEVICE_BLINK)[0].device);
    });
}

constexpr char kBlink[] = "OPERATION_WRITE_DEVICE_BLINK";

// The result says what blinks now and for how long, in words: a drive, and an array (all its
// drives), by its name in the tree, several drives counted; switching off says the LEDs are off.
TEST_F(HandlerPages, TheIdentifyResultSaysWhatBlinksForHowLong) {
    InFreshProcess([this] {
        Tree().controllers[0].drives = 3;
        Tree().controllers[0].arrays = {FixtureArray{0}};
        OnArrays<kBlink>();
        const std::string controller = StartOn();
        const std::vector<std::string> drives =
            IdsBelow(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        const std::vector<std::string> arrays = IdsBelow(controller, ATTR_VALUE_TYPE_ARRAY);
        ASSERT_EQ(3u, drives.size());
        ASSERT_EQ(1u, arrays.size());
        // Each device by its name in the tree.
        const auto label = [](const std::string& id) {
            // Reads the tree's label from the first section of the device's details and puts it in
            // brackets, the form in which names appear inside a note. Taking it from the layer
            // keeps the test independent of how labels are worded.
            const KVTSAL::DetailsPage entry = KVTSAL::GetDeviceDetails(id, 0, false);
            for (const auto& row : entry[0].second)
                if (row.first == "LABEL") return "[" + row.second + "]";
            return std::string("(no label)");
        };
        const std::string drive = label(drives[0]);
        const std::string array = label(arrays[0]);
        const std::string duration = "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_";
        struct Case {
            std::string name;
            std::string device;
            const char* operation;
            std::vector<std::pair<std::string, std::string>> pairs;
            std::string note;
        };
        // The cases differ in how the target is named. One drive is named by its label, two drives
        // picked on the controller are given as the count 2, and a whole array is named by its own
        // label even though several drives blink. Switching off names neither device nor time.
        const Case cases[] = {
            {"a drive for an hour",
             drives[0],
             kBlink,
             {{"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION", duration + "TIME1"}},
             "STR_NOTE_IDENTIFY_DRIVE_BLINKS|" + drive + "|[STR_IDENTIFY_DURATION_TIME1]"},
            {"two drives of the controller until kvt ends",
             controller,
             kManageLeds,
             {{"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION", duration + "TERMINATE"},
              {"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SELECT_DRIVES", drives[1] + "|" + drives[2]}},
             "STR_NOTE_IDENTIFY_DRIVES_BLINK|2|[STR_IDENTIFY_DURATION_TERMINATE]"},
            {"the array until the user leaves the controller",
             arrays[0],
             kManageLeds,
             {{"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION", duration + "DEFAULT"},
              {"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SET",
               "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_SET_ALL"}},
             "STR_NOTE_IDENTIFY_DRIVES_OF_BLINK|" + array + "|[STR_IDENTIFY_DURATION_DEFAULT]"},
            {"off",
             drives[0],
             kBlink,
             {{"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS",
               "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_OFF"}},
             "STR_NOTE_DEVICE_IDENTIFICATION_LEDS_OFF"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Selection and targets are set for each case in turn, as the cases go from drive to
            // controller to array and back to a drive. Leaving this out would run a case on the
            // device of the one before it.
            ASSERT_TRUE(Manager().SelectDevice(c.device));
            KVTSAL::SetOperationTargets(c.operation);
            Runs().clear();
            const OperationDetailsHandle page =
                SALOperationHandler::Create(c.operation)->ExecuteOperation(HandlerPairs(c.pairs));
            ASSERT_TRUE(page);
            EXPECT_EQ("ExecutedWithMessage", page->Status);
            ASSERT_EQ(1u, page->Notes.Size());
            EXPECT_EQ(std::vector<std::string>{c.note}, NoteLines(page->Notes[0]));
            ASSERT_EQ(1u, page->Buttons.Size());
            EXPECT_EQ("Dismiss", page->Buttons[0].Action);
        }
    });
}

// The accelerator page offers logical drives A, B and C and B is ticked: B reaches the operation
// as submitted, A and C in the second group, so the operation switches them the other way.
TEST_F(HandlerPages, TheAcceleratorOfUntickedDrivesIsSwitchedTheOtherWay) {
    InFreshProcess([this] {
        Tree().controllers[0].arrays = {FixtureArray{0}};
        OnArrays<kAccelerator>();
        Scripts()[kAccelerator].capability = [] {
            // The drives are offered in the order C, A, B, so neither their position nor an
            // alphabetical order can stand in for the real check of which one was ticked.
            return Choice(ATTR_NAME_UNIQUE_ID, {"C", "A", "B"});
        };
        Scripts()[kAccelerator].result = Core::OperationReturn("ATTR_VALUE_STATUS_SUCCESS");
        const std::string controller = StartOn();
        const std::vector<std::string> arrays = IdsBelow(controller, ATTR_VALUE_TYPE_ARRAY);
        ASSERT_EQ(1u, arrays.size());
        ASSERT_TRUE(Manager().SelectDevice(arrays[0]));
        KVTSAL::SetOperationTargets(kAccelerator);
        KVTSAL::GetOperationDetails(kAccelerator);
        // The submission names B alone, yet the operation has to receive three drives. The handler
        // must add A and C itself from what the page offered, which is why the page is requested
        // first.
        KVTSAL::ExecuteOperation(HandlerPairs({{ATTR_NAME_UNIQUE_ID, "B"}}));
        const std::vector<browsertest::OperationRun> runs = RunsOf(kAccelerator);
        ASSERT_EQ(1u, runs.size());
        // The map makes the check independent of the order in which the drives are passed. The
        // size comparison comes first because arguments and actions are parallel lists read with
        // one index.
        std::map<std::string, int> actionOf;  // by logical drive
        ASSERT_EQ(runs[0].arguments.size(), runs[0].actions.size());
        for (std::size_t i = 0; i < runs[0].arguments.size(); ++i)
            if (runs[0].arguments[i].first == ATTR_NAME_UNIQUE_ID)
                actionOf[runs[0].arguments[i].second] = runs[0].actions[i];
        EXPECT_EQ((std::map<std::string, int>{{"A", Core::DeviceOperation::ACTION_SECOND_GROUP},
                                              {"B", Core::DeviceOperation::ACTION_ABSOLUTE},
                                              {"C", Core::DeviceOperation::ACTION_SECOND_GROUP}}),
                  actionOf);
    });
}

// Managing spares ends on the array's follow-up create operations.
TEST_F(HandlerPages, ManagedSparesLeadBackToTheArray) {
    InFreshProcess([this] {
        Tree().controllers[0].arrays = {FixtureArray{0}};
        const std::string controller = StartOn();
        const std::vector<std::string> arrays = IdsBelow(controller, ATTR_VALUE_TYPE_ARRAY);
        ASSERT_EQ(1u, arrays.size());
        ASSERT_TRUE(Manager().SelectDevice(arrays[0]));
        KVTSAL::SetOperationTargets("OPERATION_WRITE_MANAGE_SPARE_DRIVE");
        OperationDetailsHandle page(
            new KVTSAL::OperationDetails("OPERATION_WRITE_MANAGE_SPARE_DRIVE"));
        page->Status = "Executed";
        // Just the last step is tested: no spares are managed, and the page is completed from a
        // default result. The array is both the target and the device to return to, so the user
        // stays where the work was done.
        SALOperationHandler::Create("OPERATION_WRITE_MANAGE_SPARE_DRIVE")
            ->BuildResultPage(Core::OperationReturn(), page);
        EXPECT_EQ("ExecutedWithMessage", page->Status);
        EXPECT_EQ(arrays[0], page->ReturnDevice);
        // Checks that there are notes and then looks at the first. Their number is left open,
        // because the page also goes on to offer follow-up operations and may say more.
        ASSERT_FALSE(page->Notes.Empty());
        EXPECT_EQ(std::vector<std::string>{"STR_SPARE_MANAGEMENT_SUCCESSFUL"},
                  NoteLines(page->Notes[0]));
        EXPECT_FALSE(page->InvalidateTypes.Empty());
    });
}

constexpr char kCreateCachingArray[] = "OPERATION_WRITE_CREATE_CACHING_ARRAY";
constexpr char kCreateCachingLd[] = "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE";

// A new caching array continues into its caching-logical-drive page, whose cancel deletes that
// still empty caching array again.
TEST_F(HandlerPages, ANewCachingArrayContinuesIntoItsLogicalDrivePage) {
    InFreshProcess([this] {
        // Two empty arrays, of which arrays[1] plays the new one. With a single array the test
        // could not tell whether the handler found the right one or simply took the first.
        Tree().controllers[0].arrays = {FixtureArray{0}, FixtureArray{0}};
        OnArrays<kCreateCachingLd>();
        const std::string controller = StartOn();
        const std::vector<std::string> arrays = IdsBelow(controller, ATTR_VALUE_TYPE_ARRAY);
        ASSERT_EQ(2u, arrays.size());
        Core::OperationReturn made("ATTR_VALUE_STATUS_SUCCESS");
        // The result of a creation carries the array's number, not its id. The handler has to find
        // the device from that number, and arrays[1] being the target further down shows that it
        // did.
        made.SetAttribute(ATTR_NAME_ARRAY_NUMBER,
                          Core::AttributeValue(Manager().FindDevice(arrays[1])->GetAttributeString(
                              ATTR_NAME_ARRAY_NUMBER)));
        KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue = arrays[1];
        OperationDetailsHandle page(new KVTSAL::OperationDetails(kCreateCachingArray));
        page->Status = "Executed";
        SALOperationHandler::Create(kCreateCachingArray)->BuildResultPage(made, page);
        // The page handed in was made for creating the array and comes out as the page of the next
        // operation. Callers must therefore read the page after the call and not rely on the name
        // they gave it.
        EXPECT_EQ(kCreateCachingLd, page->Name);
        const auto& targets = KVTSAL_PRIVATE::Globals().OperationDeviceIds;
        ASSERT_EQ(1u, targets.Size());
        // StartOn had targeted the controller. The targets have moved to the new array, so the
        // next submission creates the logical drive there.
        EXPECT_EQ(arrays[1], targets[0]);
        ASSERT_EQ(2u, page->Buttons.Size());
        const KVTSAL::OperationButton& cancel = page->Buttons[1];
        // The cancel button itself runs an operation here, with its own confirmation notes,
        // because leaving now would strand an empty caching array. It depends on
        // arrayCreatedInDialogue, as the last part of the test shows by clearing that value.
        EXPECT_EQ("ConfirmExecute", cancel.Action);
        EXPECT_EQ("OPERATION_WRITE_DELETE_CACHING_ARRAY", cancel.Operation);
        ASSERT_EQ(2u, cancel.ButtonNotes.Size());
        EXPECT_EQ(std::vector<std::string>{"STR_WARNING_DELETE_NEW_CACHE_ARRAY_NO_LOGICAL_DRIVE"},
                  NoteLines(cancel.ButtonNotes[0]));

        // An array the user had before: the cancel only closes the page.
        KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue.clear();
        // The targets still name arrays[1], so this is the same page on the same empty array. Just
        // the mark that the dialogue made it is gone, and the cancel button goes back to a plain
        // "Dismiss".
        const OperationDetailsHandle other =
            SALOperationHandler::Create(kCreateCachingLd)->GetOperationDetails();
        ASSERT_EQ(2u, other->Buttons.Size());
        EXPECT_EQ("Dismiss", other->Buttons[1].Action);
    });
}

// A new caching logical drive: the reply returns to it and works on its caching array; opened on
// the controller the page only reports success, opened on the array it offers the array's
// follow-up operations.
TEST_F(HandlerPages, ANewCachingLogicalDriveLeadsBackToItsArray) {
    InFreshProcess([this] {
        Tree().controllers[0].arrays = {FixtureArray{1}};
        const std::string controller = StartOn();
        const std::vector<std::string> arrays = IdsBelow(controller, ATTR_VALUE_TYPE_ARRAY);
        const std::vector<std::string> drives = IdsBelow(controller, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        ASSERT_EQ(1u, arrays.size());
        ASSERT_EQ(1u, drives.size());
        Core::OperationReturn made("ATTR_VALUE_STATUS_SUCCESS");
        made.SetAttribute(ATTR_NAME_DRIVE_NUMBER,
                          Core::AttributeValue(Manager().FindDevice(drives[0])->GetAttributeString(
                              ATTR_NAME_DRIVE_NUMBER)));
        // Completes the same result twice, once with the controller as target and once with the
        // array. It returns a page, so the fatal ASSERT macros cannot be used inside it; the check
        // for an empty list keeps targets[0] from being read when there is none.
        const auto result = [&] {
            OperationDetailsHandle page(new KVTSAL::OperationDetails(kCreateCachingLd));
            page->Status = "Executed";
            SALOperationHandler::Create(kCreateCachingLd)->BuildResultPage(made, page);
            EXPECT_EQ("ExecutedWithMessage", page->Status);
            EXPECT_EQ(drives[0], page->ReturnDevice);
            const auto& targets = KVTSAL_PRIVATE::Globals().OperationDeviceIds;
            EXPECT_EQ(1u, targets.Size());
            if (!targets.Empty()) {
                // Whatever the page was opened on, the target ends up as the array that holds the
                // new drive, while ReturnDevice names the drive itself.
                EXPECT_EQ(arrays[0], targets[0]);
            }
            return page;
        };

        const OperationDetailsHandle fromController = result();
        ASSERT_EQ(1u, fromController->Notes.Size());
        EXPECT_EQ(std::vector<std::string>{"STR_EXECUTE_SUCCESS"},
                  NoteLines(fromController->Notes[0]));
        // One dismiss button and no follow-up operations: a page opened on the controller ends
        // here, although the targets have moved to the array.
        ASSERT_EQ(1u, fromController->Buttons.Size());
        EXPECT_EQ("STR_DISMISS", fromController->Buttons[0].Label);

        // The call above changed the targets but not the selection. Selecting the array and
        // setting the targets again makes this a page really opened on the array, which is what
        // brings the other text.
        ASSERT_TRUE(Manager().SelectDevice(arrays[0]));
        KVTSAL::SetOperationTargets(kCreateCachingLd);
        const OperationDetailsHandle fromArray = result();
        ASSERT_FALSE(fromArray->Notes.Empty());
        EXPECT_EQ(std::vector<std::string>{"STR_SPARE_CREATE_CACHE_LUN_SUCCESSFUL"},
                  NoteLines(fromArray->Notes[0]));

        // A number that names no logical drive leaves the page on the master device.
        made.SetAttribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue("x"));
        OperationDetailsHandle lost(new KVTSAL::OperationDetails(kCreateCachingLd));
        SALOperationHandler::Create(kCreateCachingLd)->BuildResultPage(made, lost);
        EXPECT_EQ(controller, lost->ReturnDevice);
    });
}

}  // namespace
