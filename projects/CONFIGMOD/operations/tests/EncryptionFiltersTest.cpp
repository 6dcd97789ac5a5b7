/*
 * Checks the filters that decide whether encryption operations are offered on a controller, and
 * the login store behind them. Most tests build a small device tree, set attributes by hand, apply
 * a filter and compare its answer, either whole as reason, explanation and remedy or by its reason
 * alone. Logins live outside the Encryption objects, so an engine built later for the same
 * controller finds them; the fixtures therefore empty the store before and after each test. Time
 * comes from a fake clock, which lets the login limit be tested to the second. The last fixture
 * runs the role check against a simulated machine instead of a bare tree.
 */
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "ConfigTestSupport.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Services.h"

namespace {

using configtest::Attributes;
using configtest::Reason;
using configtest::Set;
using configtest::Tree;
using configtest::Verdict;

// A controller set up for encryption with a crypto-officer password, on a fake clock.
class EncryptionFilters : public ::testing::Test {
protected:
    // The attributes set here let a filter get past its support and password tests, so the login
    // is the next thing it asks about. The unique id is needed because RememberLogin refuses a
    // controller without one.
    void SetUp() override {
        Encryption::ForgetAllLogins();
        Set(tree_.controller,
            {{ATTR_NAME_UNIQUE_ID, "ctl-1"},
             {ATTR_NAME_ENCRYPTION_SUPPORTED, ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE},
             {ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
              ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE}});
    }
    void TearDown() override { Encryption::ForgetAllLogins(); }

    Schema::ArrayController& Controller() {
        return static_cast<Schema::ArrayController&>(*tree_.controller);
    }
    // The role is remembered through a temporary Encryption object, which shows that the record
    // outlives the object that made it. A failed ASSERT_TRUE leaves this helper only; the calling
    // test carries on.
    void LogIn(std::uint32_t role) {
        std::string password = "Secret#123";
        ASSERT_TRUE(Encryption(&Controller()).RememberLogin(role, password));
        EXPECT_TRUE(password.empty()) << "the caller's copy is wiped";
    }

    // The clock is declared before the services that hold its address, so it is built first and
    // destroyed last.
    Platform::FakeClock clock_;
    Platform::ScopedServices services_{Platform::ServiceSet{nullptr, &clock_}};
    Tree tree_;
};

// Pins the edge of the login period: 1199 seconds after the login it is still current, and at 1199
// + 1 = 1200 it has expired. Before any login the same filter gives a different reason, so the two
// cases can be told apart.
TEST_F(EncryptionFilters, TheLoginStaysCurrentFor1200Seconds) {
    FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn filter;
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NEEDS_LOGIN | There is no encryption user "
        "logged in on this controller | Log in to the controller",
        Verdict(filter.Apply(tree_.controller)));

