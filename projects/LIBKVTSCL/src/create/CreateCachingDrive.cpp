// "create type=ldcache" (StorageUTILS::CreateCachingLogicalDrive): the controller's cache array
// (targeted, found again from the SSDs named, or created of them), then the caching logical drive
// on it for the data logical drive datald= names. A cache array this command made is deleted
// again when no caching drive was made on it; one that existed before is never touched.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using CapabilityPtr = Common::shared_ptr<Core::Capability>;
using CachePair = Common::pair<std::string, std::string>;
using KVTSCL_PRIVATE::FormatString;
using KVTSCL_PRIVATE::LookupText;

// The array operation is asked of the target controller, the drive operation of the cache array
// itself, so a check with HasOperation has to be made on the right device.
constexpr char kCacheArrayOperation[] = "OPERATION_WRITE_CREATE_CACHING_ARRAY";
constexpr char kCacheDriveOperation[] = "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE";
constexpr int kNoteWidth = 79;

// Accepts plain decimal digits: "2048" passes, while "", "-1", "1.5" and " 8" do not. There is no
// limit on the length, so a caller that turns the text into a number has to bound it.
bool IsDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Does nothing for a null device. Device objects held from before the call may have been replaced
// by it, so callers look up again by unique id what they go on using.
void ReenumeratePlain(const Core::DevicePtr& device) {
    if (!device) return;
    Core::Device::ReenumeratePredicate plain;
    device->Reenumerate(plain);
}

// The controller's cache array, first in tree order; empty when it has none.
Core::DevicePtr FindCacheArray(const Core::DevicePtr& controller) {
    // Callers pass the result of FindOwningController unchecked, so a missing controller has to
    // count as having no cache array.
    if (!controller) return Core::DevicePtr();
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY"));
    Core::DeviceList arrays;
    finder.FindAll(arrays, Core::DeviceFinder::DIRECTION_DOWN);
    // The finder matches arrays of every kind by their type; the schema test picks the cache array
    // out of them.
    for (const Core::DevicePtr& array : arrays)
        if (Schema::IsCacheArray(array)) return array;
    return Core::DevicePtr();
}

// Looks at the direct children of node, not deeper. A null node gives a null result, so a lookup
// can be made on the result of another one and tested once at the end.
CapabilityPtr FirstClass(const CapabilityPtr& node, const char* name) {
    if (!node) return CapabilityPtr();
    for (auto child = node->ChildrenBegin(); child != node->ChildrenEnd(); ++child)
        if ((*child)->AttributeEquals("ATTR_NAME_ATTRIBUTE_NAME", name)) return *child;
    return CapabilityPtr();
}

bool IsMarkedDefault(const CapabilityPtr& node) {
    return node->AttributeEquals("ATTR_NAME_DEFAULT_VALUE", "ATTR_VALUE_DEFAULT_VALUE_TRUE");
}

// Reads the offered values of the classes named name below level (kept once, in byte order) and
// the one marked default (the last marked).
void ReadLevelOptions(const CapabilityPtr& level, const char* name, std::set<std::string>& values,
                      std::string& defaultValue) {
    // The tree has two steps here: the children of level are classes, and the children of a class
    // are the values offered. Several classes of the same name are merged. Byte order means that
    // 64, 128 and 256 come out as 128, 256, 64. Without a marked value defaultValue stays as the
    // caller set it, which callers read as "no default" when it is empty.
    for (auto node = level->ChildrenBegin(); node != level->ChildrenEnd(); ++node) {
        if (!(*node)->AttributeEquals("ATTR_NAME_ATTRIBUTE_NAME", name)) continue;
        for (auto value = (*node)->ChildrenBegin(); value != (*node)->ChildrenEnd(); ++value) {
            const std::string text = (*value)->GetAttributeString(name);
            values.insert(text);
            if (IsMarkedDefault(*value)) defaultValue = text;
        }
    }
}

// Shifting by 10 divides by 1024 and rounds down: "1048576" gives "1024" and "2047" gives "1".
std::string MebibytesOf(const std::string& kib) {
    return std::to_string(static_cast<std::uint64_t>(Common::ParseInt64Value(kib)) >> 10);
}

}  // namespace

namespace KVTSCL_PRIVATE {

// The second step of the caching create on the cache array (see CreateCachingLogicalDrive).
class CachingDriveStep {
public:
    // The context is kept by reference and must outlive the step. The array must not be null,
    // since Run reads its id at once. madeHere is what permits the array to be deleted after a
    // failure, so it may be true only for an array this command created.
    CachingDriveStep(StorageUTILS& context, Core::DevicePtr array, bool madeHere)
        : context_(context), array_(std::move(array)), madeHere_(madeHere) {}

