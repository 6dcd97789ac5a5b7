// The controller encryption engine: login store, role checks, encryption commands (BMIC 1Eh); built
// on the stack for one array controller (not owned). The process-wide store keeps per controller
// unique id the remembered crypto-officer or user password (16 bytes, at most one) and the login
// time on the monotonic clock; a controller without an id is never logged in. A login is current
// for 1200 s, restarted by each command carrying it; IsLoginCurrent publishes the timeout status on
// an expired one, which keeps its role (logged in, not current) while its password is wiped.
// Login-carrying commands put the role (1 user, 0 crypto officer, 0xFFFFFFFF nobody) and password
// in their structure; all go through ExecuteAndReport. A password over 16 bytes is never verified.
// The role check reads the role attributes afresh (mask 0 sends nothing; mask 8 needs no login).
// Passwords stay in memory only, never logged, cached or written, wiped when dropped.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Schema {
class ArrayController;
}

class Encryption {
public:
    // Login window in seconds.
    static constexpr std::int64_t kLoginSeconds = 1200;
    // Role numbers; kNobody goes into a command when nobody is logged in.
    static constexpr std::uint32_t kCryptoOfficer = 0;
    static constexpr std::uint32_t kUser = 1;
    static constexpr std::uint32_t kNobody = 0xFFFFFFFFu;
    // The permission granted to a caller who is not logged in.
    static constexpr std::uint32_t kNotLoggedInPermission = 8;
    // Bytes of a password field.
    static constexpr std::size_t kPasswordBytes = 16;
    // Key-encryption-key status polls and the pause between them.
    static constexpr int kKeyPolls = 480;
    static constexpr std::uint32_t kKeyPollMilliseconds = 250;
    // dwDriveType of a rekey.
    static constexpr std::uint32_t kLogicalDrive = 0;
    static constexpr std::uint32_t kPhysicalDrive = 1;

    // For that controller (null: every answer is false, nothing is sent).
    explicit Encryption(Schema::ArrayController* controller);
    // For the device as an array controller (another class gives no controller).
    static Encryption EncryptionFromDevice(const Common::shared_ptr<Core::Device>& device);

    // The engine has a controller.
    bool HasController() const { return controller_ != nullptr; }

    // ---- login store ----

    // The role is logged in (role 0 or 1): its password is remembered, or its login ended
    // without a logout.
    bool IsRoleLoggedIn(std::uint32_t role) const;
    // The crypto officer or the user is logged in.
    bool IsLoggedIn() const;
    // A record exists and is younger than kLoginSeconds; otherwise, with a record, publishes the
    // timeout status. No record: false, nothing published.
    bool IsLoginCurrent();
    bool IsLoginExpired() { return !IsLoginCurrent(); }
    // Restarts the window of a current login; nothing otherwise.
    void RefreshLoginState();
    // The store's step of a successful password verification: remembers the first 16 bytes of
    // password for the role (the other role's password is cleared), starts the window now,
    // publishes the login status and wipes password. False (nothing kept) without a controller
    // id or for a role other than 0 and 1.
    bool RememberLogin(std::uint32_t role, std::string& password);
    // Sends the verification (sub-command 14h) with a result of its own. Success: as
    // RememberLogin. Failure: the role's remembered password is wiped, the window ended and the
    // published status removed; password stays. A password over 16 bytes sends nothing: false.
    bool VerifyPassword(std::uint32_t role, std::string& password);
    // Wipes both passwords and ends the window; removes the published login status. True when the
    // controller had a record.
    bool Logout();
    // Empties the whole store (a return to factory).
    static void ForgetAllLogins();
    // The text does not fit a password field.
    static bool IsPasswordTooLong(const std::string& password) {
        return password.size() > kPasswordBytes;
    }
    // 8 to 16 characters with an upper-case and a lower-case letter, a digit, no blank and one
    // character that is neither a digit nor an ASCII letter.
    static bool IsValidPassword(const std::string& password);
    // The controller's remaining unlock attempts for the role read 0 (absent: false).
    bool UnlockAttemptsExhausted(std::uint32_t role) const;
    bool BootPasswordAttemptsExhausted() const;

