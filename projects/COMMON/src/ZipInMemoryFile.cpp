#include "COMMON/src/ZipInMemoryFile.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "COMMON/src/Checksums.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/Synchronization.h"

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

bool _ZipInMemoryFile::BeginEntry(ZipHandle zip, const char* name, const std::time_t* modified,
                                  std::uint64_t length, bool raw, bool text) {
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
    // The writer marks an entry it deflates itself as text when deflate found it so; an entry
    // deflated aside carries that answer in.
    if (raw && text) info.internal_fa = Z_TEXT;
    // General purpose bit 11: the name is UTF-8 (readers take other names as code page 437).
    constexpr uLong kUtf8Name = 1u << 11;
    const bool ascii = std::all_of(name, name + std::strlen(name),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return zipOpenNewFileInZip4_64(zip, name, &info, nullptr, 0, nullptr, 0, "", Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                   Z_DEFAULT_STRATEGY, nullptr, 0, 0, ascii ? 0 : kUtf8Name,
                                   EntryNeedsZip64(length) ? 1 : 0) == ZIP_OK;
}

bool _ZipInMemoryFile::AddFile(ZipHandle zip, const char* name, const std::time_t* modified,
                               const void* data, std::uint64_t length) {
    if (zip == nullptr || name == nullptr) return false;
    // Two entries of one name would leave the reader to pick one.
    if (!names_.insert(name).second) return false;
    bool ok = BeginEntry(zip, name, modified, length, false, false);
    const char* bytes = static_cast<const char*>(data);
    for (std::uint64_t done = 0; ok && bytes != nullptr && done < length;) {
        const std::uint64_t piece = std::min(WritePiece, length - done);
        ok = zipWriteInFileInZip(zip, bytes + done, static_cast<unsigned>(piece)) == ZIP_OK;
        done += piece;
    }
    const bool closed = zipCloseFileInZip(zip) == ZIP_OK;
    return ok && closed;
}

bool _ZipInMemoryFile::AddDeflatedFile(ZipHandle zip, const char* name, const std::time_t* modified,
                                       const DeflatedEntry& entry) {
    if (zip == nullptr || name == nullptr || !entry.Ok()) return false;
    if (!names_.insert(name).second) return false;
    bool ok = BeginEntry(zip, name, modified, entry.Length(), true, entry.IsText());
    const std::string& bytes = entry.Compressed();
    for (std::uint64_t done = 0; ok && done < bytes.size();) {
        const std::uint64_t piece = std::min<std::uint64_t>(WritePiece, bytes.size() - done);
        ok = zipWriteInFileInZip(zip, bytes.data() + done, static_cast<unsigned>(piece)) == ZIP_OK;
        done += piece;
    }
    const bool closed =
        zipCloseFileInZipRaw64(zip, static_cast<ZPOS64_T>(entry.Length()), entry.Crc32()) == ZIP_OK;
    return ok && closed;
}

// ---- deflating aside

struct EntryDeflater::Stream {
    z_stream z{};
    bool open = false;
};

namespace {
// Bytes gathered before they go to deflate: fewer, larger calls (the output does not depend on
// how the input is cut).
constexpr std::size_t kDeflaterBatch = 256 * 1024;

// Writes at least this long go to deflate as they come; shorter ones are gathered first.
constexpr std::size_t kDeflaterDirect = 16 * 1024;

// Adds bytes to their CRC-32 and Adler-32.
void Sum(const char* data, std::uint64_t length, std::uint32_t& crc, std::uint32_t& adler) {
    crc = Crc32(crc, data, static_cast<std::size_t>(length));
    adler = Adler32(adler, data, static_cast<std::size_t>(length));
}

}  // namespace

EntryDeflater::EntryDeflater() : stream_(std::make_unique<Stream>()) {
    // As minizip deflates an entry: raw deflate, default level, memory level and strategy.
    ok_ = deflateInit2(&stream_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL,
                       Z_DEFAULT_STRATEGY) == Z_OK;
    stream_->open = ok_;
    crc_ = Crc32Start();
    adler_ = Adler32Start();
    pending_.reserve(kDeflaterBatch);
}

EntryDeflater::~EntryDeflater() {
    if (stream_->open) deflateEnd(&stream_->z);
}

void EntryDeflater::Write(const char* data, const std::uint64_t& length) {
    if (finished_ || data == nullptr || length == 0) return;
    Take(data, length);
}

void EntryDeflater::Take(const char* data, std::uint64_t length) {
    // A long write is not copied: deflate copies it into its window anyway.
    if ((pending_.size() + length > kDeflaterBatch || length >= kDeflaterDirect) &&
        !pending_.empty()) {
        Deflate(pending_.data(), pending_.size(), Z_NO_FLUSH);
        pending_.clear();
    }
    if (length >= kDeflaterDirect)
        Deflate(data, length, Z_NO_FLUSH);
    else
        pending_.append(data, static_cast<std::size_t>(length));
}

void EntryDeflater::Deflate(const char* data, std::uint64_t length, int flush) {
    if (!ok_) return;
    const auto* bytes = reinterpret_cast<const Bytef*>(data);
    Sum(data, length, crc_, adler_);
    length_ += length;
    z_stream& z = stream_->z;
    z.next_in = const_cast<Bytef*>(bytes);
    std::uint64_t left = length;
    unsigned char out[64 * 1024];
    for (;;) {
        const uInt in = static_cast<uInt>(std::min<std::uint64_t>(1u << 30, left));
        z.avail_in = in;
        left -= in;
        const int mode = left == 0 ? flush : Z_NO_FLUSH;
        // Until the input is taken (and, finishing, until the end is written): a pass that fills
        // the output may have more to give.
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            if (deflate(&z, mode) == Z_STREAM_ERROR) {
                ok_ = false;
                return;
            }
            compressed_.append(reinterpret_cast<const char*>(out), sizeof out - z.avail_out);
        } while (z.avail_out == 0);
        if (left == 0) return;
    }
}

