#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace sivorn
{

struct HttpPostRequest
{
    juce::URL url;             // carrying the body as its POST data
    juce::String extraHeaders;
    int connectionTimeoutMs = 0;
    int maxRedirects = 5;
};

struct HttpPostResponse
{
    bool answered = false;     // false when no answer came: unreachable, failed, timed out or cancelled
    int statusCode = 0;
    juce::String body;         // at most maxResponseBytes of it
};

/**
    Blocking HTTP POSTs that another thread can cancel: cancel() stops the one in flight,
    makes every later one fail at once and wakes waitUnlessCancelled.
*/
class CancellablePost
{
public:
    CancellablePost() = default;

    HttpPostResponse post (const HttpPostRequest& request);

    void cancel();
    bool isCancelled() const noexcept { return cancelled.load(); }

    /** Sleeps for the time given; false, at once, when cancelled meanwhile. */
    bool waitUnlessCancelled (int milliseconds);

    /** A response is read no further than this. */
    static constexpr int maxResponseBytes = 1 << 20;

private:
    juce::CriticalSection lock;
    juce::WebInputStream* current = nullptr;
    std::atomic<bool> cancelled { false };
    juce::WaitableEvent wake { true };

    JUCE_DECLARE_NON_COPYABLE (CancellablePost)
};

/** A thread-pool job whose post is cancelled as soon as the pool asks the job to stop. */
class CancellablePostJob : public juce::ThreadPoolJob,
                           private juce::Thread::Listener
{
public:
    explicit CancellablePostJob (const juce::String& name);
    ~CancellablePostJob() override;

protected:
    CancellablePost post;

private:
    void exitSignalSent() override;
};

} // namespace sivorn