    // size and cacheLine come by value because they are moved into the Choice and rewritten there.
    // The answer is true only when the operation succeeded; a "?" query or a declined question
    // answers false as well.
    bool Run(std::string size, const std::string& dataLd, const std::string& raid,
             const std::string& writePolicy, std::string cacheLine, bool forced);

private:
    // What the command has chosen so far: the data drive, the level and what it offers, the
    // size, the cache line size and the write policy.
    struct Choice {
        // Unique id of the data drive, which is what the operation takes; the user names the drive
        // by its number.
        std::string dataId;
        // The candidate's node in the operation's capability tree. The levels, cache lines,
        // policies and size limits are read from below it.
        CapabilityPtr chosen;
        // May hold "default" until ChooseLevel meets the level marked so and puts its value here.
        std::string level;
        std::set<std::string> policies;
        std::set<std::string> lines;
        // This and defaultLine stay empty when the level marks no default; the word "default" is
        // then left in the choice and Perform leaves the argument out.
        std::string defaultPolicy;
        std::string defaultLine;
        // maximum and minimum are texts in MiB, as the user types sizes, while defaultKiB keeps
        // the unit of the operation. Mixing them up is wrong by a factor of 1024.
        std::string maximum;
        std::string minimum;
        std::string defaultKiB;
        // True once size limits were found for the chosen level together with its cache line size;
        // without it the three texts above are empty.
        bool limits = false;
        // Holds the user's word or a number of MiB until TakeSize, and KiB for a size that has
        // been accepted there.
        std::string size;
        std::string cacheLine;
        std::string policy;
    };

    // The phases of Run, in order; each that answers false has ended the command.
    bool ChooseDataDrive(const CapabilityPtr& root, const Core::DevicePtr& controller,
                         const std::string& dataLd, Choice& choice);
    // The phases from here to Confirm return nothing and report an end through stopped_. A later
    // phase still runs after a stop but stays silent, so the user sees one answer and not a chain
    // of errors that follow from it.
    void ChooseLevel(const std::string& raid, Choice& choice);
    void TakeSize(Choice& choice);
    void TakeCacheLine(Choice& choice);
    void TakeWritePolicy(const std::string& writePolicy, Choice& choice);
    void Confirm(bool forced, const Choice& choice);
    bool Perform(const Core::DevicePtr& controller,
                 const Common::shared_ptr<Core::DeviceOperation>& operation, const Choice& choice);
    // A cache array this command made, still without a child, is taken back.
    void DeleteArrayMadeHere();
    // Prints and marks the command as ended, but does not leave the calling method; code after a
    // call has to test stopped_ or return by itself.
    void Error(const std::string& message) {
        context_.printer.PrintError(message, std::string(), 1);
        stopped_ = true;
    }

    StorageUTILS& context_;
    Core::DevicePtr array_;
    bool madeHere_;
    // Set by an error, by a "?" listing and by a declined question. Run tests it once, after
    // Confirm, so that a single place takes the array back for these phases.
    bool stopped_ = false;
};

// May be called on any failure path, as it does nothing for an array that existed before. The
// result of the deletion is not reported; the caller has already told the user why the command
// ended.
void CachingDriveStep::DeleteArrayMadeHere() {
    if (!madeHere_ || !array_) return;
    // The controller is the root of the search, because an array that was replaced is no longer
    // reached through the old object. Without a controller the search starts at the old array.
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(array_);
    // The object may have been replaced since: found again by its id.
    const Core::DevicePtr array = CreateDetail::FindDeviceBelow(
        controller ? controller : array_,
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
         {"ATTR_NAME_UNIQUE_ID", array_->GetAttributeString("ATTR_NAME_UNIQUE_ID")}});
    if (!array || array->ChildrenBegin() != array->ChildrenEnd()) return;
    TryDeleteArray(context_.facade, array);
}

