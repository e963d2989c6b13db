/*
 * An audio processor for stereo in and stereo out that leaves the audio as it arrived and feeds
 * analysis from it. prepareInternal sizes and resets every consumer for the limited rate.
 * processBlock then mixes each block once and passes the mono mix, mid signal, peaks and sample
 * pairs to the analyser, level metrics, capture ring, which also feeds the spectrogram, peak, band
 * and spectrum FIFOs, and stereo ring. Transport reaches other threads through two snapshot slots
 * that publishTransport alternates and getTransportSnapshot reads by retrying. State is saved as
 * text that combines the project model and the settings tree.
 */
#include "PluginProcessor.h"

#include "MonoMix.h"
#include "PluginState.h"
#include "ProcessBlockLogging.h"

#include "engine/log/DebugLog.h"

#include <cfloat>

namespace
{
    // A host rate of 384000 is measured as 192000. A rate of 0 falls back to the last prepared
    // rate, or to 44100 if there was none.
    constexpr double minimumSampleRate = 8000.0;
    constexpr double maximumSampleRate = 192000.0;
    constexpr double fallbackSampleRate = 44100.0;

    // processBlock calls across every instance in the process; only the block log line uses it.
    std::atomic<uint64_t> blockCounter { 0 };
}

//==============================================================================
SivornAudioProcessor::SivornAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout()),
      spectrogramColumnFifo (std::make_unique<sivorn::SpectrogramColumnFifo> (512, 1024)),
      spectrogramEngine (std::make_unique<sivorn::SpectrogramEngine> (spectrogramColumnFifo.get(),
                                                                      spectrogramColumnFifo->getColumnSize(),
                                                                      sivorn::SpectrogramSettings::forQuality (1)))
{
    sivorn::DebugLog::breadcrumb ("P_CONSTRUCT_START", "Processor ctor begin");
    sivorn::DebugLog::initialise();

    // The spectrogram takes each block's mono mix from the capture ring, which the block road
    // writes it to anyway, rather than from a copy of its own.
    spectrogramEngine->follow (captureRing);
    // Takes the quality stored in the state, 0 when the state has none, and writes it back, which
    // creates the spectrogram child.
    setSpectrogramQuality (getSpectrogramQuality());
    sivorn::DebugLog::breadcrumb ("P_CONSTRUCT_END", "Processor ctor end");
}

SivornAudioProcessor::~SivornAudioProcessor()
{
    sivorn::DebugLog::breadcrumb ("P_DTOR_START", "Processor dtor begin");
    // Stops the spectrogram work before logging shuts down.
    spectrogramEngine->setEnabled (false);
    sivorn::DebugLog::shutdown();
}

// No automatable parameters; apvts serves as the settings tree that is saved and restored.
juce::AudioProcessorValueTreeState::ParameterLayout SivornAudioProcessor::createParameterLayout()
{
    return {};
}

//==============================================================================
const juce::String SivornAudioProcessor::getName() const
{
    return "Sivorn";
}

bool SivornAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& input = layouts.getMainInputChannelSet();
    const auto& output = layouts.getMainOutputChannelSet();

    // Accepts only stereo in with the same stereo out.
    if (input.isDisabled() || output.isDisabled() || input != output)
        return false;

    return input == juce::AudioChannelSet::stereo();
}

//==============================================================================
void SivornAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sivorn::DebugLog::breadcrumb ("P_PREPARE_START", "prepareToPlay");
    sivorn::DebugLog::logf ("Processor", "prepareToPlay sr=%.2f bs=%d", newSampleRate, samplesPerBlock);
    ensurePrepared (newSampleRate, samplesPerBlock);

    // Even when nothing needed preparing, the worker is left running with the stored quality.
    spectrogramEngine->setQualityMode (spectrogramQuality.load (std::memory_order_acquire));
    spectrogramEngine->startIfNeeded();
}

