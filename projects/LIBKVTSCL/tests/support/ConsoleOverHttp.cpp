/*
 * Runs the library and its HTTP server inside the test process over a simulated machine, and
 * drives the console through real POST requests on the loopback interface. The constructor
 * installs the platform services before it starts the library, then starts the server and keeps
 * the port and token that each request needs. A typed line passes through Console, RequestNamed
 * and Post; the reply's members are picked out of the JSON text and added to a transcript. The id
 * and kind of the last question are carried from one reply to the next request. Log sinks collect
 * what the library writes meanwhile, so the secret checks can search it along with the transcript
 * and the command log.
 */
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/MainLane.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/src/httpcommunicationserver/Server.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Identity.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "platform/src/Sockets.h"
#include "sim/src/Machine.h"
#include "tests/support/Golden.h"

namespace kvt_test {

// What a log writes, kept whole; logs write from any thread.
class ConsoleKeptText : public Common::OutputStream {
public:
    void Write(const char* data, const std::uint64_t& length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.append(data, static_cast<std::size_t>(length));
    }
    // Returns a copy taken under the lock, so the caller can search it while other threads go on
    // writing.
    std::string Text() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

namespace {

// Gives -1 for a character that is no hex digit; MemberOf raises that to 0, so a bad digit counts
// as zero.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends one code point as one to four bytes, the lead byte telling how many follow. For example
// 0xE9 is below 0x800 and becomes 0xC3 0xA9: the top bits (3) go into the lead byte and the low
// six (0x29) into the next.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The value of a member of a JSON reply: a number, or a text whose \uXXXX escapes give back its
// characters as UTF-8 (a surrogate pair one character), or with bytes the bytes the server
// escaped one by one (a file). Empty when the member is missing.
std::string MemberOf(const std::string& reply, const std::string& name, bool bytes = false) {
    // Takes the first place where the quoted name is followed by a colon with one blank on each
    // side. This is a text search, not a JSON parse: the same member written with other spacing
    // would read as missing.
    const std::string head = "\"" + name + "\" : ";
    const std::size_t at = reply.find(head);
    if (at == std::string::npos) return std::string();
    std::size_t i = at + head.size();
    std::string value;
    // A value that does not open with a quote runs to the next comma or closing brace.
    if (i >= reply.size() || reply[i] != '"') {
        while (i < reply.size() && reply[i] != ',' && reply[i] != '}') value += reply[i++];
        return value;
    }
    std::uint32_t high = 0;  // a high surrogate waiting for its low half
    for (++i; i < reply.size() && reply[i] != '"'; ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (reply[i] != '\\' || i + 1 >= reply.size()) {
            value += reply[i];
            continue;
        }
        const char escaped = reply[++i];
        if (escaped == 'u' && i + 4 < reply.size()) {
            std::uint32_t code = 0;
            for (int k = 1; k <= 4; ++k)
                code = code * 16 + static_cast<std::uint32_t>(std::max(0, HexValue(reply[i + k])));
            // Moves to the last of the four digits; the loop's own step then passes it.
            i += 4;
            if (bytes) {
                value += static_cast<char>(code);
            } else if (code >= 0xD800 && code < 0xDC00) {
                high = code;
            } else if (code >= 0xDC00 && code < 0xE000 && high != 0) {
                // Each half carries ten bits above 0x10000. For D83D followed by DE00 that is
                // 0x10000 + 0xF400 + 0x200 = 0x1F600.
                AppendUtf8(value, 0x10000 + ((high - 0xD800) << 10) + (code - 0xDC00));
                high = 0;
            } else {
                AppendUtf8(value, code);
            }
        } else {
            // Outside these three letters the escaped character stands for itself, as a quote or a
            // backslash does.
            value += escaped == 'n'   ? '\n'
                     : escaped == 'r' ? '\r'
                     : escaped == 't' ? '\t'
                                      : escaped;
        }
    }
    return value;
}

}  // namespace

// The installed services point at the clock, lock and identity held here, so this object must
// outlive the running library; the destructor shuts the library down in its body, before the state
// goes.
struct ConsoleOverHttp::State {
    Platform::FakeClock clock;
    Platform::MemoryNamedLock namedLock;
    Platform::MemoryIdentity identity;
    std::unique_ptr<sim::Machine> machine;
    std::string base;
    std::unique_ptr<KVTCLIENT::Server> server;
    std::uint16_t port = 0;
    std::string token;
    // The lane faults counted before the fixture started: none may come while it runs.
    std::uint64_t laneFaults = 0;
    Common::shared_ptr<ConsoleKeptText> debugLog{new ConsoleKeptText()};
    Common::shared_ptr<ConsoleKeptText> applicationLog{new ConsoleKeptText()};

