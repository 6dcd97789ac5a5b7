/*
 * Turns the words in front of a command's verb, such as "controller slot=1 array A", into the list
 * of devices the command works on. ResolveCommandTargets cuts the line into words, checks their
 * syntax without touching a device, selects and checks the controllers, rereads them where needed,
 * and then narrows targets_ to the arrays, drives or other parts named. While targets_ narrows,
 * controllers_ keeps the controllers themselves, and AcquireControllerLocks goes by that list, so
 * it is called after the resolution. The locks taken last until ReleaseControllerLocks or the
 * destructor. refreshed_ records the devices already read for this line, which CopyReadsTo hands
 * on so that they need not be read twice.
 */
#include "LIBKVTSCL/src/core/TargetResolver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "LIBKVTCOMMON/src/services/ControllerReadState.h"
#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTCOMMON/src/services/LibraryCaches.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/ResultMarks.h"

namespace KVTSCL_PRIVATE {

bool AllPhysicalDrivesTargeted = false;

// A missing part stays empty, and fields after the second are dropped: "slot=1" gives "slot" and
// "1", while "all" gives "all" and an empty value.
Common::pair<std::string, std::string> SplitNameValue(const std::string& text,
                                                      const std::string& delimiter) {
    const Common::vector<std::string> fields = KVTCOMMON::SplitString(text, delimiter);
    Common::pair<std::string, std::string> split;
    if (fields.Size() > 0) split.first = fields[0];
    if (fields.Size() > 1) split.second = fields[1];
    return split;
}

std::string ToUpper(const std::string& text) {
    return Common::ToUpper(text);
}

// A word with the right name but no value is passed over and the search goes on, so "slot=" and no
// slot word at all give the same empty answer.
std::string FindWordValue(const std::vector<std::string>& words, const std::string& name) {
    for (const std::string& word : words) {
        const Common::pair<std::string, std::string> split = SplitNameValue(word, "=");
        if (split.first == name && !split.second.empty()) return split.second;
    }
    return std::string();
}

namespace {

// An entry as a number: twice its device's address plus its flag.
std::uintptr_t TargetEntryKey(const TargetEntry& entry) {
    // Doubling leaves the lowest bit free for the flag: a device at 0x1000 gives 0x2000 unflagged
    // and 0x2001 flagged. Two entries are therefore equal only when both the device and the flag
    // agree.
    return reinterpret_cast<std::uintptr_t>(entry.first.Get()) * 2 + (entry.second ? 1 : 0);
}

}  // namespace

// The first of equal entries stays, in its old place. A device listed once with the flag and once
// without it counts as two entries and stays twice.
void RemoveDuplicateTargets(TargetList& targets) {
    // A drive listing holds every drive, mostly once each: the sorted entries tell whether one
    // repeats, and only then is the list rebuilt (one set lookup per entry, not a scan of those
    // kept).
    std::vector<std::uintptr_t> keys;
    // The keys are sorted in an array of their own, because the order of targets carries meaning
    // and must not change.
    keys.reserve(targets.Size());
    for (const TargetEntry& entry : targets) keys.push_back(TargetEntryKey(entry));
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) == keys.end()) {
        targets.Std();  // renumbered, as a rebuilt list is
        return;
    }
    std::unordered_set<std::uintptr_t> seen;
    seen.reserve(targets.Size());
    TargetList kept;
    kept.Std().reserve(targets.Size());
    for (const TargetEntry& entry : targets)
        if (seen.insert(TargetEntryKey(entry)).second) kept.PushBack(entry);
    targets = std::move(kept);
}

// Gives targets the devices listed, in that order and without repeats, and carries over the flags
// of devices that were in it before. A caller that clears targets first, as ResolveArrayPart does,
// gets every flag false.
void ReplaceTargetList(const Core::DeviceList& devices, TargetList& targets) {
    TargetList fresh;
    fresh.Std().reserve(devices.Size());
    for (const Common::shared_ptr<Core::Device>& device : devices) {
        // With an error already recorded the loop stops at the first device, so targets comes out
        // empty and the command has nothing to act on.
        if (g_cliErrorCode != 0) break;
        fresh.PushBack(TargetEntry(device, false));
    }
    // All the flags in fresh are false here, so each device is left exactly once. Once the old
    // flags were copied in, the same call could no longer promise that.
    RemoveDuplicateTargets(fresh);
    // Each device keeps the flag of its last entry in the old list: a drive listing replaces a
    // list of every drive, so the old flags are looked up in one sorted array, not scanned for
    // each new entry.
    std::vector<std::pair<const Core::Device*, bool>> flags;
    flags.reserve(targets.Size());
    for (const TargetEntry& old : targets) flags.emplace_back(old.first.Get(), old.second);
    const auto byDevice = [](const auto& a, const auto& b) {
        return std::less<const Core::Device*>()(a.first, b.first);
    };
    // The sort must be stable, since the entries of one device have to keep their old order for
    // the last one to be found. With A ordered before B, the old list (A, true), (B, false), (A,
    // false) becomes (A, true), (A, false), (B, false).
    std::stable_sort(flags.begin(), flags.end(), byDevice);
    for (TargetEntry& entry : fresh) {
        const std::pair<const Core::Device*, bool> wanted(entry.first.Get(), false);
        // upper_bound points just past the device's entries, so the one before it is the last of
        // them: in the example above it lands on B, and A takes false. A device that was not in
        // the old list finds a different neighbour, or the beginning, and keeps false.
        const auto after = std::upper_bound(flags.begin(), flags.end(), wanted, byDevice);
        if (after != flags.begin() && std::prev(after)->first == wanted.first)
            entry.second = std::prev(after)->second;
    }
    targets = std::move(fresh);
}

