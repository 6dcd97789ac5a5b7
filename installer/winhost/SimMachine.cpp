// The simulated machine: loading machine.json, paths, scripted failures, the journal, the process,
// the operating system's version calls, the clock and the code page.
#include "installer/winhost/SimMachine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "installer/winhost/Texts.h"

// The host's own environment, which GetVariable searches for names the machine does not define.
extern char** environ;

namespace WinHost {

// Keeps the whole parsed machine.json, because Persist replaces some sections and writes the
// others back as they were read. The wrapper lets the class hold it by pointer without naming the
// JSON library.
struct SimMachine::Json {
    nlohmann::json document;
};

namespace {

namespace fs = std::filesystem;

// The machine of the innermost living ScopedMachine, or null. It is not owned here, and it is read
// and written without a lock.
SimMachine* g_override = nullptr;

Text JsonText(const nlohmann::json& value) {
    return value.is_string() ? FromUtf8(value.get<std::string>()) : Text();
}

std::uint32_t JsonNumber(const nlohmann::json& object, const char* key, std::uint32_t fallback) {
    const auto it = object.find(key);
    // A wrong type counts like an absent key: "10" in quotes gives the fallback.
    return it != object.end() && it->is_number() ? it->get<std::uint32_t>() : fallback;
}

bool JsonFlag(const nlohmann::json& object, const char* key, bool fallback) {
    const auto it = object.find(key);
    // Only true and false count; a number such as 1 gives the fallback.
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The JSON type picks the registry type: a number is a DWORD, a string REG_SZ, an array
// REG_MULTI_SZ. An object names the type by its first key, as in {"expand_sz": "%TEMP%"}, and an
// unknown name leaves the value as constructed. Persist writes forms that this function reads.
RegistryValue JsonRegistryValue(const nlohmann::json& v) {
    RegistryValue value;
    if (v.is_number()) {
        value = RegistryValue::OfDword(v.get<std::uint32_t>());
    } else if (v.is_string()) {
        value = RegistryValue::OfText(kRegSz, JsonText(v));
    } else if (v.is_array()) {
        Text all;
        // Each string carries its own null, so ["a", "b"] becomes a, null, b, null.
        for (const auto& s : v) all += JsonText(s) + u'\0';
        value = RegistryValue::OfText(kRegMultiSz, all);
    } else if (v.is_object() && !v.empty()) {
        const std::string kind = v.begin().key();
        const nlohmann::json& inner = v.begin().value();
        if (kind == "sz") {
            value = RegistryValue::OfText(kRegSz, JsonText(inner));
        } else if (kind == "expand_sz") {
            value = RegistryValue::OfText(kRegExpandSz, JsonText(inner));
        } else if (kind == "dword") {
            // The wrapped form is read like the bare one, so {"dword": 5} equals a plain 5; the
            // inner value's own JSON type decides the result.
            value = JsonRegistryValue(inner);
        } else if (kind == "binary" && inner.is_string()) {
            value.type = kRegBinary;
            const std::string hex = inner.get<std::string>();
            // Two digits make a byte: "0aff" gives 0x0A and 0xFF. The bound drops a single digit
            // left at the end.
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                value.data.push_back(
                    static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        } else if (kind == "multi_sz") {
            value = JsonRegistryValue(inner);
        }
    }
    return value;
}

// "HKLM\X\Y" or "HKEY_LOCAL_MACHINE\X\Y" -> "X\Y"; separators trimmed.
Text KeyPath(Text path) {
    for (const Text prefix : {u"HKLM\\", u"HKEY_LOCAL_MACHINE\\"})
        if (path.size() >= prefix.size() && EqualNoCase(path.substr(0, prefix.size()), prefix))
            path = path.substr(prefix.size());
    while (!path.empty() && path.front() == u'\\') path.erase(0, 1);
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    return path;
}

bool ParseStamp(const std::string& text, LocalTime& out) {
    LocalTime t;
    // All six numbers must be read, or out stays untouched. Their ranges are not checked here;
    // timegm carries over what is too large when Now uses them.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour,
                    &t.minute, &t.second) != 6)
        return false;
    out = t;
    return true;
}

Text QuoteArgument(const std::string& arg) {
    const Text text = FromUtf8(arg);
    // An empty argument becomes a pair of quotes instead of vanishing, and one with a blank stays
    // a single argument in the joined line.
    return text.find(u' ') == Text::npos && !text.empty() ? text : u"\"" + text + u"\"";
}

char16_t UpperAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

bool IsDriveLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Drive letter and the components of an absolute Windows path, "." and ".." resolved (".." at a
// drive's root stays at the root, as Windows does).
struct SplitPath {
    char16_t drive = 0;
    std::vector<Text> parts;
};

// Takes index 0 as the drive and reads on from index 2, so the text must begin with a letter and a
// colon, which GetFullPath sees to. Both slashes separate and empty components fall out:
// "c:/a//b/../d" gives drive C with the parts a and d.
SplitPath Split(const Text& absolute) {
    SplitPath out;
    out.drive = UpperAscii(absolute[0]);
    Text part;
    auto flush = [&] {
        if (part == u"..") {
            if (!out.parts.empty()) out.parts.pop_back();
        } else if (!part.empty() && part != u".") {
            out.parts.push_back(part);
        }
        part.clear();
    };
    for (std::size_t i = 2; i < absolute.size(); ++i) {
        if (absolute[i] == u'\\' || absolute[i] == u'/')
            flush();
        else
            part.push_back(absolute[i]);
    }
    // The last component has no separator behind it to trigger this.
    flush();
    return out;
}

Text Join(const SplitPath& path) {
    Text out{path.drive, u':'};
    // A bare drive keeps its backslash, as in C:\, while other paths end without one. One spelling
    // for each path lets its lower-case form serve as the key of fileMarks_.
    if (path.parts.empty()) return out + u"\\";
    for (const Text& p : path.parts) out += u"\\" + p;
    return out;
}

// The entry of `directory` named `name` without regard to case: the exact one first.
std::string ResolveEntry(const std::string& directory, const std::string& name) {
    std::error_code ec;
    const fs::path exact = fs::path(directory) / name;
    // The link itself is examined, not what it points to, so a link whose target is gone still
    // counts as an entry.
    if (fs::exists(fs::symlink_status(exact, ec))) return exact.string();
    const Text wanted = LowerAscii(FromUtf8(name));
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        if (LowerAscii(FromUtf8(entry.path().filename().string())) == wanted)
            return entry.path().string();
    }
    // With no match the name comes back as asked for, so a file about to be created gets the
    // caller's spelling. A directory that cannot be read ends here too.
    return exact.string();
}

}  // namespace

// host_ is filled with references to this one object, which plays each of the interfaces itself.
// The JSON document and the installer state are made before Load runs, since Load fills the
// document.
SimMachine::SimMachine(const std::string& folder)
    : json_(std::make_unique<Json>()),
      host_{*this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this},
      msi_(NewMsi()) {
    if (!folder.empty()) {
        std::error_code ec;
        // Made absolute so that a later change of the current directory does not move the machine.
        // The closing slash goes because other methods append "/drives/" and file names, and
        // WindowsPath compares such a prefix letter by letter.
        folder_ = fs::absolute(folder, ec).lexically_normal().string();
        while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    }
    Load();
}

// Defined here because destroying json_ needs the complete Json type.
SimMachine::~SimMachine() = default;

void SimMachine::Load() {
    // These values hold even without a machine.json. The key is the name in lower case, for
    // lookups without regard to case, and the given spelling is kept beside the value. An
    // "environment" section replaces entries of the same name.
    environment_.clear();
    for (const auto& [name, value] :
         std::initializer_list<std::pair<Text, Text>>{{u"SystemRoot", u"C:\\Windows"},
                                                      {u"SystemDrive", u"C:"},
                                                      {u"windir", u"C:\\Windows"},
                                                      {u"ProgramFiles", u"C:\\Program Files"},
                                                      {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
                                                      {u"TEMP", u"C:\\Windows\\Temp"}})
        environment_[LowerAscii(name)] = {name, value};
    // A machine without a folder runs on its defaults, and this is not recorded as an error.
    if (folder_.empty()) return;
    std::ifstream in(folder_ + "/machine.json");
    if (!in) {
        loadError_ = "no machine.json in " + folder_;
        return;
    }
    nlohmann::json& j = json_->document;
    j = nlohmann::json::parse(in, nullptr, false);
    // The parser is told not to throw, so broken text arrives as a discarded value. The document
    // becomes an empty object that later lookups can use, and loadError_ keeps Persist from
    // overwriting the file.
    if (j.is_discarded() || !j.is_object()) {
        loadError_ = folder_ + "/machine.json is not a JSON object";
        j = nlohmann::json::object();
        return;
    }
    if (const auto os = j.find("os"); os != j.end() && os->is_object()) {
        version_.major = JsonNumber(*os, "major", 10);
        version_.minor = JsonNumber(*os, "minor", 0);
        version_.build = JsonNumber(*os, "build", 20348);
        version_.platformId = JsonNumber(*os, "platformId", kPlatformWin32Nt);
        if (os->contains("servicePack")) version_.servicePack = JsonText((*os)["servicePack"]);
        architecture_ = static_cast<std::uint16_t>(JsonNumber(*os, "architecture", 9));
        productType_ = JsonNumber(*os, "productType", 0);
        r2_ = JsonFlag(*os, "r2", false);
        ntBuildFlags_ = JsonNumber(*os, "ntBuildFlags", 0xF0000000u);
        if (const auto ex = os->find("versionEx"); ex != os->end() && ex->is_object()) {
            // Starts from the real version, so the section needs to list only what differs:
            // {"major": 6, "minor": 2} keeps the build and the service pack. GetVersionEx and
            // GetVersion then report this record, while GetNtVersionNumbers still reports the real
            // one.
            VersionRecord v = version_;
            v.major = JsonNumber(*ex, "major", v.major);
            v.minor = JsonNumber(*ex, "minor", v.minor);
            v.build = JsonNumber(*ex, "build", v.build);
            if (ex->contains("servicePack")) v.servicePack = JsonText((*ex)["servicePack"]);
            versionEx_ = v;
        }
        if (const auto calls = os->find("calls"); calls != os->end() && calls->is_object()) {
            // A false flag makes the call behave as on a system that does not have it; an absent
            // one leaves it available.
            kernel32_ = JsonFlag(*calls, "kernel32", true);
            getProductInfo_ = JsonFlag(*calls, "GetProductInfo", true);
            ntVersionNumbers_ = JsonFlag(*calls, "RtlGetNtVersionNumbers", true);
        }
    } else {
        version_ = {10, 0, 20348, kPlatformWin32Nt, u""};
    }
    if (const auto env = j.find("environment"); env != j.end() && env->is_object())
        for (const auto& [name, value] : env->items())
            environment_[LowerAscii(FromUtf8(name))] = {FromUtf8(name), JsonText(value)};
    if (j.contains("systemDirectory")) systemDirectory_ = JsonText(j["systemDirectory"]);
    // Only the first letter of the name counts, in upper case, so "c" and "C:" mean the same
    // drive.
    if (const auto free = j.find("freeSpace"); free != j.end() && free->is_object())
        for (const auto& [drive, bytes] : free->items())
            if (!drive.empty() && bytes.is_number())
                freeSpace_[UpperAscii(static_cast<char16_t>(drive[0]))] =
                    bytes.get<std::uint64_t>();
    // Left unset when the key is absent, which sends GetCommandLine to the real process;
    // modulePath works the same way for GetModulePath.
    if (j.contains("commandLine")) commandLine_ = JsonText(j["commandLine"]);
    if (j.contains("modulePath")) modulePath_ = JsonText(j["modulePath"]);
    if (const auto files = j.find("files"); files != j.end() && files->is_object())
        for (const auto& [path, marks] : files->items()) {
            // HasMark builds its key in the same way, full path first and then lower case. The two
            // must stay in step, or marks are no longer found.
            std::vector<std::string>& list = fileMarks_[LowerAscii(GetFullPath(FromUtf8(path)))];
            for (const auto& m : marks)
                if (m.is_string()) list.push_back(m.get<std::string>());
        }
    if (const auto reg = j.find("registry"); reg != j.end() && reg->is_object())
        for (const auto& [path, values] : reg->items()) {
            const Text keyPath = KeyPath(FromUtf8(path));
            // Spellings that differ only in case meet in one entry. The lower-case key is for
            // lookups; the path stored in the entry is the one Persist writes back.
            SimRegistryKey& key = registry_[LowerAscii(keyPath)];
            key.path = keyPath;
            if (values.is_object())
                for (const auto& [name, v] : values.items())
                    key.values[LowerAscii(FromUtf8(name))] = {FromUtf8(name), JsonRegistryValue(v)};
        }
    if (const auto devs = j.find("devices"); devs != j.end() && devs->is_array())
        for (const auto& d : *devs) {
            SimDevice device;
            device.classGuid = JsonText(d.value("class", nlohmann::json()));
            if (const auto ids = d.find("hardwareIds"); ids != d.end() && ids->is_array())
                for (const auto& id : *ids) device.hardwareIds.push_back(JsonText(id));
            device.hardwareIdsFail = JsonFlag(d, "hardwareIdsFail", false);
            // Without this object the driver stays unset, and Persist then leaves it out again.
            if (const auto drv = d.find("driver"); drv != d.end() && drv->is_object())
                device.driver =
                    DeviceDriver{JsonText(drv->value("inf", nlohmann::json())),
                                 JsonNumber(*drv, "flags", 0), JsonNumber(*drv, "rank", 0)};
            devices_.push_back(std::move(device));
        }
    if (const auto wmi = j.find("wmi"); wmi != j.end() && wmi->is_object()) {
        if (wmi->contains("model")) wmiConfig_.model = JsonText((*wmi)["model"]);
        wmiConfig_.fail = wmi->value("fail", std::string());
        wmiConfig_.neverAnswers = JsonFlag(*wmi, "neverAnswers", false);
    }
    if (const auto fails = j.find("failures"); fails != j.end() && fails->is_array())
        for (const auto& f : *fails) {
            SimFailure failure;
            failure.call = f.value("call", std::string());
            // Without a match text the failure applies to every subject of its call.
            failure.match = JsonText(f.value("match", nlohmann::json()));
            failure.error = JsonNumber(f, "error", kErrorAccessDenied);
            failure.skip = static_cast<int>(JsonNumber(f, "skip", 0));
            // -1 stands for no limit and is used when "times" is absent. A given 0 makes an entry
            // that fails no call.
            failure.times = f.contains("times") ? static_cast<int>(JsonNumber(f, "times", 0)) : -1;
            failures_.push_back(std::move(failure));
        }
    if (const auto updates = j.find("driverUpdates"); updates != j.end() && updates->is_object())
        for (const auto& [id, answer] : updates->items())
            if (answer.is_object())
                driverUpdates_[LowerAscii(FromUtf8(id))] = {JsonNumber(answer, "error", 0),
                                                            JsonFlag(answer, "reboot", false)};
    if (const auto setup = j.find("setup"); setup != j.end() && setup->is_object())
        installDeviceReboot_ = JsonFlag(*setup, "installDeviceReboot", false);
    // A text that does not parse leaves the host's clock in use.
    if (const auto clock = j.find("clock"); clock != j.end() && clock->is_string())
        fakeClock_ = ParseStamp(clock->get<std::string>(), clockStart_);
}

// Answers the scripted error for a call, or success. Asking changes the counters, so a method
// should ask once for each call it plays. With skip 2 and times 1 the first two matching calls
// succeed and lower skip, the third fails and lowers times to 0, and from the fourth on the entry
// is passed over.
std::uint32_t SimMachine::Fault(const char* call, const Text& subject) {
    for (SimFailure& f : failures_) {
        // The call's name must be equal; the subject need only contain the match text, without
        // regard to case.
        if (f.call != call || (!f.match.empty() && !ContainsNoCase(subject, f.match))) continue;
        if (f.skip > 0) {
            --f.skip;
            // A skipped call succeeds at once: later entries for the same call are neither asked
            // nor counted down.
            return kErrorSuccess;
        }
        // A used-up entry does not end the search, so a later one for the same call can take over.
        if (f.times == 0) continue;
        if (f.times > 0) --f.times;
        return f.error;
    }
    return kErrorSuccess;
}

void SimMachine::Journal(const std::string& line) {
    if (folder_.empty()) return;
    // Opened to append and closed again for each line, so the file is up to date after every call
    // and keeps the lines of earlier runs.
    std::ofstream out(folder_ + "/journal.txt", std::ios::app | std::ios::binary);
    out << line << '\n';
}

std::string SimMachine::HostPath(const Text& windowsPath) {
    const SplitPath path = Split(GetFullPath(windowsPath));
    std::string at;
    if (path.drive == u'Z') {
        at = "/";
    } else {
        if (folder_.empty()) return std::string();
        at = folder_ + "/drives/" + static_cast<char>(path.drive);
    }
    for (const Text& part : path.parts) {
        std::error_code ec;
        // While the path so far is a directory, the next part is looked up there without regard to
        // case. Below something that is not a directory the parts are appended as given, so paths
        // to new files and folders work too.
        at = fs::is_directory(at, ec) ? ResolveEntry(at, ToUtf8(part))
                                      : (fs::path(at) / ToUtf8(part)).string();
    }
    return at;
}

// The way back from HostPath. A path inside the machine's drives gets its drive letter, and others
// go to Z:, so /tmp/x becomes Z:\tmp\x.
Text SimMachine::WindowsPath(const std::string& hostPath) {
    std::error_code ec;
    std::string absolute = fs::absolute(hostPath, ec).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    const std::string drives = folder_ + "/drives/";
    // The letter must be a whole component, followed by a slash or the end, so a folder named
    // drives/Cache is not taken for drive C.
    if (!folder_.empty() && absolute.compare(0, drives.size(), drives) == 0 &&
        absolute.size() > drives.size() && IsDriveLetter(absolute[drives.size()]) &&
        (absolute.size() == drives.size() + 1 || absolute[drives.size() + 1] == '/')) {
        Text out{UpperAscii(static_cast<char16_t>(absolute[drives.size()])), u':'};
        const std::string rest = absolute.substr(drives.size() + 1);
        out += rest.empty() ? Text(u"\\") : FromUtf8(rest);
        std::replace(out.begin(), out.end(), u'/', u'\\');
        return out;
    }
    Text out = u"Z:" + FromUtf8(absolute);
    std::replace(out.begin(), out.end(), u'/', u'\\');
    return out;
}

bool SimMachine::HasMark(const Text& path, const char* mark) {
    const auto it = fileMarks_.find(LowerAscii(GetFullPath(path)));
    return it != fileMarks_.end() &&
           std::find(it->second.begin(), it->second.end(), mark) != it->second.end();
}

// --- Process ---------------------------------------------------------------------------------

Text SimMachine::GetCommandLine() {
    if (commandLine_) return *commandLine_;
    // Linux keeps the arguments here, each ended by a null byte, hence the delimiter in the loop.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    Text line;
    while (std::getline(in, arg, '\0')) {
        if (!line.empty()) line += u' ';
        line += QuoteArgument(arg);
    }
    return line;
}

bool SimMachine::GetVariable(const Text& name, Text& value) {
    const Text lower = LowerAscii(name);
    // The machine's own value hides the host's. A variable that is set but empty answers true, so
    // the result and not the text tells whether it exists.
    if (const auto it = environment_.find(lower); it != environment_.end()) {
        value = it->second.second;
        return true;
    }
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos && LowerAscii(FromUtf8(entry.substr(0, eq))) == lower) {
            value = FromUtf8(entry.substr(eq + 1));
            return true;
        }
    }
    return false;
}