    // The body of the reply to a POST of body to path; empty when the exchange failed.
    std::string Post(const std::string& path, const std::string& body) {
        const int socket = Platform::ConnectTcp("127.0.0.1", port, true);
        // The failure is recorded without ending the test, so callers go on with an empty reply:
        // its text members read as empty and its numbers as 0.
        if (socket < 0) {
            ADD_FAILURE() << "no connection to the server";
            return std::string();
        }
        // Content-Length counts the bytes of the encoded body. With "Connection: close" the end of
        // the reply is the server closing the connection, so the loop below need not work out the
        // reply's length.
        const std::string request =
            "POST /" + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nX-KVT-Token: " + token +
            "\r\nContent-Type: text/plain;charset=UTF-8\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        std::string bytes;
        if (Platform::SendAll(socket, request.data(), request.size())) {
            char buffer[65536];
            // The time limit applies to each wait for more data, not to the whole reply, so a long
            // answer that keeps arriving is read to its end.
            while (Platform::WaitForReadable(socket, 30000) == Platform::WaitResult::Ready) {
                const long n = Platform::ReceiveBytes(socket, buffer, sizeof buffer);
                if (n <= 0) break;
                bytes.append(buffer, static_cast<std::size_t>(n));
            }
        }
        Platform::CloseSocket(socket);
        // An empty or cut-off reply fails this check as well, since it lacks the status line or
        // the blank line that ends the headers.
        const std::size_t headerEnd = bytes.find("\r\n\r\n");
        if (bytes.compare(0, 12, "HTTP/1.1 200") != 0 || headerEnd == std::string::npos) {
            ADD_FAILURE() << "POST /" << path << " answered: " << bytes.substr(0, 200);
            return std::string();
        }
        return bytes.substr(headerEnd + 4);
    }
};

// Each failed step records a failure and returns, leaving the later members of the state unset;
// the destructor therefore checks what was reached before it takes anything down.
ConsoleOverHttp::ConsoleOverHttp(const std::string& configuration,
                                 const std::function<void(sim::Hardware&)>& prepare, bool offline,
                                 const std::function<void(Platform::ServiceSet&)>& adjust)
    : state_(new State()) {
    State& s = *state_;
    // The count belongs to the process and may not be zero here, so the destructor compares
    // against this starting value.
    s.laneFaults = Common::MainLaneFaults();
    ::unsetenv("KVT_PLATFORM");
    // A path that starts with a slash is used as given; any other is taken from KVT_ROOT_DIR.
    sim::LoadResult loaded = sim::Machine::FromFile(
        configuration.starts_with("/") ? configuration
                                       : std::string(KVT_ROOT_DIR) + "/" + configuration);
    if (!loaded.ok()) {
        ADD_FAILURE() << configuration << ": " << loaded.error;
        return;
    }
    s.machine = std::move(loaded.machine);
    // The machine is changed before the services are installed, so the library's first read
    // already sees what prepare set up.
    if (prepare) s.machine->Modify(prepare);
    // Starts from the simulated machine's services and replaces only the clock, the named lock and
    // the identity with ones the fixture holds.
    Platform::ServiceSet services = s.machine->Services();
    services.clock = &s.clock;
    services.namedLock = &s.namedLock;
    s.identity.SetAdministrator(true);
    s.identity.SetHostName(kTestHostName);
    services.identity = &s.identity;
    // Runs after the fixture's own replacements, so a test can override any of them, and before
    // the set is installed.
    if (adjust) adjust(services);
    Platform::Services::Install(services);

    // Both logs are attached before the library starts, so that what it writes while starting is
    // searched for secrets too.
    Common::DebugLog::AddSink(~0, s.debugLog);
    KVTCOMMON::Logger::AddOutputStream(s.applicationLog);
    KVTCOMMON::Logger::SetLevel(KVTCOMMON::Logger::DumpLevel);

    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kvt-console-XXXXXX";
    s.base = ::mkdtemp(pattern);
    // This also makes the HTML folder, which must exist before the link to the string tables can
    // be placed in it.
    std::filesystem::create_directories(s.base + "/HTML/KVT1");
    // The library only reads the string tables: the shipped folder serves in place of a copy.
    std::filesystem::create_directory_symlink(std::string(KVT_ROOT_DIR) + "/htmlroot/strings",
                                              s.base + "/HTML/strings");
    if (!KVTCLIENT::Initialize("kvt", (s.base + "/HTML/KVT1").c_str(), nullptr, offline, "en",
                               nullptr, false)) {
        ADD_FAILURE() << "the library did not start: " << KVTCLIENT::GetInitializeError();
        return;
    }
    // Made only after the library has started: a server in the state tells the destructor that
    // there is a library to uninitialize.
    s.server = std::make_unique<KVTCLIENT::Server>(0, "", "kvt");
    char address[32] = {};
    char token[64] = {};
    if (!s.server->Listen(address, sizeof address) ||
        !KVTCLIENT::GetAccessToken(token, sizeof token)) {
        ADD_FAILURE() << "the server does not listen";
        return;
    }
    const std::string text = address;
    // The port follows the last colon, so an address ending in ":8080" gives 8080; colons earlier
    // in the text do not matter, and stoi stops at the first character that is no digit.
    s.port = static_cast<std::uint16_t>(std::stoi(text.substr(text.rfind(':') + 1)));
    s.token = token;
}

ConsoleOverHttp::~ConsoleOverHttp() {
    State& s = *state_;
    EXPECT_EQ(s.laneFaults, Common::MainLaneFaults())
        << "a request beside the main lane reached the browser layer or a device tree";
    // The server stops and is destroyed before the library it serves is uninitialized.
    if (s.server) {
        s.server->Shutdown();
        s.server.reset();
        KVTCLIENT::Uninitialize();
    }
    // Removed last, as the library was started on this folder. The link to the string tables is
    // deleted as a link, so the shipped folder behind it stays. The name is empty when the
    // configuration did not load.
    if (!s.base.empty()) std::filesystem::remove_all(s.base);
}

// Escapes the listed punctuation, the blank and the tab, and passes every other byte through,
// including those of UTF-8 characters. "a b%" becomes "a%20b%25". Escaping & and = keeps a value
// from splitting the body into further pairs, and escaping % keeps a literal percent sign from
// reading as an escape.
std::string ConsoleOverHttp::EncodeValue(const std::string& text) {
    static const std::string kEscaped = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\t";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (kEscaped.find(c) != std::string::npos) {
            out += '%';
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// An empty name makes RequestNamed send the value alone, by its position.
std::string ConsoleOverHttp::Request(const std::string& command,
                                     const std::vector<std::string>& values) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& value : values) pairs.emplace_back(std::string(), value);
    return RequestNamed(command, pairs);
}

// Names and values are tied by their index, which counts named and unnamed pairs alike: an unnamed
// "ctrl" followed by WN = "w1" gives "PV0=ctrl&PN1=WN&PV1=w1". An empty list sends an empty body.
std::string ConsoleOverHttp::RequestNamed(
    const std::string& command, const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string body;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (k) body += "&";
        if (!pairs[k].first.empty())
            body += "PN" + std::to_string(k) + "=" + EncodeValue(pairs[k].first) + "&";
        body += "PV" + std::to_string(k) + "=" + EncodeValue(pairs[k].second);
    }
    return state_->Post(command + ".json", body);
}

