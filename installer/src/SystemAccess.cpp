#include "installer/src/SystemAccess.h"

#include <algorithm>
#include <ctime>

#include "installer/winhost/WinHost.h"

namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;

CStr VersionNumbersText(std::uint32_t high, std::uint32_t low) {
    return Format(u"%d.%d.%d.%d", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
}

bool StartsWithNoCase(const CStr& text, const char16_t* prefix) {
    const std::size_t n = TextLength(prefix);
    return text.size() >= n && CStr(text.substr(0, n)).CompareNoCase(prefix) == 0;
}

CStr Upper(const char16_t* text) {
    CStr s(text);
    s.MakeUpper();
    return s;
}

}  // namespace

// --- FileVersionInfo -------------------------------------------------------------------------

FileVersionInfo::FileVersionInfo(std::uint32_t productHigh, std::uint32_t productLow,
                                 std::uint32_t fileHigh, std::uint32_t fileLow,
                                 std::uint32_t timeHigh, std::uint32_t timeLow,
                                 const char16_t* company, std::uint32_t word, std::uint32_t size)
    : companyName_(company),
      fileHigh_(fileHigh),
      fileLow_(fileLow),
      productHigh_(productHigh),
      productLow_(productLow),
      timeHigh_(timeHigh),
      timeLow_(timeLow),
      word_(word),
      size_(size) {}

FileVersionInfo::FileVersionInfo(const char16_t* path) : CStr(path) {
    if (!empty() && (size() < 2 || (*this)[1] != u':'))
        assign(ModuleDirectory() + u"\\" + static_cast<const std::u16string&>(*this));
    Load();
}

int FileVersionInfo::Load() {
    if (empty()) return 0;
    WinHost::FileSystem& files = WinHost::Current().files;
    std::uint64_t bytes = 0;
    std::int64_t lastWrite = 0;
    if (files.GetFileTimes(*this, bytes, lastWrite) == WinHost::kErrorSuccess) {
        size_ = static_cast<std::uint32_t>(bytes);
        const std::uint64_t ticks =
            static_cast<std::uint64_t>(lastWrite + kSecondsFrom1601To1970) * 10000000ull;
        timeHigh_ = static_cast<std::uint32_t>(ticks >> 32);
        timeLow_ = static_cast<std::uint32_t>(ticks);
    }
    const std::optional<WinHost::VersionResource> resource = files.GetVersionResource(*this);
    if (!resource) return 0;
    fileHigh_ = resource->fileVersionMs;
    fileLow_ = resource->fileVersionLs;
    productHigh_ = resource->productVersionMs;
    productLow_ = resource->productVersionLs;
    if (resource->companyName) companyName_ = *resource->companyName;
    if (resource->internalName) internalName_ = *resource->internalName;
    productVersionText_ = VersionNumbersText(productHigh_, productLow_);
    fileVersionText_ = VersionNumbersText(fileHigh_, fileLow_);
    const std::uint64_t ticks = static_cast<std::uint64_t>(timeHigh_) << 32 | timeLow_;
    const std::time_t at = static_cast<std::time_t>(static_cast<std::int64_t>(ticks / 10000000ull) -
                                                    kSecondsFrom1601To1970);
    std::tm tm{};
    ::gmtime_r(&at, &tm);  // the stored time is local already
    dateText_ = Format(u"%d/%d/%d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    timeText_ = Format(u"%02d:%02d", tm.tm_hour, tm.tm_min);
    return 1;
}

bool FileVersionInfo::Equal(const FileVersionInfo& other) const {
    return fileHigh_ == other.fileHigh_ && fileLow_ == other.fileLow_;
}

bool FileVersionInfo::Newer(const FileVersionInfo& other) const {
    if (fileHigh_ != other.fileHigh_) return fileHigh_ > other.fileHigh_;
    return fileLow_ > other.fileLow_;
}

bool FileVersionInfo::HasData() const {
    return (fileHigh_ | fileLow_ | productHigh_ | productLow_ | timeHigh_ | timeLow_) != 0;
}

CStr FileVersionInfo::VersionText() const {
    return HasData() ? fileVersionText_ : CStr();
}

// --- RegistryKey -----------------------------------------------------------------------------

RegistryKey::RegistryKey(std::uint32_t root, const char16_t* subKey)
    : root_(root), subKey_(subKey) {}

RegistryKey::RegistryKey(const char16_t* machine, const char16_t* subKey)
    : root_(WinHost::kHkeyLocalMachine), machine_(machine), subKey_(subKey) {}

RegistryKey::RegistryKey(const char16_t* subKey)
    : root_(WinHost::kHkeyLocalMachine), subKey_(subKey) {}

int RegistryKey::Open() {
    Close();
    if (subKey_.empty()) return 0;
    // Only the local machine is simulated: another machine's registry cannot be reached.
    if (!machine_.empty()) return 0;
    open_ = WinHost::Current().registry.OpenKey(root_, subKey_, access_) == WinHost::kErrorSuccess;
    return open_ ? 1 : 0;
}

int RegistryKey::Exists() {
    const int open = Open();
    Close();
    return open;
}

int RegistryKey::ReadDword(const char16_t* valueName, std::uint32_t& out) {
    if (!Open()) return 0;
    WinHost::RegistryValue value;
    const bool read = WinHost::Current().registry.QueryValue(root_, subKey_, CStr(valueName),
                                                             value) == WinHost::kErrorSuccess;
    Close();
    return read && value.AsDword(out) ? 1 : 0;
}

int RegistryKey::ReadString(const char16_t* valueName, CStr& out) {
    if (!Open()) return 0;
    WinHost::RegistryValue value;
    const bool read = WinHost::Current().registry.QueryValue(root_, subKey_, CStr(valueName),
                                                             value) == WinHost::kErrorSuccess;
    Close();
    // The value is read into a 260-byte buffer.
    if (!read || value.type != WinHost::kRegSz || value.data.size() > 260) return 0;
    out.clear();
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(value.data[i] | value.data[i + 1] << 8);
        if (c == 0) break;
        out.push_back(c);
    }
    return 1;
}

