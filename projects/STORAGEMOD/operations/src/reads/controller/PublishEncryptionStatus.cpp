#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/OneButtonEncryptionMarker.h"
#include "STORAGEMOD/operations/src/reads/controller/PublisherSupport.h"

namespace Operations {

namespace {

// The encryption reads (1Eh), each with its sub-command in the parameter; all go out as reads.
template <BmicTraitType Trait, std::uint32_t N>
using EncryptionRead = SenseEncryptionClass<SenseControllerCommand<Trait>, Trait, N>;
// The recovery question: the recovery-parameters trait read back with sub-command 3. It must go
// out as a read: sent the write way the same trait stores recovery parameters, and an empty
// buffer would wipe the controller's at every reenumeration.
using RecoveryQuestionRead = EncryptionRead<SetEncryptionRecoveryParamsTrait, 3>;
using LocalKekCacheRead = EncryptionRead<SenseEncryptionLocalKEKCacheAttributesTrait, 1>;
using BootPasswordStatusRead = EncryptionRead<SenseEncryptionBootPasswordStatusTrait, 6>;
using PasswordStatusRead = EncryptionRead<SenseEncryptionPasswordStatusTrait, 9>;
using KeyManagerStatusRead = EncryptionRead<SenseEncryptionKeyManagerStatusTrait, 10>;
using BootStatusRead = EncryptionRead<SenseEncryptionBootStatusTrait, 8>;
using IkekStatusRead = EncryptionRead<SenseEncryptionIKEKStatusTrait, 7>;
using AvailableFeaturesRead = EncryptionRead<SenseEncryptionFeaturesAttributesTrait, 13>;

// pbFeaturesSupported byte 8 (identify offset 126): the encryption flags of a controller without
// feature pages.
constexpr std::uint64_t kEncryptionFeatureByte = 8;
constexpr std::uint8_t kEncryptionSupported = 0x01;
constexpr std::uint8_t kFeatureBreakout = 0x40;  // page 7/1 bFlags1 bit 6

// dwEncryptionStatus bits the reads below test.
constexpr std::uint32_t kEncryptionEnabled = 0x00000001;
constexpr std::uint32_t kStandaloneMode = 0x00000004;
constexpr std::uint32_t kRecoveryParamsSet = 0x00010000;

// Sends one read into the call's shared result; true while that result is still a success (after
// a failure nothing more is sent).
template <class Command>
bool Read(Command& command, Schema::ArrayController& controller, Core::OperationReturn& result) {
    ExecuteAndReport(command, &controller, result);
    return result.IsSuccess();
}

void RemoveAll(Schema::ArrayController& controller, std::initializer_list<const char*> names) {
    for (const char* name : names) controller.RemoveAttribute(name);
}

// The recovery question: bQuestion up to its first zero byte, never more than its 256 bytes.
template <class Command>
std::string RecoveryQuestion(const Command& command) {
    const auto& question = CatalogueField<"ENCRYPTION_PASSWORD_RECOVERY", "bQuestion">();
    return question.Text(command.GetBuffer());
}

// The support flags, from page 7/1 or identify byte 126 (one bit higher there).
struct Support {
    bool supported = false;
    bool breakout = false;
};

Support PublishSupportFlags(Schema::ArrayController& controller, const IdentifyData& identify,
                            const FeaturePageData& featurePages, bool featurePagesSupported) {
    const auto& pageFlags =
        CatalogueField<"SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1", "bFlags1">();
    const auto& features = CatalogueField<"IDENTIFY_CONTROLLER", "pbFeaturesSupported">();
    Support support;
    if (featurePagesSupported) {
        const FeaturePageView page(featurePages, 0x07, 0x01);
        if (!page.IsPresent()) return support;
        const std::uint64_t flags = page.HasData(0) ? page.Number(pageFlags) : 0;
        PublishBits(controller, flags,
                    {{KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_SUPPORTED), 0x01},
                     {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED), 0x80}});
        if (flags & kEncryptionSupported)
            PublishBits(
                controller, flags,
                {{KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_KEYMANAGER_MODE_CONVERSION_SUPPORTED), 0x02},
                 {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_KESTOR_MIXING_SUPPORTED), 0x04},
                 {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_TOLVEN_MIXING_SUPPORTED), 0x08},
                 {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_DYNAMIC_ROLES_SUPPORTED), 0x10},
                 {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED), 0x20},
                 {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_BREAKOUT_SUPPORTED), kFeatureBreakout}});
        support.supported = (flags & kEncryptionSupported) != 0;
        support.breakout = (flags & kFeatureBreakout) != 0;
        return support;
    }
    const std::uint8_t flags = FieldByte(features, identify, kEncryptionFeatureByte);
    PublishBits(controller, flags, {{KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_SUPPORTED), 0x01}});
    if (flags & kEncryptionSupported)
        PublishBits(controller, flags,
                    {{KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_KEYMANAGER_MODE_CONVERSION_SUPPORTED), 0x04},
                     {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_KESTOR_MIXING_SUPPORTED), 0x08},
                     {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_TOLVEN_MIXING_SUPPORTED), 0x10},
                     {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_DYNAMIC_ROLES_SUPPORTED), 0x20},
                     {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED), 0x40}});
    support.supported = (flags & kEncryptionSupported) != 0;
    return support;
}

