#include "COMMON/src/ZipInMemoryFile.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "COMMON/src/Streams.h"

namespace Common::Compression {

namespace {

constexpr std::uint64_t NoPosition = std::numeric_limits<std::uint64_t>::max();
// zipWriteInFileInZip takes a 32-bit count: larger contents go in pieces of this size.
constexpr std::uint64_t WritePiece = 1u << 30;

_ZipInMemoryFile* Self(voidpf opaque) {
    return static_cast<_ZipInMemoryFile*>(opaque);
}

voidpf ZCALLBACK OpenEntry(voidpf opaque, const void* /*fileName*/, int mode) {
    return opaque ? Self(opaque)->StreamOpen(mode) : nullptr;
}
uLong ZCALLBACK ReadEntry(voidpf opaque, voidpf stream, void* data, uLong count) {
    return opaque && stream ? static_cast<uLong>(Self(opaque)->StreamRead(data, count)) : 0;
}
uLong ZCALLBACK WriteEntry(voidpf opaque, voidpf stream, const void* data, uLong count) {
    return opaque && stream ? static_cast<uLong>(Self(opaque)->StreamWrite(data, count)) : 0;
}
ZPOS64_T ZCALLBACK TellEntry(voidpf opaque, voidpf stream) {
    return opaque && stream ? Self(opaque)->StreamTell() : static_cast<ZPOS64_T>(-1);
}
long ZCALLBACK SeekEntry(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin) {
    return opaque && stream ? Self(opaque)->StreamSeek(offset, origin) : -1;
}
int ZCALLBACK CloseEntry(voidpf opaque, voidpf /*stream*/) {
    return opaque ? Self(opaque)->StreamClose() : -1;
}
int ZCALLBACK ErrorEntry(voidpf /*opaque*/, voidpf /*stream*/) {
    return 0;
}

}  // namespace

_ZipInMemoryFile::_ZipInMemoryFile()
    : buffer_(nullptr),
      capacity_(0),
      position_(NoPosition),
      size_(0),
      open_(false),
      fileFunctions_(nullptr) {}

_ZipInMemoryFile::~_ZipInMemoryFile() {
    FreeBuffer();
    delete fileFunctions_;
}

void _ZipInMemoryFile::FreeBuffer() {
    delete[] buffer_;
    buffer_ = nullptr;
    capacity_ = 0;
    size_ = 0;
    position_ = NoPosition;
}

_ZipInMemoryFile::ZipHandle _ZipInMemoryFile::OpenArchive() {
    if (fileFunctions_ == nullptr) {
        fileFunctions_ = new zlib_filefunc64_def{};
        fileFunctions_->zopen64_file = OpenEntry;
        fileFunctions_->zread_file = ReadEntry;
        fileFunctions_->zwrite_file = WriteEntry;
        fileFunctions_->ztell64_file = TellEntry;
        fileFunctions_->zseek64_file = SeekEntry;
        fileFunctions_->zclose_file = CloseEntry;
        fileFunctions_->zerror_file = ErrorEntry;
        fileFunctions_->opaque = this;
    }
    names_.clear();
    return zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, fileFunctions_);
}

bool _ZipInMemoryFile::EntryNeedsZip64(std::uint64_t length) {
    // Deflate may grow incompressible data slightly; compressBound covers that.
    return length >= 0xFFFFFFFFull || compressBound(static_cast<uLong>(length)) >= 0xFFFFFFFFull;
}

