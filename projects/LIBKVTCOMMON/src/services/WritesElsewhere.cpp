/*
 * Keeps one process-wide list that writers add to and a reader empties, both under the same mutex,
 * merging a repeated id into its existing entry.
 */
#include "LIBKVTCOMMON/src/services/WritesElsewhere.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "COMMON/src/Synchronization.h"

namespace KVTCOMMON {

namespace {

// Allocated once and never deleted, like the list below, so a thread still running while the
// process exits finds it valid.
Common::Synchronization::LeafMutex& NotesMutex() {
    static auto* mutex = new Common::Synchronization::LeafMutex();
    return *mutex;
}

Common::vector<WrittenElsewhere>& Notes() {
    static auto* notes = new Common::vector<WrittenElsewhere>();
    return *notes;
}

}  // namespace

void NoteControllerWrittenElsewhere(const std::string& controllerId, bool settingsOnly) {
    if (controllerId.empty()) return;
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(NotesMutex());
    Common::vector<WrittenElsewhere>& notes = Notes();
    const auto known = std::find_if(notes.begin(), notes.end(), [&](const WrittenElsewhere& note) {
        return note.controllerId == controllerId;
    });
    // The flag can only go from true to false: true then false leaves false, and a later true does
    // not bring it back.
    if (known != notes.end())
        known->settingsOnly = known->settingsOnly && settingsOnly;
    else
        notes.PushBack(WrittenElsewhere{controllerId, settingsOnly});
}

Common::vector<WrittenElsewhere> TakeControllersWrittenElsewhere() {
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(NotesMutex());
    Common::vector<WrittenElsewhere> taken;
    std::swap(taken, Notes());
    return taken;
}

}  // namespace KVTCOMMON