const char* EncryptionModeText(std::uint32_t extraFlags) {
    switch (extraFlags & 0x03) {
        case 0:
            return ATTR_VALUE_ENCRYPTION_MODE_BYPASS;
        case 1:
            return ATTR_VALUE_ENCRYPTION_MODE_ALTERNATING_BYPASS;
        case 2:
            return ATTR_VALUE_ENCRYPTION_MODE_NO_BYPASS;
        default:
            return nullptr;
    }
}

const char* ReturnToFactoryReasonText(std::uint32_t status) {
    switch ((status >> 20) & 0x0F) {
        case 0:
            return ATTR_VALUE_ENCRYPTION_REASON_RTF_NOT_ME;
        case 1:
            return ATTR_VALUE_ENCRYPTION_REASON_RTF_CORRUPT_CSP_NVRAM;
        case 2:
            return ATTR_VALUE_ENCRYPTION_REASON_RTF_SRAM_POWER_LOST;
        case 3:
            return ATTR_VALUE_ENCRYPTION_REASON_RTF_CACHE_MODULE_CHANGED;
        case 4:
            return ATTR_VALUE_ENCRYPTION_REASON_RTF_ZMR_MODE;
        default:
            return ATTR_VALUE_ENCRYPTION_REASON_RTF_UNKNOWN;
    }
}

