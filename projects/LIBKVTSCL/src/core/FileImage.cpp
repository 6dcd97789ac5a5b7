#include "LIBKVTSCL/src/core/FileImage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "COMMON/src/ByteOrder.h"

namespace KVTSCL_PRIVATE {

namespace {

constexpr std::size_t kTotalSizeAt = 56;
constexpr std::size_t kSegmentCountAt = 68;
constexpr std::uint64_t kTableAt = 76;
constexpr std::uint64_t kEntrySize = 20;
constexpr std::size_t kEntryStartAt = 4;
constexpr std::size_t kEntryLengthAt = 8;
// The header words a segmented image keeps copies of; the header read covers the last.
constexpr std::array<std::size_t, 5> kHeaderWordOffsets = {40, 44, 48, 52, 92};
constexpr std::size_t kHeaderBytes = 96;
// Table entries read at a time.
constexpr std::uint64_t kTableChunk = 2048;
// Bytes read with one pread.
constexpr std::uint64_t kReadPiece = 1 << 20;

// Reads exactly length bytes at offset; false on an error or an early end.
bool ReadFully(int fd, std::uint64_t offset, std::uint8_t* into, std::uint64_t length) {
    while (length > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min(length, kReadPiece));
        const ssize_t n = ::pread(fd, into, piece, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return true;
}

using ImageSegments = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Whether two of the segments (start, length; none of no bytes) share a byte.
bool SegmentsShareBytes(ImageSegments& segments) {
    std::sort(segments.begin(), segments.end());
    for (std::size_t i = 1; i < segments.size(); ++i)
        if (segments[i - 1].first + segments[i - 1].second > segments[i].first) return true;
    return false;
}

// The segmented layout of the bytes: the image is longer than the header and the table and
// names its own length.
bool HasSegmentedHeader(std::span<const std::uint8_t> header, std::uint64_t size) {
    if (size <= kTableAt || header.size() < kTableAt) return false;
    const std::uint64_t count = Common::GetLe32(header, kSegmentCountAt);
    return Common::GetLe32(header, kTotalSizeAt) == size && kTableAt + kEntrySize * count < size;
}

}  // namespace

FileImage::FileImage(std::string fileName) {
    *this = Open(std::move(fileName));
    if (opening_ == Opening::Empty) {
        hasBytes_ = Allocate(0);
    } else if (opening_ == Opening::Opened && fileSize_ <= kMaxImageBytes && Allocate(fileSize_)) {
        if (ReadSpan(0, fileSize_, 0)) {
            byteCount_ = static_cast<std::uint32_t>(fileSize_);
            hasBytes_ = true;
            if (IsSegmented()) NoteHeaderWords(block_, byteCount_);
        } else {
            Free();
        }
    }
    Close();
}

FileImage FileImage::Open(std::string fileName) {
    FileImage image;
    image.fileName_ = std::move(fileName);
    if (image.fileName_.empty()) return image;
    image.fd_ = ::open(image.fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (image.fd_ < 0) {
        image.openError_ = errno;
        return image;
    }
    struct stat info {};
    if (::fstat(image.fd_, &info) != 0) {
        image.openError_ = errno;
        image.Close();
    } else if (!S_ISREG(info.st_mode)) {
        image.opening_ = Opening::NotRegular;
        image.Close();
    } else if (info.st_size <= 0) {
        image.opening_ = Opening::Empty;
        image.Close();
    } else {
        image.opening_ = Opening::Opened;
        image.fileSize_ = static_cast<std::uint64_t>(info.st_size);
        image.imageSize_ = image.fileSize_;
    }
    return image;
}

FileImage::~FileImage() {
    Free();
    Close();
}

FileImage::FileImage(FileImage&& other) noexcept {
    *this = std::move(other);
}

FileImage& FileImage::operator=(FileImage&& other) noexcept {
    if (this == &other) return *this;
    Free();
    Close();
    fileName_ = std::move(other.fileName_);
    fd_ = std::exchange(other.fd_, -1);
    opening_ = other.opening_;
    openError_ = other.openError_;
    fileSize_ = other.fileSize_;
    block_ = std::exchange(other.block_, nullptr);
    blockSize_ = std::exchange(other.blockSize_, 0);
    hasBytes_ = std::exchange(other.hasBytes_, false);
    byteCount_ = std::exchange(other.byteCount_, 0);
    segments_ = other.segments_;
    imageSize_ = other.imageSize_;
    headerWords_ = other.headerWords_;
    return *this;
}

bool FileImage::Allocate(std::uint64_t size) {
    Free();
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t mapped = (size + 1 + page - 1) / page * page;
    void* block = ::mmap(nullptr, static_cast<std::size_t>(mapped), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return false;
    block_ = static_cast<std::uint8_t*>(block);
    blockSize_ = mapped;
    return true;
}

void FileImage::Free() {
    if (block_ != nullptr) ::munmap(block_, static_cast<std::size_t>(blockSize_));
    block_ = nullptr;
    blockSize_ = 0;
    hasBytes_ = false;
    byteCount_ = 0;
}

void FileImage::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool FileImage::ReadSpan(std::uint64_t offset, std::uint64_t length, std::uint64_t at) {
    const std::uint64_t end = offset + length;
    for (std::uint64_t position = offset; position < end;) {
        // The next bytes the file holds; none (the rest is a hole) leaves the block's zeros.
        std::uint64_t data = position;
        const off_t found = ::lseek(fd_, static_cast<off_t>(position), SEEK_DATA);
        if (found >= 0)
            data = static_cast<std::uint64_t>(found);
        else if (errno == ENXIO)
            data = end;
        if (data >= end) break;
        const off_t hole = ::lseek(fd_, static_cast<off_t>(data), SEEK_HOLE);
        const std::uint64_t stop =
            hole > static_cast<off_t>(data) ? std::min<std::uint64_t>(end, hole) : end;
        if (!ReadFully(fd_, data, block_ + at + (data - offset), stop - data)) return false;
        position = stop;
    }
    return true;
}

bool FileImage::ReadTable(std::uint64_t first, std::uint64_t count, ImageSegments& entries) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count * kEntrySize));
    if (!ReadFully(fd_, kTableAt + first * kEntrySize, bytes.data(), bytes.size())) return false;
    entries.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = static_cast<std::size_t>(i * kEntrySize);
        entries.emplace_back(Common::GetLe32(bytes, entry + kEntryStartAt),
                             Common::GetLe32(bytes, entry + kEntryLengthAt));
    }
    return true;
}

