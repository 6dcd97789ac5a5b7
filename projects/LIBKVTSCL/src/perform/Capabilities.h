// What the command line reads of an operation's capability tree (Core::Capability: the root's
// children are classes, one per argument, naming it in ATTR_NAME_ATTRIBUTE_NAME; a class's
// children are instances, one per allowed value, marked by ATTR_NAME_DEFAULT_VALUE and
// ATTR_NAME_CURRENT_VALUE; an instance may hold the classes of arguments that depend on it).
// Nothing here changes a tree or a device.
//
// Looking up:
// - FirstArgumentClass(capability, name): the first direct child whose ATTR_NAME_ATTRIBUTE_NAME
//   is name; empty when none (also for an empty capability).
// - AnyChildHasAttributeValue(capability, name, value): a direct child carries name with exactly
//   that text.
// - SelectCapabilityInstance(capability, name, value): in the first class of argument name that
//   has a match, the last instance carrying the value (or, for "default", marked default); the
//   capability itself when nothing matches, never an empty handle.
// - FindChildCapability(capability, kind, name, value): the last direct child of that kind
//   (ATTR_NAME_CAPABILITY_CLASS / _INSTANCE) with one attribute name of that text (or, for
//   "default", marked default); empty when none. FindCapabilityClass(capability, argument) and
//   FindCapabilityInstance(capability, name, value) are its class and instance searches.
//
// Matching typed values (already turned into attribute values by CLIValueToAttributeValue):
// - FindMatchingInstance(class, name, value): the instance the value selects, empty when none.
//   An open range class of a size, cache ratio, bypass threshold, expander scan duration or I2C
//   address answers its first child when the value lies in its range (see the .cpp for each
//   rule; a cache-ratio increment of 0 matches nothing); any other class the first child holding
//   the value, or marked default for "default" or current for "current".
// - GetCapabilityDefaultValue(capability, name): the value of the default instance of argument
//   name; empty when none.
// - ResolveVolumeSizeKB(capability, raid, parityGroups, stripSize, sectors, size, operation): the
//   size typed for a create, in KiB as decimal text: "maxmbr" is 2147483648 (2 TiB); a number of
//   MiB (or nothing) times 1024, "0" when that does not fit 64 bits; "max", "min", "default" the
//   bound or default of the size class below the RAID level, parity groups, strip size and
//   sectors chosen (for OPERATION_WRITE_CREATE_LOGICAL_DRIVE; other operations' sizes are
//   direct children); "0" when none is found.
//
// Answers to the user:
// - BuildInvalidValueMessage(device, name, value): "\"word=value\" is not a valid option for
//   <heading>" (without "=value" for an empty value, without "word=" for an empty name), or "The
//   inputted value is not valid for <heading>" when both are empty.
// - ValidateOperationArgument(facade, device, operation, name, value, label): the value (a typed
//   word) is one the operation offers for the argument; else prints the allowed values ("?") or
//   the error "Invalid parameters. <label><options>" (code 1) and answers false.
// - CheckCapabilityArgument(facade, capability, selectorName, selectorValue, name, value, print):
//   checks the value of the argument below the child of capability that selectorName /
//   selectorValue select: "OK" (printing) or empty (not printing) when allowed; for "?" the
//   options (printed, or answered); otherwise "Invalid parameters. <options>" (printed as an
//   error with code 1, or answered). Empty, nothing printed, when the child or the argument is
//   missing. IsCapabilityArgumentValid: the printing check answered "OK".
// - ListArgumentValues(device, capability, name, markCurrent): one line per instance of the
//   argument, "   word (default value) (current value)\n" (the current mark only when asked).
// - ContainsNonAscii(text): a byte of 0x80 or above.
//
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
