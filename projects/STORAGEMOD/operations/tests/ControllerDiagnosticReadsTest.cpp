// The controller's diagnostic reads on request over a simulated controller: the debug logs read
// in chunks and cleared, the link-error counters of each PHY, the performance-monitoring samples of
// every structure version and their switch, and the manufacturing record in both layouts; each
// bounded by what the controller actually sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticKeys.h"
#include "STORAGEMOD/operations/src/diagnostics/PerformanceMonitoring.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadArrayControllerManufacturingData.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDebugLog.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadLinkErrors.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayControllerInfo.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/operations/tests/ControllerOnSimulator.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "tests/support/FreshProcess.h"

namespace {

using namespace Operations::ControllerDiagnosticKeys;
using Composite = Common::shared_ptr<Core::AttributeComposite>;

// Runs each diagnostic operation against one simulated controller named "ctl" and judges it both
// by its answer and by the commands the simulator logged. Start builds the controller, puts the
// attributes the filters consult straight onto the device object, and ends by taking a log mark.
// Sent, SentCount and StateChanges look only at what was logged after that mark, so a test that
// does several things calls Mark between them. The aliases further down give this one fixture a
// suite name per subject.
class ControllerDiagnosticReads : public storagetest::ControllerOnSimulator {
protected:
    // The JSON fragment in more is spliced into the controller's description, so it holds members
    // without enclosing braces. A test may call Start again to go on with a newly started
    // controller. Mark comes last so that no command logged during the setup enters the counts.
    void Start(const std::string& more = "") {
        StartController(
            R"({"controllers": [)" + discoverytest::PervanController("ctl", 2, more) + "]}",
            discoverytest::kPervanName);
        controller_->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                            ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN);
        // A count of "0" makes the filters of the performance sample and its switch answer "not
        // configured", so the fixture claims one logical drive even when the simulated controller
        // was given none.
        controller_->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_COUNT, "1");
        Mark();
    }
    // Moves the start of the counted window to now; the log itself is left as it is.
    void Mark() { mark_ = machine_->Log().Mark(); }
    // Narrows the window to BMIC commands with one opcode, in the order they were sent, so tests
    // can index them as steps of a sequence.
    std::vector<sim::CommandRecord> Sent(std::uint8_t opcode) const {
        return machine_->Log().BmicSince(opcode, mark_);
    }
    // Counts commands of every kind, not just one opcode, which is what a "nothing was sent" check
    // needs.
    std::size_t SentCount() const { return machine_->Log().Since(mark_).size(); }
    // Tells reads from writes: clearing a debug log and starting or stopping the monitoring each
    // count as one change, while a sample that resets its counters counts as none.
    std::size_t StateChanges() const { return machine_->Log().StateChangesSince(mark_).size(); }
    // The arguments stay on the operation after the call. Tests use this to repeat a request with
    // a plain visit on the same object.
    template <class Op>
    Core::OperationReturn Run(Op& operation,
                              std::initializer_list<std::pair<const char*, const char*>> args) {
        for (const auto& [name, value] : args) Set(operation, name, value);
        return operation.visit(Controller());
    }
    static void Set(Core::DeviceOperation& operation, const char* name, const char* value) {
        operation.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                               Core::AttributeValue(value));
    }
    // Folds a filter's answer into one string, so that a single comparison covers both the
    // availability and the reason for a refusal.
    static std::string Reason(const Core::FilterReturn& answer) {
        return answer.IsAvailable() ? "available"
                                    : answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
    }

    // Log position taken by the last Mark; the const helpers above read it and do not move it.
    std::uint64_t mark_ = 0;
};

// ---- debug logs

using DebugLog = ControllerDiagnosticReads;

