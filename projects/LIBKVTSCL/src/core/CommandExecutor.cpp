#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "COMMON/src/SecretText.h"
#include "COMMON/src/Synchronization.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "LIBKVTCOMMON/src/Threads.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/CommandRun.h"
#include "LIBKVTSCL/src/core/ConsoleState.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "platform/src/Clock.h"
#include "platform/src/Random.h"
#include "platform/src/Services.h"

namespace KVTSCL_PRIVATE {

namespace {

// What a command prints goes to the bridge call that waits for it; printed while no call waits
// (a command whose question timed out or was declined) it is kept, up to a bound, for the next
// call of the window that typed the line: a call of another window drops it.
class ExecutorOutput final : public Common::OutputStream {
public:
    static constexpr std::size_t kMaxKept = 1 << 20;

    void Write(const char* data, const std::uint64_t& length) override {
        std::lock_guard<Common::Synchronization::InnerLeafMutex> lock(mutex_);
        if (target_ != nullptr) {
            target_->Write(data, length);
            return;
        }
        const std::size_t room = kMaxKept - kept_.size();
        kept_.append(data, static_cast<std::size_t>(length < room ? length : room));
    }
    void Attach(Common::OutputStream* target, const std::string& window) {
        std::lock_guard<Common::Synchronization::InnerLeafMutex> lock(mutex_);
        target_ = target;
        if (!kept_.empty() && window == owner_) target_->WriteString(kept_);
        kept_.clear();
    }
    // What is printed from now on is the line of window's.
    void BeginLine(const std::string& window) {
        std::lock_guard<Common::Synchronization::InnerLeafMutex> lock(mutex_);
        owner_ = window;
    }
    void Detach() {
        std::lock_guard<Common::Synchronization::InnerLeafMutex> lock(mutex_);
        target_ = nullptr;
    }

private:
    Common::Synchronization::InnerLeafMutex mutex_;
    Common::OutputStream* target_ = nullptr;
    std::string kept_;
    std::string owner_;
};

enum class Phase { Idle, Running, Asking };
// The executor's state: taken by the bridge under its own mutex, by a line's questions, and under
// the console's session (ConsoleSessionChanged); its output's and the write runs' under it.
using ExecutorMutex = Common::Synchronization::NestedLeafMutex;
using KVTSCL::JobKind;

class SCLCommandExecutor final : public KVTCOMMON::Threadable {
public:
    void Run() override;
    // Under mutex_: the phase, and its copy that IsCommandLineRunning reads without the lock.
    void SetPhase(Phase phase) {
        phase_ = phase;
        lineRunning_ = phase == Phase::Running;
    }

