// The command-line executor: the one worker thread that runs the browser console's lines one at
// a time, and the bridge through which the web server reaches it (namespace KVTSCL; the hand-over
// and question state in KVTSCL_PRIVATE are the command run's). Start configures it and waits
// until the thread registered the operations; Cancel wakes every wait (a pending question is
// declined) and stays set until the next start, so the thread ends after its command; Stop
// cancels and joins the thread.
// SetJobRunner is the tests' seam: a job in place of the command run, its questions numbered and
// answered as the command's are.
// Thread-safety: Start, Cancel and Stop on the host's thread; the bridge and ConsoleSessionChanged
// from any request thread (ConsoleSessionChanged waits for nothing).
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

// The hand-over of a question of kind (5-8), on the executor's thread: the question goes to the
// waiting bridge call and the command waits; text: in the question, out the answer (unchanged
// unless answered). True when the browser continued (answerCode 0); declined gives its abort
// code (a Begin: 1, the window's session ended: kAbortSessionEnded); false when the executor
// stops; kQuestionTimeout on the platform clock declines it with code 1. While a question is
// open no stream is attached: the answering call's stream takes the output.
bool PromptUser(std::int32_t kind, std::string& text, std::int32_t& answerCode);

// A line's pause of milliseconds on the platform clock, cut short when the executor stops (the
// process ends); false then, and at once once it stopped.
bool PauseLine(std::uint32_t milliseconds);

}  // namespace KVTSCL_PRIVATE

namespace KVTSCL {

// True when the executor runs afterwards (also when it ran already).
bool StartCommandExecutor(const std::string& applicationName, bool offline);
// The stop without the wait: every wait ends, the bridge calls waiting for a line answer Ending,
// the line goes on to its end (PauseLine and PromptUser end at once). Stop also joins the thread.
void CancelCommandExecutor();
void StopCommandExecutor();
bool IsCommandExecutorRunning();
// A line (or a job) runs on the executor's thread now, asking nothing; never waits.
bool IsCommandLineRunning();

// What a job carries: a command line, the answer to a question or an abort code.
enum class JobKind { Line, Answer, Abort };
using JobRunner =
    std::function<int(JobKind kind, const std::string& text, int code, Common::OutputStream& stream,
                      int& questionKind, std::string& question)>;
void SetJobRunner(JobRunner runner);

// Why a console request ran nothing (OtherWindow: the web server's, for a window that does not
// hold the session; Ending: the executor stopped, before the call or while it waited).
enum class ConsoleRefusal { None, NotRunning, NoQuestion, OtherQuestion, OtherWindow, Ending };

// What a bridge call answers. returnCode ("ReturnCode"): the result of the command that ended in
// the call, or while a question is open its command's error code so far. status ("Result"): a
// kStatus* code, or the open question's kQuestion* kind with question ("ParamOut", handed out
// once, never empty) and questionId (64 random bits in hexadecimal). file: the call continued a
// file question, so the output is the file's content.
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

// The bridge, one call at a time (the calls serialise themselves, without the server's request
// lock); window names the caller (empty: none, a script holding only the token). Begin declines a
// question still open, runs the line as window's and returns when it ends or asks. Continue and
// Abort (code 1-6) answer the open question, which belongs to the window whose line asked it:
// with none open (NoQuestion), another questionId or another window (OtherQuestion) the call runs
// nothing, leaves the question and its output for later and answers RefusedReply. stream gets
// what the command printed during the call, and what it printed while no call waited when the
// line was this window's (another window's call drops it). Every call answers -1 at once
// (NotRunning), status 0, when the executor does not run, and -1 (Ending) once it was stopped.
ConsoleReply BeginCLICommand(const std::string& line, Common::OutputStream& stream,
                             const std::string& window = std::string());
ConsoleReply ContinueCLICommand(const std::string& answer, const std::string& questionId,
                                Common::OutputStream& stream,
                                const std::string& window = std::string());
ConsoleReply AbortCLICommand(int code, const std::string& questionId, Common::OutputStream& stream,
                             const std::string& window = std::string());
// The session belongs to owner now (empty: to no window). An open question another window's line
// asked is declined at once (kAbortSessionEnded, without waiting for its command), its number
// answers nothing, and what the command prints about it is kept for its window's next call.
void ConsoleSessionChanged(const std::string& owner);

// The line as the console page may show it in its transcript: every value the user meant as a
// secret masked, however its name was written (MaskSecretValues, Vocabulary.h), as the engine
// masks its own echoes and errors; a line too long to run (kMaxLineLength) masked whole, and so
// is one typed where a secret is wanted (asked for, or left out of a line before it) that opens
// with no word of the engine's. Typed: the echo the page asks for as the line is typed, before
// its BeginCLICommand (a line queued behind it is judged by it); Begun: the begin's own.
enum class EchoMoment { Typed, Begun };
std::string ConsoleEcho(const std::string& line, EchoMoment moment);

}  // namespace KVTSCL
