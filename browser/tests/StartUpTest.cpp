// The browser layer's start-up, its variables and its event log.

#include <gtest/gtest.h>

#include <algorithm>

#include "BrowserTestSupport.h"
#include "STORAGEMOD/operations/tests/StorageTestSupport.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/SortRange.h"
#include "browser/src/ValueTypes.h"

namespace {

using namespace browsertest;
using servicestest::InFreshProcess;

// Searches the prototype names registered for a device type, so the tests can tell which operation
// sets a start registered without running an operation.
bool StartUpOffers(const char* type, const char* operation) {
    const std::vector<std::string> names = storagetest::PrototypeNames(type);
    return std::find(names.begin(), names.end(), operation) != names.end();
}

// Takes the first pair with that name. A missing variable yields "(absent)" rather than an empty
// string, so a failed comparison shows that the name was not there at all.
std::string Variable(const std::string& name) {
    for (const auto& pair : KVTSAL::GetVariables())
        if (pair.first == name) return pair.second;
    return "(absent)";
}

using StartUp = BrowserTest;

TEST_F(StartUp, TheFirstCallDecidesAndASecondChangesNothing) {
    // The first registration decides for the whole process, so every start needs a process of its
    // own; sharing one would leave a later test with the settings of an earlier one.
    InFreshProcess([this] {
        AppLog log;
        Start("kvt");
        EXPECT_TRUE(StartUpOffers(ATTR_VALUE_TYPE_ARRAY, OPERATION_WRITE_DELETE_ARRAY))
            << "write set";
        EXPECT_EQ("MR:0", Manager().GetRootDevice()->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        // Compares object identity, not content: the manager's root carries the same kind of tree
        // but must be a different object from the model root.
        EXPECT_NE(Manager().GetRootDevice().Get(), Core::DeviceFactory().CreateRoot().Get())
            << "a copy of the model root";
        EXPECT_EQ(2u, IdsBelow("MR:0", ATTR_VALUE_TYPE_ARRAY_CONTROLLER).size());

        // Asks for a different name and different flags than the first call. The checks below look
        // for traces of it: a second log line, the console flag, a changed mode and a capability
        // mask run.
        KVTSAL::RegisterOperations("kvtcli", true, true, false);
        EXPECT_EQ(1u, log.Count("SAL: Register Operations"));
        EXPECT_FALSE(KVTSAL_PRIVATE::Globals().console);
        EXPECT_EQ("Online", Variable("OperationMode"));
        EXPECT_EQ(0u, RunsOf(OPERATION_WRITE_SET_CAPABILITY_MASK).size());
    });
}

// The name is matched with its case: "KVT" is not "kvt", so a discovery operation is registered
// while the delete and encryption logout writes are not.
TEST_F(StartUp, AnyOtherApplicationNameRegistersTheDiscoverySetAlone) {
    InFreshProcess([this] {
        Start("KVT");
        EXPECT_TRUE(StartUpOffers(ATTR_VALUE_TYPE_ARRAY, OPERATION_DISCOVER_LOGICAL_DRIVES));
        EXPECT_FALSE(StartUpOffers(ATTR_VALUE_TYPE_ARRAY, OPERATION_WRITE_DELETE_ARRAY));
        EXPECT_FALSE(
            StartUpOffers(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_WRITE_SET_ENCRYPTION_LOGOUT));
    });
}

TEST_F(StartUp, OfflineRegistersTheOfflineSetAndMasksTheRoot) {
    InFreshProcess([this] {
        AppLog log;
        Start("kvt", true);
        const std::vector<std::string> lines = log.Lines();
        // Gives the index of the first line equal to the text, or the number of lines when there
        // is none.
        const auto at = [&lines](const char* text) {
            return std::find(lines.begin(), lines.end(), text) - lines.begin();
        };
        EXPECT_LT(at("SAL: Register Operations"), at("SAL: Register Offline Operations"));
        EXPECT_LT(at("SAL: Register Offline Operations"), at("SAL: Enable offline operations"));
        EXPECT_LT(at("SAL: Enable offline operations"), at("SAL: Register supported controllers"));
        // Closes the chain of comparisons. An absent line has the index lines.size(), so requiring
        // the last one to lie below it proves that all four were logged, not merely that they are
        // in order.
        EXPECT_LT(at("SAL: Register supported controllers"),
                  static_cast<std::ptrdiff_t>(lines.size()));
        const std::vector<OperationRun> masks = RunsOf(OPERATION_WRITE_SET_CAPABILITY_MASK);
        // Stops here unless there was exactly one run, because masks[0] is read next; the argument
        // count is guarded in the same way.
        ASSERT_EQ(1u, masks.size());
        EXPECT_EQ("MR:0", masks[0].device);
        ASSERT_EQ(1u, masks[0].arguments.size());
        EXPECT_EQ(ATTR_NAME_CAPABILITY_MASK_OFFLINE, masks[0].arguments[0].first);
        EXPECT_EQ(ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE, masks[0].arguments[0].second);
        EXPECT_EQ("Offline", Variable("OperationMode"));
    });
}

TEST_F(StartUp, TheVariablesInTheirOrder) {
    InFreshProcess([this] {
        Start();
        const Common::vector<Common::pair<std::string, std::string>> variables =
            KVTSAL::GetVariables();
        const char* const names[] = {"BuildType",
                                     "Personality",
                                     "ApplicationTitle",
                                     "OperationMode",
                                     "Version",
                                     "ShortVersion",
                                     "VELDAPIVersion",
                                     "SystemName",
                                     "OSName",
                                     "LumbrelSupport",
                                     "EncryptionSupport",
                                     "DiagnosticsSupport",
                                     "SASZoningSupport",
                                     "PerformanceAnalysisSupport",
                                     "SanitizeSupport",
                                     "NvmeSlotSupport"};
        // Names are compared by position, so order matters as well as presence. The equal sizes
        // keep the loop inside both lists.
        ASSERT_EQ(std::size(names), variables.Size());
        for (std::size_t i = 0; i < variables.Size(); ++i) EXPECT_EQ(names[i], variables[i].first);
        EXPECT_EQ("Pelloran Zururuzururar", Variable("ApplicationTitle"));
        EXPECT_EQ("6.65.9.0", Variable("ShortVersion"));
        EXPECT_EQ(0u, Variable("Version").find("6.65.9.0 "));
        EXPECT_EQ(Variable("Version"), Variable("VELDAPIVersion"));
        EXPECT_EQ("Windows", Variable("OSName"));
        EXPECT_EQ("NO", Variable("NvmeSlotSupport"));
    });
}

TEST(SALEvents, LogLines) {
    AppLog log;
    const Core::DevicePtr a = Schema::ModRoot::Create();
    const Core::DevicePtr b = Schema::ModRoot::Create();
    struct Case {
        int code;
        Common::list<Core::DevicePtr> devices;
        std::string line;
    };
    const std::string ids = a->GetAttributeString(ATTR_NAME_UNIQUE_ID) + ", " +
                            b->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    // Code 9 yields the same selection line as code 0. Code 3 gets its devices as b, a, so that
    // the check after the loop can tell that the first of the list becomes the master.
    const Case cases[] = {
        {0, {}, "SAL: Device(s) Selected (0): "},
        {0, {a, b}, "SAL: Device(s) Selected (2): " + ids},
        {9, {a}, "SAL: Device(s) Selected (1): " + a->GetAttributeString(ATTR_NAME_UNIQUE_ID)},
        {1, {}, "SAL: Device ReSelected"},
        {2, {}, "SAL: Device Selection Cleared"},
        {4, {}, "SAL: Details Requested"},
        {5, {}, "SAL: Devices Enumerated"},
        {6, {}, "SAL: Operations Enumerated"},
        {7, {}, "SAL: Filter Info Requested"},
        {3, {b, a}, "SAL: Master Device Changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        KVTSAL_PRIVATE::LogSALEvent(c.devices, c.code);
        EXPECT_EQ(c.line, log.Lines().back());
    }
    EXPECT_EQ(b.Get(), KVTSAL_PRIVATE::Globals().ledManager.GetCurrentDevice().Get())
        << "a master change hands the new master to the LED manager";
    // The globals outlive this test, which runs in no process of its own, so the LED manager must
    // not keep holding b.
    KVTSAL_PRIVATE::Globals().ledManager.SetCurrentDevice(Core::DevicePtr());
}

TEST(SortRange, ExchangesNeighboursInFixedPasses) {
    struct Counting {
        // A pointer, so that copies of the comparator still add to the one counter.
        int* calls;
        bool operator()(std::uint64_t left, std::uint64_t right) const {
            ++*calls;
            return left < right;
        }
    };
    for (std::uint64_t n : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(n);
        Common::vector<std::uint64_t> values;
        for (std::uint64_t i = n; i > 0; --i) values.PushBack(i);
        int calls = 0;
        KVTSAL::SortRange(values, 0, values.Size(), Counting{&calls});
        // The number of comparisons depends on the length alone: 5 values take 4 + 3 + 2 + 1 = 10,
        // while 0 or 1 value takes none. The inner condition keeps the unsigned n - 1 from
        // wrapping at zero.
        EXPECT_EQ(static_cast<int>(n * (n > 0 ? n - 1 : 0) / 2), calls);
        for (std::uint64_t i = 0; i < n; ++i) EXPECT_EQ(i + 1, values[i]);
    }
    Common::vector<std::uint64_t> values{3, 1, 2};
    KVTSAL::SortRange(values, 0, 3, [](std::uint64_t l, std::uint64_t r) { return l < r; });
    EXPECT_EQ((Common::vector<std::uint64_t>{1, 2, 3}), values);
    // Neighbours are exchanged whenever the comparator does not put the left one first, so
    // elements that compare equal can change places and the sort is not stable.
    Common::vector<std::uint64_t> pair{7, 8};
    KVTSAL::SortRange(pair, 0, 2, [](std::uint64_t, std::uint64_t) { return false; });
    EXPECT_EQ((Common::vector<std::uint64_t>{8, 7}), pair) << "false both ways: exchanged";
    // The range starts at index 1, so the leading 9 stays put, and the end of 9 is cut to the
    // vector's 4 elements.
    Common::vector<std::uint64_t> range{9, 3, 2, 1};
    KVTSAL::SortRange(range, 1, 9, [](std::uint64_t l, std::uint64_t r) { return l < r; });
    EXPECT_EQ((Common::vector<std::uint64_t>{9, 1, 2, 3}), range)
        << "only the range, never past the vector's end";
}

// Objects built with few or no arguments show what holds when a caller sets nothing; a border size
// that is passed in replaces the default of 1px.
TEST(ValueTypes, Defaults) {
    EXPECT_EQ("1px", KVTSAL::DashboardRow().RowBorderSize);
    EXPECT_EQ("0px", KVTSAL::DashboardRow("0px").RowBorderSize);
    const KVTSAL::DashboardSection section("S", "TABLE");
    EXPECT_EQ(0, section.ColumnCount);
    EXPECT_TRUE(section.Message.empty());
    EXPECT_EQ("NORMAL", KVTSAL::DashboardElement("LABEL").DisplayType);
    EXPECT_FALSE(KVTSAL::ActiveTask().HasPercentage);
}

}  // namespace
