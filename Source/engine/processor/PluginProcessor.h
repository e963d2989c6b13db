#pragma once

#include "HostTransport.h"
#include "MeterSnapshot.h"
#include "SeqLockedValue.h"
#include "SnapshotRing.h"

#include "engine/meters/LevelMetricsEngine.h"
#include "engine/meters/RealTimeAnalyser.h"
#include "engine/meters/SpectrumFifo.h"
#include "engine/queues/AudioCaptureRing.h"
#include "engine/queues/BandFrameQueue.h"
#include "engine/queues/FrameFifo.h"
#include "engine/queues/StereoSampleRing.h"
#include "engine/queues/WaveformFrames.h"
#include "engine/spectrogram/SpectrogramColumnFifo.h"
#include "engine/spectrogram/SpectrogramEngine.h"
#include "engine/spectrogram/SpectrogramQuality.h"

#include "project/AdviceEngine.h"
#include "project/ProjectFileIO.h"
#include "project/ProjectModel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/**
    The plug-in: passes its stereo input through unchanged and measures it.

    It owns every engine and every hand-off queue between the audio thread and the
    editor for its whole life; the editor reaches them only through the getters below.
*/
class SivornAudioProcessor : public juce::AudioProcessor
{
public:
    SivornAudioProcessor();
    ~SivornAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }
    sivorn::SnapshotRing& getSnapshotRing() noexcept { return snapshotRing; }
    const sivorn::RealTimeAnalyser& getAnalyser() const noexcept { return analyser; }
    sivorn::SpectrumFifo& getSpectrumFifo() noexcept { return spectrumFifo; }
    sivorn::FrameFifo<sivorn::PeakFrame>& getPeakFrameFifo() noexcept { return peakFrameFifo; }
    /** Band frames are measured as they are popped, on the reader's thread. */
    sivorn::BandFrameQueue& getBandFrameFifo() noexcept { return bandFrameFifo; }
    sivorn::StereoSampleRing& getStereoSampleRing() noexcept { return stereoSampleRing; }
    sivorn::AudioCaptureRing& getCaptureRing() noexcept { return captureRing; }
    /** Both exist from construction, so an editor opened before the first prepare gets them too. */
    sivorn::SpectrogramColumnFifo* getSpectrogramColumnFifo() noexcept { return spectrogramColumnFifo.get(); }
    sivorn::SpectrogramEngine* getSpectrogramEngine() noexcept { return spectrogramEngine.get(); }

    double getCurrentSampleRate() const noexcept { return currentSampleRate.load (std::memory_order_acquire); }
    uint64_t getTransportSampleCounter() const noexcept { return transportSampleCounter.load (std::memory_order_acquire); }

    /** A consistent copy of the transport last published by the audio thread. */
    void getTransportSnapshot (sivorn::TransportSnapshot& target) const noexcept;
    uint64_t getTransportSequence() const noexcept;

    int32_t getSpectrogramQuality() const;
    void setSpectrogramQuality (int32_t quality);

    void resetAnalysers();

    /**
        Measures everything the analyser was given, the last partial analysis block too, and
        returns once those readings are published; false when that took longer than the limit.
    */
    bool measureEverythingPushed (int timeoutMs);

    sivorn::AdviceEngine& getAdviceEngine() noexcept { return adviceEngine; }
    sivorn::ProjectModel& getProjectModel() noexcept { return projectModel; }
    juce::Result saveProject (const juce::File& file) const;
    juce::Result loadProject (const juce::File& file);

    /** Tests only: whether the processor has been prepared, and for what. */
    bool isPreparedForTesting() const noexcept { return prepared; }
    double getPreparedSampleRate() const noexcept { return sampleRate; }
    int getPreparedBlockSize() const noexcept { return blockSize; }
    int getPreparationCount() const noexcept { return preparationCount; }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void ensurePrepared (double requestedRate, int requestedBlockSize);
    void prepareInternal (double rate, int size);
    void prepareScope (double rate, int size);
    void resizeMixScratch (int size);
    void pushPeaksAndBands (const float* left, const float* right, int numSamples, bool mixedWhole,
                            const sivorn::PeakFrame& wholeBlockPeaks) noexcept;
    void publishTransport (const juce::AudioPlayHead::PositionInfo* position) noexcept;
    void pushMeterSnapshot (double rate, int numSamples) noexcept;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    sivorn::RealTimeAnalyser analyser;
    sivorn::LevelMetricsEngine levelMetrics;
    sivorn::SnapshotRing snapshotRing { 2048 };
    sivorn::AdviceEngine adviceEngine;
    sivorn::ProjectModel projectModel;
    sivorn::ProjectFileIO projectFileIO;
    sivorn::AudioCaptureRing captureRing;
    sivorn::FrameFifo<sivorn::PeakFrame> peakFrameFifo { 2048 };
    sivorn::BandFrameQueue bandFrameFifo { 4096 };
    sivorn::StereoSampleRing stereoSampleRing;
    sivorn::SpectrumFifo spectrumFifo; // the spectrum view's source
    std::vector<float> monoScratch; // a block's mono mix, shared by every consumer of it
    std::vector<float> midScratch;  // and its mid signal, which the band levels measure
    std::vector<uint64_t> pairScratch; // and every second stereo pair, packed for the stereo ring
    std::unique_ptr<sivorn::SpectrogramColumnFifo> spectrogramColumnFifo;
    std::unique_ptr<sivorn::SpectrogramEngine> spectrogramEngine; // after the column FIFO it fills
    std::atomic<int32_t> spectrogramQuality { 0 };

    sivorn::StoredTransport transport; // bpm, positionSeconds, isPlaying
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool prepared = false;
    uint64_t samplePosition = 0;
    uint64_t fallbackSequence = 0;
    std::atomic<uint64_t> transportSampleCounter { 0 };
    std::atomic<double> currentSampleRate { 44100.0 };
    std::array<sivorn::SeqLockedValue<sivorn::TransportSnapshot>, 2> transportSnapshots;
    std::atomic<int32_t> transportIndex { 0 };
    std::atomic<uint64_t> transportSequence { 0 };

    int preparationCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SivornAudioProcessor)
};