    LogIn(Encryption::kCryptoOfficer);
    // The login is also written to the tree as an attribute; it goes from the crypto value to the
    // timeout value and is removed by the logout.
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO,
              tree_.controller->GetAttributeString(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
    clock_.Advance(std::chrono::seconds(1199));
    EXPECT_EQ("available", Verdict(filter.Apply(tree_.controller)));
    clock_.Advance(std::chrono::seconds(1));
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT | There is an encryption "
        "user logged in on this controller but the login has timed out | Log in to the "
        "controller",
        Verdict(filter.Apply(tree_.controller)));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_TIMEOUT,
              tree_.controller->GetAttributeString(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
    // An expired login is still remembered; a logout forgets it.
    Encryption engine(&Controller());
    // IsLoggedIn does not look at the age of the login, so it is still true here although the
    // filter has just reported a timeout.
    EXPECT_TRUE(engine.IsLoggedIn());
    EXPECT_TRUE(engine.Logout());
    EXPECT_FALSE(engine.IsLoggedIn());
    EXPECT_FALSE(tree_.controller->HasAttribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
}

TEST_F(EncryptionFilters, OneRoleAtATimeAndNoLoginWithoutAControllerId) {
    LogIn(Encryption::kCryptoOfficer);
    // The second login replaces the first, because the store keeps one role for each controller.
    LogIn(Encryption::kUser);
    Encryption engine(&Controller());
    EXPECT_TRUE(engine.IsRoleLoggedIn(Encryption::kUser));
    EXPECT_FALSE(engine.IsRoleLoggedIn(Encryption::kCryptoOfficer));
    std::string password = "Secret#123";
    // The roles are 0 for the crypto officer and 1 for the user, so 2 is the first number out of
    // range.
    EXPECT_FALSE(engine.RememberLogin(2, password));

    Tree other;
    // With no unique id there is nothing to file the login under: RememberLogin returns false and
    // no record is left behind.
    other.controller->RemoveAttribute(ATTR_NAME_UNIQUE_ID);
    std::string again = "Secret#123";
    Encryption anonymous(&static_cast<Schema::ArrayController&>(*other.controller));
    EXPECT_FALSE(anonymous.RememberLogin(Encryption::kCryptoOfficer, again));
    EXPECT_FALSE(anonymous.IsLoggedIn());
}

// No row logs in, so each expected reason has to win over the missing login, which the filter
// would otherwise report.
TEST_F(EncryptionFilters, StatusTestsInOrder) {
    struct Row {
        const char* name;
        Attributes controller;
        const char* expected;
    };
    const Row rows[] = {
        {"not supported",
         {{ATTR_NAME_ENCRYPTION_SUPPORTED, "ATTR_VALUE_ENCRYPTION_SUPPORTED_FALSE"}},
         "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_SUPPORTED"},
        {"self-test failed",
         {{ATTR_NAME_ENCRYPTION_SELFTEST_STATUS, ATTR_VALUE_ENCRYPTION_SELFTEST_STATUS_FAILED}},
         "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_SELFTEST_FAILED"},
        {"managed SED on",
         {{ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED,
           "ATTR_VALUE_CONTROLLER_MANAGED_SED_ENABLED_TRUE"}},
         "ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_ENABLED"},
        {"no crypto-officer password",
         {{ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
           "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE"}},
         "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_PASSWORD_SET"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh tree for each row keeps the attribute of one row from deciding the next.
        Tree tree;
        Set(tree.controller,
            {{ATTR_NAME_ENCRYPTION_SUPPORTED, ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE},
             {ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
              ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE}});
        // Applied second, so that the row's value replaces the good one where both name the same
        // attribute.
        Set(tree.controller, row.controller);
        EXPECT_EQ(row.expected,
                  Reason(FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn().Apply(
                      tree.controller)));
    }
}

// The locked and the waiting attribute are set together, and the lockout filter must answer with
// the text for the locked controller. The one-button filter looks at its own attribute on the same
// tree.
TEST_F(EncryptionFilters, LockoutAndOneButtonMode) {
    Set(tree_.controller,
        {{ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED, ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE},
         {ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
          "ATTR_VALUE_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD_TRUE"},
         {ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE, ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE}});
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED | The controller is "
        "locked (boot password missing) - ENCRYPTION_BOOT_PASSWORD_STATUS "
        "(pBootPasswordStatus->wStatus & BIT1) | Enter or remove the boot-time controller "
        "password",
        Verdict(FilterEncryptionCheckControllerLockout().Apply(tree_.controller)));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_ONE_BUTTON_MODE",
              Reason(FilterEncryptionCheckControllerOneButtonMode().Apply(tree_.controller)));
}

TEST_F(EncryptionFilters, PrivilegeNeedsAControllerAndMaskZeroAlwaysPasses) {
    FilterEncryptionCheckPrivilege privilege;
    // Apply passes although nobody is logged in; the role is tested in EncryptionRoleCheck, which
    // takes the mask.
    EXPECT_EQ("available", Verdict(privilege.Apply(tree_.controller)));
    EXPECT_EQ("available", Verdict(privilege.EncryptionRoleCheck(tree_.controller, 0)));
    const Core::DevicePtr array = tree_.AddArray(0);
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_SUPPORTED",
              Reason(privilege.EncryptionRoleCheck(array, 0x10)));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_SUPPORTED",
              Reason(FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn().Apply([&] {
                  // The lambda gives the array the attributes of a well set up controller before
                  // the filter sees it. The answer stays "not supported", so it depends on the
                  // kind of device and not just on its attributes.
                  Set(array,
                      {{ATTR_NAME_ENCRYPTION_SUPPORTED, ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE},
                       {ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                        ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE}});
                  return array;
              }())));
}