bool CachingDriveStep::Run(std::string size, const std::string& dataLd, const std::string& raid,
                           const std::string& writePolicy, std::string cacheLine, bool forced) {
    // The controller is found before the reenumeration, while array_ still belongs to the known
    // tree, and then serves as the root for finding the array again.
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(array_);
    ReenumeratePlain(controller);
    // The reenumeration may have replaced the array's object.
    if (const Core::DevicePtr again = CreateDetail::FindDeviceBelow(
            controller ? controller : array_,
            {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
             {"ATTR_NAME_UNIQUE_ID", array_->GetAttributeString("ATTR_NAME_UNIQUE_ID")}}))
        array_ = again;
    // Tested before GetOperation and after the lookup above, so that the answer comes from the
    // current object. A new array that does not offer the operation is of no use and is taken
    // back.
    if (!array_->HasOperation(kCacheDriveOperation)) {
        context_.printer.PrintOperationUnavailable(array_, kCacheDriveOperation);
        DeleteArrayMadeHere();
        return false;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        array_->GetOperation(kCacheDriveOperation);
    Choice choice;
    choice.size = std::move(size);
    choice.cacheLine = std::move(cacheLine);
    // Unlike the later phases, this one has already taken the array back when it answers false, so
    // Run just returns.
    if (!ChooseDataDrive(operation->GetCapability(array_), controller, dataLd, choice))
        return false;
    // The order matters: the level decides which cache lines, policies and size limits exist, and
    // Confirm compares the level and the policy after "default" has been replaced in them.
    ChooseLevel(raid, choice);
    TakeSize(choice);
    TakeCacheLine(choice);
    TakeWritePolicy(writePolicy, choice);
    Confirm(forced, choice);
    if (stopped_) {
        DeleteArrayMadeHere();
        return false;
    }
    return Perform(controller, operation, choice);
}

// Matches the number typed in datald= against the candidates the operation offers, and keeps the
// node and unique id of the match. Three things can end the command here: no candidate of that
// number, a candidate that is not found below the controller, and a candidate that offers no RAID
// level.
bool CachingDriveStep::ChooseDataDrive(const CapabilityPtr& root, const Core::DevicePtr& controller,
                                       const std::string& dataLd, Choice& choice) {
    const CapabilityPtr candidates = FirstClass(root, "ATTR_NAME_PRIMARY_LUN_TO_CACHE");
    std::string options = "\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS);
    if (candidates) {
        for (auto it = candidates->ChildrenBegin(); it != candidates->ChildrenEnd(); ++it) {
            const std::string id = (*it)->GetAttributeString("ATTR_NAME_PRIMARY_LUN_TO_CACHE");
            const std::string number = GetLogicalDriveNumberByUniqueId(array_, id);
            options += "\n   " + number;
            // The first match is kept, yet the loop goes on, since the list of options has to be
            // complete if it is printed. The comparison is one of texts, so "01" does not select
            // the drive numbered "1".
            if (!choice.chosen && number == dataLd) {
                choice.chosen = *it;
                choice.dataId = id;
            }
        }
    }
    if (!choice.chosen) {
        // A "?" asks for the list and gets it without an error; a wrong number gets the error and
        // then the same list. Both end the command.
        if (dataLd != "?") Error(LookupText(STR_CLI_CREATE_CACHE_INVALID_DATALD));
        context_.printer.PrintLine(options + "\n");
        DeleteArrayMadeHere();
        return false;
    }
    // The capability tree names the drive by id alone; the device tree must hold a logical drive
    // with that id before the operation is given it.
    if (!CreateDetail::FindDeviceBelow(controller,
                                       {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                                        {"ATTR_NAME_UNIQUE_ID", choice.dataId}})) {
        Error(LookupText(STR_CLI_CREATE_R0_NO_VALID_DRIVES));
        DeleteArrayMadeHere();
        return false;
    }
    // ChooseLevel walks the children of this class without a null test and depends on this check.
    if (!FirstClass(choice.chosen, "ATTR_NAME_RAID")) {
        // Nothing can be made: said so, not answered as a success.
        Error(LookupText(STR_CLI_CREATE_CACHE_NOT_CREATED));
        DeleteArrayMadeHere();
        return false;
    }
    return true;
}

// Goes over the offered levels once, building the text of options and picking the level on the
// way. For the picked level it also reads what the later phases need: policies, cache lines, their
// defaults and the size limits.
void CachingDriveStep::ChooseLevel(const std::string& raid, Choice& choice) {
    const CLIPrinter& printer = context_.printer;
    const CapabilityPtr levels = FirstClass(choice.chosen, "ATTR_NAME_RAID");
    choice.level = CLIValueToAttributeValue("ATTR_NAME_RAID", raid);
    std::string raidOptions = "\n\"raid\" " + LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n";
    CapabilityPtr selected;
    for (auto it = levels->ChildrenBegin(); it != levels->ChildrenEnd(); ++it) {
        const std::string value = (*it)->GetAttributeString("ATTR_NAME_RAID");
        raidOptions += "\n\t" + LookupText(value);
        // The word "default" is replaced before the comparison below, so the marked level is
        // selected in the same pass. With RAID 0 first and RAID 1 marked, "default" differs from
        // RAID 0 and is skipped there, then becomes RAID 1 and matches.
        if ((*it)->IsAttributeTrue("ATTR_NAME_DEFAULT_VALUE")) {
            raidOptions += " " + LookupText(STR_CLI_DEFAULT_VALUE);
            if (choice.level == "default") choice.level = value;
        }
        // Once a level is selected the remaining ones add just their line to the options.
        if (selected || choice.level != value) continue;
        selected = *it;
        ReadLevelOptions(selected, "ATTR_NAME_CACHE_WRITE_POLICY", choice.policies,
                         choice.defaultPolicy);
        ReadLevelOptions(selected, "ATTR_NAME_CACHE_LINE_SIZE_KB", choice.lines,
                         choice.defaultLine);
        // The cache line is settled here and not in TakeCacheLine because the size limits hang
        // below the cache line's node. Left as "default", the word would not lead to the limits of
        // the default line.
        if (choice.cacheLine == "default" && !choice.defaultLine.empty())
            choice.cacheLine = choice.defaultLine;
        // For "?" the limits are read for the default line, while the choice keeps the "?" so that
        // TakeCacheLine can still answer it.
        const std::string lineForSize = choice.cacheLine == "?" && !choice.defaultLine.empty()
                                            ? choice.defaultLine
                                            : choice.cacheLine;
        const CapabilityPtr lineNode =
            selected->FindInstance("ATTR_NAME_CACHE_LINE_SIZE_KB", lineForSize);
        // No node for that cache line, or no size below it, leaves limits false; an unknown cache
        // line is refused later, in TakeCacheLine.
        const CapabilityPtr sizes =
            lineNode ? lineNode->FindCapability("ATTR_NAME_VOLUME_SIZE_KB") : CapabilityPtr();
        if (sizes) {
            choice.limits = true;
            choice.maximum = MebibytesOf(sizes->GetAttributeString("ATTR_NAME_MAXIMUM_VALUE"));
            choice.minimum = MebibytesOf(sizes->GetAttributeString("ATTR_NAME_MINIMUM_VALUE"));
            choice.defaultKiB = sizes->GetDefaultValueText("ATTR_NAME_VOLUME_SIZE_KB");
        }
    }
    // Here raid is the word as typed. A query prints the list and stops without an error; a level
    // that is not offered prints the same list followed by the error.
    if (raid == "?") {
        printer.PrintLine(raidOptions);
        stopped_ = true;
    } else if (!selected) {
        printer.PrintLine(raidOptions);
        Error(LookupText(STR_CLI_CREATE_CACHE_NOT_CREATED));
    }
}

// Turns the size from a word or a number of MiB into KiB for the operation. With limits from 1024
// to 8192, "2048" is in range and becomes 2048 * 1024 = 2097152 KiB, while "9000" is refused with
// both limits named.
void CachingDriveStep::TakeSize(Choice& choice) {
    if (stopped_) return;
    std::string& size = choice.size;
    // For display only, in MiB like the two limits beside it: a default of 1048576 KiB is shown as
    // 1024.
    const std::string defaultMiB = choice.limits
                                       ? std::to_string(static_cast<std::uint64_t>(
                                             Common::StringToDouble(choice.defaultKiB) / 1024.0))
                                       : std::string();
    const std::string sizeLines = FormatString(STR_CLI_CREATE_CACHE_SIZE_OPTIONS,
                                               {choice.maximum, choice.minimum, defaultMiB});
    bool inKiB = false;
    if (size == "?") {
        context_.printer.PrintLine("\n" + LookupText(STR_CLI_CREATE_CACHE_SIZE_HEADING) +
                                   sizeLines);
        stopped_ = true;
    } else if (size == "default") {
        // The default is already in KiB. inKiB keeps the check below from reading 1048576 as that
        // many MiB.
        size = choice.defaultKiB;
        inKiB = true;
    } else if (size == "max" || size == "min") {
        size = size == "max" ? choice.maximum : choice.minimum;
    } else if (!IsDigits(size)) {
        Error(FormatString(STR_CLI_CREATE_CACHE_SIZE_INVALID, {size}) +
              LookupText(STR_CLI_CREATE_CACHE_SIZE_HEADING) + sizeLines);
    }
    if (!stopped_ && choice.limits) {
        // The fraction is cut off for the comparison but kept for the result: a default of 1536
        // KiB is 1.5 MiB, is compared as 1, and goes out as 1536 KiB again. Both limits are
        // inclusive.
        const double mebibytes = Common::StringToDouble(size) / (inKiB ? 1024.0 : 1.0);
        const auto whole = static_cast<std::int64_t>(mebibytes);
        const auto low = static_cast<std::int64_t>(Common::StringToDouble(choice.minimum));
        const auto high = static_cast<std::int64_t>(Common::StringToDouble(choice.maximum));
        if (whole >= low && whole <= high)
            size = Common::DoubleToFixedString(mebibytes * 1024.0);
        else
            Error(FormatString(STR_CLI_CREATE_CACHE_SIZE_RANGE, {choice.minimum, choice.maximum}));
    } else if (!stopped_ && inKiB == false && IsDigits(size)) {
        // No limits to check against: the size typed, in KiB as the operation counts.
        size = Common::DoubleToFixedString(Common::StringToDouble(size) * 1024.0);
    }
}

// Answers a query or checks the cache line against those of the level. The option text is built
// even after a stop, but then not printed.
void CachingDriveStep::TakeCacheLine(Choice& choice) {
    std::string lineOptions = "\n\"cachelinesize\" " + LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n";
    for (const std::string& line : choice.lines)
        lineOptions +=
            "   " + line +
            (line == choice.defaultLine ? LookupText(STR_CLI_CREATE_CACHE_DEFAULT_MARK) : "") +
            "\n";
    if (!stopped_ && choice.cacheLine == "?") {
        context_.printer.PrintLine(
            choice.lines.empty() ? LookupText(STR_CLI_CREATE_CACHE_NO_OPTIONS) : lineOptions);
        stopped_ = true;
    }
    // "default" is still here only if the level marks no default line; it is accepted as it is and
    // Perform sends no cache line. A "?" answered above also enters this branch, where the test of
    // stopped_ keeps it from being reported as invalid.
    if (choice.cacheLine != "default" && choice.lines.count(choice.cacheLine) == 0) {
        if (!stopped_) Error(LookupText(STR_CLI_INVALID_PARAMETERS_ONLY) + lineOptions);
        stopped_ = true;
    }
    // Translated after the check, because the check compares the word with the values as the
    // capability tree gives them.
    choice.cacheLine = CLIValueToAttributeValue("ATTR_NAME_CACHE_LINE_SIZE_KB", choice.cacheLine);
}

// Works like TakeCacheLine, except that the word is translated first: the offered policies are
// attribute values, turned back into command words for the list.
void CachingDriveStep::TakeWritePolicy(const std::string& writePolicy, Choice& choice) {
    std::string& policy = choice.policy;
    policy = CLIValueToAttributeValue("ATTR_NAME_CACHE_WRITE_POLICY", writePolicy);
    std::string policyOptions = "\n\"writepolicy\" " + LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n";
    for (const std::string& value : choice.policies)
        policyOptions +=
            AttributeKeyToCLIWord(array_, value) +
            (value == choice.defaultPolicy ? LookupText(STR_CLI_CREATE_CACHE_DEFAULT_MARK) : "") +
            "\n";
    if (!stopped_ && policy == "?") {
        context_.printer.PrintLine(
            choice.policies.empty() ? LookupText(STR_CLI_CREATE_CACHE_NO_OPTIONS) : policyOptions);
        stopped_ = true;
    }
    if (policy != "default" && choice.policies.count(policy) == 0) {
        if (!stopped_) Error(LookupText(STR_CLI_INVALID_PARAMETERS_ONLY) + policyOptions);
        stopped_ = true;
    } else if (policy == "default" && !choice.defaultPolicy.empty()) {
        // The default is put in by name although the operation could be left to choose, because
        // Confirm has to see a write-back policy that came from the default as well as one that
        // was typed.
        policy = choice.defaultPolicy;
    }
}

// Asks before two choices: write-back caching on RAID 0, and a cache array that holds
// self-encrypting drives. The forced flag skips both questions. After a refusal of the first the
// second is not asked, and the refusal ends the command through stopped_.
void CachingDriveStep::Confirm(bool forced, const Choice& choice) {
    std::string answer;
    if (!stopped_ && !forced && choice.level == "ATTR_VALUE_RAID_0" &&
        choice.policy == "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK" &&
        !AskUser(LookupText(STR_CLI_CREATE_CACHE_RAID0_WRITEBACK_QUESTION), true, answer))
        stopped_ = true;
    if (!stopped_ && !forced &&
        CreateDetail::FindDeviceBelow(
            array_, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                     {"ATTR_NAME_DRIVE_FEATURE_SED", "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE"}}) &&
        !AskUser(LookupText(STR_CLI_CREATE_SED_QUESTION), true, answer))
        stopped_ = true;
}

