// The debug-token pair and the drive statistics edit (MaintenanceOperations.h).
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/RegularFile.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceWriteKeys.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticSupport.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"

namespace Operations {

namespace {

constexpr std::uint64_t kMaxTokenBytes = 65536;

Core::FilterReturn TokenUnavailable(const char* reason, const char* comment) {
    Core::FilterReturn answer;
    answer.SetUnavailableReason(reason);
    answer.SetUnavailableComment(comment);
    return answer;
}

// Validation and invalidation both need the controller's support; invalidation also a token left.
class DebugTokenFilter : public Core::Filter {
public:
    explicit DebugTokenFilter(bool invalidating) : invalidating_(invalidating) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> controller) override {
        if (!controller ||
            !controller->IsAttributeTrue(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_SUPPORTED))
            return TokenUnavailable(
                ATTR_VALUE_UNAVAILABLE_REASON_DEBUG_TOKEN_INVALIDATION_NOT_SUPPORTED,
                "The controller reports it does not support debug token invalidation. - "
                "(pGetSenseFeatureSecurityPage->dwSupportedSubcommands & BIT1 & BIT2)");
        if (invalidating_ &&
            controller->GetAttributeString(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_REMAINING) == "0")
            return TokenUnavailable(ATTR_VALUE_UNAVAILABLE_REASON_NO_DEBUG_TOKEN_REMAINING,
                                    "The controller has no debug token remaining. - "
                                    "(GetValidationRemaining BMIC_ONE_CONTROLLER_PARAMETER 0x7B)");
        return Core::FilterReturn();
    }

private:
    bool invalidating_;
};

class WriteValidateDebugTokenFilter final : public DebugTokenFilter {
public:
    WriteValidateDebugTokenFilter() : DebugTokenFilter(false) {}
};

class WriteInvalidateDebugTokenFilter final : public DebugTokenFilter {
public:
    WriteInvalidateDebugTokenFilter() : DebugTokenFilter(true) {}
};

Common::shared_ptr<Core::Capability> TokenFileCapability() {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> file(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_DEBUG_TOKEN_FILE_NAME),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_FILE),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_OPEN)));
    Core::CapabilitySubscriber::AddCapability(
        file, Common::shared_ptr<Core::Capability>(
                  new Core::CapabilityInstance(Core::AttributeValue(std::string()), true, false)));
    Core::CapabilitySubscriber::AddCapability(root, file);
    return root;
}

// The controller's refusal in words, from the sense the send left on the result.
void SetDebugTokenFailureReason(Core::OperationReturn& result) {
    const char* reason = ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR;
    if (result.HasAttribute(ATTR_NAME_SCSI_STATUS)) {
        const int key = Common::StringToInt(result.GetAttributeString(ATTR_NAME_SCSI_SENSE_KEY));
        const int asc = Common::StringToInt(result.GetAttributeString(ATTR_NAME_SCSI_ASC));
        const int ascq = Common::StringToInt(result.GetAttributeString(ATTR_NAME_SCSI_ASCQ));
        const struct {
            int key, asc, ascq;
            const char* reason;
        } rows[] = {
            {5, 0x24, 0, ATTR_VALUE_OPERATION_FAILURE_REASON_NON_PRODUCTION_FIRMWARE},
            {5, 0x23, 0x0A, ATTR_VALUE_OPERATION_FAILURE_REASON_DEBUG_TOKEN_PARSING_FAILED},
            {5, 0x23, 7, ATTR_VALUE_OPERATION_FAILURE_REASON_DEBUG_TOKEN_ALREADY_INVALIDATED},
            {5, 0x23, 5, ATTR_VALUE_OPERATION_FAILURE_REASON_DEBUG_TOKEN_VALIDATE_FAILED},
            {4, 0x21, 5, ATTR_VALUE_OPERATION_FAILURE_REASON_DEBUG_TOKEN_HARDWARE_ERROR},
        };
        for (const auto& row : rows)
            if (row.key == key && row.asc == asc && row.ascq == ascq) {
                reason = row.reason;
                break;
            }
    }
    result.SetAttributeFromString(ATTR_NAME_OPERATION_FAILURE_REASON, reason);
}

