/*
 * Runs one blocking POST through a WebInputStream and lets another thread stop it. The stream is
 * registered under the lock, after the cancelled flag is checked under that same lock. A cancel
 * therefore either comes first and the post returns an empty response, or finds the stream and
 * cancels it. The body is read in 8 KB pieces up to maxResponseBytes.
 */
#include "HttpPost.h"

namespace sivorn
{

HttpPostResponse CancellablePost::post (const HttpPostRequest& request)
{
    juce::WebInputStream stream (request.url, true);
    stream.withExtraHeaders (request.extraHeaders)
          .withConnectionTimeout (request.connectionTimeoutMs)
          .withNumRedirectsToFollow (request.maxRedirects);

    {
        const juce::ScopedLock sl (lock);

        if (isCancelled())
            return {};

        current = &stream;
    }

    HttpPostResponse response;

    if (stream.connect (nullptr) && ! stream.isError())
    {
        response.statusCode = stream.getStatusCode();

        juce::MemoryOutputStream body;
        char buffer[8192];

        while (! isCancelled() && body.getDataSize() < (size_t) maxResponseBytes)
        {
            // After 1,044,480 bytes the read asks for 4,096 bytes, not 8,192, so the body never
            // passes the cap.
            const auto wanted = juce::jmin ((int) sizeof (buffer), maxResponseBytes - (int) body.getDataSize());
            const auto got = stream.read (buffer, wanted);

            if (got <= 0)
                break;

            body.write (buffer, (size_t) got);
        }

        response.body = body.toString();
        // A post cancelled while reading counts as unanswered, even if a status code was read.
        response.answered = ! isCancelled();
    }

    {
        const juce::ScopedLock sl (lock);
        // Cleared before the stream is destroyed, so cancel never reaches a stream that no longer
        // exists.
        current = nullptr;
    }

    return response;
}

void CancellablePost::cancel()
{
    cancelled = true;
    // The event resets only by hand, so once signalled it makes every later wait return at once.
    wake.signal();

    const juce::ScopedLock sl (lock);

    if (current != nullptr)
        current->cancel();
}

bool CancellablePost::waitUnlessCancelled (int milliseconds)
{
    if (milliseconds > 0)
        wake.wait (milliseconds);

    return ! isCancelled();
}

//==============================================================================
CancellablePostJob::CancellablePostJob (const juce::String& name)
    : juce::ThreadPoolJob (name)
{
    // Registering lets exitSignalSent run when the pool asks this job to stop.
    addListener (this);
}

CancellablePostJob::~CancellablePostJob()
{
    removeListener (this);
}

void CancellablePostJob::exitSignalSent()
{
    post.cancel();
}

} // namespace sivorn