// Makes a predictable pattern, 1, 8, 15 and so on, wrapping at 256 (index 36 gives 253, index 37
// gives 4). It repeats every 256 bytes, so bytes 0 and 16384 are equal and content alone would not
// reveal a chunk read from the wrong multiple of 256. The offsets are therefore checked in the
// commands too.
std::vector<std::uint8_t> LogBytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// Runs four log kinds through the same path: a size query, then one read per chunk of at most
// 16384 bytes. A log of 16385 bytes thus needs a second chunk of a single byte. The kinds differ
// in the attribute that carries the content and in its form: raw text, a 400-byte event log cut to
// 376, or hexadecimal digits.
TEST_F(DebugLog, ReadsInChunksAndPublishesEachLogKindAsItsAttributeSays) {
    const struct {
        const char* name;
        const char* type;
        // Null for the crash dump, which is offered without any such attribute.
        const char* flag;  // the controller attribute that offers it
        // Serves twice: as the key of the simulated log and as the low byte of the unit field in
        // each request.
        std::uint8_t selector;
        std::vector<std::uint8_t> log;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> chunks;  // offset, length
        const char* content;
        // Built with explicit lengths because the logs contain zero bytes; a plain C string would
        // end at the first one, and "v\0s" would shrink to "v".
        std::string expected;
    } cases[] = {
        {"crash dump past one chunk",
         ATTR_VALUE_LOG_TYPE_LAST_CRASH_DUMP,
         nullptr,
         1,
         LogBytes(16385),
         {{0, 16384}, {16384, 1}},
         ATTR_NAME_DEBUG_LOG_TEXT,
         std::string(reinterpret_cast<const char*>(LogBytes(16385).data()), 16385)},
        {"event log cut to whole records",
         ATTR_VALUE_LOG_TYPE_PERSISTENT_EVENT_LOG,
         ATTR_NAME_PERSISTENT_EVENT_LOG_SUPPORTED,
         5,
         LogBytes(400),
         {{0, 400}},
         ATTR_NAME_PERSISTENT_EVENT_LOG,
         std::string(reinterpret_cast<const char*>(LogBytes(400).data()), 376)},
        {"debug token as hexadecimal text",
         ATTR_VALUE_LOG_TYPE_DEBUG_TOKEN,
         ATTR_NAME_DEBUG_TOKEN_SUPPORTED,
         4,
         {0x00, 0xAB, 0x0F},
         {{0, 3}},
         ATTR_NAME_DEBUG_TOKEN,
         "00AB0F"},
        {"virtualization statistics",
         ATTR_VALUE_LOG_TYPE_VIRTUALIZATION_STATS,
         ATTR_NAME_SMR_VIRTUALIZATION_SUPPORTED,
         3,
         {'v', 0, 's'},
         {{0, 3}},
         ATTR_NAME_DEBUG_LOG_TEXT,
         std::string("v\0s", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting afresh for each case keeps the flag, the log and the counted commands of one
        // case out of the next.
        Start();
        // Skipping ten characters drops the "ATTR_NAME_" prefix, so the debug token's flag becomes
        // ATTR_VALUE_DEBUG_TOKEN_SUPPORTED_TRUE. This works only while the attribute's string and
        // its true value share the same stem.
        if (c.flag)
            controller_->SetAttributeFromString(c.flag,
                                                "ATTR_VALUE_" + std::string(c.flag + 10) + "_TRUE");
        OnController("ctl", [&](sim::Controller& ctl) { ctl.debugLogs[c.selector] = c.log; });
        Operations::ReadDebugLog read;
        const Core::OperationReturn r = Run(read, {{ATTR_NAME_LOG_TYPE, c.type}});
        ASSERT_TRUE(r.IsSuccess()) << r.GetStatus();
        // The size is that of the log on the controller, not of the published content: the event
        // log reports 400 although 376 bytes are published.
        EXPECT_EQ(std::to_string(c.log.size()), r.GetAttributeString(ATTR_NAME_DEBUG_LOG_SIZE));
        EXPECT_EQ(c.expected, r.GetAttributeString(c.content));

        const std::vector<sim::CommandRecord> sent = Sent(0x77);
        // One size query plus one command per chunk, so three for the crash dump and two for the
        // others. It is an ASSERT because the loop below indexes sent by chunk.
        ASSERT_EQ(c.chunks.size() + 1, sent.size());
        EXPECT_EQ(std::uint16_t{c.selector}, sent[0].bmicUnit) << "size query: index 0";
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            const sim::CommandRecord& chunk = sent[i + 1];
            // The high byte of the unit selects the action and the low byte the log, so reading
            // the crash dump with selector 1 sends 0x101. The parameter carries the byte offset
            // and the transfer size the chunk length.
            EXPECT_EQ(0x100u | c.selector, chunk.bmicUnit) << "index 1";
            EXPECT_EQ(c.chunks[i].first, chunk.bmicParameter);
            EXPECT_EQ(c.chunks[i].second, chunk.bmicTransfer);
        }
        EXPECT_EQ(0u, StateChanges());
        // A log is published under one content attribute; an event log must not also appear as
        // plain text.
        EXPECT_FALSE(r.HasAttribute(ATTR_NAME_PERSISTENT_EVENT_LOG) &&
                     r.HasAttribute(ATTR_NAME_DEBUG_LOG_TEXT));
    }
}

// Clearing is a third step after the size query and the chunks, and it depends on there being
// something to clear. Ten bytes need one chunk, hence three commands in the first half and a lone
// size query in the second.
TEST_F(DebugLog, ClearsAfterAReadAndNeverWhenTheLogIsEmpty) {
    Start();
    OnController("ctl", [](sim::Controller& ctl) { ctl.debugLogs[2] = LogBytes(10); });
    Operations::ReadDebugLog read;
    Core::OperationReturn r = Run(read, {{ATTR_NAME_LOG_TYPE, ATTR_VALUE_LOG_TYPE_PAL_SHIM_LOG},
                                         {ATTR_NAME_CLEAR_LOG, ATTR_VALUE_CLEAR_LOG_TRUE}});
    ASSERT_TRUE(r.IsSuccess());
    EXPECT_EQ("10", r.GetAttributeString(ATTR_NAME_DEBUG_LOG_SIZE));
    ASSERT_EQ(3u, Sent(0x77).size());
    // Here the action and the selector both happen to be 2: the high byte is the clear, the low
    // byte the log kind.
    EXPECT_EQ(0x202u, Sent(0x77)[2].bmicUnit) << "the clear: index 2";
    EXPECT_EQ(1u, StateChanges());
    // Looks into the simulated hardware itself, since the answer alone would not prove that the
    // log was emptied.
    machine_->Inspect(
        [](const sim::Hardware& hw) { EXPECT_TRUE(hw.controllers[0]->debugLogs.at(2).empty()); });

    // Now empty: the size only, no clear although asked.
    Mark();
    // The same operation object still holds both arguments, so this visit asks for the clear
    // again.
    r = read.visit(Controller());
    ASSERT_TRUE(r.IsSuccess());
    EXPECT_EQ("0", r.GetAttributeString(ATTR_NAME_DEBUG_LOG_SIZE));
    EXPECT_FALSE(r.HasAttribute(ATTR_NAME_DEBUG_LOG_TEXT));
    EXPECT_EQ(1u, Sent(0x77).size());
    EXPECT_EQ(0u, StateChanges());
}

// Start sets none of the support attributes, so the virtualization statistics and the event log
// are known types that this controller does not offer. They are refused just like an unknown type,
// and each refusal names the log type as the argument at fault.
TEST_F(DebugLog, RefusedArgumentsSendNothing) {
    Start();
    const struct {
        const char* type;  // null: absent
        const char* status;
    } cases[] = {
        {nullptr, ATTR_VALUE_STATUS_ARGUMENT_MISSING},
        {ATTR_VALUE_LOG_TYPE_VIRTUALIZATION_STATS, ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        {ATTR_VALUE_LOG_TYPE_PERSISTENT_EVENT_LOG, ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        {"ATTR_VALUE_LOG_TYPE_SOMETHING_ELSE", ATTR_VALUE_STATUS_ARGUMENT_INVALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "absent");
        Operations::ReadDebugLog read;
        if (c.type) Set(read, ATTR_NAME_LOG_TYPE, c.type);
        const Core::OperationReturn r = read.visit(Controller());
        EXPECT_EQ(c.status, r.GetStatus());
        EXPECT_EQ(ATTR_NAME_LOG_TYPE, r.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    }
    // No mark is taken inside the loop, so this covers all four cases together.
    EXPECT_EQ(0u, SentCount());
}

// Covers two ways a read can end without content. An excessive size is still reported, so the
// caller learns why it was refused; a failure in the middle of the chunks reports the sense data
// and withholds even the size that was already known.
TEST_F(DebugLog, AnOversizedLogOrAFailedChunkPublishesNoContent) {
    Start();
    // A size beyond the cap is refused before any buffer is made or chunk read.
    machine_->Inject(sim::Fault::Raw({0x01, 0x00, 0x00, 0x04}).OnBmic(0x77));  // 64 MiB + 1
    Operations::ReadDebugLog read;
    Core::OperationReturn r =
        Run(read, {{ATTR_NAME_LOG_TYPE, ATTR_VALUE_LOG_TYPE_LAST_CRASH_DUMP}});
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, r.GetStatus());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_DEBUG_LOG_TOO_LARGE,
              r.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    // The injected bytes 01 00 00 04 are read with the lowest byte first: 0x04000001 is 67108865.
    EXPECT_EQ("67108865", r.GetAttributeString(ATTR_NAME_DEBUG_LOG_SIZE));
    EXPECT_EQ(1u, Sent(0x77).size());

    // The second chunk fails: the failure, and neither size nor content.
    Start();
    // 20000 bytes take two chunks, 16384 and 3616, so that a failure can strike after part of the
    // log has already arrived.
    OnController("ctl", [](sim::Controller& ctl) { ctl.debugLogs[1] = LogBytes(20000); });
    // After(2) lets the size query and the first chunk through, so the fault meets the second
    // chunk, the third 0x77 command.
    machine_->Inject(sim::Fault::CheckCondition(0x04, 0x44, 0x00).OnBmic(0x77).After(2));
    Operations::ReadDebugLog again;
    r = Run(again, {{ATTR_NAME_LOG_TYPE, ATTR_VALUE_LOG_TYPE_LAST_CRASH_DUMP},
                    {ATTR_NAME_CLEAR_LOG, ATTR_VALUE_CLEAR_LOG_TRUE}});
    EXPECT_FALSE(r.IsSuccess());
    EXPECT_EQ("4", r.GetAttributeString(ATTR_NAME_SCSI_SENSE_KEY));
    EXPECT_FALSE(r.HasAttribute(ATTR_NAME_DEBUG_LOG_SIZE));
    EXPECT_FALSE(r.HasAttribute(ATTR_NAME_DEBUG_LOG_TEXT));
    EXPECT_EQ(3u, Sent(0x77).size()) << "no clear after a failed read";
}

// Checks what a user interface would be offered before anything runs. The capability lists a child
// per argument and, below it, a child per allowed value; the log types in it follow the
// controller's support attributes. Only the debug token's flag is set here, so the event log and
// the virtualization statistics must be missing.
TEST_F(DebugLog, OfferedTypesAndFamilies) {
    Start();
    controller_->SetAttributeFromString(ATTR_NAME_DEBUG_TOKEN_SUPPORTED,
                                        "ATTR_VALUE_DEBUG_TOKEN_SUPPORTED_TRUE");
    Operations::ReadDebugLog read;
    const auto capability = read.GetCapability(controller_);
    std::vector<std::string> values;
    std::string defaultType;
    for (auto cls = capability->ChildrenBegin(); cls != capability->ChildrenEnd(); ++cls) {
        // The capability may describe other arguments as well; only the values of the log type
        // matter here.
        if ((*cls)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME) != ATTR_NAME_LOG_TYPE) continue;
        for (auto v = (*cls)->ChildrenBegin(); v != (*cls)->ChildrenEnd(); ++v) {
            // An instance holds its value under the class's parameter name.
            values.push_back((*v)->GetAttributeString(ATTR_NAME_LOG_TYPE));
            if ((*v)->HasAttribute(ATTR_NAME_DEFAULT_VALUE)) defaultType = values.back();
        }
    }
    // The comparison includes the order in which the types are offered.
    EXPECT_EQ((std::vector<std::string>{ATTR_VALUE_LOG_TYPE_LAST_CRASH_DUMP,
                                        ATTR_VALUE_LOG_TYPE_PAL_SHIM_LOG,
                                        ATTR_VALUE_LOG_TYPE_DEBUG_TOKEN}),
              values);
    EXPECT_EQ(ATTR_VALUE_LOG_TYPE_LAST_CRASH_DUMP, defaultType);

    EXPECT_EQ("available", Reason(read.pFilterImpl()->Apply(controller_)));
    // Changing only the firmware family turns the answer, which shows that the filter depends on
    // it.
    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              Reason(read.pFilterImpl()->Apply(controller_)));
}

// ---- link errors

using LinkErrors = ControllerDiagnosticReads;

// Two ports of four PHYs each give the controller eight, numbered 0 to 7 across both connectors.
constexpr char kTwoFourPhyPorts[] =
    R"("ports": [{"name": "1I", "phys": 4}, {"name": "2I", "phys": 4}])";

// The operation first finds the number of PHYs, then sends one 0x68 request for each. A failing
// PHY makes the overall status a failure, yet the counters of the other seven are still published,
// so a caller must not discard the answer on the status alone.
TEST_F(LinkErrors, EachPhyOfTheConnectorMapsIsAskedAndAFailingOneLeavesTheOthers) {
    Start(kTwoFourPhyPorts);
    OnController("ctl", [](sim::Controller& ctl) {
        // Each value names its own source: the tens are the PHY and the last digit the counter, so
        // 52 can only be the second counter of PHY 5. Swapped fields or a PHY asked twice would
        // show at once.
        for (std::uint8_t phy = 0; phy < 8; ++phy)
            ctl.linkErrors[phy] = {phy * 10u + 1, phy * 10u + 2, phy * 10u + 3, phy * 10u + 4};
        ctl.linkErrors[3].fails = true;
    });
    Operations::ReadLinkErrors read;
    const Core::OperationReturn r = read.visit(Controller());
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, r.GetStatus());
    EXPECT_EQ("8", r.GetAttributeString(ATTR_NAME_PHY_COUNT));
    for (unsigned phy = 0; phy < 8; ++phy) {
        SCOPED_TRACE(phy);
        const std::string n = std::to_string(phy);
        // The failed PHY leaves its attribute out instead of reporting a zero, which would read as
        // a link without errors.
        if (phy == 3) {
            EXPECT_FALSE(r.HasAttribute("INVALID_DWORD_COUNT_PHY_3"));
            continue;
        }
        EXPECT_EQ(std::to_string(phy * 10 + 1),
                  r.GetAttributeString("INVALID_DWORD_COUNT_PHY_" + n));
        EXPECT_EQ(std::to_string(phy * 10 + 2),
                  r.GetAttributeString("RUNNING_DISPARITY_ERROR_COUNT_PHY_" + n));
        EXPECT_EQ(std::to_string(phy * 10 + 3),
                  r.GetAttributeString("LOSS_OF_DWORD_SYNC_COUNT_PHY_" + n));
        EXPECT_EQ(std::to_string(phy * 10 + 4),
                  r.GetAttributeString("PHY_RESET_PROBLEM_COUNT_PHY_" + n));
    }
    // Nothing is published beyond the reported count.
    EXPECT_FALSE(r.HasAttribute("INVALID_DWORD_COUNT_PHY_8"));

    const std::vector<sim::CommandRecord> sent = Sent(0x68);
    // The failing PHY 3 is in the count, and the loop went on to PHYs 4 to 7 after it.
    ASSERT_EQ(8u, sent.size());
    // These ten bytes are the same in all eight requests, so the PHY number is not among them. The
    // opcode 0x68 that Sent looks for is the seventh.
    const std::vector<std::uint8_t> head = {0x27, 0x00, 0x00, 0x00, 0x00,
                                            0x16, 0x68, 0x00, 0x30, 0x00};
    for (const sim::CommandRecord& c : sent) {
        // Keeps the iterator range below inside the command block.
        ASSERT_GE(c.cdb.size(), head.size());
        EXPECT_EQ(head, std::vector<std::uint8_t>(c.cdb.begin(), c.cdb.begin() + 10));
    }
    EXPECT_EQ(0u, StateChanges()) << "the counters are only read";
}

