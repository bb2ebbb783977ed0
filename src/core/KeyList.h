#pragma once
// The keys of a record set: rowids in the set's order. The list grows in
// place: the C library moves a large block by remapping its pages rather than
// copying them, so a list of many keys takes its memory once, as it fills.
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

class KeyList
{
public:
    KeyList() = default;
    ~KeyList() { std::free(m_keys); }
    KeyList(KeyList &&other) noexcept
        : m_keys(std::exchange(other.m_keys, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    KeyList &operator=(KeyList &&other) noexcept
    {
        KeyList gone(std::move(*this));
        std::swap(m_keys, other.m_keys);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        return *this;
    }
    KeyList(const KeyList &) = delete;
    KeyList &operator=(const KeyList &) = delete;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    qint64 *begin() { return m_keys; }
    qint64 *end() { return m_keys + m_size; }
    const qint64 *begin() const { return m_keys; }
    const qint64 *end() const { return m_keys + m_size; }
    qint64 &operator[](std::size_t index) { return m_keys[index]; }
    qint64 operator[](std::size_t index) const { return m_keys[index]; }
    qint64 at(std::size_t index) const
    {
        if (index >= m_size)
            throw std::out_of_range("KeyList::at");
        return m_keys[index];
    }

    void push_back(qint64 key)
    {
        if (m_size == m_capacity)
            grow();
        m_keys[m_size++] = key;
    }
    // Puts the key at the place index, the keys from there on one further.
    void insert(std::size_t index, qint64 key)
    {
        push_back(key);
        std::rotate(m_keys + index, m_keys + m_size - 1, m_keys + m_size);
    }

private:
    void grow()
    {
        const std::size_t capacity = m_capacity ? 2 * m_capacity : 512;
        void *grown = std::realloc(m_keys, capacity * sizeof(qint64));
        if (!grown)
            throw std::bad_alloc();
        m_keys = static_cast<qint64 *>(grown);
        m_capacity = capacity;
    }

    qint64 *m_keys = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// How the visible records of a set changed when it was read again or
// changed shape: from position first on, `removed` records gave way to
// `inserted` others; the records before and after them are the same records
// in the same order (their values may have been read again). whole: the set
// was read with nothing to compare it with (its first read, or another table
// or file).
struct SetChange
{
    bool whole = true;
    int first = 0;
    int removed = 0;
    int inserted = 0;
};
