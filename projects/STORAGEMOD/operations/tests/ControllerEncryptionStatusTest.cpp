// The encryption status publisher over a simulated controller with an encryption state: support
// from page 7/1 or the identify data, the identify state bits, the one-button check, and the
// encryption reads (1Eh) in order, all as reads, stopping at the first failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/reads/controller/OneButtonEncryptionMarker.h"
#include "STORAGEMOD/operations/tests/ControllerReadFixture.h"

namespace {

using namespace controllertest;
using Operations::PublishEncryptionStatus;

// Structure names under which the tests override reply fields such as dwEncryptionStatus or
// bFlags1. They are plain strings, so the compiler cannot notice a misspelt one.
constexpr char kIdentify[] = "IDENTIFY_CONTROLLER";
constexpr char kEncryptionPage[] = "SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1";
// Command opcode shared by the encryption reads. SubCommands() filters the log with it and the
// fault injections match on it, so identify and feature page traffic stays out of both.
constexpr int kEncryption = 0x1E;

// The 24 features the firmware may make available.
const char* const kFeatures[] = {
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_CONFIGURABLE_USER_ROLES,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_PASSWORD_RECOVERY_USER_ROLE,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_USERS,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_FIRMWARE_LOCK,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_ENCRYPTION_DISABLE,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_ALLOW_PLAINTEXT_VOLUMES,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_REMOTE_MODE,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_MODE,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_EXPRESS,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_DESTRUCTIVE_ENCODE,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_ENCODE,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_DATA_REKEY,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_DRIVE_REKEY,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_MASTER_KEY_REKEY,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_VOLATILE_KEYS,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_KEY_CACHE,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_BOOT_PASSWORD,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_BOOT_TIME_REMOTE_AUTH,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_CRYPTO_ERASE,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_IMPORT_FOREIGN_KEYS,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_PAUSE_RESUME_BOOT_PASSWORD,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_KEY_MANAGER_CONVERSION,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_RETURN_TO_FACTORY,
    ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_DISABLE_ENCRYPTION_ON_UNIT,
};

// Each test starts a simulated controller, adjusts its replies, calls Publish() and then compares
// attributes and the list of sub-commands. Attributes survive from one Publish() to the next on
// the same controller. Several tests rely on that to tell an attribute that was removed from one
// that was never written.
class EncryptionStatus : public ControllerReadTest {
protected:
    // A controller with encryption (`state`: the keys of its encryption object).
    void StartEncrypted(const std::string& state, const std::string& more = "") {
        // Builds a JSON fragment: state `"enabled": true` with more `"featurePages": false`
        // becomes `"encryption": {"enabled": true}, "featurePages": false`. The separator is added
        // only when `more` has text, otherwise a trailing comma would be left behind.
        Start(R"("encryption": {)" + state + "}" + (more.empty() ? "" : ", " + more));
    }
    // The flag is handed to the publisher as it is and does not change the simulated controller. A
    // test without feature pages must therefore also start the controller with "featurePages":
    // false.
    void Publish(bool featurePagesSupported = true) {
        // Fetched anew on each call, so an Override() made between two publishes takes effect in
        // the second.
        const Operations::IdentifyData identify = Identify();
        const Operations::FeaturePageData pages = Pages();
        PublishEncryptionStatus(Controller(), identify, pages, featurePagesSupported);
    }
    // Sub-commands in the order sent. In the lists below 1 is the local key cache read, 3 the
    // recovery question, 7 the initial key exchange and 13 the features.
    std::vector<std::uint32_t> SubCommands() const { return Parameters(kEncryption); }
    // Bit n belongs to kFeatures[n], so the order of that table is part of the check and an entry
    // may not be moved. With 0x00A00005, bits 0, 2, 21 and 23 are set, and those four entries must
    // be true. The other twenty must be present and false; an absent attribute does not count as
    // false.
    void ExpectFeatures(std::uint32_t bits) {
        for (std::size_t bit = 0; bit < std::size(kFeatures); ++bit) {
            SCOPED_TRACE(kFeatures[bit]);
            EXPECT_EQ(((bits >> bit) & 1) ? TrueOf(kFeatures[bit]) : FalseOf(kFeatures[bit]),
                      Attr(kFeatures[bit]));
        }
    }
};

TEST_F(EncryptionStatus, WithoutThePageOnlyTheSupportIsWritten) {
    Start();
    RemovePage(0x07, 0x01);
    // A value from an earlier publish. Without encryption support the publisher must leave it
    // alone instead of clearing it.
    Controller().SetAttributeFromString(ATTR_NAME_ENCRYPTION_MODE, "kept");
    // Counted after the seeded mode, so the one extra attribute expected below can only be the
    // support flag.
    const std::size_t before = Controller().AttributeCount();
    Publish();
    EXPECT_EQ(FalseOf(ATTR_NAME_ENCRYPTION_SUPPORTED), Attr(ATTR_NAME_ENCRYPTION_SUPPORTED));
    EXPECT_EQ(before + 1, Controller().AttributeCount());
    EXPECT_EQ("kept", Attr(ATTR_NAME_ENCRYPTION_MODE));
    EXPECT_TRUE(SubCommands().empty());
}

TEST_F(EncryptionStatus, ThePageSaysWhatIsSupported) {
    struct Case {
        const char* name;
        std::uint16_t length;
        std::uint64_t flags;
        bool supported;
        bool uefiKms;
    };
    // The empty page has all its flag bits set but length 0, so its flags must be ignored. 0x80
    // reports UEFI KMS without making encryption itself supported. 0x03 gives both support and key
    // manager conversion.
    const Case cases[] = {{"empty page", 0, 0xFF, false, false},
                          {"UEFI KMS only", 1, 0x80, false, true},
                          {"supported", 1, 0x03, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts over, because the Has() checks below are about absence too and must
        // not meet attributes from the case before.
        Start();
        OnController("ctl", [&](sim::Controller& controller) {
            sim::FeaturePageOverride& page = controller.overrides.Page(0x07, 0x01);
            page.structure = kEncryptionPage;
            page.SetField("bFlags1", c.flags).length = c.length;
        });
        Publish();
        EXPECT_EQ(c.supported ? TrueOf(ATTR_NAME_ENCRYPTION_SUPPORTED)
                              : FalseOf(ATTR_NAME_ENCRYPTION_SUPPORTED),
                  Attr(ATTR_NAME_ENCRYPTION_SUPPORTED));
        // Once the page is there, this attribute is written even when false. Without feature pages
        // it stays absent, as the next test expects.
        EXPECT_EQ(c.uefiKms ? TrueOf(ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED)
                            : FalseOf(ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED),
                  Attr(ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED));
        // Key manager conversion, the one-button mode and the 1Eh reads all hang on support. UEFI
        // KMS alone triggers none of them.
        EXPECT_EQ(c.supported, Has(ATTR_NAME_ENCRYPTION_KEYMANAGER_MODE_CONVERSION_SUPPORTED));
        EXPECT_EQ(c.supported, Has(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE));
        EXPECT_EQ(c.supported, !SubCommands().empty());
        if (c.supported) {
            EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_KEYMANAGER_MODE_CONVERSION_SUPPORTED),
                      Attr(ATTR_NAME_ENCRYPTION_KEYMANAGER_MODE_CONVERSION_SUPPORTED));
        }
    }
}