void FileImage::NoteHeaderWords(const std::uint8_t* bytes, std::uint64_t size) {
    for (std::size_t i = 0; i < kHeaderWordOffsets.size(); ++i)
        if (kHeaderWordOffsets[i] + 4 <= size)
            headerWords_[i] = Common::GetLe32(
                std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(size)),
                kHeaderWordOffsets[i]);
}

bool FileImage::ReadLayout() {
    segments_ = 0;
    imageSize_ = fileSize_;
    layout_ = Layout::Whole;
    headerWords_ = {};
    if (fd_ < 0) return false;
    std::uint8_t header[kHeaderBytes] = {};
    const std::uint64_t headerSize = std::min<std::uint64_t>(fileSize_, kHeaderBytes);
    if (!ReadFully(fd_, 0, header, headerSize)) return false;
    const std::span<const std::uint8_t> head(header, static_cast<std::size_t>(headerSize));
    if (!HasSegmentedHeader(head, fileSize_)) return true;
    NoteHeaderWords(header, headerSize);
    // The segments are the image when they hold bytes, every one inside the file and none
    // sharing a byte with another (the table fits in the file: 16 bytes kept for each of its
    // 20-byte entries).
    const std::uint64_t count = Common::GetLe32(head, kSegmentCountAt);
    std::uint64_t sum = 0;
    bool outside = false;
    ImageSegments named;
    ImageSegments entries;
    for (std::uint64_t first = 0; first < count; first += kTableChunk) {
        if (!ReadTable(first, std::min(kTableChunk, count - first), entries)) return false;
        for (const auto& [start, length] : entries) {
            outside = outside || start + length > fileSize_;
            sum += length;
            if (length != 0 && !outside) named.emplace_back(start, length);
        }
    }
    if (sum == 0) return true;
    imageSize_ = sum;
    if (outside) {
        layout_ = Layout::SegmentsOutside;
    } else if (SegmentsShareBytes(named)) {
        layout_ = Layout::SegmentsOverlap;
    } else {
        layout_ = Layout::Segments;
        segments_ = count;
    }
    return true;
}