void SimMachine::SetVariable(const Text& name, const Text& value) {
    // Set in both places: in the map for GetVariable, and in the process for code that reads the
    // environment directly and for child processes. Persist does not write it to machine.json.
    environment_[LowerAscii(name)] = {name, value};
    ::setenv(ToUtf8(name).c_str(), ToUtf8(value).c_str(), 1);
}

Text SimMachine::GetCurrentDirectory() {
    std::error_code ec;
    return WindowsPath(fs::current_path(ec).string());
}

Text SimMachine::GetModulePath() {
    if (modulePath_) return GetFullPath(*modulePath_);  // a relative one lies in the package
    // Asks the loader which file holds the code of Current: the program, or the shared library
    // this is built into.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&Current), &info) == 0 || info.dli_fname == nullptr)
        return Text();
    return WindowsPath(info.dli_fname);
}

Text SimMachine::GetFullPath(const Text& path) {
    if (path.size() >= 2 && path[1] == u':' && IsDriveLetter(path[0])) {
        if (path.size() == 2 || (path[2] != u'\\' && path[2] != u'/')) {
            // "C:name": relative to the drive's root here (one current directory per process).
            return Join(Split(path.substr(0, 2) + u"\\" + path.substr(2)));
        }
        return Join(Split(path));
    }
    const Text current = GetCurrentDirectory();
    // A path that begins with a separator takes only the drive from the current directory, its
    // first two characters. Others are placed below that directory, so an empty path gives the
    // directory itself.
    if (!path.empty() && (path[0] == u'\\' || path[0] == u'/'))
        return Join(Split(current.substr(0, 2) + path));
    return Join(Split(current + u"\\" + path));
}

