/*
 * Shows a place within a set of pages or a scroll range by posing nodes of a UI movie: a marker on
 * a track, a turning circle and a scroll bar thumb. SetupNodes binds the nodes by name, and the
 * setters then store their values and, while the component is active, move the marker. Values set
 * earlier are picked up by Activate. The bar and the circle play their clips in sequence through a
 * small state machine, which Update advances once the running clip has stopped.
 */
#include "WOB_GUI/Components/Indicators.h"

#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "qe/Animation.h"
#include "qe/HelperShapes.h"

#include <algorithm>
#include <cmath>

tAbstractClassRTI<cIndicatorInterface> cIndicatorInterface::s_ClassRTI("cIndicatorInterface");

namespace {

// The object is taken as a GUI::cGUIComponent and cast down unchecked, so the class registered
// here must really be C. The result points at the m_Interface member, not at the component.
template <class C>
void AddIndicatorInterface(tChildRTIClass& rti)
{
    rti.AddInterface(new cInterfaceDefinitionBase(&cIndicatorInterface::s_ClassRTI, [](cObjectPtr object) {
        C* component = static_cast<C*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
        return cObjectPtr(static_cast<void*>(static_cast<cIndicatorInterface*>(&component->m_Interface)),
                          &cIndicatorInterface::s_ClassRTI);
    }));
}

// With an unbound root the lookup is skipped and the handle gets a null node.
void Bind(const cGUIQEMovieNodeOwner& root, cGUIQEMovieNodeOwner& handle, const char* name)
{
    handle.Set(root.GetMovie(), root.IsValid() ? root.FindNodeByName(name) : nullptr);
}

// Clip `clip` from its start, once or looped.
void Play(const cGUIQEMovieNodeOwner& anim, int clip, bool loop)
{
    cGameGUIQEAnim* player = anim.AsAnim();
    // A clip number beyond the animation's clips is ignored and the player keeps what it was
    // doing.
    if (!player || !player->GetAnimation() || clip >= player->GetAnimation()->clips.count) return;
    player->ActivateClip(clip);
    player->m_Loop = loop;
    player->m_Playing = true;
}

// A missing player counts as not playing, so the state machines move on instead of waiting for a
// clip that cannot end.
bool Playing(const cGUIQEMovieNodeOwner& anim)
{
    const cGameGUIQEAnim* player = anim.AsAnim();
    return player && player->m_Playing;
}

// Clip `clip` stopped at `fraction` of its length.
void Pose(const cGUIQEMovieNodeOwner& anim, int clip, float fraction)
{
    cGameGUIQEAnim* player = anim.AsAnim();
    if (!player || !player->GetAnimation() || clip >= player->GetAnimation()->clips.count) return;
    player->ActivateClip(clip);
    player->m_Playing = false;
    // The fraction runs between the clip's own bounds: a clip from 2 to 4 at 0.25 is posed at 2.5.
    player->SetTo(player->ClipStart(clip) + fraction * (player->ClipEnd(clip) - player->ClipStart(clip)));
}

// A size animation holds a hundredth of a unit per frame at 30 frames a
// second.
void PoseSizeAnim(const cGUIQEMovieNodeOwner& anim, float size)
{
    cGameGUIQEAnim* player = anim.AsAnim();
    if (!player || !player->GetAnimation()) return;
    player->m_Playing = false;
    // A size of 3 is frame 300, which is 10 seconds into the animation.
    player->SetTo(size * 100.0f / 30.0f);
}

void SetOffset(const cGUIQEMovieNodeOwner& node, const Qe::Matrix_float& matrix)
{
    // The cast below is valid only for model nodes, so a node of another kind is left alone.
    if (!node.IsValid() || node.GetNode()->GetKind() != cGUIQEMovieNode::Kind_Model) return;
    auto* model = static_cast<cGUIQEModelNode*>(node.GetNode());
    model->SetOffsetMatrix(matrix);
    model->ValidateWorldMatrix();
}

bool MovieShown(const cGUIQEMovieNodeOwner& node)
{
    return node.GetMovie() && node.GetMovie()->IsShown();
}

} // namespace

tClassRTI<cIndicatorHandlerComponent> cIndicatorHandlerComponent::s_ClassRTI(
    "cIndicatorHandlerComponent", [](tChildRTIClass& rti) {
        rti.AddParent<cBasicGUIComponent>();
        AddIndicatorInterface<cIndicatorHandlerComponent>(rti);
    });

