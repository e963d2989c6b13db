/*
 * Runs a scripted HTTP server for tests on its own thread, one connection at a time. run() polls
 * the listener in 20 ms slices and hands each accepted socket to serve(). serve() reads one
 * request, takes the next reply (script first, then fallback), records the request and wakes
 * waiters, waits out the reply's delay, then closes, stays silent or writes a full response. The
 * mutex guards the recorded requests, the script and the fallback; the counters and the holding
 * flag are atomics that the test thread reads or sets.
 */
#include "LoopbackHttpServer.h"

#include <chrono>
#include <csignal>

namespace quavrel::test
{

namespace
{
    // 4u << 20 is 4 MiB; readRequest gives up once more than this has arrived.
    constexpr size_t maxRequestBytes = 4u << 20;

    juce::String reasonFor (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 400: return "Bad Request";
            case 401: return "Unauthorized";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            case 502: return "Bad Gateway";
            // Statuses not listed get a generic reason phrase; only the number in the status line
            // differs.
            default:  return "Status";
        }
    }

    bool writeAll (juce::StreamingSocket& socket, const juce::String& text)
    {
        const auto* data = text.toRawUTF8();
        const auto size = (int) text.getNumBytesAsUTF8();
        // A short write counts as failure, so the caller treats the reply as not sent.
        return socket.write (data, size) == size;
    }
}

LoopbackHttpServer::LoopbackHttpServer()
    : juce::Thread ("LoopbackHttpServer")
{
    // A client that gives up before the answer must not kill the test process with SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);

    // Port 0 lets the system choose a free port, and getBoundPort reads which one it chose; if
    // listening fails, port stays 0 and the assertion fires in debug builds.
    if (listener.createListener (0, "127.0.0.1"))
        port = listener.getBoundPort();

    jassert (port > 0);
    startThread();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    signalThreadShouldExit();
    stopThread (5000);
    // The listener closes only after the thread has stopped, so run() never waits on a closed
    // socket.
    listener.close();
}

juce::String LoopbackHttpServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

void LoopbackHttpServer::script (std::vector<HttpReply> replies)
{
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& reply : replies)
        scripted.push_back (std::move (reply));
}

void LoopbackHttpServer::setFallback (HttpReply reply)
{
    const std::lock_guard<std::mutex> guard (lock);
    fallback = std::move (reply);
}

std::vector<RecordedRequest> LoopbackHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requests;
}

bool LoopbackHttpServer::waitForRequests (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // The predicate also counts requests read before this call, and serve() notifies after each
    // one it records.
    return requestArrived.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return requests.size() >= count; });
}

int LoopbackHttpServer::unusedPort()
{
    juce::StreamingSocket probe;

    if (! probe.createListener (0, "127.0.0.1"))
        return 9;

    // Closing the probe frees the port, so nothing listens there until something else binds it.
    const auto free = probe.getBoundPort();
    probe.close();
    return free;
}

HttpReply LoopbackHttpServer::nextReply()
{
    const std::lock_guard<std::mutex> guard (lock);

    // The fallback is returned by copy, so it answers any number of requests once the script runs
    // out.
    if (scripted.empty())
        return fallback;

    auto reply = scripted.front();
    scripted.pop_front();
    return reply;
}

bool LoopbackHttpServer::pause (juce::StreamingSocket& client, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    char sink[1024];

    // Clearing holding through stopHoldingReplies ends the wait early, and the reply then goes
    // out.
    while (holding && juce::Time::getMillisecondCounter() < end)
    {
        if (threadShouldExit())
            return false;

        // The whole request has been read, so anything readable now is the client hanging up.
        const auto ready = client.waitUntilReady (true, 5);

        // A socket error, or a readable socket whose read returns nothing (a hang-up), counts as
        // abandoned.
        if (ready < 0 || (ready == 1 && client.read (sink, (int) sizeof (sink), false) <= 0))
        {
            ++abandoned;
            return false;
        }
    }

    // Returns false when the server is stopping, so serve() sends nothing.
    return ! threadShouldExit();
}

