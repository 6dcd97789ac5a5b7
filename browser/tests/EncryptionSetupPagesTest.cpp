// The automatic (one-button) encryption setup submitted through the browser layer's operation
// pages, the layer started over the storage and configuration modules, against the simulated
// controller: the commands it sends, the state a reenumeration shows, the generated secrets (from
// a scripted random source) in the firmware only, never in a log, the page or the command log.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "COMMON/src/Streams.h"
#include "COMMON/tests/LogCapture.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Random.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using servicestest::InFreshProcess;

// The scripted draws: the key (14), the password (12), the answer (32).
const std::string kSetupKey = "Key-Name-0x123";
// The text is exactly what the draws spell out, so the firmware check below can compare against it
// byte for byte.
const std::string kSetupPassword = "Aa1!Bb2@Cc3#";
const std::string kSetupAnswer = "An answer of thirty-two chars ok";

// Each character in the low byte of a draw; a draw outside 32-126 first, to be dropped.
void QueueSetupSecret(Platform::ScriptedRandom& random, const std::string& text) {
    // The dropped draw makes each secret use one draw more than its length: 15 for the key, 13 for
    // the password and 33 for the answer.
    random.Queue(0x0A);
    // The high byte 0x55 must be ignored by the generator: 'K' is queued as 0x554B and has to come
    // out as 0x4B. The cast to unsigned char keeps a negative char from spreading sign bits over
    // the high byte.
    for (char c : text) random.Queue(0x5500u | static_cast<unsigned char>(c));
}

// The default machine, its first controller able to encrypt but not set up.
class EncryptionSetupPages : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        std::ifstream file(std::string(KVT_ROOT_DIR) + "/sim/configs/default.json");
        std::stringstream text;
        text << file.rdbuf();
        nlohmann::json config = nlohmann::json::parse(text.str());
        // This replaces the controller's whole encryption entry with an object holding one member.
        // The doubled braces matter, since a list of one name and value pair becomes a JSON
        // object.
        config["controllers"][0]["encryption"] = {{"enabled", false}};
        std::unique_ptr<sim::Machine> machine = simtest::LoadJson(config.dump());
        ASSERT_TRUE(machine);
        // The machine's own services are the starting point, and only the clock, the lock and the
        // random source are replaced. They are fetched before Install() because the machine is
        // moved away there.
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock_;
        services.namedLock = &namedLock_;
        // The service set holds plain pointers to fixture members, so the services must not be
        // used after the fixture is gone.
        services.random = &random_;
        Install(std::move(machine), &services);
        // The queue order has to match the order in which the setup draws its secrets: key,
        // password, answer. With two of them swapped, the password and key comparison in the first
        // test would fail.
        QueueSetupSecret(random_, kSetupKey);
        QueueSetupSecret(random_, kSetupPassword);
        QueueSetupSecret(random_, kSetupAnswer);
    }
    std::vector<std::uint32_t> EncryptionWrites(std::uint64_t mark) {
        return BmicWriteParameters(0x1E, mark);
    }
    // Bytes of every logical drive's blocks, in drive order.
    std::string Blocks() {
        std::string bytes;
        machine_->Inspect([&](const sim::Hardware& hw) {
            // The drives are visited in the map's key order, so two snapshots line up as long as
            // the set of drives is unchanged.
            for (const auto& [number, ld] : hw.controllers[0]->logicalDrives) {
                // Only the first 4096 bytes of each drive are taken. A test that wants to see its
                // data in the snapshot must write inside that range.
                std::uint8_t block[4096];
                ld.data.Read(0, sizeof block, block);
                bytes.append(reinterpret_cast<const char*>(block), sizeof block);
            }
        });
        return bytes;
    }

    Platform::MemoryNamedLock namedLock_;
    Platform::ScriptedRandom random_;
};

void RegisterSetupModules() {
    // Every test calls this inside its fresh process, before looking for a controller, because the
    // device manager used afterwards belongs to the process's globals.
    KVTCOMMON::SetStorageLibraryModules(
        KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                         .configuration = &CONFIGMOD::RegisterOperations});
    KVTSAL::RegisterOperations("kvt", false, false, true);
}

std::string SetupController() {
    auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
    for (const std::string& id : KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController)) {
        const Common::shared_ptr<Core::Device> controller = manager.FindDevice(id);
        // The first controller that reports encryption support wins. It is not selected here;
        // SubmitAutomaticSetup() does that. The null test comes first because a listed id may have
        // no device behind it.
        if (controller && controller->AttributeEquals(ATTR_NAME_ENCRYPTION_SUPPORTED,
                                                      ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE))
            return id;
    }
    // An empty id tells the caller that no controller supports encryption, and the tests stop on
    // it.
    return std::string();
}

