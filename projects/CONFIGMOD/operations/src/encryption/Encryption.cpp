#include "CONFIGMOD/operations/src/encryption/Encryption.h"

#include <string.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace {

using Password = std::array<char, 16>;

struct LoginRecord {
    Password cryptoOfficerPassword{};
    Password userPassword{};
    std::int64_t loginTime = -1;
};

// The process-wide login store, guarded by its own mutex.
struct LoginStore {
    std::mutex mutex;
    std::map<std::string, LoginRecord> records;
};

LoginStore& Store() {
    static LoginStore store;
    return store;
}

void Wipe(Password& password) {
    explicit_bzero(password.data(), password.size());
}

void WipeText(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

bool IsEmpty(const Password& password) {
    return password[0] == '\0';
}

// Login times run on the monotonic clock: a wall-clock change neither stretches nor ends a login.
std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               Platform::Services::GetClock().SteadyNow().time_since_epoch())
        .count();
}

using RoleAttributesRead =
    SenseEncryptionClass<SenseControllerCommand<SenseEncryptionRoleAttributesTrait>,
                         SenseEncryptionRoleAttributesTrait, 2>;

// One entry of the role attributes: its role number and service bits.
struct RoleEntry {
    std::uint32_t value = 0xFFFFFFFFu;
    std::uint32_t services = 0;
};

RoleEntry ReadRoleEntry(const RoleAttributesRead& reply, int index) {
    using StructureCatalogue::CatalogueField;
    const std::uint8_t* bytes = reply.GetBytes();
    const std::uint64_t length = reply.GetBufferSize();
    const std::uint64_t roles = Schema::Field::Read(
        bytes, length, CatalogueField<"ENCRYPTION_ROLE_ATTRIBUTES", "dwNumberOfROles">());
    RoleEntry entry;
    if (static_cast<std::uint64_t>(index) >= roles) return entry;
    switch (index) {
        case 0:
            entry.value = static_cast<std::uint32_t>(Schema::Field::Read(
                bytes, length, CatalogueField<"ENCRYPTION_ROLE_ATTRIBUTES", "bRoleValue0">()));
            entry.services = static_cast<std::uint32_t>(Schema::Field::Read(
                bytes, length,
                CatalogueField<"ENCRYPTION_ROLE_ATTRIBUTES", "dwSupportedDetailField0">()));
            break;
        case 1:
            entry.value = static_cast<std::uint32_t>(Schema::Field::Read(
                bytes, length, CatalogueField<"ENCRYPTION_ROLE_ATTRIBUTES", "bRoleValue1">()));
            entry.services = static_cast<std::uint32_t>(Schema::Field::Read(
                bytes, length,
                CatalogueField<"ENCRYPTION_ROLE_ATTRIBUTES", "dwSupportedDetailField1">()));
            break;
        default:
            entry.value = static_cast<std::uint32_t>(Schema::Field::Read(
                bytes, length, CatalogueField<"ENCRYPTION_ROLE_ATTRIBUTES", "bRoleValue2">()));
            entry.services = static_cast<std::uint32_t>(Schema::Field::Read(
                bytes, length,
                CatalogueField<"ENCRYPTION_ROLE_ATTRIBUTES", "dwSupportedDetailField2">()));
            break;
    }
    return entry;
}

// A set structure being filled: a zeroed buffer of the command's size, wiped when dropped.
class SetRequest {
public:
    explicit SetRequest(std::size_t size) : bytes_(size, 0) {}
    ~SetRequest() { explicit_bzero(bytes_.data(), bytes_.size()); }
    SetRequest(const SetRequest&) = delete;
    SetRequest& operator=(const SetRequest&) = delete;

