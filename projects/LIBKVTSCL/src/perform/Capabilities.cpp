/*
 * Answers questions about an operation's capability tree, in which a class node names an argument
 * and its child instances carry the permitted values. The finding functions locate a class or an
 * instance, and FindMatchingInstance decides whether a value is permitted, either by a numeric
 * range rule or by comparing instances. On top of these, ValidateOperationArgument and
 * CheckCapabilityArgument print the options or an error, and ResolveVolumeSizeKB turns a typed
 * size into KiB. Null capabilities are accepted throughout the public functions and lead to an
 * empty, false or zero answer.
 */
#include "LIBKVTSCL/src/perform/Capabilities.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE {

namespace {

// 2 TiB in KiB: the largest size a disk with an MBR partition table can address.
constexpr std::uint64_t kMaxMbrKib = 2147483648ull;
// The same number as kMaxMbrKib, as text. ResolveVolumeSizeKB returns this one while the range
// rule compares with the other, so the two must be changed together.
constexpr char kMaxMbrKibText[] = "2147483648";

// One attribute of node is name with the text value, or value is "default" and node is marked
// default (the whole attribute map is compared, as the selections walk it).
bool CarriesValueOrDefault(const Core::Capability& node, const std::string& name,
                           const std::string& value) {
    // The word "default" matches either literally as a value or through the node's default mark.
    const bool wantsDefault = value == "default";
    for (auto entry = node.AttributesBegin(); entry != node.AttributesEnd(); ++entry) {
        const std::string text = entry->second.ToString();
        if (entry->first == name && text == value) return true;
        if (wantsDefault && entry->first == ATTR_NAME_DEFAULT_VALUE &&
            text == ATTR_VALUE_DEFAULT_VALUE_TRUE)
            return true;
    }
    return false;
}

std::string BoundText(const Core::Capability& node, const char* bound) {
    return node.GetAttributeString(bound);
}

bool IsOpenRange(const Core::Capability& node) {
    return node.AttributeEquals("ATTR_NAME_INSTANCE_RANGE", "ATTR_VALUE_INSTANCE_RANGE_OPEN");
}

// Callers deal with an empty text themselves. A sign, a decimal point or a space makes the answer
// false.
bool HasOnlyDigits(const std::string& text) {
    return AllCharsMatch([](int c) { return std::isdigit(c); }, text);
}

// The range rules of FindMatchingInstance: 1 when the value lies in the class's range, 0 when
// not, -1 for a class without a rule of its own.
int RangeRuleMatches(const Core::Capability& rangeClass, const std::string& argument,
                     const std::string& value) {
    const double minimum = LeadingNumber(BoundText(rangeClass, ATTR_NAME_MINIMUM_VALUE));
    const double maximum = LeadingNumber(BoundText(rangeClass, ATTR_NAME_MAXIMUM_VALUE));
    if (argument == ATTR_NAME_VOLUME_SIZE_KB) {
        // These words name no number and are accepted without looking at the bounds;
        // ResolveVolumeSizeKB looks up the actual size.
        if (value == "default" || value == "max" || value == "min") return 1;
        double kib = 0;
        if (value == "maxmbr")
            kib = static_cast<double>(kMaxMbrKib);
        else
            kib = LeadingNumber(value) * 1024.0;
        // A typed size is in MiB and the bounds are in KiB. With a minimum of 16384, "16" becomes
        // 16384 and passes, while "15" becomes 15360 and fails. The minimum is rounded to the
        // nearest whole number and the maximum is cut down to one.
        return kib >= static_cast<double>(WholePart(minimum + 0.5)) &&
               kib <= static_cast<double>(WholePart(maximum));
    }
    if (argument == "ATTR_NAME_CACHE_RATIO_READ_PERCENT") {
        if (value == "default" || value == "max") return 1;
        const std::size_t slash = value.find('/');
        const double read = LeadingNumber(value.substr(0, slash));
        const double write =
            slash == std::string::npos ? read : LeadingNumber(value.substr(slash + 1));
        // Zero has to be ruled out before the remainder is taken below, since an integer remainder
        // by zero is undefined.
        const std::int32_t increment = WholePart32(
            LeadingNumber(rangeClass.GetAttributeString("ATTR_NAME_CACHE_RATIO_INCREMENT")));
        // No increment (or none published) makes every ratio a non-multiple.
        if (increment == 0) return 0;
        // The two parts must add up to 100 and the read part must be a multiple of the increment:
        // with an increment of 25, "25/75" passes, but "30/70" fails because 30 % 25 is 5.
        return read + write == 100.0 && read >= 0 && read <= 100 && write >= 0 && write <= 100 &&
               WholePart32(read) % increment == 0;
    }
    if (argument == "ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE") {
        if (value == "default" || value == "max") return 1;
        const double kib = LeadingNumber(value);
        // The bounds are scaled by 16 before the comparison. With bounds 1 and 64 the value may
        // run from 16 to 1024 in steps of 16, so "40" fails because 40 % 16 is 8.
        return kib >= 16.0 * minimum && kib <= 16.0 * maximum && WholePart32(kib) % 16 == 0;
    }
    if (argument == "ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS") {
        if (value == "max" || value == "min") return 1;
        // The digit test is needed because LeadingNumber would read "30abc" as 30 and let it
        // through.
        if (value.empty() || !HasOnlyDigits(value)) return 0;
        const double seconds = LeadingNumber(value);
        return seconds >= minimum && seconds <= maximum;
    }
    if (argument == "ATTR_NAME_MAX_LU_READ_COMMANDS" ||
        argument == "ATTR_NAME_MAX_LU_WRITE_COMMANDS") {
        if (value.empty() || !HasOnlyDigits(value)) return 0;
        const double commands = LeadingNumber(value);
        return commands >= minimum && commands <= maximum;
    }
    if (argument == "ATTR_NAME_CONTROLLER_I2C_ADDRESS" ||
        argument == "ATTR_NAME_OOB_I2C_SLAVE_ADDRESS") {
        if (value == "?") return 0;
        // The address is read as hexadecimal, whereas the bounds were read as decimal numbers.
        const double address = Common::HexStringToUInt8(value);
        return address >= minimum && address <= maximum;
    }
    // Tells FindMatchingInstance to compare the instances instead, although the class is marked as
    // an open range.
    return -1;
}

}  // namespace

