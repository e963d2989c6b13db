#pragma once

#include "DebugLogFiles.h"
#include "LogRing.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#if defined (__GNUC__) || defined (__clang__)
 #define SIVORN_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__ ((format (printf, formatIndex, firstArgument)))
#else
 #define SIVORN_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

namespace sivorn
{

class DebugLogWriter;

/**
    The process-wide diagnostic log.

    Any thread, the audio thread included, may call log, logf and breadcrumb: they queue
    the text in a fixed ring without blocking, allocating or making a system call, and
    a writer thread drains the ring into "QuavrelLogs/Quavrel_DebugLog_<start time>.txt"
    under the application-data folder, one "[category] message" line per entry.

    Every processor calls initialise when it is made and shutdown when it goes; the calls
    are counted, so the file stays open while any processor is alive and the writer has
    stopped once the last one is gone. Messages sent before the first initialise are
    dropped, and so is any message that finds the ring full.
*/
class DebugLog
{
public:
    /** The process-wide log, writing under the application-data folder. */
    DebugLog();

    /** A log of its own in the given folder (tests). */
    explicit DebugLog (const juce::File& folderToUse);

    ~DebugLog();

    static DebugLog& instance();

    static void initialise();
    static void shutdown();
    static void log (const char* category, const char* message) noexcept;
    static void logf (const char* category, const char* format, ...) noexcept SIVORN_PRINTF_FORMAT (2, 3);

    /**
        A crash breadcrumb: "[CRASH] site=<site> detail=<detail>".

        Both texts are string literals, queued by address: the audio thread leaves several
        of these on every block, and a breadcrumb then writes a single cache line.
    */
    template <size_t siteLength, size_t detailLength>
    static void breadcrumb (const char (&site)[siteLength], const char (&detail)[detailLength]) noexcept
    {
        leaveLastingBreadcrumb (site, detail);
    }

    /** As above, with a detail known only at run time (a pointer), which is copied. */
    template <size_t siteLength, typename Detail,
              std::enable_if_t<std::is_pointer_v<std::remove_reference_t<Detail>>
                                 && std::is_convertible_v<std::remove_reference_t<Detail>, const char*>, int> = 0>
    static void breadcrumb (const char (&site)[siteLength], Detail&& detail) noexcept
    {
        leaveCopiedBreadcrumb (site, detail);
    }

    // A writable array may change or die before the writer reads it, so it is never kept by address.
    template <size_t siteLength, size_t detailLength>
    static void breadcrumb (const char (&)[siteLength], char (&)[detailLength]) = delete;
    template <size_t siteLength, typename Detail>
    static void breadcrumb (char (&)[siteLength], Detail&&) = delete;

    //==============================================================================
    /** Counted: the first user opens the file and starts the writer. */
    void open();

    /** Counted: the last user stops the writer, which drains the ring and closes the file. */
    void close();

    void enqueue (const char* category, const char* message) noexcept;

    /** Consumer side: the writer while it runs, otherwise at most one other thread (benchmarks). */
    bool dequeue (LogEntry& target) noexcept { return ring.pop (target); }
    void enqueueFormatted (const char* category, const char* format, ...) noexcept SIVORN_PRINTF_FORMAT (3, 4);
    void enqueueFormattedList (const char* category, const char* format, va_list args) noexcept SIVORN_PRINTF_FORMAT (3, 0);

    /** The run's current file; empty before the first open, and when none could be made. */
    juce::File getCurrentFile() const;

    bool isWriterRunning() const;
    uint64_t getNumDropped() const noexcept { return ring.getNumDropped(); }
    uint64_t getNumWaiting() const noexcept { return ring.getNumWaiting(); }

    /** Tests only: limits for the writers started from now on. */
    void setLimitsForTesting (const DebugLogLimits& newLimits);

private:
    static void leaveLastingBreadcrumb (const char* site, const char* detail) noexcept;
    static void leaveCopiedBreadcrumb (const char* site, const char* detail) noexcept;

    std::unique_ptr<platform::OwnFile> openLogFile();
    void startWriter (std::unique_ptr<platform::OwnFile> opened);
    void stopWriter();

    LogRing ring;
    std::atomic<bool> initialised { false };

    mutable std::mutex lifecycleLock;
    const juce::File folder {}; // empty: the application-data folder
    juce::File logFile;
    std::optional<platform::OwnFile::Identity> logFileIdentity; // of the file the last writer wrote
    DebugLogLimits limits;
    int numUsers = 0;
    std::unique_ptr<DebugLogWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (DebugLog)
};

} // namespace sivorn