TEST_F(EncryptionStatus, WithoutPagesTheIdentifyByteSaysItAndEveryFeatureIsAvailable) {
    StartEncrypted(R"("enabled": true)", R"("featurePages": false)");
    // Without feature pages, this single identify byte has to supply both the support flag and key
    // manager conversion.
    Override(kIdentify, "pbFeaturesSupported", 0x05, 8);
    Publish(false);
    EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_SUPPORTED), Attr(ATTR_NAME_ENCRYPTION_SUPPORTED));
    EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_KEYMANAGER_MODE_CONVERSION_SUPPORTED),
              Attr(ATTR_NAME_ENCRYPTION_KEYMANAGER_MODE_CONVERSION_SUPPORTED));
    // These four are written as false when there are no pages, while the UEFI KMS and breakout
    // attributes below are left out altogether. The two groups must not be merged.
    for (const char* name : {ATTR_NAME_ENCRYPTION_KESTOR_MIXING_SUPPORTED,
                             ATTR_NAME_ENCRYPTION_TOLVEN_MIXING_SUPPORTED,
                             ATTR_NAME_ENCRYPTION_DYNAMIC_ROLES_SUPPORTED,
                             ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED})
        EXPECT_EQ(FalseOf(name), Attr(name)) << name;
    EXPECT_FALSE(Has(ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED));
    EXPECT_FALSE(Has(ATTR_NAME_ENCRYPTION_FEATURE_BREAKOUT_SUPPORTED));
    // 0xFFFFFF is 24 one bits, one for each entry of kFeatures.
    ExpectFeatures(0xFFFFFF);
    // Local key management (standalone): no initial key exchange; no breakout: no features read.
    EXPECT_EQ((std::vector<std::uint32_t>{1, 6, 9, 10, 8, 3}), SubCommands());
}