// Zero PHYs and an unknown number of PHYs must not be confused: the first is a success that
// reports "0", the second a failure that reports no count at all.
TEST_F(LinkErrors, AControllerWithoutPhysSendsNoRequestAndAFailedCountPublishesNothing) {
    Start();
    Operations::ReadLinkErrors read;
    Core::OperationReturn r = read.visit(Controller());
    EXPECT_TRUE(r.IsSuccess());
    EXPECT_EQ("0", r.GetAttributeString(ATTR_NAME_PHY_COUNT));
    EXPECT_TRUE(Sent(0x68).empty());

    Start(kTwoFourPhyPorts);
    // The number of PHYs is learned through command 0x66, so rejecting it stops the operation
    // before any counter request.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x66));
    r = read.visit(Controller());
    EXPECT_FALSE(r.IsSuccess());
    EXPECT_FALSE(r.HasAttribute(ATTR_NAME_PHY_COUNT));
    EXPECT_TRUE(Sent(0x68).empty());
}

// ---- performance monitoring

using PerformanceSamples = ControllerDiagnosticReads;

// The logical drive numbers 3 and 5 leave gaps, so a record's place and its drive number cannot be
// mistaken for one another. The limit of 32 logical drives also fixes how much room the volume
// records take, and so where the physical section begins.
constexpr char kSampledController[] =
    R"("maxLogicalDrives": 32, "maxPhysicalDrives": 32,
       "drives": [{"at": "1I:1:1", "gb": 100}, {"at": "1I:1:2", "gb": 100},
                  {"at": "1I:1:3", "gb": 100}],
       "logicalDrives": [{"raid": "0", "gb": 10, "drives": ["1I:1:1"], "number": 3},
                         {"raid": "0", "gb": 10, "drives": ["1I:1:2"], "number": 5}])";

