// Common::Compression::_ZipInMemoryFile: a zip archive written into a memory buffer.
//
// The zip writer (minizip) reaches the buffer through a file-function table whose entries are
// the Stream* members below. Calling order: OpenArchive, AddFile for every entry (in archive
// order, each deflated at the default level), CloseArchive (writes the central directory),
// WriteTo. Offsets and sizes are 64-bit: an entry whose deflated or plain size may reach 4 GiB is
// written with Zip64 fields, as is an archive whose central directory lies past 4 GiB; smaller
// entries carry no Zip64 fields. The buffer grows in whole 4096-byte pages, at least doubling.
// An object and its zip handle are used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <string>

struct zlib_filefunc64_def_s;

#include "COMMON/src/Streams.h"

namespace Common {

namespace Compression {

// An entry's bytes deflated aside, on any thread, with their length, CRC-32 and Adler-32: written
// as a stream, finished once, then handed to _ZipInMemoryFile::AddDeflatedFile, which stores them
// as an entry of the kind AddFile writes (raw deflate).
class DeflatedEntry : public OutputStream {
public:
    // Ends the entry; later writes are ignored. False when deflating failed.
    virtual bool Finish() = 0;

    const std::string& Compressed() const { return compressed_; }
    std::uint64_t Length() const { return length_; }
    std::uint32_t Crc32() const { return crc_; }
    std::uint32_t Adler32() const { return adler_; }
    // Whether deflate took the bytes for text, which the zip writer records in the entry's
    // internal attributes.
    bool IsText() const { return text_; }
    bool Ok() const { return ok_; }

protected:
    std::string compressed_;
    std::uint64_t length_ = 0;
    std::uint32_t crc_ = 0;
    std::uint32_t adler_ = 1;
    bool finished_ = false;
    bool text_ = false;
    bool ok_ = true;
};

// Deflates exactly as AddFile does: the archive holds the same bytes either way.
class EntryDeflater final : public DeflatedEntry {
public:
    EntryDeflater();
    EntryDeflater(const EntryDeflater&) = delete;
    EntryDeflater& operator=(const EntryDeflater&) = delete;
    ~EntryDeflater() override;

    void Write(const char* data, const std::uint64_t& length) override;
    bool Finish() override;

private:
    void Deflate(const char* data, std::uint64_t length, int flush);
    void Take(const char* data, std::uint64_t length);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    std::string pending_;
};

// Deflates in chunks side by side on threads of its own, while the writer goes on: each chunk is
// primed with the 32 KiB before it as its dictionary and ends with a sync flush (the last one
// ends the stream), so the chunks join into one raw deflate stream whose sums are combined from
// the chunks'. The bytes inflate to what was written; they differ from AddFile's (the flushes,
// and blocks cut where chunks end). Whether it is text is the first chunk's answer. A few chunks
// wait at most: a writer ahead of the threads waits for them. Without a thread (none could be
// started) the chunks are deflated as they fill, on the writer's thread.
class ChunkedDeflater final : public DeflatedEntry {
public:
    static constexpr std::size_t kDefaultChunk = 256 * 1024;

    explicit ChunkedDeflater(unsigned threads = 2, std::size_t chunk = kDefaultChunk);
    ChunkedDeflater(const ChunkedDeflater&) = delete;
    ChunkedDeflater& operator=(const ChunkedDeflater&) = delete;
    ~ChunkedDeflater() override;

    void Write(const char* data, const std::uint64_t& length) override;
    bool Finish() override;

private:
    struct Stream;
    struct Chunk;
    struct Shared;
    void Submit(bool last);
    // Joins the finished chunks at the front to the stream, waiting while more than `keep` are
    // out.
    void Collect(std::size_t keep);
    void Join(const Chunk& chunk);
    void Stop();

    std::size_t chunk_;
    std::size_t keep_;  // chunks out at most
    std::unique_ptr<Shared> shared_;
    std::string current_;  // the chunk being filled
    std::string window_;   // the last 32 KiB before it
    bool first_ = true;
};

class _ZipInMemoryFile {
public:
    // minizip's zip handle (zipFile).
    using ZipHandle = void*;
    static constexpr std::uint64_t PageSize = 4096;

    _ZipInMemoryFile();
    _ZipInMemoryFile(const _ZipInMemoryFile&) = delete;
    _ZipInMemoryFile& operator=(const _ZipInMemoryFile&) = delete;
    virtual ~_ZipInMemoryFile();

    // Starts a new archive in a fresh buffer; answers the zip handle, null on failure.
    ZipHandle OpenArchive();
    // Adds a deflated entry named name, dated *modified (local time; now when null; times before
    // 1980 are dated 1980-01-01). Nothing for a null handle. Answers whether every step succeeded.
    // A name that is not plain ASCII is marked UTF-8; a name the archive already holds is refused
    // (false, nothing written).
    bool AddFile(ZipHandle zip, const char* name, const std::time_t* modified, const void* data,
                 std::uint64_t length);
    bool AddFile(ZipHandle zip, const char* name, const std::time_t* modified,
                 const std::string& content) {
        return AddFile(zip, name, modified, content.data(), content.size());
    }
    // Adds an entry as AddFile does from bytes deflated aside (a finished DeflatedEntry); for an
    // EntryDeflater the archive holds the same bytes as if AddFile had been given the plain bytes.
    bool AddDeflatedFile(ZipHandle zip, const char* name, const std::time_t* modified,
                         const DeflatedEntry& entry);
    // Writes the central directory and ends the archive; nothing for a null handle.
    bool CloseArchive(ZipHandle zip);
    // Writes the archive bytes with one Write (nothing while the archive is empty).
    OutputStream& WriteTo(OutputStream& stream) const;

    // The archive bytes written so far.
    const unsigned char* GetData() const { return buffer_; }
    std::uint64_t GetSize() const { return size_; }
    std::uint64_t GetCapacity() const { return capacity_; }
    // Current offset; all bits set while no buffer exists.
    std::uint64_t GetPosition() const { return position_; }
    bool IsOpen() const { return open_; }

    // True when an entry of length bytes needs Zip64 fields.
    static bool EntryNeedsZip64(std::uint64_t length);

    // The file-function entries (mode and origin use minizip's ZLIB_FILEFUNC_* values).
    // Open: read-only keeps the buffer; EXISTING keeps it or makes one; CREATE makes a fresh one.
    // Answers the stream handle (null on failure).
    void* StreamOpen(int mode);
    // Reads count bytes at the position only when all of them were written; answers the count read.
    std::uint64_t StreamRead(void* data, std::uint64_t count);
    // Writes count bytes at the position, growing the buffer; answers the count written (0 when
    // the buffer cannot grow).
    std::uint64_t StreamWrite(const void* data, std::uint64_t count);
    std::uint64_t StreamTell() const { return position_; }
    // SET, CUR and END as fseek; answers 0, or -1 without a buffer.
    long StreamSeek(std::uint64_t offset, int origin);
    int StreamClose();

private:
    // Opens an entry as AddFile does (raw: its data comes deflated already, text or not).
    bool BeginEntry(ZipHandle zip, const char* name, const std::time_t* modified,
                    std::uint64_t length, bool raw, bool text);
    bool Grow(std::uint64_t needed);
    void FreeBuffer();

    unsigned char* buffer_;
    std::uint64_t capacity_;
    std::uint64_t position_;
    std::uint64_t size_;
    bool open_;
    zlib_filefunc64_def_s* fileFunctions_;
    std::set<std::string> names_;  // the entries of the archive being written
};

}  // namespace Compression
}  // namespace Common