// The mode and the state bits of the identify data.
void PublishIdentifyState(Schema::ArrayController& controller, const IdentifyData& identify,
                          std::uint32_t status) {
    controller.SetAttributeFromString(ATTR_NAME_HBA_ENCRYPTION_SUPPORTED,
                                      ATTR_VALUE_HBA_ENCRYPTION_SUPPORTED_FALSE);
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_MODE);
    if (const char* mode = EncryptionModeText(ExtraControllerFlags(identify)))
        controller.SetAttributeFromString(ATTR_NAME_ENCRYPTION_MODE, mode);
    const auto passedOrFailed = [&](const char* name, const char* passed, const char* failed,
                                    std::uint32_t mask) {
        controller.SetAttributeFromString(name, (status & mask) ? failed : passed);
    };
    PublishBits(controller, status,
                {{KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_ENABLED), kEncryptionEnabled},
                 {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_STANDALONE_MODE_ENABLED), kStandaloneMode}});
    // The master key's mode while encryption is on: kept on the controller (standalone) or in a
    // remote key manager, whose keys the command line asks about before clearing.
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_KEK_MODE);
    if (status & kEncryptionEnabled)
        controller.SetAttributeFromString(ATTR_NAME_ENCRYPTION_KEK_MODE,
                                          (status & kStandaloneMode)
                                              ? ATTR_VALUE_ENCRYPTION_KEK_MODE_LOCAL
                                              : ATTR_VALUE_ENCRYPTION_KEK_MODE_REMOTE);
    passedOrFailed(ATTR_NAME_ENCRYPTION_SELFTEST_STATUS,
                   ATTR_VALUE_ENCRYPTION_SELFTEST_STATUS_PASSED,
                   ATTR_VALUE_ENCRYPTION_SELFTEST_STATUS_FAILED, 0x00000008);
    passedOrFailed(ATTR_NAME_ENCRYPTION_CSP_NVRAM_STATUS,
                   ATTR_VALUE_ENCRYPTION_CSP_NVRAM_STATUS_PASSED,
                   ATTR_VALUE_ENCRYPTION_CSP_NVRAM_STATUS_FAILED, 0x00000010);
    passedOrFailed(ATTR_NAME_ENCRYPTION_RTC_SRAM_STATUS,
                   ATTR_VALUE_ENCRYPTION_RTC_SRAM_STATUS_PASSED,
                   ATTR_VALUE_ENCRYPTION_RTC_SRAM_STATUS_FAILED, 0x00000020);
    PublishBits(
        controller, status,
        {{KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_IKEY_REKEY_IN_PROGRESS), 0x00000100},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_LOCAL_KEY_CACHE_ENABLED), 0x00000400},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET), 0x00000800},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_USER_PASSWORD_SET), 0x00001000},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FW_LOCKED), 0x00004000},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_RECOVERY_PARAMS_SET), kRecoveryParamsSet},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_LOCAL_KEK_SET), 0x00020000},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD), 0x00040000},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_MIXED_VOLUMES_ENABLED), 0x00080000}});
    controller.SetAttributeFromString(ATTR_NAME_ENCRYPTION_REASON_RTF,
                                      ReturnToFactoryReasonText(status));
    // The firmware's bit says volume creation is disabled.
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_VOLUME_CREATION_ENABLED),
                   (status & 0x01000000) == 0);
    PublishBits(controller, status,
                {{KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_CONTROLLER_PASSWORD_ENABLED), 0x02000000},
                 {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_REMOTE_MODE_KEY_MISMATCH), 0x04000000},
                 {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_REMOTE_KEK_SET), 0x08000000},
                 {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_SKIP_CONTROLLER_PASSWORD_ENABLED), 0x10000000}});
}

// Whether the one-button setup made the recovery question, and whether that setup left
// the controller in a state it cannot have made itself.
void PublishOneButtonMode(Schema::ArrayController& controller, std::uint32_t status,
                          Core::OperationReturn& result) {
    controller.SetAttributeFromString(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE,
                                      ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_FALSE);
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR);
    if ((status & kRecoveryParamsSet) == 0) return;
    RecoveryQuestionRead command;
    if (!Read(command, controller, result)) return;
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_ONE_BUTTON_MODE),
                   RecoveryQuestion(command) == kOneButtonEncryptionMarker);
    // The boot-password attribute is the previous pass's: PublishBootPassword refreshes it later.
    if (!controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED) ||
        !controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED) ||
        !controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET) ||
        controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET) ||
        controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_FW_LOCKED))
        controller.SetAttributeFromString(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR,
                                          ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_SETUP_ERROR_TRUE);
}

