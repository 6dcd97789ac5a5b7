/*
 * Publishes the managed-SED state of a controller in stages, each deciding whether the next is
 * worth a command. Feature page 11h, sub-page 01h, tells whether the function is supported, the
 * mode byte of the identify data tells what is enabled, and only then are sense commands sent for
 * the password, the KMS action, the management status and the master key identifier. Attributes
 * are cleared up front and refilled as the stages succeed, so an early exit leaves most details
 * absent. The identifier step reads back an attribute that the mode step wrote, so their order
 * matters.
 */
#include <algorithm>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

namespace {

// The managed-SED reads (E8h, the sub-command in the parameter). The family is secret: never
// cached or dumped, though none of these replies holds a password or a key.
template <class Trait, std::uint32_t N>
using SenseManagedSED = SenseManagedSEDClass<SenseControllerCommand<Trait>, Trait, N>;
using SenseControllerPasswordStatus = SenseManagedSED<SenseManagedSEDControllerPasswordTrait, 1>;
using SenseManagementStatus = SenseManagedSED<SenseManagedSEDManagedmentStatusTrait, 2>;
using SenseMasterKeyIdentifier = SenseManagedSED<SenseManagedSEDMasterKeyIdentifierTrait, 4>;
using SenseKmsAction = SenseManagedSED<SenseManagedSEDKMSActionTrait, 6>;
using SenseMasterKeyIdentifierExtended =
    SenseManagedSED<SenseManagedSEDMasterKeyIdentifierExtendedTrait, 8>;

// dwManagedSEDModeStatus bits (its low byte).
constexpr std::uint8_t kModeEnabled = 0x01;
// In remote mode PublishKeyManagement also reads the KMS action, and the identifier comes from the
// extended command.
constexpr std::uint8_t kModeRemote = 0x04;
// Tested apart from kModeEnabled: the password status is read whenever this bit is set, even if
// the enabled bit is clear.
constexpr std::uint8_t kModePassword = 0x08;

// Each use defines a small function that returns the place of one catalogue field. The structure
// and field names are template arguments, so they stand in one spot only, and the lookup runs when
// the function is called rather than at program start.
#define KVT_FIELD(function, structure, name)      \
    const FieldPlace& function() {                \
        return CatalogueField<structure, name>(); \
    }
KVT_FIELD(FeatureFlags, "SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED", "bFeatureFlags")
KVT_FIELD(ModeStatus, "IDENTIFY_CONTROLLER", "dwManagedSEDModeStatus")
KVT_FIELD(PasswordStatus, "SED_CONTROLLER_PASSWORD_STATUS", "bStatus")
KVT_FIELD(PasswordTimer, "SED_CONTROLLER_PASSWORD_STATUS", "dwTimer")
KVT_FIELD(AttemptsLeft, "SED_CONTROLLER_PASSWORD_STATUS", "bAttemptsLeft")
KVT_FIELD(ManagementStatus, "SED_MANAGEMENT_STATUS", "dwStatus")
KVT_FIELD(KmsAction, "SED_KMS_ACTION", "dwAction")
KVT_FIELD(ShortIdentifier, "SED_MASTER_KEY_IDENTIFIER", "sMasterKeyIdentifier")
KVT_FIELD(IdentifierSize, "SED_MASTER_KEY_IDENTIFIER_EXTENDED", "dwMasterKeyIdentifierSize")
KVT_FIELD(Identifier, "SED_MASTER_KEY_IDENTIFIER_EXTENDED", "bMasterKeyIdentifier")
#undef KVT_FIELD

const char* KmsActionText(std::uint64_t action) {
    // Codes above 4 get the unknown text instead of being skipped, so a successful read always
    // replaces the earlier action.
    switch (action) {
        case 0:
            return ATTR_VALUE_CONTROLLER_MANAGED_SED_KMS_ACTION_NONE_PENDING;
        case 1:
            return ATTR_VALUE_CONTROLLER_MANAGED_SED_KMS_ACTION_WAITING_ON_MASTER_KEY_CREATION;
        case 2:
            return ATTR_VALUE_CONTROLLER_MANAGED_SED_KMS_ACTION_WAITING_ON_MASTER_KEY_POST;
        case 3:
            return ATTR_VALUE_CONTROLLER_MANAGED_SED_KMS_ACTION_WAITING_ON_MASTER_KEY_REKEY;
        case 4:
            return ATTR_VALUE_CONTROLLER_MANAGED_SED_KMS_ACTION_WAITING_ON_FOREIGN_KEY_POST;
        default:
            return ATTR_VALUE_CONTROLLER_MANAGED_SED_KMS_ACTION_UNKNOWN;
    }
}

// Reads the password status and publishes its two flags and two counters. The result object is
// local, so a failed read leaves these attributes absent, as PublishManagedSedStatus removed them,
// and does not stop the key management reads that follow.
void PublishControllerPassword(Schema::ArrayController& controller) {
    SenseControllerPasswordStatus command;
    Core::OperationReturn own;
    if (!ExecuteAndReport(command, &controller, own)) return;
    // Bit 0 means set and bit 1 suspended; they are independent, so a status of 0x03 publishes
    // both as true.
    const std::uint64_t status = PasswordStatus().Number(command.GetBuffer());
    SetFlags(
        controller,
        {{ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_SET, (status & 0x01) != 0},
         {ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_SUSPENDED, (status & 0x02) != 0}});
    // The counters are narrowed to the widths they are published in, 8 bits for the attempts left
    // and 32 bits for the lockout timer.
    controller.SetAttribute(
        ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_UNLOCK_ATTEMPTS_LEFT,
        Core::AttributeValue(
            static_cast<std::uint8_t>(AttemptsLeft().Number(command.GetBuffer()))));
    controller.SetAttribute(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_LOCKOUT_TIMER,
                            Core::AttributeValue(static_cast<std::uint32_t>(
                                PasswordTimer().Number(command.GetBuffer()))));
}

// The master key's identifier (never the key): the extended form as hexadecimal text of the
// bytes the reply counts, at most the field's; the short form as text.
void PublishMasterKeyIdentifier(Schema::ArrayController& controller,
                                Core::OperationReturn& result) {
    // The mode is taken from the attribute, not from a parameter, so PublishManagedSedStatus must
    // have published the mode flags of this pass before the call. An older value would choose the
    // wrong one of the two commands.
    if (controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_REMOTE_MODE)) {
        SenseMasterKeyIdentifierExtended command;
        if (!ExecuteAndReport(command, &controller, result)) return;
        // This is the whole field as raw bytes, whatever the reply says about how many of them are
        // in use.
        const std::string bytes = Identifier().AllBytes(command.GetBuffer());
        // The count comes from the controller and may exceed the field, and FormatHexBytes is
        // given a bare pointer and a length. The smaller number keeps it inside the string: if the
        // field held 32 bytes and the reply counted 40, 32 would be formatted; a count of 20 would
        // give 20.
        const std::uint64_t size =
            std::min<std::uint64_t>(IdentifierSize().Number(command.GetBuffer()), bytes.size());
        controller.SetAttribute(
            ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER,
            Core::AttributeValue(FormatHexBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                static_cast<std::size_t>(size), "")));
        // The two forms exclude each other: after the extended read the short command is not sent,
        // and a failed extended read does not fall back to it either.
        return;
    }
    SenseMasterKeyIdentifier command;
    if (!ExecuteAndReport(command, &controller, result)) return;
    controller.SetAttribute(ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER,
                            Core::AttributeValue(ShortIdentifier().Text(command.GetBuffer())));
}

