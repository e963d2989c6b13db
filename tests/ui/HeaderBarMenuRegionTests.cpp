/*
 * Checks the header region's menu: a mouse release opens it with any button anywhere on the region
 * except over the sibling set as excluded. The static handleMenuResult acts on the chosen id: it
 * puts a sign-up bubble in the parent, passes the donation page to the opener or calls
 * onAboutChosen, and does nothing for id 0 or a null region. Mouse events are built and delivered
 * straight to the region, and the fixture closes every menu and bubble before its window goes.
 */
#include "services/EmailSignupCallout.h"
#include "support/RecordingOpener.h"
#include "support/UiTestSupport.h"
#include "ui/HeaderBarMenuRegion.h"

#include <gtest/gtest.h>

using quavrel::test::findChild;
using quavrel::test::mouseEventAt;
using quavrel::test::pump;
using sivorn::HeaderBarMenuRegion;

namespace
{
    // A release at position with the given buttons, the component being both target and origin;
    // the press is set at the same point and moment, with one click and no drag.
    juce::MouseEvent upWith (juce::Component& component, juce::Point<float> position, juce::ModifierKeys buttons)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, buttons, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false };
    }

    // A window on the screen, away from its corner, with the header region and a Reset-like
    // sibling on its strip.
    class Header : public testing::Test
    {
    protected:
        // Reset gets the rectangle layoutEditor gives it at 1400 by 900, so (1350, 30) falls on it
        // and (700, 30) does not.
        Header()
        {
            editor.setBounds (200, 150, 1400, 900);
            editor.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            editor.setVisible (true);
            editor.addAndMakeVisible (region);
            editor.addAndMakeVisible (reset);
            region.setBounds (0, 0, 1400, 60);
            reset.setBounds (1313, 5, 77, 50);
        }

        // Menus go first, then any bubble, and the pump lets the deletions the framework queued
        // run while the window still exists.
        ~Header() override
        {
            juce::PopupMenu::dismissAllActiveMenus();

            // A bubble belongs to the framework, which deletes it once dismissed.
            if (auto* box = findChild<juce::CallOutBox> (editor))
                box->dismiss();

            pump();
        }

        void release (juce::Point<float> where, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
        {
            region.mouseUp (upWith (region, where, buttons));
        }

        juce::Component editor;
        HeaderBarMenuRegion region;
        juce::TextButton reset { "Reset" };
    };
}

// Reset spans x 1313 to 1390 and y 5 to 55, so onReset lies on it; it stops counting once moved
// under another parent, and a region with no parent never counts it.
TEST_F (Header, ExcludedComponentCountsOnlyAsASiblingUnderTheSameParent)
{
    const juce::Point<int> onReset (1350, 30), offReset (700, 30);

    EXPECT_FALSE (region.isOverExcludedComponent (onReset));   // none set yet

    region.setExcludedComponent (&reset);
    EXPECT_TRUE (region.isOverExcludedComponent (onReset));
    EXPECT_FALSE (region.isOverExcludedComponent (offReset));

    juce::Component elsewhere;
    elsewhere.addAndMakeVisible (reset);
    EXPECT_FALSE (region.isOverExcludedComponent (onReset));

    HeaderBarMenuRegion orphan;
    orphan.setExcludedComponent (&reset);
    EXPECT_FALSE (orphan.isOverExcludedComponent (onReset));
}

struct ReleaseCase
{
    std::string name;
    bool excludeReset;
    juce::Point<float> where;
    juce::ModifierKeys buttons;
    bool opensMenu;
};

// The desktop fixture plus one row of the table per run.
class HeaderRelease : public Header, public testing::WithParamInterface<ReleaseCase> {};

TEST_P (HeaderRelease, OpensTheMenuAnywhereButOnTheExcludedSibling)
{
    const auto& c = GetParam();

    if (c.excludeReset)
        region.setExcludedComponent (&reset);

    release (c.where, c.buttons);
    // dismissAllActiveMenus reports whether any menu was open, so this both checks and closes the
    // menu.
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), c.opensMenu);

    // Dismissed without a choice: no bubble, nothing else.
    pump();
    EXPECT_EQ (findChild<juce::CallOutBox> (editor), nullptr);
}