// The host's standard streams already are its console.
bool SimMachine::OpenConsole(std::uint32_t) {
    return true;
}

// --- System ----------------------------------------------------------------------------------

VersionRecord SimMachine::GetVersionEx() {
    return versionEx_ ? *versionEx_ : version_;
}

std::uint32_t SimMachine::GetVersion() {
    const VersionRecord v = GetVersionEx();
    // The major version is the lowest byte, the minor the next, and 15 bits of the build lie above
    // them: 10.0.20348 gives 0x4F7C000A, since 20348 is 0x4F7C.
    return (v.major & 0xFF) | ((v.minor & 0xFF) << 8) | ((v.build & 0x7FFF) << 16);
}

std::uint16_t SimMachine::GetNativeArchitecture() {
    return architecture_;
}

Text SimMachine::GetSystemDirectory() {
    return systemDirectory_;
}

bool SimMachine::LoadKernel32() {
    // The flag is tested first, so a machine without kernel32 does not count down a scripted
    // LoadLibrary failure.
    return kernel32_ && Fault("LoadLibrary", u"kernel32.dll") == 0;
}

bool SimMachine::HasGetProductInfo() {
    return getProductInfo_;
}

bool SimMachine::GetProductInfo(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                std::uint32_t& productType) {
    if (!getProductInfo_ || Fault("GetProductInfo", Text()) != 0) {
        // Cleared on failure, so a caller that reads it anyway finds 0 and not an old value.
        productType = 0;
        return false;
    }
    productType = productType_;
    return true;
}