bool CachingDriveStep::Perform(const Core::DevicePtr& controller,
                               const Common::shared_ptr<Core::DeviceOperation>& operation,
                               const Choice& choice) {
    const CLIPrinter& printer = context_.printer;
    // Data drive, level and size are sent in each case. Policy and cache line are left out while
    // they still read "default", since that is a word of the command line and not a value of the
    // attribute.
    AttributePairs arguments;
    arguments.PushBack(CachePair("ATTR_NAME_PRIMARY_LUN_TO_CACHE", choice.dataId));
    arguments.PushBack(CachePair("ATTR_NAME_RAID", choice.level));
    arguments.PushBack(CachePair("ATTR_NAME_VOLUME_SIZE_KB", choice.size));
    if (choice.policy != "default")
        arguments.PushBack(CachePair("ATTR_NAME_CACHE_WRITE_POLICY", choice.policy));
    if (choice.cacheLine != "default")
        arguments.PushBack(CachePair("ATTR_NAME_CACHE_LINE_SIZE_KB", choice.cacheLine));
    const Core::OperationReturn outcome = CreateDetail::PerformWith(array_, operation, arguments);
    // The operation's own result is printed before the array is taken back, so the cleanup cannot
    // hide the cause.
    if (!outcome.IsSuccess()) {
        context_.facade.PrintOperationReturn(outcome);
        DeleteArrayMadeHere();
        return false;
    }
    // The drive exists by now, so what follows is advice and does not change the answer. A reason
    // why the operation is unavailable on the controller is shown in place of the general note.
    const std::string reason = GetUnavailableReason(controller, kCacheDriveOperation);
    if (!reason.empty()) {
        printer.PrintLine("\n" + LookupText(STR_CLI_UNAVAILABLE_REASON) + LookupText(reason));
    } else {
        // The vendor of the array decides between two wordings of the note, which is wrapped to
        // kNoteWidth columns.
        const bool vantor = KVTCOMMON::IsVantorVendorDevice(array_);
        printer.Print("\n" +
                      WrapText(LookupText(vantor ? STR_CLI_CREATE_CACHE_ENABLED_NOTE_VANTOR
                                                 : STR_CLI_CREATE_CACHE_ENABLED_NOTE_OEM),
                               std::string(), kNoteWidth) +
                      "\n\n");
    }
    return true;
}

}  // namespace KVTSCL_PRIVATE

