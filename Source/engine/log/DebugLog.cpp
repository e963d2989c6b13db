/*
 * Implements the counted process-wide log. Producers push into a LogRing once initialised is set,
 * and a DebugLogWriter thread owned here drains the ring into a file. open and close count users
 * under lifecycleLock: the first open claims a file, or reopens the run's file, and starts the
 * writer; the last close stops it and keeps the file's identity, so a later open in the same
 * process can go on writing that file. initialised stays true after the last close, so later
 * messages wait in the ring until a writer runs again.
 */
#include "DebugLog.h"

#include "DebugLogWriter.h"
#include "outside/OutsideNames.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformFolders.h"
#include "services/SettingsFile.h"

#include <cstdio>

namespace sivorn
{

DebugLog::DebugLog() = default;

DebugLog::DebugLog (const juce::File& folderToUse)
    : folder (folderToUse)
{
}

// The lock is taken because stopWriter changes writer and logFileIdentity.
DebugLog::~DebugLog()
{
    // Only reached with the writer still running when a user never closed (a leaked processor).
    const std::lock_guard<std::mutex> lock (lifecycleLock);
    stopWriter();
}

DebugLog& DebugLog::instance()
{
    // A function-local static is built on the first call, and the language makes that first build
    // thread-safe.
    static DebugLog processLog;
    return processLog;
}

void DebugLog::initialise()
{
    // Names of files the program skips while listing folders are told here.
    setSkippedNameLog (&DebugLog::log);
    // So are damaged settings files, kept aside.
    setSettingsFileLog (&DebugLog::log);
    // open is counted, so each initialise has to be matched by exactly one shutdown.
    instance().open();
}

void DebugLog::shutdown()                        { instance().close(); }
void DebugLog::log (const char* category, const char* message) noexcept { instance().enqueue (category, message); }

void DebugLog::logf (const char* category, const char* format, ...) noexcept
{
    va_list args;
    va_start (args, format);
    instance().enqueueFormattedList (category, format, args);
    va_end (args);
}

void DebugLog::leaveLastingBreadcrumb (const char* site, const char* detail) noexcept
{
    // The line "site=%s detail=%s" would print; the writer puts it together from the addresses.
    auto& log = instance();

    // Before the first open, breadcrumbs are dropped. pushLasting keeps only the two addresses,
    // which is why the template overloads send only string literals here.
    if (log.initialised.load (std::memory_order_acquire))
        log.ring.pushLasting ({ "CRASH", { "site=", site, " detail=", detail } });
}

void DebugLog::leaveCopiedBreadcrumb (const char* site, const char* detail) noexcept
{
    auto& log = instance();

    // push copies the texts, so the detail may change or go away once the call returns.
    if (log.initialised.load (std::memory_order_acquire))
        log.ring.push ("CRASH", { "site=", site, " detail=", detail });
}

//==============================================================================
void DebugLog::open()
{
    const std::lock_guard<std::mutex> lock (lifecycleLock);

    // Only the first user opens the file. With two processors, numUsers reaches 2, and the first
    // close leaves the writer running.
    if (numUsers++ > 0)
        return;

    startWriter (openLogFile());

    // The exchange writes "Initialised" only once per process, even when the writer is later
    // stopped and started again.
    if (! initialised.exchange (true, std::memory_order_acq_rel))
        enqueue ("DebugLog", "Initialised");
}

void DebugLog::close()
{
    const std::lock_guard<std::mutex> lock (lifecycleLock);

    // An unmatched close leaves the count at zero instead of letting it go negative.
    if (numUsers == 0)
        return;

    if (--numUsers == 0)
        stopWriter();
}

void DebugLog::enqueue (const char* category, const char* message) noexcept
{
    if (initialised.load (std::memory_order_acquire))
        ring.push (category, message);
}

void DebugLog::enqueueFormatted (const char* category, const char* format, ...) noexcept
{
    va_list args;
    va_start (args, format);
    enqueueFormattedList (category, format, args);
    va_end (args);
}

void DebugLog::enqueueFormattedList (const char* category, const char* format, va_list args) noexcept
{
    if (! initialised.load (std::memory_order_acquire))
        return;

    // Truncating print into the stack: output past 255 characters is cut, never an error.
    char message[LogEntry::maxMessageLength + 1];

    // A negative result means an encoding error; the buffer is emptied so that a defined, empty
    // message is queued.
    if (std::vsnprintf (message, sizeof (message), format, args) < 0)
        message[0] = '\0';

    ring.push (category, message);
}

juce::File DebugLog::getCurrentFile() const
{
    const std::lock_guard<std::mutex> lock (lifecycleLock);
    return logFile;
}

bool DebugLog::isWriterRunning() const
{
    const std::lock_guard<std::mutex> lock (lifecycleLock);
    return writer != nullptr;
}

void DebugLog::setLimitsForTesting (const DebugLogLimits& newLimits)
{
    const std::lock_guard<std::mutex> lock (lifecycleLock);
    limits = newLimits;
}

//==============================================================================
std::unique_ptr<platform::OwnFile> DebugLog::openLogFile()
{
    // The run's file again while its name still leads to the file the run made; otherwise a new one.
    if (logFileIdentity.has_value())
        if (auto stream = platform::OwnFile::reopen (logFile, *logFileIdentity))
            return stream;

    // An empty folder member selects the application-data folder.
    const auto logFolder = folder != juce::File()
                         ? folder
                         : platform::getFolder (platform::Folder::applicationData).getChildFile ("QuavrelLogs");

    // When no file can be made, claimed.file is empty and there is no stream, so the writer starts
    // with nothing to write to.
    auto claimed = claimLogFile (logFolder, juce::Time::getCurrentTime(), platform::currentProcessId());
    logFile = claimed.file;
    // A freshly claimed file has no recorded identity; stopWriter records one from the writer.
    logFileIdentity.reset();
    return std::move (claimed.stream);
}

void DebugLog::startWriter (std::unique_ptr<platform::OwnFile> opened)
{
    // Any previous writer is stopped first, so two writers never drain the ring at once.
    stopWriter();
    writer = std::make_unique<DebugLogWriter> (ring, logFile, std::move (opened), limits);
    writer->start();
}

void DebugLog::stopWriter()
{
    if (writer != nullptr)
    {
        writer->stop();
        // The identity is taken before the writer is destroyed, so the next open can check that
        // the name still leads to this same file.
        logFileIdentity = writer->getFileIdentity();
        writer.reset();
    }
}

} // namespace sivorn
