/*
 * Keeps fixed-size float columns in one zeroed heap block of numSlots by columnSize values, with a
 * juce::AbstractFifo deciding which slot is written or read next. push copies a column into the
 * slot the fifo hands out. pop and popInto copy out the oldest ready slot, while popLatest claims
 * every ready slot but copies only the newest. Each call moves the fifo's indices only after its
 * copy is done, so a slot counts as ready only once its values are in place.
 */
#include "SpectrogramColumnFifo.h"

namespace sivorn
{

// Both counts are raised to at least 1, and the block is allocated and zero-filled here, so push
// and pop never allocate; for example, 8 slots of 256 rows take 2048 floats.
SpectrogramColumnFifo::SpectrogramColumnFifo (int requestedSlots, int requestedColumnSize)
    : numSlots (juce::jmax (1, requestedSlots)),
      columnSize (juce::jmax (1, requestedColumnSize)),
      fifo (numSlots),
      slots ((size_t) numSlots * (size_t) columnSize, true)
{
}

bool SpectrogramColumnFifo::push (const float* column, int size) noexcept
{
    if (column == nullptr || size != columnSize)
        return false;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);

    // Asking for one slot gives it either at the end of the ring or, after a wrap, at its start;
    // neither block having room means the queue is full.
    const auto index = size1 > 0 ? start1 : (size2 > 0 ? start2 : -1);

    if (index < 0)
        return false;

    std::copy (column, column + columnSize, slots.get() + (size_t) index * (size_t) columnSize);
    fifo.finishedWrite (1);
    return true;
}

int SpectrogramColumnFifo::oldestReadySlot() const noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (1, start1, size1, start2, size2);
    return size1 > 0 ? start1 : (size2 > 0 ? start2 : -1);
}

bool SpectrogramColumnFifo::pop (float* destination, int size) noexcept
{
    if (destination == nullptr || size != columnSize)
        return false;

    const auto index = oldestReadySlot();

    if (index < 0)
        return false;

    std::copy (slot (index), slot (index) + columnSize, destination);
    fifo.finishedRead (1);
    return true;
}

bool SpectrogramColumnFifo::popLatest (float* destination, int size) noexcept
{
    if (destination == nullptr || size != columnSize)
        return false;

    int start1, size1, start2, size2;
    // With wrapped data the newest column is the last one in the second block. For example, with 8
    // slots and 3 ready starting at slot 6, start1 = 6, size1 = 2, start2 = 0 and size2 = 1, so
    // slot 0 is copied.
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);

    if (size1 + size2 == 0)
        return false;

    // Only the newest column is copied; the older ones are skipped.
    const auto* source = slot (size2 > 0 ? start2 + size2 - 1 : start1 + size1 - 1);
    std::copy (source, source + columnSize, destination);
    // Every ready slot is released, including the skipped older columns.
    fifo.finishedRead (size1 + size2);
    return true;
}

bool SpectrogramColumnFifo::popInto (juce::Array<float>& destination)
{
    const auto index = oldestReadySlot();

    if (index < 0)
        return false;

    // clearQuick keeps the array's storage, so only the first call, or a call on a smaller array,
    // allocates.
    destination.clearQuick();
    destination.ensureStorageAllocated (columnSize);
    destination.addArray (slot (index), columnSize);
    fifo.finishedRead (1);
    return true;
}

void SpectrogramColumnFifo::reset() noexcept
{
    // Only the fifo's read and write positions are cleared; the slot values stay as they were.
    fifo.reset();
}

} // namespace sivorn