// --- ServiceManager --------------------------------------------------------------------------

int ServiceManager::Open() {
    if (open_) return 1;
    if (!machine_.empty()) return 0;
    lastError_ = WinHost::Current().services.OpenManager(WinHost::kKeyAllAccess);
    open_ = lastError_ == WinHost::kErrorSuccess;
    return open_ ? 1 : 0;
}

CStr ServicePathForm(const CStr& configured) {
    if (StartsWithNoCase(configured, u"\\SystemRoot") &&
        (configured.size() == 11 || configured[11] == u'\\'))
        return CStr(u"%systemroot%" + configured.substr(11));
    const bool hasDrive = configured.size() >= 2 && configured[1] == u':';
    if (!hasDrive && !configured.empty() && configured[0] != u'\\' && configured[0] != u'%')
        return CStr(u"%systemroot%\\" + static_cast<const std::u16string&>(configured));
    return configured;
}

int ServiceManager::FindDriverPathInServices(const char16_t* fileName, CStr& out) {
    WinHost::Host& host = WinHost::Current();
    const CStr name(fileName);
    if (name.empty() || !Open()) return 0;
    std::vector<WinHost::ServiceEntry> services;
    lastError_ =
        host.services.EnumerateServices(WinHost::kServiceWin32 | WinHost::kServiceDriver, services);
    if (lastError_ != WinHost::kErrorSuccess) return 0;
    for (const WinHost::ServiceEntry& service : services) {
        if (host.services.OpenService(service.name, WinHost::kKeyAllAccess) != 0) continue;
        WinHost::ServiceConfig config;
        if (host.services.QueryServiceConfig(service.name, config) != 0) continue;
        if (config.binaryPath.empty()) continue;
        const CStr path = ServicePathForm(config.binaryPath);
        if (path.find(name) == CStr::npos) continue;
        CStr expanded = host.process.ExpandVariables(path);
        if (expanded.size() > 259) continue;
        if (FileExists(expanded.Text())) {
            out = expanded;
            return 1;
        }
    }
    return 0;
}

// --- ServiceInfo -----------------------------------------------------------------------------

ServiceInfo::ServiceInfo(const char16_t* name) : CStr(name) {
    manager_.Open();
}

int ServiceInfo::OpenService() {
    if (serviceOpen_) return 1;
    if (empty() || !manager_.Open()) return 0;
    serviceOpen_ = WinHost::Current().services.OpenService(*this, WinHost::kKeyAllAccess) ==
                   WinHost::kErrorSuccess;
    return serviceOpen_ ? 1 : 0;
}

int ServiceInfo::Exists() {
    if (!OpenService()) return 0;
    serviceOpen_ = false;
    manager_.Close();
    return RegistryKey(CStr(u"System\\CurrentControlSet\\Services\\" +
                            static_cast<const std::u16string&>(*this))
                           .Text())
        .Exists();
}

int ServiceInfo::Disabled() {
    if (!Exists()) return 0;
    RegistryKey key(
        CStr(u"System\\CurrentControlSet\\Services\\" + static_cast<const std::u16string&>(*this))
            .Text());
    std::uint32_t start = 0;
    return key.ReadDword(u"Start", start) && start == 4 ? 1 : 0;
}