void SivornAudioProcessor::releaseResources()
{
    sivorn::DebugLog::breadcrumb ("P_RELEASE_START", "releaseResources");
    sivorn::DebugLog::log ("Processor", "releaseResources");
    // Level readings start over after the break in the audio.
    levelMetrics.reset();
    spectrogramEngine->setEnabled (false);

    // No more audio for now: the last partial analysis block is measured too, at once.
    analyser.requestRemainder();
    analyser.notify();
}

void SivornAudioProcessor::ensurePrepared (double requestedRate, int requestedBlockSize)
{
    // requestedRate 0 with 48000 stored gives 48000. The size falls back to the stored block size
    // in the same way.
    const auto rate = requestedRate > 0.0 ? requestedRate
                    : (sampleRate > 0.0 ? sampleRate : fallbackSampleRate);
    const auto size = requestedBlockSize > 0 ? requestedBlockSize : blockSize;
    const auto limitedRate = juce::jlimit (minimumSampleRate, maximumSampleRate, rate);

    // The stored rate is already limited, so a host that asks twice for 384000 prepares only once.
    if (prepared && std::abs (limitedRate - sampleRate) <= DBL_EPSILON && size == blockSize)
        return;

    // The unlimited rate is passed on; prepareInternal limits it again.
    prepareInternal (rate, juce::jmax (1, size));
}

void SivornAudioProcessor::prepareInternal (double rate, int size)
{
    auto r = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;

    if (rate > 0.0)
        r = rate;

    r = juce::jlimit (minimumSampleRate, maximumSampleRate, r);
    size = juce::jmax (1, size);
    const auto channels = juce::jmax (1, getTotalNumInputChannels());

    sampleRate = r;
    blockSize = size;
    prepared = true;
    // A new preparation starts stopped at 0 s. The tempo is kept.
    transport.isPlaying = false;
    transport.positionSeconds = 0.0;

    // The analyser gets the input channel count, at least 1.
    analyser.prepare (r, size, channels);

    spectrogramEngine->reset();
    spectrogramEngine->prepare (r);
    spectrogramEngine->startIfNeeded();
    spectrogramEngine->setEnabled (true);

    const sivorn::LevelMetricsSettings metricsSettings { (float) r, 0.4f, 30.0f, 20.0f };
    sivorn::DebugLog::breadcrumb ("P_PREPARE_METRICS", "Configuring LevelMetricsEngine");
    levelMetrics.prepare (r, size, channels, metricsSettings);

    // Holds 600 seconds of mono up to 10,000,000 samples. At 44100 Hz that is 26,460,000, capped
    // to 10,000,000, about 227 s. At 8000 Hz it is the full 4,800,000.
    captureRing.prepare (juce::jmax<uint64_t> (1, juce::jmin<uint64_t> ((uint64_t) (r * 600.0), 10000000)));
    captureRing.setSampleRate (r);
    peakFrameFifo.reset();
    bandFrameFifo.reset();
    stereoSampleRing.reset();

    // Sample positions and fallback sequences restart with each preparation.
    samplePosition = 0;
    fallbackSequence = 0;
    transportSampleCounter.store (0, std::memory_order_release);
    currentSampleRate.store (r, std::memory_order_release);

    prepareScope (r, size);
    bandFrameFifo.setFilterRate (r);

    // Counts preparations, so a second prepare with the same rate and size is not counted.
    ++preparationCount;
}

void SivornAudioProcessor::prepareScope (double rate, int size)
{
    spectrumFifo.setSampleRate (rate);
    resizeMixScratch (size);
}

void SivornAudioProcessor::resizeMixScratch (int size)
{
    // Longer blocks are mixed in chunks of the scratch's length, so it never grows on the audio thread.
    monoScratch.assign ((size_t) juce::jmax (juce::jmax (1, size), 16384), 0.0f);
    midScratch.assign (monoScratch.size(), 0.0f);
    pairScratch.assign ((monoScratch.size() + 1) / 2, 0);
}

