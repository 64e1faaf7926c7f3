#pragma once

#include <cstddef>
#include <cstdint>

#include "webapi/IMemFileOperation.h"

namespace MemFileOperation {

/// A growable in-memory stream. Writing past the end zero-fills the gap, as a file would.
///
/// Growth: with no buffer the first allocation is max(needed, grow step); later ones add the grow
/// step, or, when the step is 0 (automatic), an eighth of the used size clamped to 4..1024 bytes,
/// and never less than what is needed. A failed allocation writes nothing.
///
/// Not thread-safe. Not copyable: the buffer has one owner.
class CMemOperation : public ToolsInterface::IMemFileOperation {
public:
    CMemOperation() = default;
    /// A stream holding a copy of `length` bytes at `data`, positioned at the start.
    CMemOperation(const void* data, std::size_t length);
    ~CMemOperation() override;
    CMemOperation(const CMemOperation&) = delete;
    CMemOperation& operator=(const CMemOperation&) = delete;

    bool IsFileBacked() const override { return false; }
    bool Close() override { return true; }
    int Eof() const override;
    int GetC() override;
    int GetPos(std::int64_t* pos) const override;
    char* GetS(char* buf, int n) override;
    bool Open() override;
    int PutC(int c) override;
    int PutS(const char* text) override;
    std::size_t Read(void* buf, std::size_t size, std::size_t count) override;
    int Seek(long offset, int origin) override;
    int SetPos(const std::int64_t* pos) override;
    long Tell() const override;
    std::size_t Write(const void* buf, std::size_t size, std::size_t count) override;
    void Rewind() override { m_position = 0; }

    /// Bytes to add per growth; 0 selects the automatic step.
    void SetGrowStep(std::size_t step) { m_growStep = step; }
    const unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    std::size_t Capacity() const { return m_capacity; }

private:
    bool reserve(std::size_t needed);

    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::size_t m_growStep = 0;
    std::size_t m_position = 0;
};

}  // namespace MemFileOperation
