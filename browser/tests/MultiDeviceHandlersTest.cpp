// The handlers of pages that act on several devices, over the fixture tree with two ports below
// the first controller and scripted port operations (their capability and result per device, each
// run recorded): the PHY-limit and backplane-protocol pages, the join page's target; and the page
// utilities.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BrowserTestSupport.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "browser/src/PlainPerformer.h"
#include "browser/src/SALConstants.h"
#include "browser/src/handlers/HandlerSubclasses.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "browser/src/views/DriveLabels.h"

namespace {

using namespace browsertest;
using KVTSAL::OperationDetailsHandle;
using servicestest::InFreshProcess;

// The operation names are arrays at namespace scope because ScriptedPortOperation takes them as
// template arguments, which a string literal cannot be.
constexpr char kSetPhyLimitOp[] = "OPERATION_WRITE_SET_PORT_PHY_LIMIT";
constexpr char kSetDiscoveryOp[] = "OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL";
constexpr char kJoinArrayOp[] = "OPERATION_WRITE_JOIN_ARRAY";
constexpr char kStopEraseOp[] = "OPERATION_WRITE_STOP_DRIVE_ERASE";
constexpr char kDirectAttachValue[] = "ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH";

// What a scripted operation offers and answers, by the device's port name (a drive's unique id;
// "" for the controller).
struct PortScript {
    // Left empty, the operation offers a capability without any parameters.
    std::function<Common::shared_ptr<Core::Capability>(const std::string&)> capability;
    // Left empty, each run answers a default OperationReturn, which the pages report as success.
    std::function<Core::OperationReturn(const std::string&)> result;
};

// One map for the whole process, keyed by operation name. The layer creates the operation objects
// itself, so this is how a test reaches them. TearDown empties it.
std::map<std::string, PortScript>& PortScripts() {
    static std::map<std::string, PortScript> scripts;
    return scripts;
}

// One template serves controllers, ports and drives: the visit overloads all end in Run, and
// GetCapability and Run look up the script by Name on each call. A test can therefore change a
// script after the layer has started, as the backplane test does with its result.
template <const char* Name>
class ScriptedPortOperation : public Core::DeviceOperation,
                              public Core::CapabilityPublisher,
                              public Schema::VisitorArrayController,
                              public Schema::VisitorPort,
                              public Schema::VisitorPhysicalDrive {
public:
    ScriptedPortOperation() : Core::DeviceOperation(7) {}
    const char* GetName() const override { return Name; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override {
        const PortScript& script = PortScripts()[Name];
        // A null device and a device without a port name both give "", the key under which the
        // scripts answer for the controller.
        const std::string port = device ? device->GetAttributeString(ATTR_NAME_PORT_NAME) : "";
        return script.capability ? script.capability(port)
                                 : Common::shared_ptr<Core::Capability>(new Core::Capability);
    }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override { return Run(device); }
    Core::OperationReturn visit(Schema::Port& device) override { return Run(device); }
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override { return Run(device); }

private:
    // Records the run and then asks the script for the answer. A run that the script fails, or
    // answers without a status, is therefore recorded too, and the tests can tell "ran and failed"
    // from "never ran".
    Core::OperationReturn Run(Core::Device& device) {
        // Drives are told apart by unique id, since the port name is what identifies ports here;
        // RunArguments must be asked with the same kind of key.
        const bool drive = device.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        OperationRun run{
            Name,
            device.GetAttributeString(drive ? ATTR_NAME_UNIQUE_ID : ATTR_NAME_PORT_NAME),
            {},
            {}};
        // The arguments are kept in the operation's own attribute order, and the tests compare
        // them as ordered lists.
        for (auto it = AttributesBegin(); it != AttributesEnd(); ++it)
            run.arguments.emplace_back(it->second.first, it->second.second.ToString());
        Runs().push_back(run);
        const PortScript& script = PortScripts()[Name];
        return script.result ? script.result(run.device) : Core::OperationReturn();
    }
};

// Ports 1I (id A1) and 2I (id B2) below the first controller.
class DiscoverTestPorts : public FixtureDiscovery, public Schema::VisitorArrayController {
public:
    const char* GetName() const override { return OPERATION_DISCOVER_PORTS; }
    using FixtureDiscovery::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override {
        // Only the fixture's first controller gets ports. For any other controller, or an empty
        // tree, the discovery succeeds without adding a device.
        if (Tree().controllers.empty() ||
            controller.GetIdText() != "AC:" + Tree().controllers[0].id)
            return Core::OperationReturn();
        // The two arrays go together by index: port 0 is 1I with id A1, port 1 is 2I with id B2.
        // The pages build control names from the id, while labels and recorded runs use the name,
        // so an entry submitted for A1 is checked as a run on "1I".
        const char* const names[] = {"1I", "2I"};
        const char* const ids[] = {"A1", "B2"};
        for (std::uint16_t i = 0; i < 2; ++i) {
            const Core::DevicePtr port(new Schema::Port(Tree().controllers[0].address, i));
            port->SetAttribute(ATTR_NAME_PORT_NAME, Core::AttributeValue(names[i]));
            port->SetAttribute(ATTR_NAME_PORT_ID, Core::AttributeValue(ids[i]));
            controller.ReceiveDevice(port);
        }
        return Core::OperationReturn();
    }
};

// With open set, the class takes an entered value, as the target count does; otherwise the choice
// is limited to the instances put below it.
Common::shared_ptr<Core::Capability> NewTestClass(const std::string& name, bool open = false) {
    return Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue("ATTR_VALUE_INSTANCE_TYPE_STRING"),
        Core::AttributeValue("ATTR_VALUE_CARDINALITY_SINGLE"), Core::AttributeValue("x"),
        Core::AttributeValue(open ? "ATTR_VALUE_INSTANCE_RANGE_OPEN"
                                  : "ATTR_VALUE_INSTANCE_RANGE_CLOSED")));
}

