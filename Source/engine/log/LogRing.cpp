#include "LogRing.h"

#include <cstring>

#if defined (_MSC_VER) && (defined (_M_X64) || defined (_M_IX86))
 #include <intrin.h>
#endif

namespace sivorn
{

namespace
{
    /** Copies at most maxLength characters and terminates; returns the count copied. */
    size_t copyCut (char* destination, const char* source, size_t maxLength) noexcept
    {
        const auto n = strnlen (source, maxLength);
        std::memcpy (destination, source, n);
        destination[n] = '\0';
        return n;
    }

    /**
        Asks for a line that is about to be read and then written. A slot's ticket was last
        written by the consumer: a plain load would bring the line over shared, and the store
        that follows would have to go back to the consumer's core for it a second time.
    */
    inline void prefetchForWriting (const void* address) noexcept
    {
       #if (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
        asm volatile ("prefetchw %0" : : "m" (*static_cast<const char*> (address)));
       #elif defined (_MSC_VER) && (defined (_M_X64) || defined (_M_IX86))
        _m_prefetchw (address);
       #elif defined (__GNUC__) || defined (__clang__)
        __builtin_prefetch (address, 1);
       #else
        (void) address;
       #endif
    }

    /** The category and the parts one after another, each cut to the entry's limits. */
    void fillEntry (LogEntry& entry, const char* category, const char* const* firstPart, const char* const* endOfParts) noexcept
    {
        copyCut (entry.category, category, LogEntry::maxCategoryLength);
        entry.message[0] = '\0';
        size_t length = 0;

        for (auto* part = firstPart; part != endOfParts; ++part)
            if (*part != nullptr)
                length += copyCut (entry.message + length, *part, LogEntry::maxMessageLength - length);
    }
}

LogRing::LogRing() noexcept
{
    for (size_t i = 0; i < numSlots; ++i)
        slots[i].sequence.store (i, std::memory_order_relaxed);
}

bool LogRing::push (const char* category, const char* message) noexcept
{
    return push (category, { message });
}

bool LogRing::push (const char* category, std::initializer_list<const char*> messageParts) noexcept
{
    return claimAndFill ([&] (Slot& slot)
    {
        slot.lasting.category = nullptr;
        fillEntry (slot.entry, category, messageParts.begin(), messageParts.end());
    });
}

bool LogRing::pushLasting (const LastingTexts& texts) noexcept
{
    return claimAndFill ([&] (Slot& slot) { slot.lasting = texts; });
}

template <typename FillSlot>
bool LogRing::claimAndFill (FillSlot&& fill) noexcept
{
    auto ticket = writeTicket.load (std::memory_order_relaxed);
    Slot* slot = nullptr;

    for (;;)
    {
        slot = &slots[ticket & (numSlots - 1)];
        prefetchForWriting (slot);
        const auto expected = slot->sequence.load (std::memory_order_acquire);
        const auto lag = (int64_t) (expected - ticket);

        if (lag == 0)
        {
            // The consumer's position only grows, so a stale one can only make this stricter:
            // the consumer's own line is read only when the ring looks full.
            if (ticket - readTicketSeen.load (std::memory_order_relaxed) >= maxWaiting)
            {
                const auto read = readTicket.load (std::memory_order_acquire);
                readTicketSeen.store (read, std::memory_order_relaxed);

                if (ticket - read >= maxWaiting)
                    break;
            }

            if (writeTicket.compare_exchange_weak (ticket, ticket + 1, std::memory_order_relaxed))
            {
                fill (*slot);
                slot->sequence.store (ticket + 1, std::memory_order_release);

                // The next entry most likely goes into the next slot: its line is on its way meanwhile.
                prefetchForWriting (&slots[(ticket + 1) & (numSlots - 1)]);
                return true;
            }
        }
        else if (lag < 0)
        {
            break; // the consumer has not finished with this slot yet
        }
        else
        {
            ticket = writeTicket.load (std::memory_order_relaxed);
        }
    }

    dropped.fetch_add (1, std::memory_order_relaxed);
    return false;
}

bool LogRing::pop (LogEntry& target) noexcept
{
    const auto ticket = readTicket.load (std::memory_order_relaxed);
    auto& slot = slots[ticket & (numSlots - 1)];

    if (slot.sequence.load (std::memory_order_acquire) != ticket + 1)
        return false;

    const auto& lasting = slot.lasting;

    if (lasting.category != nullptr)
        fillEntry (target, lasting.category, lasting.messageParts.begin(), lasting.messageParts.end());
    else
        target = slot.entry;

    slot.sequence.store (ticket + numSlots, std::memory_order_release);
    readTicket.store (ticket + 1, std::memory_order_release);
    return true;
}

uint64_t LogRing::getNumWaiting() const noexcept
{
    const auto read = readTicket.load (std::memory_order_acquire);
    const auto written = writeTicket.load (std::memory_order_acquire);
    return written > read ? written - read : 0;
}

size_t formatLogLine (const LogEntry& entry, char* destination) noexcept
{
    // Each terminator copyCut writes lands where the next character goes, inside maxLineLength.
    size_t n = 0;
    destination[n++] = '[';
    n += copyCut (destination + n, entry.category, LogEntry::maxCategoryLength);
    destination[n++] = ']';
    destination[n++] = ' ';
    n += copyCut (destination + n, entry.message, LogEntry::maxMessageLength);
    destination[n++] = '\n';
    return n;
}

} // namespace sivorn
