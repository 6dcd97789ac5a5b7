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
#include "COMMON/src/SecretText.h"
#include "COMMON/src/Synchronization.h"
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
    // The role of a login that ended without a logout (aged out, or the other role failed to log
    // in): its password is wiped at once, the controller still counts as logged in (not current)
    // so the callers report the timeout. -1: none.
    int endedRole = -1;
};

// The process-wide login store, guarded by its own mutex.
struct LoginStore {
    Common::Synchronization::LeafMutex mutex;
    std::map<std::string, LoginRecord> records;
};

LoginStore& Store() {
    static LoginStore store;
    return store;
}

void Wipe(Password& password) {
    explicit_bzero(password.data(), password.size());
}

bool IsEmpty(const Password& password) {
    return password[0] == '\0';
}

// Ends the record's login: the remembered password is wiped, its role kept as ended.
void EndLogin(LoginRecord& record) {
    if (!IsEmpty(record.userPassword))
        record.endedRole = 1;
    else if (!IsEmpty(record.cryptoOfficerPassword))
        record.endedRole = 0;
    Wipe(record.cryptoOfficerPassword);
    Wipe(record.userPassword);
    record.loginTime = -1;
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

// Entry n of the role attributes: its value, name and services; the defaults (count 2, value
// 0xFFFFFFFF, no name, no services) when the sense failed, n is not below the count or above 9.
struct RoleAttributes {
    std::uint32_t count = 2;
    std::uint32_t value = Encryption::kNobody;
    std::string name;
    std::uint32_t services = 0;
};

RoleAttributes ParseRoleEntry(const RoleAttributesRead& reply, std::uint32_t n) {
    using StructureCatalogue::CatalogueField;
    RoleAttributes entry;
    const std::uint8_t* bytes = reply.GetBytes();
    const std::uint64_t length = reply.GetBufferSize();
    entry.count = static_cast<std::uint32_t>(Schema::Field::Read(
        bytes, length, CatalogueField<"ENCRYPTION_ROLE_ATTRIBUTES", "dwNumberOfROles">()));
    constexpr std::uint32_t kEntries = 10, kEntryBytes = 20;
    if (n >= entry.count || n >= kEntries) return entry;
    // The ten entries repeat the first one's layout every 20 bytes.
    const auto& value0 = CatalogueField<"ENCRYPTION_ROLE_ATTRIBUTES", "bRoleValue0">();
    const auto& name0 = CatalogueField<"ENCRYPTION_ROLE_ATTRIBUTES", "bRoleType0">();
    const auto& services0 =
        CatalogueField<"ENCRYPTION_ROLE_ATTRIBUTES", "dwSupportedDetailField0">();
    const std::uint64_t shift = std::uint64_t{n} * kEntryBytes;
    entry.value = static_cast<std::uint32_t>(Schema::Field::Read(
        bytes, length, value0.offset + shift, static_cast<unsigned>(value0.size)));
    entry.services = static_cast<std::uint32_t>(Schema::Field::Read(
        bytes, length, services0.offset + shift, static_cast<unsigned>(services0.size)));
    const std::uint64_t at = name0.offset + shift;
    for (std::uint64_t i = 0; i < name0.size && at + i < length && bytes[at + i] != 0; ++i)
        entry.name.push_back(static_cast<char>(bytes[at + i]));
    return entry;
}

// Sends the role-attributes sense with a result of its own; entry n of the reply.
RoleAttributes SenseRoleEntry(Schema::ArrayController* controller, std::uint32_t n) {
    if (!controller) return RoleAttributes();
    RoleAttributesRead reply;
    Core::OperationReturn own;
    if (!ExecuteAndReport(reply, controller, own)) return RoleAttributes();
    return ParseRoleEntry(reply, n);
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

using IdentifyRead = SenseControllerCommand<IdentifyControllerTrait>;
using KeyStatusRead = SenseEncryptionClass<SenseControllerCommand<SenseEncryptionIKEKStatusTrait>,
                                           SenseEncryptionIKEKStatusTrait, 7>;

// The size of every login-carrying structure.
constexpr std::size_t kCommandBytes = 512;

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
    std::lock_guard<Common::Synchronization::LeafMutex> lock(store.mutex);
    const auto it = store.records.find(key);
    if (it == store.records.end()) return false;
    return it->second.endedRole == static_cast<int>(role) ||
           !IsEmpty(role == kCryptoOfficer ? it->second.cryptoOfficerPassword
                                           : it->second.userPassword);
}

bool Encryption::IsLoggedIn() const {
    return IsRoleLoggedIn(kCryptoOfficer) || IsRoleLoggedIn(kUser);
}

bool Encryption::IsLoginCurrent() {
    const std::string key = ControllerKey();
    if (key.empty()) return false;
    {
        LoginStore& store = Store();
        std::lock_guard<Common::Synchronization::LeafMutex> lock(store.mutex);
        const auto it = store.records.find(key);
        if (it == store.records.end()) return false;
        const std::int64_t loginTime = it->second.loginTime;
        if (loginTime >= 0 && NowSeconds() < loginTime + kLoginSeconds) return true;
        // A password is kept no longer than its login.
        EndLogin(it->second);
    }
    controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_LOGIN_STATUS,
                                        ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_TIMEOUT);
    return false;
}