namespace {

// The devices holding each (name, text value): at or below root, or (childrenOnly) among root's
// children.
Core::DeviceList FindDevices(const Common::shared_ptr<Core::Device>& root,
                             const std::vector<std::pair<std::string, std::string>>& criteria,
                             bool childrenOnly) {
    Core::DeviceList found;
    if (!root) return found;
    Core::DeviceFinder finder(root);
    for (const auto& [name, value] : criteria)
        finder.AddAttribute(name, Core::AttributeValue(value));
    if (!childrenOnly) {
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return found;
    }
    // The child list is walked directly here, so the tree's mutex is held from the first child to
    // the last to keep the list from changing under the iterator.
    const Common::shared_ptr<Core::Device::TreeMutex> mutex = root->GetTreeMutex();
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
    // Empty and invalid children are skipped before the finder looks at them.
    for (auto child = root->ChildrenBegin(); child != root->ChildrenEnd(); ++child)
        if (*child && (*child)->IsValid() && finder.Matches(*child)) found.PushBack(*child);
    return found;
}

}  // namespace

// Searches the whole depth below root, as arrays and drives can lie several levels down.
Core::DeviceList FindTargetDevices(
    const Common::shared_ptr<Core::Device>& root,
    const std::vector<std::pair<std::string, std::string>>& criteria) {
    return FindDevices(root, criteria, false);
}

// Looks at root's direct children alone, which spares a walk through every drive of every
// controller. A device deeper in the tree is not found this way.
Core::DeviceList FindControllers(const Common::shared_ptr<Core::Device>& root,
                                 const std::vector<std::pair<std::string, std::string>>& criteria) {
    return FindDevices(root, criteria, true);
}

// The outcomes are judged under the device's own unique id, and the device must not be null here.
// RefreshTargetDevice sees to that before it calls.
bool OwnReadsSucceeded(const Common::shared_ptr<Core::Device>& device,
                       const Core::OperationReturnList& outcomes) {
    return Core::ReadsAnswered(outcomes, device->GetAttributeString("ATTR_NAME_UNIQUE_ID"));
}

bool RefreshTargetDevice(const Common::shared_ptr<Core::Device>& device) {
    // No device means nothing to read, which counts as success.
    if (!device) return true;
    // The caches are emptied before the reread, not after it, so that what the reread brings in is
    // not thrown away with them.
    KVTCOMMON::ResetLibraryCaches(device);
    // Every command refreshes again: the drives' reads keep what they decoded for the next one.
    const Core::DecodedReadsKept kept;
    return OwnReadsSucceeded(device, KVTCOMMON::RereadController(device));
}

// Rereads the controller without the reread that RefreshTargetDevice makes, and gives it back its
// content stamp if its values come out unchanged. The tree's mutex is held throughout, so that no
// other holder changes the controller between the stamp and the comparison.
void ReadControllerAlone(const Common::shared_ptr<Core::Device>& controller) {
    if (!controller) return;
    const Common::shared_ptr<Core::Device::TreeMutex> mutex = controller->GetTreeMutex();
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
    // The stamp and the copy of the attributes both have to be taken before the reread: afterwards
    // there would be nothing left to compare with.
    const std::uint64_t stamp = controller->ContentStamp();
    const Core::AttributeSource before(*controller);
    KVTCOMMON::ResetLibraryCaches(controller);
    {
        // This object acts for as long as it lives, so the inner block ties it to the one reread
        // and ends it before the stamp is dealt with.
        const Operations::LogicalDriveStatesKept statesKept;
        KVTCOMMON::ControllerAlonePredicate alone;
        controller->Reenumerate(alone);
    }
    // Its reads take values away and set them again: found as they were, the controller holds
    // what the kept reread left, which the next reread may then replay (asking everything again).
    controller->RestoreContentStamp(stamp, before);
}

}  // namespace KVTSCL_PRIVATE

namespace {

// The words that may follow the controller's identification, apart from "array", which
// CheckControllerSyntax handles first. ResolveDevicePart has a branch for each of them. A keyword
// added here alone would pass the syntax check and then be refused there.
bool IsDeviceKeyword(const std::string& word) {
    for (const char* keyword :
         {"backplane", "enclosure", "logicaldrive", "physicaldrive", "ssdphysicaldrive",
          "tapedrive", "sep", "zoningsep", "port", "security"})
        if (word == keyword) return true;
    return false;
}

bool StateIs(const Common::shared_ptr<Core::Device>& controller, const char* value) {
    return controller->AttributeEquals(ATTR_NAME_CONTROLLER_STATE, value);
}

// The decimal text as a position, saturated (a text of digits beyond the range is no position).
std::size_t ParsePosition(const std::string& text) {
    // Zero stands for "no position", as positions count from 1. The digit test comes first because
    // strtoull would accept leading blanks and a sign, and would turn "-1" into a huge number.
    if (text.empty() || !KVTSCL_PRIVATE::AllCharsMatch(std::isdigit, text)) return 0;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // make a good number look bad.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // With a 32-bit int, "2147483647" is still returned as a number, while "2147483648" gives 0.
    if (errno == ERANGE || value > static_cast<unsigned long long>(INT_MAX)) return 0;
    return static_cast<std::size_t>(value);
}

}  // namespace