// Adds the device tree that a sample is matched against: records are published only for drives
// present below the controller. The tree is deliberately smaller than the simulated hardware, so
// every sample also holds records that must be dropped. The helpers take the published tree apart
// into root, children and counters.
class PerformanceSampleTree : public PerformanceSamples {
protected:
    // The controller with logical drive 3 (not 5) and physical drives 0 and 1 in the tree.
    void StartSampled(const std::string& more = "") {
        Start(std::string(kSampledController) + (more.empty() ? "" : ", " + more));
        // The root of a sample refers to its controller by this identifier.
        controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "CTL-ID");
        controller_->ReceiveDevice(Core::DevicePtr(new Schema::LogicalDrive(3, "")));
        // The simulator has three physical drives; the third is kept out of the tree on purpose.
        for (std::uint32_t index : {0u, 1u})
            controller_->ReceiveDevice(
                Core::DevicePtr(new Schema::PhysicalDrive(AdapterAddress("ctl"), index, 1, 0)));
        Mark();
    }
    // Makes a new operation for each call, so nothing held by an earlier operation object can
    // influence the next sample.
    Core::OperationReturn Sample(const char* reset = ATTR_VALUE_RESET_PMS_COUNTERS_FALSE,
                                 const char* type = ATTR_VALUE_PMS_DATA_TYPE_AVERAGES) {
        Operations::ReadPMSData read;
        return Run(read, {{ATTR_NAME_RESET_PMS_COUNTERS, reset}, {ATTR_NAME_PMS_DATA_TYPE, type}});
    }
    // Gives an empty pointer when the answer has no sample or holds something else under that
    // name. The pointer returned by Get refers into value, so the shared pointer is copied out
    // while value is still alive.
    static Composite Root(const Core::OperationReturn& r) {
        const Core::AttributeValue value = r.GetAttribute(ATTR_NAME_PMS_DATA);
        const Composite* root = value.Get<Composite>();
        return root ? *root : Composite();
    }
    // Looks at direct children only and keeps their order, which lets tests address drives by
    // position. The root must not be empty.
    static std::vector<Composite> Children(const Composite& root, const char* name) {
        std::vector<Composite> out;
        for (auto it = root->ChildrenBegin(); it != root->ChildrenEnd(); ++it)
            if ((*it)->GetName() == name) out.push_back(*it);
        return out;
    }
    // The text "<absent>" keeps a missing counter apart from one that is zero or blank.
    static std::string Key(const Composite& node, const char* key) {
        const Core::AttributeMap map = node->GetValue().ToAttributeMap();
        const auto at = map.Find(key);
        return at == map.End() ? "<absent>" : at->second.ToString();
    }
    // Counters of a record: its map less type and association.
    static std::size_t CounterCount(const Composite& node) {
        // Both of those entries must be present: the subtraction is unsigned, so a map with fewer
        // than two entries would give a huge count.
        return node->GetValue().ToAttributeMap().Size() - 2;
    }
};

// The request word is 0xC00, plus 0x100 to reset the counters and 0x200 for raw data. A raw sample
// with reset therefore gives 0xF00, and averages without reset 0xC00.
TEST_F(PerformanceSampleTree, ParametersChooseTheRequestWord) {
    const struct {
        const char* reset;
        const char* type;
        std::uint32_t parameter;
    } cases[] = {
        {ATTR_VALUE_RESET_PMS_COUNTERS_TRUE, ATTR_VALUE_PMS_DATA_TYPE_RAW, 0xF00},
        {ATTR_VALUE_RESET_PMS_COUNTERS_FALSE, ATTR_VALUE_PMS_DATA_TYPE_AVERAGES, 0xC00},
        {ATTR_VALUE_RESET_PMS_COUNTERS_TRUE, ATTR_VALUE_PMS_DATA_TYPE_AVERAGES, 0xD00},
        {ATTR_VALUE_RESET_PMS_COUNTERS_FALSE, ATTR_VALUE_PMS_DATA_TYPE_RAW, 0xE00},
    };
    StartSampled();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        Mark();
        ASSERT_TRUE(Sample(c.reset, c.type).IsSuccess());
        ASSERT_FALSE(Sent(0xA8).empty());
        // Takes the last request because one sample may need two, when the controller has more
        // data than was first asked for.
        EXPECT_EQ(c.parameter, Sent(0xA8).back().bmicParameter);
    }
}