bool Encryption::RememberLogin(std::uint32_t role, std::string& password) {
    const std::string key = ControllerKey();
    if (key.empty() || role > kUser) return false;
    Password kept{};
    std::copy_n(password.begin(), std::min(password.size(), kept.size()), kept.begin());
    Common::WipeText(password);
    {
        LoginStore& store = Store();
        std::lock_guard<Common::Synchronization::LeafMutex> lock(store.mutex);
        LoginRecord& record = store.records[key];
        Wipe(record.cryptoOfficerPassword);
        Wipe(record.userPassword);
        (role == kCryptoOfficer ? record.cryptoOfficerPassword : record.userPassword) = kept;
        record.loginTime = NowSeconds();
        record.endedRole = -1;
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
        std::lock_guard<Common::Synchronization::LeafMutex> lock(store.mutex);
        const auto it = store.records.find(key);
        if (it != store.records.end()) {
            had = true;
            Wipe(it->second.cryptoOfficerPassword);
            Wipe(it->second.userPassword);
            it->second.loginTime = -1;
            it->second.endedRole = -1;
        }
    }
    if (controller_) controller_->RemoveAttribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS);
    return had;
}

void Encryption::ForgetAllLogins() {
    LoginStore& store = Store();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(store.mutex);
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
    if (!ExecuteAndReport(reply, controller_, own)) return false;
    if (!IsLoggedIn())
        return mask == kNotLoggedInPermission || (mask & ParseRoleEntry(reply, 2).services) != 0;
    if (IsRoleLoggedIn(kCryptoOfficer)) {
        const RoleAttributes officer = ParseRoleEntry(reply, 0);
        if (officer.value == kCryptoOfficer) return (mask & officer.services) != 0;
    }
    const RoleAttributes user = ParseRoleEntry(reply, 1);
    return IsRoleLoggedIn(kUser) && user.value == kUser && (mask & user.services) != 0;
}

bool Encryption::RoleHasPermission(std::uint32_t mask, std::uint32_t role) {
    if (mask == 0) return true;
    if (!controller_ || role > kUser) return false;
    RoleAttributesRead reply;
    Core::OperationReturn own;
    if (!ExecuteAndReport(reply, controller_, own)) return false;
    const RoleAttributes entry = ParseRoleEntry(reply, role);
    return entry.value == role && (mask & entry.services) != 0;
}

void Encryption::RefreshLoginState() {
    if (!IsLoggedIn() || !IsLoginCurrent()) return;
    const std::string key = ControllerKey();
    LoginStore& store = Store();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(store.mutex);
    const auto it = store.records.find(key);
    if (it != store.records.end()) it->second.loginTime = NowSeconds();
}