bool SimMachine::IsServerR2() {
    return r2_;
}

bool SimMachine::GetNtVersionNumbers(std::uint32_t& major, std::uint32_t& minor,
                                     std::uint32_t& build) {
    if (!ntVersionNumbers_) return false;
    major = version_.major;
    minor = version_.minor;
    // The flags share the number with the build: 20348 with the default flags gives 0xF0004F7C, so
    // a caller must mask the high bits to get the build.
    build = version_.build | ntBuildFlags_;
    return true;
}

// --- Clock -----------------------------------------------------------------------------------

LocalTime SimMachine::Now() {
    std::tm tm{};
    if (fakeClock_) {
        // A tm counts years from 1900 and months from 0. The conversion is UTC in both directions,
        // so the host's time zone does not shift the scripted clock. With a start at 23:59:59 and
        // 1500 ticks one whole second is added, and the carry gives 00:00:00 of the next day.
        tm.tm_year = clockStart_.year - 1900;
        tm.tm_mon = clockStart_.month - 1;
        tm.tm_mday = clockStart_.day;
        tm.tm_hour = clockStart_.hour;
        tm.tm_min = clockStart_.minute;
        tm.tm_sec = clockStart_.second;
        const std::time_t at = ::timegm(&tm) + static_cast<std::time_t>(fakeTicks_ / 1000);
        ::gmtime_r(&at, &tm);
    } else {
        const std::time_t now = std::time(nullptr);
        ::localtime_r(&now, &tm);
    }
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::uint64_t SimMachine::TickCount() {
    if (fakeClock_) return fakeTicks_;
    // The steady clock does not jump when the host's time is set, so differences between two calls
    // stay usable.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void SimMachine::Sleep(std::uint32_t milliseconds) {
    // Moves the counter that both Now and TickCount read, so waits and timeouts pass at once and
    // the two stay in agreement.
    if (fakeClock_)
        fakeTicks_ += milliseconds;
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// --- Code page 1252 --------------------------------------------------------------------------

namespace {

// Bytes 0x80 to 0x9F of code page 1252; 0 marks the five it leaves undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string SimMachine::ToAnsi(const Text& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // In these ranges the code page and Unicode have the same numbers, so the unit is the
        // byte.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Stays in place when the table has no match. U+20AC is found at position 0 and gives byte
        // 0x80. A character outside the basic plane is two units here and gives two question
        // marks.
        char replacement = '?';
        for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] != 0 && kCp1252High[i] == c)
                replacement = static_cast<char>(0x80 + i);
        out.push_back(replacement);
    }
    return out;
}