// The two flags are independent: a value can be the default, the current one, both or neither.
Common::shared_ptr<Core::Capability> NewTestInstance(const std::string& value,
                                                     bool isDefault = false,
                                                     bool isCurrent = false) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, isCurrent));
}

// One class of name: (value, default, current) rows.
Common::shared_ptr<Core::Capability> ClassOfValues(
    const std::string& name, const std::vector<std::tuple<std::string, bool, bool>>& rows) {
    // Builds three levels: an unnamed root, the parameter class, and one instance per row in row
    // order. Nothing stops several rows from being the default, which the PHY-limit test uses to
    // get a joined default.
    Common::shared_ptr<Core::Capability> root(new Core::Capability);
    Common::shared_ptr<Core::Capability> parameter = NewTestClass(name);
    for (const auto& [value, isDefault, isCurrent] : rows)
        parameter->ReceiveCapability(NewTestInstance(value, isDefault, isCurrent));
    root->ReceiveCapability(parameter);
    return root;
}

// The protocols: direct attach (with a target count to enter) and SES.
Common::shared_ptr<Core::Capability> DiscoveryProtocols() {
    Common::shared_ptr<Core::Capability> root(new Core::Capability);
    Common::shared_ptr<Core::Capability> parameter =
        NewTestClass("ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL");
    Common::shared_ptr<Core::Capability> direct = NewTestInstance(kDirectAttachValue, true);
    // The count class hangs below the direct-attach instance and not beside it, so the page shows
    // the count as a child of that one choice; SES has none.
    direct->ReceiveCapability(NewTestClass("ATTR_NAME_TARGET_COUNT", true));
    parameter->ReceiveCapability(direct);
    parameter->ReceiveCapability(
        NewTestInstance("ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_SES"));
    root->ReceiveCapability(parameter);
    return root;
}

// A default result carries a status; taking it away gives an answer that is neither success nor
// failure, which the pages must report as an error.
Core::OperationReturn ResultWithoutStatus() {
    Core::OperationReturn result;
    result.RemoveAttribute(ATTR_NAME_STATUS);
    return result;
}

// Keeps the order and any duplicates of the pairs, so a test controls exactly in which order a
// handler meets the entries.
KVTSAL::NameValueList SubmittedPairs(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
    KVTSAL::NameValueList list;
    for (const auto& [name, value] : pairs)
        list.PushBack(Common::pair<std::string, std::string>(name, value));
    return list;
}

// Joins the lines of all ERROR notes in page order and skips other notes. The borders between
// notes are lost: one note with two lines looks like two notes with one line each.
std::vector<std::string> PageErrorLines(const KVTSAL::OperationDetails& page) {
    std::vector<std::string> lines;
    for (const KVTSAL::OperationMessage& note : page.Notes)
        if (note.NoteType == "ERROR")
            lines.insert(lines.end(), note.NoteContent.begin(), note.NoteContent.end());
    return lines;
}

using RunArgs = std::vector<std::pair<std::string, std::string>>;

