#include "LIBKVTSCL/src/perform/KeptDriveTexts.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/Synchronization.h"
#include "LIBKVTCOMMON/src/services/ChangeCounters.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace KVTSCL_PRIVATE {

namespace {

using Read = Core::AttributeReadLog::Read;

// A lookup of the making on the drive (its name, what it found), with the place among the drive's
// entries where it found its entry (entries keep their places while a drive keeps its
// attributes). Kept for two texts of every drive shown: no more than a check needs (the name's
// key is made again on the rare check that does not find the entry at its place).
struct KeptRead {
    const std::string* name;  // interned
    Core::AttributeValue value;
    std::uint32_t at = 0;
    bool present = false;
};

struct KeptDriveTextEntry {
    std::uint64_t stamp = 0;  // the drive's at the last check that found every read holding
    // The drive's controller's change counter, and its count when the text was made.
    KVTCOMMON::ControllerCounter counter;
    std::uint64_t changes = 0;
    std::vector<KeptRead> reads;
    std::string text;
};

// What a making of a text started from: the drive's content stamp and its controller's counter.
struct DriveTextStart {
    std::uint64_t stamp = 0;
    KVTCOMMON::ControllerCounter counter;
    std::uint64_t changes = 0;
};

// The place of the entry whose value value is, among the entries from first on.
std::size_t PlaceOf(Core::AttributeSource::const_iterator first,
                    const Core::AttributeValue* value) {
    const auto offset =
        reinterpret_cast<const char*>(value) - reinterpret_cast<const char*>(&first->second);
    return static_cast<std::size_t>(offset) / sizeof(Core::AttributeEntry);
}

// Whether the lookup finds on drive now what it found: at its place when its entry is there, else
// by the lookup (which moves the place).
bool ReadHolds(const Core::Device& drive, KeptRead& kept,
               Core::AttributeSource::const_iterator first, std::size_t count) {
    const auto same = [&kept](const Core::AttributeValue& value) {
        return value.SharesValueWith(kept.value) || value.Equals(kept.value);
    };
    if (kept.present && kept.at < count) {
        const Core::AttributeEntry& entry = first[static_cast<std::ptrdiff_t>(kept.at)];
        if (&entry.first == kept.name) return same(entry.second);
    }
    const Core::AttributeValue* value =
        drive.FindAttribute(*kept.name, Core::AttributeNameKey(*kept.name));
    if ((value != nullptr) != kept.present) return false;
    if (!value) return true;
    kept.at = static_cast<std::uint32_t>(PlaceOf(first, value));
    return same(*value);
}

class KeptDriveTextTable {
public:
    bool Append(std::string& out, const Core::Device& drive, KeptDriveText which) {
        const std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
        const auto kept = byDrive_.find(&drive);
        if (kept == byDrive_.end()) return false;
        std::optional<KeptDriveTextEntry>& entry = kept->second[static_cast<std::size_t>(which)];
        if (!entry) return false;
        if (entry->counter.Count() != entry->changes) {
            entry.reset();
            return false;
        }
        // Taken before the lookups: a change meanwhile gives the next check a new stamp.
        const std::uint64_t stamp = drive.ContentStamp();
        if (entry->stamp != stamp) {
            const auto first = drive.AttributesBegin();
            const auto count = static_cast<std::size_t>(drive.AttributesEnd() - first);
            if (!std::all_of(entry->reads.begin(), entry->reads.end(), [&](KeptRead& read) {
                    return ReadHolds(drive, read, first, count);
                })) {
                entry.reset();
                return false;
            }
            entry->stamp = stamp;
        }
        out += entry->text;
        return true;
    }

