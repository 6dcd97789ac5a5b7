/*
 * Turns the process arguments into a LauncherOptions, and derives the interface kind and the start
 * URL from plain values. Constant tables say which names exist, which member a name fills and what
 * a mode permits. ParseOptions walks the arguments once against them, keeps its progress in a
 * local ParseState, and checks required and allowed names only after the walk. A caller has to try
 * AsksForHelp first, since ParseOptions refuses the help flags even when they stand alone.
 */
#include "launcher/src/Options.h"

#include <set>

namespace KVTLAUNCHER {

namespace {

struct SwitchOption {
    const char* name;
    bool LauncherOptions::*flag;
};

struct ValueOption {
    const char* name;
    std::string LauncherOptions::*value;
};

// The last three members hold names joined by '|', without dashes; an empty string is an empty
// list.
struct OptionMode {
    const char* name;
    const char* required;
    const char* allowed;
    const char* compatible;
};

constexpr SwitchOption kSwitchOptions[] = {
    {"offline", &LauncherOptions::offline},
    {"nosession", &LauncherOptions::nosession},
};

constexpr ValueOption kValueOptions[] = {
    {"lang", &LauncherOptions::lang},         {"base", &LauncherOptions::base},
    {"server", &LauncherOptions::server},     {"updatesfile", &LauncherOptions::updatesfile},
    {"vlogfile", &LauncherOptions::vlogfile}, {"ui", &LauncherOptions::ui},
    {"urlfile", &LauncherOptions::urlfile},
};

// Row 0 is also the mode used when options come without one, so its position matters. A name in
// neither its required nor its allowed list still parses, but is refused at the end, as offline
// is.
constexpr OptionMode kOptionModes[] = {
    {"", "", "lang|base|server|nosession|updatesfile|vlogfile|ui|urlfile", ""},
};

// Compares whole names, case included; index is written only on a match.
template <typename Row, std::size_t N>
bool FindRow(const Row (&rows)[N], const std::string& name, std::size_t& index) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == rows[i].name) {
            index = i;
            return true;
        }
    }
    return false;
}

struct ParseState {
    std::vector<std::string> selectedModes;
    // Switches seen, and value options whose value has arrived.
    std::set<std::string> given;
    std::set<std::string> required;
    std::set<std::string> allowed;
};

void AddListTo(const char* list, std::set<std::string>& target) {
    // Splitting an empty text yields one empty piece; without this return, "" would become a
    // required name that no argument can supply.
    if (*list == '\0') return;
    for (const std::string& name : SplitOptionList(list, '|')) target.insert(name);
}

void SelectOptionMode(std::size_t row, ParseState& state) {
    state.selectedModes.push_back(kOptionModes[row].name);
    AddListTo(kOptionModes[row].required, state.required);
    // A required name is allowed too, so a row need not list it twice.
    AddListTo(kOptionModes[row].required, state.allowed);
    AddListTo(kOptionModes[row].allowed, state.allowed);
}

bool NamesAnything(const std::string& name) {
    std::size_t index = 0;
    return FindRow(kOptionModes, name, index) || FindRow(kSwitchOptions, name, index) ||
           FindRow(kValueOptions, name, index);
}

}  // namespace

bool AsksForHelp(const std::vector<std::string>& arguments) {
    return arguments.size() == 1 &&
           (arguments[0] == "-h" || arguments[0] == "-help" || arguments[0] == "--help");
}

const char* OptionsHelp() {
    return "usage: kvt [-ui window|browser|headless] [-urlfile FILE] [-lang CODE] [-base DIR]\n"
           "           [-nosession] [-server HOST:PORT] [-updatesfile FILE] [-vlogfile FILE]\n"
           "\n"
           "  -ui window      the interface in kvt's own window (the default with a display)\n"
           "  -ui browser     the interface in the user's browser, through xdg-open\n"
           "  -ui headless    print the start URL (the default without a display)\n"
           "  -urlfile FILE   headless: write the start URL to the new 0600 file FILE instead\n"
           "  -lang CODE      the interface language (default: the stored choice, else the\n"
           "                  system's)\n"
           "  -base DIR       serve the browser files from DIR\n"
           "  -nosession      skip the browser session check\n"
           "  -server H:P     pass the page's requests on to the kvt server at H:P\n"
           "  -updatesfile F  a CSV file of text updates over the string tables\n"
           "  -vlogfile FILE  write the storage library's debug log to the regular file FILE\n"
           "                  (made 0600; a symbolic link is refused)\n"
           "  -h              this list\n"
           "\n"
           "The start URL carries the access token: treat it as a password. kvt runs until the\n"
           "page's Exit, the window is closed, or SIGINT/SIGTERM (exit code 0). Exit code 1: the\n"
           "run failed; 70: the end left behind a request still running after 6 s (one waiting\n"
           "on a device that never answers), which it names; 101: the command line was refused.\n";
}