class MultiDeviceHandlers : public BrowserTest {
protected:
    // The scripts and the recorded runs are static and would otherwise carry over to the next test
    // in the same process.
    void TearDown() override {
        PortScripts().clear();
        Runs().clear();
        BrowserTest::TearDown();
    }
    // Starts the layer with the ports and the scripted operations; the first controller is
    // selected.
    void StartWithPorts() {
        using Core::DeviceOperationRegistration;
        // All declarations come before Start(). Both set operations are declared for the
        // controller as well as for its ports, because a page can run one choice on the controller
        // or a separate choice on each port.
        DeviceOperationRegistration::Declare<Schema::ArrayController, DiscoverTestPorts>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, true);
        DeviceOperationRegistration::Declare<Schema::ArrayController,
                                             ScriptedPortOperation<kSetPhyLimitOp>>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, true);
        DeviceOperationRegistration::Declare<Schema::Port, ScriptedPortOperation<kSetPhyLimitOp>>(
            ATTR_VALUE_TYPE_PORT, true);
        DeviceOperationRegistration::Declare<Schema::ArrayController,
                                             ScriptedPortOperation<kSetDiscoveryOp>>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, true);
        DeviceOperationRegistration::Declare<Schema::Port, ScriptedPortOperation<kSetDiscoveryOp>>(
            ATTR_VALUE_TYPE_PORT, true);
        Start();
        const Common::vector<std::string> ids =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        // A failed assertion leaves only this helper; the calling test goes on to its own checks.
        ASSERT_FALSE(ids.Empty());
        ASSERT_TRUE(Manager().SelectDevice(ids[0]));
    }
    // Starts the layer with the scripted stop-erase on the drives; the first controller is
    // selected and its drives' ids are in drives.
    void StartWithStopErase(std::vector<std::string>& drives) {
        Core::DeviceOperationRegistration::Declare<Schema::PhysicalDrive,
                                                   ScriptedPortOperation<kStopEraseOp>>(
            ATTR_VALUE_TYPE_PHYSICAL_DRIVE, true);
        Start();
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        ASSERT_FALSE(controllers.Empty());
        ASSERT_TRUE(Manager().SelectDevice(controllers[0]));
        // Filled last, so a failed assertion above leaves the caller's vector empty, and the
        // caller's check for two drives then stops the test.
        drives = IdsBelow(controllers[0], ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    }
    // One element per run, so the size is the number of runs on that device and each element holds
    // the arguments of one run. The device is a port name, a drive's unique id, or "" for the
    // controller.
    static std::vector<RunArgs> RunArguments(const std::string& operation,
                                             const std::string& device) {
        std::vector<RunArgs> found;
        for (const OperationRun& run : RunsOf(operation))
            if (run.device == device) found.push_back(run.arguments);
        return found;
    }
};

TEST_F(MultiDeviceHandlers, PhyLimitPortByPortReportsWhatCouldNotRun) {
    InFreshProcess([this] {
        // The controller and the ports answer differently on purpose: the controller has L12 as
        // its single default, while each port marks both values as default.
        PortScripts()[kSetPhyLimitOp].capability = [](const std::string& port) {
            if (port.empty())
                return ClassOfValues("ATTR_NAME_PORT_PHY_LIMIT",
                                     {{"L6", false, false}, {"L12", true, true}});
            return ClassOfValues("ATTR_NAME_PORT_PHY_LIMIT",
                                 {{"L6", true, false}, {"L12", true, true}});
        };
        // Port 2I answers without a status and everything else succeeds, so one submission covers
        // both outcomes.
        PortScripts()[kSetPhyLimitOp].result = [](const std::string& port) {
            return port == "2I" ? ResultWithoutStatus() : Core::OperationReturn();
        };
        StartWithPorts();
        const OperationDetailsHandle page =
            KVTSAL::GetOperationDetails("OPERATION_WRITE_SET_ALL_PORTS_PHY_LIMIT");
        ASSERT_TRUE(page);
        ASSERT_EQ(1u, page->Controls.Size());
        const KVTSAL::OperationControl& first = page->Controls[0];
        // The controller's own values come first and the choice to set each port separately is
        // added at the end.
        EXPECT_EQ(
            (std::vector<std::string>{"L6", "L12", "STR_SET_PORT_PHY_RATE_SET_TYPE_SEPARATELY"}),
            std::vector<std::string>(first.Values.begin(), first.Values.end()));
        // The separate choice is preselected although the controller's capability marks L12 as its
        // default.
        EXPECT_EQ("STR_SET_PORT_PHY_RATE_SET_TYPE_SEPARATELY", first.GetDefaultValue());
        const KVTSAL::OperationControlList ports =
            first.GetChildControls("STR_SET_PORT_PHY_RATE_SET_TYPE_SEPARATELY");
        ASSERT_EQ(2u, ports.Size());
        // The control is named by the port id, A1, but labelled with the port name, 1I.
        EXPECT_EQ("STR_SEL_PORT_PHY_RATE_FOR_PORT_A1", ports[0].Name);
        EXPECT_EQ("STR_PORT_NOBOX_NOBAY|1I", ports[0].Label);
        EXPECT_EQ("L6|L12", ports[0].GetDefaultValue()) << "both defaults, joined";
        EXPECT_EQ("L12", ports[0].GetCurrentValue());

        const OperationDetailsHandle done = KVTSAL::ExecuteOperation(SubmittedPairs(
            {{"STR_SEL_PORT_PHY_LIMIT_SET_TYPE", "STR_SET_PORT_PHY_RATE_SET_TYPE_SEPARATELY"},
             {"STR_SEL_PORT_PHY_RATE_FOR_PORT_A1", "L6"},
             {"STR_SEL_PORT_PHY_RATE_FOR_PORT_B2", "L12"}}));
        ASSERT_TRUE(done);
        // One port without a status turns the whole page into an error, even though 1I succeeded.
        EXPECT_EQ("ExecutedWithError", done->Status);
        EXPECT_EQ((std::vector<std::string>{"STR_PORT_NAME_X|2I",
                                            "ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR"}),
                  PageErrorLines(*done));
        // The port gets its limit under the operation's own parameter name; neither the set type
        // nor the other port's entry is passed along.
        EXPECT_EQ((std::vector<RunArgs>{{{"ATTR_NAME_PORT_PHY_LIMIT", "L6"}}}),
                  RunArguments(kSetPhyLimitOp, "1I"));
        // The port without a status did run, and only once: a missing status leads to no second
        // try.
        EXPECT_EQ(1u, RunArguments(kSetPhyLimitOp, "2I").size());
    });
}

