/*
 * Paints an outline drawing as one drawable. paintItems walks the item tree: each layer is drawn
 * recursively inside a transparency layer, and each run of plain shapes is filled under one shared
 * clip. addOutlines flattens the same tree into a single path. The drawing is held through a
 * shared pointer to const, so copies share it and none of them can change it.
 */
#include "LogoDrawable.h"

namespace sivorn
{

namespace
{
    using Item = OutsideDrawing::Item;

    void paintItems (juce::Graphics& g, const std::vector<Item>& items, const std::vector<juce::Path>& clips)
    {
        for (size_t i = 0; i < items.size();)
        {
            const auto& item = items[i];

            if (item.kind == Item::Kind::layer)
            {
                g.beginTransparencyLayer (item.opacity);
                paintItems (g, item.items, clips);
                g.endTransparencyLayer();
                ++i;
                continue;
            }

            // Shapes in a row within one clip take it once: JUCE fills a clip path anew each time.
            auto end = i + 1;

            // A run ends at a layer or at a shape with a different clip, so runs never cross a
            // layer's boundary.
            while (end < items.size() && items[end].kind == Item::Kind::shape && items[end].clip == item.clip)
                ++end;

            // Restoring the state after each run keeps one run's clip from narrowing the next.
            const juce::Graphics::ScopedSaveState state (g);

            // A negative clip index means the run is unclipped.
            if (item.clip >= 0)
                g.reduceClipRegion (clips[(size_t) item.clip]);

            // When the clip leaves nothing to paint, the run's fills are skipped.
            if (! g.isClipEmpty())
            {
                for (auto k = i; k < end; ++k)
                {
                    g.setFillType (items[k].fill);
                    g.fillPath (items[k].outline);
                }
            }

            i = end;
        }
    }

    void addOutlines (juce::Path& into, const std::vector<Item>& items)
    {
        for (const auto& item : items)
        {
            // Clips, fills and opacity are ignored: the result is every shape's outline at any
            // depth.
            if (item.kind == Item::Kind::layer)
                addOutlines (into, item.items);
            else
                into.addPath (item.outline);
        }
    }
}

LogoDrawable::LogoDrawable (std::shared_ptr<const OutsideDrawing> drawingToUse)
    : drawing (std::move (drawingToUse))
{
    // The component's bounds follow the drawing's bounds.
    setBoundsToEnclose (getDrawableBounds());
}

std::unique_ptr<juce::Drawable> LogoDrawable::createCopy() const
{
    auto copy = std::make_unique<LogoDrawable> (drawing);
    // Only the transform is carried over; the copy shares the same drawing.
    copy->setTransform (getTransform());
    return copy;
}

juce::Rectangle<float> LogoDrawable::getDrawableBounds() const
{
    return drawing->bounds;
}

juce::Path LogoDrawable::getOutlineAsPath() const
{
    juce::Path outline;
    addOutlines (outline, drawing->items);
    return outline;
}

void LogoDrawable::paint (juce::Graphics& g)
{
    transformContextToCorrectOrigin (g);
    paintItems (g, drawing->items, drawing->clips);
}

std::unique_ptr<juce::Drawable> makeLogoDrawable (OutsideDrawing drawing)
{
    return std::make_unique<LogoDrawable> (std::make_shared<const OutsideDrawing> (std::move (drawing)));
}

} // namespace sivorn
