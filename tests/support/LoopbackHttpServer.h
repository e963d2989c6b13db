#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace quavrel::test
{

/** What the server does with one request, after waiting delayMs. */
struct HttpReply
{
    enum class Kind
    {
        respond,   // status and body, then close
        noReply,   // hold the connection open, never answer
        close      // close without a word
    };

    Kind kind = Kind::respond;
    int status = 200;
    juce::String body;
    int delayMs = 0;

    static HttpReply respond (int status, juce::String body = {}, int delayMs = 0) { return { Kind::respond, status, std::move (body), delayMs }; }
    static HttpReply noReply() { return { Kind::noReply, 0, {}, 0 }; }
    static HttpReply close() { return { Kind::close, 0, {}, 0 }; }
};

struct RecordedRequest
{
    juce::String method;
    juce::String path;
    juce::StringPairArray headers;   // names as sent; look-ups ignore case
    juce::String body;
};

/**
    A one-thread HTTP/1.1 server on 127.0.0.1 and a free port, for tests of the code that
    posts to the analytics service. It answers requests one at a time from a script, then
    with the fallback (an empty 200), and records every request it read.
*/
class LoopbackHttpServer final : private juce::Thread
{
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    int getPort() const noexcept { return port; }

    /** http://127.0.0.1:port followed by the path. */
    juce::String url (const juce::String& path) const;

    /** Replies used in this order for the next requests, after those already scripted. */
    void script (std::vector<HttpReply> replies);
    void setFallback (HttpReply reply);

    std::vector<RecordedRequest> getRequests() const;

    /** True once at least count requests have been read; false after the time-out. */
    bool waitForRequests (size_t count, int timeoutMs) const;

    /** Replies sent in full so far (a close or a reply held back counts only once sent). */
    int getNumAnswered() const noexcept { return answered.load(); }

    /** Clients that hung up while their reply was still held back. */
    int getNumAbandoned() const noexcept { return abandoned.load(); }

    /**
        Ends the pause of the reply held back now and of every later one, so a test can hold
        an answer back for as long as it needs and then let it go.
    */
    void stopHoldingReplies() noexcept { holding = false; }

    /** A loopback port that nothing listens on (a connection there is refused). */
    static int unusedPort();

private:
    void run() override;
    void serve (juce::StreamingSocket& client);
    bool readRequest (juce::StreamingSocket& client, RecordedRequest& request);
    HttpReply nextReply();
    bool pause (juce::StreamingSocket& client, int milliseconds);

    juce::StreamingSocket listener;
    int port = 0;

    mutable std::mutex lock;
    mutable std::condition_variable requestArrived;
    std::vector<RecordedRequest> requests;
    std::deque<HttpReply> scripted;
    HttpReply fallback;
    std::atomic<int> answered { 0 }, abandoned { 0 };
    std::atomic<bool> holding { true };
};

} // namespace quavrel::test
