/*
 * Maps drive letters to ordinary directories and hands out files that report the size of their
 * writes. Drives are keyed from 0 for 'A'; root and path queries go through Find, and
 * CreateNewFile wraps the real file in a RecordingFile that calls back into Record.
 */
#include "platform/src/MemoryRemovableMedia.h"

#include <memory>

namespace Platform {

// Forwards to the real file and holds a plain reference to the media, which must outlive it.
class RecordingFile final : public NewFile {
public:
    RecordingFile(MemoryRemovableMedia& media, std::unique_ptr<NewFile> file)
        : media_(media), file_(std::move(file)) {}
    std::size_t Write(const void* data, std::size_t length) override {
        // Recorded before the write is tried, so a write that fails still counts with its full
        // requested length.
        media_.Record(length);
        return file_->Write(data, length);
    }
    bool Commit() override { return file_->Commit(); }
    bool Replaced() const override { return file_->Replaced(); }

private:
    MemoryRemovableMedia& media_;
    std::unique_ptr<NewFile> file_;
};

void MemoryRemovableMedia::AddDrive(char letter, const std::string& directory, DriveType type,
                                    const std::string& label) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Adding a letter again replaces its drive and makes a pulled one present. 'C' becomes key 2.
    drives_[letter - 'A'] = Drive{directory, type, label, true};
}

void MemoryRemovableMedia::Pull(char letter) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = drives_.find(letter - 'A');
    if (found != drives_.end()) found->second.present = false;
}

std::vector<std::size_t> MemoryRemovableMedia::TakeWrites() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::size_t> writes;
    // Taking and emptying happen under one lock, so a concurrent write lands in this batch or the
    // next, never in neither.
    writes.swap(writes_);
    return writes;
}

void MemoryRemovableMedia::Record(std::size_t length) {
    std::lock_guard<std::mutex> hold(mutex_);
    writes_.push_back(length);
}

// Copies the drive out, so callers read it without the lock. A pulled drive is still found;
// callers that need the medium check present themselves.
bool MemoryRemovableMedia::Find(const std::string& root, Drive& drive) {
    int letter = 0;
    std::string rest;
    if (!SplitDrivePath(root, letter, rest)) return false;
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = drives_.find(letter);
    if (found == drives_.end()) return false;
    drive = found->second;
    return true;
}

std::uint32_t MemoryRemovableMedia::LogicalDrives() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::uint32_t mask = 0;
    // Pulled drives keep their bit. Drives C and E give 0x04 | 0x10 = 0x14.
    for (const auto& [letter, drive] : drives_) mask |= 1u << letter;
    return mask;
}

DriveType MemoryRemovableMedia::GetDriveType(const std::string& root) {
    Drive drive;
    return Find(root, drive) ? drive.type : DriveType::NoRootDirectory;
}

bool MemoryRemovableMedia::GetVolumeLabel(const std::string& root, std::string& label) {
    Drive drive;
    if (!Find(root, drive) || !drive.present) return false;
    label = drive.label;
    return true;
}

std::unique_ptr<NewFile> MemoryRemovableMedia::CreateNewFile(const std::string& path) {
    Drive drive;
    int letter = 0;
    std::string name;
    // The first three characters are the root that Find expects, such as "E:\" from "E:\log.txt".
    if (!SplitDrivePath(path, letter, name) || !Find(path.substr(0, 3), drive) || !drive.present)
        return nullptr;
    std::unique_ptr<NewFile> file = CreateFileInDirectory(drive.directory, name);
    if (!file) return nullptr;
    return std::make_unique<RecordingFile>(*this, std::move(file));
}

}  // namespace Platform
