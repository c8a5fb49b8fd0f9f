/*
 * Turns a book's pages with a horizontal dial and cross-fades the chapter picture. InitOptions
 * lays one option per page along a strip; while the strip moves, SetupVisibleOption claims a pane
 * from the book, UpdateVisibleOption poses it and reports the centred page through SetActivePage,
 * and OnScrollFinished drops the panes around the current page. The second dial reuses that option
 * table but sets the time of a turning animation and hangs the panes on model spaces. The picture
 * holder works apart from the dials: ChangeTexture starts a change, and Update carries it through
 * fade-out, load and fade-in. The dials hold a plain pointer to the book, which SetBook must
 * supply before pages can show.
 */
#include "WOB_GUI/Screens/PSP2/BookPaneDialSwitch.h"

#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GraphicsLib.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/Screens/PSP2/BookScreen.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Animation.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/Model.h"
#include "qe/Print.h"
#include "qe/Space.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

tClassRTI<cBookPaneDialSwitch> cBookPaneDialSwitch::s_ClassRTI(
    "cBookPaneDialSwitch", [](tChildRTIClass& rti) { rti.AddParent<cDialSwitchBaseComponent>(); });

tClassRTI<cBookPaneQEADialSwitch> cBookPaneQEADialSwitch::s_ClassRTI(
    "cBookPaneQEADialSwitch", [](tChildRTIClass& rti) { rti.AddParent<cBookPaneDialSwitch>(); });

tClassRTI<cBookImageHolder> cBookImageHolder::s_ClassRTI(
    "cBookImageHolder", [](tChildRTIClass& rti) { rti.AddParent<cBasicGUIComponent>(); });

namespace {

constexpr float BookDialStepSpeed = 25.0f;
constexpr float BookDialMaxSpeed = 40.0f;
constexpr float BookDialAcceleration = 50.0f;
// Compared with the scroller's absolute velocity: at or below it, the plain dial changes page
// silently.
constexpr float BookDialTurnSoundSpeed = 15.0f;

// The clip's length in seconds, 0 for a clip the animation lacks.
float BookDialClipLength(const cGameGUIQEAnim& player, int clip)
{
    // The animation is dereferenced unchecked, so the player passed in must have one.
    if (clip < 0 || clip >= player.GetAnimation()->clips.count) return 0;
    return player.ClipEnd(clip) - player.ClipStart(clip);
}

} // namespace

// ---- plain dial ----------------------------------------------------------------------------------

cBookPaneDialSwitch::cBookPaneDialSwitch()
{
    Configure();
}

cBookPaneDialSwitch::cBookPaneDialSwitch(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                         const Qe::PureString& path, int id)
    : cDialSwitchBaseComponent(group, movie, path, id)
{
    Configure();
}

// Both constructors run this, so a dial behaves the same whichever way it was created.
void cBookPaneDialSwitch::Configure()
{
    m_Axis = Axis_Horizontal;
    m_SwitchSpeed = BookDialStepSpeed;
    m_Scroller.m_MaxSpeed = BookDialMaxSpeed;
    m_Scroller.m_Acceleration = BookDialAcceleration;
    m_Scroller.m_Deceleration = BookDialAcceleration;
}

// Page i is centred at i * width + width / 2: three pages of width 100 have centres 50, 150 and
// 250 on a strip 300 long. Without an area node the width is 0 and the centres coincide; the
// update methods test for a positive width before they divide by it.
void cBookPaneDialSwitch::InitOptions()
{
    m_Options.removeAll();
    const cGUIQERectangleAreaNode* area = m_Area.AsArea();
    const float width = area ? area->GetWidth() : 0.0f;
    const int pages = m_Book ? m_Book->GetInfo().GetPageNum() : 0;
    for (int i = 0; i < pages; ++i) {
        sOption& option = m_Options.add();
        option.centre = static_cast<float>(i) * width + width / 2;
        option.width = width;
        option.page = i;
    }
    m_TotalLength = static_cast<float>(pages) * width;
    m_StepTolerance = 1.5f * width;
    // An option index equals its page index here, so the start page can be used directly. The
    // default of -1, or a page beyond the end of a shorter book, falls back to page 0.
    const int start = m_StartOption >= 0 && m_StartOption < pages ? m_StartOption : 0;
    if (pages > 0) m_DialPosition = m_Options[start].centre;
    // The start option decides, not the base's first-activation rule.
    m_FirstActivation = false;
}

