// FileImage: a file named on the command line and its image in memory (firmware images, debug
// tokens). FileImage(name) reads it whole; Open only opens and measures it, so a caller refuses a
// too-large file first; ReadLayout reads the header (and a segmented image's table) and gives
// ImageSize; ReadImage reads the image once, segments straight into place. Only a regular file is
// read (the open never blocks); OpenFailed (OpenError), NotRegular and Empty say why not. A file
// changing size while read gives no image.
// A segmented image: @56 total size, @68 segment count n, @76 n 20-byte entries (@4 start, @8
// length), 32-bit little-endian. Layout Whole, Segments, SegmentsOutside or SegmentsOverlap
// (broken: ReadImage reads nothing). ImageSize sums in 64 bits. HeaderWord: the word at 40, 44, 48,
// 52 or 92, none when not wholly read. NamesNonFolder(path): it exists and is no folder. One owner.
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
    // Replaces the bytes by the segments' bytes in table order; false, the image unchanged, when
    // nothing unpacks (no bytes, no segments, empty segments), the header or table is not wholly
    // inside the bytes, a segment ends past the total size or the bytes, or two segments share a
    // byte.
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