bool _ZipInMemoryFile::AddFile(ZipHandle zip, const char* name, const std::time_t* modified,
                               const void* data, std::uint64_t length) {
    if (zip == nullptr || name == nullptr) return false;
    // Two entries of one name would leave the reader to pick one.
    if (!names_.insert(name).second) return false;
    const std::time_t when = modified ? *modified : std::time(nullptr);
    std::tm local{};
    zip_fileinfo info{};
    if (localtime_r(&when, &local) != nullptr && local.tm_year >= 80) {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year);
    } else {  // a zip date cannot go before 1980-01-01
        info.tmz_date.tm_mday = 1;
        info.tmz_date.tm_year = 80;
    }
    // General purpose bit 11: the name is UTF-8 (readers take other names as code page 437).
    constexpr uLong kUtf8Name = 1u << 11;
    const bool ascii = std::all_of(name, name + std::strlen(name),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    bool ok = zipOpenNewFileInZip4_64(zip, name, &info, nullptr, 0, nullptr, 0, "", Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, 0, ascii ? 0 : kUtf8Name,
                                      EntryNeedsZip64(length) ? 1 : 0) == ZIP_OK;
    const char* bytes = static_cast<const char*>(data);
    for (std::uint64_t done = 0; ok && bytes != nullptr && done < length;) {
        const std::uint64_t piece = std::min(WritePiece, length - done);
        ok = zipWriteInFileInZip(zip, bytes + done, static_cast<unsigned>(piece)) == ZIP_OK;
        done += piece;
    }
    const bool closed = zipCloseFileInZip(zip) == ZIP_OK;
    return ok && closed;
}

bool _ZipInMemoryFile::CloseArchive(ZipHandle zip) {
    if (zip == nullptr) return false;
    return zipClose(zip, nullptr) == ZIP_OK;
}

OutputStream& _ZipInMemoryFile::WriteTo(OutputStream& stream) const {
    if (size_ != 0 && buffer_ != nullptr)
        stream.Write(reinterpret_cast<const char*>(buffer_), size_);
    return stream;
}

void* _ZipInMemoryFile::StreamOpen(int mode) {
    const int readWrite = mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER;
    auto fresh = [this] {
        FreeBuffer();
        buffer_ = new (std::nothrow) unsigned char[PageSize]();
        if (buffer_ == nullptr) return;
        capacity_ = PageSize;
        position_ = 0;
        size_ = 0;
    };
    if (readWrite == ZLIB_FILEFUNC_MODE_READ) {
        // keep the buffer
    } else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
        if (buffer_ == nullptr) fresh();
    } else if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
        fresh();
    }
    if (buffer_ == nullptr) return nullptr;
    open_ = true;
    return buffer_;
}

std::uint64_t _ZipInMemoryFile::StreamRead(void* data, std::uint64_t count) {
    if (buffer_ == nullptr || data == nullptr) return 0;
    if (position_ > size_ || count > size_ - position_) return 0;
    std::memcpy(data, buffer_ + position_, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

bool _ZipInMemoryFile::Grow(std::uint64_t needed) {
    // Whole pages beyond the need, and at least double, so a run of small writes from the
    // deflater copies the archive a logarithmic number of times.
    const std::uint64_t excess = needed - capacity_;
    std::uint64_t capacity = capacity_ + excess / PageSize * PageSize + PageSize;
    if (capacity_ <= std::numeric_limits<std::uint64_t>::max() / 2)
        capacity = std::max(capacity, capacity_ * 2);
    if (capacity < needed || capacity > std::numeric_limits<std::size_t>::max()) return false;
    unsigned char* grown = new (std::nothrow) unsigned char[static_cast<std::size_t>(capacity)];
    if (grown == nullptr) return false;
    std::memcpy(grown, buffer_, static_cast<std::size_t>(size_));
    std::memset(grown + size_, 0, static_cast<std::size_t>(capacity - size_));
    delete[] buffer_;
    buffer_ = grown;
    capacity_ = capacity;
    return true;
}

std::uint64_t _ZipInMemoryFile::StreamWrite(const void* data, std::uint64_t count) {
    if (buffer_ == nullptr || data == nullptr) return 0;
    if (count > std::numeric_limits<std::uint64_t>::max() - position_) return 0;
    const std::uint64_t end = position_ + count;
    if (end > capacity_ && !Grow(end)) return 0;
    std::memcpy(buffer_ + position_, data, static_cast<std::size_t>(count));
    size_ = std::max(size_, end);
    position_ = end;
    return count;
}

long _ZipInMemoryFile::StreamSeek(std::uint64_t offset, int origin) {
    if (buffer_ == nullptr) return -1;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            position_ = offset;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            position_ += offset;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            position_ = size_ + offset;
            break;
        default:
            break;
    }
    return 0;
}

int _ZipInMemoryFile::StreamClose() {
    open_ = false;
    return 0;
}

}  // namespace Common::Compression