    void Number(const StructureCatalogue::FieldPlace& field, std::uint64_t value) {
        Schema::Field::Write(bytes_.data(), bytes_.size(), field, value);
    }
    // The first min(size, limit, field) bytes of data, the rest of the field zero.
    void Text(const StructureCatalogue::FieldPlace& field, const void* data, std::size_t size,
              std::size_t limit) {
        const std::size_t n = std::min({size, limit, static_cast<std::size_t>(field.size)});
        if (field.offset + n > bytes_.size()) return;
        std::memcpy(bytes_.data() + field.offset, data, n);
    }
    void Text(const StructureCatalogue::FieldPlace& field, const std::string& text,
              std::size_t limit) {
        Text(field, text.data(), text.size(), limit);
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Sends the request as Command through the caller's result; the command's copy is wiped after.
template <class Command>
bool SendSet(Schema::ArrayController* controller, const SetRequest& request,
             Core::OperationReturn& result) {
    typename Command::Buffer buffer(std::uint64_t{request.Bytes().size()});
    std::memcpy(buffer.Bytes(), request.Bytes().data(), request.Bytes().size());
    Command command(buffer);
    explicit_bzero(buffer.Bytes(), buffer.ByteSize());
    const bool sent = ExecuteAndReport(command, controller, result);
    explicit_bzero(command.GetBytes(), command.GetBufferSize());
    return sent;
}

// The result replaced by a failure with reason alone.
void FailWith(Core::OperationReturn& result, const char* reason) {
    result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    result.SetAttribute(ATTR_NAME_OPERATION_FAILURE_REASON, Core::AttributeValue(reason));
}

using IdentifyRead = SenseControllerCommand<IdentifyControllerTrait>;
using KeyStatusRead = SenseEncryptionClass<SenseControllerCommand<SenseEncryptionIKEKStatusTrait>,
                                           SenseEncryptionIKEKStatusTrait, 7>;

// Key-exchange status codes.
constexpr std::uint8_t kKeyDone = 3;
constexpr std::uint8_t kKeyNotFound = 4;
constexpr std::uint8_t kKeyCommFailure = 5;
constexpr std::uint8_t kKeyVerifyFailure = 9;
constexpr std::uint8_t kKeyReplicationFailure = 12;

const char* KeyFailureReason(std::uint8_t ikek, std::uint8_t reset, bool setBefore) {
    auto matches = [&](std::uint8_t code) { return ikek == code || (setBefore && reset == code); };
    if (matches(kKeyNotFound))
        return ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY_NOT_FOUND;
    if (matches(kKeyCommFailure))
        return ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY_COMM_FAILURE;
    if (matches(kKeyVerifyFailure))
        return ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY_VERIFY_FAILURE;
    if (matches(kKeyReplicationFailure))
        return ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY_REPLICATION_CHECK_FAILURE;
    return ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY;
}

// The 16-bit decimal reading of an attempts counter: leading blanks, one sign, digits up to the
// first other character (none: 0), modulo 65536.
std::uint16_t AttemptsValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint16_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
    return negative ? static_cast<std::uint16_t>(0u - value) : value;
}

}  // namespace

Encryption::Encryption(Schema::ArrayController* controller) : controller_(controller) {}

Encryption Encryption::EncryptionFromDevice(const Common::shared_ptr<Core::Device>& device) {
    return Encryption(dynamic_cast<Schema::ArrayController*>(device.Get()));
}

std::string Encryption::ControllerKey() const {
    if (!controller_ || !controller_->HasAttribute(ATTR_NAME_UNIQUE_ID)) return std::string();
    return controller_->GetAttributeString(ATTR_NAME_UNIQUE_ID);
}

bool Encryption::IsRoleLoggedIn(std::uint32_t role) const {
    const std::string key = ControllerKey();
    if (key.empty() || role > kUser) return false;
    LoginStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    const auto it = store.records.find(key);
    if (it == store.records.end()) return false;
    return !IsEmpty(role == kCryptoOfficer ? it->second.cryptoOfficerPassword
                                           : it->second.userPassword);
}

bool Encryption::IsLoggedIn() const {
    return IsRoleLoggedIn(kCryptoOfficer) || IsRoleLoggedIn(kUser);
}