bool FileImage::ReadImage() {
    const bool broken = layout_ == Layout::SegmentsOutside || layout_ == Layout::SegmentsOverlap;
    if (fd_ < 0 || broken || imageSize_ == 0 || imageSize_ > kMaxImageBytes ||
        !Allocate(imageSize_))
        return false;
    bool read = true;
    if (segments_ == 0) {
        read = ReadSpan(0, fileSize_, 0);
    } else {
        std::uint64_t at = 0;
        ImageSegments entries;
        for (std::uint64_t first = 0; read && first < segments_; first += kTableChunk) {
            read = ReadTable(first, std::min(kTableChunk, segments_ - first), entries);
            for (const auto& [start, length] : entries) {
                // The table as ReadLayout found it, or nothing.
                if (!read || start + length > fileSize_ || at + length > imageSize_) {
                    read = false;
                    break;
                }
                read = ReadSpan(start, length, at);
                at += length;
            }
        }
        read = read && at == imageSize_;
    }
    struct stat info {};
    read =
        read && ::fstat(fd_, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == fileSize_;
    Close();
    if (!read) {
        Free();
        return false;
    }
    byteCount_ = static_cast<std::uint32_t>(imageSize_);
    hasBytes_ = true;
    return true;
}

std::optional<std::uint32_t> FileImage::HeaderWord(std::size_t offset) const {
    for (std::size_t i = 0; i < kHeaderWordOffsets.size(); ++i)
        if (kHeaderWordOffsets[i] == offset) return headerWords_[i];
    return std::nullopt;
}

bool FileImage::IsValid() const {
    return !fileName_.empty() && hasBytes_ && byteCount_ != 0;
}

bool FileImage::IsSegmented() const {
    if (!hasBytes_) return false;
    return HasSegmentedHeader(std::span<const std::uint8_t>(block_, byteCount_), byteCount_);
}

bool FileImage::UnpackSegments() {
    if (!hasBytes_ || byteCount_ < kTableAt) return false;
    const std::span<const std::uint8_t> data(block_, byteCount_);
    const std::uint64_t total = Common::GetLe32(data, kTotalSizeAt);
    const std::uint64_t count = Common::GetLe32(data, kSegmentCountAt);
    if (count == 0 || kTableAt + kEntrySize * count > byteCount_) return false;
    const std::uint64_t inside = std::min<std::uint64_t>(total, byteCount_);
    std::uint64_t sum = 0;
    ImageSegments named;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = static_cast<std::size_t>(kTableAt + kEntrySize * i);
        const std::uint64_t start = Common::GetLe32(data, entry + kEntryStartAt);
        const std::uint64_t length = Common::GetLe32(data, entry + kEntryLengthAt);
        if (start + length > inside) return false;
        sum += length;
        if (length != 0) named.emplace_back(start, length);
    }
    if (sum == 0 || sum > kMaxImageBytes || SegmentsShareBytes(named)) return false;
    FileImage unpacked;
    if (!unpacked.Allocate(sum)) return false;
    std::uint64_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = static_cast<std::size_t>(kTableAt + kEntrySize * i);
        const std::size_t start = Common::GetLe32(data, entry + kEntryStartAt);
        const std::size_t length = Common::GetLe32(data, entry + kEntryLengthAt);
        std::memcpy(unpacked.block_ + at, block_ + start, length);
        at += length;
    }
    std::swap(block_, unpacked.block_);
    std::swap(blockSize_, unpacked.blockSize_);
    byteCount_ = static_cast<std::uint32_t>(sum);
    return true;
}

bool NamesNonFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace KVTSCL_PRIVATE