TEST_F(EncryptionStatus, IdentifyStateBits) {
    // Started without an encryption object: support comes from the page override, and the state
    // bits come from the identify overrides that follow.
    Start();
    OverridePage(0x07, 0x01, kEncryptionPage, "bFlags1", 0x01);
    // Enabled, self-test failed, user password set, volume creation disabled, RTF reason 7.
    Override(kIdentify, "dwEncryptionStatus", 0x01701009);
    // The low two bits select the mode. Here 2 publishes the no-bypass mode, while the value 3
    // used further down has no mode to publish.
    Override(kIdentify, "dwExtraControllerFlags", 0x02);
    Publish();
    EXPECT_EQ(ATTR_VALUE_HBA_ENCRYPTION_SUPPORTED_FALSE, Attr(ATTR_NAME_HBA_ENCRYPTION_SUPPORTED));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_MODE_NO_BYPASS, Attr(ATTR_NAME_ENCRYPTION_MODE));
    EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_ENABLED), Attr(ATTR_NAME_ENCRYPTION_ENABLED));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_SELFTEST_STATUS_FAILED,
              Attr(ATTR_NAME_ENCRYPTION_SELFTEST_STATUS));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_CSP_NVRAM_STATUS_PASSED,
              Attr(ATTR_NAME_ENCRYPTION_CSP_NVRAM_STATUS));
    EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET),
              Attr(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET));
    // A reason without a name of its own is published as unknown, unlike an unnamed mode, which is
    // left out.
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_REASON_RTF_UNKNOWN, Attr(ATTR_NAME_ENCRYPTION_REASON_RTF));
    EXPECT_EQ(FalseOf(ATTR_NAME_ENCRYPTION_VOLUME_CREATION_ENABLED),
              Attr(ATTR_NAME_ENCRYPTION_VOLUME_CREATION_ENABLED));

    // Mode bits 3 leave the mode absent; RTF reason 4 is the ZMR mode.
    Override(kIdentify, "dwExtraControllerFlags", 0x03);
    // The reason sits in bits 20 to 22: 0x00400000 holds 4 there, where 0x01701009 held 7. The
    // other bits are now clear, so volume creation counts as enabled again.
    Override(kIdentify, "dwEncryptionStatus", 0x00400000);
    Publish();
    // The first publish wrote a mode, so this shows that the old value is removed and not just
    // left unwritten.
    EXPECT_FALSE(Has(ATTR_NAME_ENCRYPTION_MODE));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_REASON_RTF_ZMR_MODE, Attr(ATTR_NAME_ENCRYPTION_REASON_RTF));
    EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_VOLUME_CREATION_ENABLED),
              Attr(ATTR_NAME_ENCRYPTION_VOLUME_CREATION_ENABLED));
}

TEST_F(EncryptionStatus, TheReadsReportPasswordsKeyManagerAndBootStatus) {
    // The numbers for attempts made, attempts remaining and lockout seconds are 3, 4, 2 and 90.
    // They all differ, so an attribute filled from the wrong field would fail its check.
    // bootStatus 9 has two bits set, matching the two disabled reasons expected true below.
    StartEncrypted(R"("enabled": true, "keyManagement": "remote", "bootPasswordSet": true,
        "locked": true, "bootUnlockAttempts": 3, "cryptoAttemptsRemaining": 4,
        "userAttemptsRemaining": 2, "userLockoutSeconds": 90, "keyManagerRetrieval": 3,
        "keyManagerConnection": 4, "bootStatus": 9, "recoveryQuestion": "First pet?")");
    Publish();
    // The leading 3 is the one-button check, sent because a recovery question is set; the last 3
    // fetches the question for its attribute. The 7 appears because the keys are managed remotely.
    EXPECT_EQ((std::vector<std::uint32_t>{3, 1, 6, 9, 10, 8, 7, 3}), SubCommands());
    EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET),
              Attr(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET));
    EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED),
              Attr(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED));
    EXPECT_EQ(FalseOf(ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD),
              Attr(ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD));
    EXPECT_EQ("3", Attr(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS));
    EXPECT_EQ("4", Attr(ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO));
    EXPECT_EQ("2", Attr(ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_USER));
    // The state gives no crypto lockout, and the attribute is still published, as "0".
    EXPECT_EQ("0", Attr(ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_CRYPTO));
    EXPECT_EQ("90", Attr(ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_USER));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_VALID,
              Attr(ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_REDUNDANT_OK,
              Attr(ATTR_NAME_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS));
    EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_KEY_RETREIVAL_CONNECTIVITY_ERROR),
              Attr(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_KEY_RETREIVAL_CONNECTIVITY_ERROR));
    EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD),
              Attr(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD));
    EXPECT_EQ(FalseOf(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH),
              Attr(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_OBTAINED,
              Attr(ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NOT_APPLICABLE,
              Attr(ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_RESET));
    EXPECT_EQ("First pet?", Attr(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION));
    EXPECT_EQ(FalseOf(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE),
              Attr(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE));
    // The set-up error does not depend on the one-button mode: the mode is false here because the
    // question is not the marker, yet remote keys alone raise the error.
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR_TRUE,
              Attr(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR))
        << "a remote key manager is no one-button set-up";
}