Text SimMachine::FromAnsi(const std::string& bytes) {
    Text out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const unsigned char c = static_cast<unsigned char>(b);
        // An undefined byte such as 0x81 passes through as U+0081, so the result has one unit for
        // every byte.
        out.push_back(c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] ? kCp1252High[c - 0x80]
                                                                     : static_cast<char16_t>(c));
    }
    return out;
}

// --- Writing the machine back ----------------------------------------------------------------

void SimMachine::Persist() {
    // After a failed load the registry and devices in memory do not reflect the file, so it must
    // not be overwritten with them.
    if (folder_.empty() || !loadError_.empty()) return;
    nlohmann::json& j = json_->document;
    // Built anew from registry_, so keys and values deleted in memory disappear from the file as
    // well.
    nlohmann::json registry = nlohmann::json::object();
    for (const auto& [lower, key] : registry_) {
        nlohmann::json values = nlohmann::json::object();
        for (const auto& [lowerName, entry] : key.values) {
            const RegistryValue& v = entry.second;
            const std::string name = ToUtf8(entry.first);
            const Text text = FromUtf16Le(v.data.data(), v.data.size());
            std::uint32_t number = 0;
            // Plain numbers and strings are written bare; the other kinds get an object with one
            // key. JsonRegistryValue reads both.
            if (v.AsDword(number)) {
                values[name] = number;
            } else if (v.type == kRegSz) {
                values[name] = ToUtf8(text);
            } else if (v.type == kRegExpandSz) {
                values[name] = {{"expand_sz", ToUtf8(text)}};
            } else if (v.type == kRegMultiSz) {
                nlohmann::json list = nlohmann::json::array();
                Text all;
                // The data is UTF-16 with the low byte first; an odd byte at the end is left out.
                for (std::size_t i = 0; i + 1 < v.data.size(); i += 2)
                    all.push_back(static_cast<char16_t>(v.data[i] | v.data[i + 1] << 8));
                std::size_t start = 0;
                // An empty string ends the list: a, null, b, null, null gives "a" and "b". Data
                // without a last null is taken up to its end.
                while (start < all.size() && all[start] != 0) {
                    const std::size_t end = all.find(u'\0', start);
                    list.push_back(ToUtf8(all.substr(start, end - start)));
                    if (end == Text::npos) break;
                    start = end + 1;
                }
                values[name] = {{"multi_sz", list}};
            } else {
                std::string hex;
                char two[3];
                for (std::uint8_t b : v.data) {
                    std::snprintf(two, sizeof two, "%02x", b);
                    hex += two;
                }
                values[name] = {{"binary", hex}};
            }
        }
        // Load removes this prefix again through KeyPath, so the keys in memory are without a
        // root.
        registry["HKLM\\" + ToUtf8(key.path)] = values;
    }
    // Registry and devices are replaced in the loaded document, and the other sections go back as
    // they are there. The counters Fault has lowered are therefore not saved.
    j["registry"] = registry;
    nlohmann::json devices = nlohmann::json::array();
    for (const SimDevice& d : devices_) {
        nlohmann::json device = {{"class", ToUtf8(d.classGuid)}};
        nlohmann::json ids = nlohmann::json::array();
        for (const Text& id : d.hardwareIds) ids.push_back(ToUtf8(id));
        device["hardwareIds"] = ids;
        // Written only when set, since Load takes an absent flag as false.
        if (d.hardwareIdsFail) device["hardwareIdsFail"] = true;
        if (d.driver)
            device["driver"] = {{"inf", ToUtf8(d.driver->infName)},
                                {"flags", d.driver->flags},
                                {"rank", d.driver->rank}};
        devices.push_back(device);
    }
    j["devices"] = devices;
    const std::string target = folder_ + "/machine.json", temporary = target + ".new";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << j.dump(2) << '\n';
        // An error seen on the stream ends here, so the old machine.json stays in place.
        if (!out) return;
    }
    std::error_code ec;
    // The new file lies beside the old one and replaces it as a whole, so a reader does not meet a
    // half-written machine.json.
    fs::rename(temporary, target, ec);
}