// Answers drives=? and drivetype=? from the operation's capability tree: the first class holds
// groups by drive type, and each group holds sets of drives. Both lists are built in one walk, and
// either or both are printed. Without a class just the headings appear.
void StorageUTILS::ListCacheArrayOptions(const Common::shared_ptr<Core::Device>& controller,
                                         const Common::shared_ptr<Core::DeviceOperation>& operation,
                                         const std::string& drives, const std::string& driveType) {
    using namespace KVTSCL_PRIVATE;
    const CapabilityPtr driveClass =
        Core::CapabilityFinder(operation->GetCapability(controller)).FindFirst();
    std::string options = "\n" + LookupText(STR_CLI_CREATE_DRIVES_OPTIONS) + "\n";
    std::string types = "\n" + LookupText(STR_CLI_CREATE_CACHE_DRIVE_TYPE_OPTIONS) + "\n";
    std::set<std::string> seen;
    if (driveClass) {
        for (auto group = driveClass->ChildrenBegin(); group != driveClass->ChildrenEnd();
             ++group) {
            const std::string word = AttributeKeyToCLIWord(
                controller, (*group)->GetAttributeString("ATTR_NAME_ARRAY_DRIVE"));
            // Different groups can give the same command word; seen keeps such a word to one line.
            if (seen.insert(word).second) types += "   " + word + "\n";
            // A concrete drive type narrows the list to drives of that type; with none given, or
            // with "?", the drives of each group are listed.
            for (auto set = (*group)->ChildrenBegin(); set != (*group)->ChildrenEnd(); ++set)
                options += driveType.empty() || driveType == "?"
                               ? FormatSelectedDrives(controller, *set, true)
                               : FormatSelectedDrivesOfType(controller, *set, driveType);
        }
    }
    if (drives == "?") printer.PrintLine(options);
    if (driveType == "?") printer.PrintLine(types);
}

