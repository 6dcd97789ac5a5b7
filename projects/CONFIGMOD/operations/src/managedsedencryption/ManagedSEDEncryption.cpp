#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDEncryption.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "platform/src/Random.h"
#include "platform/src/ScsiCodes.h"
#include "platform/src/Services.h"

namespace {

// One command's zero-filled block; wiped when dropped, as it may hold a key.
class SedBlock {
public:
    explicit SedBlock(std::size_t size) : bytes_(size, 0) {}
    SedBlock(const SedBlock&) = delete;
    SedBlock& operator=(const SedBlock&) = delete;
    ~SedBlock() { explicit_bzero(bytes_.data(), bytes_.size()); }

    // The text's bytes at offset, at most the field's (callers have checked the length).
    void Text(std::size_t offset, const std::string& text) {
        const std::size_t n = std::min(text.size(), ManagedSEDEncryption::kFieldBytes);
        if (offset + n <= bytes_.size()) std::memcpy(bytes_.data() + offset, text.data(), n);
    }
    void Raw(std::size_t offset, const std::uint8_t* data, std::size_t size) {
        if (size > 0 && offset + size <= bytes_.size())
            std::memcpy(bytes_.data() + offset, data, size);
    }
    std::uint8_t* Data() { return bytes_.data(); }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

template <class Command>
void SendSedBlock(Schema::ArrayController* controller, SedBlock& block,
                  Core::OperationReturn& result) {
    if (!result.IsSuccess()) return;
    if (controller == nullptr) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return;
    }
    typename Command::Buffer buffer(std::uint64_t{block.Size()});
    std::memcpy(buffer.Bytes(), block.Data(), block.Size());
    Command command(buffer);
    explicit_bzero(buffer.Bytes(), buffer.ByteSize());
    ExecuteAndReport(command, controller, result);
    explicit_bzero(command.GetBytes(), command.GetBufferSize());
}

// The controller turned down a field of a block whose drives the tree offered for it: the secret
// the block carries (a PSID, a foreign key) is not the one the drive was secured with. Any other
// refusal (a busy or lost controller, another sense) keeps its own status.
void NoteSecretRefused(Core::OperationReturn& result, const char* reason) {
    if (result.IsSuccess() || !result.HasAttribute(ATTR_NAME_SCSI_SENSE_KEY)) return;
    const int key = Common::StringToInt(result.GetAttributeString(ATTR_NAME_SCSI_SENSE_KEY));
    const int asc = Common::StringToInt(result.GetAttributeString(ATTR_NAME_SCSI_ASC));
    if (key != Platform::Scsi::kSenseIllegalRequest ||
        (asc != Platform::Scsi::kAscInvalidFieldInCdb &&
         asc != Platform::Scsi::kAscInvalidFieldInParameterList))
        return;
    result.SetAttributeFromString(ATTR_NAME_OPERATION_FAILURE_REASON, reason);
}

int SedHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool AllSedHexDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return SedHexDigit(c) >= 0; });
}

// Pairs of digits, high nibble first, into at most 32 bytes.
std::vector<std::uint8_t> DecodeSedHex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size() && bytes.size() < ManagedSEDEncryption::kFieldBytes;
         i += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(SedHexDigit(text[i]) << 4 | SedHexDigit(text[i + 1])));
    return bytes;
}

constexpr std::size_t kImportBytes = 194;
constexpr std::size_t kForeignKeyOffset = 128;
constexpr std::size_t kResetKeyOffset = 160;
constexpr std::size_t kHexKeyDigits = 64;

}  // namespace

ManagedSEDEncryption::ManagedSEDEncryption(Schema::ArrayController& controller)
    : controller_(&controller) {}

ManagedSEDEncryption::ManagedSEDEncryption(Common::shared_ptr<Core::Device> device)
    : controller_(dynamic_cast<Schema::ArrayController*>(device.Get())) {}

ManagedSEDEncryption::~ManagedSEDEncryption() = default;

bool ManagedSEDEncryption::FitsField(const std::string& text, const char* name,
                                     Core::OperationReturn& result) {
    if (text.size() <= kFieldBytes) return true;
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
    return false;
}

void ManagedSEDEncryption::Enable(const std::string& key, const std::string& identifier,
                                  const std::string& password, Core::OperationReturn& result) {
    SedBlock block(128);
    if (!password.empty()) block.Text(0, password);
    block.Text(32, key);
    block.Text(64, identifier);
    SendSedBlock<SetControllerManagedSEDEnable>(controller_, block, result);
}

