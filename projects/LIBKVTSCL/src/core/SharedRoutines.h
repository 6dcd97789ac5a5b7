// Routines several command handlers share.
//
// - JoinStrings(first, last, separator): the texts joined by separator (empty for none).
// - SplitAtWhiteSpace(text): the pieces between runs of blanks, CRs and LFs, each trimmed; a
//   separator at the start gives an empty first piece, separators at the end none.
// - ReplaceAll(text, searched, replacement): replaces every occurrence, searching on after each
//   replacement, so a replacement that holds the searched text ends too.
// - GetSlotArgumentRange(operation, device, minimum, maximum): the minimum and maximum of the
//   operation's ATTR_NAME_SLOT argument for the device; both unchanged when it has none.
// - IsCacheWriteRatioAboveMax(controller): the write share of the controller's cache ratio (the
//   number after the last "_" of ATTR_NAME_CACHE_RATIO) exceeds its
//   ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT; false without either attribute.
// - BuildCacheRatioPrompt(controller): the yes/no question before the ratio is forced down to that
//   maximum ("... adjusted to 75% read / 25% write. Continue? (y/n)"); a maximum above 100 is
//   100 (0% read), as the setting then sets it.
//
// Thread-safety: stateless; the device functions read the device as the caller holds it.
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
