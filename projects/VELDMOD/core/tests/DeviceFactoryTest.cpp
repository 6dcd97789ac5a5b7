#include <string>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/tests/StubTree.h"

namespace {

using stubtree::Hardware;

// The process has one factory root, so this is the only test that creates it.
TEST(DeviceFactory, TheFirstCallerGetsADiscoveredRootAndLaterCallersTheSameOne) {
    stubtree::RegisterStubOperations();
    Hardware::Get().Clear();
    stubtree::ScriptControllers(1, 2);

    Common::shared_ptr<Core::Device> root = Core::DeviceFactory().CreateRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(ATTR_VALUE_TYPE_MOD_ROOT, root->GetAttributeString(ATTR_NAME_TYPE));
    EXPECT_TRUE(dynamic_cast<Schema::ModRoot*>(root.Get()));
    EXPECT_TRUE(stubtree::FindKey(root, "c0d1")) << "discovery ran inside the first call";
    int discoveries = 0;
    for (const std::string& event : Hardware::Get().TakeEvents())
        discoveries += event.rfind("OPERATION_STUB_DISCOVER_ROOT@", 0) == 0;
    EXPECT_EQ(1, discoveries);

    Hardware::Get().SetChildren("", {});
    Common::shared_ptr<Core::Device> again = Core::DeviceFactory().CreateRoot();
    EXPECT_EQ(root.Get(), again.Get());
    EXPECT_TRUE(Hardware::Get().TakeEvents().empty()) << "later calls only copy the handle";
    EXPECT_TRUE(stubtree::FindKey(again, "c0"));
    Hardware::Get().Clear();
}

}  // namespace
