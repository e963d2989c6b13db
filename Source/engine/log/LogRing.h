#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace sivorn
{

/** One queued log line: a short category and a message, each NUL-terminated. */
struct LogEntry
{
    static constexpr size_t maxCategoryLength = 31;
    static constexpr size_t maxMessageLength = 255;

    char category[maxCategoryLength + 1] {};
    char message[maxMessageLength + 1] {};
};

/**
    Bounded queue of log entries with any number of producers and one consumer.

    Producers claim monotonic 64-bit tickets; each slot carries the ticket it expects
    next, so a slot is reused only after the consumer has finished with it and an entry
    becomes visible only once its text is complete. A push never blocks, allocates or
    makes a system call: when 1023 entries are waiting the new one is dropped.

    Texts that live as long as the program (string literals) may be queued by address:
    the producer then writes one cache line, and the consumer puts the entry together.
*/
class LogRing
{
public:
    static constexpr size_t numSlots = 1024;
    static constexpr uint64_t maxWaiting = numSlots - 1;

    LogRing() noexcept;

    /** Any thread. Copies the texts, cut to the entry's limits; false when the entry was dropped. */
    bool push (const char* category, const char* message) noexcept;

    /** As push, with the message given as parts that follow one another (no formatting). */
    bool push (const char* category, std::initializer_list<const char*> messageParts) noexcept;

    /** Texts kept by address: each must outlive the entry, which only string literals are sure to. */
    struct LastingTexts
    {
        static constexpr size_t maxMessageParts = 4;

        const char* category = nullptr;
        std::array<const char*, maxMessageParts> messageParts {}; // unused parts stay null
    };

    /** As push with parts, but the texts are read only when the entry is popped. */
    bool pushLasting (const LastingTexts& texts) noexcept;

    /** Consumer only. False when nothing is ready; entries come out in the order their tickets were taken. */
    bool pop (LogEntry& target) noexcept;

    /** Entries claimed but not yet popped (a snapshot; producers may be mid-copy). */
    uint64_t getNumWaiting() const noexcept;

    /** Entries dropped because the ring was full, since construction. */
    uint64_t getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    // A whole line of its own for what a lasting push writes: the ticket and the addresses.
    struct alignas (64) Slot
    {
        std::atomic<uint64_t> sequence { 0 };
        LastingTexts lasting; // a null category: the entry holds copied text
        LogEntry entry;
    };

    template <typename FillSlot>
    bool claimAndFill (FillSlot&& fill) noexcept;

    std::array<Slot, numSlots> slots;

    // Producers and the consumer each keep to their own cache line.
    alignas (64) std::atomic<uint64_t> writeTicket { 0 };
    std::atomic<uint64_t> readTicketSeen { 0 }; // the producers' last look at readTicket
    alignas (64) std::atomic<uint64_t> readTicket { 0 };
    alignas (64) std::atomic<uint64_t> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (LogRing)
};

/**
    Writes "[category] message\n" into the destination, which must hold at least
    maxLineLength bytes. Returns the number of bytes written (no terminator).
*/
size_t formatLogLine (const LogEntry& entry, char* destination) noexcept;

constexpr size_t maxLineLength = LogEntry::maxCategoryLength + LogEntry::maxMessageLength + 4;

} // namespace sivorn