bool Encryption::IsLoginCurrent() {
    const std::string key = ControllerKey();
    if (key.empty()) return false;
    std::int64_t loginTime = 0;
    {
        LoginStore& store = Store();
        std::lock_guard<std::mutex> lock(store.mutex);
        const auto it = store.records.find(key);
        if (it == store.records.end()) return false;
        loginTime = it->second.loginTime;
    }
    if (loginTime >= 0 && NowSeconds() < loginTime + kLoginSeconds) return true;
    controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_LOGIN_STATUS,
                                        ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_TIMEOUT);
    return false;
}

bool Encryption::RememberLogin(std::uint32_t role, std::string& password) {
    const std::string key = ControllerKey();
    if (key.empty() || role > kUser) return false;
    Password kept{};
    std::copy_n(password.begin(), std::min(password.size(), kept.size()), kept.begin());
    WipeText(password);
    {
        LoginStore& store = Store();
        std::lock_guard<std::mutex> lock(store.mutex);
        LoginRecord& record = store.records[key];
        Wipe(record.cryptoOfficerPassword);
        Wipe(record.userPassword);
        (role == kCryptoOfficer ? record.cryptoOfficerPassword : record.userPassword) = kept;
        record.loginTime = NowSeconds();
    }
    Wipe(kept);
    controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_LOGIN_STATUS,
                                        role == kCryptoOfficer
                                            ? ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO
                                            : ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER);
    return true;
}

bool Encryption::Logout() {
    const std::string key = ControllerKey();
    bool had = false;
    if (!key.empty()) {
        LoginStore& store = Store();
        std::lock_guard<std::mutex> lock(store.mutex);
        const auto it = store.records.find(key);
        if (it != store.records.end()) {
            had = true;
            Wipe(it->second.cryptoOfficerPassword);
            Wipe(it->second.userPassword);
            it->second.loginTime = -1;
        }
    }
    if (controller_) controller_->RemoveAttribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS);
    return had;
}

void Encryption::ForgetAllLogins() {
    LoginStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    for (auto& [key, record] : store.records) {
        Wipe(record.cryptoOfficerPassword);
        Wipe(record.userPassword);
    }
    store.records.clear();
}

bool Encryption::LoggedInRoleHasPermission(std::uint32_t mask) {
    if (mask == 0) return true;
    if (!controller_) return false;
    RoleAttributesRead reply;
    Core::OperationReturn own;
    if (!ExecuteAndReport(reply, controller_, own) || !own.IsSuccess()) return false;
    if (!IsLoggedIn())
        return mask == kNotLoggedInPermission || (mask & ReadRoleEntry(reply, 2).services) != 0;
    if (IsRoleLoggedIn(kCryptoOfficer)) {
        const RoleEntry officer = ReadRoleEntry(reply, 0);
        if (officer.value == kCryptoOfficer) return (mask & officer.services) != 0;
    }
    const RoleEntry user = ReadRoleEntry(reply, 1);
    return IsRoleLoggedIn(kUser) && user.value == kUser && (mask & user.services) != 0;
}

bool Encryption::RoleHasPermission(std::uint32_t mask, std::uint32_t role) {
    if (mask == 0) return true;
    if (!controller_ || role > kUser) return false;
    RoleAttributesRead reply;
    Core::OperationReturn own;
    if (!ExecuteAndReport(reply, controller_, own) || !own.IsSuccess()) return false;
    const RoleEntry entry = ReadRoleEntry(reply, static_cast<int>(role));
    return entry.value == role && (mask & entry.services) != 0;
}

void Encryption::RefreshLoginState() {
    if (!IsLoggedIn() || !IsLoginCurrent()) return;
    const std::string key = ControllerKey();
    LoginStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    const auto it = store.records.find(key);
    if (it != store.records.end()) it->second.loginTime = NowSeconds();
}

