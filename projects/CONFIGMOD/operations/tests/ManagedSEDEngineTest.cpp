/*
 * Checks the bytes the managed SED engine puts on the wire, using a real array controller object
 * whose commands end in a scripted device that records them. A test builds an engine, calls one of
 * its methods, then reads the recorded calls back as opcode, sub-command and data. Other tests
 * cover the parts that send nothing: the password rule, the suggested keys and the default
 * identifier. The fixture's device, service scope and controller are shared by the helpers, and
 * records pile up within a test until they are cleared.
 */
#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDEncryption.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/tests/LogCapture.h"
#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDKeys.h"
#include "ConfigTestSupport.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "platform/src/Random.h"
#include "platform/src/ScriptedDeviceIo.h"
#include "platform/src/Services.h"
#include "platform/src/WinIoLayouts.h"

namespace {

using SedBytes = std::vector<std::uint8_t>;

constexpr char kEngineKey[] = "Master#Key2024";

// An array controller whose commands reach a scripted device.
class SedEngineOnScriptedDevice : public ::testing::Test {
protected:
    // Builds the controller from a joined address and hands it to a root, which the fixture holds
    // as long as the controller.
    void SetUp() override {
        DeviceAddress::Fields f;
        f[DeviceAddress::kControllerPath] = "ctl";
        f[DeviceAddress::kNodePath] = "ctl";
        f[DeviceAddress::kProtocol] = "0";
        f[DeviceAddress::kTarget] = "CISS:0102030405060708";
        f[DeviceAddress::kNodeKind] = "ARRAY_CONTROLLER";
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(DeviceAddress::Join(f), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
    }
    // Gives a new engine on each call, bound to the same controller. The downcast holds because
    // SetUp puts an ArrayController, and nothing else, into controller_.
    ManagedSEDEncryption Engine() {
        return ManagedSEDEncryption(static_cast<Schema::ArrayController&>(*controller_));
    }
    // The one call's CDB opcode byte, sub-command and data.
    struct Sent {
        std::uint8_t opcode = 0;
        std::uint32_t parameter = 0;
        SedBytes data;
    };
    // Takes each recorded input apart again: the ten CDB bytes start at offset 40, and the data
    // runs from kCissDataOffset to the end.
    std::vector<Sent> SentCalls() {
        std::vector<Sent> sent;
        for (const auto& call : io_.Calls()) {
            const SedBytes cdb(call.input.begin() + 40, call.input.begin() + 50);
            Sent s;
            s.opcode = cdb[6];
            // The sub-command lies big-endian in CDB bytes 2 to 5, so 00 00 00 0A reads as 0x0A.
            // Byte 2 is widened first, since a value of 0x80 or more shifted by 24 would reach the
            // sign bit of an int.
            s.parameter = std::uint32_t{cdb[2]} << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
            s.data.assign(call.input.begin() + Platform::Layout::kCissDataOffset, call.input.end());
            sent.push_back(s);
        }
        return sent;
    }
    static SedBytes Slice(const SedBytes& data, std::size_t at, std::size_t n) {
        return SedBytes(data.begin() + at, data.begin() + at + n);
    }
    // Pads the text with zeros to the field's width. The text must not be longer than n, as the
    // copy does not check.
    static SedBytes Field(const std::string& text, std::size_t n = 32) {
        SedBytes field(n, 0);
        std::copy(text.begin(), text.end(), field.begin());
        return field;
    }

    // The order of these members matters: scope_ takes the address of io_, so io_ has to be built
    // before it and destroyed after it.
    Platform::ScriptedDeviceIo io_;
    Platform::ScopedServices scope_{{.deviceIo = &io_}};
    Core::DevicePtr root_;
    Core::DevicePtr controller_;
};

// Numbers go out little-endian and text fields are 32 bytes wide: drive 0x0102 becomes 02 01 00
// 00, the PSID follows at offset 4, and 4 + 32 gives the 36 bytes of that row. The hex import
// starts with a 128-byte drive map, so its key begins at 128, and 64 digits ending in "aF" make 32
// bytes ending in 0xAF.
TEST_F(SedEngineOnScriptedDevice, BuffersCarryTheirFieldsAtTheirOffsets) {
    const struct {
        const char* name;
        std::function<void(ManagedSEDEncryption&, Core::OperationReturn&)> call;
        std::uint32_t sub;
        std::size_t size;
        std::vector<std::pair<std::size_t, SedBytes>> fields;  // every other byte is zero
    } rows[] = {
        {"enable without a password",
         [](auto& e, auto& r) { e.Enable(kEngineKey, "my-id", "", r); },
         0x01,
         128,
         {{32, Field(kEngineKey)}, {64, Field("my-id")}}},
        {"enable with a password",
         [](auto& e, auto& r) { e.Enable(kEngineKey, "", "Pass#word1", r); },
         0x01,
         128,
         {{0, Field("Pass#word1")}, {32, Field(kEngineKey)}}},
        {"remote", [](auto& e, auto& r) { e.EnableRemoteKeyManagement(r); }, 0x10, 512, {}},
        {"disable", [](auto& e, auto& r) { e.Disable(r); }, 0x04, 64, {}},
        {"delete the password",
         [](auto& e, auto& r) { e.DeleteControllerPassword(kEngineKey, r); },
         0x02,
         64,
         {{32, Field(kEngineKey)}}},
        {"identifier only",
         [](auto& e, auto& r) { e.SetMasterKeyAndIdentifier(kEngineKey, kEngineKey, "new-id", r); },
         0x03,
         128,
         {{0, Field(kEngineKey)}, {32, Field(kEngineKey)}, {64, Field("new-id")}}},
        {"PSID revert",
         [](auto& e, auto& r) { e.RevertDriveWithPSID(0x0102, "PSID-OF-THE-DRIVE-20", r); },
         0x07,
         36,
         {{0, SedBytes{0x02, 0x01, 0x00, 0x00}}, {4, Field("PSID-OF-THE-DRIVE-20")}}},
        {"hex import",
         [](auto& e, auto& r) { e.ImportForeignDrivesHex({}, std::string(62, '0') + "aF", "", r); },
         0x0A,
         194,
         {{128,
           [] {
               SedBytes b(32, 0);
               b[31] = 0xAF;
               return b;
           }()}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the calls of earlier rows would still be counted, and the check for one
        // call would fail from the second row on.
        io_.ClearCalls();
        ManagedSEDEncryption engine = Engine();
        // The result has to start as a success, because the engine sends nothing for one that has
        // already failed.
        Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
        row.call(engine, result);
        EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
        const auto sent = SentCalls();
        // Fatal, since the lines below index the first call.
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(0xE8, sent[0].opcode);
        EXPECT_EQ(row.sub, sent[0].parameter);
        ASSERT_EQ(row.size, sent[0].data.size());
        // The whole buffer is compared, so a stray byte outside the listed fields fails as surely
        // as a wrong field.
        SedBytes expected(row.size, 0);
        for (const auto& [at, bytes] : row.fields)
            std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
        EXPECT_EQ(expected, sent[0].data);
    }
}

// Device number n sets bit n % 8 of byte n / 8: 9 gives byte 1, value 0x02, and 1023 gives byte
// 127, value 0x80. 1024 would need byte 128, one past the end. The refused numbers must leave the
// map as it was, which the comparison of all 128 bytes shows.
TEST_F(SedEngineOnScriptedDevice, DriveMapSetsOneBitPerDeviceNumberAndRefusesThoseWithout) {
    ManagedSEDEncryption::DriveMap map{};
    EXPECT_TRUE(ManagedSEDEncryption::SetDriveBit(map, 9));
    EXPECT_TRUE(ManagedSEDEncryption::SetDriveBit(map, 1023));
    EXPECT_FALSE(ManagedSEDEncryption::SetDriveBit(map, 1024)) << "no byte past the map";
    EXPECT_FALSE(ManagedSEDEncryption::SetDriveBit(map, 0xFFFF));
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Engine().TakeOwnership(map, result);
    const auto sent = SentCalls();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x08u, sent[0].parameter);
    SedBytes expected(128, 0);
    expected[1] = 0x02;
    expected[127] = 0x80;
    EXPECT_EQ(expected, sent[0].data);
}

// A hex key needs exactly 64 hex digits and a text key at most 32 bytes. The reset key is judged
// before the foreign key, so when both are wrong the reset key is the one named. An empty reset
// key raises no complaint of its own.
TEST_F(SedEngineOnScriptedDevice, ForeignKeysThatDoNotFitAreRefusedUnsent) {
    const struct {
        const char* name;
        bool hex;
        std::string key, reset;
        const char* argument;
    } rows[] = {
        {"63 digits", true, std::string(63, 'a'), "", ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX},
        {"65 digits", true, std::string(65, 'a'), "", ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX},
        {"a g", true, std::string(63, 'a') + "g", "", ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX},
        {"both wrong: the reset key is named", true, "12", "34",
         ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_HEX},
        {"33 bytes", false, std::string(33, 'k'), "", ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY},
        {"reset of 33 bytes", false, kEngineKey, std::string(33, 'k'),
         ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
        if (row.hex)
            Engine().ImportForeignDrivesHex({}, row.key, row.reset, result);
        else
            Engine().ImportForeignDrives({}, row.key, row.reset, result);
        EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
        EXPECT_EQ(row.argument, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    }
    // The device is not cleared between rows, so this one check covers them all.
    EXPECT_TRUE(io_.Calls().empty());

    // A result that already failed sends nothing.
    Core::OperationReturn failed(ATTR_VALUE_STATUS_FAILURE);
    Engine().Disable(failed);
    EXPECT_TRUE(io_.Calls().empty());
}

// Each refused text breaks just one condition and meets the others, so a failing row points at the
// condition that changed.
TEST(ManagedSEDPasswordRule, RefusesEachMissingKindOfCharacter) {
    const struct {
        const char* text;
        bool valid;
    } rows[] = {
        {"Abcde1#", false},                            // 7 characters
        {"Abcdef1#", true},                            // 8, one of each kind
        {"Abcdefghijklmnopqrstuvwxyz12345#", true},    // 32
        {"Abcdefghijklmnopqrstuvwxyz123456#", false},  // 33
        {"abcdef1#", false},                           // no upper-case letter
        {"ABCDEF1#", false},                           // no lower-case letter
        {"Abcdefg#", false},                           // no digit
        {"Abcdefg1", false},                           // no special character
        {"AbcdefGhij12", false},                       // 12 characters, no special character
        {"Abc def1#", false},                          // a blank
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.valid, ManagedSEDEncryption::IsValidPassword(row.text)) << row.text;
}

// The 31 characters stay one below the longest password the rule takes. The set drops duplicates,
// so 200 entries mean that no key came twice.
TEST_F(SedEngineOnScriptedDevice, SuggestedKeysPassTheRuleAvoidMarkupCharactersAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string key = Engine().GenerateRandomPassword();
        ASSERT_EQ(31u, key.size());
        EXPECT_TRUE(ManagedSEDEncryption::IsValidPassword(key)) << key;
        EXPECT_EQ(std::string::npos, key.find_first_of("\"&'<>")) << key;
        seen.insert(key);
    }
    EXPECT_EQ(200u, seen.size());
}

// A random source that never gives a usable text ends with no suggestion and says why, after a
// bounded number of draws.
TEST_F(SedEngineOnScriptedDevice, AStuckRandomSourceEndsWithoutASuggestion) {
    const struct {
        const char* name;
        // The quote is printable but among the characters a key may not hold, 0x7F lies just past
        // printable ASCII, and 'a' is usable but gives a text of one kind of character only.
        std::uint32_t draw;  // repeated for ever
        // An upper limit, not an exact count: 1984 draws for the first two rows, and 310000, or
        // 10000 texts of 31 characters, for the last.
        std::size_t maxDraws;
        const char* reason;
    } rows[] = {
        {"rejected character", '"', 64 * 31, "the random source gave no usable characters"},
        {"not printable", 0x7F, 64 * 31, "the random source gave no usable characters"},
        {"never meets the rule", 'a', 10000 * 31, "no suggestion met the password rule"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new source for each row, so that Drawn counts this row alone. It is declared before
        // the scope that holds its address.
        Platform::ScriptedRandom random;
        random.Queue(row.draw);
        Platform::ScopedServices scope({.random = &random});
        const commontest::LogCapture log(Common::DebugLog::CategoryGeneral);
        // An empty string is the only sign of failure the caller gets; the reason goes to the log.
        EXPECT_EQ("", Engine().GenerateRandomPassword());
        EXPECT_LE(random.Drawn(), row.maxDraws);
        EXPECT_NE(std::string::npos,
                  log.Text().find(std::string("No suggested master key: ") + row.reason))
            << log.Text();
    }
}

// Blanks around each part are trimmed and the one inside "ZK RA" stays. The first two parts give
// 13 characters here, which is still short, so the serial number is added.
TEST_F(SedEngineOnScriptedDevice, DefaultIdentifierLeavesOutTheSerialOnceLongEnough) {
    controller_->SetAttributeFromString(ATTR_NAME_WWN_PORT, " 5000ABCD ");
    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_PRODUCT_ID, "ZK RA ");
    controller_->SetAttributeFromString(ATTR_NAME_HOST_SERIAL_NUMBER, "SER123");
    EXPECT_EQ("5000ABCDZK RASER123", Engine().DefaultMasterKeyIdentifier());
    // Now the first two parts give 16 + 5 = 21 characters, and the serial number is left out.
    controller_->SetAttributeFromString(ATTR_NAME_WWN_PORT, "5000ABCD5000ABCD");
    EXPECT_EQ("5000ABCD5000ABCDZK RA", Engine().DefaultMasterKeyIdentifier());
    // 16 + 34 characters would make 50, and the identifier is cut to 31.
    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_PRODUCT_ID,
                                        "A-PRODUCT-ID-LONGER-THAN-THE-FIELD");
    EXPECT_EQ(31u, Engine().DefaultMasterKeyIdentifier().size());
}

}  // namespace