tClassRTI<cCircleIndicatorHandlerComponent> cCircleIndicatorHandlerComponent::s_ClassRTI(
    "cCircleIndicatorHandlerComponent", [](tChildRTIClass& rti) {
        rti.AddParent<cBasicGUIComponent>();
        AddIndicatorInterface<cCircleIndicatorHandlerComponent>(rti);
    });

tClassRTI<cMETROScrollBarComponent> cMETROScrollBarComponent::s_ClassRTI(
    "cMETROScrollBarComponent", [](tChildRTIClass& rti) { rti.AddParent<cGUIScrollBar>(); });

// ---- bar -------------------------------------------------------------------------------

cIndicatorHandlerComponent::cIndicatorHandlerComponent() : m_Interface(this) {}

cIndicatorHandlerComponent::cIndicatorHandlerComponent(GUI::cGUIComponentGroup* group,
                                                       const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                       const Qe::PureString& path, int id)
    : cBasicGUIComponent(group, movie, path, id), m_Interface(this)
{
}

void cIndicatorHandlerComponent::PostInitialize()
{
    m_BarState = Resting;
    SetupNodes();
}

void cIndicatorHandlerComponent::SetupNodes()
{
    Bind(m_Node, m_Area, "Area");
    Bind(m_Node, m_Indicator, "Indicator");
    Bind(m_Node, m_Anim, "Indicator.Anim");
    Bind(m_Node, m_SizeAnim, "Indicator.SizeAnim");
    if (m_Node.IsValid()) {
        // The bar starts hidden; Activate shows it if there are at least two pages.
        m_Node.Hide();
        m_Node.GetNode()->SetFlag(cGUIQEMovieNode::Flag_Detached, true);
    }
}

// A missing area gives a width of 0. SetPosition tests the cell width for that before it divides
// by it.
float cIndicatorHandlerComponent::TrackWidth() const
{
    const cGUIQERectangleAreaNode* area = m_Area.AsArea();
    return area ? area->GetWidth() : 0.0f;
}

void cIndicatorHandlerComponent::ShowRoot(bool shown)
{
    if (!m_Node.IsValid()) return;
    if (shown)
        m_Node.Show();
    else
        m_Node.Hide();
}

// x is measured from the middle of the track, so its left end is at minus half the width. The
// offset replaces the previous one and does not add to it.
void cIndicatorHandlerComponent::PlaceAt(float x)
{
    Qe::Matrix_float offset = Qe::Matrix_float::identity;
    offset[12] = x;
    SetOffset(m_Indicator, offset);
}

// The minimum width keeps the marker from shrinking away when many pages share the track.
void cIndicatorHandlerComponent::PoseSize(float width)
{
    PoseSizeAnim(m_SizeAnim, std::max(width, m_MinWidth));
}

// Puts the marker in the middle of the selected page's cell. On a track of width 10 with 4 pages a
// cell is 2.5, so page 1 lies at -5 + 3.75 = -1.25. Fewer than two pages return before the
// division, and a selection outside the pages hides the marker.
void cIndicatorHandlerComponent::Place()
{
    if (m_Pages < 2) return;
    if (m_Selected >= 0 && m_Selected < m_Pages)
        m_Indicator.Show();
    else
        m_Indicator.Hide();
    const float w = TrackWidth();
    const float cell = w / m_Pages;
    PlaceAt(-w / 2 + cell * (static_cast<float>(m_Selected) + 0.5f));
    PoseSize(cell);
}

void cIndicatorHandlerComponent::Activate()
{
    m_State |= StateActive;
    m_BarState = Resting;
    ShowRoot(m_Pages >= 2);
    if (m_Pages < 2) return;
    Place();
    // Clip 1 loops while the marker rests. Clip 2 plays when it leaves a page and clip 0 when it
    // arrives at one.
    Play(m_Anim, 1, true);
}

void cIndicatorHandlerComponent::SetSize(u8 pages)
{
    // While inactive the count is only stored, and Activate lays out the bar from it.
    if (!IsActive()) {
        m_Pages = pages;
        return;
    }
    if (pages == m_Pages) return;
    m_Pages = pages;
    ShowRoot(m_Pages >= 2);
    Place();
}

// Does not move the marker itself: it plays the leaving clip at the old place, and Update moves it
// afterwards. While the marker follows a drag the call changes nothing.
void cIndicatorHandlerComponent::SetSelected(s8 page)
{
    if (!IsActive()) {
        m_Selected = page;
        return;
    }
    if (m_BarState == Following || page == m_Selected) return;
    m_Selected = page;
    if (m_Pages <= 1) return;
    m_BarState = Leaving;
    // The marker may be hidden if the previous selection lay outside the pages.
    m_Indicator.Show();
    Play(m_Anim, 2, false);
}

