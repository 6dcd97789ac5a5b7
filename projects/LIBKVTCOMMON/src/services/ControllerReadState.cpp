#include "LIBKVTCOMMON/src/services/ControllerReadState.h"

#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ResultMarks.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace KVTCOMMON {

namespace {

Common::Synchronization::LeafMutex g_unreadMutex;
// The unique ids of the devices whose last noted read did not answer, each with the first of its
// own reads that failed.
std::map<std::string, std::string, std::less<>> g_unread;
// When a reread of each device it started on (its last outcome's) last answered.
std::map<std::string, std::string, std::less<>> g_lastAnswered;

std::string LocalTimeNow() {
    const std::tm now = Platform::Services::GetClock().LocalTime();
    char text[32] = {};
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &now));
}

bool Unanswered(const Core::OperationReturn& outcome) {
    return !outcome.IsSuccess() && !Core::IsOptionalRead(outcome);
}

}  // namespace

void NoteReadOutcomes(const Core::OperationReturnList& outcomes) {
    std::map<std::string, std::string, std::less<>> unanswered;
    for (const Core::OperationReturn& outcome : outcomes)
        if (Unanswered(outcome))
            unanswered.try_emplace(outcome.GetAttributeString(ATTR_NAME_UNIQUE_ID),
                                   outcome.GetAttributeString(ATTR_NAME_OPERATION_NAME));
    // The device the reenumeration started on: its own entry comes last.
    std::string top =
        outcomes.Empty() ? std::string() : outcomes.Back().GetAttributeString(ATTR_NAME_UNIQUE_ID);
    const bool topAnswered = !top.empty() && unanswered.count(top) == 0;
    const std::string answeredAt = topAnswered ? LocalTimeNow() : std::string();
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_unreadMutex);
    if (topAnswered) g_lastAnswered.insert_or_assign(std::move(top), answeredAt);
    // A reread's thousands of answers: with none unanswered now and none before, nothing changes.
    if (unanswered.empty() && g_unread.empty()) return;
    for (const Core::OperationReturn& outcome : outcomes) {
        std::string id = outcome.GetAttributeString(ATTR_NAME_UNIQUE_ID);
        if (id.empty()) continue;
        if (const auto failed = unanswered.find(id); failed != unanswered.end())
            g_unread.insert_or_assign(std::move(id), failed->second);
        else
            g_unread.erase(id);
    }
}

bool LastReadAnswered(const Common::shared_ptr<Core::Device>& controller) {
    return !LastReadFailure(controller);
}

std::optional<UnreadController> LastReadFailure(
    const Common::shared_ptr<Core::Device>& controller) {
    if (!controller) return std::nullopt;
    const std::string id = controller->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_unreadMutex);
    const auto unread = g_unread.find(id);
    if (unread == g_unread.end()) return std::nullopt;
    const auto answered = g_lastAnswered.find(id);
    return UnreadController{unread->second,
                            answered == g_lastAnswered.end() ? std::string() : answered->second};
}

std::string LastAnsweredText(const UnreadController& unread) {
    return unread.lastAnswered.empty() ? std::string("STR_CONTROLLER_NEVER_READ")
                                       : unread.lastAnswered;
}

std::string NotReadRefusal(const UnreadController& unread) {
    return std::string(kControllerNotReadFailureReason) + "|[" + unread.failedRead + "]|" +
           (unread.lastAnswered.empty() ? "[STR_CONTROLLER_NEVER_READ]" : unread.lastAnswered);
}

void ForgetReadOutcomes() {
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_unreadMutex);
    g_unread.clear();
    g_lastAnswered.clear();
}

}  // namespace KVTCOMMON
