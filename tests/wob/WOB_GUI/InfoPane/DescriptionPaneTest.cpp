// The description pane in an info-pane layer: the selected table's name
// (cut to 64 characters) and description, a group member's package texts,
// and a table without a catalogue entry leaving the last text in place.
#include "support/InfoPaneFixture.h"

#include "Catalogue/PreviewTableInfo.h"
#include "Catalogue/TableInfoHolder.h"
#include "GUI/Components/ScrollableTextComponent.h"
#include "GUI/Components/TextComponents.h"
#include "GUI/GUI.h"
#include "GUI/GUIScreen.h"
#include "WOB_GUI/InfoPane/DescriptionPane.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "shell/Globals.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

// Text stands here without a ScrollArea beside it; the scrolling test mounts a movie of its own
// that adds ScrollArea and ContentClipArea.
const char* const kPaneMovie =
    "Root = { Class = cGUIQEModelNode File = lb.qem\n"
    "  Description = { Class = cGUIQEGroupNode\n"
    "    Text = { Class = cGUIQEDynamicTextNode Rectangle = lbclip Font = test.guifont FontSize = 20 } } }\n";

// Widens char by char with no decoding, so it is right for plain ASCII and would garble UTF-8.
std::u16string U(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

class DescriptionPaneTest : public InfoPaneRig::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // INFOPANEL_DESCRIPTION is where the expected panel name "About" comes from. PKG_NAME and
        // PKG_DESC are the string ids the group-member test puts into its preview, so that test
        // sees "Pack name" and not the id.
        rig.SetStrings(std::string("hello=Hello\nPKG_NAME=Pack name\nPKG_DESC=Pack text\n"
                                   "INFOPANEL_DESCRIPTION=About\n") + ResultRig::LBStrings());
        rig.AddConfig("ipdesc.cfg", kPaneMovie);
        BuildLayer("InfoPane = { Class = cInfoPaneLayer Movie = iplayer.cfg\n"
                   "  Description = { Handler = cDescriptionPane Movie = ipdesc.cfg } }\n");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use layer and pane
        // without checking them again.
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->GetPanes().count, 1);
        pane = static_cast<cDescriptionPane*>(cInfoPaneLayer::PaneOf(layer->GetPanes()[0]));
    }
    // Fills the catalogue entry for contextId, creating it if there is none. The text constructors
    // take a pointer and a count of 16-bit units, so n and d are named locals whose buffers
    // outlive the assignments.
    static void Installed(int contextId, const std::string& name, const std::string& description)
    {
        Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(contextId);
        entry->m_Installed = true;
        const std::u16string n = U(name), d = U(description);
        entry->m_TableInfo.name = Qe::Ucs2(Qe::PureUcs2(reinterpret_cast<const u16*>(n.data()), static_cast<s32>(n.size())));
        entry->m_TableInfo.description =
            Qe::Ucs2(Qe::PureUcs2(reinterpret_cast<const u16*>(d.data()), static_cast<s32>(d.size())));
    }
    void Frames(int n) { Steps(n); }
    // A scrollable pane has no plain text component, so GetText() is null there and this gives an
    // empty string; that case is read through GetScrollText().
    std::u16string Shown() const { return pane->GetText() ? pane->GetText()->GetText() : std::u16string(); }
    std::u16string Header() const { return std::u16string(pane->GetHeaderText().data(), pane->GetHeaderText().data() + pane->GetHeaderText().length()); }

    cDescriptionPane* pane = nullptr;
};

TEST_F(DescriptionPaneTest, ShowsTheSelectedTablesNameCutTo64AndItsDescription)
{
    // Six characters over the limit: 70 go in and the header must hold the first 64, while the
    // description is expected whole.
    const std::string longName(70, 'N');
    Installed(5, longName, "A long story");
    Installed(6, "Short", "Other story");
    gActiveTableID = 5;
    layer->Activate(0);
    Frames(60);
    ASSERT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
    EXPECT_TRUE(pane->IsDataValid());
    EXPECT_FALSE(pane->IsLoading());
    EXPECT_EQ(Header(), U(longName.substr(0, 64)));
    EXPECT_EQ(Shown(), U("A long story"));
    EXPECT_EQ(std::u16string(pane->GetPanelNameText().data(),
                             pane->GetPanelNameText().data() + pane->GetPanelNameText().length()),
              U("About"));

    // The id changes under a shown layer with no new Activate(), so the pane has to notice the
    // change in its own per-frame processing.
    gActiveTableID = 6;
    Frames(60);
    EXPECT_EQ(Header(), U("Short"));
    EXPECT_EQ(Shown(), U("Other story"));

    // No catalogue entry: the last text stays.
    gActiveTableID = 99;
    Frames(60);
    EXPECT_EQ(pane->GetShownTableID(), 6);
    EXPECT_EQ(Shown(), U("Other story"));
}