void SimMachine::RecordPendingRename(const Text& from, const Text& to) {
    // Kept in the document itself, so Persist writes it out with the rest. Each entry is a [from,
    // to] pair in the order of the calls; no file is moved here.
    nlohmann::json& pending = json_->document["pendingFileRenames"];
    if (!pending.is_array()) pending = nlohmann::json::array();
    pending.push_back({ToUtf8(from), ToUtf8(to)});
    Persist();
}

// --- Programs ------------------------------------------------------------------------------

namespace {

// CommandLineToArgvW: the program name ends at its closing quote or at the first blank; the
// other arguments follow the backslash-and-quote rules.
std::vector<Text> SplitCommandLine(const Text& line) {
    std::vector<Text> args;
    std::size_t i = 0;
    Text program;
    if (i < line.size() && line[i] == u'"') {
        const std::size_t close = line.find(u'"', i + 1);
        // The name is taken literally up to the next quote, because backslashes do not escape in
        // the first argument. Without a closing quote it runs to the end of the line.
        program = line.substr(i + 1, close == Text::npos ? Text::npos : close - i - 1);
        i = close == Text::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && line[i] != u' ' && line[i] != u'\t') program.push_back(line[i++]);
    }
    args.push_back(program);
    for (;;) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
        if (i >= line.size()) break;
        Text arg;
        bool quoted = false;
        // One turn takes a run of backslashes and what follows it, since their meaning depends on
        // whether a quote comes next. Blanks end the argument only outside quotes.
        while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == u'"') {
                // Before a quote two backslashes stand for one, and an odd one left over makes the
                // quote literal: three backslashes and a quote give one backslash and a quote.
                // With an even number the quote opens or closes a quoted stretch.
                arg.append(slashes / 2, u'\\');
                if (slashes % 2) {
                    arg.push_back(u'"');
                } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    // Inside quotes a doubled quote is one literal quote and the stretch goes on,
                    // so "a""b" is the single argument a"b.
                    arg.push_back(u'"');
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                // Without a quote behind them backslashes are ordinary, as in C:\a\b. The
                // character after them is tested again, because a blank there may end the
                // argument.
                arg.append(slashes, u'\\');
                if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t')))
                    arg.push_back(line[i++]);
            }
        }
        // Added even when empty, so a pair of quotes alone counts as an argument.
        args.push_back(arg);
    }
    return args;
}

}  // namespace