TEST_F(MultiDeviceHandlers, PhyLimitEntriesNamingNoPortAreRefusedAndTheRestRun) {
    InFreshProcess([this] {
        PortScripts()[kSetPhyLimitOp].capability = [](const std::string&) {
            return ClassOfValues("ATTR_NAME_PORT_PHY_LIMIT", {{"L6", false, false}});
        };
        StartWithPorts();
        ASSERT_TRUE(KVTSAL::GetOperationDetails("OPERATION_WRITE_SET_ALL_PORTS_PHY_LIMIT"));
        // Short names, another prefix, an unknown port: the page never offered them.
        const std::vector<std::pair<std::string, std::string>> submitted = {
            {"STR_SEL_PORT_PHY_LIMIT_SET_TYPE", "STR_SET_PORT_PHY_RATE_SET_TYPE_SEPARATELY"},
            {"STR_SEL_PORT_PHY_RATE_FOR_PORT_ZZ", "L6"},
            {"STR_SEL_PORT_PHY_RATE_FOR_PORT_A1", "L6"}};
        // Here the page stands between the submission and the handler, and it drops the entry for
        // port ZZ because it has no such control. The result is therefore free of errors, and port
        // A1 still runs.
        const OperationDetailsHandle done = KVTSAL::ExecuteOperation(SubmittedPairs(submitted));
        ASSERT_TRUE(done);
        EXPECT_EQ("ExecutedWithMessage", done->Status) << "unknown names never reach the page";
        EXPECT_EQ(1u, RunArguments(kSetPhyLimitOp, "1I").size());

        // Submitted straight to the handler, the unknown names become lines, and nothing breaks.
        Runs().clear();
        // Calling the handler directly skips the page's filter, so the handler has to deal with
        // each odd name itself.
        KVTSAL::SALSetAllPortsPhyLimitHandler handler("OPERATION_WRITE_SET_ALL_PORTS_PHY_LIMIT");
        // "X" is shorter than the prefix, the second name is the bare prefix with no port id, the
        // third ends in a real id but has the prefix of the mode page, and submitted[1] names the
        // unknown port ZZ. The good entry comes last, so a handler that stopped at a bad one would
        // show up as a missing run on 1I.
        handler.SubmittedValues = SubmittedPairs({submitted[0],
                                                  {"X", "L6"},
                                                  {"STR_SEL_PORT_PHY_RATE_FOR_PORT_", "L6"},
                                                  {"STR_SEL_PORT_MODE_FOR_PORT_A1", "L6"},
                                                  submitted[1],
                                                  submitted[2]});
        const OperationDetailsHandle direct = handler.PerformOperation(0);
        // One line for each of the four bad entries.
        EXPECT_EQ(std::vector<std::string>(4, "STR_ERROR_DEVICE_NO_LONGER_VALID"),
                  PageErrorLines(*direct));
        EXPECT_EQ(1u, RunArguments(kSetPhyLimitOp, "1I").size());
    });
}