// Reads the token file and sends it whole with the command of the pair.
template <class Command>
Core::OperationReturn SendDebugToken(const Core::DeviceOperation& operation,
                                     Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!operation.HasAttribute(ATTR_NAME_DEBUG_TOKEN_FILE_NAME)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_DEBUG_TOKEN_FILE_NAME);
        return result;
    }
    const Common::RegularFileRead file = Common::ReadRegularFile(
        operation.GetAttributeString(ATTR_NAME_DEBUG_TOKEN_FILE_NAME), kMaxTokenBytes);
    if (file.outcome == Common::FileReadOutcome::TooLarge) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_SIZE_ERROR);
        return result;
    }
    if (file.outcome != Common::FileReadOutcome::Read) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_FAILED);
        return result;
    }
    // A token is a file handed to the administrator: one the host keeps from its users (a
    // password or key file) is never sent, whoever names it.
    if (!file.everyoneMayRead) {
        result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_DEBUG_TOKEN_FILE_REFUSED);
        return result;
    }
    // A file that shrank to nothing between the size and the read sends nothing.
    if (file.bytes.empty()) return result;
    typename Command::Buffer buffer(file.bytes.size());
    std::memcpy(buffer.Bytes(), file.bytes.data(), file.bytes.size());
    Command command(buffer);
    ExecuteAndReport(command, &controller, result);
    if (!result.IsSuccess()) SetDebugTokenFailureReason(result);
    return result;
}

// ---- drive statistics ----

constexpr std::size_t kStatisticsBytes = 512;
constexpr std::size_t kPredictiveFailuresAt = 208;
// The text a reset-all request carries at its start (80 characters, then a zero byte).
constexpr char kResetSignature[] =
    "Monitoring statistics reset on request of the administrator by the storage tools";
static_assert(sizeof(kResetSignature) == 81);

class WriteModifyRisFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> drive) override {
        Core::FilterReturn answer;
        if (drive && drive->HasAttribute(ATTR_NAME_STATUS) &&
            !drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
            !drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_TRANSIENT_DATA_DRIVE) &&
            !drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_PHYSICAL_DRIVE);
            return answer;
        }
        if (drive && drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE,
                                            ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
            answer.SetUnavailableComment(
                "The operation is not available on drives that are unsupported for RAID "
                "configuration");
        }
        return answer;
    }
};

bool SendQuietly(BmicCommand& command, Schema::PhysicalDrive& drive) {
    Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
    return ExecuteAndReport(command, &drive, scratch);
}

// One set's predictive-failure count: read (twice; the second counts), change, write, re-read.
bool SetPredictiveFailInSet(Schema::PhysicalDrive& drive, std::uint16_t index, std::uint8_t set,
                            bool clear) {
    SenseMNPStatistics first(index, set, 0x02);
    SendQuietly(first, drive);
    SenseMNPStatistics read(index, set, 0x02);
    if (!SendQuietly(read, drive) || read.GetBufferSize() < kStatisticsBytes) return false;
    SetMNPStatistics::Buffer copy;
    std::memcpy(copy.Bytes(), read.GetBytes(), kStatisticsBytes);
    Common::PutLe32(std::span<std::uint8_t>(copy.Bytes(), kStatisticsBytes), kPredictiveFailuresAt,
                    clear ? 0 : 1);
    SetMNPStatistics write(copy, index, set, 0x08);
    const bool written = SendQuietly(write, drive);
    SenseMNPStatistics reread(index, set, 0x08);
    SendQuietly(reread, drive);
    return written;
}

}  // namespace

// ---- debug tokens ----

WriteValidateDebugToken::WriteValidateDebugToken() : Core::DeviceOperation(7) {}
WriteValidateDebugToken::~WriteValidateDebugToken() = default;
Common::shared_ptr<Core::Filter> WriteValidateDebugToken::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteValidateDebugTokenFilter());
}
Common::shared_ptr<Core::Capability> WriteValidateDebugToken::GetCapability(
    Common::shared_ptr<Core::Device>) {
    return TokenFileCapability();
}
Core::OperationReturn WriteValidateDebugToken::visit(Schema::ArrayController& controller) {
    return SendDebugToken<ValidateDebugToken>(*this, controller);
}