// The arguments are checked in a fixed order, the reset first: with both missing, it is the reset
// that the answer names. Null in the table means the argument is not set at all.
TEST_F(PerformanceSampleTree, MissingOrUnknownParametersSendNothing) {
    StartSampled();
    const struct {
        const char* reset;
        const char* type;
        const char* status;
        const char* argument;
    } cases[] = {
        {nullptr, nullptr, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_RESET_PMS_COUNTERS},
        {ATTR_VALUE_RESET_PMS_COUNTERS_TRUE, nullptr, ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_PMS_DATA_TYPE},
        {"ATTR_VALUE_RESET_PMS_COUNTERS_MAYBE", ATTR_VALUE_PMS_DATA_TYPE_RAW,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_RESET_PMS_COUNTERS},
        {ATTR_VALUE_RESET_PMS_COUNTERS_TRUE, "ATTR_VALUE_PMS_DATA_TYPE_MEDIAN",
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_PMS_DATA_TYPE},
    };
    for (const auto& c : cases) {
        Operations::ReadPMSData read;
        if (c.reset) Set(read, ATTR_NAME_RESET_PMS_COUNTERS, c.reset);
        if (c.type) Set(read, ATTR_NAME_PMS_DATA_TYPE, c.type);
        const Core::OperationReturn r = read.visit(Controller());
        EXPECT_EQ(c.status, r.GetStatus());
        EXPECT_EQ(c.argument, r.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
        EXPECT_FALSE(r.HasAttribute(ATTR_NAME_PMS_DATA));
    }
    EXPECT_EQ(0u, SentCount());
}

// Walks through the structure versions, which differ in how many counters a record has and where
// the sections lie. Version 100 publishes no physical records, and version 110 raises the volume
// counters from 21 to 78. Reading a record by the wrong version's layout would show either in the
// number of counters or in their values.
TEST_F(PerformanceSampleTree, EachStructureVersionPublishesTheCountersItsRecordsHold) {
    const struct {
        std::uint32_t version;
        std::size_t volumeCounters, physicalCounters;
    } cases[] = {
        {100, 8, 0},  {101, 14, 3}, {104, 14, 5}, {105, 14, 5},
        {108, 21, 6}, {109, 21, 7}, {110, 78, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        StartSampled();
        OnController("ctl", [&](sim::Controller& ctl) {
            ctl.pmsVersion = c.version;
            // The first number is the reads and the second the writes, as the checks below expect.
            // They differ so that swapping the two fields is noticed.
            ctl.pmsVolumes[3] = {7, 9};
            ctl.pmsPhysicals[1] = {11, 13};
        });
        const Core::OperationReturn r = Sample();
        ASSERT_TRUE(r.IsSuccess()) << r.GetStatus();
        const Composite root = Root(r);
        ASSERT_TRUE(root);
        EXPECT_EQ(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, Key(root, ATTR_NAME_TYPE));
        EXPECT_EQ(std::to_string(c.version), Key(root, "ATTR_NAME_STRUCTURE_VERSION"));
        EXPECT_EQ("1", Key(root, "ATTR_NAME_SAMPLE_INTERVAL"));
        // The structure version and the sample interval are among these twenty.
        EXPECT_EQ(20u, CounterCount(root));
        const Core::AttributeMap association =
            root->GetValue().ToAttributeMap().Find(ATTR_NAME_ASSOCIATION)->second.ToAttributeMap();
        EXPECT_EQ("CTL-ID", association.Find(ATTR_NAME_UNIQUE_ID)->second.ToString());

        // Only logical drive 3 is in the tree; drive 5's record is left out.
        const std::vector<Composite> volumes = Children(root, ATTR_NAME_PMS_VOLUME_DATA);
        // Must hold before volumes[0] is touched; the same goes for the physical records further
        // down.
        ASSERT_EQ(1u, volumes.size());
        EXPECT_EQ(c.volumeCounters, CounterCount(volumes[0]));
        EXPECT_EQ("9", Key(volumes[0], "ATTR_NAME_LOGICAL_WRITES"));
        EXPECT_EQ("7", Key(volumes[0], "ATTR_NAME_LOGICAL_READS"));
        // The counters of logical drive 3 are expected as 4000 plus a number that differs from
        // counter to counter: 2 here, 24 and 79 at the two ends of the histograms below. A record
        // taken from another place would not match.
        EXPECT_EQ("4002", Key(volumes[0], "ATTR_NAME_AVG_QUEUE_DEPTH"));
        const Core::AttributeMap volumeOf = volumes[0]
                                                ->GetValue()
                                                .ToAttributeMap()
                                                .Find(ATTR_NAME_ASSOCIATION)
                                                ->second.ToAttributeMap();
        EXPECT_EQ("3", volumeOf.Find(ATTR_NAME_DRIVE_NUMBER)->second.ToString());
        // The histograms by request size and by address zone are checked for this version at a
        // counter near the start and at the last zone, so a shift anywhere between them would be
        // caught.
        if (c.version >= 110) {
            EXPECT_EQ("4024", Key(volumes[0], "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_1_2"));
            EXPECT_EQ("4079", Key(volumes[0], "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_15"));
        }

        const std::vector<Composite> physicals = Children(root, ATTR_NAME_PMS_PHYSICAL_DATA);
        if (c.physicalCounters == 0) {
            EXPECT_TRUE(physicals.empty());
            continue;
        }
        // Drives 0 and 1 are in the tree; drive 2 is not. Their records lie where the version
        // says (for 104: 88 + 32 x 64 = 2136), which the counters naming the drive show.
        ASSERT_EQ(2u, physicals.size());
        // The records come in the order of the drive index, so position 1 is drive 1, the one
        // given 11 reads and 13 writes above.
        EXPECT_EQ(c.physicalCounters, CounterCount(physicals[1]));
        EXPECT_EQ("11", Key(physicals[1], "ATTR_NAME_READ_REQUESTS"));
        EXPECT_EQ("13", Key(physicals[1], "ATTR_NAME_WRITE_REQUESTS"));
        EXPECT_EQ("200002", Key(physicals[1], "ATTR_NAME_MAX_QUEUE_DEPTH"));
        EXPECT_EQ("100002", Key(physicals[0], "ATTR_NAME_MAX_QUEUE_DEPTH"));
    }
}

// A resetting sample returns the values from before the reset, so nothing is lost between two
// samples. The second sample does not reset and finds zero.
TEST_F(PerformanceSampleTree, AResetSampleReportsTheCountersAndThenZeroesThem) {
    StartSampled();
    OnController("ctl", [](sim::Controller& ctl) {
        ctl.pmsVersion = 104;
        ctl.pmsVolumes[3] = {7, 9};
    });
    Core::OperationReturn r = Sample(ATTR_VALUE_RESET_PMS_COUNTERS_TRUE);
    ASSERT_TRUE(r.IsSuccess());
    EXPECT_EQ("7", Key(Children(Root(r), ATTR_NAME_PMS_VOLUME_DATA)[0], "ATTR_NAME_LOGICAL_READS"));
    r = Sample();
    EXPECT_EQ("0", Key(Children(Root(r), ATTR_NAME_PMS_VOLUME_DATA)[0], "ATTR_NAME_LOGICAL_READS"));
    // Zeroing the counters is not logged as a state change.
    EXPECT_EQ(0u, StateChanges());
}

// The first request asks for 5464 bytes. If the controller reports a longer sample, here 8000, the
// request is repeated with that length, and later samples ask for it at once. Sample makes a new
// operation each time, so the learned length outlives the operation object.
TEST_F(PerformanceSampleTree, ALongSampleIsLearnedOnceAndNeverComesFromTheCache) {
    StartSampled();
    OnController("ctl", [](sim::Controller& ctl) { ctl.pmsTotalLength = 8000; });
    // The cache is switched on for this test; with it off, a second request reaching the
    // controller would prove nothing about caching.
    CommandCache::SetEnabled(true);
    CommandCache::SetSecondaryEnabled(true);
    CommandCache::AddDevice(AdapterAddress("ctl"));
    ASSERT_TRUE(Sample().IsSuccess());
    std::vector<sim::CommandRecord> sent = Sent(0xA8);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(5464u, sent[0].bmicTransfer);
    EXPECT_EQ(8000u, sent[1].bmicTransfer);
    Mark();
    ASSERT_TRUE(Sample().IsSuccess());
    sent = Sent(0xA8);
    ASSERT_EQ(1u, sent.size()) << "the next sample reaches the controller, once";
    EXPECT_EQ(8000u, sent[0].bmicTransfer);
    // These switches are set through static functions and do not belong to the fixture, so they
    // are turned off again before other tests run.
    CommandCache::SetEnabled(false);
    CommandCache::SetSecondaryEnabled(false);
}

TEST_F(PerformanceSampleTree, RecordsPastTheBytesReceivedAreLeftOut) {
    // The physical section named at 5400 of a 5464-byte sample: drive 0's record (5400-5427)
    // arrived, drive 1's (from 5452) would run past the end.
    StartSampled();
    OnController("ctl", [](sim::Controller& ctl) {
        ctl.pmsVersion = 110;
        ctl.pmsTotalLength = 5464;
        ctl.overrides.SetField("PMS_RECORD", "dwOffsetToPhysicalData", 5400);
    });
    Core::OperationReturn r = Sample();
    ASSERT_TRUE(r.IsSuccess());
    const std::vector<Composite> physicals = Children(Root(r), ATTR_NAME_PMS_PHYSICAL_DATA);
    // Drive 1's record would have to reach byte 5452 + 28 = 5480, beyond the 5464 received, so it
    // is dropped whole and not published in part.
    ASSERT_EQ(1u, physicals.size());
    const Core::AttributeMap device = physicals[0]
                                          ->GetValue()
                                          .ToAttributeMap()
                                          .Find(ATTR_NAME_ASSOCIATION)
                                          ->second.ToAttributeMap();
    EXPECT_EQ("0", device.Find(ATTR_NAME_DEVICE_NUMBER)->second.ToString());
    // Logical drive 3 lies at 104 + 3 x 320, inside.
    EXPECT_EQ(1u, Children(Root(r), ATTR_NAME_PMS_VOLUME_DATA).size());

    // A volume section named past the end publishes no volume record either.
    OnController("ctl", [](sim::Controller& ctl) {
        // This offset is close to the top of 32 bits. Adding 3 x 320 = 960 in 32 bits would wrap
        // to 704, which lies inside the sample, so the bounds check has to hold without such a
        // wrap.
        ctl.overrides.SetField("PMS_RECORD", "dwOffsetToVolumeData", 0xFFFFFF00);
    });
    r = Sample();
    ASSERT_TRUE(r.IsSuccess());
    EXPECT_TRUE(Children(Root(r), ATTR_NAME_PMS_VOLUME_DATA).empty());
}

// The answer explains the failure through the SCSI status and has no sample attribute at all, so a
// caller cannot take it for an empty sample.
TEST_F(PerformanceSampleTree, AFailedSamplePublishesNoTree) {
    StartSampled();
    machine_->Inject(sim::Fault::Reject().OnBmic(0xA8));
    const Core::OperationReturn r = Sample();
    EXPECT_FALSE(r.IsSuccess());
    EXPECT_FALSE(r.HasAttribute(ATTR_NAME_PMS_DATA));
    EXPECT_TRUE(r.HasAttribute(ATTR_NAME_SCSI_STATUS));
}

using PerformanceSwitch = ControllerDiagnosticReads;

// The switch sends 0xA7 to start and 0xA9 to stop, both without data. The controller object learns
// the new state only when the controller is read again, which is why the test reads it after every
// change.
TEST_F(PerformanceSwitch, StartAndStopShowAtTheNextControllerReadAndASecondStartIsRefused) {
    Start();
    // Reads the controller and returns the state that this read left on the controller object. The
    // read sends commands of its own, so Mark follows the first call, before anything is counted.
    const auto running = [&] {
        Operations::ReadArrayControllerInfo info;
        info.visit(Controller());
        return controller_->GetAttributeString(ATTR_NAME_PMS_RUNNING);
    };
    EXPECT_EQ(ATTR_VALUE_PMS_RUNNING_FALSE, running());
    Mark();
    Operations::WriteSetPMSState start;
    Core::OperationReturn r = Run(start, {{ATTR_NAME_PMS_STATE, ATTR_VALUE_PMS_STATE_ENABLED}});
    ASSERT_TRUE(r.IsSuccess()) << r.GetStatus();
    ASSERT_EQ(1u, Sent(0xA7).size());
    EXPECT_EQ(0u, Sent(0xA7)[0].bmicParameter);
    EXPECT_EQ(0u, Sent(0xA7)[0].bmicTransfer) << "no data";
    EXPECT_EQ(1u, StateChanges());
    EXPECT_EQ(ATTR_VALUE_PMS_RUNNING_TRUE, running());

    // The operation still holds the enabled state, so this is a second start while the monitoring
    // is running.
    r = start.visit(Controller());
    EXPECT_FALSE(r.IsSuccess());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_PMS_ALREADY_ENABLED,
              r.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));

    // Leaves the two starts out of the counts for the stop.
    Mark();
    Operations::WriteSetPMSState stop;
    r = Run(stop, {{ATTR_NAME_PMS_STATE, ATTR_VALUE_PMS_STATE_DISABLED}});
    ASSERT_TRUE(r.IsSuccess());
    EXPECT_EQ(1u, Sent(0xA9).size());
    EXPECT_EQ(1u, StateChanges());
    EXPECT_EQ(ATTR_VALUE_PMS_RUNNING_FALSE, running());
}

