// Byte streams and the checksum of namespace Common.
//
// OutputStream writes bytes; its implementations write to a file (flushed after every write), to
// standard output, or into memory (OutputStreamToBuffer, which grows in 8192-byte chunks and never
// moves collected bytes until the content is asked for). InputStreamFromFile reads a file by
// character, line, rest or tail. Streams report nothing while they run: a file that cannot be
// opened makes every write a no-op and every read find the end at once (an output file keeps why).
// A stream is used by one thread at a time (the debug log serialises its own writes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Common {

class OutputStream {
public:
    virtual ~OutputStream() = default;
    // Writes length bytes of data.
    virtual void Write(const char* data, const std::uint64_t& length) = 0;
    // Writes a C string without its terminator (nothing for null). Always inline, so that a
    // literal's length is known where it is written (the report writers write millions of them;
    // a large unity batch would otherwise call it, and count each literal's length at run time).
    [[gnu::always_inline]] OutputStream& WriteText(const char* text) {
        if (text != nullptr) Write(text, std::char_traits<char>::length(text));
        return *this;
    }
    // Writes the string's bytes.
    OutputStream& WriteString(const std::string& text) {
        Write(text.data(), text.size());
        return *this;
    }
};

class OutputStreamToFile : public OutputStream {
public:
    // Opens path for binary writing: appending when append is true, otherwise emptying it. Only a
    // regular file is opened, never through a symbolic link (the last component); a new one is
    // made with mode 0600 (less the umask).
    OutputStreamToFile(const char* path, const bool& append);
    OutputStreamToFile(const std::string& path, const bool& append)
        : OutputStreamToFile(path.c_str(), append) {}
    OutputStreamToFile(const OutputStreamToFile&) = delete;
    OutputStreamToFile& operator=(const OutputStreamToFile&) = delete;
    ~OutputStreamToFile() override;
    // Writes and flushes at once; does nothing without an open file.
    void Write(const char* data, const std::uint64_t& length) override;
    bool IsOpen() const { return file_ != nullptr; }
    // Why the file is not open: the errno value of the open (ELOOP for a symbolic link), EINVAL
    // for a file that is not regular; 0 when it is open.
    int OpenError() const { return error_; }

private:
    std::FILE* file_;
    int error_ = 0;
};

class OutputStreamToConsole : public OutputStream {
public:
    // Writes to standard output and flushes it.
    void Write(const char* data, const std::uint64_t& length) override;
};

// Collected bytes in one string.
class DataBuffer {
public:
    virtual ~DataBuffer() = default;
    // Brings pending bytes into the text (the base has none).
    virtual void Flush() {}

protected:
    std::string text_;
};

class OutputStreamToBuffer : public virtual DataBuffer, public virtual OutputStream {
public:
    static constexpr std::uint64_t ChunkSize = 8192;

    OutputStreamToBuffer() = default;
    OutputStreamToBuffer(const OutputStreamToBuffer&) = delete;
    OutputStreamToBuffer& operator=(const OutputStreamToBuffer&) = delete;
    ~OutputStreamToBuffer() override = default;

    // Appends the bytes to the chunks (a write that fills the last chunk starts a new empty one).
    void Write(const char* data, const std::uint64_t& length) override;
    // Copies the chunks, once, behind the text and frees them.
    void Flush() override;
    // The collected content (flushes first).
    std::string GetString();
    // The collected content moved out, leaving the buffer empty (as Clear does).
    std::string TakeString();
    // Pointer to the collected bytes (flushes first); valid until the next Flush or Clear.
    const char* GetData();
    // Size of the collected content, without flushing.
    std::uint64_t GetSize() const;
    // Drops everything collected.
    void Clear();
    // Number of chunks not yet flushed.
    std::size_t GetChunkCount() const { return chunks_.size(); }

private:
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::uint64_t fill_ = 0;  // bytes used in the last chunk
};

class InputStream {
public:
    virtual ~InputStream() = default;
    virtual bool IsOpen() const = 0;
    virtual bool AtEnd() const = 0;
    virtual void ReadChar(std::string& out) = 0;
    virtual void ReadLine(std::string& out) = 0;
    virtual void ReadAll(std::string& out) = 0;
};

class InputStreamFromFile : public InputStream {
public:
    // Opens path for binary reading.
    explicit InputStreamFromFile(const char* path);
    explicit InputStreamFromFile(const std::string& path) : InputStreamFromFile(path.c_str()) {}
    InputStreamFromFile(const InputStreamFromFile&) = delete;
    InputStreamFromFile& operator=(const InputStreamFromFile&) = delete;
    ~InputStreamFromFile() override;

    // Reads all remaining bytes of stream into out (for code that holds only a function).
    static void ReadCallback(InputStream& stream, std::string& out) { stream.ReadAll(out); }

    bool IsOpen() const override { return file_ != nullptr; }
    // True without a file, or once a read has tried to go past the end.
    bool AtEnd() const override;
    // out becomes the next byte, or empty at the end.
    void ReadChar(std::string& out) override;
    // out becomes the next line without "\n" and without any "\r"; nothing at the end.
    void ReadLine(std::string& out) override;
    // out becomes every byte from the current position to the end; nothing at the end.
    void ReadAll(std::string& out) override;
    // out becomes the last count bytes; unchanged at the end, for count < 1 or a shorter file.
    void ReadTail(std::int64_t count, std::string& out);

private:
    std::FILE* file_;
};

// Adler-32 checksum (RFC 1950) of length bytes (nothing for length < 1).
std::uint32_t Adler32(const unsigned char* data, int length);

}  // namespace Common
