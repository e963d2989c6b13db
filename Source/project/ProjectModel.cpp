/*
 * Keeps the project document in a ValueTree and counts its text against a capacity. Each public
 * setter opens a new undo transaction and then calls a private apply step that edits inside
 * whatever transaction is open. That lets fromJson run several apply steps as one transaction.
 * textBytes mirrors the UTF-8 size of the template id plus every marker's id, label and note. Each
 * apply step checks it against maxTextBytes before editing and updates it afterwards. toJson and
 * fromJson translate between the tree and a JSON object with the keys bpm, template_id and
 * markers.
 */
#include "ProjectModel.h"

#include "outside/JsonValues.h"
#include "platform/Finite.h"

namespace sivorn
{

namespace
{
    const juce::Identifier projectType ("sivornProject");
    const juce::Identifier markersType ("markers");
    const juce::Identifier markerType ("marker");
    const juce::Identifier bpmProperty ("bpm");
    const juce::Identifier templateIdProperty ("templateId");
    const juce::Identifier idProperty ("id");
    const juce::Identifier barProperty ("bar");
    const juce::Identifier labelProperty ("label");
    const juce::Identifier noteProperty ("note");

    constexpr double defaultBpm = 120.0;

    // juce::Uuid::toString: 32 hexadecimal digits.
    constexpr size_t freshIdBytes = 32;

    size_t bytesOf (const juce::String& text) noexcept { return text.getNumBytesAsUTF8(); }

    // Counts a marker's id, label and note as toJson writes them. appendMarker adds this count
    // once the marker is built, and removeMarker subtracts it before the marker leaves the tree.
    size_t markerTextBytes (const juce::ValueTree& marker)
    {
        return bytesOf (toText (marker.getProperty (idProperty)))
             + bytesOf (toText (marker.getProperty (labelProperty)))
             + bytesOf (toText (marker.getProperty (noteProperty)));
    }

    // A missing value takes the fallback, and so does a number that is not finite; for example, a
    // missing bpm gives 120.
    double numberOr (const juce::var& value, double fallback)
    {
        return value.isVoid() ? fallback : finiteOr (toDouble (value), fallback);
    }

