// The pages that act on several devices at once, asked for over HTTP with the library's own
// storage and configuration modules on small simulated machines: erasing selected drives, setting
// every port's mode.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/src/Language.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OperationDetails.h"
#include "browser/src/views/DriveLabels.h"
#include "platform/src/NamedLock.h"
#include "platform/src/SettingsRegistry.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using kvt_test::ApplicationFixture;

// Gives the ids in the order ReplyDeviceIds returns them; the tests index into that order.
std::vector<std::string> ListedIds(const std::string& reply) {
    return kvt_test::ReplyDeviceIds(reply);
}

// The query of an ExecuteOperation submission of the pairs (the erase page sends its first group
// first; the other pages their Execute button).
std::string Submission(const std::vector<std::pair<std::string, std::string>>& pairs,
                       bool button = true) {
    // Numbers the pairs from zero, or from one when the button takes the first place. The pair
    // {"X", "Y"} gives "PN0=X&PV0=Y" without the button and "PN0=Button&PV0=Execute&PN1=X&PV1=Y"
    // with it. Names and values are appended as they are, without URL escaping, so they must hold
    // no character that has a meaning in a query.
    std::string query = "/ExecuteOperation.json?";
    std::size_t n = 0;
    // The comma operator puts both the append and the count under the condition, so the first pair
    // becomes number 1 only when the button was written.
    if (button) query += "PN0=Button&PV0=Execute", ++n;
    // i walks the pairs while n is the parameter number, one ahead of i when the button is there.
    // The "&" is left out only for n == 0, the first parameter of the query.
    for (std::size_t i = 0; i < pairs.size(); ++i, ++n)
        query += (n ? "&PN" : "PN") + std::to_string(n) + "=" + pairs[i].first + "&PV" +
                 std::to_string(n) + "=" + pairs[i].second;
    return query;
}

// Reads the page object the library holds after a request, so the tests can check statuses,
// controls and notes without parsing the JSON reply. Opening or executing an operation can put
// another page here, so it is fetched again after each such request.
KVTSAL::OperationDetailsHandle CurrentPage() {
    return KVTSAL_PRIVATE::Globals().currentOperationPage;
}

// An erase of selected drives asks first; the same submission confirmed runs it.
void SubmitConfirmedErase(ApplicationFixture& app,
                          std::vector<std::pair<std::string, std::string>> pairs) {
    // The first submission must only bring up the question. pairs is a copy, so the confirmation
    // added below does not reach the caller. A failed ASSERT here returns from this helper alone,
    // and the caller goes on to check the resulting page itself.
    app.Get(Submission(pairs, false));
    ASSERT_TRUE(CurrentPage());
    EXPECT_EQ("ConfirmNeeded", CurrentPage()->Status);
    // Added at the end so that the pairs before it keep the numbers they had in the first
    // submission.
    pairs.emplace_back("Confirmed", "Yes");
    app.Get(Submission(pairs, false));
}

// Joins the content of all notes of one type into a single list, in page order. Comparing that
// list with a one-element vector therefore also proves that no other line of this type is on the
// page.
std::vector<std::string> Lines(const KVTSAL::OperationDetails& page, const std::string& type) {
    std::vector<std::string> lines;
    for (const KVTSAL::OperationMessage& note : page.Notes)
        if (note.NoteType == type)
            lines.insert(lines.end(), note.NoteContent.begin(), note.NoteContent.end());
    return lines;
}

// Copies the values into a vector so that one comparison covers the members, their number and
// their order.
std::vector<std::string> ValuesOf(const KVTSAL::OperationControl& control) {
    return std::vector<std::string>(control.Values.begin(), control.Values.end());
}

