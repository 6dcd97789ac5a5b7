/*
 * Forwards the rights and host-name questions to the platform's identity service, while the
 * operating-system name is a constant.
 */
#include "LIBKVTCOMMON/src/services/HostAndUser.h"

#include "platform/src/Identity.h"
#include "platform/src/Services.h"

namespace KVTCOMMON {

bool IsUserZururuzururar() {
    return Platform::Services::GetIdentity().IsAdministrator();
}

std::string GetHostName() {
    return Platform::Services::GetIdentity().HostName();
}

std::string GetOperatingSystemName() {
    return "Windows";
}

}  // namespace KVTCOMMON
