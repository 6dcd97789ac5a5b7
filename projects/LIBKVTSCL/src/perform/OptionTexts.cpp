/*
 * Turns the capability tree of a device's operation into the indented list of values an option
 * accepts, and answers related questions about selections, arrays and numeric ranges.
 * DescribeAvailableOptions writes the heading, OptionLines picks one writer by range, option name
 * and attribute name, and the writers return lines that open with their own line break, so they
 * can simply be joined. Drive lists and id lookups start from the owning controller, so a device
 * below it serves as well as the controller itself. For numbers, FindNumericRangeNode finds the
 * node with the bounds, CheckOptionRange fills in an empty value, and
 * CMFacade::CheckNumericOptionRange accepts or prints and refuses. No state is kept between calls,
 * but MarkCurrentCacheRatio and CheckOptionRange write into the caller's string.
 */
#include "LIBKVTSCL/src/perform/OptionTexts.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <unordered_set>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/DeviceOrders.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTCOMMON/src/services/SurfaceDelay.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE {

namespace {

// MarkCurrentCacheRatio expects the two shares behind this prefix, joined by an underscore, as in
// ATTR_VALUE_CACHE_RATIO_25_75.
constexpr char kCacheRatioPrefix[] = "ATTR_VALUE_CACHE_RATIO_";
// 2^31 KiB is 2 TiB, as far as 32-bit sector numbers reach with sectors of 512 bytes.
constexpr std::uint64_t kMbrLimitKib = 2147483648ull;

// " (current value)" and " (default value)" as the node is marked, current first.
std::string Marks(const Core::Capability& node) {
    // The two marks do not exclude each other: a node that is both current and default gets both,
    // and an unmarked node gives an empty text that can be appended as it is.
    std::string marks;
    if (IsMarkedCurrent(node)) {
        KVT_GCC12_BOGUS_RESTRICT(marks += " " + LookupText(STR_CLI_CURRENT_VALUE);)
    }
    if (IsMarkedDefault(node)) {
        KVT_GCC12_BOGUS_RESTRICT(marks += " " + LookupText(STR_CLI_DEFAULT_VALUE);)
    }
    return marks;
}

// The break stands before the text, not after it, so a block of lines follows a heading directly
// and its last line stays open. DescribeAvailableOptions closes the block with the final break.
std::string OptionLine(const std::string& text) {
    return "\n   " + text;
}

// The number starts at 0, so a bound whose text yields no number is shown as 0 instead of an
// undefined value.
std::uint32_t BoundAsUInt32(const Core::Capability& node, const char* bound) {
    unsigned int value = 0;
    Common::ParseUInt32(value, node.GetAttributeString(bound));
    return value;
}

// Negating the smallest 64-bit number would overflow, so 1 is added before the negation and again
// after it, in unsigned arithmetic. For -5 this is -(-4) = 4, then 5; for -2^63 it is 2^63 - 1,
// then 2^63.
std::string DecimalText(std::int64_t value) {
    return value < 0 ? "-" + Common::UInt64ToDecimal(static_cast<std::uint64_t>(-(value + 1)) + 1)
                     : Common::UInt64ToDecimal(static_cast<std::uint64_t>(value));
}

// The text of name in the first child marked current (or default); empty when none.
std::string MarkedText(const Core::Capability& cls, const std::string& name, bool current) {
    // Null children are passed over, and the first marked child decides even when a later one
    // carries the same mark.
    for (auto it = cls.ChildrenBegin(); it != cls.ChildrenEnd(); ++it)
        if (*it && (current ? IsMarkedCurrent(**it) : IsMarkedDefault(**it)))
            return (*it)->GetAttributeString(name);
    return std::string();
}

// The bounds come in KiB and are shown in MB. Both lines are made from floating-point values,
// while the MBR check below reads the maximum again as an integer.
std::string VolumeSizeLines(const Core::Capability& cls) {
    const double minimum = LeadingNumber(cls.GetAttributeString(ATTR_NAME_MINIMUM_VALUE));
    const double maximum = LeadingNumber(cls.GetAttributeString(ATTR_NAME_MAXIMUM_VALUE));
    // The added half rounds the minimum to the nearest MB instead of down: 1536 KiB is 1.5 MB and
    // becomes 2.0, so the size offered is not below the real limit in this case.
    const double minimumMb = minimum / 1024.0 + 0.5;
    const std::uint64_t minMb = WholePart(minimumMb);
    // The maximum gets no half, since rounding it up would offer more than fits. It could then
    // fall below the rounded minimum: with both bounds at 1536 KiB it is 1.5 against 2.0, and
    // std::max makes both lines say 2.
    const std::uint64_t maxMb = WholePart(std::max(minimumMb, maximum / 1024.0));
    std::string lines =
        OptionLine(FormatString(STR_CLI_OPTION_MAX, {Common::UInt64ToDecimal(maxMb)}) +
                   LookupText(STR_CLI_UNITS_IN_MB)) +
        OptionLine(FormatString(STR_CLI_OPTION_MIN, {Common::UInt64ToDecimal(minMb)}) +
                   LookupText(STR_CLI_UNITS_IN_MB));
    // Parsed as an integer so that the comparison is exact at the limit: 2147483648 adds the MBR
    // line, 2147483647 does not. Starting at 0 keeps the line out when no maximum can be read.
    std::uint64_t maximumKib = 0;
    Common::ParseUInt64(maximumKib, cls.GetAttributeString(ATTR_NAME_MAXIMUM_VALUE));
    if (maximumKib >= kMbrLimitKib) lines += OptionLine(LookupText(STR_CLI_MAX_MBR_SIZE));
    return lines;
}

// Shows only the two ends of the scale with dotted lines between them; the last line is the first
// with its shares swapped, so bounds 0 and 100 give the pairs (0, 100) and (100, 0).
// MarkCurrentCacheRatio searches for these end lines and for the first dot, so the layout and the
// string key must change in both places together.
std::string CacheRatioLines(const Core::Capability& cls) {
    const std::string minimum = cls.GetAttributeString(ATTR_NAME_MINIMUM_VALUE);
    const std::string maximum = cls.GetAttributeString(ATTR_NAME_MAXIMUM_VALUE);
    return OptionLine(FormatString(STR_CLI_CACHE_RATIO_SPLIT, {minimum, maximum})) +
           OptionLine(".") + OptionLine(".") +
           OptionLine(FormatString(STR_CLI_CACHE_RATIO_SPLIT, {maximum, minimum})) + "\n" +
           OptionLine(
               FormatString(STR_CLI_VALUES_IN_INCREMENTS,
                            {cls.GetAttributeString("ATTR_NAME_CACHE_RATIO_INCREMENT") + "%"}));
}

// "[low..high] unit" (the brackets stay out of the catalogue, whose line form reads "[" as the
// start of a marked text).
std::string RangeText(const std::string& low, const std::string& high, const char* unitKey) {
    return "[" + low + ".." + high + "] " + LookupText(unitKey);
}

std::string BypassThresholdLines(const Core::Capability& cls) {
    // Units of 16 KiB, shown in KiB (64 bits: no bound wraps).
    const std::uint64_t low = 16ull * BoundAsUInt32(cls, ATTR_NAME_MINIMUM_VALUE);
    const std::uint64_t high = 16ull * BoundAsUInt32(cls, ATTR_NAME_MAXIMUM_VALUE);
    // The step of 16 is one unit of the raw bounds. Raw bounds 1 and 64, for example, are shown as
    // the range 16 to 1024.
    return OptionLine(RangeText(Common::UInt64ToDecimal(low), Common::UInt64ToDecimal(high),
                                STR_CLI_UNIT_KIB)) +
           "\n" + OptionLine(FormatString(STR_CLI_VALUES_IN_INCREMENTS, {"16"}));
}

// The bounds pass through a number here, unlike the read and write command ranges in OptionLines,
// which show the attribute's text as it stands.
std::string ScanDurationLines(const Core::Capability& cls) {
    return OptionLine(RangeText(Common::UInt32ToString(BoundAsUInt32(cls, ATTR_NAME_MINIMUM_VALUE)),
                                Common::UInt32ToString(BoundAsUInt32(cls, ATTR_NAME_MAXIMUM_VALUE)),
                                STR_CLI_UNIT_SECONDS));
}

// Each bound must fit one byte, because ByteToHex writes a single byte. Both start at 0, and the
// maximum is listed first, as for volume sizes.
std::string I2cAddressLines(const Core::Capability& cls) {
    unsigned char minimum = 0;
    unsigned char maximum = 0;
    Common::ParseUInt8(minimum, cls.GetAttributeString(ATTR_NAME_MINIMUM_VALUE));
    Common::ParseUInt8(maximum, cls.GetAttributeString(ATTR_NAME_MAXIMUM_VALUE));
    return OptionLine(FormatString(STR_CLI_OPTION_MAX_HEX, {Common::ByteToHex(maximum)})) +
           OptionLine(FormatString(STR_CLI_OPTION_MIN_HEX, {Common::ByteToHex(minimum)}));
}

// One delay attribute encodes three modes: 0 is disable, 1 is high, and another value is the delay
// of the idle mode. The class tells whether the plain or the extended attribute is meant, and the
// children are read under that same key.
std::string ScanModeLines(const Core::Capability& cls) {
    const bool extended =
        cls.AttributeEquals(ATTR_NAME_ATTRIBUTE_NAME, "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED");
    const std::string key =
        extended ? "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED" : "ATTR_NAME_SURFACE_ANALYSIS_DELAY";
    // Either text is empty when no child has the mark. An empty text equals neither 0 nor 1 and is
    // no delay, so no line is marked for it.
    const std::string current = MarkedText(cls, key, true);
    const std::string standard = MarkedText(cls, key, false);
    // The extended delay counts tenths of a second (3 is 0.3 seconds).
    auto delay = [extended](const std::string& text) {
        if (!extended || text == "1") return text;
        unsigned int tenths = 0;
        Common::ParseUInt32(tenths, text);
        return KVTCOMMON::SecondsText(tenths);
    };
    // Compares texts, not numbers, and adds the current mark before the default one. When the
    // current and the default value are both 0, the disable line carries both marks and the other
    // lines none.
    auto mode = [&](const char* word, const std::string& value) {
        std::string line = word;
        if (current == value) line += LookupText(STR_CLI_SCAN_MODE_CURRENT);
        if (standard == value) line += LookupText(STR_CLI_SCAN_MODE_DEFAULT);
        return OptionLine(line);
    };
    // An idle delay is marked only when one is known.
    auto isDelay = [](const std::string& text) {
        // The values 0 and 1 belong to the disable and high lines, so only another value, such as
        // 15, is shown as a delay behind idle.
        return !text.empty() && text != "0" && text != "1";
    };
    std::string idle = "idle";
    if (isDelay(current)) idle += FormatString(STR_CLI_SCAN_MODE_CURRENT_DELAY, {delay(current)});
    if (isDelay(standard)) idle += FormatString(STR_CLI_SCAN_MODE_DEFAULT_DELAY, {delay(standard)});
    return mode("disable", "0") + mode("high", "1") + OptionLine(idle);
}

// The minimum is shown as the value that disables the analysis, and the range of real delays is
// written from 1. Bounds 0 and 30 give 0 for disabled and then the range 1 to 30. The line ends
// with its own break, so a blank line follows once DescribeAvailableOptions adds its break.
std::string SurfaceDelayLine(const Core::Capability& cls) {
    const std::string name = "ATTR_NAME_SURFACE_ANALYSIS_DELAY";
    return OptionLine(cls.GetAttributeString(ATTR_NAME_MINIMUM_VALUE) + " = " +
                      LookupText(STR_CLI_SURFACE_DELAY_DISABLED) + " | " +
                      RangeText("1", cls.GetAttributeString(ATTR_NAME_MAXIMUM_VALUE),
                                STR_CLI_UNIT_SECONDS_SHORT) +
                      FormatString(STR_CLI_SURFACE_DELAY_MARKS,
                                   {MarkedText(cls, name, true), MarkedText(cls, name, false)})) +
           "\n";
}

// The heading of the boot volume of that id below the controller: a logical drive of that volume
// id, else a physical drive of that long unique id, else empty.
std::string BootDriveName(const Core::DevicePtr& controller, const std::string& id) {
    if (!controller) return std::string();
    Core::DeviceList devices;
    Core::DeviceFinder logical(controller);
    logical.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    logical.AddAttribute("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", Core::AttributeValue(id));
    if (const Core::DevicePtr drive = logical.FindFirst(Core::DeviceFinder::DIRECTION_DOWN))
        return GetLogicalDriveTitle(drive, 0);
    Core::DeviceFinder physical(controller);
    physical.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    physical.AddAttribute("ATTR_NAME_DRIVE_UNIQUE_ID_LONG", Core::AttributeValue(id));
    if (const Core::DevicePtr drive = physical.FindFirst(Core::DeviceFinder::DIRECTION_DOWN))
        return GetPhysicalDriveTitle(drive, 0, true);
    // An id that matches no drive gives an empty name, and BootVolumeLines still adds its mark for
    // the current boot drive, with nothing in the name's place.
    return std::string();
}

// Offers the primary and secondary choice as far as the class has them, then none as the last line
// in every case. The current volumes are read from the controller, since the device may be a drive
// below it.
std::string BootVolumeLines(const Core::Capability& cls, const Core::DevicePtr& device) {
    const Core::DevicePtr controller =
        device ? KVTCOMMON::FindOwningController(device) : Core::DevicePtr();
    const char* const kinds[2][2] = {
        {"ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY", "ATTR_NAME_BOOT_VOLUME_PRIMARY"},
        {"ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY", "ATTR_NAME_BOOT_VOLUME_SECONDARY"}};
    std::string lines;
    // The loop over the kinds is the outer one, so primary comes before secondary whatever the
    // order of the children.
    for (const auto& kind : kinds) {
        for (auto it = cls.ChildrenBegin(); it != cls.ChildrenEnd(); ++it) {
            if (!*it || !(*it)->AttributeEquals("ATTR_NAME_BOOT_VOLUME_PRECEDENCE", kind[0]))
                continue;
            std::string line = AttributeKeyToCLIWord(device, kind[0]);
            const std::string id =
                controller ? controller->GetAttributeString(kind[1]) : std::string();
            // No id known (no device, or none published) is no boot volume either.
            if (!id.empty() && id != kNoBootVolume)
                line += FormatString(STR_CLI_CURRENT_BOOT_DRIVE, {BootDriveName(controller, id)});
            lines += OptionLine(line);
            // One line for a kind is enough; a second child of the same precedence would repeat
            // it.
            break;
        }
    }
    return lines + OptionLine("none");
}

// Lists flush before disable in this fixed order, each only when some child offers it and at most
// once. These lines carry no marks for current or default.
std::string CacheFlagLines(const Core::Capability& cls, const Core::DevicePtr& device) {
    std::string lines;
    for (const char* value : {"ATTR_VALUE_CACHE_FLAG_FLUSH", "ATTR_VALUE_CACHE_FLAG_DISABLE"}) {
        for (auto it = cls.ChildrenBegin(); it != cls.ChildrenEnd(); ++it) {
            if (*it && (*it)->AttributeEquals("ATTR_NAME_CACHE_FLAG", value)) {
                lines += OptionLine(AttributeKeyToCLIWord(device, value));
                break;
            }
        }
    }
    return lines;
}

// The lines of the two values of a yes/no argument the device's operation accepts; with
// bothOrSecond only both lines, or the second alone.
std::string AllowedValueLines(const Common::shared_ptr<Core::Capability>& cls,
                              const Core::DevicePtr& device, const char* operationName,
                              const std::string& argument, const char* first, const char* second,
                              bool bothOrSecond) {
    // What the device accepts can only be asked of the device itself, so without one there are no
    // lines at all.
    if (!device) return std::string();
    const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(operationName);
    // The word comes from the value of the matching instance of the class. When the class has no
    // such instance, the word of an empty key is shown.
    auto line = [&](const char* value) {
        const Common::shared_ptr<Core::Capability> instance =
            FindMatchingInstance(cls, argument, value);
        return OptionLine(AttributeKeyToCLIWord(
            device, instance ? instance->GetAttributeString(argument) : std::string()));
    };
    const bool firstAllowed = IsAllowedArgumentValue(device, operation, argument, first);
    const bool secondAllowed = IsAllowedArgumentValue(device, operation, argument, second);
    // Here the first value is never offered alone. For the volatile key, where true is first and
    // false second, a device that accepts both gets two lines, one that accepts only false gets
    // one, and one that accepts only true gets none.
    if (bothOrSecond) {
        if (firstAllowed && secondAllowed) return line(first) + line(second);
        return secondAllowed ? line(second) : std::string();
    }
    return (firstAllowed ? line(first) : std::string()) +
           (secondAllowed ? line(second) : std::string());
}

std::string WordListLines(const Core::Capability& cls, const std::string& name,
                          const Core::DevicePtr& device) {
    std::string lines;
    for (auto it = cls.ChildrenBegin(); it != cls.ChildrenEnd(); ++it) {
        if (!*it) continue;
        // A child without the attribute still takes up an indented empty line, so the list keeps
        // one line for each child that is not null.
        if (!(*it)->HasAttribute(name)) {
            lines += OptionLine(std::string());
            continue;
        }
        lines += OptionLine(AttributeKeyToCLIWord(device, (*it)->GetAttributeString(name)) +
                            Marks(**it));
    }
    return lines;
}

// The data drives of a parity group of the device (an array or a logical drive) for the RAID
// level and group count chosen; 0 for other devices.
std::int64_t DataDrivesPerGroup(const Core::DevicePtr& device, const std::string& raid,
                                const std::string& parityGroups) {
    // An empty group count leaves groups at 0, which is handed on to the RAID calculation as it
    // is.
    unsigned short groups = 0;
    Common::ParseUInt16(groups, parityGroups);
    // The class of the object decides here, not its type attribute as in ValueListLines. A device
    // that is neither class gives 0, and its full stripe sizes are then shown as 0.
    if (auto* array = dynamic_cast<Schema::Array*>(device.Get()))
        return RaidDataDrivesPerGroup(
            static_cast<std::uint16_t>(array->GetDataDriveMap().CountSetBits()), raid, groups);
    if (auto* drive = dynamic_cast<Schema::LogicalDrive*>(device.Get()))
        return drive->RaidDataDrivesPerGroupForConfig(0, raid, groups);
    return 0;
}

// The general writer for classes without a form of their own. Each value is formatted, replaced by
// a drive id if asked, lower-cased, extended for stripe sizes or shrink types, and marked last.
// The later steps compare lower-case text, so their order matters.
std::string ValueListLines(const Core::Capability& cls, const std::string& name,
                           const Core::DevicePtr& device, const std::string& raid,
                           const std::string& parityGroups, bool driveIds) {
    // A full stripe size needs the number of data drives, which is known only once a RAID level is
    // chosen for an array or a logical drive. Otherwise the stripe sizes are listed alone.
    const bool stripes = name == "ATTR_NAME_STRIPE_SIZE_KB" && !raid.empty() && device &&
                         (IsDeviceType(device, ATTR_VALUE_TYPE_ARRAY) ||
                          IsDeviceType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    const std::int64_t dataDrives = stripes ? DataDrivesPerGroup(device, raid, parityGroups) : 0;
    // Counts the lines with a full stripe size, so that only the first one carries the label
    // explaining the second number.
    std::size_t counted = 0;
    std::string lines;
    for (auto it = cls.ChildrenBegin(); it != cls.ChildrenEnd(); ++it) {
        if (!*it) continue;
        if (!(*it)->HasAttribute(name)) {
            lines += OptionLine(std::string());
            continue;
        }
        const std::string value = (*it)->GetAttributeString(name);
        std::string text = FormatAttributeValue(name, value, std::string());
        // The lookup must see the id before it is lower-cased, since it is compared with the
        // drives' unique ids. An id that no drive has turns into an empty text.
        if (driveIds) text = GetDriveIdByUniqueId(device, text);
        text = Common::ToLower(text);
        if (stripes) {
            std::int64_t full = 0;
            // The full stripe is the stripe size times the data drives of one parity group: 256
            // over 4 drives gives 1024. A product beyond 64 bits is shown as the largest number,
            // because signed overflow is undefined in C++.
            if (__builtin_mul_overflow(Common::ParseInt64Value(value), dataDrives, &full))
                full = std::numeric_limits<std::int64_t>::max();
            text += " / ";
            if (counted++ == 0) text += LookupText(STR_CLI_FULL_STRIPE_SIZE);
            text += FormatString(STR_CLI_SIZE_KB, {DecimalText(full)});
        }
        // The option is answered with yes or no, so the word goes in front and the formatted value
        // follows in brackets. The comparison is between shown texts, and shown lower-cases its
        // side too because text already is. Another shrink type keeps its bracketed text with no
        // word before it.
        if (name == "ATTR_NAME_SHRINK_TYPE") {
            auto shown = [](const char* key) {
                return Common::ToLower(
                    FormatAttributeValue("ATTR_NAME_SHRINK_TYPE", key, std::string()));
            };
            std::string word;
            if (text == shown("ATTR_VALUE_SHRINK_TYPE_REMOVE_PARITY_GROUPS"))
                word = "yes";
            else if (text == shown("ATTR_VALUE_SHRINK_TYPE_ORIGINAL"))
                word = "no";
            text = word + " (" + text + ")";
        }
        // Only a text that is exactly this word is changed to the form typed on the command line.
        // This has to happen before the marks are appended, as a marked text would no longer be
        // equal.
        if (text == "disabled") text = "disable";
        if (text == "enabled") text = "enable";
        lines += OptionLine(text + Marks(**it));
    }
    return lines;
}

// Some child of node carries the attribute.
bool AnyChildHasSubAttribute(const Common::shared_ptr<Core::Capability>& node,
                             const std::string& name) {
    // The node must not be null; FindNumericRangeNode checks each one before it asks.
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it)
        if (*it && (*it)->HasAttribute(name)) return true;
    return false;
}

// Both conditions are needed: a class that has the right attribute name but lists single values is
// no open range, and goes on to the later choices in OptionLines.
bool IsRangeOf(const Core::Capability& cls, const char* name) {
    return cls.AttributeEquals("ATTR_NAME_INSTANCE_RANGE", "ATTR_VALUE_INSTANCE_RANGE_OPEN") &&
           cls.AttributeEquals(ATTR_NAME_ATTRIBUTE_NAME, name);
}

// The first match wins, with open ranges tried before the option's name and the attribute's name.
// The class must not be null, which DescribeAvailableOptions ensures. Only the final fallback uses
// raid, parityGroups and driveIds.
std::string OptionLines(const Common::shared_ptr<Core::Capability>& capabilityClass,
                        const std::string& name, const Core::DevicePtr& device,
                        const std::string& raid, const std::string& parityGroups, bool driveIds) {
    const Core::Capability& cls = *capabilityClass;
    if (IsRangeOf(cls, "ATTR_NAME_VOLUME_SIZE_KB")) return VolumeSizeLines(cls);
    if (IsRangeOf(cls, "ATTR_NAME_CACHE_RATIO_READ_PERCENT")) return CacheRatioLines(cls);
    if (IsRangeOf(cls, "ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE"))
        return BypassThresholdLines(cls);
    if (IsRangeOf(cls, "ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS"))
        return ScanDurationLines(cls);
    if (IsRangeOf(cls, "ATTR_NAME_MAX_LU_READ_COMMANDS") ||
        IsRangeOf(cls, "ATTR_NAME_MAX_LU_WRITE_COMMANDS"))
        return OptionLine("[" + cls.GetAttributeString(ATTR_NAME_MINIMUM_VALUE) + ".." +
                          cls.GetAttributeString(ATTR_NAME_MAXIMUM_VALUE) + "]");
    if (IsRangeOf(cls, "ATTR_NAME_POST_PROMPT_TIMEOUT"))
        return OptionLine(FormatString(STR_CLI_OPTION_MAX,
                                       {cls.GetAttributeString(ATTR_NAME_MAXIMUM_VALUE)})) +
               OptionLine(FormatString(STR_CLI_OPTION_MIN,
                                       {cls.GetAttributeString(ATTR_NAME_MINIMUM_VALUE)}));
    if (IsRangeOf(cls, "ATTR_NAME_CONTROLLER_I2C_ADDRESS") ||
        IsRangeOf(cls, "ATTR_NAME_OOB_I2C_SLAVE_ADDRESS"))
        return I2cAddressLines(cls);
    // This must stay ahead of the test for the surface analysis delay: the scan mode can be
    // described by a class of that same attribute, and would otherwise be listed as a plain range
    // of seconds.
    if (name == "surfacescanmode") return ScanModeLines(cls);
    const std::string kind = cls.GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME);
    if (kind == "ATTR_NAME_SURFACE_ANALYSIS_DELAY") return SurfaceDelayLine(cls);
    if (kind == "ATTR_NAME_BOOT_VOLUME_PRECEDENCE") return BootVolumeLines(cls, device);
    if (kind == "ATTR_NAME_CACHE_FLAG") return CacheFlagLines(cls, device);
    if (kind == "ATTR_NAME_VOLATILE_KEY")
        return AllowedValueLines(capabilityClass, device,
                                 "OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS",
                                 "ATTR_NAME_VOLATILE_KEY", "ATTR_VALUE_VOLATILE_KEY_TRUE",
                                 "ATTR_VALUE_VOLATILE_KEY_FALSE", true);
    // Unlike the volatile key, either value may stand alone here, so each one the device accepts
    // gets its line. The argument is asked for under the name the caller passed, not under the
    // class's attribute name.
    if (kind == "ATTR_NAME_ENCRYPTION_CONTROLLER_PASSWORD_ENABLED")
        return AllowedValueLines(capabilityClass, device,
                                 "OPERATION_WRITE_SET_ENCRYPTION_CONTROLLER_PASSWORD_SKIP", name,
                                 "ATTR_VALUE_ENCRYPTION_CONTROLLER_PASSWORD_ENABLED_TRUE",
                                 "ATTR_VALUE_ENCRYPTION_CONTROLLER_PASSWORD_ENABLED_FALSE", false);
    // Settings whose values are listed as the words typed for them.
    if (kind == "ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL" ||
        kind == "ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE" ||
        kind == "ATTR_NAME_ENCRYPTION_FWLOCK_ACTION" ||
        kind == "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION" ||
        kind == "ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD" ||
        kind == "ATTR_NAME_VOLATILE_KEY_ACTION")
        return WordListLines(cls, name, device);
    return ValueListLines(cls, name, device, raid, parityGroups, driveIds);
}

