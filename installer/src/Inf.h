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

    // The installing side: 1 done, 0 failed. `reboot` tells whether a file operation was
    // deferred to the next reboot or the device asks for one.
    void SetVirtualDevice(bool on) { virtualDevice_ = on; }
    virtual int InstallAll(int& reboot);
    virtual int InstallNamedSection(const char16_t* section, int& reboot, int mode);
    virtual int InstallDevice(int& reboot);
    virtual int InstallSection(const char16_t* section, std::uint32_t rootKey);
    virtual int InstallServices(const char16_t* section);
    virtual int InstallSoftwareSettings(const char16_t* section);
    // One file-list section: each line's file copied into the section's destination directory
    // (a file in use is replaced at the next reboot). A file name that is not a plain name (a
    // drive, a separator or "..") fails the whole section before anything is copied.
    virtual int CopyFileSection(const char16_t* section);
    virtual void Finish() {}
    virtual int InstallCopyFiles(const char16_t* section);
    virtual int InstallDelFiles(const char16_t* section);
    virtual int InstallRenFiles(const char16_t* section);
    virtual int DeleteFileSection(const char16_t* section);
    virtual int RenameFileSection(const char16_t* section);
    virtual int CreateDevice(std::uint32_t& instance, const char16_t* name);
    virtual int LoadDestinationDirs();
    virtual int CreateDirectoryOf(const char16_t* filePath);
    virtual int CreateDirectoryTree(const char16_t* directory);
    virtual int CopyToTemporary(const char16_t* source, CStr& temporary);
    virtual int GetDestinationDir(const char16_t* section, CStr& out);
    virtual CStr GetDirIdPath(std::uint32_t id);
    bool RebootNeeded() const { return rebootNeeded_; }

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
    std::vector<CStr> destinationDirs_;  // key, directory, key, directory ...
    bool destinationDirsLoaded_ = false;
    int mode_ = 0;

private:
    // The device step of InstallAll and InstallNamedSection: a device for the service when it
    // has none yet and the INF names a class.
    int InstallDeviceWhenMissing(int& reboot, bool virtualForm);
    // The file names of a file-list section's lines, 0 when one of them is not a plain name.
    int PlainFileNames(const char16_t* section, bool sourcesToo);
    // `each` on every file-list section the `key` lines of `section` name: the AND of all.
    int ForEachFileList(const char16_t* section, const char16_t* key,
                        int (CInf::*each)(const char16_t*));
};

// 1 when `name` is a plain file name: not empty, no drive, no "" or "/", not "..".
int IsPlainFileName(const std::u16string& name);
// Creates `directory` and every missing parent: 1 when it exists afterwards.
int CreateDirectoryWithParents(const std::u16string& directory);