std::uint32_t SimMachine::StartProcess(const Text& commandLine, const Text& workingDirectory,
                                       std::uint32_t& process) {
    if (const std::uint32_t e = Fault("CreateProcess", commandLine)) return e;
    const std::vector<Text> args = SplitCommandLine(commandLine);
    std::string bytes;
    if (args.empty() || args[0].empty()) return kErrorFileNotFound;
    // The program's file is read as a JSON script that says how the process behaves; no host
    // process is started. Only the first argument is used, and the rest of the command line goes
    // to the journal.
    if (const std::uint32_t e = ReadFile(args[0], bytes)) return e;
    const nlohmann::json script = nlohmann::json::parse(bytes, nullptr, false);
    // A file that is not a JSON object, broken JSON among them, is answered like a file that is
    // not an executable.
    if (!script.is_object()) return kErrorBadExeFormat;
    auto program = std::make_unique<Program>();
    program->exitCode = JsonNumber(script, "exitCode", 0);
    program->forever = JsonFlag(script, "runsForever", false);
    if (const auto deletes = script.find("deletes"); deletes != script.end() && deletes->is_array())
        for (const auto& d : *deletes) program->deletes.push_back(JsonText(d));
    Journal("CreateProcess " + ToUtf8(commandLine) + " (in " + ToUtf8(workingDirectory) + ")");
    process = nextProgram_++;
    programs_[process] = std::move(program);
    return kErrorSuccess;
}