// A start refused for any reason other than "already enabled" is reported as not supported,
// whether the controller answered with sense data or the request failed on the way. Bad arguments
// are caught earlier and send nothing.
TEST_F(PerformanceSwitch, OtherRefusalsAndArguments) {
    Start();
    // Another refusal of the start, or one that never reached the controller: not supported.
    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x24, 0x00).OnBmic(0xA7).Times(1));
    Operations::WriteSetPMSState start;
    Core::OperationReturn r = Run(start, {{ATTR_NAME_PMS_STATE, ATTR_VALUE_PMS_STATE_ENABLED}});
    EXPECT_EQ(ATTR_VALUE_STATUS_NOT_SUPPORTED,
              r.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    // Times(1) limits the fault to one command. With an I/O error there is no answer from the
    // controller, so the low-level status is what tells the two cases apart.
    machine_->Inject(sim::Fault::IoError(Platform::kErrorIoDevice).OnBmic(0xA7).Times(1));
    r = start.visit(Controller());
    EXPECT_TRUE(r.HasAttribute(ATTR_NAME_LOW_LEVEL_STATUS));
    EXPECT_EQ(ATTR_VALUE_STATUS_NOT_SUPPORTED,
              r.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));

    Mark();
    Operations::WriteSetPMSState odd;
    // The value is compared with regard to case, so the lower-case spelling is an invalid
    // argument.
    r = Run(odd, {{ATTR_NAME_PMS_STATE, "attr_value_pms_state_enabled"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, r.GetStatus());
    Operations::WriteSetPMSState none;
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING, none.visit(Controller()).GetStatus());
    EXPECT_EQ(0u, SentCount());
}