bool EntryDeflater::Finish() {
    if (finished_) return ok_;
    finished_ = true;
    if (!ok_) return false;
    Deflate(pending_.data(), pending_.size(), Z_FINISH);
    std::string().swap(pending_);
    text_ = stream_->z.data_type == Z_TEXT;
    deflateEnd(&stream_->z);
    stream_->open = false;
    return ok_;
}

// ---- deflating in chunks side by side

namespace {

// Deflate's window: the bytes a chunk's matches may reach back into.
constexpr std::size_t kWindow = std::size_t{1} << MAX_WBITS;

}  // namespace

// A raw deflate stream as AddFile's, reset for every chunk it deflates.
struct ChunkedDeflater::Stream {
    Stream() {
        ok_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL,
                           Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Stream() {
        if (ok_) deflateEnd(&z_);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Deflates input after dictionary into output, ending with a sync flush or, last, the end of
    // the stream. False on failure.
    bool Deflate(const std::string& dictionary, const std::string& input, bool last,
                 std::string& output, bool& text) {
        if (!ok_ || deflateReset(&z_) != Z_OK) return false;
        if (!dictionary.empty() &&
            deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(dictionary.data()),
                                 static_cast<uInt>(dictionary.size())) != Z_OK)
            return false;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        z_.avail_in = static_cast<uInt>(input.size());
        // A quarter of the input is room enough for text as a rule (a report file deflates to a
        // twentieth of its bytes or less); a pass that fills the output may have more to give, and
        // the room doubles. The room is the stream's, made once: the chunk keeps only the deflated
        // bytes. The bound itself would be a chunk's size again on every deflating thread.
        const std::size_t room = input.size() / 4 + 64;
        if (room_.size() < room) room_.resize(room);
        std::size_t have = 0;
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef*>(room_.data() + have);
            z_.avail_out = static_cast<uInt>(room_.size() - have);
            const int rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR) return false;
            have = room_.size() - z_.avail_out;
            if (last ? rc == Z_STREAM_END : z_.avail_out != 0) break;
            room_.resize(room_.size() * 2);
        }
        output.assign(room_.data(), have);
        text = z_.data_type == Z_TEXT;
        return true;
    }

    z_stream z_{};
    bool ok_ = false;
    std::string room_;
};

struct ChunkedDeflater::Chunk {
    std::string input;
    std::string dictionary;
    bool last = false;
    std::string output;
    bool text = false;
    std::uint32_t crc = 0;
    std::uint32_t adler = 1;
    bool ok = false;
    bool done = false;

    void Deflate(Stream& stream) {
        crc = Crc32Start();
        adler = Adler32Start();
        Sum(input.data(), input.size(), crc, adler);
        ok = stream.Deflate(dictionary, input, last, output, text);
    }
};

struct ChunkedDeflater::Shared {
    Common::Synchronization::LeafMutex mutex;
    Common::Synchronization::Condition queued, deflated;
    std::deque<std::unique_ptr<Chunk>> out;  // in stream order, until joined
    std::deque<Chunk*> waiting;              // not yet taken by a thread
    bool stop = false;
    std::vector<std::thread> threads;
    std::unique_ptr<Stream> own;  // without threads