WriteInvalidateDebugToken::WriteInvalidateDebugToken() : Core::DeviceOperation(7) {}
WriteInvalidateDebugToken::~WriteInvalidateDebugToken() = default;
Common::shared_ptr<Core::Filter> WriteInvalidateDebugToken::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteInvalidateDebugTokenFilter());
}
Common::shared_ptr<Core::Capability> WriteInvalidateDebugToken::GetCapability(
    Common::shared_ptr<Core::Device>) {
    return TokenFileCapability();
}
Core::OperationReturn WriteInvalidateDebugToken::visit(Schema::ArrayController& controller) {
    return SendDebugToken<InvalidateDebugToken>(*this, controller);
}

// ---- drive statistics ----

WriteModifyRIS::WriteModifyRIS() : Core::DeviceOperation(7) {}
WriteModifyRIS::~WriteModifyRIS() = default;
Common::shared_ptr<Core::Filter> WriteModifyRIS::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteModifyRisFilter());
}
Common::shared_ptr<Core::Capability> WriteModifyRIS::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    ControllerDiagnostics::AddClosedStringParameter(
        *root, ATTR_NAME_MODIFY_RIS_OPTIONS,
        {ATTR_VALUE_MODIFY_RIS_OPTIONS_RESET_ALL_MNP_STATISTICS,
         ATTR_VALUE_MODIFY_RIS_OPTIONS_CLEAR_PREDICTIVE_FAIL,
         ATTR_VALUE_MODIFY_RIS_OPTIONS_SET_PREDICTIVE_FAIL,
         ATTR_VALUE_MODIFY_RIS_OPTIONS_ERASE_MNP_DATA},
        1);
    // The default is also the current choice.
    if (const auto options = root->FindCapability(ATTR_NAME_MODIFY_RIS_OPTIONS))
        if (const auto chosen =
                options->FindInstanceByValue(ATTR_VALUE_MODIFY_RIS_OPTIONS_CLEAR_PREDICTIVE_FAIL))
            chosen->SetAttribute(ATTR_NAME_CURRENT_VALUE,
                                 Core::AttributeValue(ATTR_VALUE_CURRENT_VALUE_TRUE));
    return root;
}

Core::OperationReturn WriteModifyRIS::visit(Schema::PhysicalDrive& drive) {
    if (!HasAttribute(ATTR_NAME_MODIFY_RIS_OPTIONS))
        return Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_MISSING);
    const std::string option = GetAttributeString(ATTR_NAME_MODIFY_RIS_OPTIONS);
    const auto index = static_cast<std::uint16_t>(drive.GetDriveMapIndex());
    bool sent = false;
    if (option == ATTR_VALUE_MODIFY_RIS_OPTIONS_RESET_ALL_MNP_STATISTICS ||
        option == ATTR_VALUE_MODIFY_RIS_OPTIONS_ERASE_MNP_DATA) {
        const bool reset = option == ATTR_VALUE_MODIFY_RIS_OPTIONS_RESET_ALL_MNP_STATISTICS;
        ResetMNPStatistics::Buffer buffer;
        std::memset(buffer.Bytes(), 0, kStatisticsBytes);
        if (reset) std::memcpy(buffer.Bytes(), kResetSignature, sizeof(kResetSignature));
        ResetMNPStatistics command(buffer, index, 0x00, reset ? 0x84 : 0x10);
        sent = SendQuietly(command, drive);
    } else if (option == ATTR_VALUE_MODIFY_RIS_OPTIONS_CLEAR_PREDICTIVE_FAIL ||
               option == ATTR_VALUE_MODIFY_RIS_OPTIONS_SET_PREDICTIVE_FAIL) {
        const bool clear = option == ATTR_VALUE_MODIFY_RIS_OPTIONS_CLEAR_PREDICTIVE_FAIL;
        // Since factory first; a failure there leaves the since-reset set alone.
        sent = SetPredictiveFailInSet(drive, index, 0, clear) &&
               SetPredictiveFailInSet(drive, index, 1, clear);
    } else {
        Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_MODIFY_RIS_OPTIONS);
        return result;
    }
    return Core::OperationReturn(sent ? ATTR_VALUE_STATUS_SUCCESS : ATTR_VALUE_STATUS_FAILURE);
}

}  // namespace Operations