    ExecutorMutex mutex_;
    Common::Synchronization::Condition changed_;
    Phase phase_ = Phase::Idle;
    std::atomic<bool> lineRunning_{false};
    // A job handed in and not yet taken by the thread; an answer to the open question likewise.
    bool jobWaiting_ = false;
    bool answerWaiting_ = false;
    // A secret is wanted: a question asking for one was not answered, or the last line begun
    // left one out ("password=" alone). The next line may be the secret typed on its own.
    bool secretWanted_ = false;
    // Lines echoed (EchoCLICommand) that left a secret out and have not begun yet: a line typed
    // behind one, echoed before it runs, may be its secret.
    std::size_t echoedLeavingSecretOut_ = 0;
    // The last line began where a secret was wanted: its own echo, asked for as it was typed, may
    // come only after it began (the page's two requests race), and is judged as it was typed.
    bool begunWhereSecretWanted_ = false;
    // The open question has gone out to the browser.
    bool questionHandedOut_ = false;
    // The open question's number (empty: none), its kind and the error code of its command when
    // it was asked.
    std::string openId_;
    std::int32_t openKind_ = 0;
    std::int32_t askingCode_ = 0;
    // The window whose line runs, or ran last (empty: none): its questions are its own.
    std::string lineWindow_;
    // Set by Cancel and Stop, cleared by the next Start: every wait ends. Its copy for the
    // line's pauses, which read it without the lock.
    bool stopping_ = false;
    std::atomic<bool> stopped_{false};
    // The thread has registered the operations and takes jobs.
    bool ready_ = false;
    KVTCOMMON::ThreadRecord* thread_ = nullptr;
    std::string applicationName_;
    bool offline_ = false;
    // Test seam.
    KVTSCL::JobRunner runner_;
    JobKind jobKind_ = JobKind::Line;
    bool seamQuestion_ = false;
    ExecutorOutput output_;
};

SCLCommandExecutor& Executor() {
    static auto* executor = new SCLCommandExecutor();
    return *executor;
}

// Serialises the bridge calls and the executor's start and stop.
Common::Synchronization::BesideRouterMutex g_bridgeMutex;

// 64 random bits in hexadecimal, as random as the page's window numbers: no question's number
// tells another's. Empty without randomness.
std::string NewQuestionId() {
    unsigned char bytes[8];
    if (!Platform::Services::GetRandom().Fill(bytes, sizeof bytes)) return std::string();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char byte : bytes) {
        id += kDigits[byte >> 4];
        id += kDigits[byte & 0xF];
    }
    return id;
}

void SCLCommandExecutor::Run() {
    // Nothing when the library's start-up has registered the application's sets already.
    KVTCOMMON::RegisterApplicationOperations(applicationName_, offline_);
    std::unique_lock<ExecutorMutex> lock(mutex_);
    ready_ = true;
    changed_.notify_all();
    for (;;) {
        changed_.wait(lock, [this] { return jobWaiting_ || stopping_; });
        if (stopping_) break;
        jobWaiting_ = false;
        SetPhase(Phase::Running);
        const KVTSCL::JobRunner runner = runner_;
        const JobKind kind = jobKind_;
        const std::string text = runner ? g_cliCommandText : std::string();
        const std::int32_t code = g_cliAnswerCode;
        lock.unlock();
        int questionKind = 0;
        std::string question;
        g_cliSecretWantedAfterLine = false;
        const std::int32_t result =
            runner ? runner(kind, text, code, output_, questionKind, question) : RunCommandLine();
        lock.lock();
        g_cliCommandResult = result;
        if (g_cliSecretWantedAfterLine) secretWanted_ = true;
        // What was handed in (a line, an answer: perhaps a secret) leaves no bytes behind.
        Common::WipeText(g_cliCommandText);
        if (runner) {
            openId_ = question.empty() ? std::string() : NewQuestionId();
            seamQuestion_ = !openId_.empty();
            openKind_ = questionKind;
            g_cliStatus = questionKind;
            g_cliPromptText = question;
        }
        SetPhase(Phase::Idle);
        changed_.notify_all();
    }
    ready_ = false;
    SetPhase(Phase::Idle);
    changed_.notify_all();
}

// Waits, under the executor's lock, until the thread has taken what was handed in and has
// finished or asked a question; false when the executor stops meanwhile.
bool AwaitExecutor(SCLCommandExecutor& executor, std::unique_lock<ExecutorMutex>& lock,
                   const bool& handedIn) {
    executor.changed_.wait(lock, [&] { return !handedIn || executor.stopping_; });
    executor.changed_.wait(lock,
                           [&] { return executor.phase_ != Phase::Running || executor.stopping_; });
    return !executor.stopping_;
}

// Hands the open question an answer (code 0) or a refusal (an abort code) and waits; one declined
// already (its window's session ended) keeps that.
void AnswerQuestion(SCLCommandExecutor& executor, std::unique_lock<ExecutorMutex>& lock,
                    const std::string& answer, std::int32_t code) {
    if (!executor.answerWaiting_) {
        g_cliCommandText = answer;
        g_cliAnswerCode = code;
        executor.answerWaiting_ = true;
        executor.changed_.notify_all();
    }
    AwaitExecutor(executor, lock, executor.answerWaiting_);
}

// Hands the thread a job and waits; a line is window's.
void RunJob(SCLCommandExecutor& executor, std::unique_lock<ExecutorMutex>& lock, JobKind kind,
            const std::string& text, std::int32_t code, const std::string& window) {
    if (kind == JobKind::Line) {
        executor.lineWindow_ = window;
        executor.output_.BeginLine(window);
        g_cliLineWhereSecretWanted = executor.secretWanted_;
        executor.begunWhereSecretWanted_ = executor.secretWanted_;
        executor.secretWanted_ = LeavesSecretOut(text);
        if (executor.secretWanted_ && executor.echoedLeavingSecretOut_ > 0)
            --executor.echoedLeavingSecretOut_;
    }
    executor.jobKind_ = kind;
    g_cliCommandText = text;
    g_cliAnswerCode = code;
    executor.jobWaiting_ = true;
    executor.changed_.notify_all();
    AwaitExecutor(executor, lock, executor.jobWaiting_);
}

KVTSCL::ConsoleReply Bridge(JobKind kind, const std::string& text, std::int32_t code,
                            const std::string& questionId, const std::string& window,
                            Common::OutputStream& stream) {
    std::lock_guard<Common::Synchronization::BesideRouterMutex> bridge(g_bridgeMutex);
    KVTSCL::ConsoleReply reply;
    SCLCommandExecutor& executor = Executor();
    std::unique_lock<ExecutorMutex> lock(executor.mutex_);
    if (!executor.ready_ || executor.stopping_) {
        reply.returnCode = -1;
        reply.refusal = executor.stopping_ ? KVTSCL::ConsoleRefusal::Ending
                                           : KVTSCL::ConsoleRefusal::NotRunning;
        return reply;
    }
    // A command whose question timed out may still run: it ends, or asks again, first (what it
    // prints meanwhile is kept for the call that takes it).
    executor.changed_.wait(lock,
                           [&] { return executor.phase_ != Phase::Running || executor.stopping_; });
    if (kind != JobKind::Line && !executor.stopping_) {
        // Only the open question's own answer, from the window that asked it, goes on; anything
        // else changes nothing.
        const bool open = executor.runner_
                              ? executor.seamQuestion_
                              : executor.phase_ == Phase::Asking && executor.questionHandedOut_;
        if (!open || executor.openId_.empty() || questionId != executor.openId_ ||
            window != executor.lineWindow_)
            return KVTSCL::RefusedReply(open ? KVTSCL::ConsoleRefusal::OtherQuestion
                                             : KVTSCL::ConsoleRefusal::NoQuestion);
        reply.file = kind == JobKind::Answer && executor.openKind_ == kQuestionFile;
    }
    // A line typed while a question is open declines it first, and every later one; what its
    // command prints meanwhile is kept for its own window.
    if (kind == JobKind::Line && !executor.runner_)
        while (executor.phase_ == Phase::Asking && !executor.stopping_)
            AnswerQuestion(executor, lock, std::string(), kAbortUserDeclined);
    executor.output_.Attach(&stream, window);
    bool ran = false;
    if (executor.stopping_) {
        // Nothing more runs.
    } else if (executor.runner_ || kind == JobKind::Line) {
        RunJob(executor, lock, kind, text, code, window);
        ran = true;
    } else {
        AnswerQuestion(executor, lock, text, kind == JobKind::Answer ? 0 : code);
        ran = true;
    }
    executor.output_.Detach();
    // The end came while the call waited: whatever the line does from now on, this call's reply
    // says that kvt ended (the line itself is joined by the stop).
    if (executor.stopping_) {
        reply.returnCode = -1;
        reply.refusal = KVTSCL::ConsoleRefusal::Ending;
        return reply;
    }
    const bool asking = executor.runner_ ? executor.seamQuestion_ && ran
                                         : executor.phase_ == Phase::Asking && !executor.stopping_;
    reply.returnCode = g_cliCommandResult;
    if (asking) {
        // A question asked while no call waited goes out now.
        reply.status = g_cliStatus;
        reply.question = g_cliPromptText;
        reply.questionId = executor.openId_;
        if (!executor.runner_) reply.returnCode = executor.askingCode_;
        g_cliPromptText.clear();
        executor.questionHandedOut_ = true;
    } else if (ran) {
        reply.status = g_cliStatus;
    }
    return reply;
}

}  // namespace

