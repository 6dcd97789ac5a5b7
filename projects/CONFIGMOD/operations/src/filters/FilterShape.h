// The common shape of the configuration module's shared filters: tests run in order, each later one
// only while the answer is still available, so an unavailable answer carries the reason, comment
// and advice of the first failing test (set in that order; a null text is not set). A chained
// filter is built as a temporary, applied to the device its table names, and its whole answer
// (attributes and flag) replaces this one's. A filter that cannot find a device it needs above the
// one it is applied to (owning controller, adapter or array) answers
// ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR and reads nothing through the missing handle.
// Stateless helpers; an answer belongs to the asking thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"

namespace ConfigFilterShape {

// Unavailable with reason, then comment and advice where given.
inline void Fail(Core::FilterReturn& answer, const char* reason, const char* comment = nullptr,
                 const char* advice = nullptr) {
    answer.SetUnavailableReason(reason);
    if (comment) answer.SetUnavailableComment(comment);
    if (advice) answer.SetFixAdvice(advice);
}

// The answer of a missing counterpart device.
inline void FailMissingDevice(Core::FilterReturn& answer, const char* comment) {
    Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR, comment);
}

// Replaces answer by filter's answer on device while answer is still available.
template <class FilterType>
void Chain(Core::FilterReturn& answer, FilterType&& filter, const Core::DevicePtr& device) {
    if (answer.IsAvailable()) answer = filter.Apply(device);
}

// The attribute's text read as a 16-bit decimal number (blanks, a sign, digits; 0 otherwise).
inline std::uint16_t Number16(const Core::Device& device, const char* name) {
    return device.GetAttributeAsUInt16(name);
}

}  // namespace ConfigFilterShape
