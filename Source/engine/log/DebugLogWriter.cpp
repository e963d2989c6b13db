#include "DebugLogWriter.h"

#include "outside/OutsideNames.h"

#include <cstring>

namespace sivorn
{

namespace
{
    constexpr int idleWaitMs = 5;
}

DebugLogWriter::DebugLogWriter (LogRing& ringToDrain, const juce::File& logFile, std::unique_ptr<platform::OwnFile> opened,
                                const DebugLogLimits& limitsToUse)
    : juce::Thread ("DebugLogWriter"),
      ring (ringToDrain),
      file (logFile),
      limits (limitsToUse),
      stream (std::move (opened))
{
    if (stream != nullptr)
        fileIdentity = stream->getIdentity();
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
    useFile (std::move (stream));

    while (! threadShouldExit())
        if (drainBatch() == 0)
            wait (idleWaitMs);

    drainBatch();
    ring.push ("DebugLog", "Writer thread exiting");
    drainBatch();
    stream.reset();
}

void DebugLogWriter::useFile (std::unique_ptr<platform::OwnFile> opened)
{
    stream = std::move (opened);
    fileIdentity.reset();
    bytesInFile = 0;

    if (stream == nullptr)
        return;

    fileIdentity = stream->getIdentity();
    bytesInFile = stream->getSize();
    pruneOldRuns();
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
    // No buffer below this one: a batch is handed to the system without a sync to disk.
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

    // A new file of the name, made here: one that could be neither moved nor removed, or an
    // entry left in its place meanwhile, ends the writing instead.
    useFile (platform::OwnFile::createNew (file));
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