bool IsMarkedDefault(const Core::Capability& node) {
    return node.AttributeEquals(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE);
}

bool IsMarkedCurrent(const Core::Capability& node) {
    return node.AttributeEquals(ATTR_NAME_CURRENT_VALUE, ATTR_VALUE_CURRENT_VALUE_TRUE);
}

// Reads as far as the text looks like a number: "64abc" gives 64, and text without a leading
// number gives 0, so a zero does not prove that a number was there.
double LeadingNumber(const std::string& text) {
    return std::atof(text.c_str());
}

std::uint64_t WholePart(double value) {
    // The negated test sends NaN to zero together with negative values.
    if (!(value > 0)) return 0;
    // As a double this limit is 2 to the power of 64, the first value that does not fit; casting
    // it or anything larger would be undefined, so the result is capped.
    if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

std::int32_t WholePart32(double value) {
    // NaN fails both comparisons below and would otherwise reach the cast, which is undefined for
    // it.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Strict counterpart to LeadingNumber: the whole text must be digits and fit into 64 bits. On
// failure value keeps what it held before.
bool ParseDecimalDigits(const std::string& text, std::uint64_t& value) {
    if (text.empty() || !HasOnlyDigits(text)) return false;
    std::uint64_t result = 0;
    for (const char c : text) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so nothing wraps. For 18446744073709551615 the last step has
        // digit 5 and a limit of 1844674407370955161, which is just met; a last digit of 6 lowers
        // the limit by one and is refused.
        if (result > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

// Searches with a finder from the given node, unlike FindCapabilityClass, which looks at direct
// children only.
CapabilityPtr FirstArgumentClass(const CapabilityPtr& capability, const std::string& name) {
    if (!capability) return CapabilityPtr();
    Core::CapabilityFinder finder(capability);
    finder.AddAttribute(ATTR_NAME_ATTRIBUTE_NAME, Core::AttributeValue(name));
    return finder.FindFirst();
}

bool AnyChildHasAttributeValue(CapabilityPtr capability, const std::string& name,
                               const std::string& value) {
    if (!capability) return false;
    for (auto it = capability->ChildrenBegin(); it != capability->ChildrenEnd(); ++it)
        if (*it && (*it)->AttributeEquals(name, value)) return true;
    return false;
}

// Steps from a node to the instance chosen for one argument. When nothing matches it returns the
// node it was given, not null, so calls can be chained and an unknown choice leaves the position
// unchanged.
CapabilityPtr SelectCapabilityInstance(CapabilityPtr capability, std::string name,
                                       std::string value) {
    CapabilityPtr answer = capability;
    if (!capability) return answer;
    for (auto c = capability->ChildrenBegin(); c != capability->ChildrenEnd(); ++c) {
        if (!*c || !(*c)->AttributeEquals(ATTR_NAME_ATTRIBUTE_NAME, name)) continue;
        bool matched = false;
        for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i) {
            if (*i && CarriesValueOrDefault(**i, name, value)) {
                // There is no break here, so the last matching instance of the class wins; the
                // search ends after the first class that had a match.
                answer = *i;
                matched = true;
            }
        }
        if (matched) break;
    }
    return answer;
}

CapabilityPtr FindChildCapability(const CapabilityPtr& capability, const std::string& kind,
                                  const std::string& name, const std::string& value) {
    CapabilityPtr found;
    if (!capability) return found;
    for (auto it = capability->ChildrenBegin(); it != capability->ChildrenEnd(); ++it)
        if (*it && (*it)->GetKind() == kind && CarriesValueOrDefault(**it, name, value))
            found = *it;
    return found;
}

CapabilityPtr FindCapabilityClass(const CapabilityPtr& capability, const std::string& argument) {
    return FindChildCapability(capability, "ATTR_NAME_CAPABILITY_CLASS", ATTR_NAME_ATTRIBUTE_NAME,
                               argument);
}

CapabilityPtr FindCapabilityInstance(const CapabilityPtr& capability, const std::string& name,
                                     const std::string& value) {
    return FindChildCapability(capability, "ATTR_NAME_CAPABILITY_INSTANCE", name, value);
}

// Returns the instance that permits the value, or null when it is not permitted. Under a range
// rule the result only signals acceptance, because the first child is returned whatever the number
// was.
CapabilityPtr FindMatchingInstance(CapabilityPtr capabilityClass, const std::string& name,
                                   const std::string& value) {
    if (!capabilityClass) return CapabilityPtr();
    if (IsOpenRange(*capabilityClass)) {
        const int ruled = RangeRuleMatches(
            *capabilityClass, capabilityClass->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME), value);
        if (ruled >= 0) {
            // Even a value within the range is refused when the class has no instance to return.
            if (ruled == 0 || capabilityClass->ChildrenBegin() == capabilityClass->ChildrenEnd())
                return CapabilityPtr();
            return *capabilityClass->ChildrenBegin();
        }
    }
    for (auto it = capabilityClass->ChildrenBegin(); it != capabilityClass->ChildrenEnd(); ++it) {
        if (!*it) continue;
        const Core::Capability& child = **it;
        if (child.AttributeEquals(name, value)) return *it;
        if (value == "default" && IsMarkedDefault(child)) return *it;
        if (value == "current" && IsMarkedCurrent(child)) return *it;
    }
    return CapabilityPtr();
}

std::string GetCapabilityDefaultValue(const CapabilityPtr& capability, const std::string& name) {
    const CapabilityPtr argument = FirstArgumentClass(capability, name);
    if (!argument) return std::string();
    for (auto it = argument->ChildrenBegin(); it != argument->ChildrenEnd(); ++it)
        if (*it && IsMarkedDefault(**it)) return (*it)->GetAttributeString(name);
    return std::string();
}

std::string ResolveVolumeSizeKB(CapabilityPtr capability, std::string raid,
                                std::string parityGroups, std::string stripSize,
                                std::string sectors, std::string size, std::string operationName) {
    if (size == "maxmbr") return kMaxMbrKibText;
    if (size.empty()) return "0";
    std::uint64_t mib = 0;
    if (HasOnlyDigits(size)) {
        // A size beyond 64 bits in KiB is no size, never a wrapped one.
        if (!ParseDecimalDigits(size, mib) ||
            mib > (std::numeric_limits<std::uint64_t>::max() >> 10))
            return "0";
        // Shifting by 10 multiplies by 1024, so "100" MiB becomes "102400" KiB.
        return Common::UInt64ToDecimal(mib << 10);
    }
    CapabilityPtr node = capability;
    if (operationName == kCreateLogicalDriveOperation) {
        // The word table knows every RAID word ("5", "1+0", "1+0tvl", "kpw" ...).
        const std::string level =
            raid == "default" ? raid : CLIValueToAttributeValue("ATTR_NAME_RAID", raid);
        // Each call looks only at the direct children of the node reached so far, so the order
        // must follow the nesting of the tree: RAID level, parity groups, strip size, sectors.
        // "default" is kept out of the word table because the selection understands it itself.
        node = SelectCapabilityInstance(node, "ATTR_NAME_RAID", level);
        node = SelectCapabilityInstance(node, "ATTR_NAME_PARITY_GROUP_COUNT", parityGroups);
        node = SelectCapabilityInstance(node, "ATTR_NAME_STRIPE_SIZE_KB", stripSize);
        node = SelectCapabilityInstance(node, "ATTR_NAME_SECTORS", sectors);
    }
    if (!node) return "0";
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) {
        if (!*it || !(*it)->AttributeEquals(ATTR_NAME_ATTRIBUTE_NAME, ATTR_NAME_VOLUME_SIZE_KB))
            continue;
        // The limits are those published below the chosen instances, and they are returned as the
        // capability's own text.
        if (size == "max") return (*it)->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE);
        if (size == "min") return (*it)->GetAttributeString(ATTR_NAME_MINIMUM_VALUE);
        if (size == "default") {
            for (auto i = (*it)->ChildrenBegin(); i != (*it)->ChildrenEnd(); ++i)
                if (*i && IsMarkedDefault(**i))
                    return (*i)->GetAttributeString(ATTR_NAME_VOLUME_SIZE_KB);
            return "0";
        }
    }
    // Reached when no size class lies below the node, or when the word is none of those handled
    // above.
    return "0";
}