    void Work() {
        Stream stream;
        std::unique_lock<Common::Synchronization::LeafMutex> lock(mutex);
        for (;;) {
            queued.wait(lock, [this] { return stop || !waiting.empty(); });
            if (stop) return;
            Chunk* chunk = waiting.front();
            waiting.pop_front();
            lock.unlock();
            chunk->Deflate(stream);
            lock.lock();
            chunk->done = true;
            deflated.notify_all();
        }
    }
};

ChunkedDeflater::ChunkedDeflater(unsigned threads, std::size_t chunk)
    : chunk_(std::max<std::size_t>(chunk, 1)),
      // One for each thread and one waiting: each chunk out holds its input, and a writer
      // faster than the threads gains nothing from more.
      keep_(std::max(threads, 1u) + 1),
      shared_(std::make_unique<Shared>()) {
    crc_ = Crc32Start();
    adler_ = Adler32Start();
    for (unsigned t = 0; t < threads; ++t) {
        try {
            shared_->threads.emplace_back([shared = shared_.get()] { shared->Work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (shared_->threads.empty()) shared_->own = std::make_unique<Stream>();
    current_.reserve(chunk_);
}

ChunkedDeflater::~ChunkedDeflater() {
    Stop();
}

void ChunkedDeflater::Stop() {
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->queued.notify_all();
    for (std::thread& thread : shared_->threads) Common::Synchronization::JoinThread(thread);
    shared_->threads.clear();
}

void ChunkedDeflater::Write(const char* data, const std::uint64_t& length) {
    if (finished_ || data == nullptr) return;
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t take = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk_ - current_.size(), length - done));
        current_.append(data + done, take);
        done += take;
        if (current_.size() == chunk_) Submit(false);
    }
}

void ChunkedDeflater::Submit(bool last) {
    auto chunk = std::make_unique<Chunk>();
    chunk->last = last;
    chunk->dictionary = std::move(window_);
    window_.clear();
    if (!last) {
        const std::size_t keep = std::min(current_.size(), kWindow);
        window_.assign(current_, current_.size() - keep, keep);
    }
    chunk->input = std::move(current_);
    current_ = std::string();
    Chunk* submitted = chunk.get();
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(shared_->mutex);
        shared_->out.push_back(std::move(chunk));
        if (!shared_->own) shared_->waiting.push_back(submitted);
    }
    if (shared_->own) {
        submitted->Deflate(*shared_->own);
        submitted->done = true;
    } else {
        shared_->queued.notify_one();
    }
    Collect(last ? 0 : keep_);
    if (!last) current_.reserve(chunk_);
}

void ChunkedDeflater::Collect(std::size_t keep) {
    for (;;) {
        std::unique_ptr<Chunk> chunk;
        {
            std::unique_lock<Common::Synchronization::LeafMutex> lock(shared_->mutex);
            Shared& shared = *shared_;
            if (shared.out.empty()) return;
            // Past the limit the writer waits for the chunk at the front.
            if (shared.out.size() > keep)
                shared.deflated.wait(lock, [&shared] { return shared.out.front()->done; });
            else if (!shared.out.front()->done)
                return;
            chunk = std::move(shared.out.front());
            shared.out.pop_front();
        }
        Join(*chunk);
    }
}

void ChunkedDeflater::Join(const Chunk& chunk) {
    if (!chunk.ok) ok_ = false;
    if (!ok_) return;
    if (first_) text_ = chunk.text;
    first_ = false;
    const auto size = static_cast<z_off_t>(chunk.input.size());
    crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, chunk.crc, size));
    adler_ = static_cast<std::uint32_t>(adler32_combine(adler_, chunk.adler, size));
    length_ += chunk.input.size();
    compressed_ += chunk.output;
}

bool ChunkedDeflater::Finish() {
    if (finished_) return ok_;
    Submit(true);
    finished_ = true;
    Stop();
    std::string().swap(window_);
    return ok_;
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
    // The room past the end is left untouched (its pages cost no memory until written): a write
    // beyond the end zeroes the gap it leaves (StreamWrite).
    std::memcpy(grown, buffer_, static_cast<std::size_t>(size_));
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
    if (position_ > size_)
        std::memset(buffer_ + size_, 0, static_cast<std::size_t>(position_ - size_));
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
