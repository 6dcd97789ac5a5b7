/*
 * Checks the parameters of one operation against the device's capability tree and rewrites each
 * accepted value, in the caller's own list, into the form the operation takes. The walk goes down
 * the tree as it proceeds: a matched value becomes the node below which the next parameter is
 * looked up, so the order of the parameters matters. A value of "?" is answered with the options
 * at that point, and the call then returns false, as it does after a refusal. True means that the
 * operation may be performed with the rewritten list. The global error code is read as well, so a
 * failure elsewhere in the command also stops the walk.
 */
#include "LIBKVTSCL/src/perform/ParameterQuery.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"

#include <cmath>
#include <limits>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE {

namespace {

constexpr char kHealArray[] = "OPERATION_WRITE_HEAL_ARRAY";

// Both attributes have to match: an open range over another attribute, or a class that lists this
// attribute's values one by one, gives false and falls through to the next case in Rewrite.
bool IsOpenRangeOf(const Core::Capability& cls, const char* name) {
    return cls.AttributeEquals("ATTR_NAME_INSTANCE_RANGE", "ATTR_VALUE_INSTANCE_RANGE_OPEN") &&
           cls.AttributeEquals("ATTR_NAME_ATTRIBUTE_NAME", name);
}

// The name's text of the class's first child marked default, "0" when none.
std::string DefaultChildText(const Core::Capability& cls, const std::string& name) {
    for (auto it = cls.ChildrenBegin(); it != cls.ChildrenEnd(); ++it)
        if (*it &&
            (*it)->AttributeEquals("ATTR_NAME_DEFAULT_VALUE", "ATTR_VALUE_DEFAULT_VALUE_TRUE"))
            return (*it)->GetAttributeString(name);
    // The callers in Rewrite put this through LeadingNumber, so a class without a default yields a
    // formatted zero, not an empty value.
    return "0";
}

// The options are of a cache-ratio class with a range, and the device has a current ratio.
bool ShowsCurrentRatio(const std::string& options, const std::string& name,
                       const Core::DevicePtr& device) {
    // The options text itself is searched, so it has to be built before this is asked. The null
    // check comes first because the next condition dereferences the device.
    return name == ATTR_NAME_CACHE_RATIO_READ_PERCENT && device &&
           device->HasAttribute("ATTR_NAME_CACHE_RATIO") &&
           options.find(LookupText(STR_CLI_NO_OPTIONS_AVAILABLE)) == std::string::npos;
}

// The walk of one call: the capability node the next class is looked up below, the one before
// it, and the RAID level and parity groups chosen so far.
struct QueryWalk {
    const CMFacade& facade;
    Core::DevicePtr device;
    // The device an invalid value is named against.
    Core::DevicePtr titled;
    std::string operation;
    // Changes only how a refused value is printed; the call still returns false.
    bool continueOnError;
    // Moves down to the matched instance after a parameter, while previous keeps the level above
    // for parameters that sit beside the last one.
    Common::shared_ptr<Core::Capability> root;
    Common::shared_ptr<Core::Capability> previous;
    // Empty until a RAID parameter has matched. It and the parity group count feed the option
    // texts of the parameters that follow, not of those before.
    std::string raid;
    std::string parityGroups = "1";
    // Not owned and may be null. An entry under a parameter's name is shown in the refusal instead
    // of the value being processed.
    const StringMap* typed = nullptr;

    void Report(const std::string& message, const std::string& detail = std::string()) const {
        facade.printer.PrintError(message, detail, 1);
    }