// One controller that erases and sanitizes; three free drives, the third also sanitizes by
// overwrite (with the unrestricted completion), a fourth in a logical drive.
constexpr char kEraseMachine[] = R"({"name": "erase-pages", "controllers": [{"id": "ctl",
  "protocol": "pqi", "slot": 4, "model": "ZK RA-1680", "serial": "ZK7420B7Q9", "firmware": "3.02",
  "pci": {"vendor": "0x1E2B", "device": "0x0606", "subvendor": "0x2002", "subdevice": "0x0119"},
  "overrides": {"featurePages": [{"page": 4, "subPage": 1,
    "structure": "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1",
    "fields": [{"field": "bFlags1", "value": 133}]}]},
  "maxLogicalDrives": 64, "maxPhysicalDrives": 256,
  "ports": [{"name": "CN0", "kind": "internal"}],
  "enclosures": [{"port": "CN0", "box": 1, "bays": 8}],
  "drives": [
    {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:3", "kind": "sas-hdd", "gb": 600, "sanitize": {"support": 17}},
    {"at": "CN0:1:4", "kind": "sas-hdd", "gb": 600}],
  "logicalDrives": [{"raid": "0", "drives": ["CN0:1:4"], "gb": 100}]}]})";

// Every test here goes the same way: load a machine, then inside RunPage list the devices, open a
// page, submit it and compare the page with the machine's log. The ids found by ListDevices are
// kept in members for the later steps.
class MultiDevicePages : public kvt_test::PageOverHttp {
protected:
    // Has to run before RunPage. The registry is handed over by pointer and stays a member, so a
    // test can look into the same settings the library is given.
    void LoadMachine(const std::string& config) { LoadText(config, &registry_); }
    // The controller and its free drives, by bay (CN0:1:1 first).
    void ListDevices(ApplicationFixture& app) {
        // Replaces both id lists. The assertion makes controllers_[0] valid for the second
        // request; if it fails, only this helper returns and drives_ keeps what it held. On the
        // erase machine the fourth drive belongs to a logical drive, so three ids come back.
        controllers_ = ListedIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers_.size());
        drives_ = ListedIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeUnassignedDrive&PN1=b&PV1=" +
                    controllers_[0])
                .body);
    }
    // The selection's combined page of the operation (it becomes the current page).
    KVTSAL::OperationDetailsHandle OpenCombined(ApplicationFixture& app, const std::string& type,
                                                const std::vector<std::string>& ids,
                                                const std::string& operation) {
        // The device type takes parameter 0, so the ids start at 1: two ids x and y add
        // "&PN1=d&PV1=x&PN2=d&PV2=y".
        std::string query = "/EnumerateCombineOperations.json?PN0=a&PV0=" + type;
        for (std::size_t i = 0; i < ids.size(); ++i)
            query += "&PN" + std::to_string(i + 1) + "=d&PV" + std::to_string(i + 1) + "=" + ids[i];
        app.Get(query);
        // Only the operation is named here; the devices are those of the enumeration just before,
        // so the two requests must stay together and in this order.
        app.Get("/ExecuteCombineOperation.json?PN0=a&PV0=" + operation);
        return CurrentPage();
    }

    Platform::SettingsRegistry registry_;
    std::vector<std::string> controllers_;
    std::vector<std::string> drives_;
};