// The local key cache. Its support and retry values are not removed first: a failed read
// keeps the earlier ones.
void PublishLocalKeyCache(Schema::ArrayController& controller, std::uint32_t status,
                          Core::OperationReturn& result) {
    static constexpr char kCache[] = "ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES";
    const auto& supportedBits = CatalogueField<kCache, "dwSupportedBits">();
    const auto& retryAttempts = CatalogueField<kCache, "wCurrentRetryAttempts">();
    const auto& retryInterval = CatalogueField<kCache, "wCurrentRetryInterval">();
    const auto& cacheFlags = CatalogueField<kCache, "dwFlags">();
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT);
    LocalKekCacheRead command;
    if (!Read(command, controller, result)) return;
    const auto& reply = command.GetBuffer();
    const std::uint64_t bits = supportedBits.Number(reply);
    PublishBits(controller, bits,
                {{KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED), 1}});
    if ((bits & 0x01) == 0) return;
    if ((status & kStandaloneMode) == 0)
        PublishBits(controller, cacheFlags.Number(reply),
                    {{KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT), 0x02}});
    if (bits & 0x02)
        controller.SetAttribute(
            ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS,
            Core::AttributeValue(static_cast<std::uint16_t>(retryAttempts.Number(reply))));
    if (bits & 0x04)
        controller.SetAttribute(
            ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL,
            Core::AttributeValue(static_cast<std::uint16_t>(retryInterval.Number(reply))));
}

// The boot password's state and the unlock attempts the controller counts.
void PublishBootPassword(Schema::ArrayController& controller, Core::OperationReturn& result) {
    const auto& statusWord = CatalogueField<"ENCRYPTION_BOOT_PASSWORD_STATUS", "wStatus">();
    RemoveAll(controller,
              {ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET, ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED,
               ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD,
               ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS});
    BootPasswordStatusRead command;
    if (!Read(command, controller, result)) return;
    const auto word = static_cast<std::uint16_t>(statusWord.Number(command.GetBuffer()));
    PublishBits(controller, word,
                {{KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_BOOT_PASSWORD_SET), 0x01},
                 {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_CONTROLLER_LOCKED), 0x02},
                 {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD), 0x04}});
    controller.SetAttribute(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS,
                            Core::AttributeValue(static_cast<std::uint16_t>(word >> 12)));
}

// Attempts and lockout seconds left for the two roles.
void PublishPasswordCounters(Schema::ArrayController& controller, Core::OperationReturn& result) {
    static constexpr char kStatus[] = "ENCRYPTION_PASSWORD_STATUS";
    const auto& roles = CatalogueField<kStatus, "dwNumberOfRoles">();
    struct Counter {
        const char* name;
        const FieldPlace& (*field)();
    };
    static const Counter counters[] = {
        {ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO,
         &CatalogueField<kStatus, "dwCryptoAttemptsRemaining">},
        {ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_USER,
         &CatalogueField<kStatus, "dwUserAttemptsRemaining">},
        {ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_CRYPTO,
         &CatalogueField<kStatus, "dwCryptoLockoutSecondsRemaining">},
        {ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_USER,
         &CatalogueField<kStatus, "dwUserLockoutSecondsRemaining">},
    };
    for (const Counter& c : counters) controller.RemoveAttribute(c.name);
    PasswordStatusRead command;
    if (!Read(command, controller, result)) return;
    if (roles.Number(command.GetBuffer()) == 0) return;
    for (const Counter& c : counters)
        controller.SetAttribute(c.name, Core::AttributeValue(static_cast<std::uint32_t>(
                                            c.field().Number(command.GetBuffer()))));
}

const char* RetrievalStatusText(std::uint64_t status) {
    switch (status) {
        case 0:
            return ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_NOT_NEEDED;
        case 1:
            return ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_NEEDED;
        case 2:
            return ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_REQUESTED;
        case 3:
            return ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_VALID;
        default:
            return nullptr;
    }
}

const char* ConnectionStatusText(std::uint64_t status) {
    switch (status) {
        case 0:
            return ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_CONFIGURED;
        case 1:
            return ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_REDUNDANT_OK;
        case 2:
            return ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_REDUNDANT_ONE_CONNECTION;
        case 3:
            return ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_REDUNDANT_NO_CONNECTION;
        case 4:
            return ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_REDUNDANT_OK;
        case 5:
            return ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_REDUNDANT_NO_CONNECTION;
        default:
            return nullptr;
    }
}