    // ---- roles ----

    // The logged-in role (the crypto officer first, else the user), or a caller who is not logged
    // in, may use a service of mask.
    bool LoggedInRoleHasPermission(std::uint32_t mask);
    // Role 0 or 1 may use a service of mask, whoever is logged in.
    bool RoleHasPermission(std::uint32_t mask, std::uint32_t role);
    // The role attributes (sent anew each call): the count (2 when the sense fails), and entry n's
    // role number (0xFFFFFFFF), name (empty) and services (0), the defaults when the sense fails,
    // n is not below the count or n is above 9.
    std::uint32_t GetNumberOfRoles();
    std::uint32_t GetRoleValue(std::uint32_t n);
    std::string GetRoleName(std::uint32_t n);
    std::uint32_t GetRolePermissions(std::uint32_t n);

    // ---- controller identity (read through a result of the engine's own) ----

    // dwEncryptionStatus bit 0; false when the read fails.
    bool IsEncryptionEnabled();
    // Bit 2 (local key mode); true when the read fails.
    bool IsLocalKeyMode();
    // Bit 19 (plaintext volumes may be created); false when the read fails.
    bool CanCreatePlaintext();
    // dwEncryptionStatus read afresh: on tells whether any bit of mask is set; false (on left)
    // when the read fails.
    bool ReadStatusBit(std::uint32_t mask, bool& on);

    // Local key cache attributes (01h, own result): supported (dwSupportedBits bit 0).
    bool IsLocalKEKCacheSupported();
    // The local key cache attributes (01h) through the caller's result, into the thirteen outputs
    // in this order: supported, retry attempts valid, retry interval valid, an always-false flag,
    // dwFlags bit 1 valid, dwFlags bit 1 (only when valid), the minimum, maximum and current retry
    // attempts (only when valid), the same of the retry interval (only when valid), dwFlags.
    // Outputs 1-4, 6, 9 and 12 are cleared first; nothing more is written when the sense fails.
    struct LocalKEKCacheAttributes {
        bool supported = false, attemptsValid = false, intervalValid = false, alwaysFalse = false;
        bool persistentValid = false, persistent = false;
        std::uint16_t minAttempts = 0, maxAttempts = 0, currentAttempts = 0;
        std::uint16_t minInterval = 0, maxInterval = 0, currentInterval = 0;
        std::uint32_t flags = 0;
    };
    void SenseLocalKEKCacheAttributes(LocalKEKCacheAttributes& out, Core::OperationReturn& result);
    // The key manager's state from the controller's attributes: nothing when no retrieval is
    // needed; otherwise the result fails (only its status and the reason kept) when the retrieval
    // is not valid, the key manager is not configured or not connected.
    void CheckKeyManagerStatus(Core::OperationReturn& result);

    // ---- commands that change the controller (all refresh a current login afterwards) ----

