// Settings kept in the system ROM's variables: availability with and without ROM access, the
// controller moved first in the boot order, the device that boots first, and the split read cache
// byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "SYSMOD/core/src/rom/SystemMemory.h"
#include "SYSMOD/core/src/rom/SystemRomBootTable.h"
#include "SettingsTestSupport.h"

namespace {

using configtest::Set;
using RomStore = Interface::SysMod::ScopedTestVariableStore;

// Puts the process-wide switches and the boot table back whatever a test did.
class SystemRomSettings : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        Operations::WriteSetCapabilityMask::Offline.store(false);
        Interface::SysMod::SetEVAccessSupportedForTest(false);
        SystemRomBootTable::ResetState();
    }
    // Performs a new operation of type Op on the controller with the split-read-cache value, if
    // any.
    template <class Op>
    Core::OperationReturn Run(const char* value = nullptr) {
        Common::shared_ptr<Core::DeviceOperation> op(new Op());
        if (value)
            op->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_ZKHRAC,
                             Core::AttributeValue(value));
        return tree.controller->PerformOperation(op);
    }
    configtest::Tree tree;
};

TEST_F(SystemRomSettings, FiltersWithoutRomAccess) {
    Set(tree.controller,
        {{ATTR_NAME_SLOT, "5"}, {ATTR_NAME_HAS_SPLITCACHE, "ATTR_VALUE_HAS_SPLITCACHE_TRUE"}});
    Operations::WriteSetBootController boot;
    Operations::WriteSetSplitReadCache cache;
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_OFFLINE,
              configtest::Reason(boot.pFilterImpl()->Apply(tree.controller)));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_OFFLINE,
              configtest::Reason(cache.pFilterImpl()->Apply(tree.controller)));
    Operations::WriteSetCapabilityMask::Offline.store(true);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
              configtest::Reason(boot.pFilterImpl()->Apply(tree.controller)));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
              configtest::Reason(cache.pFilterImpl()->Apply(tree.controller)));
    // Nothing is written through the stub interface.
    EXPECT_FALSE(Interface::SysMod::WriteEV("ZKHRRAC", "\x02", 1));
    // The split read cache is offered on controllers that have one only.
    Set(tree.controller, {{ATTR_NAME_HAS_SPLITCACHE, ""}});
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(cache.pFilterImpl()->Apply(tree.controller)));
}

TEST_F(SystemRomSettings, SplitReadCacheWritesItsByte) {
    Interface::SysMod::SetEVAccessSupportedForTest(true);
    RomStore store(RomStore::Variables{{"ZKHRRAC", {0}}});
    EXPECT_TRUE(Run<Operations::WriteSetSplitReadCache>(ATTR_VALUE_ZKHRAC_128MB).IsSuccess());
    EXPECT_EQ(std::vector<std::uint8_t>{2}, store.Get("ZKHRRAC"));

    // An unknown value and a missing one write nothing.
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
              Run<Operations::WriteSetSplitReadCache>("ATTR_VALUE_ZKHRAC_256MB")
                  .GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
              Run<Operations::WriteSetSplitReadCache>().GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(std::vector<std::uint8_t>{2}, store.Get("ZKHRRAC"));
}