void LoopbackHttpServer::run()
{
    while (! threadShouldExit())
    {
        // The 20 ms time-out keeps the exit flag checked; a time-out or an error just retries.
        if (listener.waitUntilReady (true, 20) != 1)
            continue;

        // The unique_ptr closes the connection when serve() returns, which is how every kind of
        // reply ends.
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

        if (client != nullptr)
            serve (*client);
    }
}

bool LoopbackHttpServer::readRequest (juce::StreamingSocket& client, RecordedRequest& request)
{
    juce::MemoryBlock received;
    char buffer[8192];
    int headerEnd = -1;
    size_t bodyLength = 0;
    bool continueSent = false;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    for (;;)
    {
        // Done once the headers and Content-Length bytes are in: with headerEnd 120 and a body of
        // 30, at 150 bytes.
        if (headerEnd >= 0 && received.getSize() >= (size_t) headerEnd + bodyLength)
            break;

        // Each request gets at most 10 seconds in total.
        if (threadShouldExit() || juce::Time::getMillisecondCounter() > deadline || received.getSize() > maxRequestBytes)
            return false;

        // curl waits for "100 Continue" before sending a larger body.
        if (headerEnd >= 0 && ! continueSent && request.headers["Expect"].equalsIgnoreCase ("100-continue"))
        {
            continueSent = true;

            if (! writeAll (client, "HTTP/1.1 100 Continue\r\n\r\n"))
                return false;
        }

        const auto ready = client.waitUntilReady (true, 20);

        if (ready < 0)
            return false;

        if (ready == 0)
            continue;

        const auto got = client.read (buffer, (int) sizeof (buffer), false);

        if (got <= 0)
            return false;

        received.append (buffer, (size_t) got);

        if (headerEnd < 0)
        {
            const auto text = received.toString();
            const auto end = text.indexOf ("\r\n\r\n");

            if (end < 0)
                continue;

            // Adding 4 skips the blank line, so headerEnd is the offset of the body's first byte.
            headerEnd = end + 4;
            auto lines = juce::StringArray::fromLines (text.substring (0, end));
            const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
            request.method = requestLine[0];
            request.path = requestLine[1];

            for (int i = 1; i < lines.size(); ++i)
                request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                     lines[i].fromFirstOccurrenceOf (":", false, false).trim());

            // Without a Content-Length header the length is 0, and the request ends with its
            // headers.
            bodyLength = (size_t) request.headers["Content-Length"].getLargeIntValue();
        }
    }

    // Bytes beyond the declared body length are dropped.
    request.body = juce::String::fromUTF8 (static_cast<const char*> (received.getData()) + headerEnd, (int) bodyLength);
    return true;
}

void LoopbackHttpServer::serve (juce::StreamingSocket& client)
{
    RecordedRequest request;

    if (! readRequest (client, request))
        return;

    const auto reply = nextReply();

    {
        const std::lock_guard<std::mutex> guard (lock);
        // The request is recorded before the delay, so waitForRequests sees requests whose replies
        // are still held back.
        requests.push_back (request);
    }

    requestArrived.notify_all();

    if (! pause (client, reply.delayMs))
        return;

    if (reply.kind == HttpReply::Kind::close)
        return;

    if (reply.kind == HttpReply::Kind::noReply)
    {
        // Until the client gives up or the server stops.
        char sink[1024];

        while (! threadShouldExit())
        {
            const auto ready = client.waitUntilReady (true, 20);

            if (ready < 0 || (ready == 1 && client.read (sink, (int) sizeof (sink), false) <= 0))
                return;
        }

        return;
    }

    juce::String response;
    response << "HTTP/1.1 " << reply.status << " " << reasonFor (reply.status) << "\r\n"
             << "Content-Type: text/plain\r\n"
             << "Content-Length: " << (int) reply.body.getNumBytesAsUTF8() << "\r\n"
             << "Connection: close\r\n\r\n"
             << reply.body;

    // answered counts only responses written in full.
    if (writeAll (client, response))
        ++answered;
}

} // namespace quavrel::test
