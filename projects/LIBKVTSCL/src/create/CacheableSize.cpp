#include "LIBKVTSCL/src/create/CacheableSize.h"

#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/PerformKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSCL_PRIVATE::CreateDetail {

bool ConfirmCacheableSize(const Common::shared_ptr<Core::Device>& device,
                          const Common::shared_ptr<Core::Device>& controller,
                          std::uint64_t requestedKiB) {
    if (!controller || !controller->IsAttributeTrue("ATTR_NAME_SSD_CACHING_SUPPORTED") ||
        !controller->HasAttribute(ATTR_NAME_SSD_CACHING_MAX_CACHEABLE_DATA_VOLUME_SIZE_KB))
        return true;
    const std::uint64_t maximum = static_cast<std::uint64_t>(Common::ParseInt64Value(
        controller->GetAttributeString(ATTR_NAME_SSD_CACHING_MAX_CACHEABLE_DATA_VOLUME_SIZE_KB)));
    if (maximum == 0 || requestedKiB <= maximum) return true;
    std::string answer;
    return AskUser(
        FormatString(STR_CLI_CREATE_CACHE_SIZE_QUESTION,
                     {FeatureText(device, STR_CLI_SSD_CACHING_VANTOR, STR_CLI_SSD_CACHING_OEM),
                      Common::UInt64ToDecimal(maximum >> 30)}),
        true, answer);
}

}  // namespace KVTSCL_PRIVATE::CreateDetail
