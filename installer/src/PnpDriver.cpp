#include "installer/src/PnpDriver.h"

#include <algorithm>

#include "installer/src/Inf.h"
#include "installer/winhost/Texts.h"
#include "installer/winhost/WinHost.h"

CWin2000PnPDriver::CWin2000PnPDriver(const char16_t* infFile, int force)
    : infFile_(infFile), force_(force) {}

void CWin2000PnPDriver::AddHardwareId(const char16_t* id) {
    const CStr text(id);
    if (text.empty() ||
        std::find(hardwareIds_.begin(), hardwareIds_.end(), text) != hardwareIds_.end())
        return;
    hardwareIds_.push_back(text);
}

void CWin2000PnPDriver::AddFile(const char16_t* name) {
    const CStr file(name);
    if (file.empty() || std::find(files_.begin(), files_.end(), file) != files_.end()) return;
    CStr compressed = file;
    const std::size_t dot = file.find_last_of(u'.');
    if (dot == CStr::npos)
        compressed += u"._";
    else if (file.size() - dot > 3)
        compressed.back() = u'_';
    else
        compressed += u"_";
    files_.push_back(file);
    files_.push_back(compressed);
}

CStr CWin2000PnPDriver::StoreDirectory() {
    return WinHost::Current().process.ExpandVariables(u"%SystemRoot%\\ZKTSYSTEM\\pnpdrvs");
}

int CWin2000PnPDriver::CollectFiles(const char16_t* store) {
    WinHost::Host& host = WinHost::Current();
    AddFile(infFile_.Text());
    std::uint32_t error = 0;
    const auto inf = host.setup.OpenInfFile(ModuleDirectory() + u"\\" + infFile_, error);
    if (inf) {
        for (const char16_t* key : {u"CatalogFile", u"CatalogFile.nt", u"CatalogFile.ntx86",
                                    u"CatalogFile.ntia64", u"CatalogFile.ntamd64"})
            if (const WinHost::InfLine* line = inf->FindLine(u"Version", key))
                if (line->fields.size() > 1) AddFile(CStr(line->fields[1]).Text());
        std::vector<const WinHost::InfSection*> lists;
        for (const WinHost::InfSection& section : inf->Sections())
            for (const WinHost::InfLine& line : section.lines) {
                if (!WinHost::EqualNoCase(line.key, u"CopyFiles")) continue;
                for (std::size_t i = 1; i < line.fields.size(); ++i) {
                    const std::u16string& field = line.fields[i];
                    if (!field.empty() && field[0] == u'@') {
                        AddFile(CStr(field.substr(1)).Text());
                    } else if (const WinHost::InfSection* list = inf->FindSection(field)) {
                        if (!list->lines.empty()) lists.push_back(list);
                    }
                }
            }
        for (const WinHost::InfSection* list : lists)
            for (const WinHost::InfLine& line : list->lines) {
                const bool source = line.fields.size() > 2 && !line.fields[2].empty();
                const std::u16string& name =
                    line.fields.size() > 1 ? line.fields[source ? 2 : 1] : std::u16string();
                AddFile(CStr(name).Text());
            }
    }
    if (!CreateDirectoryWithParents(CStr(store))) return 0;
    // A file and its compressed form stand in pairs: the package ships one or both. A name that
    // is not plain (a drive, a separator or "..") would leave the store and is refused.
    int all = 1;
    for (std::size_t i = 0; i + 1 < files_.size(); i += 2) {
        int present = 0;
        for (const CStr& file : {files_[i], files_[i + 1]}) {
            WinHost::FileAttributes attributes;
            if (!IsPlainFileName(file) ||
                host.files.GetAttributes(file, attributes) != WinHost::kErrorSuccess)
                continue;
            ++present;
            const CStr target = CStr(store) + u"\\" + file;
            host.files.SetNormalAttributes(target);
            if (host.files.CopyFile(file, target, false) != WinHost::kErrorSuccess) all = 0;
        }
        if (present == 0) all = 0;
    }
    return all;
}

int CWin2000PnPDriver::Update(int noOverwrite, int otherDriverFound) {
    if (hardwareIds_.empty()) return noOverwrite && otherDriverFound ? kUpdated : kNothingToInstall;
    const CStr store = StoreDirectory();
    // A driver store missing a file would install a broken driver: the update fails.
    if (!CollectFiles(store.Text())) return kStoreFailed;
    const CStr infPath = store + u"\\" + infFile_;
    WinHost::Devices& devices = WinHost::Current().devices;
    bool failed = false;
    for (const CStr& id : hardwareIds_) {
        bool reboot = false;
        if (devices.UpdateDriver(id, infPath, static_cast<std::uint32_t>(force_), reboot) != 0)
            failed = true;
        if (reboot) reboot_ = 1;
    }
    return failed ? kDeviceFailed : kUpdated;
}
