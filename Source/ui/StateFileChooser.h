#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace sivorn
{

/** A place the state choosers offer to start from: a folder the program resolves itself. */
struct ChooserPlace
{
    juce::String name;
    juce::File folder;
};

/** Documents, the home folder and the file system's roots, in that order. */
std::vector<ChooserPlace> getChooserPlaces();

/** Where a chooser starts: a folder, and in it a name to offer. */
struct ChooserStart
{
    juce::File folder;
    juce::String name;
};

/**
    The folder of the state file last chosen (the stand-alone window's "lastStateFile"),
    with its name, or that folder itself; otherwise Documents, or the home folder when
    there is none.
*/
ChooserStart getChooserStart (const juce::String& lastStateFile);

/** One entry a chooser lists. */
struct ChooserEntry
{
    juce::File file;
    bool isFolder = false;
};

/**
    A folder's entries as a chooser lists them: folders first, then files, each in order of
    name; hidden ones left out, and names that are not UTF-8 passed over (listOutsideFolder).
    At most maxChooserEntries, so a vast folder cannot stall the window.
*/
std::vector<ChooserEntry> listChooserEntries (const juce::File& folder);

inline constexpr int maxChooserEntries = 10000;

/**
    The stand-alone window's choosers for "Save current state..." and "Load a saved state...",
    in place of JUCE's FileChooser, whose file browser asks JUCE for the user's folders from
    its constructor on: on Linux that reads ~/.config/user-dirs.dirs with a blocking open and
    no size limit, so a FIFO there stopped the window for good. This one starts in a folder
    the program resolves (platform::getFolder), offers only such places, and lists folders
    through the program's own listing.
*/
class StateFileChooser final : public juce::Component,
                               private juce::ListBoxModel
{
public:
    enum class Mode { save, load };

    using Chosen = std::function<void (const juce::File&)>;

    StateFileChooser (Mode mode, const ChooserStart& start, Chosen onChosen);
    ~StateFileChooser() override;

    /**
        Shows a chooser in a dialog window of its own, modal, and returns at once. The file
        chosen goes to onChosen; a cancelled chooser calls nothing.
    */
    static void launch (Mode mode, const juce::String& title, const juce::String& lastStateFile, Chosen onChosen);

    void resized() override;

    /** Lists the folder and offers its entries. */
    void showFolder (const juce::File& folder);

    const juce::File& getFolder() const noexcept { return folder; }
    const std::vector<ChooserEntry>& getEntries() const noexcept { return entries; }

    /** As the Save or Open button: the name typed or the entry selected, a folder entered. */
    void confirm();

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    void choose (const juce::File& file);

    const Mode mode;
    const Chosen onChosen;
    const std::vector<ChooserPlace> places = getChooserPlaces();
    juce::File folder;
    std::vector<ChooserEntry> entries;

    juce::ComboBox placesBox { "places" };
    juce::TextButton upButton { "Up" };
    juce::Label pathLabel { "path" };
    juce::ListBox entryList { "entries", this };
    juce::Label nameLabel { "nameLabel", "file:" };
    juce::TextEditor nameField { "name" };
    juce::TextButton confirmButton;
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateFileChooser)
};

} // namespace sivorn
