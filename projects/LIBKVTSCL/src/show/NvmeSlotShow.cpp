#include "LIBKVTSCL/src/show/NvmeSlotShow.h"

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace KVTSCL_PRIVATE {

std::uint8_t GetAttributeAsByte(const Core::AttributeSource& source, const std::string& name) {
    return Common::StringToUInt8(source.GetAttributeString(name));
}

}  // namespace KVTSCL_PRIVATE