//==============================================================================
void SivornAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    sivorn::DebugLog::breadcrumb ("P_PROCESS_BLOCK_TOP", "processBlock start");

    // The counter is shared by all instances, so isLoggedBlock picks blocks across the whole
    // process.
    if (const auto n = blockCounter.fetch_add (1, std::memory_order_relaxed); sivorn::isLoggedBlock (n))
        sivorn::DebugLog::logf ("ProcessBlock", "block=%zu channels=%d samples=%d nonRealtime=%d",
                                (size_t) n, buffer.getNumChannels(), buffer.getNumSamples(), isNonRealtime() ? 1 : 0);

    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // With the stereo-only layout the input and output counts match and nothing is cleared.
    for (auto channel = getTotalNumInputChannels(); channel < juce::jmin (getTotalNumOutputChannels(), numChannels); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Once prepared, the stored block size is passed, so a change in host block length never
    // prepares again; only a rate change does. Before any prepare, the first block's length is
    // used.
    ensurePrepared (getSampleRate(), prepared ? blockSize : numSamples);

    const auto rate = sampleRate > 0.0 ? sampleRate : currentSampleRate.load (std::memory_order_acquire);

    // An empty block stops before any analysis, so counters, rings and snapshots do not advance.
    if (numChannels == 0 || numSamples == 0)
        return;

    // A one-channel block is measured as that channel on both sides. Offline (an export) the
    // analyser is waited for, so every frame is measured; in real time nothing waits.
    const float* analyserChannels[] = { buffer.getReadPointer (0), buffer.getReadPointer (numChannels > 1 ? 1 : 0) };
    // The tempo passed is the one stored from the previous block, because this block's position is
    // read afterwards.
    analyser.pushAudio (analyserChannels, 2, numSamples, transport.bpm, isNonRealtime());

    // Taken before the update so that a play-to-stop change in this block can be seen below.
    const auto wasPlaying = transport.isPlaying;

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* host = getPlayHead())
        position = host->getPosition();

    if (position.hasValue())
    {
        *position = sivorn::withoutNonFiniteTimes (*position);
        sivorn::updateTransportFromPosition (transport, *position);
    }

    // With no play head, or no position from it, the snapshot is built from the stored transport.
    publishTransport (position.hasValue() ? &*position : nullptr);

    const auto* const* channels = buffer.getArrayOfReadPointers();
    const auto* left = channels[0];
    const auto* right = numChannels > 1 ? channels[1] : channels[0];

    // One pass over the block makes its mono mix, shared by every consumer of it, with the
    // mid signal, the peaks and the stereo ring's pairs. A block longer than the scratch is
    // mixed again in pieces.
    const auto mixedWhole = numSamples <= (int) monoScratch.size();
    sivorn::PeakFrame peaks;

    if (mixedWhole)
    {
        peaks = sivorn::mixLeftRight (left, right, numSamples, numChannels <= 2 ? monoScratch.data() : nullptr,
                                      midScratch.data(), pairScratch.data());

        // mixLeftRight's mean covers only the first two channels, so the mono mix over all
        // channels is written over the scratch. Mid, peaks and pairs still come from the first two
        // channels.
        if (numChannels > 2)
            sivorn::mixToMono (channels, numChannels, 0, numSamples, monoScratch.data());
    }

    // When the block did not fit the scratch, each call mixes the mono again in chunks. Here that
    // happens twice, once for the capture ring and once for the spectrum FIFO.
    const auto forEachMonoPiece = [&] (auto&& consume)
    {
        if (mixedWhole)
            consume (static_cast<const float*> (monoScratch.data()), numSamples);
        else
            sivorn::forEachMonoChunk (channels, numChannels, numSamples, monoScratch.data(), (int) monoScratch.size(), consume);
    };

    // The capture ring's mix feeds the spectrogram too.
    forEachMonoPiece ([this] (const float* mono, int count) { captureRing.push (mono, count); });
    // Re-enabled every block, so it runs again after releaseResources turned it off.
    spectrogramEngine->setEnabled (true);

    sivorn::DebugLog::breadcrumb ("P_PROCESS_BEFORE_METRICS_ENQUEUE", "About to enqueue to LevelMetricsEngine");
    // A block that did not fit the scratch passes no mono mix.
    levelMetrics.pushBlock (buffer, mixedWhole ? monoScratch.data() : nullptr);

    pushPeaksAndBands (left, right, numSamples, mixedWhole, peaks);

    if (mixedWhole)
        stereoSampleRing.writePacked (pairScratch.data(), (numSamples + 1) / 2);
    else
        stereoSampleRing.write (left, right, numSamples, 2);

    forEachMonoPiece ([this] (const float* mono, int count) { spectrumFifo.push (mono, count); });

    // The release store makes the new count visible to readers that load with acquire.
    transportSampleCounter.store (transportSampleCounter.load (std::memory_order_relaxed) + (uint64_t) numSamples,
                                  std::memory_order_release);

    const auto stoppedNow = wasPlaying && ! transport.isPlaying;
    // A position in [0, 0.1) s resets the capture ring on every such block. At 48 kHz with
    // 512-sample blocks, that is the first 10 blocks after the start. Without a play head the
    // stored position stays 0, so this holds on every block.
    const auto nearStart = transport.positionSeconds >= 0.0 && transport.positionSeconds < 0.1;

    // The audio has stopped: the last partial analysis block is measured too.
    if (stoppedNow)
        analyser.requestRemainder();

    if (stoppedNow || nearStart)
    {
        captureRing.reset (false);
        transportSampleCounter.store (0, std::memory_order_release);
    }

    // samplePosition is still the block's first sample here; the block's length is added only
    // afterwards.
    pushMeterSnapshot (rate, numSamples);
    samplePosition += (uint64_t) numSamples;
}