// The session is validated only if the start was accepted, and both replies must say it is valid.
// The window name is not stored in window_, so Console does not begin to send it because of this
// call.
bool ConsoleOverHttp::ClaimSession(const std::string& window) {
    const auto valid = [](const std::string& body) {
        return body.find("\"ValidSession\" : true") != std::string::npos;
    };
    return valid(RequestNamed("StartApplication", {{"WN", window}})) &&
           valid(RequestNamed("ValidateSession", {{"WN", window}}));
}

// One exchange, without touching the transcript. The value goes first and unnamed, then the window
// if one is set, then the question id for every command but BeginCLICommand, which opens a new
// line and answers nothing. kLastQuestion stands for the remembered id; any other text is sent as
// it is, so a test can answer with an id of its choice.
ConsoleOverHttp::Reply ConsoleOverHttp::Console(const std::string& command,
                                                const std::string& value,
                                                const std::string& questionId) {
    std::vector<std::pair<std::string, std::string>> pairs{{std::string(), value}};
    if (!window_.empty()) pairs.emplace_back("WN", window_);
    const bool answer = command != "BeginCLICommand";
    if (answer) pairs.emplace_back("QID", questionId == kLastQuestion ? questionId_ : questionId);
    const std::string body = RequestNamed(command, pairs);
    Reply reply;
    // atoi turns a missing member into 0, so an absent RequestStatus counts as success.
    reply.result = std::atoi(MemberOf(body, "Result").c_str());
    reply.returnCode = std::atoi(MemberOf(body, "ReturnCode").c_str());
    reply.requestStatus = std::atoi(MemberOf(body, "RequestStatus").c_str());
    reply.requestError = MemberOf(body, "RequestError");
    // The file question's answer is the file, escaped byte by byte.
    const bool file = command == "ContinueCLICommand" && questionKind_ == kFileQuestion &&
                      reply.requestStatus == 0;
    // How to decode the output depends on the question just answered, so this must come before
    // questionKind_ is replaced below.
    reply.output = MemberOf(body, "OutputBuffer", file);
    reply.question = MemberOf(body, "ParamOut");
    reply.questionId = MemberOf(body, "QuestionId");
    reply.body = body;
    // A reply without a question id leaves the remembered one in place, so kLastQuestion then
    // still names the earlier question.
    if (!reply.questionId.empty()) {
        questionId_ = reply.questionId;
        questionKind_ = reply.result;
    }
    return reply;
}