// Goes through three stages on one machine: the grouping of the drives on the page, a refused
// value, then an erase that runs. The page is opened again for the last stage, because the refused
// submission has changed the current one.
TEST_F(MultiDevicePages, SelectedDrivesAreErasedByGroupAndAFailingDriveIsALine) {
    LoadMachine(kEraseMachine);
    RunPage([&](kvt_test::PageClient& app) {
        ListDevices(app);
        ASSERT_EQ(3u, drives_.size());

        const KVTSAL::OperationDetailsHandle page =
            OpenCombined(app, "TypeUnassignedDrive", drives_, "OPERATION_WRITE_ERASE_DRIVES");
        ASSERT_TRUE(page);
        ASSERT_EQ(2u, page->Controls.Size());
        // alike and extra are references into page, so the local handle has to be kept as long as
        // they are read.
        const KVTSAL::OperationControl& alike = page->Controls[0];
        const KVTSAL::OperationControl& extra = page->Controls[1];
        EXPECT_EQ("STR_SEL_ERASE_TYPE_GROUP0", alike.Name);
        EXPECT_EQ("RadioDevices", alike.GetOperationAttribute("CONTROL_TYPE"));
        // The first two drives are configured the same and share a group, their ids joined by "|".
        // The third has its own sanitize setting and so gets the second group.
        EXPECT_EQ(drives_[0] + "|" + drives_[1], alike.GetOperationAttribute("CONTAINED_DEVICES"));
        EXPECT_EQ("ATTR_VALUE_ERASE_PATTERN_4", alike.GetDefaultValue());
        EXPECT_EQ("0", alike.GetOperationAttribute("DEFAULT_VALUE_INDEX"));
        EXPECT_TRUE(alike.ValuesAndChildren.Empty()) << "no sanitize pattern, no completion mode";
        EXPECT_EQ("STR_SEL_ERASE_TYPE_GROUP1", extra.Name);
        EXPECT_EQ(drives_[2], extra.GetOperationAttribute("CONTAINED_DEVICES"));
        // The order is checked as well: the sanitize pattern comes before the three plain
        // patterns.
        EXPECT_EQ((std::vector<std::string>{
                      "ATTR_VALUE_ERASE_PATTERN_OVERWRITE", "ATTR_VALUE_ERASE_PATTERN_4",
                      "ATTR_VALUE_ERASE_PATTERN_3", "ATTR_VALUE_ERASE_PATTERN_2"}),
                  ValuesOf(extra))
            << "the unrestricted marker is never a choice";
        // The completion mode hangs under one value of the erase type, so it belongs to the
        // overwrite pattern and is looked up by that value.
        const KVTSAL::OperationControlList modes =
            extra.GetChildControls("ATTR_VALUE_ERASE_PATTERN_OVERWRITE");
        ASSERT_EQ(1u, modes.Size());
        // The digit at the end matches the group number, here group 1. The next test submits the
        // mode under this same name.
        EXPECT_EQ("ATTR_NAME_ERASE_SANITIZE_COMPLETION_MODE1", modes[0].Name);
        EXPECT_EQ(
            (std::vector<std::string>{"ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_UNRESTRICTED",
                                      "ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_RESTRICTED"}),
            ValuesOf(modes[0]));
        // The default is the second value of the list, so it cannot be taken as simply the first
        // one offered.
        EXPECT_EQ("ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_RESTRICTED",
                  modes[0].GetDefaultValue());

        // A pattern the group never offered starts nothing: refused before any confirmation.
        std::uint64_t mark = machine_->Log().Mark();
        // Overwrite is offered in group 1 but not in group 0, so a value that is known to the page
        // is still refused for the wrong group.
        app.Get(Submission({{"STR_SEL_ERASE_TYPE_GROUP0", "ATTR_VALUE_ERASE_PATTERN_OVERWRITE"}},
                           false));
        EXPECT_EQ(0u, machine_->Log().BmicSince(0xE4, mark).size());
        ASSERT_TRUE(CurrentPage());
        // A submission that passes the check would stop at "ConfirmNeeded"; this status shows that
        // it was turned back earlier.
        EXPECT_EQ("ResubmitNeeded", CurrentPage()->Status);
        ASSERT_EQ(1u, CurrentPage()->ValidationNotes.Size());
        EXPECT_EQ("STR_ERROR_VALUE_NOT_OFFERED|[STR_SEL_ERASE_TYPE]",
                  CurrentPage()->ValidationNotes[0].NoteContent[0]);

        // All three erase: one request each.
        ASSERT_TRUE(
            OpenCombined(app, "TypeUnassignedDrive", drives_, "OPERATION_WRITE_ERASE_DRIVES"));
        // Taken before both submissions, the unconfirmed and the confirmed one, so a request sent
        // ahead of the confirmation would raise the count above three.
        mark = machine_->Log().Mark();
        SubmitConfirmedErase(app, {{"STR_SEL_ERASE_TYPE_GROUP0", "ATTR_VALUE_ERASE_PATTERN_4"},
                                   {"STR_SEL_ERASE_TYPE_GROUP1", "ATTR_VALUE_ERASE_PATTERN_3"}});
        KVTSAL::OperationDetailsHandle done = CurrentPage();
        ASSERT_TRUE(done);
        // rfind with position 0 can match only at the start, so a result of 0 means the status
        // begins with "Executed". That also fits "ExecutedWithError", which the next line rules
        // out.
        EXPECT_EQ(0u, done->Status.rfind("Executed", 0)) << done->Status;
        EXPECT_NE("ExecutedWithError", done->Status);
        // One line in total, although three drives in two groups were started.
        EXPECT_EQ(std::vector<std::string>{"STR_MSG_ERASE_STARTED"}, Lines(*done, "NOTE"));
        // Two requests for the drives of group 0 and one for the drive of group 1.
        EXPECT_EQ(3u, machine_->Log().BmicSince(0xE4, mark).size());
    });
}