// With no table selected (a table entered without the menus) the pane has
// nothing to describe and says so: the box it stands in stays away rather
// than show an empty frame; once a table is selected it describes it.
TEST_F(DescriptionPaneTest, WithoutASelectedTableItHasNothingToShow)
{
    // No frame is run between changing gActiveTableID and asking again. HasSomethingToShow() must
    // therefore re-examine the pane itself, and IsDataValid() is read after it because that call
    // refreshes it.
    Installed(5, "Five", "A story");
    gActiveTableID = -1;
    auto* switchable = cObjectPtr(layer, layer->GetClass()).Get<cWOBActivatableLayerInterface>();
    ASSERT_NE(switchable, nullptr);
    EXPECT_FALSE(switchable->HasSomethingToShow());
    EXPECT_FALSE(pane->IsDataValid());
    gActiveTableID = 5;
    EXPECT_TRUE(switchable->HasSomethingToShow());
    EXPECT_TRUE(pane->IsDataValid());
}

TEST_F(DescriptionPaneTest, ADownloadableGroupMemberShowsItsPackagesTexts)
{
    // The catalogue entry holds the address of this local, so it has to be cleared before the
    // function returns. The layer is wound down first, so that no active pane reads the preview
    // while it goes. The checks in between are EXPECTs, which do not return, so the clean-up is
    // reached even when one fails.
    cPreviewTableInfo preview;
    preview.m_PackageName = Qe::PureString("PKG_NAME");
    preview.m_PackageDesc = Qe::PureString("PKG_DESC");
    Qe::SharedPointer<cTableInfoBase> member = gTableInfoHolder.GetCreateTableInfo(8);
    member->m_GroupID = 2;
    member->m_Preview = &preview;
    gActiveTableID = 8;
    layer->Activate(0);
    Frames(60);
    EXPECT_EQ(Header(), U("Pack name"));
    EXPECT_EQ(Shown(), U("Pack text"));
    layer->Deactivate(0);
    Frames(3);
    member->m_Preview = nullptr;
}

TEST_F(DescriptionPaneTest, AScrollableDescriptionScrollsInsideTheContentClipArea)
{
    // The layer from SetUp goes first, and the pointer and the list are cleared with it. Until
    // pane is assigned again below it still points to the old layer's pane and must not be used.
    layer->Destroy();
    layer = nullptr;
    layers.removeAll();
    rig.AddConfig("ipscroll.cfg",
                  "Root = { Class = cGUIQEModelNode File = lb.qem\n"
                  "  ContentClipArea = { Class = cGUIQERectangleAreaNode Rectangle = rank }\n"
                  "  Description = { Class = cGUIQEGroupNode\n"
                  "    ScrollArea = { Class = cGUIQERectangleAreaNode Rectangle = lbscroll }\n"
                  "    Text = { Class = cGUIQEDynamicTextNode Rectangle = rank Font = test.guifont FontSize = 20 } } }\n");
    BuildLayer("InfoPane = { Class = cInfoPaneLayer Movie = iplayer.cfg\n"
               "  Description = { Handler = { Class = cDescriptionPane Scrollable = 1 } Movie = ipscroll.cfg } }\n");
    ASSERT_NE(layer, nullptr);
    pane = static_cast<cDescriptionPane*>(cInfoPaneLayer::PaneOf(layer->GetPanes()[0]));
    ASSERT_NE(pane->GetScrollText(), nullptr);
    EXPECT_EQ(pane->GetText(), nullptr);
    std::string story;
    // Each sentence is 43 or 44 characters, 1750 in all, which has to overflow the box for the
    // maximum offset to rise above zero.
    for (int i = 0; i < 40; ++i) story += "line " + std::to_string(i) + " of a story far longer than its box. ";
    Installed(5, "Long", story);
    gActiveTableID = 5;
    layer->Activate(0);
    Frames(60);
    ASSERT_EQ(layer->GetState(), cInfoPaneLayer::StateShown);
    EXPECT_TRUE(pane->GetScrollText()->IsScrollable());
    EXPECT_GT(pane->GetScrollText()->GetMaxOffset(), 0.0f);
}

}} // namespace