// position / range gives the marker's centre along the track. Near an end the marker stops half a
// cell from the edge, and a partly played clip stands for the rest of the movement.
void cIndicatorHandlerComponent::SetPosition(float position, float range)
{
    // Nothing to show without pages, nor for a drag without a range.
    if (m_Pages < 2 || !(range > 0) || !std::isfinite(position)) return;
    if (m_BarState != Following) {
        // Stops a leaving or arriving clip that was cut off by the drag. The middle case below
        // starts clip 1 only on a stopped player and would otherwise let the old clip run on.
        if (cGameGUIQEAnim* player = m_Anim.AsAnim()) player->m_Playing = false;
    }
    m_BarState = Following;
    m_Indicator.Show();
    const float w = TrackWidth();
    const float cell = w / m_Pages;
    const float half = cell / 2;
    const float x = w * position / range;
    if (cell > 0 && x < half) {
        PlaceAt(-w / 2 + half);
        // On a track of width 10 with 2 pages the cell is 5 and half of it 2.5. At x 2.5 the
        // arriving clip is complete, at x 0 it stands at 0.5, and at -2.5 or less it is at its
        // start.
        Pose(m_Anim, 0, 1.0f - std::min((half - x) / cell, 1.0f));
    } else if (cell > 0 && x + half > w) {
        PlaceAt(w / 2 - half);
        // The mirror case plays the leaving clip: with the same numbers, x 10 overlaps the edge by
        // 2.5 and poses clip 2 at 0.5.
        Pose(m_Anim, 2, std::min((x + half - w) / cell, 1.0f));
    } else {
        PlaceAt(-w / 2 + x);
        cGameGUIQEAnim* player = m_Anim.AsAnim();
        // Only a stopped player is started, so the loop does not begin again on each call of the
        // drag. Pose stops the player, so coming back from an edge starts the loop.
        if (player && !player->m_Playing) Play(m_Anim, 1, true);
    }
    PoseSize(cell);
}

void cIndicatorHandlerComponent::Update(float)
{
    switch (m_BarState) {
    case Leaving:
        if (Playing(m_Anim)) break;
        m_BarState = Arriving;
        // The marker is moved between the two clips. Place reads m_Selected only now, so if
        // several pages were chosen during the leaving clip, it goes straight to the last one.
        Place();
        Play(m_Anim, 0, false);
        break;
    case Arriving:
        if (Playing(m_Anim)) break;
        Play(m_Anim, 1, true);
        m_BarState = Resting;
        break;
    default: break;
    }
}

void cIndicatorHandlerComponent::Deactivated()
{
    m_State &= ~StateActive;
    if (MovieShown(m_Node)) ShowRoot(false);
}

// ---- circle ------------------------------------------------------------------------------

cCircleIndicatorHandlerComponent::cCircleIndicatorHandlerComponent() : m_Interface(this) {}

cCircleIndicatorHandlerComponent::cCircleIndicatorHandlerComponent(GUI::cGUIComponentGroup* group,
                                                                   const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                                   const Qe::PureString& path, int id)
    : cBasicGUIComponent(group, movie, path, id), m_Interface(this)
{
}

void cCircleIndicatorHandlerComponent::PostInitialize()
{
    m_CircleState = ShowingPage;
    m_LoadingOn = false;
    SetupNodes();
}

void cCircleIndicatorHandlerComponent::SetupNodes()
{
    Bind(m_Node, m_Indicator, "Indicator");
    Bind(m_Node, m_IndicatorAnim, "Indicator.Anim");
    Bind(m_Node, m_Loading, "Loading");
    Bind(m_Node, m_LoadingAnim, "Loading.Anim");
}

// The angle is absolute, since the matrix replaces the earlier offset. For 90 degrees the first
// row becomes (0, -1), so what pointed right points down.
void cCircleIndicatorHandlerComponent::Rotate(float degrees)
{
    // Clockwise seen from the front: a negative turn about z.
    const float a = -degrees * 3.14159265f / 180.0f;
    Qe::Matrix_float rotation = Qe::Matrix_float::identity;
    rotation[0] = std::cos(a);
    rotation[1] = std::sin(a);
    rotation[4] = -std::sin(a);
    rotation[5] = std::cos(a);
    SetOffset(m_Indicator, rotation);
}

