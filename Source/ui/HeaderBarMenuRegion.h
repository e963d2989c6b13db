#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sivorn
{

/**
    An invisible click area over the editor's header strip. A mouse-up of any button
    anywhere on it, except over one excluded sibling (the editor's Reset), opens a small
    menu: "Get updates." shows the e-mail sign-up in a bubble, "Buy me a coffee" opens the
    maker's donation page in the browser, and "About Quavrel" asks the owner to show its
    About card. A menu still open when the region goes closes with it.
*/
class HeaderBarMenuRegion final : public juce::Component
{
public:
    HeaderBarMenuRegion();
    ~HeaderBarMenuRegion() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Fired by the "About Quavrel" item; the owner shows its About card. */
    std::function<void()> onAboutChosen;

    /** A sibling whose area opens nothing; may be null. The owner keeps it alive. */
    void setExcludedComponent (juce::Component* component);

    /** Whether the point, in the parent's coordinates, lies on the excluded sibling. */
    bool isOverExcludedComponent (juce::Point<int> pointInParent) const;

    /** Opens the e-mail sign-up in a bubble inside the parent, pointing at this region. */
    void launchEmailSignup();

    /** What a menu choice does; nothing once the region is gone or for no choice (0). */
    static void handleMenuResult (juce::Component::SafePointer<HeaderBarMenuRegion> region, int chosenId);

    enum MenuItem
    {
        getUpdatesItem = 1,
        donateItem = 2,
        aboutItem = 3
    };

    /** The menu's items, in their order. */
    static juce::PopupMenu createHeaderMenu();

    static constexpr const char* donationPageUrl = "https://pelmora.works/donate";

private:
    void showHeaderMenu();

    juce::Component* excludedComponent = nullptr;
    juce::Component::SafePointer<juce::Component> openMenuWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBarMenuRegion)
};

} // namespace sivorn