    // Held as the JSON writer and reader carry it, so that a saved document loads as itself.
    double heldBar (double bar) noexcept
    {
        return jsonStableDouble (finiteOr (bar, 0.0));
    }
}

ProjectModel::ProjectModel()
{
    createDefaultTree();
}

void ProjectModel::createDefaultTree()
{
    // Built without the undo manager, so a fresh document has no history. textBytes stays 0
    // because the template id is empty and there are no markers.
    tree = juce::ValueTree (projectType);
    tree.setProperty (bpmProperty, defaultBpm, nullptr);
    tree.setProperty (templateIdProperty, juce::String(), nullptr);
    tree.appendChild (juce::ValueTree (markersType), nullptr);
}

//==============================================================================
double ProjectModel::getBpm() const
{
    // Falls back to 120 when the tree has no bpm property.
    return (double) tree.getProperty (bpmProperty, defaultBpm);
}

void ProjectModel::setBpm (double newBpm)
{
    // The transaction opens before the apply step, so one undo reverts exactly this change.
    undoManager.beginNewTransaction();
    applyBpm (newBpm);
}

void ProjectModel::applyBpm (double newBpm)
{
    // A value that is not finite becomes 120 before the clamp. For example, 300 stores 240 and NaN
    // stores 120.
    const auto limited = juce::jlimit (40.0, 240.0, finiteOr (newBpm, defaultBpm));
    tree.setProperty (bpmProperty, jsonStableDouble (limited), &undoManager);
}

juce::String ProjectModel::getTemplateId() const
{
    return tree.getProperty (templateIdProperty).toString();
}

void ProjectModel::setTemplateId (const juce::String& newTemplateId)
{
    undoManager.beginNewTransaction();
    applyTemplateId (newTemplateId);
}

void ProjectModel::applyTemplateId (const juce::String& newTemplateId)
{
    // textBytes includes the current template id, so subtracting it leaves the markers' share.
    // With 100 bytes of marker text and a 10-byte id, a 20-byte new id gives 120, which is checked
    // against 131072.
    const auto others = textBytes - bytesOf (getTemplateId());

    // A template id that does not fit changes nothing and reports nothing.
    if (others + bytesOf (newTemplateId) > maxTextBytes)
        return;

    tree.setProperty (templateIdProperty, newTemplateId, &undoManager);
    textBytes = others + bytesOf (newTemplateId);
}

//==============================================================================
juce::ValueTree ProjectModel::getMarkers()
{
    // A transaction opens only when the child must be created, so reading an existing child leaves
    // the history untouched.
    if (! findMarkers().isValid())
        undoManager.beginNewTransaction();

    return markersForEdit();
}

juce::ValueTree ProjectModel::markersForEdit()
{
    auto markers = findMarkers();

    if (! markers.isValid())
    {
        markers = juce::ValueTree (markersType);
        // Appended through the undo manager, inside whatever transaction the caller opened.
        tree.appendChild (markers, &undoManager);
    }

    return markers;
}

juce::ValueTree ProjectModel::findMarkers() const
{
    return tree.getChildWithName (markersType);
}

juce::ValueTree ProjectModel::addMarker (double bar, const juce::String& label, const juce::String& note)
{
    undoManager.beginNewTransaction();
    return appendMarker (bar, label, note, std::nullopt);
}

bool ProjectModel::hasRoomForMarker (size_t newMarkerTextBytes)
{
    const auto markers = findMarkers();
    // With no markers child the count limit cannot be reached, but the text limit still applies.
    // The new marker's bytes are known before it exists.
    return (! markers.isValid() || markers.getNumChildren() < maxMarkers)
        && textBytes + newMarkerTextBytes <= maxTextBytes;
}

juce::ValueTree ProjectModel::appendMarker (double bar, const juce::String& label, const juce::String& note,
                                            const std::optional<juce::String>& id)
{
    // Without a given id, the fresh id is counted as freshIdBytes (32), the length of the Uuid
    // string written below.
    if (! hasRoomForMarker ((id.has_value() ? bytesOf (*id) : freshIdBytes) + bytesOf (label) + bytesOf (note)))
        return {};

    auto markers = markersForEdit();

    juce::ValueTree marker (markerType);
    // Properties are set before the marker joins the tree, so they need no undo entries; appending
    // it is the one undoable step.
    marker.setProperty (idProperty, juce::Uuid().toString(), nullptr);
    marker.setProperty (barProperty, heldBar (bar), nullptr);
    marker.setProperty (labelProperty, label, nullptr);
    marker.setProperty (noteProperty, note, nullptr);

    markers.appendChild (marker, &undoManager);

    // A given id replaces the fresh one as an edit of its own.
    if (id.has_value())
        marker.setProperty (idProperty, *id, &undoManager);

    // Counted from the finished marker, so a given id adds its real byte length rather than the 32
    // estimated above.
    textBytes += markerTextBytes (marker);
    return marker;
}

bool ProjectModel::removeMarker (const juce::ValueTree& marker)
{
    undoManager.beginNewTransaction();
    auto markers = markersForEdit();

    // A marker that is already removed, or belongs to another tree, leaves textBytes unchanged and
    // yields false.
    if (! markers.isValid() || ! marker.isValid() || marker.getParent() != markers)
        return false;

    textBytes -= markerTextBytes (marker);
    markers.removeChild (marker, &undoManager);
    return true;
}

void ProjectModel::clearMarkers()
{
    undoManager.beginNewTransaction();
    removeAllMarkers();
}

void ProjectModel::removeAllMarkers()
{
    auto markers = markersForEdit();

    if (! markers.isValid())
        return;

    // Removing from the last child down keeps the remaining indices valid.
    for (auto i = markers.getNumChildren(); --i >= 0;)
        markers.removeChild (i, &undoManager);

    // With every marker gone, only the template id is still counted.
    textBytes = bytesOf (getTemplateId());
}

//==============================================================================
juce::var ProjectModel::toJson() const
{
    // The var holds a reference to the DynamicObject, which is reference-counted, so the object
    // lives as long as the var.
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty ("bpm", getBpm());
    object->setProperty ("template_id", getTemplateId());

    juce::Array<juce::var> markerList;

    if (const auto markers = findMarkers(); markers.isValid())
    {
        markerList.ensureStorageAllocated (markers.getNumChildren());

        for (const auto& marker : markers)
        {
            auto* entry = new juce::DynamicObject();
            // The marker tree can be edited past the model, so what it holds is written as
            // the model would hold it.
            entry->setProperty ("id", toText (marker.getProperty (idProperty)));
            // A missing bar is written as 0, passed through heldBar just as appendMarker would
            // store it.
            entry->setProperty ("bar", heldBar (toDouble (marker.getProperty (barProperty, 0.0))));
            entry->setProperty ("label", toText (marker.getProperty (labelProperty)));
            entry->setProperty ("note", toText (marker.getProperty (noteProperty)));
            markerList.add (juce::var (entry));
        }
    }

    object->setProperty ("markers", markerList);
    return result;
}

juce::Result ProjectModel::fromJson (const juce::var& json)
{
    if (! isJsonObject (json))
        return juce::Result::fail ("Project JSON must be an object");

    auto* object = json.getDynamicObject();

    if (object == nullptr)
        return juce::Result::fail ("Invalid project data");

    // The bpm, template id and markers all change inside this one transaction.
    undoManager.beginNewTransaction();

    applyBpm (numberOr (object->getProperty ("bpm"), defaultBpm));

    // The old markers go first, so that their text does not count against the new id.
    removeAllMarkers();

    // Applied after the markers are cleared, so the id is checked only against its own bytes.
    applyTemplateId (toText (object->getProperty ("template_id")));

    if (const auto* markerList = object->getProperty ("markers").getArray())
    {
        for (const auto& element : *markerList)
        {
            const auto* entry = element.getDynamicObject();

            // List entries that are not objects are skipped.
            if (entry == nullptr)
                continue;

            // An absent id gets a fresh Uuid, while an id that is present, of any type, goes
            // through toText.
            const auto id = entry->getProperty ("id");

            // The first marker that does not fit ends the loop, so later, smaller markers are not
            // tried; markers already added stay.
            if (! appendMarker (numberOr (entry->getProperty ("bar"), 0.0),
                                toText (entry->getProperty ("label")),
                                toText (entry->getProperty ("note")),
                                id.isVoid() ? std::nullopt : std::optional<juce::String> (toText (id))).isValid())
                break;
        }
    }

    // A replaced document starts a fresh history. The manager keeps at least 30
    // transactions whatever their size, so keeping restores would hold up to 30 whole
    // documents (a state of 1 MiB can hold a third of a million markers).
    undoManager.clearUndoHistory();
    return juce::Result::ok();
}

} // namespace sivorn