// Frees the locks however the command ended, so the resolver has to live until the writes those
// locks cover are done.
TargetResolver::~TargetResolver() {
    ReleaseControllerLocks();
}

// Resolves one line, starting from the targets in first to last, and leaves the result in targets_
// for CopyTargetsTo. Nothing is returned: a refusal shows in the error state and in the targets
// left. modifying turns on the test for locks held elsewhere and silences the warnings meant for
// commands that just read.
void TargetResolver::ResolveCommandTargets(const std::string& commandLine,
                                           KVTSCL_PRIVATE::TargetList::const_iterator first,
                                           KVTSCL_PRIVATE::TargetList::const_iterator last,
                                           bool quiet, bool modifying, const std::string& verb) {
    lockMode_ = modifying;
    commandLine_ = commandLine;
    // targets_ is emptied before the range is read, so first and last must not point into it.
    targets_.Clear();
    for (; first != last; ++first) targets_.PushBack(*first);
    if (quiet) printer_.SetEnabled(false);
    ResolveTarget(verb);
    // Printing is switched on again whether or not quiet was asked for, which keeps a quiet
    // resolution from muting the messages of the command itself.
    printer_.SetEnabled(true);
}

// Appends to the caller's list and does not clear it, as CopyReadsTo does too.
void TargetResolver::CopyTargetsTo(KVTSCL_PRIVATE::TargetList& targets) const {
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targets_) targets.PushBack(entry);
}

// These are bare pointers meant for comparison. They keep no device alive, so the caller has to
// hold the devices by other means.
void TargetResolver::CopyReadsTo(std::vector<const Core::Device*>& devices) const {
    devices.insert(devices.end(), refreshed_.begin(), refreshed_.end());
}

void TargetResolver::ReportError(const std::string& text) {
    printer_.PrintError(text, std::string(), 1);
}

// Returns value unchanged, so a caller can report and answer in one statement. Until
// errorReported_ is reset, further calls print nothing, which leaves the first of several related
// errors as the one shown.
bool TargetResolver::ReportOnce(bool value, const std::string& text) {
    if (!errorReported_) {
        ReportError(text);
        errorReported_ = true;
    }
    return value;
}

void TargetResolver::CollectTargetWords() {
    // The words stop at the first command word, so the verb and its parameters do not reach the
    // syntax checks: "controller slot=1 show status" leaves "controller" and "slot=1".
    words_.clear();
    for (const std::string& word : KVTSCL_PRIVATE::SplitString(commandLine_, false, ' ')) {
        if (KVTSCL_PRIVATE::IsCommandWord(word)) break;
        words_.push_back(word);
    }
}

// The two syntax checks come before any device is looked for, so a mistyped line costs no
// discovery. Until SelectControllers runs, the targets passed in stay in targets_ as they were.
void TargetResolver::ResolveTarget(const std::string& verb) {
    words_.clear();
    controllers_.Clear();
    refreshed_.clear();
    readByDiscovery_ = false;
    CollectTargetWords();
    if (!CheckWildcards(words_)) return;
    if (!CheckControllerSyntax(words_)) return;
    // The check just passed guarantees at least two words. It may also have rewritten words_, so
    // the word is read after it.
    controllerWord_ = words_[1];
    // With just two words the controllers themselves are the targets. The test for empty targets
    // is needed as well, because SelectControllers can answer true without having found any.
    if (!SelectControllers(controllerWord_, verb) || targets_.Empty() || words_.size() < 3) return;
    if (words_[2] == "array") {
        ResolveArrayPart();
        return;
    }
    ResolveDevicePart(words_[2], 3);
}

void TargetResolver::ResolveArrayPart() {
    if (words_.size() < 4) return;
    const std::string& label = words_[3];
    // Held as a handle of its own, because clearing targets_ below drops the entry it came from.
    // ResolveTarget has made sure that there is a first entry.
    const Core::DevicePtr parent = targets_[0].first;
    std::vector<std::pair<std::string, std::string>> criteria = {
        {ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY"}};
    // "all" adds no label criterion, so every array below the parent matches.
    if (label != "all") criteria.emplace_back("ATTR_NAME_ARRAY_LABEL", label);
    targets_.Clear();
    KVTSCL_PRIVATE::ReplaceTargetList(KVTSCL_PRIVATE::FindTargetDevices(parent, criteria),
                                      targets_);
    // When a controller was refused, its explanation is already on the screen, and a message about
    // missing arrays would only mislead.
    if (targets_.Empty() && NoControllerRejected()) {
        if (label == "all")
            ReportError(KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_TARGET_NO_ARRAYS,
                                                     {controllerWord_}));
        else
            ReportError(KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_TARGET_NO_SUCH_ARRAY,
                                                     {controllerWord_, label}));
        return;
    }
    // Without a further word the arrays themselves remain the targets.
    if (words_.size() < 5) return;
    const std::string& keyword = words_[4];
    if (keyword == "logicaldrive" || keyword == "physicaldrive") {
        const std::string syntaxError =
            KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_SYNTAX_ERROR_AT, {keyword});
        // These two keywords need a word saying which drives. For ssdphysicaldrive and tapedrive
        // the word may be left out, and the selection is then handed an empty one.
        if (words_.size() < 6) {
            ReportError(syntaxError);
            targets_.Clear();
            return;
        }
        if (keyword == "physicaldrive") {
            SelectPhysicalDrives(words_[5], label, false);
            return;
        }
        SelectLogicalDrives(words_[5]);
        if (words_.size() > 6) {
            ReportError(syntaxError);
            targets_.Clear();
        }
    } else if (keyword == "ssdphysicaldrive") {
        SelectPhysicalDrives(words_.size() > 5 ? words_[5] : std::string(), label, true);
    } else if (keyword == "tapedrive") {
        SelectTapeDrives(words_.size() > 5 ? words_[5] : std::string());
    } else {
        ReportError(
            KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_TARGET_INVALID_SYNTAX, {keyword}));
    }
}

