// What the command line reads of an operation's capability tree: the root's children are classes,
// one per argument (ATTR_NAME_ATTRIBUTE_NAME); a class's children instances, one per allowed value;
// an instance may hold the classes of arguments depending on it. Nothing here changes a tree or a
// device. Searches that pick an instance or child take the last match; "default" and "current"
// match the marked instance, not a text. SelectCapabilityInstance answers the capability itself
// when nothing matches, never an empty handle. Values arrive as attribute values
// (CLIValueToAttributeValue); open range classes match by range; a cache-ratio increment of 0
// matches nothing. ResolveVolumeSizeKB answers KiB as decimal text, "0" when it does not fit 64
// bits or no bound is found. Validating calls print their refusal (code 1) only where they say so.
// Thread-safety: the executor's thread; trees are the caller's.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Capability;
class Device;
class DeviceOperation;
}  // namespace Core

class CMFacade;

namespace KVTSCL_PRIVATE {

// The logical-drive creation every create path performs and whose capability it matches.
inline constexpr char kCreateLogicalDriveOperation[] = "OPERATION_WRITE_CREATE_LOGICAL_DRIVE";

using CapabilityPtr = Common::shared_ptr<Core::Capability>;

CapabilityPtr FirstArgumentClass(const CapabilityPtr& capability, const std::string& name);
bool AnyChildHasAttributeValue(CapabilityPtr capability, const std::string& name,
                               const std::string& value);
CapabilityPtr SelectCapabilityInstance(CapabilityPtr capability, std::string name,
                                       std::string value);
CapabilityPtr FindChildCapability(const CapabilityPtr& capability, const std::string& kind,
                                  const std::string& name, const std::string& value);
CapabilityPtr FindCapabilityClass(const CapabilityPtr& capability, const std::string& argument);
CapabilityPtr FindCapabilityInstance(const CapabilityPtr& capability, const std::string& name,
                                     const std::string& value);

CapabilityPtr FindMatchingInstance(CapabilityPtr capabilityClass, const std::string& name,
                                   const std::string& value);
std::string GetCapabilityDefaultValue(const CapabilityPtr& capability, const std::string& name);
std::string ResolveVolumeSizeKB(CapabilityPtr capability, std::string raid,
                                std::string parityGroups, std::string stripSize,
                                std::string sectors, std::string size, std::string operationName);

std::string BuildInvalidValueMessage(Common::shared_ptr<Core::Device> device,
                                     const std::string& name, const std::string& value);
bool ValidateOperationArgument(const CMFacade& facade, Common::shared_ptr<Core::Device> device,
                               Common::shared_ptr<Core::DeviceOperation> operation,
                               const std::string& name, const std::string& value,
                               const std::string& label);
std::string CheckCapabilityArgument(const CMFacade& facade, const CapabilityPtr& capability,
                                    const std::string& selectorName,
                                    const std::string& selectorValue, const std::string& name,
                                    const std::string& value, bool print);
bool IsCapabilityArgumentValid(const CMFacade& facade, const CapabilityPtr& capability,
                               const std::string& selectorName, const std::string& selectorValue,
                               const std::string& name, const std::string& value);
std::string ListArgumentValues(Common::shared_ptr<Core::Device> device,
                               const CapabilityPtr& capability, const std::string& name,
                               bool markCurrent);
bool ContainsNonAscii(const std::string& text);

// The node is marked as the default (ATTR_NAME_DEFAULT_VALUE) or current (ATTR_NAME_CURRENT_VALUE)
// value.
bool IsMarkedDefault(const Core::Capability& node);
bool IsMarkedCurrent(const Core::Capability& node);

// Numbers as the range rules read them: the leading decimal number of a text (atof; 0 without
// one), the whole part of a number (0 below 0, held at the largest value beyond the width), and
// a text made only of decimal digits as an unsigned 64-bit number (false when it is empty, holds
// anything else or does not fit).
double LeadingNumber(const std::string& text);
std::uint64_t WholePart(double value);
std::int32_t WholePart32(double value);
bool ParseDecimalDigits(const std::string& text, std::uint64_t& value);

}  // namespace KVTSCL_PRIVATE
