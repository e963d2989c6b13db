#include "outside/svg/SvgXml.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

// The logo's own XML reader on the largest documents it takes (256 KiB): one of many small
// elements, as a drawing program's export of a detailed logo, and one of long attribute
// values full of references, which are decoded and normalised. JUCE's parser on the same
// text, as the peer it replaces.
namespace
{
    constexpr size_t documentBytes = 256 * 1024;

    std::string withinRoot (const std::string& piece)
    {
        const std::string open = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">\n";
        const std::string close = "</svg>\n";
        std::string text = open;

        while (text.size() + piece.size() + close.size() <= documentBytes)
            text += piece;

        return text + close;
    }

    // Groups of twelve small elements: about 31 000 elements in all.
    const std::string& smallElements()
    {
        static const auto text = [] {
            std::string group = "<g>";

            for (int i = 0; i < 3; ++i)
                group += "<p x=\"1\"/><p y=\"2\"/><p z=\"3\"/><q/>";

            return withinRoot (group + "</g>\n");
        }();

        return text;
    }

    // Elements of three attributes of about 1 KiB each, a reference in every eight bytes or so, and line ends.
    const std::string& referenceHeavyValues()
    {
        static const auto text = [] {
            std::string value;

            while (value.size() < 1000)
                value += "a &amp; b &lt;c&gt; &#x41;&#233;\t&quot;d&apos; &#8364;\r\n";

            return withinRoot ("<text a=\"" + value + "\" b=\"" + value + "\" c='" + value + "'/>\n");
        }();

        return text;
    }

    const std::string& documentOf (int64_t argument) { return argument == 0 ? smallElements() : referenceHeavyValues(); }

    void labelDocument (benchmark::State& state, size_t numElements)
    {
        state.SetLabel (state.range (0) == 0 ? "small elements" : "long values with references");
        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) documentOf (state.range (0)).size());
        if (numElements > 0)
            state.counters["elements"] = (double) numElements;
        state.counters["KiB"] = (double) documentOf (state.range (0)).size() / 1024.0;
    }
}

static void BM_ReadXml (benchmark::State& state)
{
    const auto& text = documentOf (state.range (0));
    size_t numElements = 0;

    for (auto _ : state)
    {
        auto result = sivorn::svg::readXml (text);

        if (result.tree == nullptr)
        {
            state.SkipWithError (result.refusal.c_str());
            return;
        }

        numElements = result.tree->elements.size();
        benchmark::DoNotOptimize (result.tree.get());
    }

    labelDocument (state, numElements);
}

static void BM_JuceXmlPeer (benchmark::State& state)
{
    const auto text = juce::String::fromUTF8 (documentOf (state.range (0)).data(), (int) documentOf (state.range (0)).size());

    for (auto _ : state)
    {
        auto xml = juce::XmlDocument::parse (text);

        if (xml == nullptr)
        {
            state.SkipWithError ("JUCE refused the document");
            return;
        }

        benchmark::DoNotOptimize (xml.get());
    }

    labelDocument (state, 0);
}

BENCHMARK (BM_ReadXml)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_JuceXmlPeer)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