// Narrows the controllers to the part that keyword names. selectorIndex is the place of the word
// saying which ones; when the line ends before it, the selection routines receive an empty word.
void TargetResolver::ResolveDevicePart(const std::string& keyword, std::size_t selectorIndex) {
    const std::string word = selectorIndex < words_.size() ? words_[selectorIndex] : std::string();
    // In "controller slot=1 logicaldrive 2 3" the selector is at 3 and there are five words, so 5
    // > 4 finds one too many.
    const bool extraWord = words_.size() > selectorIndex + 1;
    const std::string syntaxError =
        KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_SYNTAX_ERROR_AT, {keyword});
    if (keyword == "logicaldrive" || keyword == "physicaldrive" || keyword == "ssdphysicaldrive") {
        if (keyword == "logicaldrive")
            SelectLogicalDrives(word);
        else
            SelectPhysicalDrives(word, std::string(), keyword == "ssdphysicaldrive");
        if (extraWord) {
            // The targets are cleared along with the error, so that the drives just selected are
            // not acted on for a line that was not understood.
            ReportError(syntaxError);
            targets_.Clear();
        }
    } else if (keyword == "backplane") {
        SelectBackplanes(word);
    } else if (keyword == "sep" || keyword == "zoningsep") {
        SelectSEPs(word);
    } else if (keyword == "tapedrive") {
        SelectTapeDrives(word);
    } else if (keyword == "port") {
        SelectPorts(word);
    } else if (keyword == "enclosure") {
        SelectEnclosures(word);
    } else if (keyword != "security") {
        // "security" matches no branch and gets no error either: the controller stays the target.
        ReportError(
            KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_TARGET_INVALID_SYNTAX, {keyword}));
    }
}

// Lets through at most one wildcard, which has to be the last word. An ordinary word after it and
// a second wildcard get the same message.
bool TargetResolver::CheckWildcards(const Words& words) {
    bool wildcardSeen = false;
    for (const std::string& word : words) {
        if (KVTSCL_PRIVATE::IsDriveWildcard(word)) {
            if (wildcardSeen) {
                ReportError(
                    KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_WILDCARD_LAST));
                return false;
            }
            wildcardSeen = true;
        } else if (word.find("all") != std::string::npos) {
            // The letters are looked for anywhere in the word, so a word that is not itself
            // accepted as a wildcard is refused as soon as it contains "all".
            ReportError(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_INVALID_COMMAND));
            return false;
        } else if (wildcardSeen) {
            ReportError(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_WILDCARD_LAST));
            return false;
        }
    }
    return true;
}