bool IsQuestionOpen() {
    SCLCommandExecutor& executor = Executor();
    std::lock_guard<ExecutorMutex> lock(executor.mutex_);
    // An answer or a decline handed over counts at once, before the executor thread takes it up.
    return executor.phase_ == Phase::Asking && !executor.answerWaiting_;
}

bool PromptUser(std::int32_t kind, std::string& text, std::int32_t& answerCode) {
    SCLCommandExecutor& executor = Executor();
    std::unique_lock<ExecutorMutex> lock(executor.mutex_);
    answerCode = kAbortUserDeclined;
    if (executor.stopping_) return false;
    // A question whose number could be guessed is not asked: declined.
    std::string id = NewQuestionId();
    if (id.empty()) return false;
    g_cliPromptText = text;
    g_cliStatus = kind;
    executor.openId_ = std::move(id);
    executor.openKind_ = kind;
    executor.askingCode_ = g_cliErrorCode;
    executor.questionHandedOut_ = false;
    executor.answerWaiting_ = false;
    executor.SetPhase(Phase::Asking);
    // A password or a recovery answer: declined, the next line may be it.
    if (kind == kQuestionPassword || kind == kQuestionText) executor.secretWanted_ = true;
    executor.changed_.notify_all();
    Platform::Clock& clock = Platform::Services::GetClock();
    const auto asked = clock.SteadyNow();
    {
        // A page write refused meanwhile for a controller the line holds says that this question
        // holds it.
        const KVTCOMMON::ControllerHold::AskingUser waiting;
        while (!executor.answerWaiting_ && !executor.stopping_) {
            executor.changed_.wait_for(lock, std::chrono::milliseconds(200));
            if (!executor.answerWaiting_ && clock.SteadyNow() - asked >= kQuestionTimeout) break;
        }
    }
    const bool answered = executor.answerWaiting_;
    if (answered) {
        answerCode = g_cliAnswerCode;
        if (answerCode == 0) text.swap(g_cliCommandText);
        if (answerCode == 0) executor.secretWanted_ = false;
    }
    Common::WipeText(g_cliCommandText);
    g_cliPromptText.clear();
    executor.answerWaiting_ = false;
    executor.questionHandedOut_ = false;
    executor.openId_.clear();
    executor.SetPhase(Phase::Running);
    executor.changed_.notify_all();
    const bool yes = answered && answerCode == 0 && !executor.stopping_;
    lock.unlock();
    // Kept for the window, which reads it when it comes back.
    if (answered && answerCode == kAbortSessionEnded)
        CLIPrinter(g_cliOutputStream, true)
            .PrintLine("\n" + WrapText(LookupText(STR_CLI_QUESTION_SESSION_ENDED), std::string(),
                                       kMessageWidth));
    return yes;
}

