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

Common::vector<std::string>& Notes() {
    static auto* notes = new Common::vector<std::string>();
    return *notes;
}

}  // namespace

void NoteControllerWrittenElsewhere(const std::string& controllerId) {
    if (controllerId.empty()) return;
    const std::lock_guard<std::mutex> lock(NotesMutex());
    Common::vector<std::string>& notes = Notes();
    if (std::find(notes.begin(), notes.end(), controllerId) == notes.end())
        notes.PushBack(controllerId);
}

Common::vector<std::string> TakeControllersWrittenElsewhere() {
    const std::lock_guard<std::mutex> lock(NotesMutex());
    Common::vector<std::string> taken;
    std::swap(taken, Notes());
    return taken;
}

}  // namespace KVTCOMMON