// Judges the form of the words alone and looks at no device, so a well-formed line can still name
// a controller that does not exist. Each failure is reported here, and the caller just stops on
// false.
bool TargetResolver::CheckControllerSyntax(const Words& words) {
    bool failed = false;
    const auto expecting = [](const std::string& device) {
        return KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_TARGET_EXPECTING_PARAMETERS,
                                            {device});
    };
    // Every way out passes through here, so errorReported_ matches the result: after a good check
    // it is false, and ReportOnce can speak again.
    const auto finish = [&]() {
        errorReported_ = failed;
        return !failed;
    };
    if (words.empty() || words[0] != "controller") {
        ReportError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_EXPECTING_CONTROLLER));
        failed = true;
        return finish();
    }
    if (words.size() < 2) {
        ReportError(expecting("controller"));
        failed = true;
        return finish();
    }
    const Words fromSecond(words.begin() + 1, words.end());
    const std::string name = KVTSCL_PRIVATE::SplitNameValue(words[1], "=").first;
    if (name == "slot" || name == "serialnumber" || name == "index") {
        // A name without a value, as in "slot=", is treated like a missing one, and the message
        // names the value expected.
        if (KVTSCL_PRIVATE::FindWordValue(fromSecond, name).empty()) {
            const char* key = name == "slot" ? KVTSCL_PRIVATE::STR_CLI_TARGET_EXPECTING_SLOT
                              : name == "serialnumber"
                                  ? KVTSCL_PRIVATE::STR_CLI_TARGET_EXPECTING_SERIAL
                                  : KVTSCL_PRIVATE::STR_CLI_TARGET_EXPECTING_INDEX;
            ReportOnce(false, KVTSCL_PRIVATE::LookupText(key));
            failed = true;
        }
    } else if (name == "iocabinet") {
        // All three values are required, and their order here decides which message appears: when
        // both iobay and iochassis are missing, the one for iobay is printed and the other is held
        // back by ReportOnce.
        const char* keys[][2] = {{"iobay", KVTSCL_PRIVATE::STR_CLI_TARGET_EXPECTING_IOBAY},
                                 {"iochassis", KVTSCL_PRIVATE::STR_CLI_TARGET_EXPECTING_IOCHASSIS},
                                 {"iocabinet", KVTSCL_PRIVATE::STR_CLI_TARGET_EXPECTING_IOCABINET}};
        for (const auto& [valueName, key] : keys) {
            if (!KVTSCL_PRIVATE::FindWordValue(fromSecond, valueName).empty()) continue;
            ReportOnce(false, KVTSCL_PRIVATE::LookupText(key));
            failed = true;
        }
    } else if (name != "all" && name != "nonqv" && name != "first" && name != "security") {
        ReportError(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_IDENTIFY_CONTROLLER));
        failed = true;
    }
    // The IPF values may stand anywhere: the word after the identification is the first word
    // that is none of them.
    std::size_t third = 2;
    // For "controller iocabinet=1 iobay=2 iochassis=3 array A" third moves from 2 to 4 and stops
    // at "array".
    if (name == "iocabinet")
        while (third < words.size() &&
               (words[third].rfind("iobay=", 0) == 0 || words[third].rfind("iochassis=", 0) == 0))
            ++third;
    // Nothing follows the identification, so the line names the controller itself and there is no
    // device part to judge.
    if (third >= words.size()) return finish();
    // A faulty identification has had its message, and a second one about the device part would
    // add nothing.
    if (failed) return finish();
    const std::string& word = words[third];
    if (word == "array") {
        // A device keyword right after "array" means that the label was left out: in "array
        // physicaldrive 1I:1:1" the word "physicaldrive" is not taken for the label.
        const bool labelMissing = third + 1 >= words.size() || words[third + 1] == "logicaldrive" ||
                                  words[third + 1] == "physicaldrive" ||
                                  words[third + 1] == "ssdphysicaldrive" ||
                                  words[third + 1] == "port";
        if (labelMissing) {
            ReportError(expecting("array"));
            failed = true;
        } else if (third + 2 < words.size()) {
            const std::string& fifth = words[third + 2];
            if (fifth != "logicaldrive" && fifth != "physicaldrive" && fifth != "tapedrive" &&
                fifth != "ssdphysicaldrive") {
                ReportError(KVTSCL_PRIVATE::FormatString(
                    KVTSCL_PRIVATE::STR_CLI_TARGET_INVALID_SYNTAX, {fifth}));
                failed = true;
            }
        }
    } else if (!IsDeviceKeyword(word)) {
        ReportError(
            KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_TARGET_INVALID_SYNTAX, {word}));
        failed = true;
    } else if (word != "security" && third + 1 >= words.size()) {
        ReportError(expecting(word));
        failed = true;
    }
    // The rest of the resolution reads the device part right after the identification.
    if (!failed && third != 2) {
        Words reordered(words.begin(), words.begin() + 2);
        reordered.insert(reordered.end(), words.begin() + static_cast<long>(third), words.end());
        words_ = reordered;
    }
    return finish();
}

// Every device passed in is recorded, whatever its read brings. After a discovery made for this
// same line it is not read again, and the outcomes kept from that read give the answer.
// AddCheckedControllers ignores this result and asks for the last read failure, since a controller
// that could not be read remains a target.
bool TargetResolver::RefreshController(const Core::DevicePtr& controller) {
    refreshed_.push_back(controller.Get());
    if (!readByDiscovery_) return KVTSCL_PRIVATE::RefreshTargetDevice(controller);
    return KVTSCL_PRIVATE::OwnReadsSucceeded(controller, KVTCOMMON::KeptRereadOutcomes(controller));
}

