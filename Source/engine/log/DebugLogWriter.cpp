#include "DebugLogWriter.h"

#include "outside/OutsideNames.h"

#include <cstring>

namespace sivorn
{

namespace
{
    constexpr int idleWaitMs = 5;
}

DebugLogWriter::DebugLogWriter (LogRing& ringToDrain, const juce::File& logFile, const DebugLogLimits& limitsToUse)
    : juce::Thread ("DebugLogWriter"),
      ring (ringToDrain),
      file (logFile),
      limits (limitsToUse)
{
}

DebugLogWriter::~DebugLogWriter()
{
    stop();
}

void DebugLogWriter::start()
{
    if (startThread (juce::Thread::Priority::normal))
        startedLine.wait (-1);
}

void DebugLogWriter::stop()
{
    // A negative time-out waits for as long as it takes; the thread is never killed.
    stopThread (-1);
}

void DebugLogWriter::run()
{
    ring.push ("DebugLog", "Writer thread started");
    startedLine.signal();
    openFile();

    while (! threadShouldExit())
        if (drainBatch() == 0)
            wait (idleWaitMs);

    drainBatch();
    ring.push ("DebugLog", "Writer thread exiting");
    drainBatch();
    stream.reset();
}

void DebugLogWriter::openFile()
{
    file.getParentDirectory().createDirectory();
    pruneOldRuns();

    // No stream buffer: lines are gathered into batches here, and a batch is written
    // without the sync to disk that a stream flush would add.
    stream = std::make_unique<juce::FileOutputStream> (file, 0);

    if (stream->openedOk())
        bytesInFile = stream->getPosition();
    else
        stream.reset();
}

size_t DebugLogWriter::drainBatch()
{
    LogEntry entry;
    char line[maxLineLength];
    size_t count = 0;

    // Bounded, so busy producers cannot keep the thread from seeing an exit request.
    while (count < LogRing::numSlots && ring.pop (entry))
    {
        addLine (line, formatLogLine (entry, line));
        ++count;
    }

    handPendingToFile();
    return count;
}

void DebugLogWriter::addLine (const char* line, size_t length)
{
    if (stream == nullptr)
        return;

    const auto unwritten = bytesInFile + (juce::int64) numPending;

    if (unwritten > 0 && unwritten + (juce::int64) length > limits.rotateBytes)
    {
        rotate();

        if (stream == nullptr)
            return;
    }

    if (numPending + length > pending.size())
        handPendingToFile();

    std::memcpy (pending.data() + numPending, line, length);
    numPending += length;
}

void DebugLogWriter::handPendingToFile()
{
    if (stream != nullptr && numPending > 0)
    {
        stream->write (pending.data(), numPending);
        bytesInFile += (juce::int64) numPending;
    }

    numPending = 0;
}

void DebugLogWriter::rotate()
{
    handPendingToFile();
    stream.reset();

    if (! file.moveFileTo (file.getSiblingFile (makeRotatedLogFileName (file.getFileName()))))
        file.deleteFile();

    bytesInFile = 0;
    openFile();

    // A file that could be neither moved nor removed would only grow: stop writing instead.
    if (bytesInFile > 0)
        stream.reset();
}

void DebugLogWriter::pruneOldRuns()
{
    const auto folder = file.getParentDirectory();
    std::vector<LogFileInfo> files;

    // Anyone may leave a file in the folder, under any name.
    for (const auto& entry : listOutsideFolder (folder))
        if (entry.getFileName().matchesWildcard (logFileWildcard(), true) && entry.existsAsFile())
            files.push_back ({ entry.getFileName(), entry.getSize() });

    for (const auto& name : chooseLogFilesToPrune (files, logRunKeyOf (file.getFileName()), limits))
        folder.getChildFile (name).deleteFile();
}

} // namespace sivorn
