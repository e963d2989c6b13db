/*
 * Checks that a ScanlineOrderedPath, built from a path's fill or from its stroke, fills exactly
 * the same pixels as JUCE drawing the source path directly. Two generators build the test paths.
 * The paint helper draws onto one fixed background with the same scale and colour, once for the
 * reference and once for the ordered path. The counting helpers then compare the two images pixel
 * by pixel. A second test covers an empty path, a one-point stroke and clear().
 */
#include "support/UiTestSupport.h"
#include "ui/ScanlineOrderedPath.h"

#include <gtest/gtest.h>

#include <functional>

using sivorn::ScanlineOrderedPath;

namespace
{
    // The overhanging curve reaches x 460 and y -40, past the edges of this canvas.
    constexpr int canvasWidth = 400, canvasHeight = 280;

    /** A spectrum-like line: 1023 points on a log axis, jagged where the bins crowd together. */
    juce::Path jaggedLine()
    {
        juce::Path line;
        // The fixed seed makes every call return the same path, so each case's reference and
        // ordered copies match.
        juce::Random random (5);

        for (int i = 1; i < 1024; ++i)
        {
            // log10(i) / log10(1023) runs from 0 to 1 and maps x onto 4 to 396: i = 1 gives 4 and
            // i = 1023 gives 396. The high bins crowd near the right edge.
            const auto x = 4.0f + 392.0f * (float) (std::log10 ((double) i) / std::log10 (1023.0));
            // y is 140 plus or minus 60 from the sine and plus or minus 15 from the noise, so it
            // stays between 65 and 215 on a 280-pixel canvas.
            const auto y = 140.0f + 60.0f * (float) std::sin (i * 0.01) + 30.0f * (random.nextFloat() - 0.5f);

            // Only the first point starts a sub-path; every later point extends it.
            if (i == 1)
                line.startNewSubPath (x, y);
            else
                line.lineTo (x, y);
        }

        return line;
    }

    /** A ring drawn with even-odd winding, a curve and a shape reaching outside the canvas. */
    juce::Path ringCurveAndOverhang()
    {
        juce::Path p;
        p.addEllipse (40.0f, 40.0f, 200.0f, 150.0f);
        // This ellipse lies inside the first, so under even-odd winding its area is a hole.
        p.addEllipse (90.0f, 80.0f, 100.0f, 70.0f);
        p.startNewSubPath (250.0f, 260.0f);
        // The end point at x 460 lies beyond the 400-pixel width, so the filled shape is clipped.
        p.cubicTo (300.0f, -40.0f, 350.0f, 400.0f, 460.0f, 100.0f);
        p.closeSubPath();
        // The winding rule applies to the whole path, including the sub-paths added before it.
        p.setUsingNonZeroWinding (false);
        return p;
    }

    juce::Image paint (const std::function<void (juce::Graphics&)>& draw, float scale)
    {
        juce::Image image (juce::Image::RGB, canvasWidth, canvasHeight, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // countLitPixels treats any pixel not of exactly this colour as lit.
        g.fillAll (juce::Colour (0xff0e141b));
        // The scale is applied before drawing, so both images rasterise at the same display scale
        // (1.5 or 0.75 in some cases).
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colour::fromFloatRGBA (0.0f, 1.0f, 1.0f, 0.9f));
        draw (g);
        return image;
    }

    int countDifferentPixels (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return n;
    }

    int countLitPixels (const juce::Image& image)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y) != juce::Colour (0xff0e141b) ? 1 : 0;

        return n;
    }
}

TEST (ScanlineOrderedPath, StrokesAndFillsToTheVeryPixelsOfTheSourcePath)
{
    struct Case
    {
        const char* name;
        juce::Path path;
        bool stroke;
        float thickness;
        float scale;
    };

    const Case cases[] = {
        { "jagged line, thin stroke", jaggedLine(), true, 1.2f, 1.0f },
        { "jagged line, thick stroke", jaggedLine(), true, 1.8f, 1.0f },
        { "jagged line on a scaled display", jaggedLine(), true, 1.2f, 1.5f },
        { "jagged line filled", jaggedLine(), false, 0.0f, 1.0f },
        { "even-odd ring, curve and overhang filled", ringCurveAndOverhang(), false, 0.0f, 1.0f },
        { "curves stroked", ringCurveAndOverhang(), true, 3.0f, 1.0f },
        { "jagged line filled on a scaled display", jaggedLine(), false, 0.0f, 0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The stroke cases use mitered joins and butt caps. The fill cases pass thickness 0, but
        // the fill path ignores the stroke type.
        const juce::PathStrokeType type (c.thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

        ScanlineOrderedPath ordered;

        if (c.stroke)
            ordered.setFromStroke (c.path, type);
        else
            ordered.setFromPath (c.path);

        const auto reference = paint ([&] (juce::Graphics& g)
        {
            if (c.stroke)
                g.strokePath (c.path, type);
            else
                g.fillPath (c.path);
        }, c.scale);

        // The ordered path is always filled, even in the stroke cases, because it already holds
        // the stroke's outline.
        const auto drawn = paint ([&] (juce::Graphics& g) { g.fillPath (ordered.getPath()); }, c.scale);

        // Requires a substantial reference, so that zero differences cannot come from two nearly
        // empty images.
        EXPECT_GT (countLitPixels (reference), 1000);
        // Not a single pixel may differ.
        EXPECT_EQ (countDifferentPixels (reference, drawn), 0);
    }
}

TEST (ScanlineOrderedPath, EmptyAndClearedPathsDrawNothing)
{
    ScanlineOrderedPath ordered;
    // A default-constructed path has no sub-paths.
    ordered.setFromPath ({});
    EXPECT_TRUE (ordered.isEmpty());

    // A one-point line has no edges: its stroke is empty, as strokePath draws nothing for it.
    juce::Path dot;
    dot.startNewSubPath (10.0f, 10.0f);
    ordered.setFromStroke (dot, juce::PathStrokeType (2.0f));
    // The path is rendered rather than just checked for emptiness, so the test shows that it
    // lights no pixel.
    EXPECT_EQ (countLitPixels (paint ([&] (juce::Graphics& g) { g.fillPath (ordered.getPath()); }, 1.0f)), 0);

    ordered.setFromStroke (jaggedLine(), juce::PathStrokeType (1.2f));
    EXPECT_FALSE (ordered.isEmpty());
    // clear() must empty a path that held a stroke.
    ordered.clear();
    EXPECT_TRUE (ordered.isEmpty());
}