    // 10h rekey: controller key (type 1); one drive's key (type 2); encode keeping the data (4) or
    // not (8); a new key without the data (8, refreshed twice); encryption taken off (16).
    void SendControllerRekey(Core::OperationReturn& result);
    void SendLogicalDriveRekey(std::uint32_t driveNumber, Core::OperationReturn& result);
    void SendPhysicalDriveRekey(std::uint32_t driveIndex, Core::OperationReturn& result);
    void SendRekeyWithMode(std::uint32_t driveType, std::uint32_t index, bool preserveData,
                           Core::OperationReturn& result);
    void RekeyAndRefresh(std::uint32_t driveNumber, Core::OperationReturn& result);
    void SendRekey(std::uint32_t driveType, std::uint32_t index, Core::OperationReturn& result);
    void SendVolumeRekey(std::uint32_t driveNumber, Core::OperationReturn& result);
    // 0Dh: dwAction = 8 f8 + 4 f4 + 2 f2 + f1. A refused change adds the self-test failure reason
    // when the controller's identity (read afresh) reports bit 3 of dwEncryptionStatus.
    void SetMode(bool f8, bool f4, bool f2, bool f1, Core::OperationReturn& result);
    // 0Ah remote key (first 64 bytes), 13h local key (first 32 bytes).
    void SetIKEK(const std::string& key, Core::OperationReturn& result);
    void SetLocalKEK(const std::string& key, Core::OperationReturn& result);
    // Local: SetLocalKEK. Remote: SetIKEK, then the key status (07h, uncached) polled up to
    // kKeyPolls times, kKeyPollMilliseconds apart, until the controller reports the key done or
    // failed. A failed result stops at once (no further poll, no sleep) and, like a failed or
    // unfinished exchange, ends with the failure reason the last status names.
    void SetKeyEncryptionKey(const std::string& key, bool local, Core::OperationReturn& result);
    // Login-carrying setters (first N bytes of each text as the field allows).
    // 0Ch: a role's new password; with logInAfter and success, the new password is verified.
    void SetPassword(std::uint32_t myRole, std::uint32_t roleToChange, std::string& newPassword,
                     bool logInAfter, Core::OperationReturn& result);
    // 11h: dwAction 0 to lock the firmware, 1 to unlock it.
    void SetFirmwareLock(bool lock, Core::OperationReturn& result);
    // Boot password: 1Bh remove (kind 0), 1Ch suspend (1), 1Dh resume (2); another kind sends
    // nothing. 19h sets it (first 32 bytes).
    void ChangeBootPasswordState(std::uint32_t kind, Core::OperationReturn& result);
    void SetBootPassword(const std::string& bootPassword, Core::OperationReturn& result);
    // 0Eh local key cache: control word, retry attempts and interval.
    void SetLocalKEKCache(std::uint32_t control, std::uint16_t attempts, std::uint16_t interval,
                          Core::OperationReturn& result);
    // 15h recovery question (256 bytes) and answer (64 bytes).
    void SetRecoveryParams(const std::string& question, const std::string& answer,
                           Core::OperationReturn& result);
    // 20h a role's services; 21h every role's services back to the controller's defaults.
    void SetRoleServices(std::uint32_t newCaps, std::uint32_t roleToModify,
                         Core::OperationReturn& result);
    void ResetRoleServices(Core::OperationReturn& result);
    // 17h a foreign local key by name (32 bytes).
    void ImportForeignLocalKey(const std::string& keyName, Core::OperationReturn& result);
    // 22h a drive's encryption feature option.
    void SetDriveSpecificFeatures(std::uint32_t driveNumber, std::uint16_t feature,
                                  std::uint16_t option, std::uint16_t driveType,
                                  Core::OperationReturn& result);
    // Without the login: 0Bh key server name (64 bytes), 18h key rescan, 1Ah volumes unlocked
    // with the boot password (4096-byte buffer, one password of at most 32 bytes).
    void SetServerName(const std::string& name, Core::OperationReturn& result);
    void RescanKeys(Core::OperationReturn& result);
    void UnlockVolumes(const std::string& bootPassword, Core::OperationReturn& result);
    // 16h: a new crypto-officer password given with the recovery answer (64 bytes), no login;
    // on success the new password is verified (and remembered) for role 0.
    void RecoverPassword(std::string& newPassword, const std::string& answer,
                         Core::OperationReturn& result);
    // 12h: dwAction 1, the key (first 64 bytes), no login. Success empties the whole store and logs
    // this controller out.
    void ReturnToFactory(const std::string& key, Core::OperationReturn& result);

private:
    std::string ControllerKey() const;
    // Builds a login-carrying structure (password and role at their catalogue places), lets fill
    // add its fields, sends it as Command and refreshes the login.
    template <class Command, class Fill>
    void SendWithLogin(const StructureCatalogue::FieldPlace& password,
                       const StructureCatalogue::FieldPlace& role, Fill fill,
                       Core::OperationReturn& result);
    // Role and password a command carries now (algorithm of the login credentials).
    std::uint32_t Credentials(std::uint8_t (&password)[kPasswordBytes]) const;
    void SendRekeyCommand(std::uint32_t keyType, std::uint32_t index, std::uint32_t driveType,
                          Core::OperationReturn& result);
    // The identity's dwEncryptionStatus read afresh (nullopt-like: false when the read failed).
    bool ReadEncryptionStatus(std::uint32_t& status);

    Schema::ArrayController* controller_;
};
