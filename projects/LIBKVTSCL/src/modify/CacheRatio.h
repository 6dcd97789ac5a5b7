// The cache ratio setting's limit for a partly battery-backed cache (CacheRatio.cpp).
//
// BackedCacheWriteShare(controller): the largest write share, in percent, the controller's
// ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT allows as a ratio: held within 0..100 and cut down to
// a multiple of five (23 gives 20, 150 gives 100, a negative, missing or unreadable maximum 0).
// The adjustment question names 100 minus it and it, and the ratio set is the same.
//
// Thread-safety: reads the device as the caller holds it.
#pragma once

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTSCL_PRIVATE {

unsigned BackedCacheWriteShare(const Common::shared_ptr<Core::Device>& controller);

}  // namespace KVTSCL_PRIVATE