// Makes a single exchange with an echo chosen by the caller. A question in the reply is left for
// the caller to answer, whereas Type answers from the script.
ConsoleOverHttp::Reply ConsoleOverHttp::Send(const std::string& command, const std::string& value,
                                             const std::string& echo,
                                             const std::string& questionId) {
    Reply reply = Console(command, value, questionId);
    Record(echo, reply);
    return reply;
}

// The output is followed directly by the bracketed summary, with no line break added between them,
// so output that does not end its last line shares that line with the summary.
void ConsoleOverHttp::Record(const std::string& echo, const Reply& reply) {
    transcript_ += "> " + echo + "\n" + reply.output + "[Result " + std::to_string(reply.result) +
                   " ReturnCode " + std::to_string(reply.returnCode) + " ParamOut " +
                   reply.question +
                   (reply.requestStatus != 0 ? " RequestError " + reply.requestError : "") + "]\n";
}

// Sends a line and then answers its questions from answers_, in order, until a reply asks nothing
// more. The code returned is that of the last exchange, not of the first.
int ConsoleOverHttp::Type(const std::string& line) {
    Reply reply = Console("BeginCLICommand", line, kLastQuestion);
    // The line as the page shows it: the server's echo of it (masked as the engine masks).
    Record(reply.body.find("\"Echo\" : ") != std::string::npos
               ? MemberOf(reply.body, "Echo")
               : KVTSCL_PRIVATE::MaskSecretValues(line),
           reply);
    while (!reply.question.empty()) {
        // Taken before reply is overwritten: the echo must be masked by the kind of the question
        // being answered, not of the one that comes next.
        const bool password = reply.result == kPasswordQuestion;
        // With no answer left the test fails, and the command is aborted so that it is not left
        // waiting on its question.
        if (answers_.empty()) {
            ADD_FAILURE() << "no answer scripted for: " << reply.question;
            reply = Console("AbortCLICommand", "ARUserDeclined", kLastQuestion);
            Record("(declined)", reply);
            break;
        }
        const std::string answer = answers_.front();
        answers_.erase(answers_.begin());
        reply = Console("ContinueCLICommand", answer, kLastQuestion);
        // A password goes to the server as typed but enters the transcript as asterisks, which
        // keeps it out of the golden file and lets ExpectSecretNowhere search the transcript.
        Record(password ? "********" : answer, reply);
    }
    return reply.returnCode;
}

void ConsoleOverHttp::ExpectTranscript(const std::string& name) const {
    kvt::test::ExpectGolden("console/" + name + ".txt", transcript_);
}

// Needs a configuration that loaded; otherwise the state holds no machine to refer to.
sim::Machine& ConsoleOverHttp::Machine() {
    return *state_->machine;
}

Platform::FakeClock& ConsoleOverHttp::Clock() {
    return state_->clock;
}

Platform::MemoryNamedLock& ConsoleOverHttp::NamedLocks() {
    return state_->namedLock;
}

void ConsoleOverHttp::ExpectSecretNowhere(const std::string& secret) const {
    ExpectSecretsNowhere({secret});
}

// Searches the transcript, both logs and the descriptions of the commands sent to the simulated
// machine. Everything is converted to lower case once, before the loop over the secrets.
void ConsoleOverHttp::ExpectSecretsNowhere(const std::vector<std::string>& secrets) const {
    const State& s = *state_;
    // The engine lower-cases what it does not know to keep the case of.
    const std::string transcript = Common::ToLower(transcript_);
    const std::string debugLog = Common::ToLower(s.debugLog->Text());
    const std::string applicationLog = Common::ToLower(s.applicationLog->Text());
    std::vector<std::string> records;
    for (const auto& record : s.machine->Log().Records())
        records.push_back(Common::ToLower(record.Describe()));
    for (const std::string& secret : secrets) {
        // An empty secret would be found at the start of every text. The assertion leaves the
        // function, so the secrets after it are not searched for.
        ASSERT_FALSE(secret.empty());
        SCOPED_TRACE(secret);
        const std::string lower = Common::ToLower(secret);
        EXPECT_EQ(transcript.find(lower), std::string::npos) << "the transcript shows the secret";
        EXPECT_EQ(debugLog.find(lower), std::string::npos) << "the debug log holds it";
        EXPECT_EQ(applicationLog.find(lower), std::string::npos) << "the application log holds it";
        for (const std::string& record : records)
            EXPECT_EQ(record.find(lower), std::string::npos)
                << "the command log holds it: " << record;
    }
}

}  // namespace kvt_test