std::string BuildInvalidValueMessage(Common::shared_ptr<Core::Device> device,
                                     const std::string& name, const std::string& value) {
    const std::string title = GetDeviceTitle(device, 0);
    std::string quoted;
    if (!name.empty()) {
        // The attribute is shown under its command-line word: ATTR_NAME_RAID with the value "9" is
        // quoted as "raid=9".
        quoted = AttributeKeyToCLIWord(device, name);
        if (!value.empty()) quoted += "=" + value;
    } else if (!value.empty()) {
        quoted = value;
    } else {
        return FormatString(STR_CLI_INPUTTED_VALUE_NOT_VALID, {title});
    }
    return FormatString(STR_CLI_NOT_A_VALID_OPTION, {quoted, title});
}

// Returns true without printing when the value is permitted. A question mark counts as not
// accepted, so false means that the user has been answered and not necessarily that an error
// occurred.
bool ValidateOperationArgument(const CMFacade& facade, Common::shared_ptr<Core::Device> device,
                               Common::shared_ptr<Core::DeviceOperation> operation,
                               const std::string& name, const std::string& value,
                               const std::string& label) {
    // Without an operation or a device the capability stays null, no instance matches, and the
    // value is refused.
    const CapabilityPtr capability =
        operation && device ? operation->GetCapability(device) : CapabilityPtr();
    const CapabilityPtr argument = FirstArgumentClass(capability, name);
    // The typed word is mapped to its attribute value first, because the instances carry attribute
    // values and not command-line words.
    if (FindMatchingInstance(argument, name, CLIValueToAttributeValue(name, value))) return true;
    const std::string options = ListArgumentOptions(device, operation, name);
    if (value == "?")
        facade.printer.PrintLine(options);
    else
        facade.printer.PrintError(LookupText(STR_CLI_INVALID_PARAMETERS) + label + options,
                                  std::string(), 1);
    return false;
}

