#pragma once

#include <cstddef>
#include <cstdint>

namespace ToolsInterface {

/// A stdio-like byte stream. The transport writes reply bodies into one and reads form values
/// from one; implementations decide where the bytes live.
///
/// Not thread-safe: a stream belongs to the one request (and thread) using it.
class IMemFileOperation {
public:
    virtual ~IMemFileOperation() = default;

    /// True when the bytes live in a file rather than in memory.
    virtual bool IsFileBacked() const = 0;
    virtual void ClearErr() {}
    virtual bool Close() = 0;
    /// 0 while bytes are left to read, -1 at or past the end.
    virtual int Eof() const = 0;
    virtual int Error() const { return 0; }
    virtual int Flush() { return 0; }
    /// The next byte, or -1 when none is left.
    virtual int GetC() = 0;
    virtual int GetPos(std::int64_t* pos) const = 0;
    /// Reads up to n - 1 bytes, stopping after a newline, and terminates them with NUL (fgets).
    virtual char* GetS(char* buf, int n) = 0;
    /// Rewinds to the start; the contents stay.
    virtual bool Open() = 0;
    /// Writes one byte; returns it, or -1 when it could not be stored.
    virtual int PutC(int c) = 0;
    /// Writes the text without its terminator; 0 on success, -1 otherwise.
    virtual int PutS(const char* text) = 0;
    /// Copies up to size * count bytes from the position; returns the number of bytes (not items).
    virtual std::size_t Read(void* buf, std::size_t size, std::size_t count) = 0;
    /// origin 0 start, 1 current, 2 end (as SEEK_SET/SEEK_CUR/SEEK_END); 0 or -1.
    virtual int Seek(long offset, int origin) = 0;
    virtual int SetPos(const std::int64_t* pos) = 0;
    virtual long Tell() const = 0;
    /// Writes size * count bytes at the position; returns the number of bytes written.
    virtual std::size_t Write(const void* buf, std::size_t size, std::size_t count) = 0;
    virtual void Rewind() = 0;
};

}  // namespace ToolsInterface
