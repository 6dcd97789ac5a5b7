// Texts made of a physical drive's own attributes (its sort title, its entry), kept by drive with
// the lookups they were made from, since large listings are typed again while the drives keep what
// the texts read. A text is kept only when every lookup of its making went to the drive itself. It
// is handed out again while each lookup finds what it found: at once while the drive answers the
// content stamp of the last check, else by looking each up again.
// Thread-safety: any thread (one mutex); the drive is read as a listing reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSCL_PRIVATE {

enum class KeptDriveText : unsigned char {
    kSortTitle,  // GetPhysicalDriveTitle(drive, sort key pad, with its prefix)
    kEntryHead,  // a show's one-line entry from its address up to its status
    kCount
};

// Appends the text kept for drive when its lookups find what they found; false, and nothing
// appended, otherwise.
bool AppendKeptDriveText(std::string& out, const Core::Device& drive, KeptDriveText which);

// Open on this thread while one text of the drive is made: notes the lookups the making makes
// (Core::AttributeReadLog), for Keep.
class DriveTextMaking {
public:
    explicit DriveTextMaking(const Core::Device& drive);
    DriveTextMaking(const DriveTextMaking&) = delete;
    DriveTextMaking& operator=(const DriveTextMaking&) = delete;

    // Keeps text, made while this was open, when every lookup went to the drive.
    void Keep(KeptDriveText which, std::string_view text);

private:
    const Core::Device& drive_;
    const std::uint64_t stamp_;
    Core::AttributeReadLog log_;
};

}  // namespace KVTSCL_PRIVATE
