#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace sivorn
{

/**
    The project document: tempo, the chosen song-structure template and the arrangement
    markers, kept in a ValueTree whose edits go through an UndoManager.

    Every public edit is a transaction of its own, so the undo manager's limits apply;
    fromJson replaces the document and clears the history, so repeated restores do not
    grow it.
*/
class ProjectModel
{
public:
    ProjectModel();

    double getBpm() const;
    /** Limited to 40..240; a value that is not finite sets the default of 120. */
    void setBpm (double newBpm);

    juce::String getTemplateId() const;
    void setTemplateId (const juce::String& newTemplateId);

    /** The "markers" child, created when missing. */
    juce::ValueTree getMarkers();
    /** The "markers" child, or an invalid tree when there is none; never creates it. */
    juce::ValueTree findMarkers() const;

    juce::ValueTree addMarker (double bar, const juce::String& label, const juce::String& note);
    bool removeMarker (const juce::ValueTree& marker);
    void clearMarkers();

    juce::var toJson() const;
    juce::Result fromJson (const juce::var& json);

    /** Tests only: the history behind the edits. */
    const juce::UndoManager& getUndoManagerForTesting() const noexcept { return undoManager; }

private:
    void createDefaultTree();

    // These make the edit inside whatever transaction is open.
    void applyBpm (double newBpm);
    void applyTemplateId (const juce::String& newTemplateId);
    juce::ValueTree markersForEdit();
    juce::ValueTree appendMarker (double bar, const juce::String& label, const juce::String& note);
    void removeAllMarkers();

    juce::UndoManager undoManager { 30000, 30 };
    juce::ValueTree tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectModel)
};

} // namespace sivorn