void cCircleIndicatorHandlerComponent::Place()
{
    m_Loading.Hide();
    if (m_Pages > 1 && m_Selected >= 0 && m_Selected < m_Pages) {
        m_Indicator.Show();
        if (cGameGUIQEAnim* player = m_IndicatorAnim.AsAnim()) {
            if (Qe::Fp::Animation* animation = player->GetAnimation()) {
                const float length = animation->framesPerSecond > 0 ? animation->length / animation->framesPerSecond : 0;
                player->m_Playing = false;
                // The animation is posed at one page's share of its duration: 60 frames at 30 a
                // second last 2 seconds, so 4 pages give 0.5. A frame rate of 0 gives a duration
                // of 0 instead of a division by zero.
                player->SetTo(length / m_Pages);
            }
        }
        // Page 1 of 4 is turned by 90 degrees. The test above guarantees at least two pages for
        // the division.
        Rotate(static_cast<float>(m_Selected) * 360.0f / m_Pages);
    } else {
        m_Indicator.Hide();
    }
}

void cCircleIndicatorHandlerComponent::Activate()
{
    m_State |= StateActive;
    // SetLoading starts only for an active component in ShowingPage or LoadingEnds, so both states
    // must be set before the call below.
    m_CircleState = ShowingPage;
    if (m_LoadingOn)
        SetLoading(true);
    else
        Place();
}

void cCircleIndicatorHandlerComponent::SetSize(u8 pages)
{
    // During loading the count is only stored; the Place at the end of loading uses it.
    // SetSelected works the same way.
    if (!IsActive() || m_CircleState != ShowingPage || pages == m_Pages) {
        m_Pages = pages;
        return;
    }
    m_Pages = pages;
    Place();
}

void cCircleIndicatorHandlerComponent::SetSelected(s8 page)
{
    if (!IsActive() || m_CircleState != ShowingPage || page == m_Selected) {
        m_Selected = page;
        return;
    }
    m_Selected = page;
    Place();
}

// The wish is kept even while inactive, and Activate acts on it. Repeating the current setting
// does not restart a clip.
void cCircleIndicatorHandlerComponent::SetLoading(bool on)
{
    m_LoadingOn = on;
    if (!IsActive()) return;
    // LoadingEnds is accepted as well, so loading that begins again during the closing clip starts
    // over at once.
    if (on && (m_CircleState == ShowingPage || m_CircleState == LoadingEnds)) {
        m_Indicator.Hide();
        m_Loading.Show();
        Play(m_LoadingAnim, 0, false);
        m_CircleState = LoadingStarts;
    } else if (!on && (m_CircleState == LoadingStarts || m_CircleState == Loading)) {
        Play(m_LoadingAnim, 2, false);
        m_CircleState = LoadingEnds;
    }
}

void cCircleIndicatorHandlerComponent::SetPosition(float position, float range)
{
    if (!IsActive() || m_CircleState != ShowingPage || !(range > 0) || !std::isfinite(position)) return;
    // The whole range is one full turn, so a quarter of it gives 90 degrees, the same angle Place
    // uses for page 1 of 4.
    Rotate(position / range * 360.0f);
}

// Clip 0 leads into the loop of clip 1, which runs until SetLoading(false) starts clip 2. After
// that the page marker returns with the values stored meanwhile.
void cCircleIndicatorHandlerComponent::Update(float)
{
    switch (m_CircleState) {
    case LoadingStarts:
        if (Playing(m_LoadingAnim)) break;
        Play(m_LoadingAnim, 1, true);
        m_CircleState = Loading;
        break;
    case LoadingEnds:
        if (Playing(m_LoadingAnim)) break;
        m_Loading.Hide();
        m_CircleState = ShowingPage;
        Place();
        break;
    default: break;
    }
}

// ---- scroll bar ---------------------------------------------------------------------------

void cMETROScrollBarComponent::SetupNodes()
{
    Bind(m_Node, m_BarNode, "Area");
    // Copied after the bind above, so that both handles refer to the same "Area" node.
    m_BarTouch = m_BarNode;
    Bind(m_Node, m_Thumb, "Indicator");
    Bind(m_Node, m_Anim, "Indicator.Anim");
    Bind(m_Node, m_SizeAnim, "Indicator.SizeAnim");
    m_Background.Invalidate();
}

void cMETROScrollBarComponent::Activate()
{
    m_State |= StateActive;
    m_DragState = 0;
    if (cGameGUIQEAnim* player = m_Anim.AsAnim()) player->InvertClip(2, 0);
    // Without an enabled target the bar starts with its thumb hidden and its touch node off.
    if (m_Target && m_Target->IsEnabled())
        Enable(false);
    else
        Disable(false);
}

