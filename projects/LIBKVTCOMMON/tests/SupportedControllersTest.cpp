// The supported-controller list, applied through a root whose allowed-controller operation does
// what the library's does to the process-wide mask.

#include "LIBKVTCOMMON/src/services/SupportedControllers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ServicesTestSupport.h"

namespace {

using namespace servicestest;

struct ListRoot {
    static constexpr const char* kRegistryType = "ATTR_VALUE_TYPE_TEST_SUPPORTED_LIST_ROOT";
};
struct BareRoot {
    static constexpr const char* kRegistryType = "ATTR_VALUE_TYPE_TEST_SUPPORTED_BARE_ROOT";
};

// The mask belongs to the process, so it is reset before and after each test; a list left enabled
// would decide which controllers later tests in the same program admit.
class SupportedControllers : public ::testing::Test {
protected:
    // Runs once, before the first SetUp, so that both types are bound by the time a test makes a
    // device of them.
    static void SetUpTestSuite() {
        DeclareStandIn<ListRoot, StandInAllowedControllers>();
        Fixture<BareRoot>::BindType();
    }
    void SetUp() override {
        AllowedControllerMask::Reset();
        // The recorded runs outlive a test as well; without this, the run counts expected below
        // would depend on which tests ran earlier.
        StandInAllowedControllers::Runs().clear();
        root_ = Make<ListRoot>(ATTR_VALUE_TYPE_MOD_ROOT, "MR:list");
        root_->CreateOperations();
        // Stops here if the operation is absent. Registration on such a root does nothing, so the
        // later failures would wrongly point at the list.
        ASSERT_TRUE(root_->HasOperation(OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY));
    }
    void TearDown() override { AllowedControllerMask::Reset(); }

    // Whether discovery would admit the controller the identification names `name`.
    static bool Admitted(const std::string& name) {
        const std::string resolved = ResolvedNameOf(name);
        // A refusal says something about the mask only if the identification gives this very name.
        // EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_EQ(name, resolved);
        return IsControllerNameAllowed(resolved);
    }