TEST_F(MultiDeviceHandlers, BackplaneProtocolPassesTheTargetCountOnlyWithDirectAttach) {
    InFreshProcess([this] {
        // The controller and both ports offer the same protocols, so the count appears below the
        // common choice and below each port's choice.
        PortScripts()[kSetDiscoveryOp].capability = [](const std::string&) {
            return DiscoveryProtocols();
        };
        StartWithPorts();
        OperationDetailsHandle page =
            KVTSAL::GetOperationDetails("OPERATION_WRITE_SET_ALL_BACKPLANE_DISCOVERY_PROTOCOL");
        ASSERT_TRUE(page);
        ASSERT_EQ(1u, page->Controls.Size());
        const KVTSAL::OperationControl& first = page->Controls[0];
        EXPECT_EQ(1u, first.GetChildControls(kDirectAttachValue).Size());
        EXPECT_TRUE(
            first.GetChildControls("ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_SES").Empty());
        const KVTSAL::OperationControlList ports =
            first.GetChildControls("STR_SET_BACKPLANE_DISCOVERY_PROTOCOL_SEPARATELY");
        ASSERT_EQ(2u, ports.Size());
        // On this page an "X" stands before the port id, so A1 becomes XA1; the PHY-limit page
        // uses the bare id.
        EXPECT_EQ("STR_SEL_BACKPLANE_DISCOVERY_PROTOCOL_FOR_PORT_XA1", ports[0].Name);
        const KVTSAL::OperationControlList count = ports[0].GetChildControls(kDirectAttachValue);
        ASSERT_EQ(1u, count.Size());
        EXPECT_EQ("STR_SEL_TARGET_COUNT_FOR_PORT_XA1", count[0].Name);
        EXPECT_EQ("ATTR_NAME_CURRENT_TARGET_COUNT", count[0].Label);

        const std::string separately = "STR_SET_BACKPLANE_DISCOVERY_PROTOCOL_SEPARATELY";
        // Port 2I is sent a count of 9 together with SES. The count belongs to direct attach
        // alone, so it must not reach the operation.
        OperationDetailsHandle done = KVTSAL::ExecuteOperation(SubmittedPairs(
            {{"STR_SEL_BACKPLANE_DISCOVERY_PROTOCOL_OPTIONS", separately},
             {"STR_SEL_BACKPLANE_DISCOVERY_PROTOCOL_FOR_PORT_XA1", kDirectAttachValue},
             {"STR_SEL_TARGET_COUNT_FOR_PORT_XA1", "4"},
             {"STR_SEL_BACKPLANE_DISCOVERY_PROTOCOL_FOR_PORT_XB2",
              "ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_SES"},
             {"STR_SEL_TARGET_COUNT_FOR_PORT_XB2", "9"}}));
        ASSERT_TRUE(done);
        EXPECT_EQ("ExecutedWithMessage", done->Status);
        // Port 1I gets the protocol and its count of 4, with the "_FOR_PORT_XA1" names turned back
        // into the operation's parameter names.
        EXPECT_EQ((std::vector<RunArgs>{
                      {{"ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL", kDirectAttachValue},
                       {"ATTR_NAME_TARGET_COUNT", "4"}}}),
                  RunArguments(kSetDiscoveryOp, "1I"));
        // The run on 2I has the protocol as its only argument: the 9 was dropped.
        EXPECT_EQ((std::vector<RunArgs>{{{"ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL",
                                          "ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_SES"}}}),
                  RunArguments(kSetDiscoveryOp, "2I"));

        // Direct attach without a count: an empty count; a failing port is named.
        Runs().clear();
        // Takes effect without restarting the layer, since Run looks up the script each time.
        PortScripts()[kSetDiscoveryOp].result = [](const std::string& port) {
            return port == "1I" ? Core::OperationReturn(std::string("ATTR_VALUE_STATUS_FAILURE"))
                                : Core::OperationReturn();
        };
        // The page is asked for again before each submission, since ExecuteOperation works on the
        // current page.
        ASSERT_TRUE(
            KVTSAL::GetOperationDetails("OPERATION_WRITE_SET_ALL_BACKPLANE_DISCOVERY_PROTOCOL"));
        done = KVTSAL::ExecuteOperation(SubmittedPairs(
            {{"STR_SEL_BACKPLANE_DISCOVERY_PROTOCOL_OPTIONS", separately},
             {"STR_SEL_BACKPLANE_DISCOVERY_PROTOCOL_FOR_PORT_XA1", kDirectAttachValue}}));
        ASSERT_TRUE(done);
        // The count is still passed, as an empty string, so it is left to the operation to judge a
        // missing count.
        EXPECT_EQ((std::vector<RunArgs>{
                      {{"ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL", kDirectAttachValue},
                       {"ATTR_NAME_TARGET_COUNT", ""}}}),
                  RunArguments(kSetDiscoveryOp, "1I"));
        EXPECT_TRUE(RunArguments(kSetDiscoveryOp, "2I").empty()) << "no protocol submitted, no run";
        EXPECT_EQ((std::vector<std::string>{"STR_PORT_NAME_X|1I",
                                            "ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR"}),
                  PageErrorLines(*done));

        // One protocol for all: the controller gets the protocol and its own parameter only.
        Runs().clear();
        // Assigning nullptr empties the function, so each run succeeds by default again.
        PortScripts()[kSetDiscoveryOp].result = nullptr;
        ASSERT_TRUE(
            KVTSAL::GetOperationDetails("OPERATION_WRITE_SET_ALL_BACKPLANE_DISCOVERY_PROTOCOL"));
        // The common choice uses the plain ATTR_NAME_TARGET_COUNT. The entry for port XB2 counts
        // only with the separate choice and is ignored here.
        done = KVTSAL::ExecuteOperation(
            SubmittedPairs({{"STR_SEL_BACKPLANE_DISCOVERY_PROTOCOL_OPTIONS", kDirectAttachValue},
                            {"ATTR_NAME_TARGET_COUNT", "3"},
                            {"STR_SEL_TARGET_COUNT_FOR_PORT_XB2", "9"}}));
        ASSERT_TRUE(done);
        EXPECT_EQ("ExecutedWithMessage", done->Status);
        // The device "" is the controller: one run there, with the count 3, covers all its ports.
        EXPECT_EQ((std::vector<RunArgs>{
                      {{"ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL", kDirectAttachValue},
                       {"ATTR_NAME_TARGET_COUNT", "3"}}}),
                  RunArguments(kSetDiscoveryOp, ""));
    });
}

