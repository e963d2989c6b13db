#pragma once

#include "LogRecorder.h"
#include "Waiting.h"
#include "services/SettingsFile.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace quavrel::test
{

/** A settings file whose one value nests the given number of elements. */
inline std::string nestedSettingsText (int levels)
{
    std::string text = "<PROPERTIES><VALUE name=\"deep\">";
    text.reserve (text.size() + (size_t) levels * 7 + 32);

    for (int i = 0; i < levels; ++i)
        text += "<a>";

    for (int i = 0; i < levels; ++i)
        text += "</a>";

    return text + "</VALUE></PROPERTIES>";
}

/** Writes the bytes as they are, an empty file included (File::replaceWithData deletes the file for no bytes). */
inline bool writeBytes (const juce::File& file, const std::string& bytes)
{
    if (! file.deleteFile() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::FileOutputStream out (file);
    return out.openedOk() && out.write (bytes.data(), bytes.size()) && (out.flush(), out.getStatus().wasOk());
}

inline bool makeFifo (const juce::File& file)
{
    return file.getParentDirectory().createDirectory().wasOk()
        && ::mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0;
}

inline bool isFifo (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}

/** A settings file that is there but is not one read whole: its bytes, or a FIFO. */
struct DamagedSettingsCase
{
    const char* name;
    bool fifo;
    std::string contents;   // unless a FIFO

    bool plantAt (const juce::File& file) const { return fifo ? makeFifo (file) : writeBytes (file, contents); }
};

/**
    A reader that blocks opening the FIFO at a path (JUCE's file streams do) is let go once
    the limit has passed: a writer opens and closes its other end, again and again, so the
    reader reads an empty file and the test ends, rather than hanging, with released() true.
*/
class FifoReleaser
{
public:
    explicit FifoReleaser (const juce::File& fifoPath, int afterMs = generousLimitMs)
        : path (fifoPath.getFullPathName().toStdString()),
          thread ([this, afterMs]
          {
              const auto start = std::chrono::steady_clock::now();

              while (! stopping.load())
              {
                  if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds (afterMs))
                      releaseOnce();

                  std::this_thread::sleep_for (std::chrono::milliseconds (5));
              }
          })
    {
    }

    ~FifoReleaser()
    {
        stopping = true;
        thread.join();
    }

    bool released() const noexcept { return releases.load() > 0; }

private:
    // Succeeds only while a reader has the FIFO open.
    void releaseOnce()
    {
        const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            return;

        struct stat info {};

        if (::fstat (fd, &info) == 0 && S_ISFIFO (info.st_mode))
            ++releases;

        ::close (fd);
    }

    const std::string path;
    std::atomic<bool> stopping { false };
    std::atomic<int> releases { 0 };
    std::thread thread;
};

/** Takes what reaches the settings-file log while it lives; the log tells nobody after. */
using SettingsLogRecorder = LogRecorder<sivorn::SettingsFileLog, &sivorn::setSettingsFileLog>;

} // namespace quavrel::test