void ManagedSEDEncryption::EnableRemoteKeyManagement(Core::OperationReturn& result) {
    SedBlock block(512);
    SendSedBlock<SetControllerManagedSEDEnableRKM>(controller_, block, result);
}

void ManagedSEDEncryption::Disable(Core::OperationReturn& result) {
    SedBlock block(64);
    SendSedBlock<SetControllerManagedSEDDisable>(controller_, block, result);
}

void ManagedSEDEncryption::ChangeControllerPassword(const std::string& key,
                                                    const std::string& password,
                                                    Core::OperationReturn& result) {
    SedBlock block(64);
    block.Text(0, password);
    block.Text(32, key);
    SendSedBlock<SetControllerPassword>(controller_, block, result);
}

void ManagedSEDEncryption::DeleteControllerPassword(const std::string& key,
                                                    Core::OperationReturn& result) {
    SedBlock block(64);
    block.Text(32, key);
    SendSedBlock<SetControllerPassword>(controller_, block, result);
}

void ManagedSEDEncryption::UnlockAdapter(const std::string& password,
                                         Core::OperationReturn& result) {
    SedBlock block(32);
    block.Text(0, password);
    SendSedBlock<SetControllerManagedSEDUnlockAdapter>(controller_, block, result);
}

void ManagedSEDEncryption::SetMasterKeyAndIdentifier(const std::string& key,
                                                     const std::string& newKey,
                                                     const std::string& identifier,
                                                     Core::OperationReturn& result) {
    SedBlock block(128);
    block.Text(0, key);
    block.Text(32, newKey);
    block.Text(64, identifier);
    SendSedBlock<SetControllerMasterKeyAndIdentifier>(controller_, block, result);
}

void ManagedSEDEncryption::TakeOwnership(const DriveMap& map, Core::OperationReturn& result) {
    SedBlock block(kDriveMapBytes);
    block.Raw(0, map.data(), map.size());
    SendSedBlock<SetControllerManagedSEDTakeOwnerShip>(controller_, block, result);
}

void ManagedSEDEncryption::RevertDrives(const DriveMap& map, Core::OperationReturn& result) {
    SedBlock block(kDriveMapBytes);
    block.Raw(0, map.data(), map.size());
    SendSedBlock<SetControllerManagedSEDRevert>(controller_, block, result);
}

void ManagedSEDEncryption::RevertDriveWithPSID(std::uint32_t deviceNumber, const std::string& psid,
                                               Core::OperationReturn& result) {
    SedBlock block(36);
    Common::PutLe32({block.Data(), block.Size()}, 0, deviceNumber);
    block.Text(4, psid);
    SendSedBlock<SetControllerManagedSEDRevertWithPSID>(controller_, block, result);
    NoteSecretRefused(result, ATTR_VALUE_OPERATION_FAILURE_REASON_PSID_NOT_ACCEPTED);
}

void ManagedSEDEncryption::ImportForeignDrives(const DriveMap& map, const std::string& key,
                                               const std::string& resetKey,
                                               Core::OperationReturn& result) {
    if (key.size() > kFieldBytes)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY);
    else if (resetKey.size() > kFieldBytes)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY);
    if (!result.IsSuccess()) return;
    SedBlock block(kImportBytes);
    block.Raw(0, map.data(), map.size());
    block.Text(kForeignKeyOffset, key);
    block.Text(kResetKeyOffset, resetKey);
    SendSedBlock<SetControllerManagedSEDImportForeign>(controller_, block, result);
    NoteSecretRefused(result, ATTR_VALUE_OPERATION_FAILURE_REASON_FOREIGN_KEY_NOT_ACCEPTED);
}

