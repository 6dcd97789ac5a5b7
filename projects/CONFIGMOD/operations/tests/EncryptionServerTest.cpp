// The server-wide encryption setup and clear on the root of a tree of three simulated controllers:
// which controllers each command reaches, the roll-back of the one that fails, the checks made
// before the first controller is touched, and the logins left behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "sim/src/Faults.h"

namespace {

using namespace Operations;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// The default new password of Setup, and the clear test logs in with the same text later, so a
// change here must still pass the password check that refuses "password".
constexpr char kServerOfficer[] = "Officer#Pass1234";
// The order matters. Position i here is also position i in the configuration, in controllers_ and
// in the lists from Writes, so the tests read index 0 as ctl-a and index 2 as ctl-c.
const std::vector<std::string> kIds = {"ctl-a", "ctl-b", "ctl-c"};

// Three copies of the encryption fixture's controller, encryption not set up, below one root.
class ServerEncryption : public simtest::SimCommandTest {
protected:
    // Builds the simulated hardware first and the device tree over it second. Logins are dropped
    // before anything else, because they are not held by the devices created here and one left by
    // an earlier test would spoil the AnyLoggedIn checks.
    void SetUp() override {
        Encryption::ForgetAllLogins();
        STORAGEMOD::RegisterOperations();
        nlohmann::json config = nlohmann::json::parse(configtest::ConfigText("encryption.json"));
        // This has to be a copy and not a reference, because the next statement replaces the array
        // it comes from.
        const nlohmann::json first = config["controllers"][0];
        config["controllers"] = nlohmann::json::array();
        for (std::size_t i = 0; i < kIds.size(); ++i) {
            nlohmann::json c = first;
            c["id"] = kIds[i];
            // For i = 0, 1, 2 the slots are 3, 4, 5 and the serials end in 0001, 0002, 0003, so
            // the copies differ in more than their id.
            c["slot"] = 3 + i;
            c["serial"] = "ZKT0ENC000" + std::to_string(i + 1);
            // Replaces the whole encryption object, so no other encryption setting of the fixture
            // file carries over into the three copies.
            c["encryption"] = {{"enabled", false}, {"keyManagement", "local"}};
            config["controllers"].push_back(c);
        }
        LoadConfig(config.dump());
        root_ = Schema::ModRoot::Create();
        for (const std::string& id : kIds) {
            // The same pointer goes to the root and into controllers_, so a refresh made through
            // controllers_ changes the devices that a command on root_ works with.
            Core::DevicePtr controller(
                new Schema::ArrayController(AdapterAddress(id), 32, 128, id));
            root_->ReceiveDevice(controller);
            controller->SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME,
                                               "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001");
            controllers_.push_back(controller);
        }
        // Must come last: Refresh walks controllers_, and it is what gives the devices the unique
        // ids by which the commands choose them.
        Refresh();
    }
    // Releases the device pointers before the base class tears down, so this fixture holds no
    // device of the tree by then.
    void TearDown() override {
        Encryption::ForgetAllLogins();
        controllers_.clear();
        root_ = Core::DevicePtr();
        simtest::SimCommandTest::TearDown();
    }
    // Brings the device attributes in line with the simulated hardware. Tests call it after a
    // command or a direct hardware change whose effect the next availability check has to see. The
    // unique id is set after the reenumeration, so it is in place whatever that step does to the
    // attributes.
    void Refresh() {
        Core::Device::ReenumeratePredicate everything;
        for (std::size_t i = 0; i < controllers_.size(); ++i) {
            controllers_[i]->Reenumerate(everything);
            controllers_[i]->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, kIds[i]);
        }
    }
    // Performs a new operation on the root, not on a controller; the unique ids among the
    // parameters choose the controllers. The parameters are a list of pairs because the id name
    // occurs once for each chosen controller, which a map could not hold.
    template <class Operation>
    Core::OperationReturn Run(const Parameters& parameters) {
        Common::shared_ptr<Core::DeviceOperation> operation(new Operation());
        for (const auto& [name, value] : parameters)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        return root_->PerformOperation(operation);
    }
    // The positions are relied on: 0 is the password, 1 the key name, 2 the standalone mode, 3 the
    // mixed volumes, 4 enabled, and the ids start at 5. The checks test changes and erases entries
    // by these indexes.
    Parameters Setup(const std::vector<std::string>& ids,
                     const std::string& password = kServerOfficer) {
        Parameters p = {{ATTR_NAME_NEW_PASSWORD, password},
                        {ATTR_NAME_KEK_NAME, "LocalMasterKey-01"},
                        {ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                         ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE},
                        {ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                         ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE},
                        {ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE}};
        for (const std::string& id : ids) p.push_back({ATTR_NAME_UNIQUE_ID, id});
        return p;
    }
    // The encryption writes (1Eh sub-commands) each controller received since mark.
    std::vector<std::vector<std::uint32_t>> Writes(std::uint64_t mark) {
        // Sized up front, so a controller that received nothing shows as an empty list in its own
        // place and the result always compares against three lists.
        std::vector<std::vector<std::uint32_t>> writes(kIds.size());
        for (const auto& r : machine_->Log().BmicSince(0x1E, mark))
            for (std::size_t i = 0; i < kIds.size(); ++i)
                if (r.bmicWrite && r.adapter == kIds[i]) writes[i].push_back(r.bmicParameter);
        return writes;
    }
    // Reads the simulated hardware and not the device attributes, so it is right without a
    // Refresh.
    std::vector<bool> OfficerPasswordSet() {
        std::vector<bool> set;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                set.push_back(c->encryption->cryptoOfficerPasswordSet);
        });
        return set;
    }
    bool AnyLoggedIn() {
        for (const auto& c : controllers_)
            if (Encryption::EncryptionFromDevice(c).IsLoggedIn()) return true;
        return false;
    }

    Core::DevicePtr root_;
    std::vector<Core::DevicePtr> controllers_;
};

