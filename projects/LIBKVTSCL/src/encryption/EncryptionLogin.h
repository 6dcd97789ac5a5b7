// What the encryption log-in and the password recovery share: the wait a locked-out account is
// told about. The commands themselves are StorageCLI members (LoginEncryptionUser,
// LogoutEncryptionUser, ReportLoginAttempts, HandleLogin, HandleRecoverPassword).
//
// Thread-safety: a pure function.
#pragma once

#include <string>

namespace KVTSCL_PRIVATE {

// The seconds a controller reports until the next attempt (a decimal text; reading stops at the
// first character that is no part of a number) as whole minutes, rounded up: 90 gives 2, 60
// gives 1, 0.5 gives 1.
int LockoutMinutes(const std::string& seconds);

}  // namespace KVTSCL_PRIVATE
