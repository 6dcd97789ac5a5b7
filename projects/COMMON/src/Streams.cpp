/*
 * Moves bytes between callers and stdio files, standard output or memory, and computes a checksum
 * with zlib. An output file passes a checked open before stdio takes over its descriptor; a
 * failure leaves file_ null, which Write tests. In the memory stream, Write fills chunks and Flush
 * joins them behind text_, so the content getters flush first while GetSize adds up both parts.
 * The file readers share one position and start by asking AtEnd.
 */
#include "COMMON/src/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace Common {

namespace {

// The descriptor of path opened for writing, or -1 with the reason in error. Logs and dumps carry
// serial numbers and such: a new file is made 0600, a symbolic link is never followed and only a
// regular file is written (O_NONBLOCK keeps the open of a FIFO from hanging; it is refused next).
// Close-on-exec, so a program the process starts never inherits it.
int OpenRegularFileForWriting(const char* path, bool append, int& error) {
    const int fd = ::open(
        path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0),
        0600);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        // errno means something only if fstat failed; it is saved before close, which may
        // overwrite it.
        error = known ? EINVAL : errno;
        ::close(fd);
        return -1;
    }
    // Emptied only now that it is known to be a regular file.
    if (::fcntl(fd, F_SETFL, append ? O_APPEND : 0) != 0 || (!append && ::ftruncate(fd, 0) != 0)) {
        error = errno;
        ::close(fd);
        return -1;
    }
    // F_SETFL has replaced the status flags, so O_NONBLOCK is gone and only an appending
    // descriptor keeps O_APPEND.
    return fd;
}

}  // namespace

OutputStreamToFile::OutputStreamToFile(const char* path, const bool& append) : file_(nullptr) {
    if (path == nullptr) {
        error_ = ENOENT;
        return;
    }
    const int fd = OpenRegularFileForWriting(path, append, error_);
    if (fd < 0) return;
    file_ = ::fdopen(fd, append ? "ab" : "wb");
    if (file_ == nullptr) {
        // A failed fdopen does not take the descriptor, so it is closed here; after success fclose
        // closes it.
        error_ = errno;
        ::close(fd);
    }
}

OutputStreamToFile::~OutputStreamToFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void OutputStreamToFile::Write(const char* data, const std::uint64_t& length) {
    if (file_ == nullptr || data == nullptr || length == 0) return;
    std::fwrite(data, static_cast<std::size_t>(length), 1, file_);
    std::fflush(file_);
}

void OutputStreamToConsole::Write(const char* data, const std::uint64_t& length) {
    if (data != nullptr && length != 0)
        std::fwrite(data, static_cast<std::size_t>(length), 1, stdout);
    std::fflush(stdout);
}

void OutputStreamToBuffer::Write(const char* data, const std::uint64_t& length) {
    if (chunks_.empty()) chunks_.emplace_back(new char[ChunkSize]);
    std::uint64_t done = 0;
    while (done < length) {
        // With fill_ at 8000, a write of 500 copies 192 bytes, starts a new chunk and copies the
        // other 308.
        const std::uint64_t step = std::min(ChunkSize - fill_, length - done);
        std::memcpy(chunks_.back().get() + fill_, data + done, static_cast<std::size_t>(step));
        fill_ += step;
        done += step;
        // Replacing a full chunk at once keeps fill_ below ChunkSize and every chunk but the last
        // full, which Flush and GetSize count on.
        if (fill_ == ChunkSize) {
            chunks_.emplace_back(new char[ChunkSize]);
            fill_ = 0;
        }
    }
}

void OutputStreamToBuffer::Flush() {
    if (chunks_.empty()) return;
    text_.reserve(static_cast<std::size_t>(GetSize()));
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        const bool last = i + 1 == chunks_.size();
        text_.append(chunks_[i].get(), static_cast<std::size_t>(last ? fill_ : ChunkSize));
        chunks_[i].reset();
    }
    chunks_.clear();
    fill_ = 0;
}

std::string OutputStreamToBuffer::GetString() {
    Flush();
    return text_;
}

std::string OutputStreamToBuffer::TakeString() {
    Flush();
    std::string taken = std::move(text_);
    // A moved-from string has unspecified content, so text_ is emptied explicitly.
    Clear();
    return taken;
}

const char* OutputStreamToBuffer::GetData() {
    Flush();
    return text_.data();
}

std::uint64_t OutputStreamToBuffer::GetSize() const {
    std::uint64_t size = text_.size() + fill_;
    // Three chunks with fill_ at 10 and 100 bytes in text_ give 100 + 10 + 2 * 8192 = 16494.
    if (chunks_.size() > 1) size += (chunks_.size() - 1) * ChunkSize;
    return size;
}

void OutputStreamToBuffer::Clear() {
    chunks_.clear();
    fill_ = 0;
    text_.clear();
}

InputStreamFromFile::InputStreamFromFile(const char* path)
    : file_(path ? std::fopen(path, "rbe") : nullptr) {}

InputStreamFromFile::~InputStreamFromFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool InputStreamFromFile::AtEnd() const {
    return file_ == nullptr || std::feof(file_) != 0;
}

void InputStreamFromFile::ReadChar(std::string& out) {
    out.clear();
    if (AtEnd()) return;
    const int c = std::fgetc(file_);
    // Comparing as int keeps a 0xFF byte distinct from EOF.
    if (c != EOF) out = static_cast<char>(c);
}

void InputStreamFromFile::ReadLine(std::string& out) {
    // For a file holding "a\n", the first call gives "a" with AtEnd still false; the second gives
    // an empty line and sets it.
    if (AtEnd()) return;
    out.clear();
    std::string c;
    for (;;) {
        ReadChar(c);
        if (c.empty() || c[0] == '\n') break;
        if (c[0] != '\r') out += c[0];
    }
}

void InputStreamFromFile::ReadAll(std::string& out) {
    if (AtEnd()) return;
    const off_t position = ftello(file_);
    if (position < 0 || fseeko(file_, 0, SEEK_END) != 0) return;
    const off_t end = ftello(file_);
    if (fseeko(file_, position, SEEK_SET) != 0 || end < position) return;
    std::string bytes(static_cast<std::size_t>(end - position), '\0');
    // Reading exactly the remaining bytes does not set the end flag, so AtEnd can stay false
    // afterwards.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file_));
    out.swap(bytes);
}

void InputStreamFromFile::ReadTail(std::int64_t count, std::string& out) {
    if (AtEnd() || count < 1) return;
    // Seeking before the start fails: 100 bytes asked of a 40-byte file leave out as it was.
    if (fseeko(file_, -static_cast<off_t>(count), SEEK_END) != 0) return;
    std::string bytes(static_cast<std::size_t>(count), '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file_));
    out.swap(bytes);
}

std::uint32_t Adler32(const unsigned char* data, int length) {
    // zlib's starting value is 1, which is therefore the result for null or empty data.
    uLong sum = adler32(0L, Z_NULL, 0);
    if (data != nullptr && length > 0) sum = adler32(sum, data, static_cast<uInt>(length));
    return static_cast<std::uint32_t>(sum);
}

}  // namespace Common
