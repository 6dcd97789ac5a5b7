#include "VELDMOD/core/src/Filter.h"

#include "VELDMOD/core/src/AttributeKeys.h"

namespace Core {

FilterReturn::FilterReturn(const char* reason) {
    SetUnavailableReason(reason ? reason : "");
}

void FilterReturn::SetAvailability(bool available) {
    available_ = available;
    if (available)
        RemoveAttribute(ATTR_NAME_UNAVAILABLE_REASON);
    else
        SetAttribute(ATTR_NAME_UNAVAILABLE_REASON,
                     AttributeValue(ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN));
}

void FilterReturn::SetUnavailableReason(const std::string& reason) {
    available_ = false;
    SetAttribute(ATTR_NAME_UNAVAILABLE_REASON, AttributeValue(reason));
}

void FilterReturn::SetUnavailableComment(const std::string& comment) {
    SetAttribute(ATTR_NAME_UNAVAILABLE_REASON_COMMENT, AttributeValue(comment));
}

void FilterReturn::SetFixAdvice(const std::string& advice) {
    SetAttribute(ATTR_NAME_FIX_ADVICE, AttributeValue(advice));
}

FilterReturn NullFilter::Apply(Common::shared_ptr<Device>) {
    return FilterReturn();
}

}  // namespace Core
