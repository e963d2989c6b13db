/*
 * Empties a spectrogram column FIFO into a list of copied columns.
 */
#pragma once

#include "engine/spectrogram/SpectrogramColumnFifo.h"

#include <vector>

namespace quavrel::test
{

/** Pops every waiting spectrogram column, oldest first. */
inline std::vector<std::vector<float>> drainColumns (sivorn::SpectrogramColumnFifo& fifo)
{
    std::vector<std::vector<float>> columns;
    std::vector<float> column ((size_t) fifo.getColumnSize());

    // One buffer of the column size is reused, and each pop is copied out; an empty FIFO gives an
    // empty list.
    while (fifo.pop (column.data(), (int) column.size()))
        columns.push_back (column);

    return columns;
}

} // namespace quavrel::test