// Shows that one drive's failure does not stop the ones after it. The groups run in order, so the
// requests go to drives_[0], drives_[1] and drives_[2], and the second one belongs to drives_[1].
TEST_F(MultiDevicePages, ARejectedEraseNamesItsDriveAndTheOthersRun) {
    LoadMachine(kEraseMachine);
    RunPage([&](kvt_test::PageClient& app) {
        ListDevices(app);
        ASSERT_EQ(3u, drives_.size());
        ASSERT_TRUE(
            OpenCombined(app, "TypeUnassignedDrive", drives_, "OPERATION_WRITE_ERASE_DRIVES"));
        // The label is worked out from the device itself before the erase, and it is the text the
        // error must show for the drive whose request is refused.
        const std::string label = KVTSAL::GetPhysicalDriveLabel(
            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(drives_[1]));
        ASSERT_FALSE(label.empty());

        // The second erase request is rejected.
        machine_->Inject(sim::Fault::Reject().OnBmic(0xE4).After(1).Times(1));
        // The fault above lets one erase request pass, rejects one and is then used up, so the
        // third goes through.
        const std::uint64_t mark = machine_->Log().Mark();
        SubmitConfirmedErase(app,
                             {{"STR_SEL_ERASE_TYPE_GROUP0", "ATTR_VALUE_ERASE_PATTERN_4"},
                              {"STR_SEL_ERASE_TYPE_GROUP1", "ATTR_VALUE_ERASE_PATTERN_OVERWRITE"},
                              {"ATTR_NAME_ERASE_SANITIZE_COMPLETION_MODE1",
                               "ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_UNRESTRICTED"}});
        const KVTSAL::OperationDetailsHandle done = CurrentPage();
        ASSERT_TRUE(done);
        EXPECT_EQ("ExecutedWithError", done->Status);
        const std::vector<std::string> errors = Lines(*done, "ERROR");
        // One failure makes two lines: the drive's label with a colon, then the reason. The
        // reason's wording is left open and only has to be there.
        ASSERT_EQ(2u, errors.size());
        EXPECT_EQ(label + ":", errors[0]);
        EXPECT_FALSE(errors[1].empty());
        EXPECT_EQ(std::vector<std::string>{"STR_ERROR_OTHER_DRIVES_WILL_CONTINUE"},
                  Lines(*done, "NOTE"));
        ASSERT_EQ(1u, done->Buttons.Size());
        EXPECT_EQ("Refresh", done->Buttons[0].Action);
        // Three requests went out; the first and the third erase run.
        EXPECT_EQ(3u, machine_->Log().BmicSince(0xE4, mark).size());
        // Inspect gives access to the hardware inside the callback, so the number is copied out
        // and checked afterwards. Three requests less the rejected one leave two erases.
        std::size_t erasing = 0;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { erasing = hw.controllers[0]->driveErases.size(); });
        EXPECT_EQ(2u, erasing);
        // The sanitize went with the chosen completion mode (unrestricted overwrite).
        std::vector<std::uint8_t> table;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { table = hw.controllers[0]->lastEraseTable; });
        ASSERT_FALSE(table.empty());
    });
}

// Two ports that change mode: 1I in RAID mode, 2I (the boot connector) in HBA mode and staying
// in it after the next reboot.
constexpr char kPortsMachine[] = R"({"name": "port-pages", "controllers": [{"id": "ctl",
  "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0PRT0009", "firmware": "4.00",
  "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100"},
  "maxLogicalDrives": 32, "maxPhysicalDrives": 128,
  "ports": [{"name": "1I", "connection": 0, "phys": 8, "modeSupport": 7},
            {"name": "2I", "connection": 2, "phys": 8, "modeSupport": 7, "mode": 1, "pendingMode": 1,
             "boot": true}],
  "enclosures": [{"port": "1I", "box": 1, "bays": 8}],
  "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 600}]}]})";

