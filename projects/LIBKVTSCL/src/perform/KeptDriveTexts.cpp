#include "LIBKVTSCL/src/perform/KeptDriveTexts.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KVTSCL_PRIVATE {

namespace {

using Read = Core::AttributeReadLog::Read;

// A lookup of the making on the drive (its name, key, what it found), with the place among the
// drive's entries where it found its entry (entries keep their places while a drive keeps its
// attributes). Kept for two texts of every drive shown: no more than a check needs.
struct KeptRead {
    const std::string* name;  // interned
    std::uint64_t key;
    Core::AttributeValue value;
    std::uint32_t at = 0;
    bool present = false;
};

struct KeptDriveTextEntry {
    std::uint64_t stamp = 0;  // the drive's at the last check that found every read holding
    std::vector<KeptRead> reads;
    std::string text;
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
    const Core::AttributeValue* value = drive.FindAttribute(*kept.name, kept.key);
    if ((value != nullptr) != kept.present) return false;
    if (!value) return true;
    kept.at = static_cast<std::uint32_t>(PlaceOf(first, value));
    return same(*value);
}

class KeptDriveTextTable {
public:
    bool Append(std::string& out, const Core::Device& drive, KeptDriveText which) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto kept = byDrive_.find(&drive);
        if (kept == byDrive_.end()) return false;
        std::optional<KeptDriveTextEntry>& entry = kept->second[static_cast<std::size_t>(which)];
        if (!entry) return false;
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

    void Keep(const Core::Device& drive, std::uint64_t stamp, KeptDriveText which,
              std::vector<KeptRead> reads, std::string_view text) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Texts of drives long gone are never asked for again: bounded, not searched for.
        if (byDrive_.size() >= kMostDrives && !byDrive_.contains(&drive)) byDrive_.clear();
        std::optional<KeptDriveTextEntry>& entry =
            byDrive_[&drive][static_cast<std::size_t>(which)];
        entry.emplace();
        entry->stamp = stamp;
        entry->reads = std::move(reads);
        entry->text.assign(text);
    }

private:
    static constexpr std::size_t kMostDrives = std::size_t{1} << 16;
    using Texts = std::array<std::optional<KeptDriveTextEntry>,
                             static_cast<std::size_t>(KeptDriveText::kCount)>;
    std::mutex mutex_;
    std::unordered_map<const Core::Device*, Texts> byDrive_;
};

KeptDriveTextTable& DriveTextTable() {
    static auto* const table = new KeptDriveTextTable();
    return *table;
}

}  // namespace

bool AppendKeptDriveText(std::string& out, const Core::Device& drive, KeptDriveText which) {
    return DriveTextTable().Append(out, drive, which);
}

DriveTextMaking::DriveTextMaking(const Core::Device& drive)
    : drive_(drive), stamp_(drive.ContentStamp()), log_(nullptr) {}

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
        kept.push_back(KeptRead{read.name, read.key, read.value,
                                static_cast<std::uint32_t>(value ? PlaceOf(first, value) : 0),
                                read.present});
    }
    DriveTextTable().Keep(drive_, stamp_, which, std::move(kept), text);
}

}  // namespace KVTSCL_PRIVATE