// The first physical drive at or below under that matches (name, value); empty when none.
Core::DevicePtr FindDriveBelow(const Core::DevicePtr& under, const char* name,
                               const std::string& value) {
    if (!under) return Core::DevicePtr();
    Core::DeviceFinder finder(under);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    finder.AddAttribute(name, Core::AttributeValue(value));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// Lines of the drives below the device's controller that selection names, in port, box and bay
// order; accept decides on a named drive (false: look on among the children).
template <class Accept, class Line>
std::string SelectedDriveLines(const Core::DevicePtr& device,
                               const Common::shared_ptr<Core::Capability>& selection, Accept accept,
                               Line line) {
    // Walks the controller's drives rather than the selection, which is what gives the lines their
    // bay order. A selected id that belongs to no physical drive below the controller therefore
    // adds nothing.
    if (!device || !selection) return std::string();
    Core::DeviceList drives =
        DevicesOfTypeBelow(KVTCOMMON::FindOwningController(device), ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    KVTSAL::SortDevicesByPortBoxBay(drives.Begin(), drives.End());
    std::string lines;
    for (const Core::DevicePtr& drive : drives) {
        const std::string id = drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        // The id is compared before accept is called, so accept sees only selected drives. The
        // break after a line keeps a drive that is selected twice from being listed twice.
        for (auto it = selection->ChildrenBegin(); it != selection->ChildrenEnd(); ++it) {
            if (!*it || (*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID) != id || !accept(drive))
                continue;
            lines += line(drive);
            break;
        }
    }
    return lines;
}

}  // namespace

// Returns a finished block: a break, the heading, the option lines and a closing break. A null
// class gives the line that no options are available instead, without the heading.
std::string DescribeAvailableOptions(Common::shared_ptr<Core::Capability> capabilityClass,
                                     const std::string& name,
                                     Common::shared_ptr<Core::Device> device,
                                     const std::string& raid, const std::string& parityGroups,
                                     bool driveIds) {
    if (!capabilityClass) return OptionLine(LookupText(STR_CLI_NO_OPTIONS_AVAILABLE)) + "\n";
    std::string text;
    KVT_GCC12_BOGUS_RESTRICT(text = "\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS);)
    return text + OptionLines(capabilityClass, name, device, raid, parityGroups, driveIds) + "\n";
}

std::string ListArgumentOptions(Common::shared_ptr<Core::Device> device,
                                Common::shared_ptr<Core::DeviceOperation> operation,
                                const std::string& name) {
    // The capability depends on both the operation and the device, so it is asked for only when
    // both exist.
    const Common::shared_ptr<Core::Capability> capability =
        operation && device ? operation->GetCapability(device)
                            : Common::shared_ptr<Core::Capability>();
    // No device is passed on, so the lines come from the class alone. Lists that must ask the
    // device, such as that of the volatile key, have no lines under the heading here.
    return DescribeAvailableOptions(FirstArgumentClass(capability, name), name, Core::DevicePtr(),
                                    std::string(), std::string(), false);
}

// Works on a text already laid out as CacheRatioLines does it. A ratio at either end of the scale
// has its line there and is only marked; another ratio gets a line of its own between the dots. A
// device without the attribute leaves the text as it was.
void MarkCurrentCacheRatio(std::string& text, Common::shared_ptr<Core::Device> device) {
    if (!device || !device->HasAttribute("ATTR_NAME_CACHE_RATIO")) return;
    const std::string value = device->GetAttributeString("ATTR_NAME_CACHE_RATIO");
    const std::string prefix = kCacheRatioPrefix;
    // Only a ratio key has the read and write shares behind its prefix.
    if (value.compare(0, prefix.size(), prefix) != 0) return;
    // For ATTR_VALUE_CACHE_RATIO_25_75 the shares are 25_75, split at index 2 into 25 and 75.
    // Without an underscore the whole rest is the first share and the second is empty.
    const std::string shares = value.substr(prefix.size());
    const std::size_t split = shares.find('_');
    const std::string ratio =
        FormatString(STR_CLI_CACHE_RATIO_SPLIT,
                     {shares.substr(0, split),
                      split == std::string::npos ? std::string() : shares.substr(split + 1)});
    const std::string mark = LookupText(STR_CLI_CURRENT_VALUE);
    auto markAfter = [&](const std::string& entry) {
        // The entry is built from the same string key as the list, so it can be found as plain
        // text. If the list does not show it, nothing is inserted.
        const std::size_t at = text.find(entry);
        if (at != std::string::npos) text.insert(at + entry.size(), " " + mark);
    };
    if (value == prefix + "0_100") {
        markAfter(FormatString(STR_CLI_CACHE_RATIO_SPLIT, {"0", "100"}));
        return;
    }
    if (value == prefix + "100_0") {
        markAfter(FormatString(STR_CLI_CACHE_RATIO_SPLIT, {"100", "0"}));
        return;
    }
    // The first dot has to be the one of the first dotted line, so no full stop may come before it
    // in the text. Inserting behind it leaves two dotted lines on each side of the current ratio,
    // and without any dot the lines go to the front.
    const std::size_t dot = text.find('.');
    const std::size_t at = dot == std::string::npos ? 0 : dot + 1;
    text.insert(at, "\n   .\n   " + ratio + " " + mark + "\n   .");
}

// Keeps two cases apart: -1 means the question does not apply (no array, or no data drive
// association), while 0 is an array whose association is empty.
std::int64_t CountArrayDataDrives(Common::shared_ptr<Core::Device> device) {
    if (!IsDeviceType(device, ATTR_VALUE_TYPE_ARRAY) ||
        !device->HasAssociation("ASSOCIATION_DATA_DRIVE"))
        return -1;
    const auto drives = device->GetAssociation("ASSOCIATION_DATA_DRIVE");
    return drives ? static_cast<std::int64_t>(drives->DeviceCount()) : -1;
}

// The first data drive stands for the whole array; the others are not compared with it. The key
// includes the SED part, and is empty for an array without data drives.
std::string GetArrayDriveTypeKey(Common::shared_ptr<Core::Device> device) {
    if (!IsDeviceType(device, ATTR_VALUE_TYPE_ARRAY) ||
        !device->HasAssociation("ASSOCIATION_DATA_DRIVE"))
        return std::string();
    const auto drives = device->GetAssociation("ASSOCIATION_DATA_DRIVE");
    if (!drives || drives->DevicesBegin() == drives->DevicesEnd()) return std::string();
    return GetDriveTypeKey(*drives->DevicesBegin(), true);
}

// Asks whether any logical drive speaks against it, so a device that is no array, and an array
// without logical drives, both give true.
bool AreArrayLogicalDrivesOK(Common::shared_ptr<Core::Device> device) {
    if (!IsDeviceType(device, ATTR_VALUE_TYPE_ARRAY)) return true;
    for (const Core::DevicePtr& drive : DevicesOfTypeBelow(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        if (!drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) return false;
    return true;
}

// As in CountArrayDataDrives, -1 means the device is no array and 0 an array with nothing on it.
std::int64_t CountArrayLogicalDrives(Common::shared_ptr<Core::Device> device) {
    if (!IsDeviceType(device, ATTR_VALUE_TYPE_ARRAY)) return -1;
    return static_cast<std::int64_t>(
        DevicesOfTypeBelow(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Size());
}

std::string FormatSelectedDrives(Common::shared_ptr<Core::Device> device,
                                 Common::shared_ptr<Core::Capability> selection, bool withType) {
    return SelectedDriveLines(
        device, selection, [](const Core::DevicePtr&) { return true; },
        [withType](const Core::DevicePtr& drive) {
            std::string heading = GetPhysicalDriveTitle(drive, 0, true);
            if (!withType) return "   " + heading + "\n";
            // Pads short titles so that the type words line up: a title of 20 characters gets 7
            // blanks, plus the one blank that separates the columns. A longer title is kept whole
            // and pushes its type word to the right.
            if (heading.size() < 27) heading.append(27 - heading.size(), ' ');
            // The two columns fit one 80-column line.
            std::string columns = heading + " " + GetDriveTypeWord(drive, true);
            if (columns.size() > 79) columns.resize(79);
            return "   " + columns + "\n";
        });
}

std::string FormatSelectedDrivesOfType(Common::shared_ptr<Core::Device> device,
                                       Common::shared_ptr<Core::Capability> selection,
                                       const std::string& driveType) {
    return SelectedDriveLines(
        device, selection,
        [&driveType](const Core::DevicePtr& drive) {
            // The type may be given as key or as word, and both are compared in full with their
            // SED part. Asking for sas_hdd therefore does not list a drive whose word is
            // sas_hdd_opal_sed_4k. When no drive fits, the result is empty.
            return driveType == GetDriveTypeKey(drive, true) ||
                   driveType == GetDriveTypeWord(drive, true);
        },
        [](const Core::DevicePtr& drive) {
            return "   " + GetPhysicalDriveTitle(drive, 0, true) + "\n";
        });
}

// Collects the ids exactly three levels below the first capability found; ids at other depths are
// not seen. An id offered in several places is in the set once, and a null device or operation
// gives an empty set.
std::unordered_set<std::string> SelectableIds(Common::shared_ptr<Core::Device> device,
                                              Common::shared_ptr<Core::DeviceOperation> operation) {
    std::unordered_set<std::string> ids;
    if (!device || !operation) return ids;
    const Common::shared_ptr<Core::Capability> first =
        Core::CapabilityFinder(operation->GetCapability(device)).FindFirst();
    if (!first) return ids;
    for (auto a = first->ChildrenBegin(); a != first->ChildrenEnd(); ++a)
        for (auto b = (*a)->ChildrenBegin(); b != (*a)->ChildrenEnd(); ++b)
            for (auto c = (*b)->ChildrenBegin(); c != (*b)->ChildrenEnd(); ++c)
                if ((*c)->HasAttribute(ATTR_NAME_UNIQUE_ID)) {
                    std::string id = (*c)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
                    // An empty id names no device, whatever the capability leaves unnamed.
                    if (!id.empty()) ids.insert(std::move(id));
                }
    return ids;
}

// Each call walks the capability anew, so a caller with many ids to test does better to take the
// set from SelectableIds once. An empty id is refused before the walk.
bool IsSelectableDevice(Common::shared_ptr<Core::Device> device,
                        Common::shared_ptr<Core::DeviceOperation> operation,
                        const std::string& uniqueId) {
    return !uniqueId.empty() && SelectableIds(device, operation).count(uniqueId) != 0;
}

bool HasChildWithUniqueId(Common::shared_ptr<Core::Capability> capability,
                          const std::string& uniqueId) {
    return AnyChildHasAttributeValue(capability, ATTR_NAME_UNIQUE_ID, uniqueId);
}

// Only the word rapid is restricted. It is allowed when the parameters name a RAID level with
// parity from the list below, or else when the controller supports it for all levels. With RAID 1,
// or with no RAID parameter, the controller's attribute decides, and without a controller the
// answer is no.
bool IsParityInitMethodAllowed(Common::shared_ptr<Core::Device> controller, const std::string& word,
                               const AttributePairs& parameters) {
    if (word != "rapid") return true;
    for (std::size_t i = 0; i < parameters.Size(); ++i) {
        if (parameters[i].first != "ATTR_NAME_RAID") continue;
        for (const char* level : {"ATTR_VALUE_RAID_4", "ATTR_VALUE_RAID_5", "ATTR_VALUE_RAID_6",
                                  "ATTR_VALUE_RAID_50", "ATTR_VALUE_RAID_60"})
            if (parameters[i].second == level) return true;
    }
    return controller && controller->IsAttributeTrue("ATTR_NAME_ALL_RAID_RPI_SUPPORTED");
}

// The search starts at the owning controller, so the device and the logical drive need not lie
// below one another. The result is the stored number after IncrementNumberText, so it is for
// showing and must not be compared with the attribute.
std::string GetLogicalDriveNumberByUniqueId(Common::shared_ptr<Core::Device> device,
                                            const std::string& uniqueId) {
    const Core::DevicePtr controller = device ? KVTCOMMON::FindOwningController(device) : device;
    for (const Core::DevicePtr& drive :
         DevicesOfTypeBelow(controller, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        if (drive->AttributeEquals(ATTR_NAME_UNIQUE_ID, uniqueId))
            return IncrementNumberText(drive->GetAttributeString("ATTR_NAME_DRIVE_NUMBER"));
    return std::string();
}

std::string GetDriveIdByUniqueId(Common::shared_ptr<Core::Device> device,
                                 const std::string& uniqueId) {
    // A controller is used as it is; another device is first replaced by its owning controller, so
    // that drives outside the device's own branch are found too.
    if (device && !IsDeviceType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        device = KVTCOMMON::FindOwningController(device);
    const Core::DevicePtr drive = FindDriveBelow(device, ATTR_NAME_UNIQUE_ID, uniqueId);
    return drive ? GetPhysicalDriveTitle(drive, 0, false) : std::string();
}

}  // namespace KVTSCL_PRIVATE

namespace KVTSCL_PRIVATE {

// Goes from the operation to the argument's class, to its child with the chosen value, and returns
// the grandchild that has the sub-attribute among its children. That returned node is where the
// callers read the minimum and maximum. Each step that finds nothing ends in an empty pointer,
// which the callers take as no range to check.
CapabilityPtr FindNumericRangeNode(const Common::shared_ptr<Core::Device>& device,
                                   const std::string& operationName,
                                   const std::string& subAttribute,
                                   const std::string& attributeName,
                                   const std::string& attributeValue) {
    if (!device) return CapabilityPtr();
    const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(operationName);
    if (!operation) return CapabilityPtr();
    const CapabilityPtr argument =
        FirstArgumentClass(operation->GetCapability(device), attributeName);
    if (!argument) return CapabilityPtr();
    for (auto it = argument->ChildrenBegin(); it != argument->ChildrenEnd(); ++it) {
        if (!*it || (*it)->GetAttributeString(attributeName) != attributeValue) continue;
        for (auto c = (*it)->ChildrenBegin(); c != (*it)->ChildrenEnd(); ++c)
            if (*c && AnyChildHasSubAttribute(*c, subAttribute)) return *c;
        // Only the first child with the chosen value is searched; a later one with the same value
        // is not tried.
        break;
    }
    return CapabilityPtr();
}

// An omitted value becomes the minimum of the range, and the caller sees it through the reference.
// If there is no range node, the value stays empty and the check that follows lets it pass.
bool CheckOptionRange(const CMFacade& facade, const Common::shared_ptr<Core::Device>& device,
                      const std::string& operationName, const std::string& subAttribute,
                      std::string& value, const std::string& word, const std::string& attributeName,
                      const std::string& attributeValue) {
    if (value.empty()) {
        const CapabilityPtr node = FindNumericRangeNode(device, operationName, subAttribute,
                                                        attributeName, attributeValue);
        if (node) value = node->GetAttributeString(ATTR_NAME_MINIMUM_VALUE);
    }
    return facade.CheckNumericOptionRange(device, operationName, subAttribute, value, word,
                                          attributeName, attributeValue);
}

}  // namespace KVTSCL_PRIVATE

// Answers true when there is no range or no value to check. Otherwise a value outside the range
// prints the option's word with its bounds and gives false; with bounds 1 and 100, 100 passes and
// 101 is refused.
bool CMFacade::CheckNumericOptionRange(Common::shared_ptr<Core::Device> device,
                                       std::string operationName, std::string subAttribute,
                                       std::string value, std::string word,
                                       std::string attributeName,
                                       std::string attributeValue) const {
    using namespace KVTSCL_PRIVATE;
    const CapabilityPtr holder =
        FindNumericRangeNode(device, operationName, subAttribute, attributeName, attributeValue);
    if (!holder || value.empty()) return true;
    std::string message = word + "\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS);
    // A question mark asks for the range and is no mistake, so it gets the same list without the
    // line about invalid parameters. The answer is still false, which keeps the caller from going
    // on with it as a value.
    if (value != "?") message = LookupText(STR_CLI_INVALID_PARAMETERS) + message;
    if (holder->HasAttribute(ATTR_NAME_MINIMUM_VALUE))
        message += OptionLine(LookupText(STR_CLI_RANGE_MIN) +
                              holder->GetAttributeString(ATTR_NAME_MINIMUM_VALUE));
    if (holder->HasAttribute(ATTR_NAME_MAXIMUM_VALUE))
        message += OptionLine(LookupText(STR_CLI_RANGE_MAX) +
                              holder->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE));
    // A value or bound beyond 32 bits is refused, never read modulo 2^32.
    std::uint64_t number = 0;
    std::uint64_t minimum = 0;
    std::uint64_t maximum = 0;
    // An absent bound is no error and leaves its number at 0, while a bound that is present but
    // unreadable fails the whole check, so no value is accepted against a limit that cannot be
    // read.
    const auto bound = [&holder](const char* name, std::uint64_t& out) {
        const std::string text = holder->GetAttributeString(name);
        return text.empty() || ParseDecimalDigits(text, out);
    };
    // The numbers are held in 64 bits and limited to 32 explicitly. Read in 32 bits, 4294967297
    // would wrap to 1 and pass a range from 1 to 100.
    if (ParseDecimalDigits(value, number) && number <= std::numeric_limits<std::uint32_t>::max() &&
        bound(ATTR_NAME_MINIMUM_VALUE, minimum) && bound(ATTR_NAME_MAXIMUM_VALUE, maximum) &&
        minimum <= number && number <= maximum)
        return true;
    printer.PrintLine(message);
    return false;
}