std::uint32_t Encryption::Credentials(std::uint8_t (&password)[kPasswordBytes]) const {
    explicit_bzero(password, sizeof password);
    const std::string key = ControllerKey();
    if (key.empty()) return kNobody;
    LoginStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    const auto it = store.records.find(key);
    if (it == store.records.end()) return kNobody;
    if (!IsEmpty(it->second.userPassword)) {
        std::memcpy(password, it->second.userPassword.data(), kPasswordBytes);
        return kUser;
    }
    if (!IsEmpty(it->second.cryptoOfficerPassword)) {
        std::memcpy(password, it->second.cryptoOfficerPassword.data(), kPasswordBytes);
        return kCryptoOfficer;
    }
    return kNobody;
}

bool Encryption::VerifyPassword(std::uint32_t role, std::string& password) {
    using StructureCatalogue::CatalogueField;
    if (!controller_ || IsPasswordTooLong(password)) return false;
    SetRequest request(512);
    request.Text(CatalogueField<"ENCRYPTION_VERIFY_PASSWORD", "bPassword">(), password,
                 kPasswordBytes);
    request.Number(CatalogueField<"ENCRYPTION_VERIFY_PASSWORD", "dwRole">(), role);
    Core::OperationReturn own;
    SendSet<SetControllerEncryptionVerifyPassword>(controller_, request, own);
    if (own.IsSuccess()) {
        if (role <= kUser) return RememberLogin(role, password);
        // Another role: the window restarts, the passwords stay as they were.
        const std::string key = ControllerKey();
        {
            LoginStore& store = Store();
            std::lock_guard<std::mutex> lock(store.mutex);
            if (!key.empty()) store.records[key].loginTime = NowSeconds();
        }
        WipeText(password);
        controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_LOGIN_STATUS,
                                            ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER);
        return true;
    }
    const std::string key = ControllerKey();
    if (!key.empty()) {
        LoginStore& store = Store();
        std::lock_guard<std::mutex> lock(store.mutex);
        const auto it = store.records.find(key);
        if (it != store.records.end()) {
            if (role == kCryptoOfficer) Wipe(it->second.cryptoOfficerPassword);
            if (role == kUser) Wipe(it->second.userPassword);
            it->second.loginTime = -1;
        }
    }
    controller_->RemoveAttribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS);
    return false;
}

bool Encryption::IsValidPassword(const std::string& password) {
    if (password.size() < 8 || password.size() > kPasswordBytes) return false;
    auto any = [&](auto test) {
        return std::any_of(password.begin(), password.end(),
                           [&](char c) { return test(static_cast<unsigned char>(c)); });
    };
    return any([](unsigned char c) { return std::isupper(c) != 0; }) &&
           any([](unsigned char c) { return std::islower(c) != 0; }) &&
           any([](unsigned char c) { return c >= '0' && c <= '9'; }) &&
           !any([](unsigned char c) { return c == ' '; }) && any([](unsigned char c) {
               return !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z');
           });
}

bool Encryption::UnlockAttemptsExhausted(std::uint32_t role) const {
    if (!controller_ || role > kUser) return false;
    const char* name = role == kCryptoOfficer
                           ? ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO
                           : ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_USER;
    if (!controller_->HasAttribute(name)) return false;
    return AttemptsValue(controller_->GetAttributeString(name)) == 0;
}

bool Encryption::BootPasswordAttemptsExhausted() const {
    if (!controller_ ||
        !controller_->HasAttribute(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS))
        return false;
    return AttemptsValue(controller_->GetAttributeString(
               ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS)) == 0;
}