TEST_F(MultiDeviceHandlers, AfterAJoinTheArrayIsTheOnlyTarget) {
    InFreshProcess([this] {
        // Set before Start(), so that the layer discovers the tree with both arrays in it.
        Tree().controllers[0].arrays = {FixtureArray{}, FixtureArray{}};
        Core::DeviceOperationRegistration::Declare<Schema::Array, Recording<kJoinArrayOp>>(
            ATTR_VALUE_TYPE_ARRAY, true);
        Start();
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        ASSERT_FALSE(controllers.Empty());
        ASSERT_TRUE(Manager().SelectDevice(controllers[0]));
        const std::vector<std::string> arrays = IdsBelow(controllers[0], ATTR_VALUE_TYPE_ARRAY);
        ASSERT_EQ(2u, arrays.size());
        // The order matters: the first selected array is the one expected to remain as the target.
        ASSERT_TRUE(Manager().SelectDevices(Common::vector<std::string>{arrays[0], arrays[1]}));
        ASSERT_TRUE(KVTSAL::GetOperationDetails(kJoinArrayOp));
        // Before the run, both arrays are targets of the page.
        EXPECT_EQ(2u, KVTSAL_PRIVATE::Globals().OperationDeviceIds.Size());
        // The join has no parameters here, so an empty submission is enough to run it.
        const OperationDetailsHandle done = KVTSAL::ExecuteOperation(KVTSAL::NameValueList());
        ASSERT_TRUE(done);
        // The join runs once for the pair and not once per selected array.
        EXPECT_EQ(1u, RunsOf(kJoinArrayOp).size());
        const Common::vector<std::string>& targets = KVTSAL_PRIVATE::Globals().OperationDeviceIds;
        // The target list has shrunk from two ids to the first array's, so a page opened after the
        // join does not address the second array.
        EXPECT_EQ((std::vector<std::string>{arrays[0]}),
                  std::vector<std::string>(targets.begin(), targets.end()));
        // The page also sends the user back to the remaining array.
        EXPECT_EQ(arrays[0], done->ReturnDevice);
    });
}

constexpr char kSetPortModeOp[] = "OPERATION_WRITE_SET_PORT_MODE";

TEST_F(MultiDeviceHandlers, PortModeReportsPortsWithoutStatusAndNamesNoPort) {
    InFreshProcess([this] {
        // Declared for ports alone, unlike the PHY limit and the discovery protocol. That is why
        // the page's first control offers nothing but the separate choice.
        Core::DeviceOperationRegistration::Declare<Schema::Port,
                                                   ScriptedPortOperation<kSetPortModeOp>>(
            ATTR_VALUE_TYPE_PORT, true);
        // 1I is in RAID mode, 2I in HBA mode: each submission below changes its port.
        PortScripts()[kSetPortModeOp].capability = [](const std::string& port) {
            // Exactly one of the two modes is current for each port, so the handler can tell which
            // ports are leaving HBA mode.
            const bool hba = port == "2I";
            return ClassOfValues("ATTR_NAME_PORT_MODE",
                                 {{"ATTR_VALUE_PORT_MODE_QUORVEX", false, !hba},
                                  {"ATTR_VALUE_PORT_MODE_HBA", false, hba}});
        };
        // 2I, the port that leaves HBA mode, answers without a status; 1I succeeds and so adds no
        // error line.
        PortScripts()[kSetPortModeOp].result = [](const std::string& port) {
            return port == "2I" ? ResultWithoutStatus() : Core::OperationReturn();
        };
        StartWithPorts();
        const OperationDetailsHandle page =
            KVTSAL::GetOperationDetails("OPERATION_WRITE_SET_ALL_PORTS_MODE");
        ASSERT_TRUE(page);
        ASSERT_EQ(1u, page->Controls.Size());
        // The controller offers no mode of its own: only the per-port choice.
        EXPECT_EQ(std::vector<std::string>{"STR_SET_PORT_MODE_SET_TYPE_SEPARATELY"},
                  std::vector<std::string>(page->Controls[0].Values.begin(),
                                           page->Controls[0].Values.end()));

        // The handler is called directly because the short name "STR_SEL_PORT" is no control of
        // the page.
        KVTSAL::SALSetAllPortsModeHandler handler("OPERATION_WRITE_SET_ALL_PORTS_MODE");
        // A1 is submitted before B2, yet the handler works in passes by the kind of change and not
        // simply in this order.
        handler.SubmittedValues =
            SubmittedPairs({{"STR_SEL_PORT_MODE_SET_TYPE", "STR_SET_PORT_MODE_SET_TYPE_SEPARATELY"},
                            {"STR_SEL_PORT_MODE_FOR_PORT_A1", "ATTR_VALUE_PORT_MODE_HBA"},
                            {"STR_SEL_PORT_MODE_FOR_PORT_B2", "ATTR_VALUE_PORT_MODE_QUORVEX"},
                            {"STR_SEL_PORT", "ATTR_VALUE_PORT_MODE_QUORVEX"}});
        // The missing status is reported here as STR_ERROR_VERIFY_STATUS, where the PHY-limit page
        // gives the unknown-error reason for the same answer.
        const OperationDetailsHandle done = handler.PerformOperation(0);
        ASSERT_TRUE(done);
        // Pass one: B leaves HBA (no status), the short name names no port; pass two: A.
        EXPECT_EQ((std::vector<std::string>{"STR_PORT_NAME_X|2I", "STR_ERROR_VERIFY_STATUS",
                                            "STR_ERROR_DEVICE_NO_LONGER_VALID"}),
                  PageErrorLines(*done));
        // Each port runs exactly once: the two passes share out the ports and do not repeat them.
        EXPECT_EQ(1u, RunArguments(kSetPortModeOp, "1I").size());
        EXPECT_EQ(1u, RunArguments(kSetPortModeOp, "2I").size());
    });
}