TEST_F(EncryptionStatus, RepliesOutsideTheTables) {
    // Connection value 6 has no name, so its attribute is left out, while the valid retrieval
    // value beside it is still published.
    StartEncrypted(R"("enabled": true, "keyManagement": "remote", "keyManagerRetrieval": 3,
        "keyManagerConnection": 6)");
    // Odd values in a reply that arrived do not count as a failed read. The boot flags and the
    // attempt counts are dropped, but the later IKEK status is still published, as unknown.
    Override("ENCRYPTION_BOOT_STATUS", "dwCompleteStatus", 2);
    Override("ENCRYPTION_IKEK_STATUS", "bIkek", 14);
    Override("ENCRYPTION_PASSWORD_STATUS", "dwNumberOfRoles", 0);
    Publish();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_VALID,
              Attr(ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS));
    EXPECT_FALSE(Has(ATTR_NAME_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS));
    EXPECT_FALSE(Has(ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD));
    EXPECT_FALSE(Has(ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_UNKNOWN,
              Attr(ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK));
    EXPECT_FALSE(Has(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION)) << "no question set";
}

TEST_F(EncryptionStatus, AFailedReadStopsTheLaterOnes) {
    StartEncrypted(R"("enabled": true, "bootPasswordSet": true)");
    // The two seeded values end differently. The local key cache attribute keeps the old value
    // because its own read failed, whereas the boot password attribute must be gone, so that no
    // stale state outlives a publish that could not refresh it.
    Controller().SetAttributeFromString(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED, "earlier");
    Controller().SetAttributeFromString(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET, "earlier");
    // Only one command is rejected. Any later read would succeed and show up in the list, so {1}
    // proves that the publisher stopped by itself.
    machine_->Inject(sim::Fault::Reject().OnBmic(kEncryption).Times(1));
    Publish();
    EXPECT_EQ((std::vector<std::uint32_t>{1}), SubCommands())
        << "the local key cache read failed; nothing more is sent";
    EXPECT_EQ("earlier", Attr(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED));
    EXPECT_FALSE(Has(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET));
    EXPECT_FALSE(Has(ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS));
    EXPECT_FALSE(Has(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION));
    ExpectFeatures(0xFFFFFF);  // no breakout: published without a read
    // Taken from the identify data, so a failing 1Eh read does not affect it.
    EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_ENABLED), Attr(ATTR_NAME_ENCRYPTION_ENABLED));

    // In a pass the failure stays with the publisher.
    machine_->Inject(sim::Fault::Reject().OnBmic(kEncryption).Times(1));
    EXPECT_TRUE(Read().IsSuccess());
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, Attr(ATTR_NAME_STATUS));
}

TEST_F(EncryptionStatus, TheFeaturesAreReadWhenThePageBreaksThemOut) {
    // Giving the simulated controller a feature mask is also what makes its page announce the
    // breakout, and that adds sub-command 13 just before the final question read.
    StartEncrypted(R"("enabled": true, "features": "0x00A00005")");
    Publish();
    EXPECT_EQ(TrueOf(ATTR_NAME_ENCRYPTION_FEATURE_BREAKOUT_SUPPORTED),
              Attr(ATTR_NAME_ENCRYPTION_FEATURE_BREAKOUT_SUPPORTED));
    EXPECT_EQ((std::vector<std::uint32_t>{1, 6, 9, 10, 8, 13, 3}), SubCommands());
    ExpectFeatures(0x00A00005);

    // A failing features read leaves them all absent.
    machine_->Inject(sim::Fault::Reject().OnBmic(kEncryption).After(5).Times(1));
    Publish();
    for (const char* feature : kFeatures) EXPECT_FALSE(Has(feature)) << feature;
}

