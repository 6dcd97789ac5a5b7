// The limits a controller's operation publishes for a password or master key, the character
// rules a new secret must keep, the lock-out wait in minutes, and the master-key information
// block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON/src/SecretText.h"
#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/encryption/EncryptionLogin.h"
#include "LIBKVTSCL/src/encryption/EncryptionLoginKeys.h"
#include "LIBKVTSCL/src/encryption/PasswordEntry.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/tests/support/CapabilityTrees.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "platform/src/Identity.h"
#include "platform/src/Services.h"

namespace {

using namespace KVTSCL_PRIVATE;
using kvt_test::CapClass;
using kvt_test::CapRoot;

Core::DevicePtr OfferingSecretClass(const std::string& operation, const std::string& argument,
                                    const kvt_test::CapAttributes& bounds) {
    return kvt_test::NewOfferingNode({}, operation, CapRoot({CapClass(argument, true, bounds)}));
}

TEST(SecretLimits, KindAndBoundsComeFromTheOperationThatWillRun) {
    const kvt_test::CapAttributes loginBounds = {{"ATTR_NAME_MINIMUM_VALUE", "8"},
                                                 {"ATTR_NAME_MAXIMUM_VALUE", "16"}};
    const kvt_test::CapAttributes keyBounds = {{"ATTR_NAME_MINIMUM_VALUE", "10"},
                                               {"ATTR_NAME_MAXIMUM_VALUE", "24"}};
    struct Row {
        const char* name;
        Core::DevicePtr controller;
        std::string operationName;
        bool masterKey;
        std::uint32_t minimum, maximum;
    };
    const std::vector<Row> rows = {
        {"no controller", Core::DevicePtr(), "", false, 8, 32},
        {"log-in offered",
         OfferingSecretClass("OPERATION_WRITE_SET_ENCRYPTION_LOGIN", "ATTR_NAME_CURRENT_PASSWORD",
                             loginBounds),
         "", false, 8, 16},
        {"log-in without the password node",
         OfferingSecretClass("OPERATION_WRITE_SET_ENCRYPTION_LOGIN", "ATTR_NAME_ENCRYPTION_MYROLE",
                             loginBounds),
         "", false, 8, 32},
        {"a bound missing reads as 0",
         OfferingSecretClass("OPERATION_WRITE_SET_ENCRYPTION_LOGIN", "ATTR_NAME_CURRENT_PASSWORD",
                             {{"ATTR_NAME_MAXIMUM_VALUE", "16"}}),
         "", false, 0, 16},
        {"managed SED enable offered: a master key",
         OfferingSecretClass("OPERATION_MANAGED_SED_ENABLE", "ATTR_NAME_MANAGED_SED_MASTER_KEY",
                             keyBounds),
         "OPERATION_MANAGED_SED_ENABLE", true, 10, 24},
        {"managed SED disable offered: a master key",
         OfferingSecretClass("OPERATION_MANAGED_SED_DISABLE", "ATTR_NAME_MANAGED_SED_MASTER_KEY",
                             keyBounds),
         "OPERATION_MANAGED_SED_DISABLE", true, 10, 24},
        {"managed SED enable not offered: a password of the defaults",
         OfferingSecretClass("OPERATION_WRITE_SET_ENCRYPTION_LOGIN", "ATTR_NAME_CURRENT_PASSWORD",
                             loginBounds),
         "OPERATION_MANAGED_SED_ENABLE", false, 8, 32},
        {"another operation's password bounds",
         OfferingSecretClass("OPERATION_WRITE_TEST_SECRET", "ATTR_NAME_CURRENT_PASSWORD",
                             keyBounds),
         "OPERATION_WRITE_TEST_SECRET", false, 10, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SecretLimits limits = GetSecretLimits(row.controller, row.operationName);
        EXPECT_EQ(limits.masterKey, row.masterKey);
        EXPECT_EQ(limits.minimum, row.minimum);
        EXPECT_EQ(limits.maximum, row.maximum);
    }
}

TEST(SecretRules, FirstBrokenRuleInOrder) {
    struct Row {
        const char* secret;
        const char* broken;
    };
    const std::vector<Row> rows = {
        {"Secr3t!x1", nullptr},
        {"abc#def$1", STR_CLI_PASSWORD_NEEDS_UPPER_CASE},
        {"ABC#DEF$1", STR_CLI_PASSWORD_NEEDS_LOWER_CASE},
        {"Abc#Def$x", STR_CLI_PASSWORD_NEEDS_NUMERIC},
        {"Abcdefgh1", STR_CLI_PASSWORD_NEEDS_NON_ALPHANUMERIC},
        {"abc!", STR_CLI_PASSWORD_NEEDS_UPPER_CASE},
        {"", STR_CLI_PASSWORD_NEEDS_UPPER_CASE},
        // An accented letter (UTF-8) in an otherwise good password.
        {"Secr\xC3\xA9t!x1", STR_CLI_PASSWORD_ASCII_ONLY},
        // Bytes of 80h and above are no symbol: they never stand in for the non-alphanumeric
        // character, nor for a letter.
        {"Abcdefg1\xE9\xFF", STR_CLI_PASSWORD_NEEDS_NON_ALPHANUMERIC},
        {"\xC3\x89"
         "bcdef!1",
         STR_CLI_PASSWORD_NEEDS_UPPER_CASE},
        {"Tab\tin1", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.secret);
        const char* broken = FindBrokenSecretRule(row.secret);
        EXPECT_EQ(broken ? std::string(broken) : std::string("none"),
                  row.broken ? std::string(row.broken) : std::string("none"));
    }
}

TEST(SecretRules, WipeEmptiesTheText) {
    std::string secret = "Secr3t!x1";
    Common::WipeText(secret);
    EXPECT_TRUE(secret.empty());
}

TEST(LockoutMinutes, SecondsRoundUpToWholeMinutes) {
    struct Row {
        const char* seconds;
        int minutes;
    };
    const std::vector<Row> rows = {
        {"90", 2},
        {"60", 1},
        {"61", 2},
        {"0.5", 1},
        {"0", 0},
        {"120s", 2},  // reading stops at the first character that is no part of a number
        {"", 0},
        {"nan", 0},
        {"1e30", 2000000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(LockoutMinutes(row.seconds), row.minutes);
    }
}

// The block names the controller a device belongs to, the host (or "Unknown") and the serial
// number only when the controller has one.
TEST(MasterKeyInfo, BlockForTheDevicesController) {
    const Core::DevicePtr withSerial =
        kvt_test::NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                                {"ATTR_NAME_CONTROLLER_NAME", "ZK RA-840"},
                                {"ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "ZKT0ENC0003"}},
                               kvt_test::KeptRoot());
    const Core::DevicePtr drive =
        kvt_test::NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"}}, withSerial);
    const Core::DevicePtr withoutSerial =
        kvt_test::NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                                {"ATTR_NAME_CONTROLLER_NAME", "ZK RA-1680"}},
                               kvt_test::KeptRoot());
    struct Row {
        const char* name;
        std::string host;
        Core::DevicePtr device;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"a drive, its controller's serial", "box.example", drive,
         "Master Key Info:\nHost Name: box.example\nController Name: " +
             GetDeviceTitle(withSerial, 0) + "\nController Serial Number: ZKT0ENC0003\n"},
        {"no host name, no serial", "", withoutSerial,
         "Master Key Info:\nHost Name: Unknown\nController Name: " +
             GetDeviceTitle(withoutSerial, 0) + "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Platform::MemoryIdentity identity;
        identity.SetHostName(row.host);
        Platform::ScopedServices scope({.identity = &identity});
        Common::OutputStreamToBuffer out;
        StorageCLI parser(CLIPrinter(&out, true), nullptr);
        g_cliErrorCode = 0;
        parser.PrintMasterKeyInfo(row.device);
        EXPECT_EQ(out.GetString(), row.expected);
        EXPECT_EQ(g_cliErrorCode, 0);
    }
}

}  // namespace