TEST_F(SystemRomSettings, AMissingControllerIsAppendedAndMovedFirst) {
    Interface::SysMod::SetEVAccessSupportedForTest(true);
    Operations::WriteSetCapabilityMask::Offline.store(true);
    const std::vector<std::uint8_t> other = {0x00, 0x00, 0x0E, 0x11, 0x02, 0x01, 0x00, 0x00};
    RomStore store(RomStore::Variables{{"ZKHORD", other}});
    // A slot with trailing text reads as its leading digits.
    Set(tree.controller, {{ATTR_NAME_SLOT, "5 (embedded)"},
                          {ATTR_NAME_SUBSYSTEM_ID, "4660"},
                          {ATTR_NAME_PCI_BUS, "3"},
                          {ATTR_NAME_PCI_FUNCTION, "0"}});
    Operations::WriteSetBootController op;
    EXPECT_EQ("available", configtest::Reason(op.pFilterImpl()->Apply(tree.controller)));
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS,
              Run<Operations::WriteSetBootController>().GetAttributeString(ATTR_NAME_STATUS));
    const std::vector<std::uint8_t> order = store.Get("ZKHORD");
    ASSERT_EQ(16u, order.size());
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x00, 0x12, 0x34, 0x05}),
              std::vector<std::uint8_t>(order.begin(), order.begin() + 5));
    EXPECT_EQ(other, std::vector<std::uint8_t>(order.begin() + 8, order.end()));
}

// The boot device order against a simulated machine's ROM image (diskette, optical drive, hard
// drive, USB key, network boot) and a test store for its order.
class BootDeviceOrder : public settingstest::SettingsOnMachine {
protected:
    void SetUp() override {
        StartWith();
        SystemRomBootTable::ResetState();
        Interface::SysMod::SetEVAccessSupportedForTest(true);
    }
    void TearDown() override {
        Operations::WriteSetCapabilityMask::ExperimentalFeaturesEnabled.store(false);
        Interface::SysMod::SetEVAccessSupportedForTest(false);
        SystemRomBootTable::ResetState();
        settingstest::SettingsOnMachine::TearDown();
    }
    // The instances of the capability in order, the current one marked with "*".
    static std::string Choices(const Common::shared_ptr<Core::Capability>& root) {
        std::string text;
        for (auto c = root->ChildrenBegin(); c != root->ChildrenEnd(); ++c)
            for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i) {
                std::string name = (*i)->GetAttributeString(ATTR_NAME_BOOT_DEVICE_ORDER);
                name.erase(0, std::string("ATTR_VALUE_BOOT_DEVICE_ORDER_").size());
                text += name + ((*i)->HasAttribute(ATTR_NAME_CURRENT_VALUE) ? "* " : " ");
            }
        return text;
    }
};

TEST_F(BootDeviceOrder, TheChosenDeviceMovesFirstInTheStoredOrder) {
    RomStore store(RomStore::Variables{{"ZKHIPL", {0, 1, 2, 3, 4}}});
    Operations::WriteSetBootDevice op;
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
              configtest::Reason(op.pFilterImpl()->Apply(root_)));
    Operations::WriteSetCapabilityMask::ExperimentalFeaturesEnabled.store(true);
    EXPECT_EQ("available", configtest::Reason(op.pFilterImpl()->Apply(root_)));
    EXPECT_EQ("FLOPPY* CDROM HD USB PXE ", Choices(op.GetCapability(root_)));

    EXPECT_TRUE(Perform(New<Operations::WriteSetBootDevice>(),
                        {{ATTR_NAME_BOOT_DEVICE_ORDER, "ATTR_VALUE_BOOT_DEVICE_ORDER_HD"}}, root_)
                    .IsSuccess());
    EXPECT_EQ((std::vector<std::uint8_t>{2, 0, 1, 3, 4}), store.Get("ZKHIPL"));
    EXPECT_EQ("HD* FLOPPY CDROM USB PXE ", Choices(op.GetCapability(root_)));

    // A name no entry has, and a missing one, leave the order as it is.
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE,
              Perform(New<Operations::WriteSetBootDevice>(),
                      {{ATTR_NAME_BOOT_DEVICE_ORDER, "ATTR_VALUE_BOOT_DEVICE_ORDER_TAPE"}}, root_)
                  .GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_MISSING) + " ",
              Status(Perform(New<Operations::WriteSetBootDevice>(), {}, root_)));
    EXPECT_EQ((std::vector<std::uint8_t>{2, 0, 1, 3, 4}), store.Get("ZKHIPL"));
    EXPECT_EQ("", Sent());
}

}  // namespace