// The encryption mode page of the controller submitted with the automatic setup.
KVTSAL::OperationDetailsHandle SubmitAutomaticSetup(const std::string& controller,
                                                    const char* encode) {
    auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
    // The checks in this helper are EXPECT rather than ASSERT, because a fatal assertion cannot be
    // used in a function that returns a value. After a failure the helper carries on and still
    // returns a page.
    EXPECT_TRUE(manager.SelectDevice(controller));
    const KVTSAL::OperationDetailsHandle page =
        KVTSAL::GetOperationDetails(OPERATION_WRITE_SET_ENCRYPTION_MODE);
    EXPECT_EQ(OPERATION_WRITE_SET_ENCRYPTION_MODE, page->Name);
    KVTSAL::NameValueList values = {
        {ATTR_NAME_ENCRYPTION_SETUP_TYPE, ATTR_VALUE_ENCRYPTION_SETUP_TYPE_AUTO},
        {ATTR_NAME_ENCRYPTION_ENCODE_DATA, encode},
        {"Button", "Execute"}};
    // The one-button setup asks first; the same submission confirmed runs it.
    const KVTSAL::OperationDetailsHandle asked = KVTSAL::ExecuteOperation(values);
    EXPECT_EQ("ConfirmNeeded", asked->Status);
    // The second submission repeats every field and adds the confirmation to the same list, so the
    // setup type and the encoding choice are sent again with it.
    values.PushBack({"Confirmed", "Yes"});
    return KVTSAL::ExecuteOperation(values);
}

TEST_F(EncryptionSetupPages, TheAutomaticSetupLeavesLocalModeUnlockedAndNobodyLoggedIn) {
    InFreshProcess([this] {
        RegisterSetupModules();
        auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        const std::string id = SetupController();
        ASSERT_FALSE(id.empty());
        // The test keeps its own handle to the buffer, so the text can still be read once the
        // logger has let go of its streams.
        auto application = std::make_shared<Common::OutputStreamToBuffer>();
        KVTCOMMON::Logger::AddOutputStream(Common::shared_ptr<Common::OutputStream>(application));
        KVTCOMMON::Logger::SetLevel(3);
        std::string everything;
        // The mark precedes the submission, so the writes compared below include whatever the
        // unconfirmed first round might send. That round must therefore send no encryption write
        // of its own.
        const std::uint64_t mark = machine_->Log().Mark();
        {
            commontest::LogCapture capture(0x7FFFFFFF);
            const KVTSAL::OperationDetailsHandle done =
                SubmitAutomaticSetup(id, ATTR_VALUE_ENCRYPTION_ENCODE_DATA_FALSE);
            EXPECT_NE("ExecutedWithError", done->Status);
            for (const auto& [name, value] : done->GUIParams)
                everything += name + "=" + value + "\n";
            // The captured text is taken before the block ends, because the capture object is
            // destroyed there.
            everything += capture.Text();
        }
        // The logger is detached before the buffer is read, so the text no longer grows and the
        // later device checks are not logged into it.
        KVTCOMMON::Logger::ClearOutputStreams();
        everything += application->GetString();
        // The six writes must come in exactly this order. None is 0x10, the parameter the encoding
        // test counts once per newly encoded drive, because this submission asked for no encoding.
        EXPECT_EQ((std::vector<std::uint32_t>{0x0C, 0x14, 0x15, 0x13, 0x0D, 0x11}),
                  EncryptionWrites(mark));

        const Common::shared_ptr<Core::Device> controller = manager.FindDevice(id);
        ASSERT_TRUE(controller);
        Core::Device::ReenumeratePredicate everythingAgain;
        // The attributes checked next should show what the controller reports now, not what was
        // known before the setup, so the controller is enumerated again first.
        controller->Reenumerate(everythingAgain);
        EXPECT_EQ(ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE,
                  controller->GetAttributeString(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE));
        EXPECT_TRUE(controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED));
        EXPECT_TRUE(controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED));
        EXPECT_FALSE(controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_FW_LOCKED));
        // The login is checked twice: the attribute must be gone, and the wrapper built from the
        // same device must agree that nobody is logged in.
        EXPECT_FALSE(controller->HasAttribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
        EXPECT_FALSE(Encryption::EncryptionFromDevice(controller).IsLoggedIn());

        // The firmware holds exactly the scripted secrets (as hashes); nothing else shows them.
        bool kept = false;
        machine_->Inspect([&](const sim::Hardware& hw) {
            const sim::EncryptionState& s = *hw.controllers[0]->encryption;
            // The buffers start zeroed and copy() adds no terminator, so the 12-character password
            // is followed by 4 zero bytes and the 14-character key by 18. The comparison covers
            // the full padded widths.
            std::uint8_t password[16] = {}, key[32] = {};
            kSetupPassword.copy(reinterpret_cast<char*>(password), sizeof password);
            kSetupKey.copy(reinterpret_cast<char*>(key), sizeof key);
            // The presence tests come first in the chain, so an absent password or key gives false
            // instead of being dereferenced. For the recovery answer only its presence is checked,
            // not its text.
            kept = s.passwords[0] && s.passwords[0]->Matches(password) && s.localKey &&
                   s.localKey->Matches(key, 32) && s.recoveryAnswer.has_value();
        });
        EXPECT_TRUE(kept);
        // The simulator's command log joins the page and the two application logs, so one search
        // covers all of them.
        for (const auto& r : machine_->Log().Records()) everything += r.Describe() + "\n";
        // This guards the checks below: if nothing had been captured, every search for a secret
        // would succeed trivially.
        ASSERT_NE(std::string::npos, everything.find(OPERATION_WRITE_SET_ENCRYPTION_MODE))
            << "the logs were captured";
        // Besides the plain texts, the search covers hex dumps. 41 61 31 21 are the first four
        // bytes of the password and 41 6e 20 61 those of the answer, which is tried in both letter
        // cases because 6e contains a letter.
        for (const std::string& secret :
             {kSetupKey, kSetupPassword, kSetupAnswer, std::string("41 61 31 21"),
              std::string("41 6e 20 61"), std::string("41 6E 20 61")})
            EXPECT_EQ(std::string::npos, everything.find(secret)) << secret;
    });
}