// Changes one attribute at a time and compares both filters at every step, so it shows where the
// two agree and where they differ.
TEST_F(PerformanceSwitch, FiltersOfTheSampleAndTheSwitch) {
    Start();
    Operations::ReadPMSData read;
    Operations::WriteSetPMSState change;
    const auto both = [&] {
        return Reason(read.pFilterImpl()->Apply(controller_)) + " / " +
               Reason(change.pFilterImpl()->Apply(controller_));
    };
    EXPECT_EQ("available / available", both());
    // This status blocks the switch but not the sample: reading stays available while changing is
    // refused.
    controller_->SetAttributeFromString(ATTR_NAME_OFA_STATUS,
                                        ATTR_VALUE_OFA_STATUS_INITIATE_PENDING);
    EXPECT_EQ(std::string("available / ") + ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE, both());
    // Removed again so that the next refusal can only come from the logical drive count.
    controller_->RemoveAttribute(ATTR_NAME_OFA_STATUS);
    controller_->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_COUNT, "0");
    const std::string notConfigured = ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED;
    EXPECT_EQ(notConfigured + " / " + notConfigured, both());
    // The count is still "0", so the switch now has two grounds for refusal. It names the family,
    // which shows that it looks at the family first; the sample's answer does not change.
    controller_->RemoveAttribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
    EXPECT_EQ(notConfigured + " / " + ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, both());
}

// ---- manufacturing data

using ManufacturingData = ControllerDiagnosticReads;