// Fills targets_ with the controllers that word names. False means an error was recorded or
// reported. True does not promise a target: after a refusal that has explained itself, or for
// "diag" with no controllers, the list can be empty.
bool TargetResolver::SelectControllers(const std::string& word, const std::string& verb) {
    // This comes first, because readByDiscovery_ decides below whether RefreshController reads a
    // device or uses what the discovery has just read.
    const Core::DevicePtr root = KVTCOMMON::DiscoveredRoot(&readByDiscovery_);
    const std::string name = KVTSCL_PRIVATE::SplitNameValue(word, "=").first;
    const std::string value = KVTSCL_PRIVATE::SplitNameValue(word, "=").second;
    if (word == "all" || word == "nonqv") {
        AddCheckedControllers(KVTSCL_PRIVATE::FindControllers(
                                  root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER}}),
                              false);
        // For "nonqv" the array controllers go through the checks and stay in controllers_, but
        // leave the targets, which are then filled with the devices of the extra type.
        if (word == "nonqv") targets_.Clear();
        const char* extra =
            word == "all" ? ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER : "ATTR_VALUE_TYPE_HBA";
        // A line's show rereads the controllers: not those its discovery has just read.
        if (readByDiscovery_)
            for (const KVTSCL_PRIVATE::TargetEntry& entry : targets_)
                refreshed_.push_back(entry.first.Get());
        // These are added without the checks or a reread, and after the loop that fills
        // refreshed_, so they are not marked as read.
        for (const Core::DevicePtr& device :
             KVTSCL_PRIVATE::FindControllers(root, {{ATTR_NAME_TYPE, extra}}))
            targets_.PushBack(KVTSCL_PRIVATE::TargetEntry(device, false));
    } else if (name == "slot") {
        AddCheckedControllers(KVTSCL_PRIVATE::FindControllers(
                                  root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER},
                                         {"ATTR_NAME_SLOT", value}}),
                              true);
    } else if (name == "serialnumber") {
        // The search compares the stored text exactly, so the typed serial number is put into
        // capitals first and can be entered in either case.
        const std::string serial = KVTSCL_PRIVATE::ToUpper(value);
        AddCheckedControllers(KVTSCL_PRIVATE::FindControllers(
                                  root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER},
                                         {"ATTR_NAME_CONTROLLER_SERIAL_NUMBER", serial}}),
                              true);
        if (targets_.Empty() && controllers_.Empty()) {
            // A stored serial number may carry trailing blanks.
            for (const Core::DevicePtr& controller : KVTSCL_PRIVATE::FindControllers(
                     root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER}})) {
                if (!controller->HasAttribute("ATTR_NAME_CONTROLLER_SERIAL_NUMBER")) continue;
                if (Common::TrimRight(controller->GetAttributeString(
                        "ATTR_NAME_CONTROLLER_SERIAL_NUMBER")) != serial)
                    continue;
                // Wrapped in a list of one so that it takes the same path as a controller found by
                // the search above. The loop ends at the first match.
                Core::DeviceList one;
                one.PushBack(controller);
                AddCheckedControllers(one, true);
                break;
            }
        }
    } else if (name == "iocabinet") {
        const std::string cabinet = KVTSCL_PRIVATE::FindWordValue(words_, "iocabinet");
        const std::string bay = KVTSCL_PRIVATE::FindWordValue(words_, "iobay");
        const std::string chassis = KVTSCL_PRIVATE::FindWordValue(words_, "iochassis");
        if (!cabinet.empty() && !bay.empty() && !chassis.empty())
            AddCheckedControllers(KVTSCL_PRIVATE::FindControllers(
                                      root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER},
                                             {"ATTR_NAME_IO_CABINET", cabinet},
                                             {"ATTR_NAME_IO_BAY", bay},
                                             {"ATTR_NAME_IO_CHASSIS", chassis}}),
                                  true);
    } else if (name == "index" || name == "first") {
        Core::DeviceList listed = KVTSCL_PRIVATE::FindControllers(
            root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER}});
        // Failed controllers take part in the numbering, so an index can select one of them.
        for (const Core::DevicePtr& failed : KVTSCL_PRIVATE::FindControllers(
                 root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER}}))
            listed.PushBack(failed);
        KVTSCL_PRIVATE::TargetList sorted;
        for (const Core::DevicePtr& device : listed) {
            // The others are reread before the sort, so that their sort keys are built from
            // current values. A failed controller is listed with what is known of it.
            if (!device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER))
                RefreshController(device);
            sorted.PushBack(KVTSCL_PRIVATE::TargetEntry(device, false));
        }
        // The index counts in this sorted order, not in the order of discovery: "index=2" takes
        // sorted[1], and "first" is the same as "index=1".
        StorageUTILS(printer_).SortTargetList(sorted, false);
        const std::size_t position = name == "first" ? 1 : ParsePosition(value);
        // The lower bound turns away the 0 that ParsePosition gives for text that is no position.
        // The upper bound keeps the subscript inside the list.
        if (position >= 1 && position <= sorted.Size()) {
            // The chosen controller passes the same checks and lock test as a named one.
            Core::DeviceList one;
            one.PushBack(sorted[position - 1].first);
            // No refresh is asked for, because the loop above has already reread every controller
            // that is not a failed one.
            AddCheckedControllers(one, false);
        }
    }
    if (!targets_.Empty()) return KVTSCL_PRIVATE::g_cliErrorCode == 0;
    if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return false;
    if (word != "all") {
        // The refusal has been printed, so "not detected" would be wrong here. The caller stops at
        // the empty targets_ instead.
        if (!NoControllerRejected()) return true;
        // A failed controller is not among the candidates for a slot, so it is looked for
        // separately to tell a controller in a failed state from an empty slot. The other ways of
        // naming a controller get the plain message.
        const bool failedSlot =
            name == "slot" && !KVTSCL_PRIVATE::FindControllers(
                                   root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER},
                                          {"ATTR_NAME_SLOT", value}})
                                   .Empty();
        ReportError(KVTSCL_PRIVATE::FormatString(failedSlot
                                                     ? KVTSCL_PRIVATE::STR_CLI_TARGET_FAILED_STATE
                                                     : KVTSCL_PRIVATE::STR_CLI_TARGET_NOT_DETECTED,
                                                 {word}));
        return false;
    }
    // "diag" may go on without any controller, so for that verb finding none is no error.
    if (!NoControllerRejected() || verb == "diag") return true;
    ReportError(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_NO_CONTROLLERS));
    return false;
}

// True while none of the three checks in AddCheckedControllers has turned a controller down. A
// controller locked elsewhere does not count here, as it sets none of these flags.
bool TargetResolver::NoControllerRejected() const {
    return !firmwareRefused_ && !versionRefused_ && !cacheRefused_;
}

// A command that changes nothing gets false without the lock being looked at. The same holds for
// devices that are not array controllers.
bool TargetResolver::IsLockedElsewhere(const Core::DevicePtr& controller) const {
    return lockMode_ &&
           controller->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
           KVTCOMMON::IsControllerLockedElsewhere(controller);
}

