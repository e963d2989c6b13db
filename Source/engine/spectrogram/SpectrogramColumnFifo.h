#pragma once

#include <juce_core/juce_core.h>

namespace sivorn
{

/**
    Single-producer single-consumer queue of spectrogram columns (columnSize values 0..1,
    row 0 the lowest frequency) from the engine's worker to the spectrogram view.
    Every slot is allocated at construction; at most numSlots - 1 columns are held.
*/
class SpectrogramColumnFifo
{
public:
    SpectrogramColumnFifo (int requestedSlots, int requestedColumnSize);

    /** Producer. False (nothing stored) for a null column, a size other than the column size or a full queue. */
    bool push (const float* column, int size) noexcept;

    /** Consumer. Copies the oldest column out; false (buffer untouched) when none is ready or the size is wrong. */
    bool pop (float* destination, int size) noexcept;

    /** Consumer. Empties the queue, leaving only the newest column in the buffer. */
    bool popLatest (float* destination, int size) noexcept;

    /** Consumer. Replaces the array's contents with the oldest column. */
    bool popInto (juce::Array<float>& destination);

    /** Safe only while neither side is using the queue. */
    void reset() noexcept;

    int getColumnSize() const noexcept { return columnSize; }
    int getNumSlots() const noexcept { return numSlots; }
    int getNumReady() const noexcept { return fifo.getNumReady(); }

private:
    int oldestReadySlot() const noexcept;
    const float* slot (int index) const noexcept { return slots.get() + (size_t) index * (size_t) columnSize; }

    const int numSlots;
    const int columnSize;
    juce::AbstractFifo fifo;
    juce::HeapBlock<float> slots;

    JUCE_DECLARE_NON_COPYABLE (SpectrogramColumnFifo)
};

} // namespace sivorn
