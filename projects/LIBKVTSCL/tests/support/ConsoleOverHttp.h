// kvt_test::ConsoleOverHttp: the command line as a user reaches it, for golden transcripts.
//
// Construct it in a fresh process (kvt::test::InFreshProcess): it installs a simulated machine
// (sim/configs/default.json, or a configuration file given, below the repository unless its path
// is absolute, changed by prepare when one is given
// before anything reads it) with every service it provides, a
// clock that never moves, in-memory named locks and an administrator identity on the host
// kTestHostName (services, when given, may replace any of them before they are installed);
// starts the library
// as kvt starts it (KVTCLIENT::Initialize "kvt" over a copy of htmlroot's string tables, which
// starts the command-line executor) and a KVTCLIENT::Server on loopback. The destructor shuts
// both down.
//
// Type(line) POSTs BeginCLICommand as the console page does (its value encoding, token and
// headers, and the window's "WN" once UseWindow named one); a question in the reply (ParamOut)
// is answered with the next scripted answer through ContinueCLICommand, or declined through
// AbortCLICommand when none is left (which fails the test), each carrying the question's number
// back as "QID". The transcript gets, per request:
//   > line                              (the line as the reply's "Echo" gives it, secret values
//                                        as ********; for an answer the answer, all ******** for
//                                        a password question)
//   the decoded OutputBuffer (its characters as UTF-8; a file's bytes as they are)
//   [Result r ReturnCode c ParamOut p]  (and " RequestError key" for a refused request)
// Send(command, value, echo, questionId) sends one console request (BeginCLICommand,
// ContinueCLICommand, AbortCLICommand) without answering its question and records it the same
// way; an answer or abort carries questionId, by default the number of the last question a
// reply handed out.
// UseWindow(window) makes the console requests carry "WN" = window (empty: none, as a script
// holding only the token sends them); ClaimSession(window) opens the session for that window as
// its page does (StartApplication, then ValidateSession) and answers whether it got it.
// ExpectTranscript(name) compares it with golden/console/<name>.txt below the module's tests
// (KVT_UPDATE_GOLDEN=1 rewrites it).
//
// Request(command, values) sends any page command and answers the reply's body (RequestNamed the
// same with named values); each may come from a thread of its own, beside a line that Type or
// Send runs on another. Machine() is the
// simulator (faults, command log); Clock() and NamedLocks() the platform's clock (moved only by
// Advance) and named locks (another process's hold taken with TryAcquire).
// Occurrences(text, part) counts part in a transcript.
// ExpectSecretNowhere(text) fails when text occurs, in any letter case, in the transcript, the
// debug log (every category), the application log (every level) or the simulator's command log;
// ExpectSecretsNowhere the same for each of several texts.
//
// Thread-safety: one test thread, but for Request and RequestNamed (above).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Platform {
class FakeClock;
class MemoryNamedLock;
struct ServiceSet;
}  // namespace Platform

namespace sim {
class Machine;
struct Hardware;
}  // namespace sim

namespace kvt_test {

// The computer's name the fixture's identity answers (the master-key information shows it).
inline constexpr char kTestHostName[] = "kvt-test-host.example";

// The machine the console fixture starts on unless told otherwise.
inline constexpr char kDefaultMachine[] = "sim/configs/default.json";

class ConsoleOverHttp {
public:
    // The question kind of a password prompt: its answer is never shown.
    static constexpr int kPasswordQuestion = 8;
    // The question kind that asks for a file: its answer's output is the file.
    static constexpr int kFileQuestion = 5;

    // configuration: a machine file below the repository root.
    // offline: the library starts for the offline environment (KVTCLIENT::Initialize's flag).
    explicit ConsoleOverHttp(const std::string& configuration = kDefaultMachine,
                             const std::function<void(sim::Hardware&)>& prepare = nullptr,
                             bool offline = false,
                             const std::function<void(Platform::ServiceSet&)>& services = nullptr);
    ~ConsoleOverHttp();
    ConsoleOverHttp(const ConsoleOverHttp&) = delete;
    ConsoleOverHttp& operator=(const ConsoleOverHttp&) = delete;

    // Queues answers to the questions the next lines ask, in order.
    void Answer(const std::string& answer) { answers_.push_back(answer); }
    // Runs the line; the last reply's ReturnCode.
    int Type(const std::string& line);
    const std::string& Transcript() const { return transcript_; }
    void ExpectTranscript(const std::string& name) const;

    std::string Request(const std::string& command, const std::vector<std::string>& values);
    // Any page command with named values (PN<k>/PV<k>; an empty name sends PV<k> alone).
    std::string RequestNamed(const std::string& command,
                             const std::vector<std::pair<std::string, std::string>>& pairs);

    // One console request as the page sends it, its reply recorded under "> echo" like Type's.
    struct Reply {
        int result = 0;
        int returnCode = 0;
        std::string output;
        std::string question;
        std::string questionId;
        int requestStatus = 0;
        std::string requestError;
        // The reply's body as sent.
        std::string body;
    };
    // Stands for the number of the last question a reply handed out.
    static constexpr char kLastQuestion[] = "(last)";
    Reply Send(const std::string& command, const std::string& value, const std::string& echo,
               const std::string& questionId = kLastQuestion);
    void UseWindow(const std::string& window) { window_ = window; }
    bool ClaimSession(const std::string& window);
    sim::Machine& Machine();
    // The platform clock and named locks the library runs with.
    Platform::FakeClock& Clock();
    Platform::MemoryNamedLock& NamedLocks();
    void ExpectSecretNowhere(const std::string& secret) const;
    void ExpectSecretsNowhere(const std::vector<std::string>& secrets) const;

    // A value as the console page's encodeValue writes it.
    static std::string EncodeValue(const std::string& text);

private:
    Reply Console(const std::string& command, const std::string& value,
                  const std::string& questionId);
    void Record(const std::string& echo, const Reply& reply);

    struct State;
    std::unique_ptr<State> state_;
    std::vector<std::string> answers_;
    std::string transcript_;
    std::string window_;
    // The last question a reply handed out: its number and kind.
    std::string questionId_;
    int questionKind_ = 0;
};

// The times part occurs in text (a transcript), overlapping occurrences counted.
inline std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace kvt_test
