#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>

namespace quavrel::test
{

/** How two pictures with alpha differ: by their premultiplied channels, and by the area they cover. */
struct PremultipliedDifference
{
    double mean = 0.0;              // of every channel of every pixel, alpha too, in levels of 255
    double meanWhereDrawn = 0.0;    // the same of the pixels either draws on
    int largest = 0;                // the largest channel difference
    double coveredA = 0.0, coveredB = 0.0;  // the area each covers, in pixels: alpha summed

    /** How far the covered areas are apart, as a share of the larger. */
    double coverageApart() const noexcept
    {
        const auto larger = std::max (coveredA, coveredB);
        return larger > 0.0 ? std::abs (coveredA - coveredB) / larger : 0.0;
    }
};

/** Two pictures of one size; each converted to premultiplied ARGB as JUCE holds it. */
inline PremultipliedDifference differenceOf (const juce::Image& a, const juce::Image& b)
{
    PremultipliedDifference d;

    if (a.getBounds() != b.getBounds() || a.isNull())
    {
        d.mean = d.meanWhereDrawn = 255.0;
        d.largest = 255;
        return d;
    }

    const auto first = a.convertedToFormat (juce::Image::ARGB), second = b.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData da (first, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (second, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    int drawn = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto& p = *reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (x, y));
            const auto& q = *reinterpret_cast<const juce::PixelARGB*> (db.getPixelPointer (x, y));
            const int apart[] { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) };

            for (const auto channel : apart)
            {
                sum += channel;
                d.largest = std::max (d.largest, channel);
            }

            drawn += p.getAlpha() > 0 || q.getAlpha() > 0 ? 1 : 0;
            d.coveredA += p.getAlpha() / 255.0;
            d.coveredB += q.getAlpha() / 255.0;
        }
    }

    d.mean = sum / (4.0 * a.getWidth() * a.getHeight());
    d.meanWhereDrawn = drawn > 0 ? sum / (4.0 * drawn) : 0.0;
    return d;
}

} // namespace quavrel::test