// Works in two passes. The first tests the candidates and adds those that pass to targets_. The
// second goes through the whole of targets_, including entries from before the call, rereads them
// if refresh is set, and records them in controllers_. A refused candidate has its explanation
// printed and does not stop the ones after it.
void TargetResolver::AddCheckedControllers(const Core::DeviceList& candidates, bool refresh) {
    // A plain search in the command line: these words must stand in exactly this order with single
    // spaces between them.
    const bool configDetail = commandLine_.find("show config detail") != std::string::npos;
    for (const Core::DevicePtr& candidate : candidates) {
        if (lockMode_ && IsLockedElsewhere(candidate)) {
            ReportError(KVTSCL_PRIVATE::FormatString(
                KVTSCL_PRIVATE::STR_CLI_LOCKED_ELSEWHERE,
                {KVTSCL_PRIVATE::GetControllerDisplayName(candidate)}));
        } else {
            // One walk below the controller answers the firmware check and the warnings.
            const KVTSCL_PRIVATE::ControllerSurvey survey =
                KVTSCL_PRIVATE::SurveyController(candidate);
            // The checks run as a chain, so a controller is refused for the first reason that
            // applies and the later checks are not asked. The warnings are kept for a controller
            // that passes all three.
            if (!CheckFirmwareState(candidate, survey)) {
                firmwareRefused_ = true;
            } else if (!CheckApplicationVersion(candidate)) {
                versionRefused_ = true;
            } else if (!CheckCacheModuleState(candidate)) {
                cacheRefused_ = true;
            } else {
                RunWarnings(candidate, survey);
                targets_.PushBack(KVTSCL_PRIVATE::TargetEntry(candidate, false));
            }
        }
        // The detailed configuration is shown for a refused controller too. The flags belong to
        // the whole resolution, so after one refusal an accepted candidate is added here a second
        // time, and ReplaceTargetList at the end drops the repeat.
        if (!NoControllerRejected() && configDetail)
            targets_.PushBack(KVTSCL_PRIVATE::TargetEntry(candidate, false));
    }
    Core::DeviceList accepted;
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targets_) {
        // Tested before each controller, so an error from the first pass or from an earlier round
        // gives up all the targets, not just the remaining ones. The return has to follow the
        // clearing at once, as the loop is running over the list just emptied.
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0) {
            controllers_.Clear();
            targets_.Clear();
            return;
        }
        // Every line reads its controller afresh, also right after the tree was first discovered
        // (what kvt read before may have changed since). A controller whose read failed is said
        // so, with the read and when what is shown of it was read; a write never goes by what
        // that earlier read left: the perform frame refuses each one that needs the controller
        // read, and lets one run that gives up what this process holds (a logout).
        if (refresh) RefreshController(entry.first);
        // A failed read is a warning here and not a refusal: the controller is still added to both
        // lists below.
        if (const std::optional<KVTCOMMON::UnreadController> unread =
                KVTCOMMON::LastReadFailure(entry.first))
            printer_.PrintLine(
                "\n" +
                KVTSCL_PRIVATE::WrapText(
                    KVTSCL_PRIVATE::FormatString(
                        KVTSCL_PRIVATE::STR_CLI_CONTROLLER_UNREADABLE,
                        {KVTSCL_PRIVATE::GetControllerDisplayName(entry.first),
                         KVTSCL_PRIVATE::FormatDisplayText(unread->failedRead),
                         KVTSCL_PRIVATE::FormatDisplayText(KVTCOMMON::LastAnsweredText(*unread))}),
                    KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_WARNING_PREFIX),
                    KVTSCL_PRIVATE::kMessageWidth));
        accepted.PushBack(entry.first);
        controllers_.PushBack(entry.first);
    }
    // Removes repeats and keeps the flags of the entries that were there.
    KVTSCL_PRIVATE::ReplaceTargetList(accepted, targets_);
}

// Names the refused controller and then prints the reason. asLine decides whether one more line
// break follows the explanation.
void TargetResolver::PrintRefusal(const Core::DevicePtr& controller, const std::string& explanation,
                                  bool asLine) {
    printer_.PrintLine(std::string());
    KVTSCL_PRIVATE::ShowRefusedController(printer_, controller);
    if (asLine)
        printer_.PrintLine(explanation);
    else
        printer_.Print(explanation);
}

namespace {

std::string RefusalLine(const std::string& text, const std::string& prefix) {
    // The text brings its own line breaks in front and a blank line behind, so several of these
    // can simply be joined, as CheckCacheModuleState does.
    KVT_GCC12_BOGUS_RESTRICT(
        return "\n" + KVTSCL_PRIVATE::WrapText(text, prefix, KVTSCL_PRIVATE::kMessageWidth) +
                   "\n\n";)
}

}  // namespace

bool TargetResolver::CheckFirmwareState(const Core::DevicePtr& controller,
                                        const KVTSCL_PRIVATE::ControllerSurvey& survey) {
    // This report is made for every controller that gets here, including those that pass. The
    // result depends on the controller state alone.
    KVTSCL_PRIVATE::ReportUnsupportedConfigurations(printer_, controller, true, survey);
    std::string explanation;
    if (StateIs(controller, "ATTR_VALUE_CONTROLLER_STATE_VORTANE_204_FIRMWARE_NEEDS_UPGRADE"))
        explanation = RefusalLine(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_FIRMWARE_204_UPGRADE),
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_FIRMWARE_UPGRADE_PREFIX));
    else if (StateIs(controller,
                     "ATTR_VALUE_CONTROLLER_STATE_DIRTY_CACHE_NEEDS_FIRMWARE_DOWNGRADE"))
        explanation = RefusalLine(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_DIRTY_CACHE_DOWNGRADE),
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_FIRMWARE_DOWNGRADE_PREFIX));
    if (explanation.empty()) return true;
    PrintRefusal(controller, explanation, true);
    return false;
}