void Encryption::SendRekeyCommand(std::uint32_t keyType, std::uint32_t index,
                                  std::uint32_t driveType, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    std::uint8_t password[kPasswordBytes];
    const std::uint32_t role = Credentials(password);
    SetRequest request(512);
    request.Text(CatalogueField<"ENCRYPTION_REKEY", "bPassword">(), password, kPasswordBytes,
                 kPasswordBytes);
    explicit_bzero(password, sizeof password);
    request.Number(CatalogueField<"ENCRYPTION_REKEY", "dwRole">(), role);
    request.Number(CatalogueField<"ENCRYPTION_REKEY", "dwKeyType">(), keyType);
    request.Number(CatalogueField<"ENCRYPTION_REKEY", "dwIndex">(), index);
    request.Number(CatalogueField<"ENCRYPTION_REKEY", "dwDriveType">(), driveType);
    if (controller_) SendSet<SetControllerEncryptionRekey>(controller_, request, result);
    RefreshLoginState();
}

void Encryption::SendControllerRekey(Core::OperationReturn& result) {
    SendRekeyCommand(1, 0, kLogicalDrive, result);
}
void Encryption::SendLogicalDriveRekey(std::uint32_t driveNumber, Core::OperationReturn& result) {
    SendRekeyCommand(2, driveNumber, kLogicalDrive, result);
}
void Encryption::SendPhysicalDriveRekey(std::uint32_t driveIndex, Core::OperationReturn& result) {
    SendRekeyCommand(2, driveIndex, kPhysicalDrive, result);
}
void Encryption::SendRekeyWithMode(std::uint32_t driveType, std::uint32_t index, bool preserveData,
                                   Core::OperationReturn& result) {
    SendRekeyCommand(preserveData ? 4 : 8, index, driveType, result);
}
void Encryption::RekeyAndRefresh(std::uint32_t driveNumber, Core::OperationReturn& result) {
    SendRekeyCommand(8, driveNumber, kLogicalDrive, result);
    RefreshLoginState();
}
void Encryption::SendRekey(std::uint32_t driveType, std::uint32_t index,
                           Core::OperationReturn& result) {
    SendRekeyCommand(16, index, driveType, result);
}
void Encryption::SendVolumeRekey(std::uint32_t driveNumber, Core::OperationReturn& result) {
    SendRekeyCommand(16, driveNumber & 0xFFFFu, kLogicalDrive, result);
}

bool Encryption::ReadEncryptionStatus(std::uint32_t& status) {
    using StructureCatalogue::CatalogueField;
    if (!controller_) return false;
    IdentifyRead identify;
    identify.SetDoNotCache(true);
    identify.SetBypassCache(true);
    Core::OperationReturn own;
    if (!ExecuteAndReport(identify, controller_, own) || !own.IsSuccess()) return false;
    status = static_cast<std::uint32_t>(
        Schema::Field::Read(identify.GetBytes(), identify.GetBufferSize(),
                            CatalogueField<"IDENTIFY_CONTROLLER", "dwEncryptionStatus">()));
    return true;
}

void Encryption::SetMode(bool f8, bool f4, bool f2, bool f1, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    std::uint8_t password[kPasswordBytes];
    const std::uint32_t role = Credentials(password);
    SetRequest request(512);
    request.Text(CatalogueField<"ENCRYPTION_SET_MODE", "bPassword">(), password, kPasswordBytes,
                 kPasswordBytes);
    explicit_bzero(password, sizeof password);
    request.Number(CatalogueField<"ENCRYPTION_SET_MODE", "dwRole">(), role);
    request.Number(CatalogueField<"ENCRYPTION_SET_MODE", "dwAction">(),
                   (f8 ? 8u : 0u) | (f4 ? 4u : 0u) | (f2 ? 2u : 0u) | (f1 ? 1u : 0u));
    if (controller_) SendSet<SetControllerEncryptionMode>(controller_, request, result);
    std::uint32_t status = 0;
    if (!result.IsSuccess() && ReadEncryptionStatus(status) && (status & 0x08u) != 0)
        result.SetAttribute(
            ATTR_NAME_OPERATION_FAILURE_REASON,
            Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_SELFTEST_FAILED));
    RefreshLoginState();
}