void SivornAudioProcessor::pushPeaksAndBands (const float* left, const float* right, int numSamples, bool mixedWhole,
                                              const sivorn::PeakFrame& wholeBlockPeaks) noexcept
{
    if (mixedWhole)
    {
        // The peaks and mid signal of the single pass are used whole.
        peakFrameFifo.push (wholeBlockPeaks);
        bandFrameFifo.push (midScratch.data(), numSamples);
        return;
    }

    const auto pieceLength = (int) midScratch.size();
    sivorn::PeakFrame peaks;
    peaks.numSamples = numSamples;

    // 40000 samples with a 16384-sample scratch give pieces of 16384, 16384 and 7232. Each piece's
    // mid goes to the band FIFO and its peaks are merged, and the block is closed once at the end.
    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto count = juce::jmin (pieceLength, numSamples - start);
        const auto piece = sivorn::mixLeftRight (left + start, right + start, count, nullptr, midScratch.data());
        sivorn::includePeaks (peaks, piece);
        bandFrameFifo.write (midScratch.data(), count);
    }

    peakFrameFifo.push (peaks);
    bandFrameFifo.finishBlock();
}

void SivornAudioProcessor::publishTransport (const juce::AudioPlayHead::PositionInfo* position) noexcept
{
    // The first sequence published is 1.
    const auto sequence = transportSequence.fetch_add (1, std::memory_order_relaxed) + 1;
    const auto snapshot = sivorn::makeTransportSnapshot (position, transport, sequence,
                                                         currentSampleRate.load (std::memory_order_acquire));

    const auto published = transportIndex.load (std::memory_order_acquire);
    // Writes the slot readers are not using, then flips the index, so the published slot is never
    // written while it is current.
    transportSnapshots[(size_t) (1 - published)].store (snapshot);
    transportIndex.store (1 - published, std::memory_order_release);
}

void SivornAudioProcessor::pushMeterSnapshot (double rate, int numSamples) noexcept
{
    sivorn::MeterSnapshot snapshot;
    snapshot.sampleRate = rate;
    snapshot.bpm = transport.bpm;
    snapshot.positionSeconds = transport.positionSeconds;
    snapshot.positionBeats = sivorn::secondsToBeats (transport.positionSeconds, transport.bpm);
    const auto& results = analyser.getResults();
    const auto analysedPasses = results.sequence.load (std::memory_order_acquire);
    // Until the analyser has finished its first pass, a local count numbers the snapshots instead.
    snapshot.sequence = analysedPasses != 0 ? analysedPasses : ++fallbackSequence;
    snapshot.readouts = results.loadReadouts();
    snapshot.samplePosition = samplePosition;
    snapshot.numSamples = numSamples;
    snapshot.isPlaying = transport.isPlaying;
    snapshotRing.push (snapshot);
}

