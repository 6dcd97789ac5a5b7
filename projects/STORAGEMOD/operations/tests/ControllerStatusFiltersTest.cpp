// The controller-status filters on a device below a controller whose attributes the test sets:
// each filter's answer, reason and comment; the pending activation that only a filter built for it
// refuses; chains that report their first refusal; and the filters the discoveries use.

#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/discovery/DiscoverArray.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverLogicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverMirrorGroup.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverParityGroup.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/tests/StorageTestSupport.h"

namespace {

constexpr char kStatusComment[] = "Controller attr ATTR_NAME_STATUS is not OK";
constexpr char kOfaComment[] =
    "The controller is performing Online Firmware Activation or delay <= 1 minute, config "
    "changes are disabled.";
constexpr char kHbaComment[] =
    "Controller is in HBA mode, or scheduled to be in HBA mode after the next reboot";
constexpr char kPortsComment[] =
    "The controller has connected physical drives with mismatched port modes.";

// "available", or the reason and the comment of a refusal.
std::string Answer(const Core::FilterReturn& answer) {
    if (answer.IsAvailable()) {
        EXPECT_FALSE(answer.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON));
        return "available";
    }
    return answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON) + " / " +
           answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT);
}
std::string Refused(const char* reason, const char* comment) {
    return std::string(reason) + " / " + comment;
}

class StatusFilters : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = Schema::ModRoot::Create();
        controller_ = storagetest::MakeDevice(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "ctl");
        root_->ReceiveDevice(controller_);
        array_ = storagetest::MakeDevice(ATTR_VALUE_TYPE_ARRAY, "0");
        controller_->ReceiveDevice(array_);
        for (const char* key : {"1", "2"}) {
            drives_.push_back(storagetest::MakeDevice(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, key));
            controller_->ReceiveDevice(drives_.back());
        }
    }
    // The controller's attributes: name=value pairs, each replacing all earlier ones of the test.
    void Controller(std::initializer_list<std::pair<const char*, const char*>> attributes) {
        for (const char* name : {ATTR_NAME_STATUS, ATTR_NAME_OFA_STATUS, ATTR_NAME_CONTROLLER_MODE,
                                 ATTR_NAME_HBA_MODE_ENABLED, ATTR_NAME_HBA_MIXED_MODE_SUPPORTED})
            controller_->RemoveAttribute(name);
        for (const auto& [name, value] : attributes)
            controller_->SetAttributeFromString(name, value);
    }
    std::string Apply(Core::Filter& filter) { return Answer(filter.Apply(array_)); }

    Core::DevicePtr root_, controller_, array_;
    std::vector<Core::DevicePtr> drives_;
};

