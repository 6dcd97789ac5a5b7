// Encryption: the controller encryption engine, so far its login store and role check.
//
// An engine is built on the stack for one array controller (not owned; the caller keeps it
// alive) and dropped after a few calls. The login store is process-wide: one record per
// controller, keyed by the controller's ATTR_NAME_UNIQUE_ID, holding the remembered crypto-officer
// or user password (16 bytes, zero-padded; at most one of the two is set) and the login time in
// whole seconds of the platform clock (-1 after a logout). A role counts as logged in while its
// password is remembered; a controller without ATTR_NAME_UNIQUE_ID never does. A login stays
// current for 1200 s from its time; IsLoginCurrent publishes ATTR_NAME_ENCRYPTION_LOGIN_STATUS =
// ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_TIMEOUT on the controller when it notices an expired record,
// and keeps the record (callers test IsLoggedIn first).
//
// The role check reads the controller's role attributes (encryption sense, sub-command 2, sent
// anew on each call): entry 0 the crypto officer, entry 1 the user, entry 2 the services open to a
// caller who is not logged in. Mask 0 needs no permission and sends nothing; mask 8 is granted to a
// caller who is not logged in.
//
// Remembered passwords stay in this process's memory only: never logged, cached or written.
//
// Thread-safety: the store has its own mutex, held only for the store's work (the request and
// console threads both log in); an engine object belongs to one thread, and attribute writes on
// the controller happen under the caller's hold of the controller.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"

namespace Schema {
class ArrayController;
}

class Encryption {
public:
    // Login window in seconds.
    static constexpr std::int64_t kLoginSeconds = 1200;
    // Role numbers.
    static constexpr std::uint32_t kCryptoOfficer = 0;
    static constexpr std::uint32_t kUser = 1;
    // The permission granted to a caller who is not logged in.
    static constexpr std::uint32_t kNotLoggedInPermission = 8;

    // For that controller (null: every answer is false, nothing is sent).
    explicit Encryption(Schema::ArrayController* controller);
    // For the device as an array controller (another class gives no controller).
    static Encryption EncryptionFromDevice(const Common::shared_ptr<Core::Device>& device);

    // The engine has a controller.
    bool HasController() const { return controller_ != nullptr; }

    // The role's password is remembered (role 0 or 1).
    bool IsRoleLoggedIn(std::uint32_t role) const;
    // The crypto officer or the user is logged in.
    bool IsLoggedIn() const;
    // A record exists and is younger than kLoginSeconds; otherwise, with a record, publishes the
    // timeout status. No record: false, nothing published.
    bool IsLoginCurrent();
    bool IsLoginExpired() { return !IsLoginCurrent(); }
    // The store's step of a successful password verification: remembers the first 16 bytes of
    // password for the role (the other role's password is cleared), starts the window now,
    // publishes the login status and empties password. False (nothing kept) without a controller
    // id or for a role other than 0 and 1.
    bool RememberLogin(std::uint32_t role, std::string& password);
    // Zeroes both passwords and ends the window; removes the published login status. True when the
    // controller had a record.
    bool Logout();
    // Empties the whole store (a return to factory).
    static void ForgetAllLogins();

    // The logged-in role (the crypto officer first, else the user), or a caller who is not logged
    // in, may use a service of mask.
    bool LoggedInRoleHasPermission(std::uint32_t mask);

private:
    std::string ControllerKey() const;

    Schema::ArrayController* controller_;
};
