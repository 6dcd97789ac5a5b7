#include "LIBKVTSCL/src/core/FileImage.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include <sys/stat.h>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/RegularFile.h"

namespace KVTSCL_PRIVATE {

namespace {

constexpr std::size_t kTotalSizeAt = 56;
constexpr std::size_t kSegmentCountAt = 68;
constexpr std::uint64_t kTableAt = 76;
constexpr std::uint64_t kEntrySize = 20;
constexpr std::size_t kEntryStartAt = 4;
constexpr std::size_t kEntryLengthAt = 8;
// The header words a segmented image keeps copies of.
constexpr std::array<std::size_t, 5> kHeaderWordOffsets = {40, 44, 48, 52, 92};
// The byte count is 32-bit and the bytes are followed by a zero byte.
constexpr std::uint64_t kMaxImageBytes = std::numeric_limits<std::uint32_t>::max() - 1;

}  // namespace

FileImage::FileImage(std::string fileName) : fileName_(std::move(fileName)) {
    if (fileName_.empty()) return;
    Common::RegularFileRead read = Common::ReadRegularFile(fileName_, kMaxImageBytes);
    if (read.outcome == Common::FileReadOutcome::Read) {
        byteCount_ = static_cast<std::uint32_t>(read.bytes.size());
        bytes_ = std::move(read.bytes);
        bytes_.push_back(0);
        hasBytes_ = true;
    } else if (read.outcome == Common::FileReadOutcome::Empty) {
        bytes_.assign(1, 0);
        hasBytes_ = true;
    }
    if (!IsSegmented()) return;
    for (std::size_t i = 0; i < kHeaderWordOffsets.size(); ++i)
        if (kHeaderWordOffsets[i] + 4 <= byteCount_)
            headerWords_[i] = Common::GetLe32(
                std::span<const std::uint8_t>(bytes_.data(), byteCount_), kHeaderWordOffsets[i]);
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
    if (!hasBytes_ || byteCount_ <= kTableAt) return false;
    const std::span<const std::uint8_t> data(bytes_.data(), byteCount_);
    const std::uint64_t count = Common::GetLe32(data, kSegmentCountAt);
    return Common::GetLe32(data, kTotalSizeAt) == byteCount_ &&
           kTableAt + kEntrySize * count < byteCount_;
}

bool FileImage::UnpackSegments() {
    if (!hasBytes_ || byteCount_ < kTableAt) return false;
    const std::span<const std::uint8_t> data(bytes_.data(), byteCount_);
    const std::uint64_t total = Common::GetLe32(data, kTotalSizeAt);
    const std::uint64_t count = Common::GetLe32(data, kSegmentCountAt);
    if (count == 0 || kTableAt + kEntrySize * count > byteCount_) return false;
    const std::uint64_t inside = std::min<std::uint64_t>(total, byteCount_);
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = static_cast<std::size_t>(kTableAt + kEntrySize * i);
        const std::uint64_t start = Common::GetLe32(data, entry + kEntryStartAt);
        const std::uint64_t length = Common::GetLe32(data, entry + kEntryLengthAt);
        if (start + length > inside) return false;
        sum += length;
    }
    if (sum == 0 || sum > kMaxImageBytes) return false;
    std::vector<std::uint8_t> unpacked;
    unpacked.reserve(static_cast<std::size_t>(sum));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = static_cast<std::size_t>(kTableAt + kEntrySize * i);
        const std::size_t start = Common::GetLe32(data, entry + kEntryStartAt);
        const std::size_t length = Common::GetLe32(data, entry + kEntryLengthAt);
        unpacked.insert(unpacked.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                        data.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
    bytes_ = std::move(unpacked);
    byteCount_ = static_cast<std::uint32_t>(sum);
    return true;
}

bool NamesNonFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace KVTSCL_PRIVATE