// Key management: one result for the reads, so the first failure ends them.
void PublishKeyManagement(Schema::ArrayController& controller, std::uint8_t mode) {
    // Shared by the KMS action, the management status and the identifier read. It is separate from
    // the password read's result, so a failure there has no effect here.
    Core::OperationReturn own;
    // Only remote mode has a KMS action to ask for. If this read fails, the function ends and
    // neither the status flags nor the identifier are published.
    if (mode & kModeRemote) {
        SenseKmsAction command;
        if (!ExecuteAndReport(command, &controller, own)) return;
        controller.SetAttribute(
            ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_ACTION,
            Core::AttributeValue(KmsActionText(KmsAction().Number(command.GetBuffer()))));
    }
    SenseManagementStatus command;
    if (!ExecuteAndReport(command, &controller, own)) return;
    // Ten independent bits, so several may be true at once: 0x084 means rekeying and waiting on
    // the master key. The last two lie above the low byte, so the status must not be narrowed to 8
    // bits.
    const std::uint64_t status = ManagementStatus().Number(command.GetBuffer());
    SetFlags(
        controller,
        {{ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD, (status & 0x001) != 0},
         {ATTR_NAME_CONTROLLER_MANAGED_SED_UNLOCKING_OR_IMPORTING, (status & 0x002) != 0},
         {ATTR_NAME_CONTROLLER_MANAGED_SED_REKEYING, (status & 0x004) != 0},
         {ATTR_NAME_CONTROLLER_MANAGED_SED_FOREIGN_SEDS_PRESENT, (status & 0x008) != 0},
         {ATTR_NAME_CONTROLLER_MANAGED_SED_SECURING_VOLUME, (status & 0x010) != 0},
         {ATTR_NAME_CONTROLLER_MANAGED_SED_TAKING_OWNERSHIP, (status & 0x020) != 0},
         {ATTR_NAME_CONTROLLER_MANAGED_SED_REVERTING_OR_DISABLING, (status & 0x040) != 0},
         {ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY, (status & 0x080) != 0},
         {ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_REKEY, (status & 0x100) != 0},
         {ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CREATE_KEY, (status & 0x200) != 0}});
    // Comes last and gets the same result object, so the identifier is asked for only after the
    // status read succeeded.
    PublishMasterKeyIdentifier(controller, own);
}

}  // namespace

