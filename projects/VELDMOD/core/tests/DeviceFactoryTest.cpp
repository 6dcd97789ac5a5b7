#include <string>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/tests/StubTree.h"
#include "tests/support/FreshProcess.h"

namespace {

using stubtree::Hardware;

int TakeRootDiscoveries() {
    int discoveries = 0;
    for (const std::string& event : Hardware::Get().TakeEvents())
        discoveries += event.rfind("OPERATION_STUB_DISCOVER_ROOT@", 0) == 0;
    return discoveries;
}

// The process has one factory root, so this is the only test that creates it in the test
// program's own process.
TEST(DeviceFactory, TheFirstCallerGetsADiscoveredRootAndLaterCallersTheSameOne) {
    stubtree::RegisterStubOperations();
    Hardware::Get().Clear();
    stubtree::ScriptControllers(1, 2);

    Common::shared_ptr<Core::Device> root = Core::DeviceFactory().CreateRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(ATTR_VALUE_TYPE_MOD_ROOT, root->GetAttributeString(ATTR_NAME_TYPE));
    EXPECT_TRUE(dynamic_cast<Schema::ModRoot*>(root.Get()));
    EXPECT_TRUE(stubtree::FindKey(root, "c0d1")) << "discovery ran inside the first call";
    EXPECT_EQ(1, TakeRootDiscoveries());

    Hardware::Get().SetChildren("", {});
    Common::shared_ptr<Core::Device> again = Core::DeviceFactory().CreateRoot();
    EXPECT_EQ(root.Get(), again.Get());
    EXPECT_TRUE(Hardware::Get().TakeEvents().empty()) << "later calls only copy the handle";
    EXPECT_TRUE(stubtree::FindKey(again, "c0"));
    Hardware::Get().Clear();
}

// A caller that discovers what it needs in a copy of its own takes the root undiscovered; the
// first caller that needs the whole tree has it discovered then, once.
TEST(DeviceFactory, ARefreshedRootIsDiscoveredByTheFirstCallThatNeedsTheWholeTree) {
    kvt::test::InFreshProcess([] {
        stubtree::RegisterStubOperations();
        Hardware::Get().Clear();
        stubtree::ScriptControllers(1, 2);

        const Common::shared_ptr<Core::Device> bare = Core::DeviceFactory().CreateRefreshedRoot();
        ASSERT_TRUE(bare);
        EXPECT_EQ(ATTR_VALUE_TYPE_MOD_ROOT, bare->GetAttributeString(ATTR_NAME_TYPE));
        EXPECT_FALSE(stubtree::FindKey(bare, "c0")) << "nothing discovered";
        EXPECT_EQ(0, TakeRootDiscoveries());
        EXPECT_EQ(bare.Get(), Core::DeviceFactory().CreateRefreshedRoot().Get());

        const Common::shared_ptr<Core::Device> whole = Core::DeviceFactory().CreateRoot();
        EXPECT_EQ(bare.Get(), whole.Get());
        EXPECT_TRUE(stubtree::FindKey(whole, "c0d1"));
        EXPECT_EQ(1, TakeRootDiscoveries());

        EXPECT_EQ(whole.Get(), Core::DeviceFactory().CreateRoot().Get());
        EXPECT_EQ(whole.Get(), Core::DeviceFactory().CreateRefreshedRoot().Get());
        EXPECT_EQ(0, TakeRootDiscoveries()) << "discovered once";
        EXPECT_TRUE(stubtree::FindKey(whole, "c0d1"));
    });
}

}  // namespace