    Common::shared_ptr<Core::Device> root_;
};

TEST_F(SupportedControllers, HandsTheMaskTypeThenEveryNameToTheRootOperation) {
    KVTCOMMON::RegisterSupportedControllers(root_);

    ASSERT_EQ(1u, StandInAllowedControllers::Runs().size());
    const OperationRun& run = StandInAllowedControllers::Runs()[0];
    EXPECT_EQ("MR:list", run.device);
    // One mask type entry plus 343 names gives 344. The assertion also guards the indexing that
    // follows.
    ASSERT_EQ(344u, run.entries.size());
    EXPECT_EQ(Core::DeviceOperation::ACTION_ABSOLUTE, run.entries[0].first);
    EXPECT_EQ(ATTR_NAME_MASK_TYPE, run.entries[0].second.first);
    EXPECT_EQ(ATTR_VALUE_MASK_TYPE_ENABLED, run.entries[0].second.second);
    // A set folds repeats, so 343 distinct names out of 343 name entries means that none is listed
    // twice.
    std::set<std::string> names;
    for (std::size_t i = 1; i < run.entries.size(); ++i) {
        EXPECT_EQ(Core::DeviceOperation::ACTION_ABSOLUTE, run.entries[i].first);
        EXPECT_EQ(ATTR_NAME_CONTROLLER_NAME, run.entries[i].second.first);
        names.insert(run.entries[i].second.second);
    }
    EXPECT_EQ(343u, names.size()) << "distinct names";
    // The checks above cover what was handed over; these two show that it also took effect on the
    // mask.
    EXPECT_EQ(ATTR_VALUE_MASK_TYPE_ENABLED, AllowedControllerMask::GetMaskType());
    EXPECT_EQ(343u, AllowedControllerMask::GetNames().Size());
}

TEST_F(SupportedControllers, DiscoveryThenAdmitsExactlyTheListedNames) {
    // With the mask reset this controller is admitted, so its refusal further down can only come
    // from the registration.
    ASSERT_TRUE(Admitted("ATTR_VALUE_CONTROLLER_NAME_OEM1_001")) << "before: every named model";
    KVTCOMMON::RegisterSupportedControllers(root_);

    // Named by the identity table or, for a controller the table lacks, by its companion rows.
    EXPECT_TRUE(Admitted("ATTR_VALUE_CONTROLLER_NAME_PERVAN_001"));
    EXPECT_TRUE(Admitted("ATTR_VALUE_CONTROLLER_NAME_PORTELL_013"));
    EXPECT_TRUE(Admitted("ATTR_VALUE_CONTROLLER_NAME_PERVAN_143"));
    // Named, but left off the list.
    EXPECT_FALSE(Admitted("ATTR_VALUE_CONTROLLER_NAME_OEM1_001"));
    EXPECT_FALSE(Admitted("ATTR_VALUE_CONTROLLER_NAME_TRASKEN_022"));
    EXPECT_FALSE(Admitted("ATTR_VALUE_CONTROLLER_NAME_GRELL_001"));
    // Names compare byte for byte.
    for (const char* near :
         {"attr_value_controller_name_pervan_001", "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001 ", ""}) {
        // Asked of the mask directly, since Admitted would first resolve the text. The three cases
        // are a change of letter case, a trailing space and an empty name.
        SCOPED_TRACE(near);
        EXPECT_FALSE(IsControllerNameAllowed(near));
    }
}

// Needs neither a root nor the mask, hence a plain TEST under another suite name; GoogleTest does
// not let TEST and TEST_F share one. A listed name that the identification never gives would match
// no controller, so each must come from the identity table or its companion rows.
TEST(SupportedControllerNames, EveryNameIsOneTheControllerIdentificationGives) {
    std::set<std::string> identified;
    for (const std::string& name : ControllerIdentityTable::OfferedNames()) identified.insert(name);
    const ControllerCompanion* rows = ControllerIdentityTable::CompanionRows();
    for (std::size_t i = 0; i < ControllerIdentityTable::kCompanionRows; ++i)
        identified.insert(rows[i].name);
    for (const std::string& name : KVTCOMMON::SupportedControllerNames())
        EXPECT_TRUE(identified.count(name)) << name;
    EXPECT_EQ(343u, std::set<std::string>(KVTCOMMON::SupportedControllerNames().begin(),
                                          KVTCOMMON::SupportedControllerNames().end())
                        .size());
}

TEST_F(SupportedControllers, ASecondCallRebuildsTheSameMask) {
    KVTCOMMON::RegisterSupportedControllers(root_);
    // Taken before the second call, to have the earlier names to compare with.
    const Common::StringList first = AllowedControllerMask::GetNames();
    KVTCOMMON::RegisterSupportedControllers(root_);
    ASSERT_EQ(2u, StandInAllowedControllers::Runs().size());
    EXPECT_EQ(StandInAllowedControllers::Runs()[0].entries,
              StandInAllowedControllers::Runs()[1].entries);
    EXPECT_EQ(ATTR_VALUE_MASK_TYPE_ENABLED, AllowedControllerMask::GetMaskType());
    // Equal size and the membership loop work together: the loop alone would accept a mask that
    // had grown, the size alone one with other names.
    EXPECT_EQ(first.Size(), AllowedControllerMask::GetNames().Size());
    for (const std::string& name : first) EXPECT_TRUE(IsControllerNameAllowed(name)) << name;
    // The root's own operation never took the entries.
    EXPECT_EQ(0u,
              root_->GetOperation(OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY)->ArgumentCount());
}

TEST_F(SupportedControllers, ARootWithoutTheOperationLeavesTheMaskAsItWas) {
    // Starts from a mask that differs from both the reset state and the registered one, so either
    // a reset or an enabled list would show.
    AllowedControllerMask::Set(ATTR_VALUE_MASK_TYPE_DISABLED, {"ATTR_VALUE_CONTROLLER_NAME_X"});
    auto bare = Make<BareRoot>(ATTR_VALUE_TYPE_MOD_ROOT, "MR:bare");
    bare->CreateOperations();
    KVTCOMMON::RegisterSupportedControllers(bare);
    // A null root is accepted and has no effect, just like a root that lacks the operation.
    KVTCOMMON::RegisterSupportedControllers(Common::shared_ptr<Core::Device>());
    EXPECT_TRUE(StandInAllowedControllers::Runs().empty());
    EXPECT_EQ(ATTR_VALUE_MASK_TYPE_DISABLED, AllowedControllerMask::GetMaskType());
    // A disabled mask works the other way round from an enabled one: the name it holds is refused
    // and others are admitted.
    EXPECT_FALSE(IsControllerNameAllowed("ATTR_VALUE_CONTROLLER_NAME_X"));
    EXPECT_TRUE(IsControllerNameAllowed("ATTR_VALUE_CONTROLLER_NAME_OEM1_001"));
}

}  // namespace