cDialSwitchBaseComponent::sOptionInfo cBookPaneDialSwitch::GetOptionInfo(int option) const
{
    sOptionInfo info;
    if (option < 0 || option >= m_Options.count) return info;
    info.centre = m_Options[option].centre;
    info.length = m_Options[option].width;
    return info;
}

// Goes through two tables, visible index to option and option to page. An index outside either one
// gives -1, which callers treat as no page.
int cBookPaneDialSwitch::PageOf(int visibleIndex) const
{
    if (visibleIndex < 0 || visibleIndex >= m_VisibleOptions.count) return -1;
    const int option = m_VisibleOptions[visibleIndex].option;
    return option >= 0 && option < m_Options.count ? m_Options[option].page : -1;
}

// repeatOffset shifts the centre for a repeat of the strip while the page number stays the same.
// The book ignores a page that already has a pane, so a repeated page does not take a second one.
void cBookPaneDialSwitch::SetupVisibleOption(sVisibleOption& option, float repeatOffset)
{
    if (option.option < 0 || option.option >= m_Options.count) return;
    const sOption& o = m_Options[option.option];
    option.centre = o.centre + repeatOffset;
    option.length = o.width;
    if (m_Book) m_Book->ActivatePage(o.page);
}

// The book finds its panes by page number, not by visible index, so the index is translated first.
void cBookPaneDialSwitch::DeactivateVisibleOption(int visibleIndex)
{
    const int page = PageOf(visibleIndex);
    if (m_Book && page >= 0) m_Book->DeactivatePage(page);
}

// Releases the book's panes but leaves the visible list as it is, which is why counting upwards
// works here.
void cBookPaneDialSwitch::DeactivateVisibleOptions(bool)
{
    for (int i = 0; i < m_VisibleOptions.count; ++i) DeactivateVisibleOption(i);
}

void cBookPaneDialSwitch::PageTurned(float speedThreshold)
{
    const float speed = m_Scroller.m_Velocity;
    // A threshold of 0 skips the speed test altogether, so even a dial at rest passes.
    if (std::fabs(speed) <= speedThreshold && speedThreshold > 0) return;
    // During a button switch every qualifying page change sounds. During a drag only the first one
    // does, because the flag is cleared below and set again by the next OnScrollStarted. A change
    // that is too slow returns above without using up the flag, so a faster one later in the same
    // drag can still sound.
    if (m_SwitchState != State_ButtonSwitching && !m_ScrollStarted) return;
    WOBPlayMenuSound(speed < 0 ? gGUISFX.m_PageTurn4 : gGUISFX.m_PageTurn4Back);
    m_ScrollStarted = false;
}

void cBookPaneDialSwitch::UpdateVisibleOption(const sVisibleOption& option, float offset, float dialPosition)
{
    if (!m_Book || option.option < 0 || option.option >= m_Options.count) return;
    const sOption& o = m_Options[option.option];
    const int orientation = m_Book->GetOrientationNow();
    const float f = orientation == 1 || orientation == 3 ? 0.75f : 0.65f;
    // Time 0.5 is the centred pose, the one the book seeks when scrolling ends. With f = 0.65, a
    // pane one width to the positive side gets 0.5 - 0.5 * 0.65 = 0.175 and one on the negative
    // side 0.825; orientations 1 and 3 spread wider, to 0.125 and 0.875.
    if (o.width > 0) m_Book->SeekPage(o.page, 0.5f - (offset / (2 * o.width)) * f);
    float d = std::fabs(dialPosition - option.centre);
    // Takes off one strip length for a dial that has run past the end: on a strip of 300, centre
    // 50 and dial 350 are 300 apart, which becomes 0, so the first page counts as centred.
    if (m_TotalLength > 0 && d >= m_TotalLength) d -= m_TotalLength;
    // The strict comparison means that neither neighbour claims the page when the dial stands
    // exactly between them. SetActivePage is true only when the page differs from the current one,
    // so staying on a page makes no sound.
    if (d < o.width / 2 && m_Book->SetActivePage(o.page)) PageTurned(BookDialTurnSoundSpeed);
}

