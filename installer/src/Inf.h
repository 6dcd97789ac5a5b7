// CInf: one setup INF. The reading side (opening, the Version values, the sections holding
// CopyFiles, AddService and SoftwareSettings lines, the service of the first AddService line)
// serves the installed and marked-for-removal checks; the installing side carries the base-class
// install of INF packages.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "installer/src/Str.h"

namespace WinHost {
class InfFile;
struct InfLine;
}  // namespace WinHost

class CInf {
public:
    // Opens `path` (made absolute) as a Windows 4 style INF and reads its Version values and
    // section lists.
    explicit CInf(const char16_t* path);
    virtual ~CInf();
    CInf(const CInf&) = delete;
    CInf& operator=(const CInf&) = delete;

    virtual int IsOpen() const;
    virtual const char16_t* GetSignature() const;
    virtual const char16_t* GetClass() const;
    virtual const char16_t* GetClassGuid() const;
    // Field 1 of the first AddService line of `section` (the first AddService section when
    // null), into `buffer` of `capacity` characters.
    virtual int GetServiceName(const char16_t* section, char16_t* buffer,
                               std::size_t capacity) const;
    // The StartType of that line's service-install section.
    virtual int GetServiceStartType(const char16_t* section, std::uint32_t& out) const;
    CStr ServiceName(const char16_t* section = nullptr) const;

    const CStr& FullPath() const { return fullPath_; }
    const CStr& Directory() const { return directory_; }
    const std::vector<CStr>& CopyFilesSections() const { return copyFilesSections_; }
    const std::vector<CStr>& AddServiceSections() const { return addServiceSections_; }
    const std::vector<CStr>& SoftwareSettingsSections() const { return softwareSettingsSections_; }

protected:
    // 1 when Signature, Class and ClassGUID were all read (in this order, stopping at the first
    // missing one).
    virtual int ReadVersionAndSections();
    virtual void CollectCopyFilesSections();
    virtual void CollectAddServiceSections();
    virtual void CollectSoftwareSettingsSections();
    const WinHost::InfLine* FirstLine(const char16_t* section, const char16_t* key) const;
    // The first AddService line of `section`, or of the first AddService section.
    const WinHost::InfLine* AddServiceLine(const char16_t* section) const;

    bool virtualDevice_ = false;
    std::shared_ptr<const WinHost::InfFile> inf_;
    bool rebootNeeded_ = false;
    CStr signature_, class_, classGuid_;
    CStr fullPath_, directory_;
    std::vector<CStr> sectionNames_;
    std::vector<CStr> copyFilesSections_, addServiceSections_, softwareSettingsSections_;
};