TEST_F(MultiDeviceHandlers, StoppingTheEraseOfSelectedDrivesRunsEachAndNamesTheFailure) {
    InFreshProcess([this] {
        std::vector<std::string> drives;
        StartWithStopErase(drives);
        ASSERT_EQ(2u, drives.size());
        // The script refers to the local drives vector, so it can be used only while this body
        // runs. The first drive is the one that fails, which shows that a failure does not stop
        // the drives after it.
        PortScripts()[kStopEraseOp].result = [&](const std::string& id) {
            return id == drives[0] ? Core::OperationReturn(std::string("ATTR_VALUE_STATUS_FAILURE"))
                                   : Core::OperationReturn();
        };
        ASSERT_TRUE(Manager().SelectDevices(Common::vector<std::string>{drives[0], drives[1]}));
        // As the page asks for it: the page the combined operation answers becomes current.
        KVTSAL::SetOperationTargets("OPERATION_WRITE_STOP_DRIVES_ERASE");
        // SetOperationTargets comes first because the combined operation works on those targets;
        // the answer is the page that the submission below is applied to.
        const OperationDetailsHandle page = KVTSAL::ExecuteCombineOperation();
        ASSERT_TRUE(page);
        // The page is a plain question: a popup with nothing to fill in and two buttons, the first
        // of them yes.
        EXPECT_EQ("POPUP", page->DisplayType);
        EXPECT_TRUE(page->Controls.Empty());
        ASSERT_EQ(2u, page->Buttons.Size());
        EXPECT_EQ("STR_YES", page->Buttons[0].Label);

        const OperationDetailsHandle done =
            KVTSAL::ExecuteOperation(SubmittedPairs({{"Button", "Execute"}}));
        ASSERT_TRUE(done);
        EXPECT_EQ(1u, RunArguments(kStopEraseOp, drives[0]).size());
        EXPECT_EQ(1u, RunArguments(kStopEraseOp, drives[1]).size()) << "the other drive still runs";
        EXPECT_EQ("ExecutedWithError", done->Status);
        std::vector<std::string> expected;
        // The drive's label can be empty, in which case the page gives only the reason. With a
        // label, a line with the label and a colon comes before it.
        const std::string label = KVTSAL::GetPhysicalDriveLabel(Manager().FindDevice(drives[0]));
        if (!label.empty()) expected.push_back(label + ":");
        expected.push_back("ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR");
        EXPECT_EQ(expected, PageErrorLines(*done));
        // The error lines above are in the first note; the second note, of type NOTE, is not an
        // error.
        ASSERT_EQ(2u, done->Notes.Size());
        EXPECT_EQ("NOTE", done->Notes[1].NoteType);
        // After the run the question's two buttons are replaced by a single one that refreshes.
        ASSERT_EQ(1u, done->Buttons.Size());
        EXPECT_EQ("Refresh", done->Buttons[0].Action);
    });
}

// The stop-erase page that runs a step of the test between its drives (when the first drive's
// success page is built).
class StepBetweenDrives : public KVTSAL::SALErasingDrivesHandler {
public:
    // Both arguments are moved in; the step may be empty, in which case the handler behaves like
    // its base class.
    StepBetweenDrives(std::string operationId, std::function<void()> step)
        : SALErasingDrivesHandler(std::move(operationId)), step_(std::move(step)) {}
    // The base handler builds a result page after a drive's run, which makes this a point between
    // two drives. std::exchange empties step_ before the step is called, so it runs for the first
    // drive only, and the base class then builds the page as usual.
    void BuildResultPage(Core::OperationReturn result, OperationDetailsHandle page) override {
        if (step_) std::exchange(step_, nullptr)();
        SALErasingDrivesHandler::BuildResultPage(std::move(result), page);
    }

private:
    std::function<void()> step_;
};