// Lets go of the shared scroll bar while panes move; the book's OnScrollFinished links it to the
// new page's text. A single page has nowhere to turn to, so its bar stays linked.
void cBookPaneDialSwitch::OnScrollStarted()
{
    m_ScrollStarted = true;
    if (!m_Book) return;
    if (m_Book->GetInfo().GetPageNum() > 1) m_Book->UnlinkScrollBar();
    // While this is set, the book's OnUpdate moves the indicator with the dial and SetActivePage
    // leaves the indicator's selection alone.
    m_Book->m_Scrolling = true;
}

// The book trims its panes first, then the visible list is cut to match. Without a book only the
// scrolling flag and the switch state are reset.
void cBookPaneDialSwitch::OnScrollFinished()
{
    m_Scrolling = false;
    if (m_Book) {
        m_Book->OnScrollFinished();
        const int current = m_Book->GetInfo().m_CurrentPage;
        // Runs backwards because each removal shifts the entries behind it.
        for (int i = m_VisibleOptions.count - 1; i >= 0; --i)
            if (PageOf(i) != current) RemoveVisibleOptions(i, 1);
    }
    m_SwitchState = State_Idle;
}

void cBookPaneDialSwitch::OnDialPositionChanged()
{
    // A lone page is pinned to its centre, so dragging cannot move it away.
    if (m_Options.count == 1) m_DialPosition = m_Options[0].centre;
    DefaultOnDialPositionChanged();
}

// ---- model-animation dial ------------------------------------------------------------------------

cBookPaneQEADialSwitch::cBookPaneQEADialSwitch()
{
    m_TouchNode.m_Mirror = true;
}

cBookPaneQEADialSwitch::cBookPaneQEADialSwitch(GUI::cGUIComponentGroup* group,
                                               const Qe::SharedPointer<cGUIQEMovie>& movie,
                                               const Qe::PureString& path, int id)
    : cBookPaneDialSwitch(group, movie, path, id)
{
    // A drag moves this dial the other way round.
    m_TouchNode.m_Mirror = true;
}

void cBookPaneQEADialSwitch::SetupNodes()
{
    cBookPaneDialSwitch::SetupNodes();
    m_DialAnim.Set(m_Node.GetMovie(), m_Node.IsValid() ? m_Node.FindNodeByName("Anim") : nullptr);
}

// Gathers the page spaces and colour materials again on each activation, since the space list
// holds borrowed pointers into the model and must match the nodes now bound.
void cBookPaneQEADialSwitch::Activate()
{
    m_PageSpaces.removeAll();
    m_ColorMaterials.removeAll();
    cGUIQEMovieNode* node = m_Node.GetNode();
    // The dial's node may be a group inside the model; the spaces then belong to its parent.
    if (node && node->GetKind() == cGUIQEMovieNode::Kind_Group) node = node->GetParent();
    if (node && node->GetKind() == cGUIQEMovieNode::Kind_Model) {
        auto* model = static_cast<cGUIQEModelNode*>(node);
        // Names run from dummy_info_page01 without gaps: the first missing number ends the list,
        // so entry i is always number i + 1.
        for (int n = 1; n < 100; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "dummy_info_page%02d", n);
            Qe::Fp::Space* space = model->FindSpaceByName(Qe::PureString(name));
            if (!space) break;
            m_PageSpaces.add(space);
        }
    }
    for (int n = 1; n < 100 && m_Node.IsValid(); ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "ColorMat%02d", n);
        cGUIQEMovieNode* material = m_Node.FindNodeByName(Qe::PureString(name));
        if (!material) break;
        m_ColorMaterials.add().Set(m_Node.GetMovie(), material);
    }
    // Comes last so that both lists are filled before the base activation brings up options that
    // use them.
    cBookPaneDialSwitch::Activate();
}