//==============================================================================
void SivornAudioProcessor::getTransportSnapshot (sivorn::TransportSnapshot& target) const noexcept
{
    // A copy counts only when no write overlapped it and its slot was still the published
    // one afterwards; the writer comes back to a slot only after a whole block, so this settles at once.
    for (;;)
    {
        // Keeps retrying until a copy is consistent.
        const auto index = transportIndex.load (std::memory_order_acquire);
        sivorn::TransportSnapshot copy;

        if (transportSnapshots[(size_t) index].tryLoad (copy)
              && transportIndex.load (std::memory_order_acquire) == index)
        {
            target = copy;
            return;
        }
    }
}

uint64_t SivornAudioProcessor::getTransportSequence() const noexcept
{
    sivorn::TransportSnapshot snapshot;
    getTransportSnapshot (snapshot);
    return snapshot.sequence;
}

//==============================================================================
int32_t SivornAudioProcessor::getSpectrogramQuality() const
{
    const auto& state = apvts.state;

    // An invalid state, or one without the spectrogram child or its quality property, reads as
    // quality 0.
    if (! state.isValid())
        return 0;

    const auto child = state.getChildWithName ("spectrogram");

    if (! child.isValid() || ! child.hasProperty ("quality"))
        return 0;

    return sivorn::qualityFromText (child.getProperty ("quality").toString());
}

void SivornAudioProcessor::setSpectrogramQuality (int32_t quality)
{
    // Stored before anything else, so prepareToPlay picks it up from any thread.
    spectrogramQuality.store (quality, std::memory_order_release);

    if (apvts.state.isValid())
        apvts.state.getOrCreateChildWithName ("spectrogram", nullptr)
            .setProperty ("quality", sivorn::qualityToText (quality), nullptr);

    // From any other thread the next prepareToPlay applies it.
    if (spectrogramEngine != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        spectrogramEngine->setQualityMode (quality);
}

void SivornAudioProcessor::resetAnalysers()
{
    analyser.reset();
    levelMetrics.reset();
}

bool SivornAudioProcessor::measureEverythingPushed (int timeoutMs)
{
    return analyser.measureEverythingPushed (timeoutMs);
}

//==============================================================================
void SivornAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto text = sivorn::makePluginStateText (projectModel, apvts.copyState());
    // With append set to true, the text is written after whatever destination already holds.
    juce::MemoryOutputStream out (destination, true);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void SivornAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto restored = sivorn::readPluginState (data, (size_t) sizeInBytes);

    // A refusal is logged whether or not the state was parsed.
    if (restored.refusal.isNotEmpty())
        sivorn::DebugLog::logf ("Processor", "State refused: %s", restored.refusal.toRawUTF8());

    if (restored.parsed)
    {
        // A project the model rejects leaves it as it is; the settings still restore.
        projectModel.fromJson (restored.project);

        if (restored.settings.isValid())
            apvts.replaceState (restored.settings);
    }

    // Runs even when nothing was parsed. The quality is then taken again from whatever state
    // remains.
    sivorn::stripLegacySpectrogramEnabled (apvts.state);
    setSpectrogramQuality (getSpectrogramQuality());
}

juce::Result SivornAudioProcessor::saveProject (const juce::File& file) const
{
    return projectFileIO.saveProjectFile (projectModel, file);
}

juce::Result SivornAudioProcessor::loadProject (const juce::File& file)
{
    const auto result = projectFileIO.loadProjectFile (projectModel, file);

    // The result is returned to the caller as well as logged.
    if (result.failed())
        sivorn::DebugLog::logf ("Processor", "Project file not loaded: %s", result.getErrorMessage().toRawUTF8());

    return result;
}
