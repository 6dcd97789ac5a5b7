#include "CONFIGMOD/operations/src/encryption/Encryption.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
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
    std::fill(password.begin(), password.end(), '\0');
}

bool IsEmpty(const Password& password) {
    return password[0] == '\0';
}

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               Platform::Services::GetClock().Now().time_since_epoch())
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
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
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
