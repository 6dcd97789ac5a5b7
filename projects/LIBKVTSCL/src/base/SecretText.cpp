#include "LIBKVTSCL/src/base/SecretText.h"

#include <string.h>

namespace KVTSCL_PRIVATE {

void WipeSecretText(std::string& secret) {
    if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace KVTSCL_PRIVATE