TEST_F(EncryptionSetupPages, EncodingSendsOneRekeyPerPlaintextDriveAndKeepsItsBlocks) {
    InFreshProcess([this] {
        // One drive encoded already: it gets no rekey.
        machine_->Modify([&](sim::Hardware& hw) {
            // The first drive in key order is the one marked, which is why front() is checked at
            // the end.
            hw.controllers[0]->logicalDrives.begin()->second.encryptionFlags = 0x01;
            for (auto& [number, ld] : hw.controllers[0]->logicalDrives) {
                // The drive's number is part of the pattern, so blocks that ended up on the wrong
                // drive would change the snapshot as well as blocks that were lost.
                const std::uint8_t pattern[4] = {0xDE, 0xAD, static_cast<std::uint8_t>(number),
                                                 0x5A};
                // The write at 512 lies within the 4096 bytes that Blocks() reads.
                ld.data.Write(512, sizeof pattern, pattern);
            }
        });
        // The flags are returned in map order, so the same index means the same drive before and
        // after the setup.
        const auto encodedDrives = [this] {
            std::vector<bool> encoded;
            machine_->Inspect([&](const sim::Hardware& hw) {
                for (const auto& [number, ld] : hw.controllers[0]->logicalDrives)
                    encoded.push_back((ld.encryptionFlags & 0x01) != 0);
            });
            return encoded;
        };
        RegisterSetupModules();
        const std::string id = SetupController();
        ASSERT_FALSE(id.empty());
        // The snapshot is taken after the patterns are written and before the setup is submitted.
        const std::string before = Blocks();
        const std::vector<bool> encodedBefore = encodedDrives();
        const std::uint64_t mark = machine_->Log().Mark();
        const KVTSAL::OperationDetailsHandle done =
            SubmitAutomaticSetup(id, ATTR_VALUE_ENCRYPTION_ENCODE_DATA_TRUE);
        EXPECT_NE("ExecutedWithError", done->Status);
        const std::vector<std::uint32_t> writes = EncryptionWrites(mark);
        const std::vector<bool> encodedAfter = encodedDrives();
        // The signed type matches what std::count returns, so the comparison below does not mix
        // signedness.
        std::ptrdiff_t newlyEncoded = 0;
        for (std::size_t i = 0; i < encodedAfter.size(); ++i)
            if (encodedAfter[i] && !encodedBefore[i]) ++newlyEncoded;
        // At least one drive must have changed, otherwise the next comparison could pass with zero
        // on both sides.
        EXPECT_GE(newlyEncoded, 1);
        // For example, flags going from {1, 0, 0} to {1, 1, 1} give two newly encoded drives and
        // require exactly two 0x10 writes. The drive that was already encoded does not count.
        EXPECT_EQ(newlyEncoded, std::count(writes.begin(), writes.end(), 0x10u));
        EXPECT_TRUE(encodedAfter.front());
        EXPECT_EQ(before, Blocks());
    });
}

}  // namespace