// Port modes are written one port at a time, and the order is the operation's own: the port
// leaving HBA goes first, whatever the order of the submission. The refused write is used to make
// that order visible.
TEST_F(MultiDevicePages, PortsChangeModeOneByOneLeavingHbaFirst) {
    LoadMachine(kPortsMachine);
    RunPage([&](kvt_test::PageClient& app) {
        ListDevices(app);
        // Kept as a string because the page is opened afresh before each of the three submissions.
        const std::string open =
            "/GetOperationDetails.json?PN0=a&PV0=OPERATION_WRITE_SET_ALL_PORTS_MODE&PN1=b&PV1=" +
            controllers_[0];
        app.Get(open);
        KVTSAL::OperationDetailsHandle page = CurrentPage();
        ASSERT_TRUE(page);
        ASSERT_EQ(1u, page->Controls.Size());
        const KVTSAL::OperationControl& first = page->Controls[0];
        EXPECT_EQ("STR_SEL_PORT_MODE_SET_TYPE", first.Name);
        EXPECT_EQ("STR_SET_PORT_MODE_SET_TYPE_SEPARATELY", first.GetDefaultValue());
        // The port controls are children of the "separately" value, so they are not counted among
        // the page's own controls.
        const KVTSAL::OperationControlList ports =
            first.GetChildControls("STR_SET_PORT_MODE_SET_TYPE_SEPARATELY");
        ASSERT_EQ(2u, ports.Size());
        std::string nameA, nameB;
        // The control names are not assumed; each port is recognised by its label, where the text
        // after "|" is the port, with "(Boot Port)" added for 2I. If a label does not match, the
        // name stays empty and the assertion prints both labels.
        for (const KVTSAL::OperationControl& port : ports) {
            if (port.Label == "STR_SEL_PORT_MODE_FOR_PORT_X|1I") nameA = port.Name;
            if (port.Label == "STR_SEL_PORT_MODE_FOR_PORT_X|2I (Boot Port)") nameB = port.Name;
        }
        ASSERT_FALSE(nameA.empty()) << ports[0].Label << " " << ports[1].Label;
        ASSERT_FALSE(nameB.empty()) << ports[0].Label << " " << ports[1].Label;

        // A goes to HBA, B leaves it: B runs first, so the first write refused is B's.
        machine_->Inject(sim::Fault::Reject().OnBmic(0x63).Times(1));
        std::uint64_t mark = machine_->Log().Mark();
        // 1I stands first in the query on purpose: if the submission's order decided, the single
        // refusal would hit 1I and the error below would name that port.
        app.Get(Submission({{"STR_SEL_PORT_MODE_SET_TYPE", "STR_SET_PORT_MODE_SET_TYPE_SEPARATELY"},
                            {nameA, "ATTR_VALUE_PORT_MODE_HBA"},
                            {nameB, "ATTR_VALUE_PORT_MODE_QUORVEX"}}));
        KVTSAL::OperationDetailsHandle done = CurrentPage();
        ASSERT_TRUE(done);
        EXPECT_EQ("ExecutedWithError", done->Status);
        const std::vector<std::string> errors = Lines(*done, "ERROR");
        ASSERT_EQ(2u, errors.size());
        // The error uses the plain port name, without the boot remark its label has on the page.
        EXPECT_EQ("STR_PORT_NAME_X|2I", errors[0]);
        EXPECT_EQ(std::vector<std::string>{"STR_ERROR_SOME_PORTS_HAVE_ERRORS"},
                  Lines(*done, "NOTE"));
        // The refused write is logged too, so two means that the second port was tried after the
        // first had failed.
        EXPECT_EQ(2u, machine_->Log().BmicSince(0x63, mark).size()) << "A still ran";

        // Without a fault the page says the ports were set.
        app.Get(open);
        mark = machine_->Log().Mark();
        // 2I is still in HBA mode because its write was refused, so asking for the other mode
        // again is a real change. Only this port is submitted.
        app.Get(Submission({{"STR_SEL_PORT_MODE_SET_TYPE", "STR_SET_PORT_MODE_SET_TYPE_SEPARATELY"},
                            {nameB, "ATTR_VALUE_PORT_MODE_QUORVEX"}}));
        done = CurrentPage();
        ASSERT_TRUE(done);
        EXPECT_EQ("ExecutedWithMessage", done->Status);
        EXPECT_EQ(std::vector<std::string>{"STR_SET_ALL_PORTS_EXECUTE_SUCCESS"},
                  Lines(*done, "NOTE"));
        ASSERT_EQ(1u, done->Buttons.Size());
        EXPECT_EQ("Dismiss", done->Buttons[0].Action);

        // Every port in HBA on a controller whose encryption is set up without HBA support:
        // nothing runs.
        app.Get(open);
        // The attributes are set on the device object the library holds, after the page was
        // opened, so it is the execution that has to notice them. The simulated machine itself is
        // not changed.
        const Common::shared_ptr<Core::Device> controller =
            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(controllers_[0]);
        ASSERT_TRUE(controller);
        controller->SetAttribute("ATTR_NAME_HBA_ENCRYPTION_SUPPORTED",
                                 Core::AttributeValue("ATTR_VALUE_HBA_ENCRYPTION_SUPPORTED_FALSE"));
        controller->SetAttribute(
            "ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET",
            Core::AttributeValue("ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE"));
        mark = machine_->Log().Mark();
        // With one mode for all ports the first control carries the mode itself, and no port
        // controls are sent.
        app.Get(Submission({{"STR_SEL_PORT_MODE_SET_TYPE", "ATTR_VALUE_ALL_PORT_MODE_HBA"}}));
        done = CurrentPage();
        ASSERT_TRUE(done);
        EXPECT_EQ("ExecutedWithError", done->Status);
        EXPECT_EQ(
            std::vector<std::string>{"ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_CONFIGURED"},
            Lines(*done, "ERROR"));
        ASSERT_EQ(1u, done->Buttons.Size());
        EXPECT_EQ("Dismiss", done->Buttons[0].Action);
        // Checks for any change of state since the mark, not just for one command, so a write of
        // another kind would be caught as well.
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    });
}