    void Keep(const Core::Device& drive, DriveTextStart start, KeptDriveText which,
              std::vector<KeptRead> reads, std::string_view text) {
        const std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
        // Texts of drives long gone are never asked for again: bounded, not searched for.
        if (byDrive_.size() >= kMostDrives && !byDrive_.contains(&drive)) byDrive_.clear();
        std::optional<KeptDriveTextEntry>& entry =
            byDrive_[&drive][static_cast<std::size_t>(which)];
        entry.emplace();
        entry->stamp = start.stamp;
        entry->counter = std::move(start.counter);
        entry->changes = start.changes;
        entry->reads = std::move(reads);
        entry->text.assign(text);
    }

private:
    static constexpr std::size_t kMostDrives = std::size_t{1} << 16;
    using Texts = std::array<std::optional<KeptDriveTextEntry>,
                             static_cast<std::size_t>(KeptDriveText::kCount)>;
    Common::Synchronization::LeafMutex mutex_;
    std::unordered_map<const Core::Device*, Texts> byDrive_;
};

KeptDriveTextTable& DriveTextTable() {
    static auto* const table = new KeptDriveTextTable();
    return *table;
}

// Open on this thread while one text of the drive is made: notes the lookups the making makes
// (Core::AttributeReadLog), for Keep.
class DriveTextMaking {
public:
    explicit DriveTextMaking(Core::Device& drive) : drive_(drive), log_(nullptr) {
        start_.stamp = drive.ContentStamp();
        start_.counter = KVTCOMMON::ControllerCounter(drive);
        start_.changes = start_.counter.Count();
    }
    DriveTextMaking(const DriveTextMaking&) = delete;
    DriveTextMaking& operator=(const DriveTextMaking&) = delete;

    // Keeps text, made while this was open, when every lookup went to the drive.
    void Keep(KeptDriveText which, std::string_view text);

private:
    const Core::Device& drive_;
    DriveTextStart start_;
    Core::AttributeReadLog log_;
};

void DriveTextMaking::Keep(KeptDriveText which, std::string_view text) {
    if (!log_.Complete()) return;
    // A copy: the lookups below, made while the log is open, are no part of the making.
    const std::vector<Read> reads = log_.Reads();
    if (std::any_of(reads.begin(), reads.end(), [&](const Read& read) {
            return read.source != static_cast<const Core::AttributeSource*>(&drive_);
        }))
        return;
    // Each found entry's place, for the checks.
    std::vector<KeptRead> kept;
    kept.reserve(reads.size());
    const auto first = drive_.AttributesBegin();
    for (const Read& read : reads) {
        const Core::AttributeValue* value =
            read.present ? drive_.FindAttribute(*read.name, read.key) : nullptr;
        kept.push_back(KeptRead{read.name, read.value,
                                static_cast<std::uint32_t>(value ? PlaceOf(first, value) : 0),
                                read.present});
    }
    DriveTextTable().Keep(drive_, std::move(start_), which, std::move(kept), text);
}

// Appends what make makes from start on, and keeps it.
void MakeDriveText(std::string& out, std::size_t start, Core::Device& drive, KeptDriveText which,
                   Core::CallRef<void(std::string&)> make) {
    DriveTextMaking making(drive);
    make(out);
    making.Keep(which, std::string_view(out).substr(start));
}

const char* KeptDriveTextName(KeptDriveText which) {
    return which == KeptDriveText::kSortTitle ? "sort title of " : "entry of ";
}

}  // namespace

namespace {

// A kept text of a drive as the verify mode compares it with one made again.
const Common::Reuse::Fields<std::string, 1> kDriveTextFields = {{
    Common::Reuse::TextField<std::string, Common::Reuse::kWhole>("text"),
}};

}  // namespace

void AppendDriveText(std::string& out, Core::Device& drive, KeptDriveText which,
                     Core::CallRef<void(std::string&)> make) {
    const std::size_t start = out.size();
    if (!DriveTextTable().Append(out, drive, which)) {
        MakeDriveText(out, start, drive, which, make);
        return;
    }
    // Made from the drive's entries alone: nothing excuses a difference.
    Common::Reuse::Use use(Common::Reuse::Kind::DriveText, {}, [&] {
        return KeptDriveTextName(which) + drive.GetAttributeString(ATTR_NAME_UNIQUE_ID);
    });
    if (use.Serves()) return;
    std::string kept = out.substr(start);
    Common::Reuse::Plant(use, kDriveTextFields, kept);
    out.resize(start);
    MakeDriveText(out, start, drive, which, make);
    Common::Reuse::Judge(use, kDriveTextFields, kept, out.substr(start));
}

}  // namespace KVTSCL_PRIVATE