std::vector<std::string> SplitOptionList(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) break;
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    // The rest after the last separator is pushed even when empty: "a|" gives "a" and "".
    pieces.push_back(text.substr(start));
    return pieces;
}

bool ParseOptions(const std::vector<std::string>& arguments, LauncherOptions& options,
                  std::string* why) {
    ParseState state;
    bool ok = true;
    std::string reason;
    const ValueOption* expecting = nullptr;
    for (const std::string& argument : arguments) {
        const bool dashed = !argument.empty() && argument[0] == '-';
        if (expecting != nullptr) {
            // Stored before the dash test, so "-lang -x en" first sets lang to "-x" and then
            // overwrites it with "en"; a refused command line keeps the last value stored here.
            options.*(expecting->value) = argument;
            if (dashed) {
                // Still waiting: the next argument is read as the value again.
                if (NamesAnything(argument.substr(1))) {
                    // A lone "-" ends up here as well, because its empty rest matches the unnamed
                    // mode.
                    ok = false;
                    reason = "-" + std::string(expecting->name) + " needs a value, not " + argument;
                }
            } else {
                // Repeating an option replaces its value: given is a set, so "-lang en -lang ja"
                // is accepted with ja.
                state.given.insert(expecting->name);
                expecting = nullptr;
            }
        } else if (dashed) {
            const std::string rest = argument.substr(1);
            std::size_t row = 0;
            if (FindRow(kOptionModes, rest, row)) {
                for (const std::string& mode : state.selectedModes) {
                    std::size_t selected = 0;
                    // Cannot miss: selectedModes holds only names taken from this table.
                    FindRow(kOptionModes, mode, selected);
                    if (mode == rest || std::string(kOptionModes[selected].compatible).find(rest) ==
                                            std::string::npos) {
                        ok = false;
                        reason = argument + (mode == rest ? " is given twice"
                                                          : " cannot be given with -" + mode);
                    }
                }
                if (ok) SelectOptionMode(row, state);
            } else if (FindRow(kSwitchOptions, rest, row)) {
                state.given.insert(rest);
                options.*(kSwitchOptions[row].flag) = true;
            } else if (FindRow(kValueOptions, rest, row)) {
                expecting = &kValueOptions[row];
            } else {
                ok = false;
                reason = AsksForHelp({argument}) ? argument + " goes alone"
                                                 : argument + " is not an option";
            }
        } else {
            ok = false;  // a stray word
            reason = "\"" + argument + "\" is not an option (options begin with -)";
        }
        if (!ok) break;
    }
    if (ok && expecting != nullptr) reason = "-" + std::string(expecting->name) + " needs a value";
    if (ok && expecting == nullptr) {
        // An empty command line selects no mode and leaves the sets empty, so it passes.
        if (state.selectedModes.empty() && !state.given.empty()) SelectOptionMode(0, state);
        // Both loops run in sorted name order and overwrite reason, so the last finding is the one
        // reported. For "-offline", given is {offline}, which allowed lacks, and the reason
        // becomes "-offline is not available".
        for (const std::string& name : state.required)
            if (state.given.count(name) == 0) reason = "-" + name + " is needed";
        for (const std::string& name : state.given)
            if (state.allowed.count(name) == 0) reason = "-" + name + " is not available";
    }
    if (why != nullptr) *why = reason;
    // The checks after the loop refuse through expecting or reason and leave ok true, so all three
    // conditions count.
    return ok && expecting == nullptr && reason.empty();
}

bool ChooseUi(const std::string& value, bool haveDisplay, bool windowBuiltIn, UiKind& kind) {
    if (value == "window") {
        kind = UiKind::Window;
    } else if (value == "browser") {
        kind = UiKind::Browser;
    } else if (value == "headless") {
        kind = UiKind::Headless;
    } else if (value.empty()) {
        // The display is tested first: a built-in window without a display still gives headless.
        kind = haveDisplay ? (windowBuiltIn ? UiKind::Window : UiKind::Browser) : UiKind::Headless;
    } else {
        return false;
    }
    return true;
}

std::string BuildStartUrl(const std::string& address, const std::string& language,
                          const std::string& token) {
    std::string url = "http://" + address + "/kvt.htm?WLA=1";
    if (language == "ja") url += "&lang=ja";
    // Nothing is escaped, so the parts must already fit a URL. The token goes last because
    // everything after # belongs to the fragment: language ja and token abc end the text in
    // "?WLA=1&lang=ja#t=abc".
    return url + "#t=" + token;
}

}  // namespace KVTLAUNCHER
