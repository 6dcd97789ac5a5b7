// What the error rule groups share: the three severity lists a rule adds to, and the two table
// shapes most rules are written in (a chain of values of one attribute, first match wins; and a
// list of independent attribute = value tests). Each group is one function over the device.
#pragma once

#include <span>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/DevicePtr.h"

namespace Core {
class Device;
}

namespace KVTSDL_PRIVATE {

enum class ErrorSeverity { Critical = 0, Warning = 1, Info = 2 };
inline constexpr auto kErrorCritical = ErrorSeverity::Critical;
inline constexpr auto kErrorWarning = ErrorSeverity::Warning;
inline constexpr auto kErrorInfo = ErrorSeverity::Info;

// The findings of one analysis, kept per severity in the order the rules added them.
class ErrorFindings {
public:
    void Add(ErrorSeverity severity, const std::string& text);
    // Critical, then Warning, then Info into result (a later severity overwrites an earlier one).
    void StoreInto(Common::map<std::string, std::string>& result) const;

private:
    Common::list<std::string> lists_[3];
};

// One row of a chain: when the attribute's text equals value, text is added.
struct ErrorValueRule {
    const char* value;
    ErrorSeverity severity;
    const char* text;
};

// An independent test: name = value adds text.
struct ErrorFlagRule {
    const char* name;
    const char* value;
    ErrorSeverity severity;
    const char* text;
};

// The first row whose value equals the text of name adds its text; false when none matched (an
// absent attribute matches nothing).
bool AddFirstErrorMatch(Core::Device& device, const char* name,
                        std::span<const ErrorValueRule> rows, ErrorFindings& findings);
// Every row whose test holds adds its text, in table order.
void AddEveryErrorMatch(Core::Device& device, std::span<const ErrorFlagRule> rows,
                        ErrorFindings& findings);

void AddFailedControllerErrors(Core::Device& device, ErrorFindings& findings);
void AddStorageEnclosureErrors(Core::Device& device, ErrorFindings& findings);
void AddArrayErrors(const Core::DevicePtr& device, ErrorFindings& findings);
void AddLogicalDriveErrors(Core::Device& device, ErrorFindings& findings);
void AddPhysicalDriveErrors(const Core::DevicePtr& device, ErrorFindings& findings);
// Every array controller group, in their fixed order.
void AddArrayControllerErrors(const Core::DevicePtr& device, ErrorFindings& findings);

}  // namespace KVTSDL_PRIVATE
