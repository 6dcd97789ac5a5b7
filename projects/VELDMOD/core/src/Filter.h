// Filters: the precondition of an operation on one device.
//
// Core::Filter::Apply answers a Core::FilterReturn: an available flag (true when built) and the
// attributes that explain a refusal: ATTR_NAME_UNAVAILABLE_REASON (an
// ATTR_VALUE_UNAVAILABLE_REASON_* key), ATTR_NAME_UNAVAILABLE_REASON_COMMENT and
// ATTR_NAME_FIX_ADVICE. Core::NullFilter answers available with no attributes for every device.
// Operations make a new filter per question (DeviceOperation::pFilterImpl); filters carry no state
// of their own.
//
// Thread-safety: no locks; a filter and its answer belong to the asking thread.
#pragma once

#include <string>
#include <string_view>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Core {

class Device;

class FilterReturn : public AttributePublisher, public AttributeSource {
public:
    // Available, no attributes.
    FilterReturn() = default;
    // Unavailable with ATTR_NAME_UNAVAILABLE_REASON = reason (no comment, no advice): the start of
    // a filter that turns available only when one of its searches succeeds.
    explicit FilterReturn(const char* reason);
    FilterReturn(const FilterReturn&) = default;
    // Copies the other answer's attributes and available flag.
    FilterReturn& operator=(const FilterReturn&) = default;
    // An answer handed on takes the entries along; the one left is empty.
    FilterReturn(FilterReturn&&) = default;
    FilterReturn& operator=(FilterReturn&&) = default;
    ~FilterReturn() override = default;

    bool IsAvailable() const { return available_; }
    // Sets the flag; true removes ATTR_NAME_UNAVAILABLE_REASON, false sets it to
    // ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN.
    void SetAvailability(bool available);
    // Clears the flag and sets ATTR_NAME_UNAVAILABLE_REASON to reason (as text).
    void SetUnavailableReason(std::string_view reason);
    // Sets ATTR_NAME_UNAVAILABLE_REASON_COMMENT; the flag is unchanged.
    void SetUnavailableComment(std::string_view comment);
    // Sets ATTR_NAME_FIX_ADVICE; the flag is unchanged.
    void SetFixAdvice(std::string_view advice);

private:
    bool available_ = true;
};

class Filter {
public:
    virtual ~Filter() = default;
    // The answer for device.
    virtual FilterReturn Apply(Common::shared_ptr<Device> device) = 0;
};

// Always available, no attributes (also for a device marked deleted).
class NullFilter : public Filter {
public:
    FilterReturn Apply(Common::shared_ptr<Device> device) override;
};

}  // namespace Core