TEST_F(EncryptionStatus, TheRecoveryQuestionIsReadNeverWritten) {
    StartEncrypted(R"("enabled": true, "recoveryQuestion": "Name of the first server room?")");
    Publish();
    std::size_t questionReads = 0;
    for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
        if (r.bmicOpcode != kEncryption) continue;
        // The direction is checked twice, in the opcode byte of the CDB and in the decoded write
        // flag.
        EXPECT_EQ(0x26, r.cdb.at(0)) << r.Describe();
        EXPECT_FALSE(r.bmicWrite);
        if (r.bmicParameter == 3) ++questionReads;
    }
    EXPECT_EQ(2u, questionReads) << "once for the one-button check, once for the question";
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
    EXPECT_EQ("Name of the first server room?", Attr(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION));

    // A whole pass sends nothing that writes, and the controller keeps its question.
    EXPECT_TRUE(Read().IsSuccess());
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
    const std::vector<std::uint32_t> sent = SubCommands();
    // std::count returns a signed number, hence 2 here and 2u for the size_t counter above.
    EXPECT_EQ(2, std::count(sent.begin(), sent.end(), 3u));
    EXPECT_EQ("Name of the first server room?", Attr(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION));
}

TEST_F(EncryptionStatus, AQuestionFillingItsFieldIsTakenWhole) {
    // 256 characters fill the question field to its last byte, leaving no room for a terminator.
    const std::string question(256, 'Q');
    StartEncrypted(R"("enabled": true, "recoveryQuestion": ")" + question + "\"");
    // With an X in the byte after the field, a copy that looked for a terminator would run on and
    // return at least "Q...QX". Equality with the 256 characters shows that the field length
    // bounds the copy.
    Override("ENCRYPTION_PASSWORD_RECOVERY", "reserved1", 'X', 0);  // no terminator follows
    Publish();
    EXPECT_EQ(question, Attr(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION));
}

TEST_F(EncryptionStatus, TheOneButtonMarkerMarksTheSetup) {
    struct Case {
        const char* name;
        std::string state;
        bool oneButton;
        bool setupError;
    };
    // Placed in the JSON below without escaping, so the marker must not contain quotes or
    // backslashes.
    const std::string marker = Operations::kOneButtonEncryptionMarker;
    const Case cases[] = {
        {"one-button setup", R"("enabled": true, "recoveryQuestion": ")" + marker + "\"", true,
         false},
        {"one-button, firmware locked", R"("enabled": true, "recoveryQuestion": ")" + marker + "\"",
         true, true},
        {"another question", R"("enabled": true, "recoveryQuestion": "Who?")", false, false},
        {"remote keys",
         R"("enabled": true, "keyManagement": "remote", "recoveryQuestion": ")" + marker + "\"",
         true, true},
        {"no question", R"("enabled": true)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartEncrypted(c.state);
        // The case is picked by its name, as is "no question" further down. Renaming one in the
        // table alone would silently drop its special handling.
        if (std::string(c.name) == "one-button, firmware locked")
            Override(kIdentify, "dwEncryptionStatus", 0x00034005);
        Publish();
        EXPECT_EQ(c.oneButton ? TrueOf(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE)
                              : FalseOf(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE),
                  Attr(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE));
        // The set-up error is either present or absent, never published as false, which is why
        // Has() is enough.
        EXPECT_EQ(c.setupError, Has(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR));
        const std::vector<std::uint32_t> sent = SubCommands();
        // With no question set, the one-button check sends no read of its own and only the final
        // question read remains.
        EXPECT_EQ(c.name == std::string("no question") ? 1 : 2,
                  std::count(sent.begin(), sent.end(), 3u));
    }
}

// The one-button check runs ahead of the read that reports the boot password, so it can only use
// the attribute left by the publish before. Nothing changes on the controller between the two
// calls, yet only the second reports the error. Moving the check behind the reads, or clearing the
// attribute before the check, would break this.
TEST_F(EncryptionStatus, TheBootPasswordCheckSeesThePreviousRead) {
    const std::string marker = Operations::kOneButtonEncryptionMarker;
    StartEncrypted(R"("enabled": true, "bootPasswordSet": true, "recoveryQuestion": ")" + marker +
                   "\"");
    Publish();
    EXPECT_FALSE(Has(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR))
        << "the boot password is not known before the first read";
    Publish();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR_TRUE,
              Attr(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR));
}

}  // namespace