TEST_F(EncryptionFilters, AllPortsInHbaMode) {
    Set(tree_.controller,
        {{ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE"}});
    // Without an answer on HBA encryption support the test does not apply.
    EXPECT_EQ("available", Verdict(FilterEncryptionCheckAllPortsHBA().Apply(tree_.controller)));
    Set(tree_.controller,
        {{ATTR_NAME_HBA_ENCRYPTION_SUPPORTED, "ATTR_VALUE_HBA_ENCRYPTION_SUPPORTED_FALSE"}});
    // The tree has no ports yet, and no ports counts as all ports in HBA mode.
    EXPECT_EQ(
        "ATTR_VALUE_UNAVAILABLE_REASON_ALL_PORTS_HBA | Encryption cannot be configured "
        "because all controller ports are in HBA mode | Change a port to either RAID or "
        "mixed mode and reboot",
        Verdict(FilterEncryptionCheckAllPortsHBA().Apply(tree_.controller)));

    // Port 1 runs in RAID mode now and turns to HBA at the next reboot, while port 2 is HBA in
    // both. Not all are HBA today but all will be, hence the pending reason.
    const Core::DevicePtr raid =
        tree_.AddPort(1, {{ATTR_NAME_PORT_MODE, "ATTR_VALUE_PORT_MODE_RAID"},
                          {ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_HBA}});
    const Core::DevicePtr hba =
        tree_.AddPort(2, {{ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA},
                          {ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_HBA}});
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ALL_PORTS_PENDING_HBA",
              Reason(FilterEncryptionCheckAllPortsHBA().Apply(tree_.controller)));
    // One port that will leave HBA mode is enough to lift the pending reason.
    Set(hba, {{ATTR_NAME_PENDING_PORT_MODE, "ATTR_VALUE_PENDING_PORT_MODE_RAID"}});
    EXPECT_EQ("available", Verdict(FilterEncryptionCheckAllPortsHBA().Apply(tree_.controller)));
    // Now both current modes are HBA. That is reported even though port 2 is pending RAID, because
    // the current modes are judged first.
    Set(raid, {{ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA}});
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ALL_PORTS_HBA",
              Reason(FilterEncryptionCheckAllPortsHBA().Apply(tree_.controller)));
}

// The request thread and the console thread log in and out of controllers at once; the store
// keeps each controller's record whole.
TEST_F(EncryptionFilters, TheLoginStoreTakesConcurrentLogins) {
    std::vector<Tree> trees(4);
    // Distinct ids, "ctl-10" to "ctl-13", give each thread a record of its own in the shared
    // store.
    for (std::size_t i = 0; i < trees.size(); ++i)
        Set(trees[i].controller, {{ATTR_NAME_UNIQUE_ID, "ctl-" + std::to_string(i + 10)}});
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < trees.size(); ++i)
        threads.emplace_back([&trees, i] {
            Encryption engine(&static_cast<Schema::ArrayController&>(*trees[i].controller));
            // The role alternates between 0 and 1. The last round is k = 199, and 199 % 2 = 1, so
            // every controller must end with the user logged in.
            for (int k = 0; k < 200; ++k) {
                // Made anew in each round, because RememberLogin wipes the string it is given.
                std::string password = "Secret#123";
                engine.RememberLogin(k % 2, password);
                engine.IsLoginCurrent();
            }
        });
    // All threads must have finished before the records are read, or the final role would not be
    // settled.
    for (std::thread& thread : threads) thread.join();
    for (Tree& tree : trees)
        EXPECT_TRUE(Encryption(&static_cast<Schema::ArrayController&>(*tree.controller))
                        .IsRoleLoggedIn(Encryption::kUser));
}

// The role check reads the simulated controller's role attributes: the crypto officer may use
// every service, the user only its own, a caller who is not logged in the first password setup.
class RoleCheckOnMachine : public configtest::ControllerOnMachine {
protected:
    // The machine is not started here; the test calls Start itself with an edited configuration.
    void SetUp() override { Encryption::ForgetAllLogins(); }
    void TearDown() override {
        Encryption::ForgetAllLogins();
        ControllerOnMachine::TearDown();
    }
};

TEST_F(RoleCheckOnMachine, ThePermissionOfTheLoggedInRole) {
    Start(configtest::EditedConfig(
              "spare-rebuild.json",
              [](nlohmann::json& c) {
                  c["encryption"] = {{"enabled", true}, {"cryptoOfficerPasswordSet", true}};
              }),
          32, 128);
    FilterEncryptionCheckPrivilege privilege;
    Encryption engine(&Controller());
    struct Row {
        int role;  // -1: nobody logged in
        std::uint32_t mask;
        bool granted;
    };
    // Mask 0x8 is open without a login, 0x10 is granted to role 0 and refused to role 1, and
    // 0x800000 is granted to both.
    const Row rows[] = {
        {-1, 0x8, true},     {-1, 0x10, false}, {0, 0x10, true},
        {0, 0x800000, true}, {1, 0x10, false},  {1, 0x800000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.role) + " " + std::to_string(row.mask));
        // The engine is shared by the rows, so a row without a role has to log out, and a row with
        // one replaces the login before it.
        if (row.role < 0) {
            engine.Logout();
        } else {
            std::string password = "Secret#123";
            ASSERT_TRUE(engine.RememberLogin(static_cast<std::uint32_t>(row.role), password));
        }
        EXPECT_EQ(
            row.granted ? "available" : "ATTR_VALUE_UNAVAILABLE_REASON_INSUFFICIENT_PRIVILEGE",
            Reason(privilege.EncryptionRoleCheck(controller_, row.mask)));
    }
    // No permission needed: nothing is asked.
    machine_->Log().Clear();
    // The log was cleared just before, so a single command sent for mask 0 would show up in the
    // records.
    EXPECT_EQ("available", Verdict(privilege.EncryptionRoleCheck(controller_, 0)));
    EXPECT_TRUE(machine_->Log().Records().empty());
}

}  // namespace