void Encryption::SetIKEK(const std::string& key, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    std::uint8_t password[kPasswordBytes];
    const std::uint32_t role = Credentials(password);
    SetRequest request(512);
    request.Text(CatalogueField<"ENCRYPTION_IKEK", "bPassword">(), password, kPasswordBytes,
                 kPasswordBytes);
    explicit_bzero(password, sizeof password);
    request.Number(CatalogueField<"ENCRYPTION_IKEK", "dwRole">(), role);
    request.Text(CatalogueField<"ENCRYPTION_IKEK", "bIKEK">(), key, 64);
    if (controller_) SendSet<SetControllerEncryptionIKEK>(controller_, request, result);
    RefreshLoginState();
}

void Encryption::SetLocalKEK(const std::string& key, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    std::uint8_t password[kPasswordBytes];
    const std::uint32_t role = Credentials(password);
    SetRequest request(512);
    request.Text(CatalogueField<"ENCRYPTION_LOCAL_KEK", "bPassword">(), password, kPasswordBytes,
                 kPasswordBytes);
    explicit_bzero(password, sizeof password);
    request.Number(CatalogueField<"ENCRYPTION_LOCAL_KEK", "dwRole">(), role);
    request.Text(CatalogueField<"ENCRYPTION_LOCAL_KEK", "bLocalKEK">(), key, 32);
    if (controller_) SendSet<SetControllerEncryptionLocalKEK>(controller_, request, result);
    RefreshLoginState();
}

void Encryption::SetKeyEncryptionKey(const std::string& key, bool local,
                                     Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    const bool setBefore =
        controller_ && controller_->AttributeEquals(ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET,
                                                    ATTR_VALUE_ENCRYPTION_REMOTE_KEK_SET_TRUE);
    if (local) return SetLocalKEK(key, result);
    SetIKEK(key, result);
    std::uint8_t ikek = 0, reset = 0;
    // A failed result ends the exchange at once: waiting out the remaining polls would send
    // nothing and only hold the caller.
    for (int poll = 0; poll < kKeyPolls && result.IsSuccess(); ++poll) {
        if (poll > 0) Platform::Services::GetClock().SleepMilliseconds(kKeyPollMilliseconds);
        KeyStatusRead status;
        status.SetDoNotCache(true);
        status.SetBypassCache(true);
        if (!ExecuteAndReport(status, controller_, result) || !result.IsSuccess()) break;
        const std::uint8_t* bytes = status.GetBytes();
        const std::uint64_t length = status.GetBufferSize();
        ikek = static_cast<std::uint8_t>(Schema::Field::Read(
            bytes, length, CatalogueField<"ENCRYPTION_IKEK_STATUS", "bIkek">()));
        reset = static_cast<std::uint8_t>(Schema::Field::Read(
            bytes, length, CatalogueField<"ENCRYPTION_IKEK_STATUS", "bIkekReset">()));
        const auto controllerKey = static_cast<std::uint8_t>(Schema::Field::Read(
            bytes, length, CatalogueField<"ENCRYPTION_IKEK_STATUS", "bControllerKey">()));
        if (!setBefore) {
            if (controllerKey == kKeyDone && ikek == kKeyDone) return;
            if (ikek == kKeyNotFound) break;
        } else {
            if (reset == kKeyDone || (reset == 0 && ikek == kKeyDone)) return;
            if (reset == kKeyNotFound) break;
        }
    }
    FailWith(result, KeyFailureReason(ikek, reset, setBefore));
}

void Encryption::ReturnToFactory(const std::string& key, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SetRequest request(512);
    request.Number(CatalogueField<"ENCRYPTION_RETURN_TO_FACTORY", "dwAction">(), 1);
    request.Text(CatalogueField<"ENCRYPTION_RETURN_TO_FACTORY", "bKEK">(), key, 64);
    request.Number(CatalogueField<"ENCRYPTION_RETURN_TO_FACTORY", "dwRole">(), 0);
    if (!result.IsSuccess() || !controller_) return;
    SendSet<SetControllerEncryptionReturnToFactory>(controller_, request, result);
    if (!result.IsSuccess()) return;
    ForgetAllLogins();
    Logout();
}