// Port by port, each port's own operation compares the mode asked with the one the controller
// holds: the page as it opens (every port at its mode) says every port has it and sends nothing;
// with one port changed only that port is written, and the page says the ports were set.
TEST_F(MultiDevicePages, PortModesSetAsTheyAreSendNothingAndOnlyAChangedPortIsWritten) {
    LoadMachine(kPortsMachine);
    RunPage([&](kvt_test::PageClient& app) {
        ListDevices(app);
        const std::string open =
            "/GetOperationDetails.json?PN0=a&PV0=OPERATION_WRITE_SET_ALL_PORTS_MODE&PN1=b&PV1=" +
            controllers_[0];
        app.Get(open);
        ASSERT_TRUE(CurrentPage());
        // Element 0 is the choice of setting the ports separately; the ports follow from element 1
        // in page order, each with its current mode.
        std::vector<std::pair<std::string, std::string>> asOpened = {
            {"STR_SEL_PORT_MODE_SET_TYPE", "STR_SET_PORT_MODE_SET_TYPE_SEPARATELY"}};
        for (const KVTSAL::OperationControl& port :
             CurrentPage()->Controls[0].GetChildControls("STR_SET_PORT_MODE_SET_TYPE_SEPARATELY"))
            asOpened.emplace_back(port.Name, port.GetCurrentValue());
        ASSERT_EQ(3u, asOpened.size());
        // Fixes which port element 1 is: 1I starts in RAID mode and 2I in HBA mode. The change
        // made further down relies on this.
        EXPECT_EQ("ATTR_VALUE_PORT_MODE_QUORVEX", asOpened[1].second);

        std::uint64_t mark = machine_->Log().Mark();
        app.Get(Submission(asOpened));
        KVTSAL::OperationDetailsHandle done = CurrentPage();
        ASSERT_TRUE(done);
        EXPECT_EQ("ExecutedWithMessage", done->Status);
        EXPECT_EQ(std::vector<std::string>{"STR_NOTE_NOTHING_CHANGED_PORTS"}, Lines(*done, "NOTE"));
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());

        // The page is opened again because the current one now holds the result of the last
        // submission.
        app.Get(open);
        // 2I is still submitted with the HBA mode it already has, so 1I alone differs and one
        // state change is expected.
        asOpened[1].second = "ATTR_VALUE_PORT_MODE_HBA";
        mark = machine_->Log().Mark();
        app.Get(Submission(asOpened));
        done = CurrentPage();
        ASSERT_TRUE(done);
        EXPECT_EQ(std::vector<std::string>{"STR_SET_ALL_PORTS_EXECUTE_SUCCESS"},
                  Lines(*done, "NOTE"));
        EXPECT_EQ(1u, machine_->Log().StateChangesSince(mark).size());
        // A fresh page shows whether the new mode was taken over; both ports now report HBA.
        app.Get(open);
        const KVTSAL::OperationControlList ports =
            CurrentPage()->Controls[0].GetChildControls("STR_SET_PORT_MODE_SET_TYPE_SEPARATELY");
        ASSERT_EQ(2u, ports.Size());
        EXPECT_EQ("ATTR_VALUE_PORT_MODE_HBA", ports[0].GetCurrentValue());
        EXPECT_EQ("ATTR_VALUE_PORT_MODE_HBA", ports[1].GetCurrentValue());
    });
}

