#include "LIBKVTCOMMON/src/services/ControllerReadState.h"

#include <mutex>
#include <set>
#include <string>

#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ResultMarks.h"

namespace KVTCOMMON {

namespace {

Common::Synchronization::LeafMutex g_unreadMutex;
// The unique ids of the devices whose last noted read did not answer.
std::set<std::string> g_unread;

}  // namespace

void NoteReadOutcomes(const Core::OperationReturnList& outcomes) {
    std::set<std::string> unanswered;
    for (const Core::OperationReturn& outcome : outcomes)
        if (!outcome.IsSuccess() && !Core::IsOptionalRead(outcome))
            unanswered.insert(outcome.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_unreadMutex);
    // A reread's thousands of answers: with none unanswered now and none before, nothing changes.
    if (unanswered.empty() && g_unread.empty()) return;
    for (const Core::OperationReturn& outcome : outcomes) {
        std::string id = outcome.GetAttributeString(ATTR_NAME_UNIQUE_ID);
        if (id.empty()) continue;
        if (unanswered.count(id) != 0)
            g_unread.insert(std::move(id));
        else
            g_unread.erase(id);
    }
}

bool LastReadAnswered(const Common::shared_ptr<Core::Device>& controller) {
    if (!controller) return true;
    const std::string id = controller->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_unreadMutex);
    return g_unread.count(id) == 0;
}

void ForgetReadOutcomes() {
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_unreadMutex);
    g_unread.clear();
}

}  // namespace KVTCOMMON