using Writes3 = std::vector<std::vector<std::uint32_t>>;

// The 0x0D to ctl-a succeeds, the one to ctl-b is refused, and 0x12 then undoes ctl-b alone. ctl-a
// keeps its finished setup and ctl-c is never reached.
TEST_F(ServerEncryption, TheFirstFailureIsUndoneAndEndsTheRun) {
    ASSERT_TRUE(WriteSetEncryptionModeServer().pFilterImpl()->Apply(root_).IsAvailable());
    // Tied to ctl-b, so the same sub-command passes on ctl-a and the run fails at its second
    // controller.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x1E, 0x0D).OnStateChanges().OnAdapter("ctl-b"));
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result = Run<WriteSetEncryptionModeServer>(Setup(kIds));
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetStatus());
    EXPECT_EQ((Writes3{{0x0C, 0x14, 0x13, 0x0D}, {0x0C, 0x14, 0x13, 0x0D, 0x12}, {}}),
              Writes(mark));
    EXPECT_EQ((std::vector<bool>{true, false, false}), OfficerPasswordSet());
    // This covers ctl-a too: a setup that succeeded before the run failed leaves no login either.
    EXPECT_FALSE(AnyLoggedIn());

    // After a reenumeration the first no longer counts as a setup target; the clear lists it.
    Refresh();
    EXPECT_TRUE(controllers_[0]->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED));
    Common::shared_ptr<Core::Capability> clear =
        WriteClearEncryptionModeServer().GetCapability(root_);
    // The clear offers one parameter, the list of ids, and that list has the single entry ctl-a,
    // the one controller still set up.
    ASSERT_EQ(1u, clear->ChildCount());
    const Common::shared_ptr<Core::Capability> ids = *clear->ChildrenBegin();
    ASSERT_EQ(1u, ids->ChildCount());
    EXPECT_TRUE(ids->HasInstance("ctl-a"));
}