// Picks the node with the selector value first, then checks the argument below it. The value is
// compared as given, without the word table. With print set, "OK" means accepted and an empty
// answer means anything else; without it, a refusal returns its text and an empty answer means
// there is nothing to report.
std::string CheckCapabilityArgument(const CMFacade& facade, const CapabilityPtr& capability,
                                    const std::string& selectorName,
                                    const std::string& selectorValue, const std::string& name,
                                    const std::string& value, bool print) {
    if (!capability) return std::string();
    Core::CapabilityFinder finder(capability);
    finder.AddAttribute(selectorName, Core::AttributeValue(selectorValue));
    const CapabilityPtr selected = finder.FindFirst();
    // A missing selector or argument ends with an empty answer and no output, so
    // IsCapabilityArgumentValid then gives false silently.
    if (!selected) return std::string();
    const CapabilityPtr argument = selected->FindCapability(name);
    if (!argument) return std::string();
    const std::string options = DescribeAvailableOptions(
        argument, name, Common::shared_ptr<Core::Device>(), std::string(), std::string(), false);
    if (FindMatchingInstance(argument, name, value)) return print ? "OK" : std::string();
    const std::string answer =
        value == "?" ? options : LookupText(STR_CLI_INVALID_PARAMETERS) + options;
    if (!print) return answer;
    if (value == "?")
        facade.printer.PrintLine(answer);
    else
        facade.printer.PrintError(answer, std::string(), 1);
    return std::string();
}

