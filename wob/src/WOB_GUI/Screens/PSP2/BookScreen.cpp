/*
 * Shows a book of text pages found by probing string-table keys, using a fixed number of panes
 * that are reused as a dial turns the pages. SetInfo builds the page list; OnInitialize creates
 * the components, and SetupNodes, SetupPages and InitPages bind them to the movie, again after an
 * orientation change. StartActivation starts the dial, which calls back into ActivatePage,
 * SeekPage, SetActivePage and OnScrollFinished. The current page in m_Info decides the header,
 * picture, indicator and scroll bar, while m_Active maps page numbers to panes. Buttons, keys,
 * arrows and touch areas end either in the dial's Next and Prev or in scrolling the one page on
 * show.
 */
#include "WOB_GUI/Screens/PSP2/BookScreen.h"

#include "GUI/Components/GUIScrollBar.h"
#include "GUI/Components/ScrollableTextComponent.h"
#include "GUI/Components/TextComponents.h"
#include "GUI/GUI.h"
#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreenCollection.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "GUI/RenderableTextObject.h"
#include "Process/KestGameServer/KESTGameServer.h"
#include "Process/PlatformLib/System.h"
#include "WOB_GUI/Components/Indicators.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/Screens/PSP2/BookPaneDialSwitch.h"
#include "qe/Animation.h"
#include "qe/Model.h"
#include "qe/Print.h"
#include "qe/Space.h"
#include "shell/Applet.h"
#include "shell/ScoreText.h"
#include "shell/StringTable.h"

#include <algorithm>
#include <cstdio>