// Refuses a controller whose state asks for a newer version of the application; any other state
// passes.
bool TargetResolver::CheckApplicationVersion(const Core::DevicePtr& controller) {
    if (!StateIs(controller, "ATTR_VALUE_CONTROLLER_STATE_NEED_UPDATED_STORAGEMOD_VERSION"))
        return true;
    PrintRefusal(
        controller,
        RefusalLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_APPLICATION_UPGRADE),
                    KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_APPLICATION_UPGRADE_PREFIX)),
        true);
    return false;
}

bool TargetResolver::CheckCacheModuleState(const Core::DevicePtr& controller) {
    const std::string prefix =
        KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_CACHE_PROBLEM_PREFIX);
    std::string explanation;
    // This state alone does not refuse the controller. It passes when it reports no cache state,
    // or when that state is the disabled one named here.
    if (StateIs(controller, "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM") &&
        controller->HasAttribute("ATTR_NAME_CACHE_STATE") &&
        !controller->AttributeEquals("ATTR_NAME_CACHE_STATE",
                                     "ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_QUELLAN_CACHE"))
        explanation +=
            RefusalLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_CACHE_PROBLEM), prefix);
    if (StateIs(controller, "ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_ZMR_MODE"))
        explanation += RefusalLine(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_CACHE_MODULE_DETACHED), prefix);
    if (StateIs(controller, "ATTR_VALUE_CONTROLLER_STATE_INCOMPATIBLE_CACHE_MODULE_ATTACHED"))
        explanation += RefusalLine(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_CACHE_MODULE_INCOMPATIBLE), prefix);
    if (explanation.empty()) return true;
    PrintRefusal(controller, explanation, false);
    return false;
}

// Prints advice and refuses nothing. It runs after all the checks have passed, so a refused
// controller gets its explanation without warnings around it.
void TargetResolver::RunWarnings(const Core::DevicePtr& controller,
                                 const KVTSCL_PRIVATE::ControllerSurvey& survey) {
    const std::string warning = KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_WARNING_PREFIX);
    const auto wrapped = [&](const char* key, const std::string& prefix) {
        KVT_GCC12_BOGUS_RESTRICT(
            return "\n" +
                       KVTSCL_PRIVATE::WrapText(KVTSCL_PRIVATE::LookupText(key), prefix,
                                                KVTSCL_PRIVATE::kMessageWidth) +
                       "\n";)
    };
    if (controller->AttributeEquals("ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE",
                                    "ATTR_VALUE_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE_TRUE"))
        printer_.PrintLine(
            wrapped(KVTSCL_PRIVATE::STR_CLI_SURFACE_ANALYSIS_FIRMWARE,
                    KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_FIRMWARE_UPGRADE_PREFIX)) +
            "\n");
    // The surface analysis notice above is for every command. What follows concerns the
    // configuration as it stands and is left out for a command that is about to change something.
    if (lockMode_) return;
    // Independent of the drive warnings below, so a controller can show both this one and one of
    // those.
    if (controller->AttributeEquals("ATTR_NAME_CONTROLLER_HAS_R5_WITHOUT_CACHE",
                                    "ATTR_VALUE_CONTROLLER_HAS_R5_WITHOUT_CACHE_TRUE"))
        printer_.PrintLine(wrapped(KVTSCL_PRIVATE::STR_CLI_RAID5_WITHOUT_CACHE, warning) + "\n");
    // At most one of the self-encrypting-drive warnings, the most severe.
    if (controller->AttributeEquals(
            "ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
            "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNFLUSHABLE_CACHE_FROM_LOCKED_SED")) {
        printer_.PrintLine(wrapped(KVTSCL_PRIVATE::STR_CLI_LOCKED_SED_CONFIGURATION, warning));
    } else if (survey.lockedVolume) {
        printer_.PrintLine(wrapped(KVTSCL_PRIVATE::STR_CLI_LOCKED_SED_VOLUMES, warning));
    } else if (survey.selfEncryptingDrive) {
        printer_.PrintLine(wrapped(KVTSCL_PRIVATE::STR_CLI_SEDS_PRESENT, warning));
    }
}

// Goes by controllers_ and not by targets_, which may hold arrays or drives by now. The resolution
// tests only whether somebody else has the lock; it is taken here, so the call belongs between the
// resolution and the first write.
void TargetResolver::AcquireControllerLocks() {
    if (!lockMode_) return;
    // A first target without a device means that there is nothing to protect, and no lock is
    // taken.
    if (!targets_.Empty() && !targets_[0].first) return;
    for (const Core::DevicePtr& controller : controllers_) {
        if (!controller ||
            !controller->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            continue;
        std::string key;
        if (KVTCOMMON::TakeControllerLock(controller, key)) {
            // A lock held before (the browser's selection) is not this command's to free.
            if (!key.empty()) heldLockKeys_.push_back(key);
            continue;
        }
        // The loop goes on after a failure, and the locks it did get stay in heldLockKeys_, so
        // they are freed in the usual way.
        ReportError(
            KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_LOCK_NOT_TAKEN,
                                         {KVTSCL_PRIVATE::GetControllerDisplayName(controller)}));
    }
}

// Frees the locks this resolver took itself. Clearing the keys makes a second call harmless, which
// matters because the destructor calls this again.
void TargetResolver::ReleaseControllerLocks() {
    for (const std::string& key : heldLockKeys_) KVTCOMMON::ReleaseControllerLockByKey(key);
    heldLockKeys_.clear();
}
