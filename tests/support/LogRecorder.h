#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace quavrel::test
{

/**
    Takes the lines, as "[category] message", that reach one of the program's log hooks
    (set with the given setter, the debug log's place) while it lives; the hook tells
    nobody after.
*/
template <typename Log, void (*setLog) (Log) noexcept>
class LogRecorder
{
public:
    LogRecorder()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex());
            lines().clear();
        }

        setLog (&record);
    }

    ~LogRecorder() { setLog (nullptr); }

    std::vector<std::string> taken() const
    {
        const std::lock_guard<std::mutex> lock (mutex());
        return lines();
    }

    LogRecorder (const LogRecorder&) = delete;
    LogRecorder& operator= (const LogRecorder&) = delete;

private:
    static std::mutex& mutex() { static std::mutex m; return m; }
    static std::vector<std::string>& lines() { static std::vector<std::string> l; return l; }

    static void record (const char* category, const char* message) noexcept
    {
        const std::lock_guard<std::mutex> lock (mutex());
        lines().push_back (std::string ("[") + category + "] " + message);
    }
};

} // namespace quavrel::test
