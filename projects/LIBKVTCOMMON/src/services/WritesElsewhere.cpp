#include "LIBKVTCOMMON/src/services/WritesElsewhere.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace KVTCOMMON {

namespace {

std::mutex& NotesMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

Common::vector<WrittenElsewhere>& Notes() {
    static auto* notes = new Common::vector<WrittenElsewhere>();
    return *notes;
}

}  // namespace

void NoteControllerWrittenElsewhere(const std::string& controllerId, bool settingsOnly) {
    if (controllerId.empty()) return;
    const std::lock_guard<std::mutex> lock(NotesMutex());
    Common::vector<WrittenElsewhere>& notes = Notes();
    const auto known = std::find_if(notes.begin(), notes.end(), [&](const WrittenElsewhere& note) {
        return note.controllerId == controllerId;
    });
    if (known != notes.end())
        known->settingsOnly = known->settingsOnly && settingsOnly;
    else
        notes.PushBack(WrittenElsewhere{controllerId, settingsOnly});
}

Common::vector<WrittenElsewhere> TakeControllersWrittenElsewhere() {
    const std::lock_guard<std::mutex> lock(NotesMutex());
    Common::vector<WrittenElsewhere> taken;
    std::swap(taken, Notes());
    return taken;
}

}  // namespace KVTCOMMON