// Writes one override per byte, counting the position up from at, because the raw record is
// addressed as a byte array.
void SetRecordBytes(sim::Controller& ctl, std::size_t at, std::initializer_list<int> bytes) {
    for (int b : bytes)
        ctl.overrides.SetField("MANUFACTURING_DATA", "bRawData", static_cast<std::uint64_t>(b),
                               at++);
}
// Fills the whole field: shorter text is padded with blanks and longer text is cut at width. It
// goes by the string's size, so zero bytes inside the text are kept.
void SetRecordText(sim::Controller& ctl, std::size_t at, std::size_t width,
                   const std::string& text) {
    for (std::size_t i = 0; i < width; ++i)
        ctl.overrides.SetField("MANUFACTURING_DATA", "bRawData",
                               i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ', at + i);
}

// Texts are taken at their full field width without trimming. The serial number is "SN1" followed
// by its twelve zero bytes, 15 characters in all, and even the part number, which is never set
// here, has its 15. The eight identifier bytes become 16 hexadecimal digits, and the revision byte
// 0x0B becomes "11".
TEST_F(ManufacturingData, TheDefaultLayoutTakesItsTextsWhole) {
    Start();
    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT,
                                        ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_DEFAULT);
    OnController("ctl", [](sim::Controller& ctl) {
        SetRecordBytes(ctl, 0, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71});
        SetRecordBytes(ctl, 8, {'S', 'N', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        SetRecordBytes(ctl, 50, {0x0B});
    });
    Operations::ReadArrayControllerManufacturingData read;
    const Core::OperationReturn r = read.visit(Controller());
    ASSERT_TRUE(r.IsSuccess()) << r.GetStatus();
    EXPECT_EQ("0A1B2C3D4E5F6071", r.GetAttributeString("ATTR_NAME_MANUFACTURING_WWID"));
    EXPECT_EQ("11", r.GetAttributeString("ATTR_NAME_MANUFACTURING_BOARD_REVISION"));
    EXPECT_EQ(std::string("SN1") + std::string(12, '\0'),
              r.GetAttributeString("ATTR_NAME_MANUFACTURING_SERIAL_NUMBER"));
    EXPECT_EQ(15u, r.GetAttributeString("ATTR_NAME_MANUFACTURING_PART_NUMBER").size());
    ASSERT_EQ(1u, Sent(0x82).size());
    EXPECT_EQ(1u, Sent(0x82)[0].bmicParameter);
    // The format sits in the high byte of the unit; the mask leaves the low byte out of the check.
    EXPECT_EQ(0x0000u, Sent(0x82)[0].bmicUnit & 0xFF00) << "format 0 in the index";
    EXPECT_EQ(0u, StateChanges());
}

// The first byte of the record is its version and decides what is published: version 0 everything
// checked here, version 1 all but the data width, and version 2 neither identifier nor model,
// though the read still succeeds.
TEST_F(ManufacturingData, TheOemLayoutByItsVersion) {
    const struct {
        int version;
        bool dataWidth;
        bool any;
    } cases[] = {{0, true, true}, {1, false, true}, {2, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Start();
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT,
                                            ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_OEM1);
        OnController("ctl", [&](sim::Controller& ctl) {
            SetRecordBytes(ctl, 0, {c.version});
            // The id: four '0's, digits, blanks; the card SKU: zeros, then a tab and blanks.
            SetRecordText(ctl, 1, 32, "000012");
            SetRecordText(ctl, 173, 12, std::string("SKU\0\0\t", 6));
            // Read with the low byte first, 0x10 0x02 is 0x0210, or 528.
            SetRecordBytes(ctl, 217, {0x10, 0x02});
        });
        Operations::ReadArrayControllerManufacturingData read;
        const Core::OperationReturn r = read.visit(Controller());
        ASSERT_TRUE(r.IsSuccess());
        EXPECT_EQ(0x0100u, Sent(0x82).back().bmicUnit & 0xFF00) << "format 1 in the index";
        if (!c.any) {
            EXPECT_FALSE(r.HasAttribute("ATTR_NAME_MANUFACTURING_1_WWID"));
            EXPECT_FALSE(r.HasAttribute("ATTR_NAME_MANUFACTURING_1_MODEL"));
            continue;
        }
        // The field is 32 characters wide. Without its four leading '0's 28 remain: "12" and 26
        // blanks, so the trailing blanks of the identifier are kept.
        EXPECT_EQ("12" + std::string(26, ' '),
                  r.GetAttributeString("ATTR_NAME_MANUFACTURING_1_WWID"));
        // The card SKU loses its trailing blanks and tab but keeps the two zero bytes before them,
        // which leaves five characters.
        EXPECT_EQ(std::string("SKU\0\0", 5),
                  r.GetAttributeString("ATTR_NAME_MANUFACTURING_1_CARD_SKU"));
        // For version 1 the attribute is expected to read as an empty string.
        EXPECT_EQ(c.dataWidth ? "528" : "",
                  r.GetAttributeString("ATTR_NAME_MANUFACTURING_1_DATA_WIDTH"));
    }
}

// The layout must be known before the record is requested, so without the format attribute the
// operation fails before sending anything. The filter does not look at the format: it still
// answers "available" here and changes only with the firmware family.
TEST_F(ManufacturingData, WithoutAFormatNothingIsSentAndTheFilterAsksForAFamily) {
    Start();
    Operations::ReadArrayControllerManufacturingData read;
    const Core::OperationReturn r = read.visit(Controller());
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, r.GetStatus());
    EXPECT_EQ(0u, SentCount());

    EXPECT_EQ("available", Reason(read.pFilterImpl()->Apply(controller_)));
    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_FEATURE_NOT_SUPPORTED,
              Reason(read.pFilterImpl()->Apply(controller_)));
}

// ---- offered on a reenumerated controller

TEST_F(PerformanceSwitch, DeclaredAndEnabledPairsAreOfferedAndTheSwitchShowsAtTheNextPass) {
    // Registrations are made through static functions and would otherwise stay in place for the
    // tests that follow, so the whole body runs in its own process.
    kvt::test::InFreshProcess([this] {
        using Core::DeviceOperationRegistration;
        STORAGEMOD::RegisterOperations();
        // Stands in for the maintenance registration, which declares these pairs.
        DeviceOperationRegistration::Declare<Schema::ArrayController, Operations::ReadDebugLog>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, false);
        DeviceOperationRegistration::Declare<Schema::ArrayController, Operations::ReadLinkErrors>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, false);
        DeviceOperationRegistration::Declare<Schema::ArrayController, Operations::ReadPMSData>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, false);
        DeviceOperationRegistration::Declare<Schema::ArrayController, Operations::WriteSetPMSState>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, false);
        // Declaring a pair is not enough for it to be offered; its name must also be enabled. The
        // link-error read is left out here on purpose and serves as the counterexample below.
        for (const char* name : {"OPERATION_READ_DEBUG_LOG", "OPERATION_READ_PMS_DATA",
                                 "OPERATION_WRITE_SET_PMS_STATE"})
            DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, name);

        Start(R"("drives": [{"at": "1I:1:1", "gb": 100}],
                 "logicalDrives": [{"raid": "0", "gb": 10, "drives": ["1I:1:1"]}])");
        Core::Device::ReenumeratePredicate everything;
        // The operations are attached and the attributes read during this pass, so the checks for
        // offered operations have to come after it.
        controller_->Reenumerate(everything);
        EXPECT_TRUE(controller_->HasOperation("OPERATION_READ_DEBUG_LOG"));
        EXPECT_TRUE(controller_->HasOperation("OPERATION_READ_PMS_DATA"));
        EXPECT_FALSE(controller_->HasOperation("OPERATION_READ_LINK_ERRORS")) << "not enabled";
        ASSERT_TRUE(controller_->HasOperation("OPERATION_WRITE_SET_PMS_STATE"));
        EXPECT_EQ(ATTR_VALUE_PMS_RUNNING_FALSE,
                  controller_->GetAttributeString(ATTR_NAME_PMS_RUNNING));

        const auto start = controller_->NewOperation("OPERATION_WRITE_SET_PMS_STATE");
        // An ASSERT because the operation is dereferenced on the next line.
        ASSERT_TRUE(start);
        Set(*start, ATTR_NAME_PMS_STATE, ATTR_VALUE_PMS_STATE_ENABLED);
        EXPECT_TRUE(controller_->PerformOperation(start).IsSuccess());
        // Performing the operation changes the controller; the attribute on the object is checked
        // after one more pass has read the new state.
        controller_->Reenumerate(everything);
        EXPECT_EQ(ATTR_VALUE_PMS_RUNNING_TRUE,
                  controller_->GetAttributeString(ATTR_NAME_PMS_RUNNING));
    });
}

}  // namespace
