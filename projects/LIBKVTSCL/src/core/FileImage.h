// FileImage: a file named on the command line and its image in memory (firmware images, debug
// tokens); the flash handler's StorageCLI::FileImage.
//
// FileImage(name) reads the whole file at once (a debug token). FileImage::Open(name) only opens
// and measures it (FileSize; nothing read), so that a caller refuses a file too large for its
// target before reading any of it; ReadLayout then reads the header alone (and the segment table
// of a segmented image) and gives ImageSize and the layout, and ReadImage reads the image once:
// a segmented image's segments one after the other in table order, each straight into its place
// (nothing is unpacked afterwards), else the whole file. Only a regular file is read (a FIFO, a
// device or a folder is not; the open never blocks). OpenFailed: it could not be opened (its errno
// in OpenError); NotRegular; Empty: no byte.
//
// The bytes live in one block of anonymous memory of their size and a zero byte after them, and
// only what the file holds is read into it: a sparse file's holes are skipped (SEEK_DATA), so the
// pages under them are never written and take no memory. A file whose size changes while it is
// read gives no image. IsValid: a name, and at least one byte read.
//
// A segmented image (all fields unsigned 32-bit little-endian): @56 the file's total size, @68 the
// number of segments n, @76 a table of n 20-byte entries, each with @4 the start and @8 the length
// of a segment's bytes in the file. IsSegmented: the image is longer than 76 bytes, @56 equals its
// length and the table ends before its end. UnpackSegments replaces the bytes by the segments'
// bytes, one after the other in table order, and answers true; it answers false and leaves the
// image unchanged when there is nothing to unpack (no bytes, no segments, segments of no bytes),
// when the header or the table is not wholly inside the bytes read, or when a segment ends past
// the total size or past the bytes read, or when two segments share a byte (a table naming the
// same bytes again and again would unpack to many times the file). ReadLayout's Layout: Whole
// (not segmented, no segments, or segments of no bytes: the file is the image), Segments (the
// segments are the image), SegmentsOutside or SegmentsOverlap (a broken table: ReadImage reads
// nothing). ImageSize is the segments' sum whenever the table names bytes, so that a caller names
// what a file would unpack to before anything is allocated: without overlaps inside the file it
// is never more than the file's size. Sums are 64-bit, so no field can wrap past a check.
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
#include <utility>
#include <vector>

namespace KVTSCL_PRIVATE {

class FileImage {
public:
    enum class Opening { Opened, OpenFailed, NotRegular, Empty };
    enum class Layout { Whole, Segments, SegmentsOutside, SegmentsOverlap };

    // The most bytes an image holds: its count is 32-bit and a zero byte follows it.
    static constexpr std::uint64_t kMaxImageBytes = 0xFFFFFFFFull - 1;

    explicit FileImage(std::string fileName);
    static FileImage Open(std::string fileName);
    virtual ~FileImage();
    FileImage(FileImage&& other) noexcept;
    FileImage& operator=(FileImage&& other) noexcept;
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;

    virtual bool IsValid() const;
    bool IsSegmented() const;
    bool UnpackSegments();
    std::optional<std::uint32_t> HeaderWord(std::size_t offset) const;

    Opening GetOpening() const { return opening_; }
    int OpenError() const { return openError_; }
    std::uint64_t FileSize() const { return fileSize_; }
    // Reads the header (Open's form): false when it cannot be read.
    bool ReadLayout();
    // The bytes the file unpacks to: the segments' sum, else the file's size.
    std::uint64_t ImageSize() const { return imageSize_; }
    Layout GetLayout() const { return layout_; }
    // Reads the image once (after ReadLayout); false, holding nothing, when it cannot be read, its
    // segment table is broken or it is larger than kMaxImageBytes.
    bool ReadImage();

    const std::string& FileName() const { return fileName_; }
    const std::uint8_t* Bytes() const { return hasBytes_ ? block_ : nullptr; }
    std::uint32_t ByteCount() const { return byteCount_; }

private:
    FileImage() = default;
    // A zero-filled block for size bytes and the zero byte behind them; false when none is had.
    bool Allocate(std::uint64_t size);
    void Free();
    void Close();
    // Reads length bytes of the file from offset into the block at `at`, skipping holes.
    bool ReadSpan(std::uint64_t offset, std::uint64_t length, std::uint64_t at);
    // The segment table's entries first to first + count - 1, as (start, length).
    bool ReadTable(std::uint64_t first, std::uint64_t count,
                   std::vector<std::pair<std::uint64_t, std::uint64_t>>& entries);
    void NoteHeaderWords(const std::uint8_t* bytes, std::uint64_t size);

    std::string fileName_;
    int fd_ = -1;
    Opening opening_ = Opening::OpenFailed;
    int openError_ = 0;
    std::uint64_t fileSize_ = 0;
    std::uint8_t* block_ = nullptr;
    std::uint64_t blockSize_ = 0;  // mapped bytes
    bool hasBytes_ = false;
    std::uint32_t byteCount_ = 0;
    // ReadLayout's findings: the segment count when the segments are the image, and the size.
    std::uint64_t segments_ = 0;
    std::uint64_t imageSize_ = 0;
    Layout layout_ = Layout::Whole;
    // The header words at kHeaderWordOffsets, as read.
    std::array<std::optional<std::uint32_t>, 5> headerWords_{};
};

bool NamesNonFolder(const std::string& path);

}  // namespace KVTSCL_PRIVATE
