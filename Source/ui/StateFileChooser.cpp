/*
 * Builds and runs a file dialog for saving or loading state. Free functions supply the places
 * menu, the starting folder and name taken from the last chosen path, and a capped, sorted listing
 * of a folder. The component keeps the current folder and its entries: showFolder refreshes both
 * along with the list box, the list model methods read entries, and selecting a file copies its
 * name into the name field. confirm turns that name into a file, enters folders, requires an
 * existing file to load and asks before a save overwrites; choose ends the dialog's modal state
 * and then passes the file to the callback.
 */
#include "StateFileChooser.h"

#include "outside/OutsideNames.h"
#include "platform/PlatformFolders.h"

#include <algorithm>

namespace sivorn
{

std::vector<ChooserPlace> getChooserPlaces()
{
    std::vector<ChooserPlace> places { { "Documents", platform::getFolder (platform::Folder::documents) },
                                       { "Home folder", platform::getFolder (platform::Folder::home) } };
    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);

    for (const auto& root : roots)
        places.push_back ({ root.getFullPathName(), root });

    return places;
}

ChooserStart getChooserStart (const juce::String& lastStateFile)
{
    // An empty or relative last path skips straight to the Documents fallback.
    if (juce::File::isAbsolutePath (lastStateFile))
    {
        const juce::File last (lastStateFile);

        // A last path that is now a folder opens that folder with no name offered.
        if (last.isDirectory())
            return { last, {} };

        if (last.getParentDirectory().isDirectory())
            return { last.getParentDirectory(), last.getFileName() };
    }

    const auto documents = platform::getFolder (platform::Folder::documents);
    // Home is used without a check when Documents is missing.
    return { documents.isDirectory() ? documents : platform::getFolder (platform::Folder::home), {} };
}

std::vector<ChooserEntry> listChooserEntries (const juce::File& folder)
{
    std::vector<ChooserEntry> entries;

    for (const auto& file : listOutsideFolder (folder))
    {
        // The cap counts kept entries and is reached before sorting, so in a folder above it the
        // entries kept are the first the listing yields, not the first by name.
        if ((int) entries.size() >= maxChooserEntries)
            break;

        if (! file.getFileName().startsWithChar ('.'))
            entries.push_back ({ file, file.isDirectory() });
    }

    std::sort (entries.begin(), entries.end(), [] (const ChooserEntry& a, const ChooserEntry& b)
    {
        // Folders sort before files; within each group names compare naturally, so file2 comes
        // before file10.
        if (a.isFolder != b.isFolder)
            return a.isFolder;

        return a.file.getFileName().compareNatural (b.file.getFileName()) < 0;
    });

    return entries;
}

//==============================================================================
StateFileChooser::StateFileChooser (Mode modeToUse, const ChooserStart& start, Chosen chosen)
    : mode (modeToUse), onChosen (std::move (chosen)),
      confirmButton (modeToUse == Mode::save ? "Save" : "Open")
{
    // Item ids start at 1 because a ComboBox takes id 0 to mean no selection.
    for (size_t i = 0; i < places.size(); ++i)
        placesBox.addItem (places[i].name, (int) i + 1);

    placesBox.setTextWhenNothingSelected ("Places");
    placesBox.onChange = [this]
    {
        const auto index = placesBox.getSelectedItemIndex();

        if (index >= 0 && index < (int) places.size())
            showFolder (places[(size_t) index].folder);

        // Resetting to no selection, without notification, shows the Places text again and lets
        // the same place be picked twice in a row.
        placesBox.setSelectedId (0, juce::dontSendNotification);
    };

    upButton.setTooltip ("Go up to the folder above");
    upButton.onClick = [this] { showFolder (folder.getParentDirectory()); };
    pathLabel.setMinimumHorizontalScale (1.0f);
    // Placed on the field's left side; resized leaves 40 pixels there for it.
    nameLabel.attachToComponent (&nameField, true);
    nameField.setText (start.name, false);
    nameField.onReturnKey = [this] { confirm(); };
    confirmButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this]
    {
        // Exit value 0 marks a cancel; choose ends the modal state with 1.
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState (0);
    };

    for (auto* child : std::initializer_list<juce::Component*> { &placesBox, &upButton, &pathLabel, &entryList,
                                                                 &nameField, &confirmButton, &cancelButton })
        addAndMakeVisible (child);

    showFolder (start.folder);
    setSize (600, 440);
}

StateFileChooser::~StateFileChooser() = default;

void StateFileChooser::launch (Mode mode, const juce::String& title, const juce::String& lastStateFile, Chosen onChosen)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    // The dialog owns the chooser and deletes it along with itself.
    options.content.setOwned (new StateFileChooser (mode, getChooserStart (lastStateFile), std::move (onChosen)));
    options.dialogBackgroundColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = true;
    options.launchAsync();
}