TEST_F(StatusFilters, ControllerStatusMustBeOk) {
    FilterControllerStatusNoEncryptionLockoutCheck filter;
    const std::string refused =
        Refused(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK, kStatusComment);
    Controller({});
    EXPECT_EQ(refused, Apply(filter)) << "no status";
    Controller({{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_OK}});
    EXPECT_EQ(refused, Apply(filter));
    Controller({{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
    EXPECT_EQ("available", Apply(filter));
    EXPECT_EQ("available", Answer(filter.Apply(controller_))) << "the controller itself";
    // A device without any controller above it cannot be OK.
    EXPECT_EQ(refused, Answer(filter.Apply(storagetest::MakeDevice(ATTR_VALUE_TYPE_ARRAY))));
}

TEST_F(StatusFilters, OnlineFirmwareActivationBlocksWhileRunningAndWhenPendingIfAsked) {
    FilterOFAStatus discovery(0);
    FilterOFAStatus configuration(1);
    const std::string refused = Refused(ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE, kOfaComment);
    struct Case {
        const char* state;  // null: no attribute
        bool discoveryBlocked, configurationBlocked;
    };
    const Case cases[] = {
        {nullptr, false, false},
        {ATTR_VALUE_OFA_STATUS_NOT_RUNNING, false, false},
        {ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED, false, false},
        {ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_ABORTED, false, false},
        {ATTR_VALUE_OFA_STATUS_NOT_ENABLED, false, false},
        {ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING, false, false},
        {ATTR_VALUE_OFA_STATUS_INITIATE_PENDING, false, true},
        {"ATTR_VALUE_OFA_STATUS_ACTIVATING", true, true},
        {"a state this list does not know", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state ? c.state : "absent");
        if (c.state)
            Controller({{ATTR_NAME_OFA_STATUS, c.state}});
        else
            Controller({});
        EXPECT_EQ(c.discoveryBlocked ? refused : "available", Apply(discovery));
        EXPECT_EQ(c.configurationBlocked ? refused : "available", Apply(configuration));
    }
    // No controller: nothing can be activating.
    EXPECT_EQ("available",
              Answer(configuration.Apply(storagetest::MakeDevice(ATTR_VALUE_TYPE_ARRAY))));
}

TEST_F(StatusFilters, HbaModeAndMismatchedPortsOfLiveDrives) {
    FilterControllerStatusHBAMode filter;
    const std::string hba =
        Refused(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE, kHbaComment);
    const std::string ports =
        Refused(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_HAS_MISMATCHED_PORTS, kPortsComment);
    constexpr char kMixedSupported[] = "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE";
    drives_[0]->SetAttributeFromString(ATTR_NAME_DRIVE_PORTS_MATCH,
                                       "ATTR_VALUE_DRIVE_PORTS_MATCH_FALSE");

    Controller({{ATTR_NAME_CONTROLLER_MODE, "ATTR_VALUE_CONTROLLER_MODE_RAID"}});
    EXPECT_EQ("available", Apply(filter)) << "mismatches count only with mixed mode";
    Controller({{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}});
    EXPECT_EQ(hba, Apply(filter));
    Controller({{ATTR_NAME_CONTROLLER_MODE, "ATTR_VALUE_CONTROLLER_MODE_RAID"},
                {ATTR_NAME_HBA_MODE_ENABLED, "ATTR_VALUE_HBA_MODE_ENABLED_TRUE"}});
    EXPECT_EQ(hba, Apply(filter)) << "scheduled for the next reboot";
    Controller({{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA},
                {ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, kMixedSupported}});
    EXPECT_EQ(hba, Apply(filter)) << "HBA mode wins over the ports";
    Controller({{ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, kMixedSupported}});
    EXPECT_EQ(ports, Apply(filter));
    // The only mismatched drive has failed; a drive without the attribute matches.
    drives_[0]->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED);
    EXPECT_EQ("available", Apply(filter));
    drives_[1]->SetAttributeFromString(ATTR_NAME_DRIVE_PORTS_MATCH,
                                       "ATTR_VALUE_DRIVE_PORTS_MATCH_FALSE");
    EXPECT_EQ(ports, Apply(filter));
}

TEST_F(StatusFilters, ChainsReportTheirFirstRefusal) {
    DiscoverArrayFilter arrays;
    const std::string status =
        Refused(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK, kStatusComment);
    const std::string ofa = Refused(ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE, kOfaComment);
    const std::string hba =
        Refused(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE, kHbaComment);
    Controller({{ATTR_NAME_OFA_STATUS, "ATTR_VALUE_OFA_STATUS_ACTIVATING"},
                {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}});
    EXPECT_EQ(status, Apply(arrays));
    Controller({{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                {ATTR_NAME_OFA_STATUS, "ATTR_VALUE_OFA_STATUS_ACTIVATING"},
                {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}});
    EXPECT_EQ(ofa, Apply(arrays));
    Controller({{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                {ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING},
                {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}});
    EXPECT_EQ(hba, Apply(arrays)) << "a pending activation lets array discovery on";
    Controller({{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                {ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING}});
    EXPECT_EQ("available", Apply(arrays));

    // The discoveries' own filters.
    struct Case {
        std::unique_ptr<Core::DeviceOperation> operation;
        const char* whileActivating;
    };
    Case cases[] = {
        {std::make_unique<Operations::DiscoverArray>(), ofa.c_str()},
        {std::make_unique<Operations::DiscoverLogicalDrive>(), ofa.c_str()},
        {std::make_unique<Operations::DiscoverParityGroup>(), ofa.c_str()},
        {std::make_unique<Operations::DiscoverMirrorGroup>(), "available"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.operation->GetName());
        Controller({{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                    {ATTR_NAME_OFA_STATUS, "ATTR_VALUE_OFA_STATUS_ACTIVATING"}});
        EXPECT_EQ(c.whileActivating, Apply(*c.operation->pFilterImpl()));
        Controller({{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                    {ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING}});
        EXPECT_EQ("available", Apply(*c.operation->pFilterImpl()));
    }
    DiscoverExternalArrayControllerFilter external;
    Controller({{ATTR_NAME_OFA_STATUS, "ATTR_VALUE_OFA_STATUS_ACTIVATING"}});
    EXPECT_EQ(ofa, Apply(external)) << "the controller's status plays no part";
}

}  // namespace