// Only the last row, a left release on the excluded Reset, keeps the menu shut; without the
// exclusion the same point opens it.
INSTANTIATE_TEST_SUITE_P (Table, HeaderRelease, testing::Values (
    ReleaseCase { "NothingExcludedOverReset", false, { 1350.0f, 30.0f }, juce::ModifierKeys::leftButtonModifier, true },
    ReleaseCase { "OverTheTitle", true, { 40.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, true },
    ReleaseCase { "RightButton", true, { 700.0f, 30.0f }, juce::ModifierKeys::rightButtonModifier, true },
    ReleaseCase { "MiddleButton", true, { 700.0f, 30.0f }, juce::ModifierKeys::middleButtonModifier, true },
    ReleaseCase { "OverReset", true, { 1350.0f, 30.0f }, juce::ModifierKeys::leftButtonModifier, false }),
    quavrel::test::CaseName());

// Without a parent there is no sibling to test, so the release still opens the menu.
TEST_F (Header, ARegionWithoutAParentStillOpensItsMenu)
{
    HeaderBarMenuRegion orphan;
    orphan.setSize (300, 60);
    orphan.mouseUp (upWith (orphan, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pump();
}

// The cursor follows the pointer: a hand on enter and on move, the normal arrow after exit.
TEST_F (Header, PointingHandWhileThePointerIsOver)
{
    region.mouseEnter (mouseEventAt (region, { 5.0f, 5.0f }));
    EXPECT_EQ (region.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    region.mouseExit (mouseEventAt (region, { 5.0f, 5.0f }));
    EXPECT_EQ (region.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    region.mouseMove (mouseEventAt (region, { 9.0f, 5.0f }));
    EXPECT_EQ (region.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (Header, GetUpdatesOpensTheSignUpBubbleInsideTheParentPointingAtTheHeader)
{
    // Screen and parent coordinates differ by the window's place.
    HeaderBarMenuRegion::handleMenuResult (&region, HeaderBarMenuRegion::getUpdatesItem);

    auto* box = findChild<juce::CallOutBox> (editor);
    ASSERT_NE (box, nullptr);
    EXPECT_NE (findChild<sivorn::EmailSignupCallout> (*box), nullptr);

    // The region spans 0 to 1400 and ends at y 60, so the bubble must start within 30 of 60 and
    // centre within 30 of x 700, wholly inside the editor.
    const auto bounds = box->getBounds();
    EXPECT_TRUE (editor.getLocalBounds().contains (bounds)) << bounds.toString();
    EXPECT_NEAR (bounds.getY(), region.getBottom(), 30) << "the bubble hangs from the header";
    EXPECT_NEAR (bounds.getCentreX(), region.getBounds().getCentreX(), 30);
}

TEST_F (Header, DonationPageOpensInTheBrowserAndNoChoiceOrAGoneRegionDoNothing)
{
    // Records the arguments the donation choice passes to the opener.
    const quavrel::test::RecordingOpener opener;

    // Id 0 with a region, and any id with a null region, must neither open a bubble nor reach the
    // opener.
    HeaderBarMenuRegion::handleMenuResult (&region, 0);
    HeaderBarMenuRegion::handleMenuResult (nullptr, HeaderBarMenuRegion::getUpdatesItem);
    HeaderBarMenuRegion::handleMenuResult (nullptr, HeaderBarMenuRegion::donateItem);
    EXPECT_EQ (findChild<juce::CallOutBox> (editor), nullptr);

    HeaderBarMenuRegion::handleMenuResult (&region, HeaderBarMenuRegion::donateItem);
    // Only the last call reached the opener: one argument, the page.
    EXPECT_EQ (opener.awaitArguments(), "1\nhttps://pelmora.works/donate\n");
    EXPECT_TRUE (juce::String (HeaderBarMenuRegion::donationPageUrl).startsWith ("https://"));
}

TEST_F (Header, AboutAsksTheOwnerForItsCardAndNothingElse)
{
    // With onAboutChosen unset this call must do nothing.
    HeaderBarMenuRegion::handleMenuResult (&region, HeaderBarMenuRegion::aboutItem);   // no owner listening yet

    int asked = 0;
    region.onAboutChosen = [&asked] { ++asked; };
    // A null region and id 0 leave the callback uncalled, so asked stays 0.
    HeaderBarMenuRegion::handleMenuResult (nullptr, HeaderBarMenuRegion::aboutItem);
    HeaderBarMenuRegion::handleMenuResult (&region, 0);
    EXPECT_EQ (asked, 0);

    HeaderBarMenuRegion::handleMenuResult (&region, HeaderBarMenuRegion::aboutItem);
    EXPECT_EQ (asked, 1);

    // About only calls back; the pump lets any bubble appear before checking that none did.
    pump();
    EXPECT_EQ (findChild<juce::CallOutBox> (editor), nullptr);
}

TEST (HeaderMenu, HoldsItsThreeItemsInOrderEnabledAndUnticked)
{
    struct Entry { int id; juce::String text; };
    const std::vector<Entry> expected { { HeaderBarMenuRegion::getUpdatesItem, "Get updates." },
                                        { HeaderBarMenuRegion::donateItem, "Buy me a coffee" },
                                        { HeaderBarMenuRegion::aboutItem, "About Quavrel" } };

    const auto menu = HeaderBarMenuRegion::createHeaderMenu();
    std::vector<Entry> found;

    // Walks every item, searching submenus too, so a nested item would also be counted.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        EXPECT_FALSE (item.isSeparator);
        EXPECT_EQ (item.subMenu, nullptr);
        found.push_back ({ item.itemID, item.text });
    }

    // Exactly three items, with their ids and texts in the expected order.
    ASSERT_EQ (found.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (found[i].id, expected[i].id) << i;
        EXPECT_EQ (found[i].text, expected[i].text) << i;
    }
}

TEST (HeaderMenu, OutlivesItsRegionHarmlessly)
{
    juce::Component editor;
    editor.setBounds (100, 100, 800, 400);
    editor.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor.setVisible (true);

    auto region = std::make_unique<HeaderBarMenuRegion>();
    editor.addAndMakeVisible (*region);
    region->setBounds (0, 0, 800, 60);
    region->mouseUp (upWith (*region, { 100.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier));

    // The region is destroyed while its menu is open; pumping then lets the menu's closing and any
    // late result callback run.
    region.reset();
    pump (200);

    // The menu closed with its region, and its late callback touched nothing.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (findChild<juce::CallOutBox> (editor), nullptr);
}
