// Texts made of a physical drive's own attributes, kept by drive with the lookups they were made
// from: a listing of a thousand drives is typed again and again while the drives keep what those
// texts read, and makes each drive's texts (its sort title, its entry) every time.
//
// A text is kept when every lookup its making made went to the drive itself (another device may
// change or go unseen). It is handed out again while each of those lookups finds what it found:
// at once while the drive answers the content stamp of the last check (a stamp names one content
// of one source, never another), else by looking each up again, value by value. A reread mostly
// hands a drive the entries it held through other contents, a new stamp each time; and the texts
// read a few of a drive's attributes, so a change of the others keeps them too.
//
// Thread-safety: safe from any thread (one mutex); the drive is read as a listing reads it.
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
