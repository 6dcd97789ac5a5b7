// Routines several command handlers share.
// - JoinStrings: texts joined by separator. SplitAtWhiteSpace: pieces between runs of blanks, CRs
//   and LFs, trimmed (a leading separator gives an empty first piece). ReplaceAll: every
//   occurrence, searching on after each replacement.
// - GetSlotArgumentRange: the operation's ATTR_NAME_SLOT range for the device; unchanged without
//   one.
// - IsCacheWriteRatioAboveMax: the cache ratio's write share exceeds
//   ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT; false without either. BuildCacheRatioPrompt: the
//   yes/no question before the ratio is forced down to that maximum (above 100 counts as 100).
//   Stateless; the device functions read the device as the caller holds it.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
class DeviceOperation;
}  // namespace Core

namespace KVTSCL_PRIVATE {

template <class Iterator>
std::string JoinStrings(Iterator first, Iterator last, const std::string& separator) {
    std::string joined;
    for (Iterator it = first; it != last; ++it) {
        if (it != first) joined += separator;
        joined += *it;
    }
    return joined;
}

Common::vector<std::string> SplitAtWhiteSpace(const std::string& text);

void ReplaceAll(std::string& text, const std::string& searched, const std::string& replacement);

void GetSlotArgumentRange(const Common::shared_ptr<Core::DeviceOperation>& operation,
                          const Common::shared_ptr<Core::Device>& device, std::uint32_t& minimum,
                          std::uint32_t& maximum);

bool IsCacheWriteRatioAboveMax(const Common::shared_ptr<Core::Device>& controller);
std::string BuildCacheRatioPrompt(const Common::shared_ptr<Core::Device>& controller);

}  // namespace KVTSCL_PRIVATE