void cMETROScrollBarComponent::SetTarget(cScrollableInterface* target)
{
    m_Target = target;
    // While inactive the target is only stored; Activate decides whether to enable the bar.
    if (!IsActive()) return;
    if (!m_Target && IsEnabledBar())
        Disable(false);
    else if (m_Target && m_Target->IsEnabled() && !IsEnabledBar())
        Enable(false);
}

void cMETROScrollBarComponent::Enable(bool)
{
    m_State |= s32{StateEnabled} | StateBusy;
    m_Thumb.Show();
    m_TouchNode.Activate();
    // Calls SetPosition directly, because SetScrollPos would skip a position close to the last one
    // and leave the thumb unplaced.
    if (m_Target) SetPosition(m_Target->GetScrollPos(), 1.0f);
}

void cMETROScrollBarComponent::Disable(bool)
{
    m_State &= ~StateEnabled;
    m_State |= StateBusy;
    m_Thumb.Hide();
    m_TouchNode.Deactivate();
}

void cMETROScrollBarComponent::SetScrollPos(float position)
{
    // Changes of up to 0.001 are dropped. The negated comparison also rejects a position that is
    // not a number, before it can reach m_LastPosition.
    if (!m_Target || !(std::fabs(position - m_LastPosition) > 0.001f)) return;
    m_LastPosition = position;
    SetPosition(position, 1.0f);
}

void cMETROScrollBarComponent::SetPosition(float position, float range)
{
    const cGUIQERectangleAreaNode* area = m_BarNode.AsArea();
    const Qe::Fp::Transformable_MaxRectangle* rect = area ? area->GetRectangle() : nullptr;
    if (!rect || !m_Target || !(range > 0) || !std::isfinite(position)) return;
    m_Thumb.Show();
    const float h = area->GetHeight();
    const float size = m_Target->GetScrollRangeSize();
    float t;
    if (size > 1) {
        // The thumb shrinks as the scroll range grows and is at most 5 units long: a bar of height
        // 4 with a range size of 2 gets a thumb of 2.
        t = std::min(h / size, 5.0f);
        m_ThumbLength = std::max(t, 0.5f);
        PoseSizeAnim(m_SizeAnim, m_ThumbLength);
    } else {
        // A range size of 1 or less hides the thumb that was shown above.
        m_Thumb.Hide();
        t = size;
        m_ThumbLength = t;
    }
    if (!std::isfinite(t)) return;
    Qe::Matrix_float offset = Qe::Matrix_float::identity;
    // Measured from the middle of the bar. With height 4 and a thumb of 2, position 0 puts the
    // centre at 1 and position 1 puts it at -1, so the thumb stays inside the bar.
    offset[13] = h / 2 - (h - t) * position / range - t / 2;
    Qe::Matrix_float world;
    Qe::multiply(&world, &rect->getWorldMatrix(), &offset);
    m_Thumb.SetWorldMatrix(world);
}

// Turns the touch height into a position over the thumb's travel, the bar height less the thumb.
// With height 4 and a thumb of 2, a y of 0.5 gives 1.5 / 2 = 0.75; touches beyond the travel are
// clamped. A thumb that fills the bar has no travel and gives 0.
float cMETROScrollBarComponent::GetTouchPosFromArea() const
{
    const cGUIQERectangleAreaNode* area = m_BarNode.AsArea();
    const float travel = (area ? area->GetHeight() : 0.0f) - m_ThumbLength;
    if (!(travel > 0)) return 0.0f;
    const float p = (m_TouchNode.m_Position.y + travel / 2) / travel;
    return std::clamp(p, 0.0f, 1.0f);
}

void cMETROScrollBarComponent::Update(float dt)
{
    cGUIScrollBar::Update(dt);
    // The bar counts as busy until its animation has stopped; without an animation the flag goes
    // at the first update.
    if (!Playing(m_Anim)) m_State &= ~StateBusy;
}

// Taps stop at once but the thumb stays visible. Deactivated hides it and clears the busy flag set
// here.
void cMETROScrollBarComponent::Deactivate()
{
    m_State &= ~StateActive;
    m_State |= StateBusy;
    m_TouchNode.Deactivate();
}

void cMETROScrollBarComponent::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateBusy);
    m_TouchNode.Deactivate();
    m_Thumb.Hide();
}