// The remote key manager; the connection only counts once the keys were retrieved.
void PublishKeyManager(Schema::ArrayController& controller, Core::OperationReturn& result) {
    const auto& retrieval = CatalogueField<"ENCRYPTION_KEY_MANAGER_STATUS", "bRetreivalStatus">();
    const auto& connection = CatalogueField<"ENCRYPTION_KEY_MANAGER_STATUS", "bConnectionStatus">();
    constexpr std::uint64_t kRetrievalValid = 3;
    RemoveAll(controller, {ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS,
                           ATTR_NAME_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS});
    KeyManagerStatusRead command;
    if (!Read(command, controller, result)) return;
    const std::uint64_t retrieved = retrieval.Number(command.GetBuffer());
    if (const char* text = RetrievalStatusText(retrieved))
        controller.SetAttributeFromString(ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS, text);
    if (retrieved != kRetrievalValid) return;
    if (const char* text = ConnectionStatusText(connection.Number(command.GetBuffer())))
        controller.SetAttributeFromString(ATTR_NAME_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS, text);
}

// Why encrypted logical drives stayed disabled at boot (only once the boot completed).
void PublishBootStatus(Schema::ArrayController& controller, Core::OperationReturn& result) {
    const auto& complete = CatalogueField<"ENCRYPTION_BOOT_STATUS", "dwCompleteStatus">();
    const auto& bootStatus = CatalogueField<"ENCRYPTION_BOOT_STATUS", "dwBootStatus">();
    RemoveAll(controller, {ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_KEY_RETREIVAL_CONNECTIVITY_ERROR,
                           ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_KEY_MISSING_FROM_BRUX,
                           ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_DEK_WONT_DECRYPT,
                           ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD,
                           ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH});
    BootStatusRead command;
    if (!Read(command, controller, result)) return;
    if (complete.Number(command.GetBuffer()) != 1) return;
    PublishBits(
        controller, bootStatus.Number(command.GetBuffer()),
        {{KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_LDRIVES_DISABLED_KEY_RETREIVAL_CONNECTIVITY_ERROR),
          0x01},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_LDRIVES_DISABLED_KEY_MISSING_FROM_BRUX), 0x02},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_LDRIVES_DISABLED_DEK_WONT_DECRYPT), 0x04},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD), 0x08},
         {KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH), 0x10}});
}

const char* InitialStatusText(std::uint64_t code) {
    static const char* const texts[] = {
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NOT_APPLICABLE,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NEEDED_BUT_NOT_REQUESTED,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_REQUESTED,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_OBTAINED,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NOT_FOUND,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_CONNECTION_ERROR,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_MISMATCH,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_NEEDS_VERIFY,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_VERIFY_IN_PROGRESS,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_VERIFY_FAILED,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_NEEDS_CHECK_REPLICATION,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_CHECK_REPLICATION,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_FAILED_REPLICATION,
        ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_KEY_BEING_IMPORTED,
    };
    return code < std::size(texts) ? texts[code] : ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_UNKNOWN;
}

// The initial key-exchange state; only a controller with encryption on and a remote key
// manager has one.
void PublishIkekStatus(Schema::ArrayController& controller, Core::OperationReturn& result) {
    static constexpr char kIkek[] = "ENCRYPTION_IKEK_STATUS";
    struct Row {
        const char* name;
        const FieldPlace& (*field)();
    };
    static const Row rows[] = {
        {ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK, &CatalogueField<kIkek, "bIkek">},
        {ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_RESET, &CatalogueField<kIkek, "bIkekReset">},
        {ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_CONTROLLER_KEY,
         &CatalogueField<kIkek, "bControllerKey">},
    };
    for (const Row& row : rows) controller.RemoveAttribute(row.name);
    if (!controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED) ||
        !controller.IsAttributeFalse(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED))
        return;
    IkekStatusRead command;
    if (!Read(command, controller, result)) return;
    for (const Row& row : rows)
        controller.SetAttributeFromString(
            row.name, InitialStatusText(row.field().Number(command.GetBuffer())));
}