// Another request's write of the controller that comes between two drives of the page is refused
// busy and sends nothing: the page holds the controller from its first drive to its last.
TEST_F(MultiDeviceHandlers, AWriteBetweenTheDrivesOfAPageIsRefusedBusy) {
    InFreshProcess([this] {
        std::vector<std::string> drives;
        StartWithStopErase(drives);
        ASSERT_EQ(2u, drives.size());
        // Written by the second thread and read after the page is done; the join orders the two,
        // so no lock is needed.
        KVTCOMMON::PerformResult between;
        // Only the stop-erase page gets the special handler; for other ids the factory returns an
        // empty handle. The functions capture locals of this body by reference, so the factory
        // must be reset before the body ends.
        KVTSAL::SALOperationHandler::SetHandlerFactory([&](const std::string& id) {
            return id == "OPERATION_WRITE_STOP_DRIVES_ERASE"
                       ? KVTSAL::SALOperationHandler::Handle(new StepBetweenDrives(
                             id,
                             [&] {
                                 // The write comes from a thread of its own to stand for another
                                 // request, because the page's own thread already holds the
                                 // controller. Joining inside the step keeps the whole attempt
                                 // between the two drives. It also means that the write must be
                                 // refused and not wait for the page to end, since the page is
                                 // itself waiting for this thread.
                                 std::thread other([&] {
                                     KVTCOMMON::PerformRequest request;
                                     // Aims at the second drive, which the page has not run yet,
                                     // so the refusal can only come from the hold on the
                                     // controller both drives share.
                                     request.device = Manager().FindDevice(drives[1]);
                                     request.operationName = kStopEraseOp;
                                     between = KVTSAL_PRIVATE::PlainPerformer().Perform(request);
                                 });
                                 other.join();
                             }))
                       : KVTSAL::SALOperationHandler::Handle();
        });
        ASSERT_TRUE(Manager().SelectDevices(Common::vector<std::string>{drives[0], drives[1]}));
        KVTSAL::SetOperationTargets("OPERATION_WRITE_STOP_DRIVES_ERASE");
        ASSERT_TRUE(KVTSAL::ExecuteCombineOperation());
        const OperationDetailsHandle done =
            KVTSAL::ExecuteOperation(SubmittedPairs({{"Button", "Execute"}}));
        // Reset before the assertions, so that a fatal failure cannot leave the factory holding
        // references to locals that are gone.
        KVTSAL::SALOperationHandler::SetHandlerFactory({});
        ASSERT_TRUE(done);
        // The reason shows why the write was refused, and ran shows that the operation was not
        // started at all.
        EXPECT_EQ(KVTCOMMON::kControllerBusyFailureReason, between.failureReason);
        EXPECT_FALSE(between.ran);
        EXPECT_EQ(1u, RunArguments(kStopEraseOp, drives[0]).size());
        // Had the other request got through, the second drive would have two runs.
        EXPECT_EQ(1u, RunArguments(kStopEraseOp, drives[1]).size()) << "the page's run alone";
        // The refused write leaves no trace on the page, whose two drives both succeed.
        EXPECT_TRUE(PageErrorLines(*done).empty());
    });
}

// Checks three helpers with tables of rows: sorting, inserting the strings of one range that
// another lacks, and reading a number from the start of a text.
TEST(PageUtilities, SortInsertAndParse) {
    using KVTSAL::StringList;
    struct SortRow {
        StringList in, out;
    };
    // An empty range is accepted, a prefix sorts before the longer string ("a", "ab", "b"), and
    // duplicates are kept: "b" is there twice before and after.
    for (const SortRow& row : std::vector<SortRow>{
             {{}, {}}, {{"b"}, {"b"}}, {{"b", "ab", "a", "b"}, {"a", "ab", "b", "b"}}}) {
        StringList list = row.in;
        KVTSAL::SortStrings(list.begin(), list.end());
        EXPECT_EQ(std::vector<std::string>(row.out.begin(), row.out.end()),
                  std::vector<std::string>(list.begin(), list.end()));
    }
    struct InsertRow {
        StringList first, second, out;
        std::size_t end;
    };
    // Each row inserts into {"x", "y"} at index 1, and end is the index just past the last
    // inserted string. Two strings inserted give 1 + 2 = 3; when both are in second, nothing is
    // inserted and the result stays 1. In the last row "b" is skipped, "a" and "d" go in, and "c",
    // found in second alone, has no effect.
    for (const InsertRow& row :
         std::vector<InsertRow>{{{"a", "c"}, {}, {"x", "a", "c", "y"}, 3},
                                {{"a", "c"}, {"a", "c"}, {"x", "y"}, 1},
                                {{"a", "b", "d"}, {"b", "c"}, {"x", "a", "d", "y"}, 3}}) {
        StringList target{"x", "y"};
        EXPECT_EQ(row.end,
                  KVTSAL::InsertStringsNotIn(row.first.begin(), row.first.end(), row.second.begin(),
                                             row.second.end(), target, 1));
        EXPECT_EQ(std::vector<std::string>(row.out.begin(), row.out.end()),
                  std::vector<std::string>(target.begin(), target.end()));
    }
    // Starts at a value that neither call should give, so a call that leaves it untouched is
    // noticed.
    float value = -1;
    // Leading blanks are skipped and reading stops at the unit, so "  2.5GB" gives 2.5.
    KVTSAL::ParseFloat("  2.5GB", value);
    EXPECT_FLOAT_EQ(2.5f, value);
    // Text that does not start with a number sets the value to 0 and does not keep the earlier
    // 2.5.
    KVTSAL::ParseFloat("GB", value);
    EXPECT_FLOAT_EQ(0.0f, value);
}

}  // namespace
