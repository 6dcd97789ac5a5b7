#include "LIBKVTSCL/src/executor/CommandExecutor.h"

#include <mutex>

#include "LIBKVTCOMMON/src/SynchronousProcess.h"
#include "browser/src/SALGlobals.h"

namespace KVTSCL_PRIVATE {

namespace {

class SCLCommandExecutor : public KVTCOMMON::SynchronousProcess {
public:
    ~SCLCommandExecutor() override { Stop(); }

    void Run() override {
        // Nothing when the library's start-up has registered the browser layer already.
        KVTSAL::RegisterOperations(applicationName_, false, offline_, false);
        while (Execute()) {
            if (stream_ != nullptr) stream_->WriteText(kUnavailableLine);
            returnCode_ = 1;
            questionKind_ = 0;
            question_.clear();
        }
    }

    // Job inputs and outputs, ordered by the worker's events.
    std::string applicationName_;
    bool offline_ = false;
    std::string line_;
    Common::OutputStream* stream_ = nullptr;
    int returnCode_ = 0;
    int questionKind_ = 0;
    std::string question_;
};

std::mutex g_mutex;

SCLCommandExecutor& Executor() {
    static auto* executor = new SCLCommandExecutor();
    return *executor;
}

}  // namespace

bool StartCommandExecutor(const std::string& applicationName, bool offline) {
    std::lock_guard<std::mutex> lock(g_mutex);
    SCLCommandExecutor& executor = Executor();
    if (executor.IsStarted()) return true;
    executor.applicationName_ = applicationName;
    executor.offline_ = offline;
    executor.question_.clear();
    executor.questionKind_ = 0;
    KVTCOMMON::StartCommandExecutor(executor);
    return KVTCOMMON::WaitCommandExecutorReady(executor);
}

void StopCommandExecutor() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Executor().Stop();
}

bool IsCommandExecutorRunning() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Executor().IsStarted();
}

int BeginBrowserCommand(const std::string& line, Common::OutputStream& stream, int& questionKind,
                        std::string& question) {
    std::lock_guard<std::mutex> lock(g_mutex);
    SCLCommandExecutor& executor = Executor();
    questionKind = 0;
    question.clear();
    if (!executor.IsStarted()) return -1;
    executor.line_ = line;
    executor.stream_ = &stream;
    executor.RunJob();
    executor.stream_ = nullptr;
    questionKind = executor.questionKind_;
    question = executor.question_;
    executor.question_.clear();
    return executor.returnCode_;
}

}  // namespace KVTSCL_PRIVATE
