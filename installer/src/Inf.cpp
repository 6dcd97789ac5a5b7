// CInf's reading side.
#include "installer/src/Inf.h"

#include "installer/winhost/Texts.h"
#include "installer/winhost/WinHost.h"

namespace {

bool SectionHasKey(const WinHost::InfSection& section, const char16_t* key) {
    for (const WinHost::InfLine& line : section.lines)
        if (WinHost::EqualNoCase(line.key, key)) return true;
    return false;
}

}  // namespace

CInf::CInf(const char16_t* path) {
    WinHost::Host& host = WinHost::Current();
    fullPath_ = host.process.GetFullPath(CStr(path));
    if (fullPath_.size() > 260) fullPath_.resize(260);
    const std::size_t cut = fullPath_.find_last_of(u'\\');
    directory_ = cut == CStr::npos ? CStr() : CStr(fullPath_.substr(0, cut + 1));
    if (CStr(path).empty()) return;
    std::uint32_t error = 0;
    inf_ = host.setup.OpenInfFile(fullPath_, error);
    if (inf_) ReadVersionAndSections();
}

CInf::~CInf() = default;

int CInf::IsOpen() const {
    return inf_ ? 1 : 0;
}

const WinHost::InfLine* CInf::FirstLine(const char16_t* section, const char16_t* key) const {
    return inf_ ? inf_->FindLine(CStr(section), CStr(key)) : nullptr;
}

int CInf::ReadVersionAndSections() {
    int all = 1;
    CStr* values[] = {&signature_, &class_, &classGuid_};
    const char16_t* keys[] = {u"Signature", u"Class", u"ClassGUID"};
    for (int i = 0; i < 3; ++i) {
        const WinHost::InfLine* line = FirstLine(u"Version", keys[i]);
        if (line == nullptr || line->fields.size() < 2) {
            all = 0;
            break;
        }
        *values[i] = line->fields[1].size() > 4096 ? CStr(line->fields[1].substr(0, 4096))
                                                   : CStr(line->fields[1]);
    }
    sectionNames_.clear();
    for (const WinHost::InfSection& section : inf_->Sections())
        sectionNames_.push_back(section.name);
    CollectCopyFilesSections();
    CollectAddServiceSections();
    CollectSoftwareSettingsSections();
    return all;
}

void CInf::CollectCopyFilesSections() {
    copyFilesSections_.clear();
    for (const WinHost::InfSection& section : inf_->Sections())
        if (SectionHasKey(section, u"CopyFiles")) copyFilesSections_.push_back(section.name);
}

void CInf::CollectAddServiceSections() {
    addServiceSections_.clear();
    for (const WinHost::InfSection& section : inf_->Sections())
        if (SectionHasKey(section, u"AddService")) addServiceSections_.push_back(section.name);
}

void CInf::CollectSoftwareSettingsSections() {
    softwareSettingsSections_.clear();
    for (const CStr& name : sectionNames_)
        if (name.FindNoCase(u".SoftwareSettings") >= 0) softwareSettingsSections_.push_back(name);
}

const char16_t* CInf::GetSignature() const {
    return signature_.empty() ? nullptr : signature_.Text();
}

const char16_t* CInf::GetClass() const {
    return class_.empty() ? nullptr : class_.Text();
}

const char16_t* CInf::GetClassGuid() const {
    return classGuid_.empty() ? nullptr : classGuid_.Text();
}

const WinHost::InfLine* CInf::AddServiceLine(const char16_t* section) const {
    if (!inf_) return nullptr;
    if (section == nullptr) {
        if (addServiceSections_.empty()) return nullptr;
        section = addServiceSections_.front().Text();
    }
    return FirstLine(section, u"AddService");
}

int CInf::GetServiceName(const char16_t* section, char16_t* buffer, std::size_t capacity) const {
    if (buffer == nullptr || capacity == 0) return 0;
    buffer[0] = 0;
    const WinHost::InfLine* line = AddServiceLine(section);
    if (line == nullptr || line->fields.size() < 2) return 0;
    return CopyBounded(buffer, capacity, line->fields[1]) ? 1 : 0;
}

CStr CInf::ServiceName(const char16_t* section) const {
    char16_t buffer[260] = {0};
    GetServiceName(section, buffer, 260);
    return CStr(buffer);
}

int CInf::GetServiceStartType(const char16_t* section, std::uint32_t& out) const {
    const WinHost::InfLine* line = AddServiceLine(section);
    if (line == nullptr || line->fields.size() < 4) return 0;
    const WinHost::InfLine* start = FirstLine(CStr(line->fields[3]).Text(), u"StartType");
    if (start == nullptr || start->fields.size() < 2 || start->fields[1].empty()) return 0;
    std::uint32_t value = 0;
    for (char16_t c : start->fields[1]) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + (c - u'0');
    }
    out = value;
    return 1;
}