// The features the firmware makes available; without a breakdown, all of them.
void PublishAvailableFeatures(Schema::ArrayController& controller, bool breakout,
                              Core::OperationReturn& result) {
    const auto& featureBits = CatalogueField<"ENCRYPTION_AVAILABLE_FEATURES", "dwFeatures">();
    static const BooleanAttribute features[] = {
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_CONFIGURABLE_USER_ROLES),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_PASSWORD_RECOVERY_USER_ROLE),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_USERS),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_FIRMWARE_LOCK),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_ENCRYPTION_DISABLE),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_ALLOW_PLAINTEXT_VOLUMES),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_REMOTE_MODE),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_LOCAL_MODE),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_LOCAL_EXPRESS),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_DESTRUCTIVE_ENCODE),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_ENCODE),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_DATA_REKEY),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_DRIVE_REKEY),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_MASTER_KEY_REKEY),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_VOLATILE_KEYS),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_LOCAL_KEY_CACHE),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_BOOT_PASSWORD),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_BOOT_TIME_REMOTE_AUTH),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_CRYPTO_ERASE),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_IMPORT_FOREIGN_KEYS),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_PAUSE_RESUME_BOOT_PASSWORD),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_KEY_MANAGER_CONVERSION),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_RETURN_TO_FACTORY),
        KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_FEATURE_ENABLED_DISABLE_ENCRYPTION_ON_UNIT),
    };
    for (const BooleanAttribute& feature : features) controller.RemoveAttribute(feature.name);
    std::uint64_t bits = ~std::uint64_t{0};  // no breakdown: every feature
    if (breakout) {
        AvailableFeaturesRead command;
        if (!Read(command, controller, result)) return;
        bits = featureBits.Number(command.GetBuffer());
    }
    for (std::size_t bit = 0; bit < std::size(features); ++bit)
        PublishBoolean(controller, features[bit], ((bits >> bit) & 1) != 0);
}

// The recovery question itself (its answer is never read).
void PublishRecoveryQuestion(Schema::ArrayController& controller, Core::OperationReturn& result) {
    controller.RemoveAttribute(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION);
    RecoveryQuestionRead command;
    if (!Read(command, controller, result)) return;
    const std::string question = RecoveryQuestion(command);
    if (!question.empty())
        controller.SetAttribute(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION,
                                Core::AttributeValue(question));
}

}  // namespace

void PublishEncryptionStatus(Schema::ArrayController& controller, const IdentifyData& identify,
                             const FeaturePageData& featurePages, bool featurePagesSupported) {
    const auto& encryptionStatus = CatalogueField<"IDENTIFY_CONTROLLER", "dwEncryptionStatus">();
    const Support support =
        PublishSupportFlags(controller, identify, featurePages, featurePagesSupported);
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_SUPPORTED), support.supported);
    if (!support.supported) return;

    const auto status = static_cast<std::uint32_t>(encryptionStatus.Number(identify));
    PublishIdentifyState(controller, identify, status);
    // One result for every read: after the first failure nothing more is sent. It stays here.
    Core::OperationReturn result;
    PublishOneButtonMode(controller, status, result);
    PublishLocalKeyCache(controller, status, result);
    PublishBootPassword(controller, result);
    PublishPasswordCounters(controller, result);
    PublishKeyManager(controller, result);
    PublishBootStatus(controller, result);
    PublishIkekStatus(controller, result);
    PublishAvailableFeatures(controller, support.breakout, result);
    PublishRecoveryQuestion(controller, result);
}

}  // namespace Operations