// Every row expects three empty write lists. A check made controller by controller would let
// commands reach ctl-a before a bad value was found.
TEST_F(ServerEncryption, EverythingTheRequestNamesIsCheckedBeforeTheFirstController) {
    struct Row {
        const char* what;
        Parameters parameters;
        const char* status;
        const char* named;
    };
    Parameters missing = Setup(kIds);
    // The higher index goes first. With the password erased before it, enabled would move from 4
    // to 3 and this line would remove the id ctl-a instead.
    missing.erase(missing.begin() + 4);  // enabled
    missing.erase(missing.begin());      // the password
    Parameters typo = Setup(kIds);
    typo[2].second = "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRU";
    Parameters longKey = Setup(kIds);
    // One character more than the 32 bytes a local key may take.
    longKey[1].second = std::string(33, 'k');
    const Row rows[] = {
        {"an unknown id", Setup({"ctl-a", "ctl-x"}), ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID},
        {"missing password and enabled: the last is named", missing,
         ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_ENCRYPTION_ENABLED},
        {"a mode outside the offered values", typo, ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED},
        {"a local key over its field", longKey, ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_KEK_NAME},
        {"a weak password", Setup(kIds, "password"), ATTR_VALUE_STATUS_FAILURE, ""},
    };
    for (const Row& row : rows) {
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Run<WriteSetEncryptionModeServer>(row.parameters);
        EXPECT_EQ(row.status, result.GetStatus()) << row.what;
        // The weak password row expects no argument name, since it ends as a failed operation and
        // not as an invalid argument. Its reason is checked after the loop.
        EXPECT_EQ(row.named, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME)) << row.what;
        EXPECT_EQ((Writes3{{}, {}, {}}), Writes(mark)) << row.what;
    }
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD,
              Run<WriteSetEncryptionModeServer>(Setup(kIds, "password"))
                  .GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));

    // A controller set up already is no target: refused by id, nothing sent.
    ASSERT_TRUE(Run<WriteSetEncryptionModeServer>(Setup({"ctl-c"})).IsSuccess());
    // The device has to learn that ctl-c is set up now, or it would still count as a setup target.
    Refresh();
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result = Run<WriteSetEncryptionModeServer>(Setup(kIds));
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
    // ctl-a and ctl-b come first in the request and are valid targets, yet they receive nothing
    // because of ctl-c.
    EXPECT_EQ("ctl-c", result.GetAttributeString(ATTR_NAME_ARGUMENT_VALUE));
    EXPECT_EQ((Writes3{{}, {}, {}}), Writes(mark));
    // No id at all: nothing to do.
    EXPECT_TRUE(Run<WriteSetEncryptionModeServer>(Setup({})).IsSuccess());
}

TEST_F(ServerEncryption, TheClearReturnsEachChosenControllerToFactoryAndForgetsEveryLogin) {
    ASSERT_TRUE(Run<WriteSetEncryptionModeServer>(Setup(kIds)).IsSuccess());
    EXPECT_EQ((std::vector<bool>{true, true, true}), OfficerPasswordSet());
    Refresh();
    // With the three controllers set up there is no target left, so the setup as a whole is
    // unavailable.
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(WriteSetEncryptionModeServer().pFilterImpl()->Apply(root_)));
    std::string password = kServerOfficer;
    // The login is made on ctl-c, which no clear below names. The last check can therefore show
    // that a clear drops logins beyond those of the controller it resets.
    ASSERT_TRUE(Encryption::EncryptionFromDevice(controllers_[2]).VerifyPassword(0, password));

    // An encrypted volume under a running system keeps the first out: refused by id.
    machine_->Modify([](sim::Hardware& hw) {
        hw.controllers[0]->logicalDrives.begin()->second.encryptionFlags = 0x01;
    });
    Refresh();
    std::uint64_t mark = machine_->Log().Mark();
    // The acceptable ctl-b is named first on purpose: it must stay untouched when the refusal of
    // ctl-a comes second in the list.
    Core::OperationReturn result = Run<WriteClearEncryptionModeServer>(
        {{ATTR_NAME_UNIQUE_ID, "ctl-b"}, {ATTR_NAME_UNIQUE_ID, "ctl-a"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
    EXPECT_EQ("ctl-a", result.GetAttributeString(ATTR_NAME_ARGUMENT_VALUE));
    EXPECT_EQ((Writes3{{}, {}, {}}), Writes(mark));

    mark = machine_->Log().Mark();
    result = Run<WriteClearEncryptionModeServer>({{ATTR_NAME_UNIQUE_ID, "ctl-b"}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    // One 0x12 is the whole clear, the same sub-command that undoes a failed setup. The other two
    // controllers get no write and keep their passwords.
    EXPECT_EQ((Writes3{{}, {0x12}, {}}), Writes(mark));
    EXPECT_EQ((std::vector<bool>{true, false, true}), OfficerPasswordSet());
    EXPECT_FALSE(AnyLoggedIn());
}

}  // namespace
