// The launcher's command line: a small table-driven parser over the process arguments.
//
// Switches: "offline", "nosession". Value options: "lang", "base", "server", "updatesfile",
// "vlogfile", "ui" (window, browser or headless) and "urlfile". Only "-" marks an option; names
// are case-sensitive. One unnamed mode allows "lang|base|server|nosession|updatesfile|vlogfile|
// ui|urlfile" (so "-offline" is refused); a lone "-" selects it, a second one is refused. A value
// option takes the next argument as its value; an argument "-x" that names nothing is stored and
// the option keeps waiting for its value ("-lang -x en" gives en), one that names an option or
// the mode makes the command line invalid. A stray word, an unknown option or a missing value
// does too. Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

namespace KVTLAUNCHER {

// The exit code of an invalid command line.
inline constexpr int kInvalidCommandLineExitCode = 101;

struct LauncherOptions {
    std::string lang;
    std::string base;
    std::string server;
    std::string updatesfile;
    std::string vlogfile;
    std::string ui;
    std::string urlfile;
    bool offline = false;
    bool nosession = false;
};

// Validates and applies the arguments after the program name; true when the command line is
// acceptable. Options stay as parsed so far when it is not, and why, when given, says which
// argument it refused and why ("-bogus is not an option").
bool ParseOptions(const std::vector<std::string>& arguments, LauncherOptions& options,
                  std::string* why = nullptr);

// Whether the command line asks for the options: "-h", "-help" or "--help" as its only argument.
bool AsksForHelp(const std::vector<std::string>& arguments);
// The options, as "kvt -h" prints them.
const char* OptionsHelp();

// Splits at every occurrence of separator; empty pieces are kept, an empty text gives one piece.
std::vector<std::string> SplitOptionList(const std::string& text, char separator);

enum class UiKind { Window, Browser, Headless };

// The ui value ("window", "browser", "headless"); false for any other non-empty text. An empty
// value picks window with a display and the window built in, browser with a display, else
// headless.
bool ChooseUi(const std::string& value, bool haveDisplay, bool windowBuiltIn, UiKind& kind);

// "http://" + address + "/kvt.htm?WLA=1", "&lang=ja" when the language is exactly "ja", then the
// access token in the fragment ("#t=" + token), which the browser never sends to the server.
std::string BuildStartUrl(const std::string& address, const std::string& language,
                          const std::string& token);

}  // namespace KVTLAUNCHER
