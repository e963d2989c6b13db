#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace sivorn
{

/**
    A trivially copyable value with one writer and any number of readers.

    The value is kept in atomic words guarded by a version counter, so a reader
    either gets a copy that no write overlapped or is told to try again; it never
    sees a torn value and never blocks the writer. The words are stored with release
    and loaded with acquire ordering instead of relying on fences, which ThreadSanitizer
    cannot follow; on x86 both compile to plain moves.
*/
template <typename Value>
class SeqLockedValue
{
public:
    static_assert (std::is_trivially_copyable_v<Value>, "SeqLockedValue holds plain values only");

    SeqLockedValue() noexcept
    {
        const Value initial {};
        Words words {};
        std::memcpy (words.data(), &initial, sizeof (Value));

        for (size_t i = 0; i < numWords; ++i)
            storage[i].store (words[i], std::memory_order_relaxed);
    }

    /** Writer only. */
    void store (const Value& value) noexcept
    {
        Words words {};
        std::memcpy (words.data(), &value, sizeof (Value));

        // A reader that sees any new word also sees the odd version stored before it.
        const auto v = version.load (std::memory_order_relaxed);
        version.store (v + 1, std::memory_order_relaxed);

        for (size_t i = 0; i < numWords; ++i)
            storage[i].store (words[i], std::memory_order_release);

        version.store (v + 2, std::memory_order_release);
    }

    /** Returns false when a write overlapped the copy; the target is then unchanged. */
    bool tryLoad (Value& target) const noexcept
    {
        const auto before = version.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
            return false;

        Words words;

        for (size_t i = 0; i < numWords; ++i)
            words[i] = storage[i].load (std::memory_order_acquire);

        if (version.load (std::memory_order_relaxed) != before)
            return false;

        std::memcpy (static_cast<void*> (&target), words.data(), sizeof (Value));
        return true;
    }

    /** Retries until a consistent copy is made; the writer rewrites a value at most once per audio block. */
    Value load() const noexcept
    {
        Value value {};

        while (! tryLoad (value))
            std::atomic_signal_fence (std::memory_order_seq_cst);

        return value;
    }

private:
    static constexpr size_t numWords = (sizeof (Value) + sizeof (uint64_t) - 1) / sizeof (uint64_t);
    using Words = std::array<uint64_t, numWords>;

    std::atomic<uint64_t> version { 0 };
    std::array<std::atomic<uint64_t>, numWords> storage {};
};

} // namespace sivorn