void StateFileChooser::resized()
{
    // An 8-pixel margin, a 28-pixel top row for places, Up and path, the buttons along the bottom,
    // the name row above them, and the list in what is left, with 6-pixel gaps between.
    auto area = getLocalBounds().reduced (8);

    auto top = area.removeFromTop (28);
    placesBox.setBounds (top.removeFromLeft (140));
    top.removeFromLeft (6);
    upButton.setBounds (top.removeFromLeft (50));
    top.removeFromLeft (6);
    pathLabel.setBounds (top);
    area.removeFromTop (6);

    auto buttons = area.removeFromBottom (28);
    cancelButton.setBounds (buttons.removeFromRight (80));
    buttons.removeFromRight (6);
    confirmButton.setBounds (buttons.removeFromRight (80));
    area.removeFromBottom (6);

    auto nameRow = area.removeFromBottom (26);
    nameRow.removeFromLeft (40);
    nameField.setBounds (nameRow);
    area.removeFromBottom (6);

    entryList.setBounds (area);
}

void StateFileChooser::showFolder (const juce::File& folderToShow)
{
    folder = folderToShow;
    // entries is replaced before updateContent so the list asks for the new row count; the
    // selection is then cleared and the view goes back to the first row.
    entries = listChooserEntries (folder);
    pathLabel.setText (folder.getFullPathName(), juce::dontSendNotification);
    entryList.updateContent();
    entryList.deselectAllRows();
    entryList.scrollToEnsureRowIsOnscreen (0);
    repaint();
}

void StateFileChooser::confirm()
{
    const auto name = nameField.getText().trim();

    if (name.isEmpty())
        return;

    // An absolute path typed into the field is taken as is; a plain name is resolved inside the
    // current folder.
    const auto target = juce::File::isAbsolutePath (name) ? juce::File (name) : folder.getChildFile (name);

    // A folder name, in either mode, is entered rather than chosen, and the field is emptied.
    if (target.isDirectory())
    {
        nameField.clear();
        showFolder (target);
        return;
    }

    if (mode == Mode::load)
    {
        // Loading a name that is not an existing file does nothing.
        if (target.existsAsFile())
            choose (target);

        return;
    }

    if (! target.exists())
    {
        choose (target);
        return;
    }

    // As JUCE's chooser asks before a save replaces a file.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File already exists",
                                        "There's already a file called: " + target.getFullPathName()
                                            + "\n\nAre you sure you want to overwrite it?",
                                        "Overwrite", "Cancel", this,
                                        juce::ModalCallbackFunction::create ([safe = SafePointer<StateFileChooser> (this), target] (int result)
                                        {
                                            // The Overwrite button answers 1; the SafePointer is
                                            // null if the chooser was deleted before the answer
                                            // came.
                                            if (result != 0 && safe != nullptr)
                                                safe->choose (target);
                                        }));
}

void StateFileChooser::choose (const juce::File& file)
{
    // The dialog goes once its modal state has ended; the callback needs nothing of it.
    const auto chosen = onChosen;

    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (1);

    // Called through the local copy, so the call does not depend on this component still existing
    // after the dialog closes.
    if (chosen)
        chosen (file);
}

int StateFileChooser::getNumRows()
{
    return (int) entries.size();
}

void StateFileChooser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= (int) entries.size())
        return;

    if (selected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId));

    const auto& entry = entries[(size_t) row];
    // Files are drawn at 85 percent of the text alpha and folders at full; folders also get a
    // trailing slash.
    g.setColour (findColour (juce::ListBox::textColourId).withMultipliedAlpha (entry.isFolder ? 1.0f : 0.85f));
    g.setFont (juce::Font ((float) height * 0.6f));
    g.drawText (entry.file.getFileName() + (entry.isFolder ? "/" : ""), 6, 0, width - 8, height,
                juce::Justification::centredLeft, true);
}

void StateFileChooser::selectedRowsChanged (int lastRowSelected)
{
    // Selecting a folder leaves the typed name unchanged.
    if (lastRowSelected >= 0 && lastRowSelected < (int) entries.size() && ! entries[(size_t) lastRowSelected].isFolder)
        nameField.setText (entries[(size_t) lastRowSelected].file.getFileName(), false);
}

void StateFileChooser::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row < 0 || row >= (int) entries.size())
        return;

    // A copy, because showFolder replaces entries and a reference into it would dangle.
    const auto entry = entries[(size_t) row];

    if (entry.isFolder)
    {
        showFolder (entry.file);
        return;
    }

    nameField.setText (entry.file.getFileName(), false);
    // A double-clicked file acts like the confirm button, so in save mode an existing file still
    // brings up the overwrite question.
    confirm();
}

} // namespace sivorn