std::uint32_t SimMachine::WaitProcess(std::uint32_t process, std::uint32_t milliseconds) {
    const auto it = programs_.find(process);
    if (it == programs_.end()) return kErrorInvalidHandle;
    Program& program = *it->second;
    // A program that runs forever uses up the whole wait, on the scripted clock if there is one,
    // and times out each time.
    if (program.forever) {
        Sleep(milliseconds);
        return kErrorWaitTimeout;
    }
    // The program does its work on the first successful wait, not at its start, so its files are
    // still there until then. Further waits succeed without deleting again.
    if (!program.ended) {
        program.ended = true;
        for (const Text& path : program.deletes) DeleteFile(path);
    }
    return kErrorSuccess;
}

bool SimMachine::GetExitCode(std::uint32_t process, std::uint32_t& code) {
    const auto it = programs_.find(process);
    if (it == programs_.end()) return false;
    // The script's exit code shows only after WaitProcess has ended the program; one that runs
    // forever stays at 259.
    code = it->second->ended ? it->second->exitCode : 259;  // STILL_ACTIVE
    return true;
}

void SimMachine::CloseProcess(std::uint32_t process) {
    // An unknown handle is ignored. A program closed without a wait never performs its deletions.
    programs_.erase(process);
}

// --- Shell ---------------------------------------------------------------------------------

std::intptr_t SimMachine::Execute(const Text& verb, const Text& file, const Text& parameters,
                                  const Text& directory, int) {
    if (Fault("ShellExecute", file) != 0) return 2;  // SE_ERR_FNF
    Journal("ShellExecute " + ToUtf8(verb) + " " + ToUtf8(file) +
            (parameters.empty() ? "" : " " + ToUtf8(parameters)) + " (in " + ToUtf8(directory) +
            ")");
    const nlohmann::json& j = json_->document;
    const auto shell = j.find("shell");
    // ShellExecute reports success with a value above 32, so the default counts as started. A
    // "result" in the "shell" section replaces it.
    return shell != j.end() && shell->is_object() && shell->contains("result")
               ? (*shell)["result"].get<std::intptr_t>()
               : 42;
}

// --- The current machine ---------------------------------------------------------------------

Host& Current() {
    if (g_override) return g_override->AsHost();
    // Built on the first call that finds no override and kept until the program ends, so the
    // environment variable is read once. If it is not set, the machine has no folder.
    static SimMachine machine([] {
        const char* folder = std::getenv("CORVINST_MACHINE");
        return std::string(folder ? folder : "");
    }());
    return machine.AsHost();
}

ScopedMachine::ScopedMachine(const std::string& folder)
    : machine_(std::make_unique<SimMachine>(folder)), previous_(g_override) {
    // Set after the new machine is complete. The one before is remembered, so scopes can nest, and
    // they must end in the reverse order of their creation.
    g_override = machine_.get();
}

ScopedMachine::~ScopedMachine() {
    // Runs before the member machine_ is destroyed, so Current does not hand out a machine that is
    // gone.
    g_override = previous_;
}

}  // namespace WinHost
