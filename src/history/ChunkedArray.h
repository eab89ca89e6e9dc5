#pragma once
// A growing array kept in fixed blocks: appending never moves what is stored, and the memory
// held is the elements plus at most one partly filled block (a vector would hold up to twice
// its size after growing and copy everything each time it grows).
#include <QtGlobal>
#include <memory>
#include <vector>

template <typename T, int BlockBits = 12>
class ChunkedArray {
public:
    static constexpr qsizetype BlockSize = qsizetype(1) << BlockBits;

    void append(const T &value)
    {
        if ((m_size & (BlockSize - 1)) == 0)
            m_blocks.push_back(std::make_unique<T[]>(BlockSize));
        m_blocks.back()[m_size & (BlockSize - 1)] = value;
        ++m_size;
    }
    const T &operator[](qsizetype i) const { return m_blocks[size_t(i >> BlockBits)][i & (BlockSize - 1)]; }
    T &operator[](qsizetype i) { return m_blocks[size_t(i >> BlockBits)][i & (BlockSize - 1)]; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear()
    {
        m_blocks.clear();
        m_size = 0;
    }
    size_t memoryBytes() const
    {
        return m_blocks.size() * (sizeof(T) * size_t(BlockSize)) + m_blocks.capacity() * sizeof(m_blocks[0]);
    }

private:
    std::vector<std::unique_ptr<T[]>> m_blocks;
    qsizetype m_size = 0;
};