bool PauseLine(std::uint32_t milliseconds) {
    constexpr std::uint32_t kSliceMs = 250;
    const SCLCommandExecutor& executor = Executor();
    Platform::Clock& clock = Platform::Services::GetClock();
    for (std::uint32_t left = milliseconds;;) {
        if (executor.stopped_) return false;
        if (left == 0) return true;
        const std::uint32_t slice = std::min(left, kSliceMs);
        clock.SleepMilliseconds(slice);
        left -= slice;
    }
}

}  // namespace KVTSCL_PRIVATE

namespace KVTSCL {

ConsoleReply RefusedReply(ConsoleRefusal why) {
    ConsoleReply reply;
    reply.returnCode = 1;
    reply.status = KVTSCL_PRIVATE::kStatusError;
    reply.refusal = why;
    return reply;
}

bool StartCommandExecutor(const std::string& applicationName, bool offline) {
    std::lock_guard<Common::Synchronization::BesideRouterMutex> bridge(
        KVTSCL_PRIVATE::g_bridgeMutex);
    KVTSCL_PRIVATE::SCLCommandExecutor& executor = KVTSCL_PRIVATE::Executor();
    std::unique_lock<KVTSCL_PRIVATE::ExecutorMutex> lock(executor.mutex_);
    if (executor.thread_ != nullptr) return true;
    executor.applicationName_ = applicationName;
    executor.offline_ = offline;
    executor.stopping_ = false;
    executor.stopped_ = false;
    executor.jobWaiting_ = false;
    executor.answerWaiting_ = false;
    executor.seamQuestion_ = false;
    executor.openId_.clear();
    executor.lineWindow_.clear();
    executor.SetPhase(KVTSCL_PRIVATE::Phase::Idle);
    KVTSCL_PRIVATE::g_cliOfflineMode = offline;
    KVTSCL_PRIVATE::g_cliExitOnError = false;
    KVTSCL_PRIVATE::g_cliOutputStream = &executor.output_;
    lock.unlock();
    executor.thread_ = KVTCOMMON::StartThread(&executor);
    lock.lock();
    executor.changed_.wait(lock, [&] { return executor.ready_; });
    return true;
}

void CancelCommandExecutor() {
    KVTSCL_PRIVATE::SCLCommandExecutor& executor = KVTSCL_PRIVATE::Executor();
    std::lock_guard<KVTSCL_PRIVATE::ExecutorMutex> lock(executor.mutex_);
    executor.stopping_ = true;
    executor.stopped_ = true;
    executor.changed_.notify_all();
}

void StopCommandExecutor() {
    KVTSCL_PRIVATE::SCLCommandExecutor& executor = KVTSCL_PRIVATE::Executor();
    CancelCommandExecutor();
    KVTCOMMON::ThreadRecord* thread = nullptr;
    {
        std::lock_guard<KVTSCL_PRIVATE::ExecutorMutex> lock(executor.mutex_);
        thread = executor.thread_;
    }
    // A bridge call that waited returns now; the next ones see the stop.
    std::lock_guard<Common::Synchronization::BesideRouterMutex> bridge(
        KVTSCL_PRIVATE::g_bridgeMutex);
    KVTCOMMON::ReleaseThreadRecord(thread);
    std::lock_guard<KVTSCL_PRIVATE::ExecutorMutex> lock(executor.mutex_);
    executor.thread_ = nullptr;
}

bool IsCommandExecutorRunning() {
    KVTSCL_PRIVATE::SCLCommandExecutor& executor = KVTSCL_PRIVATE::Executor();
    std::lock_guard<KVTSCL_PRIVATE::ExecutorMutex> lock(executor.mutex_);
    return executor.ready_ && !executor.stopping_;
}

bool IsCommandLineRunning() {
    return KVTSCL_PRIVATE::Executor().lineRunning_;
}

void SetJobRunner(JobRunner runner) {
    KVTSCL_PRIVATE::SCLCommandExecutor& executor = KVTSCL_PRIVATE::Executor();
    std::lock_guard<KVTSCL_PRIVATE::ExecutorMutex> lock(executor.mutex_);
    executor.runner_ = std::move(runner);
    executor.seamQuestion_ = false;
    executor.openId_.clear();
}

ConsoleReply BeginCLICommand(const std::string& line, Common::OutputStream& stream,
                             const std::string& window) {
    return KVTSCL_PRIVATE::Bridge(KVTSCL::JobKind::Line, line, 0, std::string(), window, stream);
}

ConsoleReply ContinueCLICommand(const std::string& answer, const std::string& questionId,
                                Common::OutputStream& stream, const std::string& window) {
    return KVTSCL_PRIVATE::Bridge(KVTSCL::JobKind::Answer, answer, 0, questionId, window, stream);
}

ConsoleReply AbortCLICommand(int code, const std::string& questionId, Common::OutputStream& stream,
                             const std::string& window) {
    return KVTSCL_PRIVATE::Bridge(KVTSCL::JobKind::Abort, std::string(), code, questionId, window,
                                  stream);
}

void ConsoleSessionChanged(const std::string& owner) {
    KVTSCL_PRIVATE::SCLCommandExecutor& executor = KVTSCL_PRIVATE::Executor();
    std::lock_guard<KVTSCL_PRIVATE::ExecutorMutex> lock(executor.mutex_);
    if (executor.lineWindow_ == owner) return;
    // What another window's lines wanted is not this one's to type.
    executor.secretWanted_ = false;
    executor.echoedLeavingSecretOut_ = 0;
    executor.begunWhereSecretWanted_ = false;
    if (executor.runner_) {
        executor.seamQuestion_ = false;
        executor.openId_.clear();
        return;
    }
    // Declined at once, without waiting for the command: its number answers nothing from now on.
    if (executor.phase_ != KVTSCL_PRIVATE::Phase::Asking || executor.answerWaiting_) return;
    Common::WipeText(KVTSCL_PRIVATE::g_cliCommandText);
    KVTSCL_PRIVATE::g_cliAnswerCode = KVTSCL_PRIVATE::kAbortSessionEnded;
    executor.answerWaiting_ = true;
    executor.questionHandedOut_ = false;
    executor.openId_.clear();
    executor.changed_.notify_all();
}

std::string ConsoleEcho(const std::string& line, EchoMoment moment) {
    // A line too long to run is not read for its words: any of it may be a secret.
    if (line.size() > KVTSCL_PRIVATE::kMaxLineLength) return "********";
    KVTSCL_PRIVATE::SCLCommandExecutor& executor = KVTSCL_PRIVATE::Executor();
    const bool leavesOut = KVTSCL_PRIVATE::LeavesSecretOut(line);
    bool wanted = false;
    {
        std::lock_guard<KVTSCL_PRIVATE::ExecutorMutex> lock(executor.mutex_);
        std::size_t echoed = executor.echoedLeavingSecretOut_;
        // The line's own echo as it was typed is among those counted: it comes not before itself.
        if (moment == EchoMoment::Begun && leavesOut && echoed > 0) --echoed;
        wanted = executor.secretWanted_ || echoed > 0 ||
                 (moment == EchoMoment::Typed && executor.begunWhereSecretWanted_);
        if (moment == EchoMoment::Typed && leavesOut) ++executor.echoedLeavingSecretOut_;
    }
    // Typed where a secret is wanted, a line that opens with no word of the engine's may be the
    // secret alone: it shows as one (and does not run, CommandRun.h).
    if (wanted && KVTSCL_PRIVATE::MayBeSecretAlone(line)) return "********";
    return KVTSCL_PRIVATE::MaskSecretValues(line);
}

}  // namespace KVTSCL