int ServiceInfo::MarkedForRemoval() {
    if (Exists()) {
        RegistryKey key(CStr(u"System\\CurrentControlSet\\Services\\" +
                             static_cast<const std::u16string&>(*this))
                            .Text());
        std::uint32_t flag = 0;
        if (key.ReadDword(u"DeleteFlag", flag) && flag == 1) return 1;
    }
    RegistryKey legacy(CStr(u"System\\CurrentControlSet\\Enum\\Root\\LEGACY_" +
                            static_cast<const std::u16string&>(*this) + u"\\0000")
                           .Text());
    legacy.SetAccess(WinHost::kKeyRead);
    std::uint32_t status = 0;
    return legacy.ReadDword(u"StatusFlags", status) && status == 0x40008 ? 1 : 0;
}

int ServiceInfo::LegacyEnumKeyExists() {
    RegistryKey key(
        CStr(u"System\\CurrentControlSet\\Enum\\Root\\LEGACY_" + Upper(Text()) + u"\\0000").Text());
    key.SetAccess(WinHost::kKeyRead);
    return key.Exists();
}

int ServiceInfo::RootEnumKeyExists() {
    RegistryKey key(
        CStr(u"System\\CurrentControlSet\\Enum\\Root\\" + Upper(Text()) + u"\\0000").Text());
    key.SetAccess(WinHost::kKeyRead);
    return key.Exists();
}

// --- WmiQuery --------------------------------------------------------------------------------

WmiQuery::WmiQuery() {
    WinHost::Wmi& wmi = WinHost::Current().wmi;
    com_ = wmi.InitializeCom() >= 0;
    if (com_) {
        const std::int32_t security = wmi.InitializeSecurity();
        com_ = (security >= 0 || security == WinHost::kRpcETooLate) && wmi.CreateLocator() >= 0;
    }
    if (!com_) Fail();
}

WmiQuery::~WmiQuery() {
    if (com_) WinHost::Current().wmi.Release();
}

void WmiQuery::Fail() {
    if (com_) WinHost::Current().wmi.Release();
    com_ = connected_ = queried_ = false;
    errorCode_ = 11;
    errorText_ = u"An error occurred initializing the COM environment.";
}

int WmiQuery::Connect(const char16_t* nameSpace) {
    if (!com_) return 0;
    WinHost::Wmi& wmi = WinHost::Current().wmi;
    connected_ = wmi.ConnectServer(CStr(nameSpace)) >= 0 && wmi.SetProxyBlanket() >= 0;
    if (!connected_) Fail();
    return connected_ ? 1 : 0;
}

int WmiQuery::Query(const char16_t* className) {
    if (!connected_) return 0;
    queried_ =
        WinHost::Current().wmi.ExecQuery(u"WQL", Format(u"SELECT * FROM %s", className)) >= 0;
    return queried_ ? 1 : 0;
}

int WmiQuery::ReadProperty(const char16_t* name, CStr& out) {
    if (!queried_) return 0;
    WinHost::Host& host = WinHost::Current();
    const std::uint64_t start = host.clock.TickCount();
    // The next object within what is left of the time limit: 1 an object, 0 no more, -1 none
    // came in time or the call failed.
    auto next = [&]() -> int {
        for (;;) {
            const std::uint64_t spent = host.clock.TickCount() - start;
            if (spent >= kTimeLimitMs) return -1;
            const std::uint32_t step =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(1000, kTimeLimitMs - spent));
            const std::int32_t result = host.wmi.Next(step);
            if (result == WinHost::kSOk) return 1;
            if (result == WinHost::kSFalse) return 0;
            if (result != WinHost::kWbemSTimedOut) return -1;
        }
    };
    // A WMI that did not answer in time is not asked again by this query object.
    auto giveUp = [&] {
        host.wmi.Release();
        com_ = connected_ = queried_ = false;
        return 0;
    };
    int count = 0;
    for (int r; (r = next()) != 0; ++count)
        if (r < 0) return giveUp();
    host.wmi.Reset();
    for (int i = 0; i < count; ++i) {
        WinHost::Text value;
        const int r = next();
        if (r < 0) return giveUp();
        if (r == 0 || host.wmi.GetString(CStr(name), value) < 0) {
            queried_ = false;
            return 0;
        }
        value_ = value.size() > 255 ? CStr(value.substr(0, 255)) : CStr(value);
    }
    out = value_;
    return 1;
}

int WmiQuery::ModelMatches(const char16_t* model) {
    CStr value;
    if (!Connect(u"ROOT\\CIMV2") || !Query(u"Win32_ComputerSystem") ||
        !ReadProperty(u"Model", value))
        return 0;
    std::u16string wanted(model ? model : u""), actual(value);
    TrimRight(wanted);
    TrimRight(actual);
    return CStr(actual).CompareNoCase(wanted.c_str()) == 0 ? 1 : 0;
}