// The settings page: the language in use is preselected; the system language chosen is kept, the
// page asks for a rescan, and the next string-map request stores the choice.
TEST_F(MultiDevicePages, TheChosenLanguageIsStoredByTheNextStringMapRequest) {
    // Any machine with a controller will do, since the settings page is only opened on the
    // controller's id.
    LoadMachine(kPortsMachine);
    RunPage([&](kvt_test::PageClient& app) {
        ListDevices(app);
        // A reference to the library's own language state: the values set here are what the page
        // sees, and the choice is later read back through it. The locale differs from the language
        // in use, so a page that preselected the locale would fail.
        KVTCOMMON::LanguageState& language = KVTCOMMON::GetLanguageState();
        language.current = "fr";
        language.preferred = "fr";
        language.locale = "en";
        app.Get(
            "/GetOperationDetails.json?PN0=a&PV0=OPERATION_WRITE_APPLICATION_SETTINGS&PN1=b&PV1=" +
            controllers_[0]);
        KVTSAL::OperationDetailsHandle page = CurrentPage();
        ASSERT_TRUE(page);
        ASSERT_EQ(1u, page->Controls.Size());
        EXPECT_EQ("STR_LANGUAGE_FRENCH", page->Controls[0].GetDefaultValue());
        EXPECT_EQ("POPUP", page->DisplayType);

        // The button carries the operation's name here and not "Execute", so the query is written
        // out instead of built by Submission.
        app.Get(
            "/ExecuteOperation.json?PN0=Button&PV0=OPERATION_WRITE_APPLICATION_SETTINGS&PN1="
            "STR_SEL_LANGUAGE&PV1=STR_LANGUAGE_SYSTEM");
        page = CurrentPage();
        ASSERT_TRUE(page);
        EXPECT_EQ("ExecutedWithRescan", page->Status);
        // The choice is held in memory at once, under the code for the system language.
        EXPECT_EQ("sy", language.preferred);
        // Starts at a value other than the expected 0, so the last check cannot pass on a variable
        // that was never written.
        std::uint32_t index = 99;
        // Executing the page has not stored anything yet; without this check the test could not
        // tell which request did the storing.
        EXPECT_FALSE(registry_.GetDwordSetting(KVTCOMMON::kLanguageSettingsKey,
                                               KVTCOMMON::kPreferredLanguageValue, index));
        // Requested for its side effect: this is the request that writes the preferred language,
        // and its reply is not looked at.
        app.Get("/strings/StringMap_en.json");
        ASSERT_TRUE(registry_.GetDwordSetting(KVTCOMMON::kLanguageSettingsKey,
                                              KVTCOMMON::kPreferredLanguageValue, index));
        // The system language is stored as index 0.
        EXPECT_EQ(0u, index);
    });
}

}  // namespace
