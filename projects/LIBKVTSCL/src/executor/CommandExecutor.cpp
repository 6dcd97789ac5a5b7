#include "LIBKVTSCL/src/executor/CommandExecutor.h"

#include <mutex>

#include "LIBKVTCOMMON/src/SynchronousProcess.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"

namespace KVTSCL_PRIVATE {

namespace {

class SCLCommandExecutor : public KVTCOMMON::SynchronousProcess {
public:
    ~SCLCommandExecutor() override { Stop(); }

    void Run() override {
        // Nothing when the library's start-up has registered the application's sets already.
        KVTCOMMON::RegisterApplicationOperations(applicationName_, offline_);
        while (Execute()) {
            if (runner_ && stream_ != nullptr) {
                questionKind_ = 0;
                question_.clear();
                returnCode_ = runner_(static_cast<int>(kind_), line_, abortCode_, *stream_,
                                      questionKind_, question_);
                continue;
            }
            // Answers and abort codes find no pending question: nothing to resume.
            if (kind_ == Job::Line && stream_ != nullptr)
                stream_->WriteText(KVTSCL::kUnavailableLine);
            returnCode_ = 1;
            questionKind_ = 0;
            question_.clear();
        }
    }

    enum class Job { Line, Answer, Abort };

    // Job inputs and outputs, ordered by the worker's events.
    Job kind_ = Job::Line;
    KVTSCL::JobRunner runner_;
    int abortCode_ = 0;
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

}  // namespace KVTSCL_PRIVATE

namespace KVTSCL {

namespace {

int RunBridgeJob(KVTSCL_PRIVATE::SCLCommandExecutor::Job kind, const std::string& text, int code,
                 Common::OutputStream& stream, int& questionKind, std::string& question) {
    std::lock_guard<std::mutex> lock(KVTSCL_PRIVATE::g_mutex);
    KVTSCL_PRIVATE::SCLCommandExecutor& executor = KVTSCL_PRIVATE::Executor();
    questionKind = 0;
    question.clear();
    if (!executor.IsStarted()) return -1;
    executor.kind_ = kind;
    executor.line_ = text;
    executor.abortCode_ = code;
    executor.stream_ = &stream;
    executor.RunJob();
    executor.stream_ = nullptr;
    questionKind = executor.questionKind_;
    question = executor.question_;
    executor.question_.clear();
    return executor.returnCode_;
}

}  // namespace

bool StartCommandExecutor(const std::string& applicationName, bool offline) {
    std::lock_guard<std::mutex> lock(KVTSCL_PRIVATE::g_mutex);
    KVTSCL_PRIVATE::SCLCommandExecutor& executor = KVTSCL_PRIVATE::Executor();
    if (executor.IsStarted()) return true;
    executor.applicationName_ = applicationName;
    executor.offline_ = offline;
    executor.question_.clear();
    executor.questionKind_ = 0;
    KVTCOMMON::StartCommandExecutor(executor);
    return KVTCOMMON::WaitCommandExecutorReady(executor);
}

void StopCommandExecutor() {
    std::lock_guard<std::mutex> lock(KVTSCL_PRIVATE::g_mutex);
    KVTSCL_PRIVATE::Executor().Stop();
}

void SetJobRunner(JobRunner runner) {
    std::lock_guard<std::mutex> lock(KVTSCL_PRIVATE::g_mutex);
    KVTSCL_PRIVATE::Executor().runner_ = std::move(runner);
}

bool IsCommandExecutorRunning() {
    std::lock_guard<std::mutex> lock(KVTSCL_PRIVATE::g_mutex);
    return KVTSCL_PRIVATE::Executor().IsStarted();
}

int BeginCLICommand(const std::string& line, Common::OutputStream& stream, int& questionKind,
                    std::string& question) {
    return RunBridgeJob(KVTSCL_PRIVATE::SCLCommandExecutor::Job::Line, line, 0, stream,
                        questionKind, question);
}

int ContinueCLICommand(const std::string& answer, Common::OutputStream& stream, int& questionKind,
                       std::string& question) {
    return RunBridgeJob(KVTSCL_PRIVATE::SCLCommandExecutor::Job::Answer, answer, 0, stream,
                        questionKind, question);
}

int AbortCLICommand(int code, Common::OutputStream& stream, int& questionKind,
                    std::string& question) {
    return RunBridgeJob(KVTSCL_PRIVATE::SCLCommandExecutor::Job::Abort, std::string(), code, stream,
                        questionKind, question);
}

}  // namespace KVTSCL
