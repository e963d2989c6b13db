/*
 * Holds a fixed number of the newest entries in a vector used as a circular buffer. first marks
 * the slot of the oldest entry and count says how many are held. Every index is taken relative to
 * first, modulo the capacity. Reads go through operator[] or through a forward iterator that calls
 * it, so entries always come out oldest first however the storage has wrapped.
 */
#pragma once

#include "engine/processor/MeterSnapshot.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace sivorn
{

/**
    The newest entries in order, oldest first, in storage allocated once: a push on a full
    history drops the oldest. A deque would allocate and free a block every few pushes.
*/
template <typename Entry>
class RecentHistory
{
public:
    // A capacity below 1 becomes 1, so wrap never divides by zero; the vector starts full of
    // default entries that count keeps out of reach.
    explicit RecentHistory (int capacityToUse)
        : storage ((size_t) std::max (1, capacityToUse))
    {
    }

    void push_back (const Entry& entry) noexcept
    {
        // first + count is the slot after the newest; on a full history that is first itself, the
        // oldest, so it is overwritten. Example: capacity 3, first 1, count 3 writes slot 1 and
        // moves first to 2.
        storage[wrap (first + count)] = entry;

        if (count < storage.size())
            ++count;
        else
            first = wrap (first + 1);
    }

    // Only the indices reset; old entries stay in storage until pushes overwrite them.
    void clear() noexcept { first = count = 0; }

    size_t size() const noexcept { return count; }
    size_t capacity() const noexcept { return storage.size(); }
    bool empty() const noexcept { return count == 0; }

    // Expects an index below size(); it is not checked here.
    const Entry& operator[] (size_t index) const noexcept { return storage[wrap (first + index)]; }
    const Entry& front() const noexcept { return (*this)[0]; }
    // Call only on a non-empty history.
    const Entry& back() const noexcept { return (*this)[count - 1]; }

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator (const RecentHistory& h, size_t i) noexcept : history (&h), index (i) {}

        reference operator*() const noexcept { return (*history)[index]; }
        pointer operator->() const noexcept { return &(*history)[index]; }
        const_iterator& operator++() noexcept { ++index; return *this; }
        // Iterators compare by index alone, so both must come from the same history.
        bool operator== (const const_iterator& other) const noexcept { return index == other.index; }
        bool operator!= (const const_iterator& other) const noexcept { return index != other.index; }

    private:
        const RecentHistory* history;
        size_t index;
    };

    const_iterator begin() const noexcept { return { *this, 0 }; }
    const_iterator end() const noexcept { return { *this, count }; }

private:
    size_t wrap (size_t index) const noexcept { return index % storage.size(); }

    std::vector<Entry> storage;
    size_t first = 0, count = 0;
};

using ReadoutHistory = RecentHistory<MeterReadouts>;

} // namespace sivorn