void cBookPaneQEADialSwitch::SetColors(int page)
{
    if (m_ColorMaterials.count == 0) return;
    const auto* holder = dynamic_cast<const cWOBGUIParamHolder*>(GUI::gGUI.GetParamHolder());
    if (!holder) return;
    const Qe::DynamicArray<s32>& colours = holder->GetColors();
    // The cycle is no longer than the book: with 5 colours and 3 pages n is 3, so page 2 gives
    // material 0 entry 2 and material 1 entry 0.
    const int n = std::min(colours.count, m_Options.count);
    // An empty colour list colours nothing.
    if (n <= 0) return;
    for (int i = 0; i < m_ColorMaterials.count; ++i) {
        // The second remainder handles a page of -1, which PageOf returns for an empty visible
        // list: with n = 4, -1 % 4 is -1 in C++, and adding 4 makes it entry 3.
        const int entry = ((page + i) % n + n) % n;
        auto* material = dynamic_cast<Qe::EffectMaterial*>(m_ColorMaterials[i].AsMaterial(0));
        if (!material) continue;
        const int at = material->findParameterIndexByName("color");
        if (at < 0) continue;
        const Qe::Tuple3_float rgb = cGUIQETextNode::ColorOf(colours[entry]);
        material->parameters[at].setFloatValue(0, rgb.x);
        material->parameters[at].setFloatValue(1, rgb.y);
        material->parameters[at].setFloatValue(2, rgb.z);
        material->hashDirty = 1;
    }
}

void cBookPaneQEADialSwitch::PlacePage(int page, int i)
{
    cGUIQEMovieNodeOwner* node = m_Book ? m_Book->GetPageNode(page) : nullptr;
    if (!node || !node->IsValid()) return;
    // A model without page spaces (or fewer than the visible pages) hides
    // the pages that have none.
    if (i >= m_PageSpaces.count || node->GetNode()->GetKind() != cGUIQEMovieNode::Kind_Model) {
        node->Hide();
        return;
    }
    auto* model = static_cast<cGUIQEModelNode*>(node->GetNode());
    model->SetPositionSpace(m_PageSpaces[i]);
    // An identity offset puts the pane exactly on its space. The world matrix is then brought up
    // to date before ClipPage sets the text border from it.
    model->SetOffsetMatrix(Qe::Matrix_float::identity);
    model->ValidateWorldMatrix();
    // Priorities run 0, -10, -20 for visible places 0, 1, 2.
    node->SetRenderPriority(-10 * i);
    node->Show();
    m_Book->ClipPage(page);
}