    // A matched value rewritten into what the operation takes; false after a report.
    bool Rewrite(const Core::Capability& cls, const Core::Capability& instance,
                 const std::string& name, std::string& value);
    // The answer to a value the class does not take; true when it is accepted as it is.
    bool Unmatched(const std::string& name, std::string& value, const std::string& attribute,
                   const std::string& options);
    void DriveAnswer(const std::string& value, const std::string& attribute,
                     const std::string& options) const;
};

// Open ranges are handled first and return early, because there the value is computed from what
// was typed. Only the remaining classes take their value from the matched instance.
bool QueryWalk::Rewrite(const Core::Capability& cls, const Core::Capability& instance,
                        const std::string& name, std::string& value) {
    // The limits are kept as text beside their numbers so that a value equal to a limit is passed
    // on in the capability's exact wording, not as a reformatted number.
    const std::string minText = cls.GetAttributeString(ATTR_NAME_MINIMUM_VALUE);
    const std::string maxText = cls.GetAttributeString(ATTR_NAME_MAXIMUM_VALUE);
    const double minimum = LeadingNumber(minText);
    const double maximum = LeadingNumber(maxText);
    if (IsOpenRangeOf(cls, "ATTR_NAME_VOLUME_SIZE_KB")) {
        if (value == "default" || value == "max") {
            value = maxText;
        } else if (value == "maxmbr") {
            value = "2147483648";
        } else if (value == "min") {
            value = minText;
        } else {
            // The typed size is multiplied by 1024 to reach the unit of the range: 100 becomes
            // 102400. The limits are compared as whole numbers, the minimum after adding 0.5, so a
            // typed size that equals a limit only after rounding still gets the exact limit text.
            // The overflow test comes before the integer multiplication, which would otherwise
            // wrap.
            std::uint64_t mib = 0;
            Common::ParseUInt64(mib, value);
            const double kib = LeadingNumber(value) * 1024.0;
            if (static_cast<double>(WholePart(minimum + 0.5)) == kib)
                value = minText;
            else if (static_cast<double>(WholePart(maximum)) == kib)
                value = maxText;
            else if (mib > std::numeric_limits<std::uint64_t>::max() / 1024)
                value = maxText;  // unreachable within a 64-bit maximum; never wrapped
            else
                value = Common::UInt64ToString(mib * 1024);
        }
        return true;
    }
    if (IsOpenRangeOf(cls, ATTR_NAME_CACHE_RATIO_READ_PERCENT)) {
        if (value == "max") {
            value = maxText;
        } else if (value == "default") {
            value = Common::DoubleToFixedString(LeadingNumber(DefaultChildText(cls, name)));
        } else {
            // "25/75" gives read "25" and write "75". Without a slash both are the whole text, so
            // "25" passes the same number check. The value passed on comes from the read share.
            const std::size_t slash = value.find('/');
            const std::string read = value.substr(0, slash);
            const std::string write = slash == std::string::npos ? value : value.substr(slash + 1);
            if (!IsDecimalText(read) || !IsDecimalText(write)) {
                Report(LookupText(STR_CLI_INVALID_CACHE_RATIO));
                return false;
            }
            const double share = LeadingNumber(read);
            if (static_cast<double>(WholePart(minimum)) == share)
                value = minText;
            else if (static_cast<double>(WholePart(maximum)) == share)
                value = maxText;
            else
                value = Common::DoubleToFixedString(share);
        }
        return true;
    }
    if (IsOpenRangeOf(cls, ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE)) {
        if (value == "max") {
            value = maxText;
        } else if (value == "default") {
            value = Common::DoubleToFixedString(LeadingNumber(DefaultChildText(cls, name)));
        } else {
            // The size is typed in steps of 16 while the range counts those steps, hence the
            // limits times 16 and the final division: 1040 is a multiple of 16 and becomes 65,
            // whereas 1000 leaves 8 over and is refused. Fractions are refused first.
            const double kib = LeadingNumber(value);
            if (kib != std::floor(kib) || WholePart32(kib) % 16 != 0 || kib < 16.0 * minimum ||
                kib > 16.0 * maximum) {
                Report(LookupText(STR_CLI_INVALID_BYPASS_THRESHOLD));
                return false;
            }
            value = Common::DoubleToFixedString(kib / 16.0);
        }
        return true;
    }
    if (IsOpenRangeOf(cls, "ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS")) {
        // Any other value that matched is left as typed.
        if (value == "max") value = maxText;
        if (value == "min") value = minText;
        return true;
    }
    // An address or command limit in its range is the number typed, not the range's one
    // instance (the value now in force, or the default).
    if (IsOpenRangeOf(cls, "ATTR_NAME_CONTROLLER_I2C_ADDRESS") ||
        IsOpenRangeOf(cls, "ATTR_NAME_OOB_I2C_SLAVE_ADDRESS") ||
        IsOpenRangeOf(cls, "ATTR_NAME_MAX_LU_READ_COMMANDS") ||
        IsOpenRangeOf(cls, "ATTR_NAME_MAX_LU_WRITE_COMMANDS"))
        return true;
    value = instance.GetAttributeString(name);
    if (name == "ATTR_NAME_RAID") raid = value;
    if (name == "ATTR_NAME_PARITY_GROUP_COUNT") parityGroups = value;
    // These operations look every parameter up at the same level.
    if (operation == kHealArray || operation == "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS")
        root = previous;
    return true;
}

// Reports a refused drive, or answers a drive query, with the title of each physical drive named
// in the options text.
void QueryWalk::DriveAnswer(const std::string& value, const std::string& attribute,
                            const std::string& options) const {
    const std::string ids =
        GetDriveIdByUniqueId(device ? KVTCOMMON::FindOwningController(device) : device, value);
    // The later assignments win: a syntax error by default, nothing for a query, and the invalid
    // drives text whenever the value resolves to a known drive.
    std::string message = LookupText(STR_CLI_SYNTAX_ERROR);
    if (attribute == "?") message.clear();
    if (!ids.empty()) message = LookupText(STR_CLI_INVALID_DRIVES_SPECIFIED) + ids;
    KVT_GCC12_BOGUS_RESTRICT(message += "\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS);)
    const Core::DevicePtr parent = device ? device->GetParent() : Core::DevicePtr();
    // Splits the options at spaces. With "aa bb" the start goes 0, 3, 6, and 6 is past the size of
    // 5, which ends the loop; empty tokens from doubled spaces are skipped.
    std::size_t start = 0;
    while (start <= options.size()) {
        std::size_t end = options.find(' ', start);
        if (end == std::string::npos) end = options.size();
        std::string token = Common::ToUpper(options.substr(start, end - start));
        start = end + 1;
        if (token.empty()) continue;
        // Keeps the part before a line break or tab, so "BB\n" becomes "BB". The search starts at
        // index 1, so a token that is only white space is left for the loop below to empty.
        const std::size_t cut = token.find_first_of(" \n\r\t", 1);
        if (cut != std::string::npos) token.resize(cut);
        while (!token.empty() && std::string(" \n\r\t").find(token.back()) != std::string::npos)
            token.pop_back();
        if (token.empty() || !parent) continue;
        // Words of the text that are no drive's unique id find nothing and add no line.
        Core::DeviceFinder finder(parent);
        finder.AddAttribute("ATTR_NAME_TYPE",
                            Core::AttributeValue("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
        finder.AddAttribute("ATTR_NAME_UNIQUE_ID", Core::AttributeValue(token));
        if (const Core::DevicePtr drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN))
            message += "\n   " + GetPhysicalDriveTitle(drive, 0, true);
    }
    if (value == "?")
        facade.printer.PrintLine(message);
    else
        Report(message);
}

// The exceptions are tested before the general refusal, and their order matters. Returning true
// leaves both the value and the walk's position as they were, so the next parameter is looked up
// at the same level.
bool QueryWalk::Unmatched(const std::string& name, std::string& value, const std::string& attribute,
                          const std::string& options) {
    // Holds for every parameter name: a "default" that matched no instance is passed on as the
    // word itself.
    if (value == "default") return true;
    if ((name == "ATTR_NAME_UNIQUE_ID" || name == "ATTR_NAME_INTERFACE") &&
        operation == "OPERATION_WRITE_MOVE_LOGICAL_DRIVE")
        return true;
    if (name == "ATTR_NAME_PARITY_INITIALIZATION_METHOD") {
        if (attribute == "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID" ||
            attribute == "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT")
            return true;
        Report(LookupText(STR_CLI_INVALID_PARITY_INITIALIZATION_METHOD) + "\n" + options);
        return false;
    }
    if (name == "ATTR_NAME_UNIQUE_ID" && operation == kHealArray) {
        DriveAnswer(value, attribute, options);
        return false;
    }
    if (name == "ATTR_NAME_ACCELERATION_MODE" &&
        operation == "OPERATION_WRITE_CREATE_LOGICAL_DRIVE" &&
        attribute == "ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT")
        return true;
    const bool cut = typed && typed->Contains(name);
    const std::string message =
        BuildInvalidValueMessage(titled, name, cut ? typed->Find(name)->second : value);
    // A copy, because marking the current ratio changes the text and the options belong to the
    // caller.
    std::string shown = options;
    if (ShowsCurrentRatio(shown, name, device)) MarkCurrentCacheRatio(shown, device);
    if (continueOnError)
        facade.printer.PrintLine(message + shown + LookupText(STR_CLI_EXECUTION_WILL_CONTINUE) +
                                 "\n");
    else
        Report(message, shown);
    return false;
}

}  // namespace

// Values are rewritten as the walk goes, so when a later parameter is refused the earlier ones
// stay in their rewritten form. A caller must not reuse the list as typed input.
bool AnswerParameterQuery(const CMFacade& facade, Common::shared_ptr<Core::Device> device,
                          const std::string& operationName, AttributePairs& parameters,
                          bool continueOnError, const StringMap* typed,
                          const Common::shared_ptr<Core::Device>& titled) {
    std::size_t queries = 0;
    for (std::size_t i = 0; i < parameters.Size(); ++i)
        if (parameters[i].second == "?") ++queries;
    if (queries >= 2) {
        facade.printer.PrintError(LookupText(STR_CLI_ONE_QUERY_AT_A_TIME), std::string(), 1);
        return false;
    }
    // An earlier step of the command failed: nothing is to be performed.
    if (g_cliErrorCode != 0) return false;
    // A null device ends in the "not supported" message. An operation the device knows but cannot
    // offer now gets its reason instead.
    if (!device || !device->HasOperation(operationName)) {
        if (device && device->HasUnavailableOperation(operationName)) {
            if (GetUnavailableReason(device, operationName) ==
                "ATTR_VALUE_UNAVAILABLE_REASON_MAX_LOGICAL_DRIVE_COUNT_REACHED")
                facade.printer.PrintError(LookupText(STR_CLI_MAX_LOGICAL_DRIVES_REACHED),
                                          std::string(), 1);
            else
                facade.printer.PrintOperationUnavailable(device, operationName);
        } else {
            facade.printer.PrintError(
                LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION), std::string(), 1);
        }
        return false;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(operationName);
    // Filled by position, so a field added to or moved in QueryWalk has to change here in the same
    // way.
    QueryWalk walk{
        facade,
        device,
        titled ? titled : device,
        operationName,
        continueOnError,
        operation ? operation->GetCapability(device) : Common::shared_ptr<Core::Capability>(),
        Common::shared_ptr<Core::Capability>(),
        std::string(),
        "1",
        typed};
    for (std::size_t i = 0; i < parameters.Size(); ++i) {
        if (g_cliErrorCode != 0) return false;
        const std::string name = parameters[i].first;
        // A reference into the caller's list, which is how the rewritten values get out. The
        // attribute form below is taken before any rewriting and is what the matching uses.
        std::string& value = parameters[i].second;
        const std::string attribute = CLIValueToAttributeValue(name, value);
        // Moves the root to the custom instance of the performance profile, so that the parameter
        // is looked up below it. The break leaves only the inner loop; where no custom instance is
        // found, the root stays.
        if (operationName == "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS" && walk.root) {
            Core::CapabilityFinder finder(walk.root);
            finder.AddAttribute("ATTR_NAME_ATTRIBUTE_NAME",
                                Core::AttributeValue("ATTR_NAME_PERFORMANCE_PROFILE"));
            Core::CapabilityList profiles;
            finder.FindAllRecursive(profiles);
            for (const auto& profile : profiles)
                for (auto it = profile->ChildrenBegin(); it != profile->ChildrenEnd(); ++it)
                    if (*it && (*it)->AttributeEquals("ATTR_NAME_PERFORMANCE_PROFILE",
                                                      "ATTR_VALUE_PERFORMANCE_PROFILE_CUSTOM")) {
                        walk.root = *it;
                        break;
                    }
        }
        // The second lookup serves a parameter that is a sibling of the last one and so does not
        // appear below the instance just chosen.
        Common::shared_ptr<Core::Capability> cls = FirstArgumentClass(walk.root, name);
        if (!cls && walk.previous) cls = FirstArgumentClass(walk.previous, name);
        const Common::shared_ptr<Core::Capability> instance =
            FindMatchingInstance(cls, name, attribute);
        std::string options =
            DescribeAvailableOptions(cls, name, device, walk.raid, walk.parityGroups, false);
        // A query while healing an array goes on, so that Unmatched can answer it for drives with
        // their titles instead of this plain text.
        if (value == "?" && operationName != kHealArray) {
            if (ShowsCurrentRatio(options, name, device))
                MarkCurrentCacheRatio(options, device);
            else if (operationName == "OPERATION_WRITE_ERASE_DRIVE")
                options = GetPhysicalDriveTitle(device, 0, true) + " " + options;
            facade.printer.PrintLine(options);
            return false;
        }
        if (instance) {
            // Has to be saved before Rewrite runs, since for two operations Rewrite sets the root
            // back to it.
            walk.previous = walk.root;
            walk.root = instance;
            if (!walk.Rewrite(*cls, *instance, name, value)) return false;
            continue;
        }
        if (!walk.Unmatched(name, value, attribute, options)) return false;
    }
    // The loop tests the code only at the start of a round, so an error raised while handling the
    // last parameter is caught here.
    return g_cliErrorCode == 0;
}

}  // namespace KVTSCL_PRIVATE
