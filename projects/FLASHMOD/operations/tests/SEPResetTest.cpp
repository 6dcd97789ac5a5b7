// The SEP reset: its precondition (adapter, controller state, the SEP's product and revision, the
// controller's firmware) on hand-built devices, and the one command it sends on the simulator.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FLASHMOD/operations/src/sep/SEPFlashProducts.h"
#include "FLASHMOD/operations/src/sep/WriteFlashSEPFirmware.h"
#include "FLASHMOD/operations/src/sep/WriteResetSEP.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSEP.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

std::string ResetVerdict(const Core::DevicePtr& device) {
    const Core::FilterReturn answer = Operations::WriteResetSEP().pFilterImpl()->Apply(device);
    return answer.IsAvailable() ? "available"
                                : answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
}

TEST(SEPReset, OfferedForDeferredActivationProductsBehindCapableFirmware) {
    const Core::DevicePtr root = Schema::ModRoot::Create();
    const Core::DevicePtr controller(new Schema::ArrayController("", 32, 128, "ctl"));
    root->ReceiveDevice(controller);
    const Core::DevicePtr sep(new Schema::SEP("", false, "sep"));
    controller->ReceiveDevice(sep);
    const Core::DevicePtr hba(new Schema::HostBusAdapter(""));
    root->ReceiveDevice(hba);
    const Core::DevicePtr hbaSep(new Schema::SEP("", true, "5000000000000001"));
    hba->ReceiveDevice(hbaSep);

    using Pairs = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Pairs controller;  // after status OK, family PERVAN
        Pairs sep;         // after no product identifier and revision "1.00"
        bool anySep;
        const char* behindController;
        const char* behindAdapter;
    };
    const char* kCannot = ATTR_VALUE_UNAVAILABLE_REASON_SEP_CANNOT_BE_RESET;
    const char* kUpgrade = ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE;
    const char* kBelow = ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION;
    const Case cases[] = {
        {"generic product", {}, {}, true, "available", "available"},
        {"unknown product, switch off", {}, {}, false, kCannot, kCannot},
        {"mode 7 product",
         {},
         {{ATTR_NAME_PRODUCT_ID, "ZK EXP-M7       "}},
         true,
         kCannot,
         kCannot},
        {"below its minimum",
         {},
         {{ATTR_NAME_PRODUCT_ID, "ZK BP-S12A      "}, {ATTR_NAME_FIRMWARE_REVISION, "1.10"}},
         true,
         kBelow,
         kBelow},
        {"at its minimum",
         {},
         {{ATTR_NAME_PRODUCT_ID, "ZK BP-S12A      "}, {ATTR_NAME_FIRMWARE_REVISION, "1.2"}},
         true,
         "available",
         "available"},
        {"family below its version",
         {{ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR},
          {ATTR_NAME_FIRMWARE_VERSION, "1.53"}},
         {},
         true,
         kUpgrade,
         "available"},
        {"family at its version",
         {{ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR},
          {ATTR_NAME_FIRMWARE_VERSION, "1.54"}},
         {},
         true,
         "available",
         "available"},
        {"no family",
         {{ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ""}},
         {},
         true,
         kUpgrade,
         "available"},
        {"a model row of the flash allows no reset",
         {{ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_DOSKER_002"},
          {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER},
          {ATTR_NAME_FIRMWARE_VERSION, "2.49"}},
         {},
         true,
         kUpgrade,
         "available"},
        {"activation pending",
         {{ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING}},
         {},
         true,
         ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE,
         "available"},
        {"controller not OK",
         {{ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_FAILED"}},
         {},
         true,
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK,
         "available"},
    };
    const auto apply = [](const Core::DevicePtr& device, const Pairs& pairs) {
        for (const auto& [name, value] : pairs) {
            if (value.empty())
                device->RemoveAttribute(name);
            else
                device->SetAttributeFromString(name, value);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Operations::WriteSetCapabilityMask::AnySepFlash = c.anySep;
        for (const char* name :
             {ATTR_NAME_OFA_STATUS, ATTR_NAME_FIRMWARE_VERSION, ATTR_NAME_CONTROLLER_NAME})
            controller->RemoveAttribute(name);
        controller->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
        controller->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                           ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN);
        apply(controller, c.controller);
        for (const Core::DevicePtr& s : {sep, hbaSep}) {
            s->RemoveAttribute(ATTR_NAME_PRODUCT_ID);
            s->SetAttributeFromString(ATTR_NAME_FIRMWARE_REVISION, "1.00");
            apply(s, c.sep);
        }
        EXPECT_EQ(c.behindController, ResetVerdict(sep));
        EXPECT_EQ(c.behindAdapter, ResetVerdict(hbaSep));
    }
    Operations::WriteSetCapabilityMask::AnySepFlash = true;
}

}  // namespace

namespace {

std::string FlashVerdict(const Core::DevicePtr& device) {
    const Core::FilterReturn answer =
        Operations::WriteFlashSEPFirmware().pFilterImpl()->Apply(device);
    return answer.IsAvailable() ? "available"
                                : answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
}

// The SEP flash's precondition on a SEP and on its controller or adapter.
TEST(SEPFlashFilter, FollowsTheProductTheRevisionAndTheControllerFirmware) {
    const Core::DevicePtr root = Schema::ModRoot::Create();
    const Core::DevicePtr controller(new Schema::ArrayController("", 32, 128, "ctl"));
    root->ReceiveDevice(controller);
    const Core::DevicePtr sep(new Schema::SEP("", false, "sep"));
    controller->ReceiveDevice(sep);
    const Core::DevicePtr hba(new Schema::HostBusAdapter(""));
    root->ReceiveDevice(hba);
    const Core::DevicePtr hbaSep(new Schema::SEP("", true, "5000000000000001"));
    hba->ReceiveDevice(hbaSep);

    using Pairs = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Pairs controller;  // after status OK, family PERVAN
        Pairs sep;         // after no product identifier, revision "1.00"
        bool anySep;
        const char* onSep;
        const char* onController;
    };
    const char* kUpgrade = ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE;
    const char* kBelow = ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION;
    const Case cases[] = {
        {"unknown product, switch on: generic", {}, {}, true, "available", "available"},
        {"unknown product, switch off",
         {},
         {},
         false,
         ATTR_VALUE_UNAVAILABLE_REASON_SEP_NOT_FLASHABLE,
         kBelow},
        {"below its minimum",
         {},
         {{ATTR_NAME_PRODUCT_ID, "ZK EXP-M7       "}, {ATTR_NAME_FIRMWARE_REVISION, "0.90"}},
         true,
         kBelow,
         kBelow},
        {"MIRTOK at 1.53",
         {{ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK},
          {ATTR_NAME_FIRMWARE_VERSION, "1.53"}},
         {},
         true,
         kUpgrade,
         kUpgrade},
        {"MIRTOK at 1.54",
         {{ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK},
          {ATTR_NAME_FIRMWARE_VERSION, "1.54"}},
         {},
         true,
         "available",
         "available"},
        {"model 001 at 1.71",
         {{ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_DOSKER_001"},
          {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER},
          {ATTR_NAME_FIRMWARE_VERSION, "1.71"}},
         {},
         true,
         kUpgrade,
         kUpgrade},
        {"model 001 at 1.72",
         {{ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_DOSKER_001"},
          {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER},
          {ATTR_NAME_FIRMWARE_VERSION, "1.72"}},
         {},
         true,
         "available",
         "available"},
        {"model 002 at 2.48",
         {{ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_DOSKER_002"},
          {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER},
          {ATTR_NAME_FIRMWARE_VERSION, "2.48"}},
         {},
         true,
         kUpgrade,
         kUpgrade},
        {"model 002 at 2.49",
         {{ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_DOSKER_002"},
          {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER},
          {ATTR_NAME_FIRMWARE_VERSION, "2.49"}},
         {},
         true,
         "available",
         "available"},
        {"activation pending",
         {{ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING}},
         {},
         true,
         ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE,
         ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Operations::WriteSetCapabilityMask::AnySepFlash = c.anySep;
        for (const char* name :
             {ATTR_NAME_OFA_STATUS, ATTR_NAME_FIRMWARE_VERSION, ATTR_NAME_CONTROLLER_NAME})
            controller->RemoveAttribute(name);
        controller->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
        controller->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                           ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN);
        for (const auto& [name, value] : c.controller)
            controller->SetAttributeFromString(name, value);
        sep->RemoveAttribute(ATTR_NAME_PRODUCT_ID);
        sep->SetAttributeFromString(ATTR_NAME_FIRMWARE_REVISION, "1.00");
        for (const auto& [name, value] : c.sep) sep->SetAttributeFromString(name, value);
        EXPECT_EQ(c.onSep, FlashVerdict(sep));
        EXPECT_EQ(c.onController, FlashVerdict(controller));
    }
    Operations::WriteSetCapabilityMask::AnySepFlash = true;
    // Only a CSMI adapter's SEPs; no controller firmware behind one.
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, FlashVerdict(hbaSep));
    hba->SetAttributeFromString(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA);
    EXPECT_EQ("available", FlashVerdict(hbaSep));
    EXPECT_EQ("available", FlashVerdict(hba));
}

}  // namespace

namespace {

class SEPResetOnMachine : public flashtest::FlashOnMachine {
protected:
    void SetUp() override { sep_ = StartWithSep(); }

    Core::DevicePtr sep_;
};

TEST_F(SEPResetOnMachine, SendsOneActivationAndReturns) {
    ASSERT_TRUE(sep_);
    const Core::DevicePtr sep = sep_;
    Operations::WriteResetSEP operation;
    mark_ = machine_->Log().Mark();
    const Core::OperationReturn result = operation.visit(static_cast<Schema::SEP&>(*sep));
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    std::string sent;
    for (const sim::CommandRecord& r : machine_->Log().Since(mark_))
        if (!r.cdb.empty())
            for (std::size_t i = 0; i < r.cdb.size() && i < 10; ++i)
                sent += (i ? " " : "") + std::to_string(r.cdb[i]);
    EXPECT_EQ("59 15 0 0 0 0 0 0 0 0", sent);
}

}  // namespace
