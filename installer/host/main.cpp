// corvinst-host: a stand-in for the host package installer that loads the plug-in.
//
//   corvinst-host --package DIR --machine DIR [--lang xx] [--install [--ignore-install-state]]
//                 [--work DIR] [--plugin FILE] [/verbose_log] [/no_overwrite] [/consoleout]
//
// Copies the package and the simulated machine into a work folder (a fresh temporary one unless
// --work names one, which is emptied first), copies the plug-in into the package, points
// CORVINST_MACHINE at the machine copy, enters the package and loads the plug-in there. Then it
// calls GetInterfaceVersion, GetProperty for types 1 to 8 (texts of 1024 units; the boundaries the
// interface fixes besides) and, with --install, Install, and prints a stable report with where the
// logs and the machine's journal are; each install state and Install's result is printed with its
// meaning. As a host installer does, it does not install a package whose state says it cannot be
// installed here (6, 7) unless --ignore-install-state asks it to. The switches that start with
// "/" stay on its command line, where the plug-in looks for them. Exit status: 0 when the plug-in
// ran (and installed, when asked), 1 when it could not be loaded, 2 on a usage error, 3 when the
// install failed, 4 when the install state forbade it. --help (or -h) prints the usage and ends
// with 0.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "installer/src/Exports.h"
#include "installer/winhost/Texts.h"

namespace {

namespace fs = std::filesystem;

const char* const kPropertyNames[] = {"",
                                      "ZKTPROP_NAME",
                                      "ZKTPROP_DESCRIPTION",
                                      "ZKTPROP_VERSIONCURRENT",
                                      "ZKTPROP_VERSIONNEW",
                                      "ZKTPROP_INSTALLSTATE",
                                      "ZKTPROP_SUPPORTSILENTINSTALL",
                                      "ZKTPROP_SUPPORTSILENTUPDATE",
                                      "ZKTPROP_SUPPORTDOWNGRADE"};

constexpr int kExitInstallFailed = 3;
constexpr int kExitInstallRefused = 4;

// What the install states (1 to 8) and Install's results (0 to 2) mean.
const char* const kStateMeanings[] = {
    "installed, same version as the package",
    "installed, older than the package",
    "installed, newer than the package",
    "installed, but none of the supported devices is present",
    "not installed; installable",
    "not installable here: no supported device, or the system model is not supported",
    "cannot install: OS not supported, not enough disk space, marked for removal, or a "
    "dependency failed",
    "undetermined"};
const char* const kResultMeanings[] = {"failed", "installed", "installed; a reboot is required"};

template <std::size_t N>
const char* Meaning(const char* const (&meanings)[N], int first, int value) {
    return value >= first && value - first < static_cast<int>(N) ? meanings[value - first]
                                                                 : "unknown";
}
const char* StateMeaning(int state) {
    return Meaning(kStateMeanings, 1, state);
}
const char* ResultMeaning(int result) {
    return Meaning(kResultMeanings, 0, result);
}

// States after which a package is not installed.
bool StateForbidsInstall(int state) {
    return state == 6 || state == 7;
}

void PrintUsage(std::FILE* to) {
    std::fputs(
        "usage: corvinst-host --package DIR --machine DIR [--lang xx] "
        "[--install [--ignore-install-state]] [--work DIR] [--plugin FILE] "
        "[/verbose_log] [/no_overwrite]\n",
        to);
}

int Usage(const char* why) {
    std::fprintf(stderr, "corvinst-host: %s\n", why);
    PrintUsage(stderr);
    return 2;
}

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// A UTF-16 text as UTF-8 between quotes, as a person reads it: its line ends (CR LF, CR or LF)
// are line ends, a line end that closes the text closes the report's line instead, and other
// control characters show as \xNN.
std::string Quoted(const char16_t* text, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    std::string shown = WinHost::ToUtf8(std::u16string(text, n));
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    if (!shown.empty() && shown.back() == '\r') shown.pop_back();
    std::string out = "\"";
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') ++i;
            out += '\n';
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool CopyTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec)
        std::fprintf(stderr, "corvinst-host: cannot copy %s: %s\n", from.c_str(),
                     ec.message().c_str());
    return !ec;
}