// Ignores both passed positions and measures from m_DialPosition, because the panes are not slid
// one by one: the centred option alone drives the shared animation and places all visible pages.
void cBookPaneQEADialSwitch::UpdateVisibleOption(const sVisibleOption& option, float, float)
{
    if (!m_Book || option.option < 0 || option.option >= m_Options.count) return;
    const sOption& o = m_Options[option.option];
    // The distance is wrapped to the nearer way round the strip. On a strip of 300, centre 50 and
    // dial 310 give -260, which becomes 40, so with pages 100 wide the first page is the centred
    // one.
    float d = option.centre - m_DialPosition;
    if (m_TotalLength > 0) {
        while (d > m_TotalLength / 2) d -= m_TotalLength;
        while (d < -m_TotalLength / 2) d += m_TotalLength;
    }
    if (std::fabs(d) > o.width / 2) return;
    if (m_Book->SetActivePage(o.page)) PageTurned(0.0f);
    if (cGameGUIQEAnim* player = WOBClipPlayer(m_DialAnim); player && o.width > 0) {
        // x runs from -0.5 to 0.5. Positive values play into clip 1 and the others into clip 0,
        // both scaled by clip 0's length: at x = 0.25 and a length of 2 seconds the animation
        // stands 0.5 seconds into clip 1. An animation with a single clip uses clip 0 for both
        // directions.
        const float x = d / o.width;
        const float length0 = BookDialClipLength(*player, 0);
        // The time is set by hand from the dial, so the player must not advance it as well.
        player->m_Playing = false;
        if (x > 0 && player->GetAnimation()->clips.count > 1)
            player->SetTo(player->ClipStart(1) + x * length0);
        else
            player->SetTo(player->ClipStart(0) + std::fabs(x) * length0);
    }
    // The position in the visible list picks the page space. Pages for which the book had no free
    // pane are skipped.
    for (int i = 0; i < m_VisibleOptions.count; ++i) {
        const int page = PageOf(i);
        if (page >= 0 && m_Book->FindSlot(page) >= 0) PlacePage(page, i);
    }
    SetColors(PageOf(0));
}

// Rewinds the turning animation and moves the current page to the first space in the same step, so
// the page stays in view when the animation returns to its start. The base call then drops the
// other pages.
void cBookPaneQEADialSwitch::OnScrollFinished()
{
    if (cGameGUIQEAnim* player = WOBClipPlayer(m_DialAnim)) {
        player->m_Playing = false;
        player->SetTo(0);
    }
    if (m_Book) {
        const int current = m_Book->GetInfo().m_CurrentPage;
        if (cGUIQEMovieNodeOwner* node = m_Book->GetPageNode(current)) node->RestoreRenderPriority();
        PlacePage(current, 0);
        SetColors(current);
    }
    cBookPaneDialSwitch::OnScrollFinished();
}

// ---- image holder --------------------------------------------------------------------------------

cBookImageHolder::cBookImageHolder(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                   const Qe::PureString& path, int id)
    : cBasicGUIComponent(group, movie, path, id)
{
}

// The plane holds a pointer to m_Shown, so it has to let go before the texture is destroyed.
cBookImageHolder::~cBookImageHolder()
{
    if (cGUIQEPlaneNode* plane = m_Panel.AsPlane()) plane->SetTexture(nullptr);
    m_Shown.Destroy();
    m_Loading.Destroy();
}

void cBookImageHolder::SetupNodes()
{
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Node.GetMovie();
    m_Window.Set(movie, Qe::PureString("Root.Window"));
    m_WindowAnim.Set(movie, Qe::PureString("Root.WindowAnim"));
    m_Anim.Set(movie, Qe::PureString("Root.Window.Anim"));
    m_Panel.Set(movie, Qe::PureString("Root.Window.Panel"));
    m_ViewPanel.Set(movie, Qe::PureString("Root.Window.ViewPanel"));
}

void cBookImageHolder::PostInitialize()
{
    m_ImageState = Idle;
    SetupNodes();
}

// A negative clip, as from a failed name lookup, leaves the animation as it was.
void cBookImageHolder::Play(cGUIQEMovieNodeOwner& anim, int clip)
{
    cGameGUIQEAnim* player = anim.AsAnim();
    if (!player || !player->GetAnimation() || clip < 0) return;
    player->ActivateClip(clip);
    player->m_Playing = true;
}

bool cBookImageHolder::Playing(const cGUIQEMovieNodeOwner& anim) const
{
    const cGameGUIQEAnim* player = anim.AsAnim();
    return player && player->m_Playing;
}