void ManagedSEDEncryption::ImportForeignDrivesHex(const DriveMap& map, const std::string& key,
                                                  const std::string& resetKey,
                                                  Core::OperationReturn& result) {
    if (key.size() != kHexKeyDigits)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX);
    if (!resetKey.empty() && resetKey.size() != kHexKeyDigits)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_HEX);
    if (result.IsSuccess() && !AllSedHexDigits(key))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX);
    if (result.IsSuccess() && !AllSedHexDigits(resetKey))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_HEX);
    if (!result.IsSuccess()) return;
    std::vector<std::uint8_t> foreign = DecodeSedHex(key);
    std::vector<std::uint8_t> reset = DecodeSedHex(resetKey);
    SedBlock block(kImportBytes);
    block.Raw(0, map.data(), map.size());
    block.Raw(kForeignKeyOffset, foreign.data(), foreign.size());
    block.Raw(kResetKeyOffset, reset.data(), reset.size());
    for (auto* bytes : {&foreign, &reset})
        if (!bytes->empty()) explicit_bzero(bytes->data(), bytes->size());
    SendSedBlock<SetControllerManagedSEDImportForeign>(controller_, block, result);
    NoteSecretRefused(result, ATTR_VALUE_OPERATION_FAILURE_REASON_FOREIGN_KEY_NOT_ACCEPTED);
}

void ManagedSEDEncryption::SecureVolume(const SecureVolumeMap&, Core::OperationReturn&) {}

bool ManagedSEDEncryption::IsValidPassword(const std::string& text) {
    if (text.size() < 8 || text.size() > kFieldBytes) return false;
    const auto has = [&text](auto test) {
        return std::any_of(text.begin(), text.end(),
                           [&](char c) { return test(static_cast<unsigned char>(c)); });
    };
    if (!has([](unsigned char c) { return std::isupper(c) != 0; })) return false;
    if (!has([](unsigned char c) { return std::islower(c) != 0; })) return false;
    if (!has([](unsigned char c) { return c >= '0' && c <= '9'; })) return false;
    if (has([](unsigned char c) { return c == ' '; })) return false;
    return has([](unsigned char c) {
        return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    });
}

// Empty, with the reason in the debug log, when the random source fails, keeps giving rejected
// characters or keeps failing the password rule: a stuck source must not hang the page. A sound
// source keeps about 90 of 128 draws, so neither cap is reached by chance.
std::string ManagedSEDEncryption::GenerateRandomPassword() const {
    constexpr int kMaxAttempts = 10000;
    constexpr std::size_t kMaxDrawsPerText = 64 * kSuggestedKeyLength;
    Platform::Random& random = Platform::Services::GetRandom();
    // One candidate text; the reason when the source cannot give one.
    const auto candidate = [&random](std::string& text) -> const char* {
        text.clear();
        for (std::size_t draws = 0; text.size() < kSuggestedKeyLength; ++draws) {
            if (draws == kMaxDrawsPerText) return "the random source gave no usable characters";
            std::uint32_t draw = 0;
            if (!random.Next(draw)) return "the random source failed";
            const char c = static_cast<char>(draw & 0x7F);
            if (c < 0x20 || c > 0x7E) continue;
            if (c == '"' || c == '&' || c == '\'' || c == '<' || c == '>') continue;
            text.push_back(c);
        }
        return nullptr;
    };
    std::string text;
    const char* reason = "no suggestion met the password rule";
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (const char* failure = candidate(text)) {
            reason = failure;
            break;
        }
        if (IsValidPassword(text)) return text;
    }
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    Common::DebugLog::Printf(Common::DebugLog::CategoryGeneral, "No suggested master key: %s",
                             reason);
    return std::string();
}

std::string ManagedSEDEncryption::DefaultMasterKeyIdentifier() const {
    std::string text;
    if (controller_ == nullptr) return text;
    const Core::Device& c = *controller_;
    if (c.HasAttribute(ATTR_NAME_WWN_PORT))
        text = Common::Trim(c.GetAttributeString(ATTR_NAME_WWN_PORT));
    if (c.HasAttribute(ATTR_NAME_CONTROLLER_PRODUCT_ID))
        text = Common::Trim(text + c.GetAttributeString(ATTR_NAME_CONTROLLER_PRODUCT_ID));
    if (text.size() <= 16 && c.HasAttribute(ATTR_NAME_HOST_SERIAL_NUMBER))
        text = Common::Trim(text + c.GetAttributeString(ATTR_NAME_HOST_SERIAL_NUMBER));
    if (text.size() > kSuggestedKeyLength) text.resize(kSuggestedKeyLength);
    return text;
}

bool ManagedSEDEncryption::SetDriveBit(DriveMap& map, std::uint16_t deviceNumber) {
    if (deviceNumber / 8u >= map.size()) return false;
    map[deviceNumber / 8u] =
        static_cast<std::uint8_t>(map[deviceNumber / 8u] | 1u << (deviceNumber % 8u));
    return true;
}