tClassRTI<cBookScreen> cBookScreen::s_ClassRTI("cBookScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cDelayedActivationScreen>();
    using S = cBookScreen;
    // OnInitialize reads this flag and the class names below to decide which components to create,
    // so they need their values before it runs.
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("MoveWholePage", RTI_OFFSET(S, m_MoveWholePage)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseQEA", RTI_OFFSET(S, m_UseQEA)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseOrientationForImageName",
                                                        RTI_OFFSET(S, m_UseOrientationForImageName)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Indicator", RTI_OFFSET(S, m_IndicatorClass)));
    rti.AddProperty(new tSimpleRTIProperty<void*, float>("IndicatorMinSize", RTI_OFFSET(S, m_IndicatorMinSize)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("ScrollBar", RTI_OFFSET(S, m_ScrollBarClass)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("DialSwitch", RTI_OFFSET(S, m_DialClass)));
});

namespace {

// TurnPage also accepts button 28 for left and 29 for right.
constexpr int BookTurnLeftButton = 6;
constexpr int BookTurnRightButton = 5;

// A plain, case-sensitive substring search. The bound i + n keeps the comparison inside the text,
// so a text shorter than the part gives false.
bool BookContains(Qe::PureString text, const char* part)
{
    const int n = static_cast<int>(std::char_traits<char>::length(part));
    for (int i = 0; i + n <= text.length(); ++i)
        if (std::equal(part, part + n, text.data() + i)) return true;
    return false;
}

} // namespace

// ---- the book's contents -----------------------------------------------------------------------

void BookInfo::Create(Qe::PureString folder, Qe::PureString titleKey, Qe::PureString prefix, const StringTable* table,
                      int hAlign, int vAlign)
{
    m_Pages.removeAll();
    m_ImageFolder.Set(folder);
    m_TitleKey.Set(titleKey);
    m_HAlign = static_cast<s16>(hAlign);
    m_VAlign = static_cast<s16>(vAlign);
    // No page is current yet, so the first SetActivePage always counts as a change.
    m_CurrentPage = -1;
    if (!table) return;
    // Chapters 01 to 256 at most: a table holding every chapter key still
    // ends the search.
    for (int chapter = 1; chapter <= MaxChapters; ++chapter) {
        // Keys are built and looked up one by one: for a prefix STORY, chapter 1 exists if
        // STORY_01_HEAD is in the table, and its pages are STORY_01_1, STORY_01_2 and so on.
        char head[MaxKey + 1];
        const int headLength = std::snprintf(head, sizeof head, "%.*s_%02d_HEAD", static_cast<int>(prefix.length()),
                                             prefix.data(), chapter);
        // snprintf returns the length it needed even when the buffer was too small, so a cut-off
        // key is noticed here instead of being looked up. The book is then left empty rather than
        // half filled.
        if (headLength < 0 || headLength > MaxKey) {
            GUI::log_gui.write(Qe::ERROR, "GUI: the book prefix %n makes keys longer than %n characters; no pages",
                               prefix, MaxKey);
            m_Pages.removeAll();
            return;
        }
        const Qe::PureString chapterKey(head, headLength);
        // Chapter numbers must have no gaps: the first missing heading ends the book.
        if (table->getIndex(chapterKey) == -1) break;
        // Drops the 5 characters of _HEAD, so STORY_01_HEAD becomes STORY_01.
        const Qe::PureString base(head, headLength - 5);
        char image[MaxKey + 1];
        // Always fits, because the base is 5 characters shorter than the heading key and the
        // extension adds only 4.
        const int imageLength = std::snprintf(image, sizeof image, "%.*s.qet", static_cast<int>(base.length()),
                                              base.data());
        // Lowers ASCII letters only, whatever the locale: STORY_01.qet becomes story_01.qet. The
        // pages of a chapter share this picture.
        for (int i = 0; i < imageLength; ++i)
            if (image[i] >= 'A' && image[i] <= 'Z') image[i] = static_cast<char>(image[i] - 'A' + 'a');
        // The loop has no upper bound of its own; a missing or overlong key ends it. A chapter
        // with a heading but no pages adds nothing.
        for (int page = 1;; ++page) {
            char key[MaxKey + 16];
            const int keyLength = std::snprintf(key, sizeof key, "%.*s_%d", static_cast<int>(base.length()),
                                                base.data(), page);
            if (keyLength < 0 || keyLength > MaxKey) break;
            if (table->getIndex(Qe::PureString(key, keyLength)) == -1) break;
            sPage& added = m_Pages.add();
            added.chapterKey.Set(chapterKey);
            added.pageKey.Set(Qe::PureString(key, keyLength));
            added.image.Set(Qe::PureString(image, imageLength));
        }
    }
    // For right-to-left text the list is reversed, so the dial can keep counting left to right.
    // Page numbers everywhere else are positions in this final order, not in the order of the
    // keys.
    if (!gApplet.IsTextFromLeftToRight())
        for (int i = 0, j = m_Pages.count - 1; i < j; ++i, --j) std::swap(m_Pages[i], m_Pages[j]);
}

// ---- the screen ---------------------------------------------------------------------------------

cBookScreen::cBookScreen()
{
    // The default a class name from the DialSwitch property replaces; OnInitialize treats an empty
    // name the same way.
    m_DialClass = "cBookPaneDialSwitch";
}

cBookScreen::~cBookScreen() = default;

// Replaces the whole page list and clears the current page. The table is read only during the call
// and not kept.
void cBookScreen::SetInfo(Qe::PureString folder, Qe::PureString prefix, const StringTable* table,
                          Qe::PureString titleKey, int hAlign, int vAlign)
{
    m_Info.Create(folder, titleKey, prefix, table, hAlign, vAlign);
    SetTitleKey(titleKey);
}

int cBookScreen::GetOrientationNow()
{
    return GetOrientation();
}

// The id follows the group's component count, so it is new for each component as long as
// components are only added. It has to be asked for again before each creation.
int cBookScreen::NextDynamicId() const
{
    return (m_ComponentGroup ? m_ComponentGroup->GetComponentCount() : 0) + FirstDynamicId;
}

// Creates the components in dependency order: the dial and shared parts first, then the page
// panes, and touch registration once everything exists. Nothing is created without a screen and a
// component group, so the other methods test their pointers.
void cBookScreen::OnInitialize(Qe::LoadRepository&)
{
    if (!m_Screen || !m_ComponentGroup) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    // When whole pages move, each pane carries its own header, indicator and scroll bar, made in
    // CreatePages. The shared ones here are for the other mode, where the text moves under a fixed
    // frame.
    if (!m_MoveWholePage)
        m_Header = new cDynamicTextComponent(m_ComponentGroup, movie, Qe::PureString("Root.BookPanel.Header"), HeaderId);
    // The two built-in dials are constructed directly. Another class name goes through the
    // component factory, and its object is used only if it turns out to be a cBookPaneDialSwitch.
    if (m_DialClass == "cBookPaneQEADialSwitch")
        m_Dial = new cBookPaneQEADialSwitch(m_ComponentGroup, movie, Qe::PureString("Root.BookPanel.Switch"), DialId);
    else if (m_DialClass == "cBookPaneDialSwitch" || m_DialClass.length() == 0)
        m_Dial = new cBookPaneDialSwitch(m_ComponentGroup, movie, Qe::PureString("Root.BookPanel.Switch"), DialId);
    else if (GUI::cGUIComponent* named = CreateNamedComponent(m_DialClass, "Root.BookPanel.Switch", DialId))
        m_Dial = cObjectPtr(named, named->GetClass()).Get<cBookPaneDialSwitch>();
    if (m_Dial) {
        // The dial must not start together with the group: StartActivation first hands it the
        // start page, and starts it only if the book has pages.
        m_Dial->SetState(m_Dial->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
        m_Dial->SetBook(this);
    }
    if (!m_MoveWholePage)
        if (GUI::cGUIComponent* named = CreateNamedComponent(m_IndicatorClass, "Root.BookPanel.Indicator", IndicatorId)) {
            m_Indicator = named->GetInterface<cIndicatorInterface>();
            if (m_Indicator) m_Indicator->SetSizeLimit(m_IndicatorMinSize);
        }
    if (!m_NoImageHolder) m_ImageHolder = new cBookImageHolder(m_ComponentGroup, movie, Qe::PureString("Root"), ImageHolderId);
    if (!m_MoveWholePage)
        if (GUI::cGUIComponent* named = CreateNamedComponent(m_ScrollBarClass, "Root.BookPanel.ScrollBar", ScrollBarId)) {
            m_ScrollBar = cObjectPtr(named, named->GetClass()).Get<cGUIScrollBar>();
            if (m_ScrollBar) m_ScrollBar->SetPlayAnimOnDeactivate(false);
        }
    // The arrows are optional in the movie, so their nodes are tested before buttons are made for
    // them.
    cGUIQEMovieNodeOwner probe;
    probe.Set(movie, Qe::PureString("Root.BookPanel.ArrowLeft"));
    if (probe.IsValid())
        m_LeftArrow = new cPressableGUIButton(m_ComponentGroup, movie, Qe::PureString("Root.BookPanel.ArrowLeft"),
                                              LeftArrowId, -1.0f);
    probe.Set(movie, Qe::PureString("Root.BookPanel.ArrowRight"));
    if (probe.IsValid())
        m_RightArrow = new cPressableGUIButton(m_ComponentGroup, movie, Qe::PureString("Root.BookPanel.ArrowRight"),
                                               RightArrowId, -1.0f);
    // StartActivation switches the arrows on itself, and only for a book of two pages or more.
    for (cButtonSetButton* arrow : {m_LeftArrow, m_RightArrow})
        if (arrow) arrow->SetState(arrow->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
    CreatePages();
    SetupPages();
    m_Screen->AutoRegisterTouchableComponents(true);
    if (m_UseAutoNav && m_NavigationLayout) {
        // The place where keyboard focus lands in OnGainKeyboardFocus: the back node if the screen
        // has a back button, otherwise the home node.
        m_FirstNode = m_UseBackButton ? static_cast<GUI::cGUINavigationNode*>(&m_BackNode) : &m_HomeNode;
        m_NavigationLayout->SetFirstNode(m_FirstNode);
    }
}

void cBookScreen::CreatePages()
{
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    for (int i = 0; i < Slots; ++i) {
        sBookPage& slot = m_Pages[i];
        char node[64];
        // Slots count from 0 and movie nodes from 1, so slot 0 uses Page1.
        std::snprintf(node, sizeof node, "Root.BookPanel.Page%d", i + 1);
        char path[96];
        std::snprintf(path, sizeof path, "%s.Text", node);
        cScrollableTextComponent::sDescriptor descriptor;
        // The same button numbers that ScrollSinglePage sends to the text.
        descriptor.nextButton = 4;
        descriptor.prevButton = 7;
        descriptor.buttonSpeed = 2.0f;
        descriptor.externalNodes = true;
        slot.text = new cScrollableTextComponent(m_ComponentGroup, movie, Qe::PureString(path), descriptor,
                                                 NextDynamicId());
        // Panes are switched on one at a time by ActivatePage, so they must not start with the
        // group.
        slot.text->SetState(slot.text->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
        if (!m_MoveWholePage) continue;
        std::snprintf(path, sizeof path, "%s.Indicator", node);
        if (GUI::cGUIComponent* named = CreateNamedComponent(m_IndicatorClass, path, NextDynamicId())) {
            named->SetState(named->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
            slot.indicator = named->GetInterface<cIndicatorInterface>();
        }
        std::snprintf(path, sizeof path, "%s.ScrollBar", node);
        if (GUI::cGUIComponent* named = CreateNamedComponent(m_ScrollBarClass, path, NextDynamicId())) {
            named->SetState(named->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
            slot.scrollBar = cObjectPtr(named, named->GetClass()).Get<cGUIScrollBar>();
            if (slot.scrollBar) {
                slot.scrollBar->SetPlayAnimOnDeactivate(false);
                // A pane's own bar stays tied to that pane's text for good, unlike the shared bar,
                // which is linked afresh after each turn.
                slot.scrollBar->SetTarget(slot.text->GetScrollBarTarget());
            }
        }
    }
}

// Binds the handles of each pane again. It is safe to repeat, and an orientation change does so.
void cBookScreen::SetupPages()
{
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    for (int i = 0; i < Slots; ++i) {
        sBookPage& slot = m_Pages[i];
        char node[64];
        std::snprintf(node, sizeof node, "Root.BookPanel.Page%d", i + 1);
        slot.page.Set(movie, Qe::PureString(node));
        // Looks a node up below the pane's page. If the page itself is missing the handle is set
        // to null, so code that uses these handles checks them first.
        auto below = [&](cGUIQEMovieNodeOwner& handle, const char* name) {
            handle.Set(movie, slot.page.IsValid() ? slot.page.FindNodeByName(Qe::PureString(name)) : nullptr);
        };
        below(slot.textNode, "Text.Text");
        below(slot.header, "Header");
        below(slot.contentClip, "ContentClipArea");
    }
}

void cBookScreen::SetupNodes()
{
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    m_PanelArea.Set(movie, Qe::PureString("Root.BookPanel.Area"));
    m_LeftArea.Set(movie, Qe::PureString("Root.BookPanel.LeftTouchArea.Area"));
    m_RightArea.Set(movie, Qe::PureString("Root.BookPanel.RightTouchArea.Area"));
    m_ClipArea.Set(movie, Qe::PureString("Root.BookPanel.ClipArea"));
    m_Panel.Set(movie, Qe::PureString("Root.BookPanel"));
    m_RootAnim.Set(movie, Qe::PureString("Root.Anim"));
    m_Selection.Set(movie, Qe::PureString("Root.BookPanel.Selection"));
    m_IndicatorAnim.Set(movie, Qe::PureString("Root.BookPanel.IndicatorAnim"));
    // This method runs again after an orientation change, so the old handles must go or the list
    // would grow.
    m_BGPages.removeAll();
    // Background pages are numbered from 1 without gaps; the first missing one ends the search.
    for (int n = 1; n < 100; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "Root.BookPanel.BGPage%d", n);
        cGUIQEMovieNodeOwner page;
        page.Set(movie, Qe::PureString(name));
        if (!page.IsValid()) break;
        m_BGPages.add(page);
    }
}

// Needs the handles from both SetupNodes and SetupPages: the page nodes, the panel area and the
// shared clip area.
void cBookScreen::InitPages()
{
    for (int i = 0; i < Slots; ++i) {
        sBookPage& slot = m_Pages[i];
        // A pane's own clip area wins over the book's shared one.
        if (slot.text) slot.text->Init(slot.contentClip.IsValid() ? slot.contentClip : m_ClipArea, m_PanelArea);
        // Panes get a sliding animation only with the plain dial and only if their node is a
        // model. Otherwise the target stays unset, and the seeks elsewhere test for that.
        if (!m_UseQEA && slot.page.GetNode() && slot.page.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model) {
            Qe::SharedPointer<cGUIQEMovie> movie = slot.page.GetMovie();
            slot.animation.SetTarget(movie, static_cast<cGUIQEModelNode*>(slot.page.GetNode()));
        }
    }
}

void cBookScreen::OnPostInitialize()
{
    m_BookKeys.SetPriority(20);
    cDelayedActivationScreen::OnPostInitialize();
    SetupNodes();
    m_Scrolling = false;
    InitPages();
}

// Binds everything again in the order the steps depend on, with InitPages last because it reads
// the handles that the other two set.
void cBookScreen::OnOrientationChanged(int orientation)
{
    cDelayedActivationScreen::OnOrientationChanged(orientation);
    SetupNodes();
    SetupPages();
    InitPages();
}

void cBookScreen::Activate(int arg)
{
    cDelayedActivationScreen::Activate(arg);
    const Qe::PureString title = m_Info.m_TitleKey.Get();
    // A book without a title key hides the title instead of looking up an empty key.
    if (title.length() > 0)
        SetTitle(WOBMenuText(title), 0);
    else
        HideTitle(false);
    if (m_Indicator) m_Indicator->SetSize(m_Info.GetPageNum());
}

// Resets the panes, then lets the dial choose and show the first page, and finally sets up what
// depends on the page count: background, arrows, indicator and keyboard focus. The dial is not
// started for an empty book.
void cBookScreen::StartActivation()
{
    m_Internal[0] = m_Internal[1] = 0;
    if (!m_UseQEA) {
        // The panes slide between the panel model's right and left dummies.
        Qe::Matrix_float right = Qe::Matrix_float::identity;
        Qe::Matrix_float left = Qe::Matrix_float::identity;
        if (m_Panel.GetNode() && m_Panel.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model) {
            auto* model = static_cast<cGUIQEModelNode*>(m_Panel.GetNode());
            // Takes the named space's world matrix and subtracts the origin's translation, held in
            // elements 12 to 14: a dummy at x = 12 with dummy_list at x = 2 gives 10. Rotation is
            // left as it is. Without the space the output stays identity, and without the origin
            // the world position is used.
            auto relative = [&](const char* name, Qe::Matrix_float& out) {
                auto* space = dynamic_cast<Qe::Fp::Transformable*>(model->FindSpaceByName(Qe::PureString(name)));
                auto* origin = dynamic_cast<Qe::Fp::Transformable*>(model->FindSpaceByName(Qe::PureString("dummy_list")));
                if (!space) return;
                out = space->getWorldMatrix();
                if (origin) {
                    out.m[12] -= origin->getWorldMatrix().m[12];
                    out.m[13] -= origin->getWorldMatrix().m[13];
                    out.m[14] -= origin->getWorldMatrix().m[14];
                }
            };
            relative("dummy_list_right", right);
            relative("dummy_list_left", left);
        }
        for (sBookPage& slot : m_Pages) slot.animation.Init(right, left);
    }
    // Panes start hidden; ActivatePage shows those the dial asks for.
    for (sBookPage& slot : m_Pages) {
        if (slot.page.IsValid()) slot.page.Hide();
        if (!m_UseQEA && slot.animation.GetTarget().IsValid()) slot.animation.Seek(0);
    }
    const int pages = m_Info.GetPageNum();
    if (pages > 0 && m_Dial) {
        // After an orientation change the dial reopens on the page being read. This must come
        // before the next line, which forgets that page.
        m_Dial->SetStartOption(m_LastArg == OrientationPass ? m_Info.m_CurrentPage : -1);
        // With no current page, the dial's first SetActivePage is a change even for the same page,
        // so the header and picture are refreshed.
        m_Info.m_CurrentPage = -1;
        m_Dial->Activate();
    }
    const bool several = pages >= 2;
    for (cGUIQEMovieNodeOwner& page : m_BGPages) {
        if (several)
            page.Show();
        else
            page.Hide();
    }
    if (several)
        for (cButtonSetButton* arrow : {m_LeftArrow, m_RightArrow})
            if (arrow) arrow->Activate();
    if (m_Indicator) m_Indicator->SetSelected(-1);
    ActivateButtonLayer();
    if (cGameGUIQEAnim* anim = m_RootAnim.AsAnim(); anim && anim->GetAnimation()) {
        const int in = anim->GetAnimation()->findClipIndexByName("in");
        if (in >= 0) {
            anim->ActivateClip(in);
            anim->m_Playing = true;
        }
    }
    if (cGameGUIQEAnim* anim = m_IndicatorAnim.AsAnim(); anim && anim->GetAnimation()) {
        // Clip 0 stands for a book of several pages and clip 1 for a single page or none. The
        // animation jumps to the clip's end and stops, so only the final pose is seen.
        const int clip = pages > 1 ? 0 : 1;
        anim->ActivateClip(clip);
        anim->SetTo(anim->ClipEnd(clip));
        anim->m_Playing = false;
    }
    if (m_Selection.IsValid()) m_Selection.Hide();
    // Looked up after the dial has started, since the dial sets the current page and claims its
    // pane.
    const int slot = FindSlot(m_Info.m_CurrentPage);
    // A single page longer than its area also gets the book's key handler, because there is still
    // something to scroll.
    const bool scrollsAlone = pages == 1 && m_ScrollBar && slot >= 0 && m_Pages[slot].text &&
                              m_Pages[slot].text->IsScrollable();
    if ((several || scrollsAlone) && m_Dial) {
        if (m_NavigationLayout) m_NavigationLayout->SetFocused(m_Dial->GetNavNode());
        // Removed first so that a repeated activation does not register the handler twice.
        RemoveKeyboardEventHandler(&m_BookKeys);
        AddKeyboardEventHandler(&m_BookKeys, true);
    } else {
        AddKeyboardEventHandler(&m_KeyboardHandler, true);
    }
}

// Activation is over once the opening animation has stopped; a movie without one is ready at once.
bool cBookScreen::OnActivate(float)
{
    const cGameGUIQEAnim* anim = m_RootAnim.AsAnim();
    return !anim || !anim->m_Playing;
}

void cBookScreen::OnUpdate(float)
{
    // Follows the dial only during a scroll; OnScrollFinished sets the resting position.
    if (m_Scrolling && m_Indicator && m_Dial) m_Indicator->SetPosition(m_Dial->GetDialPosition(), m_Dial->m_TotalLength);
}

void cBookScreen::Deactivate(int arg)
{
    cDelayedActivationScreen::Deactivate(arg);
    if (cGameGUIQEAnim* anim = m_RootAnim.AsAnim(); anim && anim->GetAnimation()) {
        const int out = anim->GetAnimation()->findClipIndexByName("out");
        if (out >= 0) {
            anim->ActivateClip(out);
            anim->m_Playing = true;
        }
    }
    if (m_ComponentGroup && m_ComponentGroup->IsActive()) m_ComponentGroup->Deactivate();
}

// Holds back the base class until the closing animation has played out.
bool cBookScreen::OnDeactivate(float dt)
{
    const cGameGUIQEAnim* anim = m_RootAnim.AsAnim();
    if (anim && anim->m_Playing) return false;
    return cDelayedActivationScreen::OnDeactivate(dt);
}

void cBookScreen::Deactivated()
{
    RemoveKeyboardEventHandler(&m_BookKeys);
    if (m_Screen && m_Screen->GetMovie() && m_Screen->GetMovie()->IsShown())
        for (sBookPage& slot : m_Pages) {
            slot.used = false;
            // Undoes the hiding done while the book was open, so the movie's nodes are left
            // visible.
            if (slot.page.IsValid()) slot.page.Show();
        }
    m_ActiveCount = 0;
    cDelayedActivationScreen::Deactivated();
}

void cBookScreen::TriggerActivationEvent()
{
    cPinballOnEnterScreenWithParamEvent event(m_Screen ? m_Screen->GetName() : Qe::PureString(),
                                              m_Info.m_TitleKey.Get());
    event.Trigger();
}

// ---- pages ---------------------------------------------------------------------------------------

int cBookScreen::FindSlot(int page) const
{
    // Searches the pages now on a pane; any other page gives -1.
    for (int i = 0; i < m_ActiveCount; ++i)
        if (m_Active[i].page == page) return m_Active[i].slot;
    return -1;
}

// The pointer is to the pane's own handle, so use it at once: after the page is deactivated the
// same pane may show another page.
cGUIQEMovieNodeOwner* cBookScreen::GetPageNode(int page)
{
    const int slot = FindSlot(page);
    return slot >= 0 ? &m_Pages[slot].page : nullptr;
}

// Writes the text to show into out, which stays empty for a page outside the book.
void cBookScreen::ComposePageText(int page, Qe::Ucs2& out) const
{
    out.clear();
    if (page < 0 || page >= m_Info.GetPageNum()) return;
    const Qe::PureUcs2 text = WOBMenuText(m_Info.m_Pages[page].pageKey.Get());
    // An about book is recognised by ABOUT in its first page's key. Only its final page gets the
    // extra line; the other pages keep their plain text.
    const bool about = BookContains(m_Info.m_Pages[0].pageKey.Get(), "ABOUT");
    if (!about || page != m_Info.GetPageNum() - 1) {
        out = text;
        return;
    }
    // The version and the player's id (or "NOT_AVAILABLE") under the
    // about book's last page; surplus places in the line print nothing.
    u16 idBuffer[64];
    Qe::StaticUcs2 id(idBuffer, 64);
    Qe::Ucs2 idText;
    if (gKESTGameServer.IsSignedIn()) {
        getUserIDString(gKESTGameServer.GetUserID(), id);
        idText = id;
    } else {
        idText = WOBMenuText("NOT_AVAILABLE");
    }
    const Qe::String& version = PlatformLib::System::Get()->GetGameVersionCode();
    Qe::Ucs2 line;
    line.format(WOBMenuText("USER_ID"), Qe::PureString(version), Qe::PureUcs2(idText));
    // Joins the two parts with one blank line between them.
    out.format(Qe::PureUcs2(u"%n\n\n%n"), text, Qe::PureUcs2(line));
}

// Claims the first free pane for the page and fills it. A page that already has a pane is left
// alone, so the dial may ask repeatedly.
void cBookScreen::ActivatePage(int page)
{
    if (FindSlot(page) >= 0) return;
    int slot = -1;
    for (int i = 0; i < Slots && slot < 0; ++i)
        if (!m_Pages[i].used) slot = i;
    // With all panes taken the page is simply not shown; callers find out because FindSlot gives
    // -1 for it.
    if (slot < 0 || m_ActiveCount >= Slots) return;
    if (m_NoImageHolder && page != m_LastReportedPage) m_LastReportedPage = page;
    sBookPage& s = m_Pages[slot];
    // The used flag and the m_Active entry belong together: a flag without an entry would keep the
    // pane from being claimed again.
    s.used = true;
    m_Active[m_ActiveCount++] = sActivePage{page, slot};
    if (s.page.IsValid()) s.page.Show();
    if (s.text) {
        s.text->Activate();
        Qe::Ucs2 text;
        ComposePageText(page, text);
        s.text->SetText(Qe::PureUcs2(text), m_Info.m_HAlign, m_Info.m_VAlign);
    }
    if (m_MoveWholePage) {
        if (s.scrollBar) s.scrollBar->Activate();
        if (s.indicator) {
            s.indicator->SetSize(m_Info.GetPageNum());
            s.indicator->SetSelected(page);
            s.indicator->Activate();
        }
        if (s.header.AsText() && page >= 0 && page < m_Info.GetPageNum())
            s.header.SetScaleText(WOBMenuText(m_Info.m_Pages[page].chapterKey.Get()), -1.0f, 12.0f);
    } else if (s.header.IsValid()) {
        s.header.Hide();
    }
}

void cBookScreen::DeactivatePage(int page)
{
    for (int i = 0; i < m_ActiveCount; ++i)
        if (m_Active[i].page == page) {
            DeactivatePageByIndex(i);
            return;
        }
}

// Takes a position in m_Active, not a page or pane number. The pane is switched off and freed
// before its entry is removed.
void cBookScreen::DeactivatePageByIndex(int activeIndex)
{
    if (activeIndex < 0 || activeIndex >= m_ActiveCount) return;
    sBookPage& s = m_Pages[m_Active[activeIndex].slot];
    if (s.text) s.text->Deactivate();
    if (s.scrollBar) s.scrollBar->Deactivate();
    if (s.indicator) s.indicator->Deactivated();
    if (s.header.AsText()) s.header.SetScaleText(Qe::PureUcs2(), -1.0f, 12.0f);
    s.used = false;
    if (s.page.IsValid()) s.page.Hide();
    // Closes the gap and keeps the order: removing position 0 of pages 4, 5, 6 leaves 5, 6. Later
    // positions drop by one, so a loop that removes entries has to run backwards.
    for (int i = activeIndex; i + 1 < m_ActiveCount; ++i) m_Active[i] = m_Active[i + 1];
    --m_ActiveCount;
}

// The text border is set in world terms and does not follow the pane, so SeekPage and the model
// dial call this after each move.
void cBookScreen::ClipPage(int page)
{
    const int slot = FindSlot(page);
    if (slot < 0) return;
    sBookPage& s = m_Pages[slot];
    const cGUIQEMovieNodeOwner& clip = s.contentClip.IsValid() ? s.contentClip : m_ClipArea;
    if (s.textNode.AsText() && clip.IsValid()) s.textNode.SetWorldBorder(clip, 0);
}

// Poses a pane along its slide, where 0.5 is the centre. A pane without an animation is not moved
// but still has its text clipped again.
void cBookScreen::SeekPage(int page, float t)
{
    const int slot = FindSlot(page);
    if (slot < 0) return;
    sBookPage& s = m_Pages[slot];
    if (s.animation.GetTarget().IsValid()) s.animation.Seek(t);
    // The old world matrix is discarded before clipping, so the border is worked out for the new
    // pose.
    s.page.InvalidateWorldMatrix();
    ClipPage(page);
}

// True only when the page really changes, which the dials use to decide on the page-turn sound. A
// repeated call for the current page does nothing.
bool cBookScreen::SetActivePage(int page)
{
    if (page == m_Info.m_CurrentPage) return false;
    m_Info.m_CurrentPage = page;
    if (!m_MoveWholePage && m_Header && page >= 0 && page < m_Info.GetPageNum())
        m_Header->SetText(WOBMenuText(m_Info.m_Pages[page].chapterKey.Get()));
    OnSetActivePage(page);
    // During a scroll OnUpdate drives the indicator by position, so the selection is set only at
    // rest.
    if (!m_Scrolling && m_Indicator) m_Indicator->SetSelected(page);
    return true;
}

void cBookScreen::OnSetActivePage(int page)
{
    if (!m_ImageHolder || page < 0 || page >= m_Info.GetPageNum()) return;
    Qe::PureString name = m_Info.m_Pages[page].image.Get();
    char portrait[BookInfo::MaxKey + 8];
    const int orientation = GetOrientation();
    // Orientations 1 and 3 use a separate picture: story_01.qet becomes story_01_p.qet. The length
    // test keeps the cut of the 4-character extension from going negative.
    if (m_UseOrientationForImageName && (orientation == 1 || orientation == 3) && name.length() >= 4) {
        const int n = std::snprintf(portrait, sizeof portrait, "%.*s_p.qet", static_cast<int>(name.length() - 4),
                                    name.data());
        // Capped because snprintf reports the length it wanted, not what fitted. The name now
        // points into the local buffer, which lasts until ChangeTexture has copied the path.
        name = Qe::PureString(portrait, std::min<int>(n, static_cast<int>(sizeof portrait) - 1));
    }
    m_ImageHolder->ChangeTexture(m_Info.m_ImageFolder.Get(), name);
}

void cBookScreen::UnlinkScrollBar()
{
    if (m_ScrollBar) m_ScrollBar->SetTarget(nullptr);
}

// Settles the book on its current page: frees the other panes, centres the one left and gives it
// the shared scroll bar. The dial calls this before it trims its own visible list.
void cBookScreen::OnScrollFinished()
{
    m_Scrolling = false;
    // Backwards, since each removal moves the later entries down.
    for (int i = m_ActiveCount - 1; i >= 0; --i)
        if (m_Active[i].page != m_Info.m_CurrentPage) DeactivatePageByIndex(i);
    // Ends the slide exactly in the centre. The model-animation dial has already placed the page
    // itself.
    if (!m_UseQEA) SeekPage(m_Info.m_CurrentPage, 0.5f);
    const int slot = FindSlot(m_Info.m_CurrentPage);
    if (m_ScrollBar && slot >= 0 && m_Pages[slot].text) m_ScrollBar->SetTarget(m_Pages[slot].text->GetScrollBarTarget());
    // OnUpdate stops moving the indicator once the scrolling flag is off, so the final position is
    // set here.
    if (m_Indicator && m_Dial) m_Indicator->SetPosition(m_Dial->GetDialPosition(), m_Dial->m_TotalLength);
}

// ---- input ---------------------------------------------------------------------------------------

void cBookScreen::OnComponentEvent(int event, int id)
{
    // Arrow presses do nothing in a book of one page, or while there is no dial.
    if (event != 0 || m_Info.GetPageNum() <= 1 || !m_Dial) return;
    if (id == RightArrowId) m_Dial->Next();
    if (id == LeftArrowId) m_Dial->Prev();
}

void cBookScreen::ScrollSinglePage(int button)
{
    // Text scrolls only when exactly one page is on show and the dial is at rest; during a turn it
    // would be unclear which page is meant.
    if (m_Scrolling || m_ActiveCount != 1) return;
    sBookPage& s = m_Pages[m_Active[0].slot];
    if (!s.text) return;
    GUI::sButtonEventData scroll;
    // Sent as a held button whatever the real event was, so each call asks the text for continuous
    // scrolling.
    scroll.type = GUI::sButtonEventData::Held;
    scroll.button = button;
    s.text->OnButtonEvent(scroll);
}

// The result says whether the button is a page-turning one, not whether a page turned: in a
// single-page book the button is still used up.
bool cBookScreen::TurnPage(int button)
{
    const bool several = m_Info.GetPageNum() > 1 && m_Dial;
    if (button == BookTurnRightButton || button == 29) {
        if (several) m_Dial->Next();
        return true;
    }
    if (button == BookTurnLeftButton || button == 28) {
        if (several) m_Dial->Prev();
        return true;
    }
    return false;
}

bool cBookScreen::OnButtonEvent(GUI::sButtonEventData& event)
{
    const bool held = (event.type & 2) != 0;
    // With automatic navigation, buttons 4 and 7 are not used for scrolling here and end up
    // unhandled, leaving them to move the focus.
    if ((event.button == 4 || event.button == 7) && !m_UseAutoNav) {
        ScrollSinglePage(event.button);
        return true;
    }
    if (event.button == 31 || event.button == 30) {
        // Buttons 31 and 30 scroll like 4 and 7, and do so even with automatic navigation.
        ScrollSinglePage(event.button == 31 ? 4 : 7);
        return true;
    }
    // Holding a button down scrolls text but does not go on turning pages.
    if (held) return false;
    if (m_UseAutoNav && (event.button == BookTurnRightButton || event.button == BookTurnLeftButton)) return false;
    return TurnPage(event.button);
}

void cBookScreen::OnGestureEvent(GUI::sGestureData& gesture)
{
    // A gesture that something else has already used must not turn a page as well.
    if (gesture.flags & GUI::sGestureData::FlagConsumed) return;
    auto hits = [&](const cGUIQEMovieNodeOwner& area) {
        return area.IsVisible() &&
               area.IntersectSegmentMin(Qe::Point3_float(gesture.rayOrigin[0], gesture.rayOrigin[1], gesture.rayOrigin[2]),
                                        Qe::Vector3_float(gesture.rayDirection[0], gesture.rayDirection[1],
                                                          gesture.rayDirection[2])) < 1.5f;
    };
    if (!m_Dial) return;
    // Where the two areas overlap, the left one wins.
    if (hits(m_LeftArea))
        m_Dial->Prev();
    else if (hits(m_RightArea))
        m_Dial->Next();
}

// Two handlers can bring a key here, and which of them has focus decides how the button number is
// read: menu keys are translated to pad buttons, book keys are taken as they are.
bool cBookScreen::OnKeyEvent(GUI::sButtonEventData& event)
{
    if (m_KeyboardHandler.IsFocused()) {
        // Indexed by menu key: keys 0, 1, 2, 3 become buttons 6, 5, 7, 4, key 4 has no button and
        // is refused, and key 5 becomes button 0.
        static constexpr int Buttons[6] = {6, 5, 7, 4, -1, 0};
        if (event.button < 0 || event.button > 5 || Buttons[event.button] < 0) return false;
        GUI::sButtonEventData pad = event;
        pad.button = Buttons[event.button];
        PassButton(pad.button);
        return true;
    }
    if (!m_BookKeys.IsFocused()) return false;
    if (event.button == BookTurnRightButton || event.button == BookTurnLeftButton) {
        // A held key does not turn further pages but is still reported as handled.
        if (!(event.type & 2) && m_Info.GetPageNum() > 1) TurnPage(event.button);
        return true;
    }
    if (event.button == 4 || event.button == 7) {
        ScrollSinglePage(event.button);
        return true;
    }
    PassButton(event.button);
    return true;
}

// Keeps the selection marker and the navigation focus from showing together: the marker belongs to
// the book's own keys, the navigation focus to the menu's.
void cBookScreen::OnGainKeyboardFocus()
{
    // Focus changes while the screen is closed or closing are ignored, so nothing lights up on the
    // way out.
    if (!m_Screen || !m_Screen->m_Active || m_Screen->GetState() == GUI::cGUIScreen::StateDeactivating) return;
    if (m_BookKeys.IsFocused()) {
        if (m_NavigationLayout) m_NavigationLayout->SetFocused(nullptr);
        if (m_Selection.IsValid()) m_Selection.Show();
        return;
    }
    if (!m_KeyboardHandler.IsFocused()) {
        if (m_NavigationLayout) m_NavigationLayout->SetFocused(nullptr);
    } else if (m_UseAutoNav && m_NavigationLayout && m_FirstNode) {
        // Menu keys have focus: navigation starts from the node chosen in OnInitialize.
        m_NavigationLayout->SetFocused(m_FirstNode);
    }
    if (m_Selection.IsValid()) m_Selection.Hide();
}