void cBookImageHolder::Activate()
{
    m_State |= StateActive;
    // Forgetting the path makes the next ChangeTexture load its picture even if it is the one
    // shown last time.
    m_PathLength = 0;
    Play(m_WindowAnim, 0);
    m_ImageState = FadingIn;
    if (cGUIQEPlaneNode* plane = m_Panel.AsPlane()) plane->SetDefaultTexture(true);
    const cGameGUIQEAnim* anim = m_Anim.AsAnim();
    if (anim && anim->GetAnimation()) Play(m_Anim, anim->GetAnimation()->findClipIndexByName("in"));
    if (m_ViewPanel.IsValid()) m_ViewPanel.Hide();
}

void cBookImageHolder::ChangeTexture(Qe::PureString folder, Qe::PureString name)
{
    char path[MaxPath];
    Qe::StaticString out(path, MaxPath);
    out.format("%n%n", folder, name);
    const Qe::PureString next(out.data(), out.length());
    // Compares with the last requested path, not with what is on the panel, so repeating a request
    // in mid-fade does not restart it.
    if (next == GetPath()) return;
    m_PathLength = out.length();
    // Copied without a terminator; GetPath relies on m_PathLength.
    std::copy(out.data(), out.data() + out.length(), m_Path);
    // A newer request replaces one still loading. m_Shown is left alone because the panel goes on
    // drawing it until the fade-out ends.
    m_Loading.Destroy();
    m_Loading.Create(next, true);
    // Loaded while the menus run: published to the display's bitmap
    // manager now, or it would wait (black) for the next flow change.
    Qe::bitmapRepository.updateBitmapManagers();
    m_Loading.Upload();
    m_ImageState = FadingOut;
    const cGameGUIQEAnim* anim = m_Anim.AsAnim();
    if (anim && anim->GetAnimation()) Play(m_Anim, anim->GetAnimation()->findClipIndexByName("out"));
}

void cBookImageHolder::Update(float)
{
    if (Playing(m_WindowAnim))
        m_State |= StateBusy;
    else
        m_State &= ~StateBusy;
    switch (m_ImageState) {
    case FadingOut:
        // A missing animation counts as not playing, so the picture is then swapped without a
        // fade.
        if (Playing(m_Anim)) break;
        // The panel falls back to its default texture before m_Shown goes, as it must not point at
        // a destroyed texture.
        if (cGUIQEPlaneNode* plane = m_Panel.AsPlane()) {
            plane->SetTexture(nullptr);
            plane->SetDefaultTexture(true);
        }
        m_Shown.Destroy();
        m_ImageState = Loading;
        [[fallthrough]];
    case Loading:
        // Stays in this state, checked again at each update, until the texture is ready.
        if (!m_Loading.IsLoaded()) break;
        m_Shown.Create(m_Loading);
        m_Shown.Upload();
        if (cGUIQEPlaneNode* plane = m_Panel.AsPlane()) plane->SetTexture(&m_Shown);
        m_ImageState = FadingIn;
        if (const cGameGUIQEAnim* anim = m_Anim.AsAnim(); anim && anim->GetAnimation())
            Play(m_Anim, anim->GetAnimation()->findClipIndexByName("in"));
        break;
    case FadingIn:
        if (!Playing(m_Anim)) m_ImageState = Idle;
        break;
    default: break;
    }
}

void cBookImageHolder::Deactivate()
{
    m_State &= ~StateActive;
    // Marks the holder busy while window clip 1 plays; Update clears the flag once that clip has
    // stopped.
    m_State |= StateBusy;
    Play(m_WindowAnim, 1);
}

void cBookImageHolder::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateBusy);
    if (m_Node.GetMovie() && m_Node.GetMovie()->IsShown())
        if (cGUIQEPlaneNode* plane = m_Panel.AsPlane()) {
            plane->SetTexture(nullptr);
            plane->SetDefaultTexture(true);
        }
    m_Shown.Destroy();
    m_Loading.Destroy();
    m_PathLength = 0;
}