// The log files below the machine's drives (drives/<L>/zktsystem/log/*.log), sorted.
std::vector<fs::path> LogFiles(const fs::path& machine) {
    std::vector<fs::path> logs;
    std::error_code ec;
    for (const auto& drive : fs::directory_iterator(machine / "drives", ec)) {
        for (const auto& dir : fs::directory_iterator(drive.path(), ec)) {
            std::string name = dir.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name != "zktsystem") continue;
            for (const auto& log : fs::directory_iterator(dir.path() / "log", ec))
                if (log.path().extension() == ".log") logs.push_back(log.path());
        }
    }
    std::sort(logs.begin(), logs.end());
    return logs;
}

}  // namespace

int main(int argc, char** argv) {
    std::string package, machine, work, plugin = CORVINST_PLUGIN_DEFAULT, lang = "en";
    bool install = false, ignoreState = false;
    // Asked for, the usage is the answer, whatever else the line holds.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--package") {
            if (!value(package)) return Usage("--package needs a folder");
        } else if (arg == "--machine") {
            if (!value(machine)) return Usage("--machine needs a folder");
        } else if (arg == "--work") {
            if (!value(work)) return Usage("--work needs a folder");
        } else if (arg == "--plugin") {
            if (!value(plugin)) return Usage("--plugin needs a file");
        } else if (arg == "--lang") {
            if (!value(lang) || lang.size() != 2) return Usage("--lang needs a two-letter code");
        } else if (arg == "--install") {
            install = true;
        } else if (arg == "--ignore-install-state") {
            ignoreState = true;
        } else if (arg.empty() || arg[0] != '/') {
            return Usage(("unknown argument " + arg).c_str());
        }
    }
    if (package.empty() || machine.empty()) return Usage("--package and --machine are required");
    if (ignoreState && !install) return Usage("--ignore-install-state goes with --install");
    std::error_code ec;
    const std::pair<const char*, const std::string*> folders[] = {{"--package", &package},
                                                                  {"--machine", &machine}};
    for (const auto& [option, folder] : folders)
        if (!fs::is_directory(*folder, ec))
            return Usage((std::string(option) + " names no folder: " + *folder).c_str());

    if (work.empty()) {
        char pattern[] = "/tmp/corvinst-host-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return Usage("cannot make a work folder");
        work = pattern;
    } else {
        fs::remove_all(work, ec);
        fs::create_directories(work, ec);
    }
    const fs::path workDir = fs::absolute(work, ec);
    const fs::path packageCopy = workDir / "package", machineCopy = workDir / "machine";
    if (!CopyTree(package, packageCopy) || !CopyTree(machine, machineCopy)) return 1;
    const fs::path pluginCopy = packageCopy / fs::path(plugin).filename();
    fs::copy_file(plugin, pluginCopy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "corvinst-host: cannot copy the plug-in %s\n", plugin.c_str());
        return 1;
    }
    ::setenv("CORVINST_MACHINE", machineCopy.c_str(), 1);
    if (::chdir(packageCopy.c_str()) != 0) return 1;

    void* library = ::dlopen(pluginCopy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "corvinst-host: %s\n", ::dlerror());
        return 1;
    }
    const auto getVersion =
        reinterpret_cast<CorvinstGetInterfaceVersion>(::dlsym(library, "GetInterfaceVersion"));
    const auto getProperty = reinterpret_cast<CorvinstGetProperty>(::dlsym(library, "GetProperty"));
    const auto installPackage = reinterpret_cast<CorvinstInstall>(::dlsym(library, "Install"));
    if (!getVersion || !getProperty || !installPackage) {
        std::fprintf(stderr, "corvinst-host: the plug-in lacks an export\n");
        return 1;
    }

    std::printf("corvinst-host: work folder %s\n", workDir.c_str());
    int version = 0;
    const int versionResult = getVersion(&version);
    std::printf("GetInterfaceVersion -> %d, version %d\n", versionResult, version);

    const std::u16string language = Wide(lang);
    char16_t text[kCorvinstResultTextUnits];
    for (int type = ZKTPROP_NAME; type <= ZKTPROP_VERSIONNEW; ++type) {
        std::fill(std::begin(text), std::end(text), u'#');
        const int r = getProperty(type, text, kCorvinstResultTextUnits, language.c_str());
        std::printf("GetProperty(%d %s, %u) -> %d%s%s\n", type, kPropertyNames[type],
                    kCorvinstResultTextUnits, r, r ? " " : "",
                    r ? Quoted(text, kCorvinstResultTextUnits).c_str() : "");
        if (r && type == ZKTPROP_NAME) {
            // A name of exactly `size` characters does not fit: its NUL needs one more.
            const unsigned length = static_cast<unsigned>(std::char_traits<char16_t>::length(text));
            std::vector<char16_t> exact(length + 1, u'#');
            const int fit = getProperty(type, exact.data(), length, language.c_str());
            std::printf("GetProperty(%d %s, %u) -> %d\n", type, kPropertyNames[type], length, fit);
        }
    }
    CorvinstInstallState state;
    int installState = -1;
    for (unsigned size :
         {static_cast<unsigned>(sizeof state) - 1, static_cast<unsigned>(sizeof state)}) {
        state.state = -1;
        state.text[0] = u'#';
        state.text[1] = 0;
        const int r = getProperty(ZKTPROP_INSTALLSTATE, &state, size, language.c_str());
        std::printf("GetProperty(5 %s, %u) -> %d", kPropertyNames[5], size, r);
        if (r) {
            installState = state.state;
            std::printf(" state %d (%s) %s", state.state, StateMeaning(state.state),
                        Quoted(state.text, kCorvinstResultTextUnits).c_str());
        }
        std::printf("\n");
    }
    for (int type = ZKTPROP_SUPPORTSILENTINSTALL; type <= ZKTPROP_SUPPORTDOWNGRADE; ++type) {
        std::int32_t value = -1;
        const int r = getProperty(type, &value, sizeof value, language.c_str());
        std::printf("GetProperty(%d %s, %zu) -> %d value %d\n", type, kPropertyNames[type],
                    sizeof value, r, value);
    }
    for (int type : {0, 9}) {
        std::int32_t untouched = 0x5A5A5A5A;
        const int r = getProperty(type, &untouched, sizeof untouched, language.c_str());
        std::printf("GetProperty(%d, %zu) -> %d, out %s\n", type, sizeof untouched, r,
                    untouched == 0x5A5A5A5A ? "untouched" : "written");
    }
    int exitCode = 0;
    if (install && StateForbidsInstall(installState) && !ignoreState) {
        std::printf(
            "Install not called: state %d (%s) forbids it; --ignore-install-state installs "
            "anyway\n",
            installState, StateMeaning(installState));
        exitCode = kExitInstallRefused;
    } else if (install) {
        std::fill(std::begin(text), std::end(text), u'\0');
        const int r = installPackage(1, nullptr, text, 0, language.c_str());
        std::printf("Install(silent) -> %d (%s) %s\n", r, ResultMeaning(r),
                    Quoted(text, kCorvinstResultTextUnits).c_str());
        if (r == 0) exitCode = kExitInstallFailed;
    }
    ::dlclose(library);

    for (const fs::path& log : LogFiles(machineCopy)) std::printf("log: %s\n", log.c_str());
    const fs::path journal = machineCopy / "journal.txt";
    std::printf("journal: %s%s\n", journal.c_str(), fs::exists(journal, ec) ? "" : " (empty)");
    return exitCode;
}
