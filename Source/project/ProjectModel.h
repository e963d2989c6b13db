#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace sivorn
{

/**
    The project document: tempo, the chosen song-structure template and the arrangement
    markers, kept in a ValueTree whose edits go through an UndoManager.

    Every public edit is a transaction of its own, so the undo manager's limits apply;
    fromJson replaces the document and clears the history, so repeated restores do not
    grow it.

    The document has a capacity, so that whatever it holds is written as a text its
    readers accept, and read back quickly: at most maxMarkers markers, and at most
    maxTextBytes of text (the template id and the markers' ids, labels and notes, as
    UTF-8). An edit that does not fit is not made. Edits made on the marker tree itself,
    past the model, are not counted.

    Tempo and bars are held as the JSON writer and reader carry them (jsonStableDouble), so
    that a saved document loads as itself: to 16 significant digits, a bar nearer 0 than a
    thousandth as 0 and one past 1e15 either way as 1e15 of its sign. A JSON object or
    array where a text is expected reads as an empty text.
*/
class ProjectModel
{
public:
    static constexpr int maxMarkers = 4096;
    static constexpr size_t maxTextBytes = 128 * 1024;

    ProjectModel();

    double getBpm() const;
    /** Limited to 40..240; a value that is not finite sets the default of 120. */
    void setBpm (double newBpm);

    juce::String getTemplateId() const;
    /** A template id that does not fit the capacity leaves the old one. */
    void setTemplateId (const juce::String& newTemplateId);

    /** The "markers" child, created when missing. */
    juce::ValueTree getMarkers();
    /** The "markers" child, or an invalid tree when there is none; never creates it. */
    juce::ValueTree findMarkers() const;

    /** The new marker, or an invalid tree when it does not fit the capacity. */
    juce::ValueTree addMarker (double bar, const juce::String& label, const juce::String& note);
    bool removeMarker (const juce::ValueTree& marker);
    void clearMarkers();

    juce::var toJson() const;
    /** Markers past the capacity are left out, from the first one that does not fit. */
    juce::Result fromJson (const juce::var& json);

    /** The text the document holds, counted against maxTextBytes. */
    size_t getTextBytes() const noexcept { return textBytes; }

    /** Tests only: the history behind the edits. */
    const juce::UndoManager& getUndoManagerForTesting() const noexcept { return undoManager; }

private:
    void createDefaultTree();

    // These make the edit inside whatever transaction is open.
    void applyBpm (double newBpm);
    void applyTemplateId (const juce::String& newTemplateId);
    juce::ValueTree markersForEdit();
    juce::ValueTree appendMarker (double bar, const juce::String& label, const juce::String& note,
                                  const std::optional<juce::String>& id);
    void removeAllMarkers();
    bool hasRoomForMarker (size_t markerTextBytes);

    juce::UndoManager undoManager { 30000, 30 };
    juce::ValueTree tree;
    size_t textBytes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectModel)
};

} // namespace sivorn