namespace KVTSCL_PRIVATE {
namespace {

// Without the cache-array operation, the drives named must be those of the controller's cache
// array; false after the refusal.
bool ExistingCacheArrayHolds(StorageUTILS& context, const Core::DevicePtr& existing,
                             const Core::DeviceList& selected) {
    // Three refusals are told apart: the lookup reports an error for these drives, they belong to
    // no array, or they belong to another array than the cache array. The arrays are compared by
    // number, so two objects for the same array count as equal.
    const CLIPrinter& printer = context.printer;
    std::string error;
    Core::DevicePtr found;
    const Core::DevicePtr array = FindArrayOfDrives(context.facade, found, selected, error);
    if (!error.empty()) {
        printer.PrintError(LookupText(STR_CLI_CREATE_CACHE_DRIVES_NOT_ALLOWED), std::string(), 1);
        return false;
    }
    if (!array) {
        printer.PrintError(LookupText(STR_CLI_CREATE_CACHE_INVALID_DRIVES), std::string(), 1);
        return false;
    }
    if (array->GetAttributeString("ATTR_NAME_ARRAY_NUMBER") !=
        existing->GetAttributeString("ATTR_NAME_ARRAY_NUMBER")) {
        printer.PrintError(LookupText(STR_CLI_CREATE_CACHE_ARRAY_EXISTS), std::string(), 1);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace KVTSCL_PRIVATE

// Checks the parameters and the target first, then settles cacheArray in one of three ways: the
// targeted array, a new one made of the drives, or the existing one that holds them.
// CachingDriveStep does the rest. Apart from a successful run of that step the answer is false,
// also for "?" queries.
bool StorageUTILS::CreateCachingLogicalDrive() {
    using namespace KVTSCL_PRIVATE;
    // "default" stands for a choice left to the controller, and an empty text for a parameter not
    // given. A missing datald= is not refused here but goes to the step as an empty text.
    const bool forced = TakeFlag(parameters, "forced");
    const std::string size = TakeParameter(parameters, "size", "default");
    std::string drives = TakeParameter(parameters, "drives", std::string());
    std::string driveType = TakeParameter(parameters, "drivetype", std::string());
    const std::string dataLd = TakeParameter(parameters, "datald", std::string());
    const std::string raid = TakeParameter(parameters, "raid", "default");
    const std::string writePolicy = TakeParameter(parameters, "writepolicy", "default");
    const std::string cacheLine = TakeParameter(parameters, "cachelinesize", "default");

    if (!dataLd.empty() && !IsDigits(dataLd) && dataLd != "?")
        printer.PrintError(FormatString(STR_CLI_CREATE_CACHE_DATALD_SYNTAX, {dataLd}),
                           std::string(), 1);
    StringMap aliases;
    // The aliases filled here belong to the parsed list and must go with it into
    // ResolveCreateDrives.
    if (g_cliErrorCode == 0 && !drives.empty())
        drives = ParseDriveListSyntax(drives, aliases, printer, true);
    // Neither the datald= message nor the parsing above returns by itself; g_cliErrorCode is what
    // is tested for them. The command works on the first target and ignores further ones.
    if (g_cliErrorCode != 0 || targets.Empty()) return false;
    const Core::DevicePtr target = targets.begin()->first;
    const bool isArray = IsDeviceType(target, "ATTR_VALUE_TYPE_ARRAY");

    bool stopped = RefuseCreateTarget();
    if (!stopped) {
        std::string answer;
        if (!drives.empty() && isArray) {
            printer.PrintError(LookupText(STR_CLI_CREATE_ARRAY_TARGET_DRIVES), std::string(), 1);
            stopped = true;
        } else if (!driveType.empty() && isArray) {
            printer.PrintError(LookupText(STR_CLI_CREATE_ARRAY_TARGET_DRIVE_TYPE), std::string(),
                               1);
            // The report stands first in the condition, so its warnings are printed under forced
            // too; forced skips just the question.
            stopped = true;
        } else if (ReportUnsupportedConfigurations(printer, target, true) && !forced &&
                   !AskUser(LookupText(STR_CLI_CREATE_UNSUPPORTED_DATA_QUESTION), true, answer)) {
            stopped = true;
        }
    }
    Core::DevicePtr cacheArray;
    // A controller as target says nothing about which SSDs to use, so drives= is needed to find or
    // make the array.
    if (!isArray && drives.empty()) {
        printer.PrintError(LookupText(STR_CLI_CREATE_CACHE_NEEDS_ARRAY_TARGET), std::string(), 1);
        stopped = true;
    }
    if (isArray) cacheArray = target;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
    // Looked up before anything is created. The comparison with it afterwards is what tells a new
    // cache array from one that was there.
    const Core::DevicePtr existing = FindCacheArray(controller);
    if (stopped) return false;

    bool madeHere = false;
    // The target is a controller from here on, because an array target with drives= has been
    // refused above. It is reenumerated and refreshed before its attributes and operations are
    // read.
    if (!drives.empty()) {
        // The cache-array step on the controller.
        ReenumeratePlain(target);
        target->Refresh();
        std::string answer;
        if (!forced &&
            target->AttributeEquals("ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING",
                                    "ATTR_VALUE_SSD_CACHING_NOBATTERY_WARNING_TRUE") &&
            !AskUser(LookupText("ATTR_VALUE_SSD_CACHING_NOBATTERY_WARNING_TRUE") +
                         LookupText(STR_CLI_CREATE_CACHE_CONTINUE),
                     true, answer))
            return false;
        // Decides the way: if offered, an array is made of the drives; if not, an existing cache
        // array must hold exactly the array number those drives belong to, and without one the
        // command ends.
        const bool offered = target->HasOperation(kCacheArrayOperation);
        if (offered && (drives == "?" || driveType == "?")) {
            ListCacheArrayOptions(target, target->GetOperation(kCacheArrayOperation), drives,
                                  driveType);
            return false;
        }
        Core::DeviceList selected;
        if (!ResolveCreateDrives(target, drives, aliases, selected)) return false;
        if (offered) {
            const Common::shared_ptr<Core::DeviceOperation> operation =
                target->GetOperation(kCacheArrayOperation);
            const bool managedSed =
                target->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED");
            // True when the first drive set the type because drivetype= was not given. The list is
            // then strict: a drive of another type or one not selectable ends the command. With a
            // typed drivetype= such drives are passed over, so of types A, A, B and drivetype=A
            // the first two are taken.
            bool inferred = false;
            // The arguments reach the operation only for its run: a stop leaves none on it.
            AttributePairs arguments;
            std::set<std::string> interfaces;
            // What the operation offers, read once for every drive of the list.
            const std::unordered_set<std::string> selectable = SelectableIds(target, operation);
            for (const Core::DevicePtr& drive : selected) {
                if (!drive) {
                    printer.PrintError(LookupText(STR_CLI_CREATE_R0_INVALID_DRIVES), std::string(),
                                       1);
                    return false;
                }
                const std::string title = GetPhysicalDriveTitle(drive, 0, true);
                const std::string word = GetDriveTypeWord(drive, managedSed);
                if (driveType.empty()) {
                    driveType = word;
                    inferred = true;
                }
                // Applies with a typed drivetype= as well, before the filtering below could pass
                // the drive over.
                if (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                           "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID")) {
                    printer.PrintError(FormatString(STR_CLI_DRIVE_UNSUPPORTED_FOR_RAID, {title}),
                                       std::string(), 1);
                    return false;
                }
                const std::string id = drive->GetAttributeString("ATTR_NAME_UNIQUE_ID");
                if (selectable.count(id) != 0) {
                    // One interface argument goes in for each distinct type word, however many
                    // drives share it; the check after the loop counts on this.
                    if (interfaces.insert(word).second)
                        arguments.PushBack(CachePair("ATTR_NAME_INTERFACE", word));
                    if (word == driveType) {
                        arguments.PushBack(CachePair("ATTR_NAME_UNIQUE_ID", id));
                    } else if (inferred) {
                        printer.PrintError(FormatString(STR_CLI_CREATE_CACHE_DRIVE_MIXING, {title}),
                                           std::string(), 1);
                        return false;
                    }
                } else if (inferred) {
                    printer.PrintError(FormatString(STR_CLI_CREATE_CACHE_INVALID_DRIVE, {title}),
                                       std::string(), 1);
                    return false;
                }
            }
            // arguments holds one entry per interface and one per drive taken, so equal sizes mean
            // that no drive was taken. Two drives of one type give 3 against 1; one selectable
            // drive of another type than asked for gives 1 against 1.
            if (arguments.Size() == interfaces.size()) {
                printer.PrintError(LookupText(STR_CLI_CREATE_R0_NO_VALID_DRIVES), std::string(), 1);
                return false;
            }
            const Core::OperationReturn outcome =
                CreateDetail::PerformWith(target, operation, arguments);
            if (!outcome.IsSuccess()) {
                printer.PrintOperationUnavailable(target, kCacheArrayOperation);
                return false;
            }
            Core::DeviceList again;
            if (!ResolveCreateDrives(target, drives, aliases, again)) return false;
            // The array has to be looked up in the tree again, since the outcome of the operation
            // does not carry the device.
            cacheArray = FindCacheArray(target);
            if (!cacheArray) {
                // Created, yet not found: nothing can be made on it.
                printer.PrintError(LookupText(STR_CLI_CREATE_CACHE_NOT_CREATED), std::string(), 1);
                return false;
            }
            // With no cache array before, or one with another id, the array is new and may be
            // deleted on failure. The same id means the earlier array was found again, and it must
            // be left alone.
            madeHere = !existing || existing->GetAttributeString("ATTR_NAME_UNIQUE_ID") !=
                                        cacheArray->GetAttributeString("ATTR_NAME_UNIQUE_ID");
        } else if (!existing) {
            printer.PrintOperationUnavailable(target, kCacheArrayOperation);
            return false;
        } else {
            if (!ExistingCacheArrayHolds(*this, existing, selected)) return false;
            cacheArray = existing;
        }
    }
    // Catches an array target other than the cache array the controller already has. If the
    // controller has none, the target passes here and the step decides by whether the array offers
    // the operation.
    if (existing && !madeHere &&
        cacheArray->GetAttributeString("ATTR_NAME_UNIQUE_ID") !=
            existing->GetAttributeString("ATTR_NAME_UNIQUE_ID")) {
        printer.PrintError(LookupText(STR_CLI_CREATE_CACHE_ARRAY_EXISTS), std::string(), 1);
        return false;
    }
    // cacheArray is set on each path that reaches this point, which the step relies on.
    CachingDriveStep step(*this, cacheArray, madeHere);
    return step.Run(size, dataLd, raid, writePolicy, cacheLine, forced);
}
