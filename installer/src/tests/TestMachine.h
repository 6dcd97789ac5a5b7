// A simulated machine and a package folder for one test: both below a fresh temporary folder,
// the package the current directory while the machine is installed (WinHost::ScopedMachine).
// Write the machine and the package first, then Start(); the folder goes when the test ends.
#pragma once

#include <memory>
#include <string>

#include "installer/src/Str.h"
#include "installer/winhost/SimMachine.h"

namespace corvinst::test {

class TestMachine {
public:
    // `machineJson`: machine.json's text ("{}" when empty).
    explicit TestMachine(const std::string& machineJson = "{}");
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    // A file of the machine ("C:\\Windows\\x.sys") or of the package (a bare name).
    void WriteFile(const std::string& path, const std::string& content);
    // The host path a Windows path or package file name stands for.
    std::string HostPath(const std::string& path) const;
    std::string ReadFile(const std::string& path) const;
    void RemoveFile(const std::string& path);
    bool Exists(const std::string& path) const;
    // Loads the machine and enters the package folder.
    WinHost::SimMachine& Start();
    WinHost::SimMachine& Sim() { return scoped_->Machine(); }

    const std::string& Root() const { return root_; }
    std::string MachineFolder() const { return root_ + "/machine"; }
    std::string PackageFolder() const { return root_ + "/package"; }
    // The verbose and main logs (empty when missing), the journal.
    std::string VerboseLog() const { return ReadFile("C:\\zktsystem\\log\\zktsetup.verbose.log"); }
    std::string MainLog() const { return ReadFile("C:\\zktsystem\\log\\zktsetup.log"); }
    std::string Journal() const;

private:
    std::string root_;
    std::string previousDirectory_;
    std::unique_ptr<WinHost::ScopedMachine> scoped_;
};

// Where the test packages' key file lies.
inline constexpr const char* kKeyFile = "C:\\Windows\\system32\\drivers\\zkt.sys";

// A descriptor: zkt_package with the file name cp012345.exe and `body`.
std::string Descriptor(const std::string& body);

// The log with the verbose headers' line numbers masked: "[12:00:00]::basecomp[N] ".
std::string MaskLines(const std::string& log);

// A UTF-16 text as UTF-8, for comparisons.
std::string Narrow(const std::u16string& text);

}  // namespace corvinst::test
