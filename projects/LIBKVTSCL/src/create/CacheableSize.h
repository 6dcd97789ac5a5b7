// The SSD cache's size question, shared by create and by extending a cache volume. It lives above
// the perform objects because the question rereads the command's targets once answered (Prompts.h).
#pragma once

#include <cstdint>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}  // namespace Core

namespace KVTSCL_PRIVATE::CreateDetail {

// On a controller with SSD caching and a largest cacheable data volume size, a request above that
// size asks whether to go on (the size in whole TiB, the feature named for the device's maker);
// false when the user declined.
bool ConfirmCacheableSize(const Common::shared_ptr<Core::Device>& device,
                          const Common::shared_ptr<Core::Device>& controller,
                          std::uint64_t requestedKiB);

}  // namespace KVTSCL_PRIVATE::CreateDetail
