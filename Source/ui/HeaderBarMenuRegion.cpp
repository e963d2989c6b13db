#include "HeaderBarMenuRegion.h"

#include "services/EmailSignupCallout.h"
#include "platform/DesktopLauncher.h"

namespace sivorn
{

HeaderBarMenuRegion::HeaderBarMenuRegion() = default;

HeaderBarMenuRegion::~HeaderBarMenuRegion()
{
    // The framework leaves a menu open on the desktop when its target goes while the
    // program has the focus; it closes here as it would on Escape, and its late callback
    // finds the region gone.
    if (openMenuWindow != nullptr)
        openMenuWindow->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
}

void HeaderBarMenuRegion::mouseMove (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void HeaderBarMenuRegion::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void HeaderBarMenuRegion::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void HeaderBarMenuRegion::mouseUp (const juce::MouseEvent& event)
{
    if (auto* parent = getParentComponent())
        if (isOverExcludedComponent (parent->getLocalPoint (this, event.getPosition())))
            return;

    showHeaderMenu();
}

void HeaderBarMenuRegion::setExcludedComponent (juce::Component* component)
{
    excludedComponent = component;
}

bool HeaderBarMenuRegion::isOverExcludedComponent (juce::Point<int> pointInParent) const
{
    auto* parent = getParentComponent();

    if (excludedComponent == nullptr || parent == nullptr || excludedComponent->getParentComponent() != parent)
        return false;

    return excludedComponent->getBounds().contains (pointInParent);
}

juce::PopupMenu HeaderBarMenuRegion::createHeaderMenu()
{
    juce::PopupMenu menu;
    menu.addItem (getUpdatesItem, "Get updates.");
    menu.addItem (donateItem, "Buy me a coffee");
    menu.addItem (aboutItem, "About Quavrel");
    return menu;
}

void HeaderBarMenuRegion::showHeaderMenu()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    const auto modalBefore = modal.getNumModalComponents();

    createHeaderMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                      [region = juce::Component::SafePointer<HeaderBarMenuRegion> (this)] (int chosenId)
                                      {
                                          handleMenuResult (region, chosenId);
                                      });

    // The menu's window enters the modal stack at once, on top.
    openMenuWindow = modal.getNumModalComponents() > modalBefore ? modal.getModalComponent (0) : nullptr;
}

void HeaderBarMenuRegion::handleMenuResult (juce::Component::SafePointer<HeaderBarMenuRegion> region, int chosenId)
{
    if (region == nullptr)
        return;

    if (chosenId == getUpdatesItem)
        region->launchEmailSignup();
    else if (chosenId == donateItem)
        platform::openUrl (juce::URL (donationPageUrl));
    else if (chosenId == aboutItem && region->onAboutChosen)
        region->onAboutChosen();
}

void HeaderBarMenuRegion::launchEmailSignup()
{
    auto* parent = getParentComponent();

    // The framework reads the area in the parent's coordinates when there is a parent, and
    // in screen coordinates only for a bubble of its own on the desktop.
    const auto area = parent != nullptr ? parent->getLocalArea (this, getLocalBounds()) : getScreenBounds();
    juce::CallOutBox::launchAsynchronously (std::make_unique<EmailSignupCallout>(), area, parent);
}

} // namespace sivorn
