/*
 * Builds a throwaway Windows machine on the host's disk and makes it the one the code under test
 * sees. The constructor lays out a machine and a package folder below one temporary root, and the
 * file methods all go through HostPath, which maps Windows paths into that tree. Start() then
 * enters the package folder and installs the simulated machine from machine.json; Sim() may be
 * used only after that. The destructor undoes these steps in reverse.
 */
#include "installer/src/tests/TestMachine.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "installer/winhost/Texts.h"

namespace corvinst::test {

namespace fs = std::filesystem;

TestMachine::TestMachine(const std::string& machineJson) {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string and holds the
    // real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "corvinst-test-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    fs::create_directories(MachineFolder() + "/drives/C");
    fs::create_directories(PackageFolder());
    std::ofstream(MachineFolder() + "/machine.json") << (machineJson.empty() ? "{}" : machineJson);
}

TestMachine::~TestMachine() {
    // The machine goes first, while its folder still exists; then the process leaves the package
    // folder, so that its current directory is not the one being deleted.
    scoped_.reset();
    if (!previousDirectory_.empty()) (void)::chdir(previousDirectory_.c_str());
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
}

std::string TestMachine::HostPath(const std::string& path) const {
    // "C:\Windows\x.sys" becomes <root>/machine/drives/C/Windows/x.sys. The case is kept, so on a
    // case-sensitive host a test must spell a path the same way each time.
    if (path.size() >= 2 && path[1] == ':') {
        std::string rest = path.substr(2);
        for (char& c : rest)
            if (c == '\\') c = '/';
        return MachineFolder() + "/drives/" + path.substr(0, 1) + rest;
    }
    return PackageFolder() + "/" + path;
}

void TestMachine::WriteFile(const std::string& path, const std::string& content) {
    const std::string at = HostPath(path);
    fs::create_directories(fs::path(at).parent_path());
    std::ofstream(at, std::ios::binary) << content;
}

// A missing file reads as an empty string; use Exists() where the difference matters.
std::string TestMachine::ReadFile(const std::string& path) const {
    std::ifstream in(HostPath(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void TestMachine::RemoveFile(const std::string& path) {
    std::error_code ec;
    fs::remove(HostPath(path), ec);
}

bool TestMachine::Exists(const std::string& path) const {
    std::error_code ec;
    return fs::exists(HostPath(path), ec);
}

std::string TestMachine::Journal() const {
    std::ifstream in(MachineFolder() + "/journal.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

WinHost::SimMachine& TestMachine::Start() {
    char here[4096];
    // Remembered only on the first Start(); a second call would otherwise record the package
    // folder as the place to return to.
    if (previousDirectory_.empty() && ::getcwd(here, sizeof here)) previousDirectory_ = here;
    (void)::chdir(PackageFolder().c_str());
    // The old machine has to be gone before the new one is made. Assigning alone would construct
    // the new one first and destroy the old one after it.
    scoped_.reset();
    scoped_ = std::make_unique<WinHost::ScopedMachine>(MachineFolder());
    return scoped_->Machine();
}

std::string Descriptor(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zkt_package>\n"
           "<filename>cp012345.exe</filename>\n" +
           body + "\n</zkt_package>\n";
}

std::string MaskLines(const std::string& log) {
    // "]::basecomp[9]" becomes "]::basecomp[N]". The unit needs at least one lower-case letter, so
    // a header without a unit, "]::[7]", keeps its number.
    static const std::regex header(R"((\]::[a-z]+)\[\d+\])");
    return std::regex_replace(log, header, "$1[N]");
}

std::string Narrow(const std::u16string& text) {
    return WinHost::ToUtf8(text);
}

}  // namespace corvinst::test