bool IsCapabilityArgumentValid(const CMFacade& facade, const CapabilityPtr& capability,
                               const std::string& selectorName, const std::string& selectorValue,
                               const std::string& name, const std::string& value) {
    return CheckCapabilityArgument(facade, capability, selectorName, selectorValue, name, value,
                                   true) == "OK";
}

// Builds one indented line per instance, for example "   writeback", followed by the default and
// current marks where they apply. Each line ends with a line feed, the last one included.
std::string ListArgumentValues(Common::shared_ptr<Core::Device> device,
                               const CapabilityPtr& capability, const std::string& name,
                               bool markCurrent) {
    const CapabilityPtr argument = FirstArgumentClass(capability, name);
    if (!argument) return std::string();
    std::string lines;
    for (auto it = argument->ChildrenBegin(); it != argument->ChildrenEnd(); ++it) {
        if (!*it) continue;
        lines += "   " + AttributeKeyToCLIWord(device, (*it)->GetAttributeString(name));
        if ((*it)->GetAttributeString(ATTR_NAME_DEFAULT_VALUE) == ATTR_VALUE_DEFAULT_VALUE_TRUE) {
            KVT_GCC12_BOGUS_RESTRICT(lines += " " + LookupText(STR_CLI_DEFAULT_VALUE);)
        }
        if (markCurrent &&
            (*it)->GetAttributeString(ATTR_NAME_CURRENT_VALUE) == ATTR_VALUE_CURRENT_VALUE_TRUE) {
            KVT_GCC12_BOGUS_RESTRICT(lines += " " + LookupText(STR_CLI_CURRENT_VALUE);)
        }
        lines += "\n";
    }
    return lines;
}

bool ContainsNonAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

}  // namespace KVTSCL_PRIVATE
