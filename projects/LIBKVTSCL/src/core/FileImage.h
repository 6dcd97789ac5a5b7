// FileImage: a whole file named on the command line, read into memory (firmware images, debug
// tokens); the flash handler's StorageCLI::FileImage.
//
// The constructor reads the file if it is a regular file (a FIFO, a device or a folder is not
// read; the open never blocks). IsValid: a name, and at least one byte read. Bytes() are followed
// by a zero byte after reading.
//
// A segmented image (all fields unsigned 32-bit little-endian): @56 the file's total size, @68 the
// number of segments n, @76 a table of n 20-byte entries, each with @4 the start and @8 the length
// of a segment's bytes in the file. IsSegmented: the image is longer than 76 bytes, @56 equals its
// length and the table ends before its end. UnpackSegments replaces the bytes by the segments'
// bytes, one after the other in table order, and answers true; it answers false and leaves the
// image unchanged when there is nothing to unpack (no bytes, no segments, segments of no bytes),
// when the header or the table is not wholly inside the bytes read, or when a segment ends past
// the total size or past the bytes read. Sums are 64-bit, so no field can wrap past a check.
// HeaderWord(offset): the segmented image's header word at 40, 44, 48, 52 or 92 as read (it
// stays after unpacking); none for another offset, for an image that is not segmented, and for a
// word not wholly inside the bytes read (the word at 92 of an image of 77 to 95 bytes).
//
// NamesNonFolder(path): the path names something that exists and is not a folder (the refusal
// of a file that did not load tells "does not exist" from "cannot be opened" by it).
//
// Thread-safety: one owner.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace KVTSCL_PRIVATE {

class FileImage {
public:
    explicit FileImage(std::string fileName);
    virtual ~FileImage() = default;
    FileImage(const FileImage&) = default;
    FileImage& operator=(const FileImage&) = default;

    virtual bool IsValid() const;
    bool IsSegmented() const;
    bool UnpackSegments();
    std::optional<std::uint32_t> HeaderWord(std::size_t offset) const;

    const std::string& FileName() const { return fileName_; }
    const std::uint8_t* Bytes() const { return hasBytes_ ? bytes_.data() : nullptr; }
    std::uint32_t ByteCount() const { return byteCount_; }

private:
    std::string fileName_;
    std::vector<std::uint8_t> bytes_;
    bool hasBytes_ = false;
    std::uint32_t byteCount_ = 0;
    // The header words at kHeaderWordOffsets, as read.
    std::array<std::optional<std::uint32_t>, 5> headerWords_{};
};

bool NamesNonFolder(const std::string& path);

}  // namespace KVTSCL_PRIVATE
