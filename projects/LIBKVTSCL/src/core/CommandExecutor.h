// The command-line executor: the one worker thread that runs the browser console's command lines,
// one at a time, and the bridge through which the web server's console commands reach it.
//
// StartCommandExecutor configures it (application name, g_cliOfflineMode), clears the
// exitonerror flag, starts its thread and waits until the thread has registered the
// application's operations (nothing new when the library's start-up has done so).
// StopCommandExecutor stops it: the stop wakes every wait (a pending question is declined, a
// waiting bridge call returns) and stays set until the next start, so the thread ends after the
// command it runs and the join returns.
//
// The bridge (namespace KVTSCL), one call at a time (the calls serialise themselves, without the
// web server's request lock). Each names the window it comes from (empty: none, a script holding
// only the token) and answers a ConsoleReply:
// - BeginCLICommand(line, stream, window): declines a question still open first (what its command
//   prints then goes into this call's stream when window typed that line), then runs the line
//   (RunCommandLine) as window's and returns when the command ends (status 0-4) or asks a question
//   (status = its kind 5-8, question = its text, questionId its number).
// - ContinueCLICommand(answer, questionId, stream, window): the answer to the open question; the
//   command goes on as above.
// - AbortCLICommand(code, questionId, stream, window): declines the open question with an abort
//   code (1-6); the command goes on as above.
// A question belongs to the window whose line asked it. Its number is 64 random bits in
// hexadecimal (a question that cannot have one is declined at once). An answer or abort while no
// question is open (or the open one has not gone out yet) is refused (NoQuestion), one whose
// questionId is not the open question's, or that comes from another window, too (OtherQuestion):
// it runs nothing, leaves the open question open and its command's output for the next call, and
// answers ReturnCode 1, status 3.
// ConsoleSessionChanged(owner): the session belongs to owner now (empty: to no window, as after
// its owner's page went away); an open question another window's line asked is declined at once
// (abort code kAbortSessionEnded, without waiting for its command), its number answers nothing,
// and the command says so in what it prints, which is kept for its window's next call.
// returnCode ("ReturnCode"): the result of the command that ended in the call; while a question
// is open, the error code of its command so far (0 unless the line failed before asking). stream
// gets what the command printed during the call (and anything printed while no call waited, when
// the call is of the window whose line printed it; another window's call drops it);
// status and question fill "Result" and "ParamOut" (a question is handed out once, with its
// number, never empty). file: the call continued a file question (kind 5), so the output is the
// file's content.
// Every call answers -1 at once (NotRunning), with status 0 and no question, when the executor
// does not run.
//
// The prompt hand-over (PromptUser, on the executor's thread): the question is handed to the
// waiting bridge call, and the command waits for the browser's answer. It comes back with answer
// code 0 and the answer's text (Continue), an abort code (Abort, or a Begin: 1; the session of its
// window ended: kAbortSessionEnded), or unanswered (the executor stops: false; kQuestionTimeout on
// the platform clock passes: declined, code 1).
// While a question is open no stream is attached: the answering call's stream takes the output.
//
// Test seam: SetJobRunner replaces the command run by a job (a line, an answer or an abort code),
// run on the executor's thread; a question the job leaves (a text) gets a number
// and is answered by the next Continue or Abort with that number, which run the job again (a
// session change forgets it). Null: the command run.
//
// The entry points (namespace KVTSCL) are the web server's and the tests'; the hand-over and the
// question state (namespace KVTSCL_PRIVATE) the command run's.
//
// Thread-safety: Start and Stop on the host's thread; the bridge and ConsoleSessionChanged from any
// request thread (ConsoleSessionChanged waits for nothing).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/Streams.h"

namespace KVTSCL_PRIVATE {

// Status codes ("Result").
inline constexpr std::int32_t kStatusDone = 0;
inline constexpr std::int32_t kStatusDiagnostics = 1;
inline constexpr std::int32_t kStatusExit = 2;
inline constexpr std::int32_t kStatusError = 3;
inline constexpr std::int32_t kStatusErrorExit = 4;
// Question kinds (the status while a question is open).
inline constexpr std::int32_t kQuestionFile = 5;
inline constexpr std::int32_t kQuestionYesNo = 6;
inline constexpr std::int32_t kQuestionText = 7;
inline constexpr std::int32_t kQuestionPassword = 8;
// Abort codes (1-6 the browser's abort words).
inline constexpr std::int32_t kAbortUserDeclined = 1;
// The session of the window that asked ended.
inline constexpr std::int32_t kAbortSessionEnded = 7;

// An open question is declined once this long has passed on the platform clock.
inline constexpr std::chrono::minutes kQuestionTimeout{15};

// A question is open: asked and neither answered nor declined yet.
bool IsQuestionOpen();

// The hand-over of a question of kind (5-8); text: in the question, out the answer (unchanged
// unless answered). True when the browser continued (answerCode 0) and the executor runs on.
bool PromptUser(std::int32_t kind, std::string& text, std::int32_t& answerCode);

}  // namespace KVTSCL_PRIVATE

namespace KVTSCL {

// True when the executor runs afterwards (also when it ran already).
bool StartCommandExecutor(const std::string& applicationName, bool offline);
void StopCommandExecutor();
bool IsCommandExecutorRunning();

// What a job carries: a command line, the answer to a question or an abort code.
enum class JobKind { Line, Answer, Abort };
using JobRunner =
    std::function<int(JobKind kind, const std::string& text, int code, Common::OutputStream& stream,
                      int& questionKind, std::string& question)>;
void SetJobRunner(JobRunner runner);

// Why a console request ran nothing (OtherWindow: the web server's, for a window that does not
// hold the session).
enum class ConsoleRefusal { None, NotRunning, NoQuestion, OtherQuestion, OtherWindow };

struct ConsoleReply {
    int returnCode = 0;
    int status = 0;
    std::string question;
    std::string questionId;
    bool file = false;
    ConsoleRefusal refusal = ConsoleRefusal::None;
};

// The answer to a request refused for why (not NotRunning): ReturnCode 1, status 3, nothing else.
ConsoleReply RefusedReply(ConsoleRefusal why);

ConsoleReply BeginCLICommand(const std::string& line, Common::OutputStream& stream,
                             const std::string& window = std::string());
ConsoleReply ContinueCLICommand(const std::string& answer, const std::string& questionId,
                                Common::OutputStream& stream,
                                const std::string& window = std::string());
ConsoleReply AbortCLICommand(int code, const std::string& questionId, Common::OutputStream& stream,
                             const std::string& window = std::string());
void ConsoleSessionChanged(const std::string& owner);

// The line as the console page may show it in its transcript: every value the user meant as a
// secret masked, however its name was written (MaskSecretValues, Vocabulary.h), as the engine
// masks its own echoes and errors.
std::string ConsoleEcho(const std::string& line);

}  // namespace KVTSCL