std::uint32_t Encryption::Credentials(std::uint8_t (&password)[kPasswordBytes]) const {
    explicit_bzero(password, sizeof password);
    const std::string key = ControllerKey();
    if (key.empty()) return kNobody;
    LoginStore& store = Store();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(store.mutex);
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
    SetRequest request(kCommandBytes);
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
            std::lock_guard<Common::Synchronization::LeafMutex> lock(store.mutex);
            if (!key.empty()) store.records[key].loginTime = NowSeconds();
        }
        Common::WipeText(password);
        controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_LOGIN_STATUS,
                                            ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER);
        return true;
    }
    const std::string key = ControllerKey();
    if (!key.empty()) {
        LoginStore& store = Store();
        std::lock_guard<Common::Synchronization::LeafMutex> lock(store.mutex);
        const auto it = store.records.find(key);
        if (it != store.records.end()) {
            if (role == kCryptoOfficer) Wipe(it->second.cryptoOfficerPassword);
            if (role == kUser) Wipe(it->second.userPassword);
            if (it->second.endedRole == static_cast<int>(role)) it->second.endedRole = -1;
            // The other role's login ends too (timed out, not logged out): its password goes.
            EndLogin(it->second);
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

template <class Command, class Fill>
void Encryption::SendWithLogin(const StructureCatalogue::FieldPlace& password,
                               const StructureCatalogue::FieldPlace& role, Fill fill,
                               Core::OperationReturn& result) {
    std::uint8_t remembered[kPasswordBytes];
    const std::uint32_t roleValue = Credentials(remembered);
    SetRequest request(kCommandBytes);
    request.Text(password, remembered, kPasswordBytes, kPasswordBytes);
    explicit_bzero(remembered, sizeof remembered);
    request.Number(role, roleValue);
    fill(request);
    if (controller_) SendSet<Command>(controller_, request, result);
    RefreshLoginState();
}

void Encryption::SendRekeyCommand(std::uint32_t keyType, std::uint32_t index,
                                  std::uint32_t driveType, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionRekey>(
        CatalogueField<"ENCRYPTION_REKEY", "bPassword">(),
        CatalogueField<"ENCRYPTION_REKEY", "dwRole">(),
        [&](SetRequest& r) {
            r.Number(CatalogueField<"ENCRYPTION_REKEY", "dwKeyType">(), keyType);
            r.Number(CatalogueField<"ENCRYPTION_REKEY", "dwIndex">(), index);
            r.Number(CatalogueField<"ENCRYPTION_REKEY", "dwDriveType">(), driveType);
        },
        result);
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
    if (!ExecuteAndReport(identify, controller_, own)) return false;
    status = static_cast<std::uint32_t>(
        Schema::Field::Read(identify.GetBytes(), identify.GetBufferSize(),
                            CatalogueField<"IDENTIFY_CONTROLLER", "dwEncryptionStatus">()));
    return true;
}

void Encryption::SetMode(bool f8, bool f4, bool f2, bool f1, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionMode>(
        CatalogueField<"ENCRYPTION_SET_MODE", "bPassword">(),
        CatalogueField<"ENCRYPTION_SET_MODE", "dwRole">(),
        [&](SetRequest& r) {
            r.Number(CatalogueField<"ENCRYPTION_SET_MODE", "dwAction">(),
                     (f8 ? 8u : 0u) | (f4 ? 4u : 0u) | (f2 ? 2u : 0u) | (f1 ? 1u : 0u));
        },
        result);
    std::uint32_t status = 0;
    if (!result.IsSuccess() && ReadEncryptionStatus(status) && (status & 0x08u) != 0)
        result.SetAttribute(
            ATTR_NAME_OPERATION_FAILURE_REASON,
            Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_SELFTEST_FAILED));
}

void Encryption::SetIKEK(const std::string& key, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionIKEK>(
        CatalogueField<"ENCRYPTION_IKEK", "bPassword">(),
        CatalogueField<"ENCRYPTION_IKEK", "dwRole">(),
        [&](SetRequest& r) { r.Text(CatalogueField<"ENCRYPTION_IKEK", "bIKEK">(), key, 64); },
        result);
}

void Encryption::SetLocalKEK(const std::string& key, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionLocalKEK>(
        CatalogueField<"ENCRYPTION_LOCAL_KEK", "bPassword">(),
        CatalogueField<"ENCRYPTION_LOCAL_KEK", "dwRole">(),
        [&](SetRequest& r) {
            r.Text(CatalogueField<"ENCRYPTION_LOCAL_KEK", "bLocalKEK">(), key, 32);
        },
        result);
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
        if (!ExecuteAndReport(status, controller_, result)) break;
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
    result = Core::OperationReturn::Failure(KeyFailureReason(ikek, reset, setBefore));
}

void Encryption::ReturnToFactory(const std::string& key, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SetRequest request(kCommandBytes);
    request.Number(CatalogueField<"ENCRYPTION_RETURN_TO_FACTORY", "dwAction">(), 1);
    request.Text(CatalogueField<"ENCRYPTION_RETURN_TO_FACTORY", "bKEK">(), key, 64);
    request.Number(CatalogueField<"ENCRYPTION_RETURN_TO_FACTORY", "dwRole">(), 0);
    if (!result.IsSuccess() || !controller_) return;
    SendSet<SetControllerEncryptionReturnToFactory>(controller_, request, result);
    if (!result.IsSuccess()) return;
    ForgetAllLogins();
    Logout();
}

// ---- role attributes and identity ----

std::uint32_t Encryption::GetNumberOfRoles() {
    return SenseRoleEntry(controller_, 0).count;
}
std::uint32_t Encryption::GetRoleValue(std::uint32_t n) {
    return SenseRoleEntry(controller_, n).value;
}
std::string Encryption::GetRoleName(std::uint32_t n) {
    return SenseRoleEntry(controller_, n).name;
}
std::uint32_t Encryption::GetRolePermissions(std::uint32_t n) {
    return SenseRoleEntry(controller_, n).services;
}

bool Encryption::IsEncryptionEnabled() {
    std::uint32_t status = 0;
    return ReadEncryptionStatus(status) && (status & 0x01u) != 0;
}
bool Encryption::IsLocalKeyMode() {
    std::uint32_t status = 0;
    return !ReadEncryptionStatus(status) || (status & 0x04u) != 0;
}
bool Encryption::CanCreatePlaintext() {
    std::uint32_t status = 0;
    return ReadEncryptionStatus(status) && (status & 0x80000u) != 0;
}
bool Encryption::ReadStatusBit(std::uint32_t mask, bool& on) {
    std::uint32_t status = 0;
    if (!ReadEncryptionStatus(status)) return false;
    on = (status & mask) != 0;
    return true;
}

// ---- further setters ----

void Encryption::SetPassword(std::uint32_t myRole, std::uint32_t roleToChange,
                             std::string& newPassword, bool logInAfter,
                             Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    std::uint8_t remembered[kPasswordBytes];
    Credentials(remembered);
    SetRequest request(kCommandBytes);
    request.Number(CatalogueField<"ENCRYPTION_PASSWORD", "dwMyRole">(), myRole);
    request.Text(CatalogueField<"ENCRYPTION_PASSWORD", "bMyPassword">(), remembered, kPasswordBytes,
                 kPasswordBytes);
    explicit_bzero(remembered, sizeof remembered);
    request.Number(CatalogueField<"ENCRYPTION_PASSWORD", "dwRoleToChange">(), roleToChange);
    request.Text(CatalogueField<"ENCRYPTION_PASSWORD", "bNewPassword">(), newPassword,
                 kPasswordBytes);
    const bool wasSuccess = result.IsSuccess();
    if (controller_) SendSet<SetControllerEncryptionPassword>(controller_, request, result);
    if (wasSuccess && result.IsSuccess() && logInAfter) VerifyPassword(roleToChange, newPassword);
    RefreshLoginState();
}

void Encryption::SetFirmwareLock(bool lock, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionLockFirmware>(
        CatalogueField<"ENCRYPTION_LOCK_FIRMWARE", "bPassword">(),
        CatalogueField<"ENCRYPTION_LOCK_FIRMWARE", "dwRole">(),
        [&](SetRequest& r) {
            r.Number(CatalogueField<"ENCRYPTION_LOCK_FIRMWARE", "dwAction">(), lock ? 0 : 1);
        },
        result);
}

void Encryption::ChangeBootPasswordState(std::uint32_t kind, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    const auto& password = CatalogueField<"ENCRYPTION_BOOT_PASSWORD", "bPassword">();
    const auto& role = CatalogueField<"ENCRYPTION_BOOT_PASSWORD", "dwRole">();
    auto none = [](SetRequest&) {};
    switch (kind) {
        case 0:
            return SendWithLogin<SetControllerEncryptionBootPasswordRemove>(password, role, none,
                                                                            result);
        case 1:
            return SendWithLogin<SetControllerEncryptionBootPasswordSuspend>(password, role, none,
                                                                             result);
        case 2:
            return SendWithLogin<SetControllerEncryptionBootPasswordResume>(password, role, none,
                                                                            result);
        default:
            RefreshLoginState();
    }
}

void Encryption::SetBootPassword(const std::string& bootPassword, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionSetBootPassword>(
        CatalogueField<"ENCRYPTION_BOOT_PASSWORD", "bPassword">(),
        CatalogueField<"ENCRYPTION_BOOT_PASSWORD", "dwRole">(),
        [&](SetRequest& r) {
            r.Text(CatalogueField<"ENCRYPTION_BOOT_PASSWORD", "bBootPassword">(), bootPassword, 32);
        },
        result);
}

void Encryption::SetLocalKEKCache(std::uint32_t control, std::uint16_t attempts,
                                  std::uint16_t interval, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionLocalKEKCache>(
        CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE", "bPassword">(),
        CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE", "dwRole">(),
        [&](SetRequest& r) {
            r.Number(CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE", "dwControl">(), control);
            r.Number(CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE", "wRetryAttempts">(), attempts);
            r.Number(CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE", "wRetryInterval">(), interval);
        },
        result);
}

void Encryption::SetRecoveryParams(const std::string& question, const std::string& answer,
                                   Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionRecoveryParams>(
        CatalogueField<"ENCRYPTION_PASSWORD_RECOVERY_PARAMS", "bPassword">(),
        CatalogueField<"ENCRYPTION_PASSWORD_RECOVERY_PARAMS", "dwRole">(),
        [&](SetRequest& r) {
            r.Text(CatalogueField<"ENCRYPTION_PASSWORD_RECOVERY_PARAMS", "bQuestion">(), question,
                   256);
            r.Text(CatalogueField<"ENCRYPTION_PASSWORD_RECOVERY_PARAMS", "bAnswer">(), answer, 64);
        },
        result);
}

void Encryption::SetRoleServices(std::uint32_t newCaps, std::uint32_t roleToModify,
                                 Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionRoleServices>(
        CatalogueField<"ENCRYPTION_ROLE_SERVICES", "bPassword">(),
        CatalogueField<"ENCRYPTION_ROLE_SERVICES", "dwRole">(),
        [&](SetRequest& r) {
            r.Number(CatalogueField<"ENCRYPTION_ROLE_SERVICES", "dwRoleToModify">(), roleToModify);
            r.Number(CatalogueField<"ENCRYPTION_ROLE_SERVICES", "dwNewCaps">(), newCaps);
        },
        result);
}

void Encryption::ResetRoleServices(Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionRoleServicesReset>(
        CatalogueField<"ENCRYPTION_ROLE_SERVICES_RESET", "bPassword">(),
        CatalogueField<"ENCRYPTION_ROLE_SERVICES_RESET", "dwRole">(), [](SetRequest&) {}, result);
}

void Encryption::ImportForeignLocalKey(const std::string& keyName, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionForeignLocalKeyImport>(
        CatalogueField<"ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT", "bPassword">(),
        CatalogueField<"ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT", "dwRole">(),
        [&](SetRequest& r) {
            r.Text(CatalogueField<"ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT", "bKeyName">(), keyName,
                   32);
        },
        result);
}

void Encryption::SetDriveSpecificFeatures(std::uint32_t driveNumber, std::uint16_t feature,
                                          std::uint16_t option, std::uint16_t driveType,
                                          Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SendWithLogin<SetControllerEncryptionDriveFeatures>(
        CatalogueField<"ENCRYPTION_DRIVE_FEATURES", "bPassword">(),
        CatalogueField<"ENCRYPTION_DRIVE_FEATURES", "dwRole">(),
        [&](SetRequest& r) {
            r.Number(CatalogueField<"ENCRYPTION_DRIVE_FEATURES", "wFeature">(), feature);
            r.Number(CatalogueField<"ENCRYPTION_DRIVE_FEATURES", "wOption">(), option);
            r.Number(CatalogueField<"ENCRYPTION_DRIVE_FEATURES", "dwDriveNumber">(), driveNumber);
            r.Number(CatalogueField<"ENCRYPTION_DRIVE_FEATURES", "dwDriveType">(), driveType);
        },
        result);
}

void Encryption::SetServerName(const std::string& name, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SetRequest request(kCommandBytes);
    request.Text(CatalogueField<"ENCRYPTION_SERVER_NAME", "bServerName">(), name, 64);
    if (controller_) SendSet<SetControllerEncryptionServerName>(controller_, request, result);
    RefreshLoginState();
}

void Encryption::RescanKeys(Core::OperationReturn& result) {
    SetRequest request(kCommandBytes);
    if (controller_) SendSet<SetControllerEncryptionRescanKeys>(controller_, request, result);
    RefreshLoginState();
}

void Encryption::UnlockVolumes(const std::string& bootPassword, Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    constexpr std::size_t kUnlockBytes = 4096;
    SetRequest request(kUnlockBytes);
    request.Number(CatalogueField<"ENCRYPTION_UNLOCK_VOLUMES", "bCount">(), 1);
    request.Text(CatalogueField<"ENCRYPTION_UNLOCK_VOLUMES", "bBootPassword">(), bootPassword, 32);
    if (controller_) SendSet<SetControllerEncryptionUnlockVolumes>(controller_, request, result);
}

bool Encryption::IsLocalKEKCacheSupported() {
    using StructureCatalogue::CatalogueField;
    if (!controller_) return false;
    SenseEncryptionClass<SenseControllerCommand<SenseEncryptionLocalKEKCacheAttributesTrait>,
                         SenseEncryptionLocalKEKCacheAttributesTrait, 1>
        sense;
    Core::OperationReturn own;
    if (!ExecuteAndReport(sense, controller_, own)) return false;
    return (Schema::Field::Read(
                sense.GetBytes(), sense.GetBufferSize(),
                CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES", "dwSupportedBits">()) &
            0x01u) != 0;
}

void Encryption::CheckKeyManagerStatus(Core::OperationReturn& result) {
    if (!controller_) return;
    const Core::Device& c = *controller_;
    if (c.AttributeEquals(ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS,
                          ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_NOT_NEEDED))
        return;
    if (!c.AttributeEquals(ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS,
                           ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_VALID)) {
        result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_KEY_MANAGER_RETRIEVAL_STATUS_NOT_VALID);
        return;
    }
    const char* connection = ATTR_NAME_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS;
    if (c.AttributeEquals(connection,
                          ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_CONFIGURED)) {
        result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_KEY_MANAGER_NOT_CONFIGURED);
        return;
    }
    if (c.AttributeEquals(
            connection,
            ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_REDUNDANT_NO_CONNECTION) ||
        c.AttributeEquals(
            connection,
            ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_REDUNDANT_NO_CONNECTION))
        result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_KEY_MANAGER_NO_CONNECTION);
}

void Encryption::SenseLocalKEKCacheAttributes(LocalKEKCacheAttributes& out,
                                              Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    out.supported = out.attemptsValid = out.intervalValid = out.alwaysFalse = false;
    out.persistent = false;
    out.currentAttempts = out.currentInterval = 0;
    if (!controller_) return;
    SenseEncryptionClass<SenseControllerCommand<SenseEncryptionLocalKEKCacheAttributesTrait>,
                         SenseEncryptionLocalKEKCacheAttributesTrait, 1>
        sense;
    if (!ExecuteAndReport(sense, controller_, result)) return;
    const std::uint8_t* b = sense.GetBytes();
    const std::uint64_t n = sense.GetBufferSize();
    auto field = [&](const StructureCatalogue::FieldPlace& place) {
        return Schema::Field::Read(b, n, place);
    };
    const std::uint64_t bits =
        field(CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES", "dwSupportedBits">());
    out.flags = static_cast<std::uint32_t>(
        field(CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES", "dwFlags">()));
    out.supported = (bits & 0x01) != 0;
    out.attemptsValid = (bits & 0x02) != 0;
    out.intervalValid = (bits & 0x04) != 0;
    out.persistentValid = (bits & 0x08) != 0;
    if (out.persistentValid) out.persistent = (out.flags & 0x02) != 0;
    if (out.attemptsValid) {
        out.minAttempts = static_cast<std::uint16_t>(
            field(CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES", "wMinRetryAttempts">()));
        out.maxAttempts = static_cast<std::uint16_t>(
            field(CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES", "wMaxRetryAttempts">()));
        out.currentAttempts = static_cast<std::uint16_t>(field(
            CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES", "wCurrentRetryAttempts">()));
    }
    if (out.intervalValid) {
        out.minInterval = static_cast<std::uint16_t>(
            field(CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES", "wMinRetryInterval">()));
        out.maxInterval = static_cast<std::uint16_t>(
            field(CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES", "wMaxRetryInterval">()));
        out.currentInterval = static_cast<std::uint16_t>(field(
            CatalogueField<"ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES", "wCurrentRetryInterval">()));
    }
}

void Encryption::RecoverPassword(std::string& newPassword, const std::string& answer,
                                 Core::OperationReturn& result) {
    using StructureCatalogue::CatalogueField;
    SetRequest request(kCommandBytes);
    request.Text(CatalogueField<"ENCRYPTION_PASSWORD_RECOVERY_PARAMS_CHECK", "bAnswer">(), answer,
                 64);
    request.Text(CatalogueField<"ENCRYPTION_PASSWORD_RECOVERY_PARAMS_CHECK", "bNewPassword">(),
                 newPassword, kPasswordBytes);
    if (!result.IsSuccess() || !controller_) return;
    SendSet<SetControllerEncryptionRecoveryCheck>(controller_, request, result);
    if (result.IsSuccess()) VerifyPassword(kCryptoOfficer, newPassword);
}