void PublishManagedSedStatus(Schema::ArrayController& controller, const IdentifyData& identify,
                             const FeaturePageData& featurePages, bool featurePagesSupported) {
    // Set to no before anything is tested, so each early return below leaves a definite answer; it
    // becomes yes only when the page says so.
    Rows::SetYesNo(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED, false);
    // What the controller stops reporting vanishes (the KMS action stays as it was).
    RemoveAttributes(controller,
                     {ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_SET,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_SUSPENDED,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_UNLOCK_ATTEMPTS_LEFT,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_LOCKOUT_TIMER,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_UNLOCKING_OR_IMPORTING,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_REKEYING,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_FOREIGN_SEDS_PRESENT,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_SECURING_VOLUME,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_TAKING_OWNERSHIP,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_REKEY,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CREATE_KEY,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_REVERTING_OR_DISABLING,
                      ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER});
    // Without pages, or without this particular page, there is nothing to tell support from, so no
    // sense command is sent.
    if (!featurePagesSupported) return;
    const FeaturePageView page(featurePages, 0x11, 0x01);
    if (!page.IsPresent()) return;
    const std::uint64_t features = page.NumberInPage(FeatureFlags());
    const bool supported = (features & 0x01) != 0;
    Rows::SetYesNo(controller, ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED, supported);
    if (!supported) return;
    // Feature bits say what the controller could do, not what is switched on. With 0x07 local and
    // remote mode are supported, rekey is not, and the adapter password is, because its bit 0x10
    // is clear.
    SetFlags(controller,
             {{ATTR_NAME_CONTROLLER_MANAGED_SED_LOCAL_MODE_SUPPORT, (features & 0x02) != 0},
              {ATTR_NAME_CONTROLLER_MANAGED_SED_REMOTE_MODE_SUPPORT, (features & 0x04) != 0},
              {ATTR_NAME_CONTROLLER_MANAGED_SED_REMOTE_MODE_REKEY_SUPPORT, (features & 0x08) != 0},
              // The bit says the adapter password is not supported.
              {ATTR_NAME_CONTROLLER_MANAGED_SED_REMOTE_MODE_ADAPTER_PASSWORD_SUPPORT,
               (features & 0x10) == 0}});
    // Only the low byte is kept, and its eight bits fill the eight flags below. A mode of 0x0D
    // means enabled, remote and password: the password status is read, then the KMS action, the
    // management status and the extended identifier.
    const auto mode = static_cast<std::uint8_t>(ModeStatus().Number(identify));
    // Must stay ahead of PublishKeyManagement, because PublishMasterKeyIdentifier looks up the
    // remote mode flag written here.
    SetFlags(controller,
             {{ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED, (mode & 0x01) != 0},
              {ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_LOCAL_MODE, (mode & 0x02) != 0},
              {ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_REMOTE_MODE, (mode & 0x04) != 0},
              {ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED, (mode & 0x08) != 0},
              {ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_INACTIVE, (mode & 0x10) != 0},
              {ATTR_NAME_CONTROLLER_MANAGED_SED_OPERATION_IN_PROGRESS, (mode & 0x20) != 0},
              {ATTR_NAME_CONTROLLER_KMS_EXTRACTED_MASTER_KEY, (mode & 0x40) != 0},
              {ATTR_NAME_CONTROLLER_MANAGED_SED_FLASHED_UNSUPPORTED_FW, (mode & 0x80) != 0}});
    if (mode & kModePassword) PublishControllerPassword(controller);
    if (mode & kModeEnabled) PublishKeyManagement(controller, mode);
}

}  // namespace Operations
