// Removable drives for saving reports.

#include "browser/src/views/RemovableDrives.h"

#include <algorithm>
#include <memory>

#include "browser/src/views/DisplayText.h"
#include "platform/src/RemovableMedia.h"
#include "platform/src/Services.h"

namespace KVTSAL {

namespace {

constexpr int kWriteFailed = 3;
constexpr std::uint64_t kPiece = 16384;

}  // namespace

Common::vector<RemovableDevice> EnumerateRemovableDevices() {
    Common::vector<RemovableDevice> drives;
    Platform::RemovableMedia& media = Platform::Services::GetRemovableMedia();
    const std::uint32_t mask = media.LogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(mask & (1u << letter))) continue;
        const std::string id(1, static_cast<char>('A' + letter));
        const std::string root = id + ":\\";
        if (media.GetDriveType(root) != Platform::DriveType::Removable) continue;
        std::string label;
        if (!media.GetVolumeLabel(root, label)) continue;
        RemovableDevice drive;
        drive.RemovableDeviceID = id;
        drive.RemovableDeviceDescription = label.empty() ? "STR_REMOVABLE_WINDOWS_DRIVE|" + root
                                                         : Param(label) + " (" + root + ")";
        drives.PushBack(drive);
    }
    return drives;
}

int WriteFileToRemovableDevice(const std::string& drive, const std::string& fileName,
                               const unsigned char* data, std::uint64_t length, bool* replaced) {
    if (replaced) *replaced = false;
    if (drive.size() != 1 || drive[0] < 'A' || drive[0] > 'Z') return kWriteFailed;
    if (fileName.empty() || fileName.find_first_of("\\/:") != std::string::npos ||
        fileName.find('\0') != std::string::npos)
        return kWriteFailed;
    if (length > 0 && !data) return kWriteFailed;
    Platform::RemovableMedia& media = Platform::Services::GetRemovableMedia();
    const std::string root = drive + ":\\";
    if (media.GetDriveType(root) != Platform::DriveType::Removable) return kWriteFailed;
    const std::unique_ptr<Platform::NewFile> file = media.CreateNewFile(root + fileName);
    if (!file) return kWriteFailed;
    std::uint64_t written = 0;
    while (written < length) {
        const std::uint64_t piece = std::min(kPiece, length - written);
        const std::size_t stored = file->Write(data + written, static_cast<std::size_t>(piece));
        if (stored == 0) return kWriteFailed;
        written += stored;
    }
    if (!file->Commit()) return kWriteFailed;
    if (replaced) *replaced = file->Replaced();
    return 0;
}

}  // namespace KVTSAL
