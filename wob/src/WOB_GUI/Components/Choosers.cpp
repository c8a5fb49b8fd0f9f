/*
 * Menu rows that pick one value from a list, and a scrolling strip of texts that does the same.
 * The chooser base holds the options, the selected index and a state machine that Update advances
 * through delay, intro, idle, fades around a change, and outro. Buttons, clicks and gestures go
 * through Step to SetSelected, and derived classes implement SetOption, SetOptionAlpha and
 * SetOptionPos to show the choice beside the name, as a picture or below it. SetupNodes must bind
 * the required nodes before Activate has any effect. The strip lays its options end to end and
 * relies on its base class for scrolling.
 */
#include "WOB_GUI/Components/Choosers.h"

#include "WOB_GUI/Components/ButtonComponents.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/GUISFX.h"
#include "qe/Animation.h"
#include "qe/Config.h"
#include "qe/HelperShapes.h"
#include "shell/Applet.h"
#include "shell/StringTable.h"

#include <algorithm>
#include <cmath>

tAbstractClassRTI<cGUIChooserBase> cGUIChooserBase::s_ClassRTI("cGUIChooserBase", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicNavComponent>();
    AddAutoNavInterface<cGUIChooserBase>(rti);
});

tClassRTI<cGUIChooser> cGUIChooser::s_ClassRTI("cGUIChooser",
                                               [](tChildRTIClass& rti) { rti.AddParent<cGUIChooserBase>(); });

tClassRTI<cGUITextureChooser> cGUITextureChooser::s_ClassRTI(
    "cGUITextureChooser", [](tChildRTIClass& rti) { rti.AddParent<cGUIChooserBase>(); });

tClassRTI<cMETROChooser> cMETROChooser::s_ClassRTI("cMETROChooser",
                                                   [](tChildRTIClass& rti) { rti.AddParent<cGUIChooserBase>(); });

tClassRTI<cMETROTextSwitch> cMETROTextSwitch::s_ClassRTI(
    "cMETROTextSwitch", [](tChildRTIClass& rti) { rti.AddParent<cLinearSwitchBaseComponent>(); });

namespace {

constexpr float ChooserDisabledAlpha = 0.4f;
// Change per Update call, not per second: dt plays no part, so a fade from 1.0 to 0 takes about
// ten calls.
constexpr float ChooserFadeStep = 0.1f;
// Space between name and option, used across the line by the side-by-side choosers and down the
// box by cMETROChooser.
constexpr float ChooserGap = 0.05f;
constexpr float ChooserPictureWidth = 0.64f;

// Null unless the handle's node is a text node; the kind check is what makes the static_cast
// valid.
cGUIQETextNode* ChooserTextNode(const cGUIQEMovieNodeOwner& owner)
{
    cGUIQEMovieNode* node = owner.GetNode();
    if (!node || node->GetKind() != cGUIQEMovieNode::Kind_Text) return nullptr;
    return static_cast<cGUIQETextNode*>(node);
}

// The text's rectangle size, or 0 x 0.
void ChooserAreaSize(const cGUIQEMovieNodeOwner& owner, float& width, float& height)
{
    width = height = 0;
    const cGUIQETextNode* node = ChooserTextNode(owner);
    if (node && node->GetRectangle()) {
        width = node->GetRectangle()->width;
        height = node->GetRectangle()->length;
    }
}

// The laid-out extent of the node's text, 0 x 0 without one.
void ChooserTextExtent(const cGUIQEMovieNodeOwner& owner, float& width, float& height)
{
    width = height = 0;
    if (const cRenderableTextObject* text = owner.AsText()) {
        width = text->GetTextInfo().width;
        height = text->GetTextInfo().height;
    }
}

// Shrink-to-fit into `maxWidth` x `maxHeight`, left-aligned, vertically as
// the node says, starting at `size` (0: the node's).
void ChooserSetScaled(const cGUIQEMovieNodeOwner& owner, const Qe::PureUcs2& text, float size, float minSize)
{
    cGUIQETextNode* node = ChooserTextNode(owner);
    cRenderableTextObject* object = owner.AsText();
    if (!node || !object) return;
    // Callers pass -1 to mean the node's own start size.
    if (size <= 0) size = node->StartSize();
    Qe::PureUcs2 shown = text;
    u16 upper[256];
    Qe::StaticUcs2 buffer(upper, 256);
    if (node->m_ToUpperCase) {
        GUI::cGUITextCreator::MakeUpper(text, buffer);
        shown = buffer;
    }
    object->SetScaleText(shown, node->m_VAlign, 4, size, minSize, 1.0f, true, 0.0f);
}

// The text's box moved so its text starts `x` from the centre of the
// node's rectangle, `y` above where the rectangle puts it. The text keeps
// the place as its offset: the movie sets the world matrix of its texts
// again whenever their model moves (the rows' in and out clips), which
// put an unfocused row's value back over its name.
void ChooserPlaceText(const cGUIQEMovieNodeOwner& owner, float x, float y)
{
    cGUIQETextNode* node = ChooserTextNode(owner);
    cRenderableTextObject* object = owner.AsText();
    if (!node || !object || !node->GetRectangle()) return;
    // GetTextInfo().x is where the layout put the start of the text, so it is subtracted to get
    // the shift. With a start at -0.3 and a wanted x of -0.5 the offset is -0.2. The text must
    // therefore be laid out in its final size before it is placed.
    object->SetOffsetX(x - object->GetTextInfo().x);
    object->SetOffsetY(node->GetRectangle()->length / 2 + y);
    object->SetWorldMatrix(node->GetRectangle()->getWorldMatrix());
}

// Tells picture options from text options. The length test keeps the index below from going
// negative, and only ASCII capitals are folded, so "A.QET" matches too.
bool ChooserEndsWithQet(const Qe::PureUcs2& text)
{
    static const char suffix[] = ".qet";
    if (text.length() < 4) return false;
    for (int i = 0; i < 4; ++i) {
        u16 c = text[text.length() - 4 + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<u16>(c - 'A' + 'a');
        if (c != static_cast<u16>(suffix[i])) return false;
    }
    return true;
}

} // namespace

// ---- base ---------------------------------------------------------------------------------

cGUIChooserBase::cGUIChooserBase() : m_ButtonTarget(this), m_AutoNav(this)
{
    m_TouchNode.m_Component = this;
}

cGUIChooserBase::cGUIChooserBase(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                 const Qe::PureString& path, const sDescriptor& descriptor, int id, float delay)
    : tBasicNavComponent(group, movie, path, id),
      m_NextId(descriptor.nextButton),
      m_PrevId(descriptor.prevButton),
      m_AltNextId(descriptor.confirmDoesNotStep ? -1 : 0),
      m_Delay(delay),
      m_Selection(descriptor.selection),
      m_ButtonTarget(this),
      m_AutoNav(this)
{
    m_TouchNode.m_Component = this;
    // The touch buttons exist only when the movie has them now.
    if (m_Node.IsValid() && m_Node.FindNodeByName("NextButton")) {
        m_PrevButton = std::make_unique<GUI::cGUIAnimatedTouchButton>(movie, m_Node.FindNodeByName("PrevButton"),
                                                                      m_PrevId, false);
        m_NextButton = std::make_unique<GUI::cGUIAnimatedTouchButton>(movie, m_Node.FindNodeByName("NextButton"),
                                                                      m_NextId, false);
        m_PrevButton->SetTarget(&m_ButtonTarget);
        m_NextButton->SetTarget(&m_ButtonTarget);
    }
}

cGUIChooserBase::~cGUIChooserBase() = default;

bool cGUIChooserBase::RequireNode(cGUIQEMovieNodeOwner& handle, const char* name)
{
    return WOBRequireChild(m_Node, handle, name, "chooser", m_Refused);
}

void cGUIChooserBase::OptionalNode(cGUIQEMovieNodeOwner& handle, const char* name)
{
    WOBOptionalChild(m_Node, handle, name);
}

// SetupNodes is called here and not in the constructor because a derived override, such as the one
// that binds "Option", would not be reached while the base is being constructed.
void cGUIChooserBase::PostInitialize()
{
    m_Selected = -1;
    SetupNodes();
}

void cGUIChooserBase::SetupNodes()
{
    const bool name = RequireNode(m_Name, "Name");
    const bool anim = RequireNode(m_Anim, "Anim");
    // Activate returns at once while this is false, so a chooser lacking "Name" or "Anim" stays
    // hidden. Derived classes may only narrow it further with their own required nodes.
    m_Bound = name && anim;
    OptionalNode(m_Btn, "Btn");
    OptionalNode(m_Data, "Data");
    // The touch buttons were built with nodes looked up in the constructor; they are given the
    // nodes found now, along with the current movie.
    if (m_PrevButton) m_PrevButton->SetupNode(m_Node.GetMovie(), m_Node.FindNodeByName("PrevButton"));
    if (m_NextButton) m_NextButton->SetupNode(m_Node.GetMovie(), m_Node.FindNodeByName("NextButton"));
    if (m_Node.IsValid()) {
        m_Node.GetNode()->SetFlag(cGUIQEMovieNode::Flag_Detached, true);
        m_Node.Hide();
    }
}

void cGUIChooserBase::ShowSelf(bool shown)
{
    if (!m_Node.IsValid()) return;
    if (shown)
        m_Node.Show();
    else
        m_Node.Hide();
}

// Starts a clip by name and leaves the running one alone when the player, its animation or the
// clip does not exist.
void cGUIChooserBase::PlayClip(const char* name)
{
    cGameGUIQEAnim* player = m_Anim.AsAnim();
    if (!player || !player->GetAnimation()) return;
    const int clip = player->GetAnimation()->findClipIndexByName(name);
    if (clip < 0) return;
    player->ActivateClip(clip);
    player->m_Playing = true;
}

bool cGUIChooserBase::AnimPlaying() const
{
    const cGameGUIQEAnim* player = m_Anim.AsAnim();
    return player && player->m_Playing;
}

// Keeps at most MaxText characters of the key; the string table is asked with the shortened key,
// so a longer one is looked up by its first MaxText characters. An index of -1 marks the option as
// literal text.
void cGUIChooserBase::AddOption(const Qe::PureString& key, int data)
{
    sOption option;
    const int n = std::min(key.length(), MaxText);
    // The cast through u8 keeps bytes from 0x80 up positive where char is signed, so they are
    // stored as 0x80 to 0xFF.
    for (int i = 0; i < n; ++i) option.text[i] = static_cast<u8>(key.data()[i]);
    option.length = n;
    option.stringIndex = StringTable::sInstance.getIndex(Qe::PureString(key.data(), n));
    option.data = data;
    m_Options.add(option);
}

// Literal options return their stored text. Options found in the string table are turned back into
// a char key and looked up by that key on each call. An index outside the list, including the
// initial -1, gives the empty text.
Qe::PureUcs2 cGUIChooserBase::GetOptionName(int i) const
{
    if (i < 0 || i >= m_Options.count) return WOBMenuEmptyText();
    const sOption& option = m_Options[i];
    if (option.stringIndex == -1) return option.Text();
    char key[MaxText];
    for (int k = 0; k < option.length; ++k) key[k] = option.text[k] < 0x80 ? static_cast<char>(option.text[k]) : '?';
    // The key buffer has no terminating zero, so the length has to go with it.
    return WOBMenuText(Qe::PureString(key, option.length));
}

// Wraps an index that is out of range to the opposite end, whatever the distance: with three
// options, -1 becomes 2, and both 3 and 5 become 0. While the chooser is inactive, or still in its
// delay, intro or outro, only the index is stored, with no fade and no event.
void cGUIChooserBase::SetSelected(int index)
{
    const int count = m_Options.count;
    if (count <= 0) return;
    if (index < 0) index = count - 1;
    if (index >= count) index = 0;
    // The range test depends on the order of the state enum: the idle and fade states have to lie
    // between Idle and FadeIn.
    if (!IsActive() || m_ChooserState < Idle || m_ChooserState > FadeIn) {
        m_Selected = index;
        return;
    }
    // Compared after wrapping, so stepping a list with a single option neither fades nor sends an
    // event.
    if (index == m_Selected) return;
    // The old option shows at full strength and fades out first.
    SetOption();
    SetOptionAlpha(m_TargetAlpha);
    m_OptionAlpha = m_TargetAlpha;
    m_ChooserState = FadeOut;
    m_Selected = index;
    GenerateEvent(4);
}

// Picks the first option with this data value; duplicates further on are not reached, and an
// unknown value leaves the selection as it is.
void cGUIChooserBase::SetSelectedByData(int data)
{
    for (int i = 0; i < m_Options.count; ++i)
        if (m_Options[i].data == data) {
            SetSelected(i);
            return;
        }
}

// A selection callback, if given, receives the current index and the step and returns the new
// index; otherwise the step is added. Both results go through the wrapping in SetSelected.
void cGUIChooserBase::Step(int step)
{
    const int index = m_Selection ? m_Selection(m_Selected, step, this) : m_Selected + step;
    SetSelected(index);
}

void cGUIChooserBase::OnClicked(int id)
{
    WOBPlayMenuSound(gGUISFX.m_SettingsSwitch);
    if (id == m_NextId)
        Step(1);
    else if (id == m_PrevId)
        Step(-1);
}

// A key set on the chooser wins over the one in the movie's static text node. The cast gives null
// for a missing node as well as for another kind of text node, and both lead to the empty text.
Qe::PureUcs2 cGUIChooserBase::GetNameText() const
{
    if (!m_NameKey.isEmpty()) return WOBMenuText(m_NameKey);
    const cGUIQETextNode* node = ChooserTextNode(m_Name);
    if (const auto* fixed = dynamic_cast<const cGUIQEStaticTextNode*>(node)) return WOBMenuText(fixed->GetTextKey());
    return WOBMenuEmptyText();
}

void cGUIChooserBase::SetupNameText()
{
    if (m_Name.AsText()) m_Name.SetScaleText(GetNameText(), -1.0f, 12.0f);
}

Qe::PureUcs2 cGUIChooserBase::GetTooltip()
{
    return WOBComponentTooltip(m_TooltipKey, m_Data);
}

Qe::PureString cGUIChooserBase::GetDMDClip() const
{
    return WOBComponentDMDClip(m_Data);
}

bool cGUIChooserBase::CheckTouch(const GUI::sTouchEventData& event) const
{
    if (!m_Name.IsValid()) return false;
    return m_Name.IntersectSegmentMin(GUI::RayPoint(event.rayOrigin), GUI::RayVector(event.rayDirection)) < 1.5f;
}

// Returns true when the event is taken. The next test comes first, so if both directions share an
// id the chooser steps forward.
bool cGUIChooserBase::OnButtonEvent(GUI::sButtonEventData& event)
{
    const bool next = event.button == m_NextId || event.button == m_AltNextId;
    const bool prev = event.button == m_PrevId;
    // With this bit set nothing steps; the result only tells whether the button is one of the two
    // that mean next.
    if (event.type & 2) return next;
    if (next) {
        WOBPlayMenuSound(gGUISFX.m_SettingsSwitch);
        Step(1);
        return true;
    }
    if (prev) {
        WOBPlayMenuSound(gGUISFX.m_SettingsSwitch);
        Step(-1);
        return true;
    }
    return false;
}

// Passes the event on to the touch buttons and reports it as not handled, whatever they do with
// it.
bool cGUIChooserBase::OnTouchEvent(GUI::sTouchEventData& event)
{
    if (m_PrevButton) m_PrevButton->OnTouchEvent(event);
    if (m_NextButton) m_NextButton->OnTouchEvent(event);
    return false;
}

void cGUIChooserBase::OnGesture(GUI::sGestureData& gesture)
{
    if (m_PrevButton) m_PrevButton->OnGesture(gesture);
    if (m_NextButton) m_NextButton->OnGesture(gesture);
    // The touch buttons above see the gesture first; one they mark as consumed does not step the
    // chooser a second time.
    if (gesture.kind != 8 || (gesture.flags & GUI::sGestureData::FlagConsumed)) return;
    if (!m_TouchNode.IsTouchOver(-2)) return;
    gesture.flags |= GUI::sGestureData::FlagConsumed;
    // The cast drops the fraction: a dy of 1.7 steps by 1 and -1.7 by -1. Without a selection
    // callback, a dy of 3 from index 1 in a list of three asks for 4, which wraps to 0.
    Step(static_cast<int>(gesture.dy));
    WOBPlayMenuSound(gGUISFX.m_SettingsSwitch);
}

void cGUIChooserBase::OnFocusChange()
{
    if (m_Name.AsText()) m_Name.AnimateSelectionColor(IsFocused() ? 1.0f : 0.0f, false);
}

void cGUIChooserBase::OnFocused()
{
    if (IsFocused()) return;
    m_State |= StateFocused;
    // During the delay and the intro only the flag is set, since "select" would replace the
    // running "in" clip. Update plays "select" when the intro ends with the focus still set. The
    // event goes out in either case.
    if (m_ChooserState >= Idle) {
        PlayClip("select");
        OnFocusChange();
    }
    GenerateEvent(1);
}

void cGUIChooserBase::OnFocusLost()
{
    if (!IsFocused()) return;
    m_State &= ~StateFocused;
    if (m_ChooserState >= Idle) {
        PlayClip("default");
        OnFocusChange();
    }
}

void cGUIChooserBase::SetNameAlpha(float alpha)
{
    if (cRenderableTextObject* text = m_Name.AsText()) text->SetAlpha(alpha);
}

// Puts the "in" clip in place but does not run it; Update starts it once the delay has passed. A
// delay of -0.5 or less means no intro: the clip is moved to its end and the row shows at once.
// Without an "in" clip the counter stays 0 and the next Update moves on.
void cGUIChooserBase::Activate()
{
    if (!m_Bound) return;
    m_State |= StateActive;
    m_DelayCounter = 0;
    cGameGUIQEAnim* player = m_Anim.AsAnim();
    const int in = player && player->GetAnimation() ? player->GetAnimation()->findClipIndexByName("in") : -1;
    m_ChooserState = Waiting;
    // A valid index also proves that the player exists, since the lookup gives -1 without one.
    if (in >= 0) {
        player->ActivateClip(in);
        player->m_Playing = false;
        if (m_Delay > -0.5f) {
            m_DelayCounter = m_Delay;
            ShowSelf(false);
        } else {
            player->SetTo(player->ClipEnd(in));
            ShowSelf(true);
        }
    }
    if (m_Btn.IsValid()) m_Btn.Hide();
}

void cGUIChooserBase::Update(float dt)
{
    switch (m_ChooserState) {
    // Shared by the way in and the way out. Activate and Deactivate both enter this state with a
    // clip held still, and the active flag decides whether Intro or Outro follows.
    case Waiting:
        m_DelayCounter -= dt;
        if (m_DelayCounter > 0) break;
        ShowSelf(true);
        SetupNameText();
        if (m_Btn.IsValid()) m_Btn.Hide();
        if (cGameGUIQEAnim* player = m_Anim.AsAnim()) player->m_Playing = player->GetClip() >= 0;
        if (IsActive()) {
            m_ChooserState = Intro;
            // Only a selection that was never set falls back to the first option; one stored
            // before activation is kept.
            if (m_Selected == -1 && m_Options.count > 0) m_Selected = 0;
            // Taken from the enabled flag, not from m_TargetAlpha, because Enable and Disable
            // leave the alphas alone while the chooser is inactive.
            const float alpha = (m_State & StateEnabled) ? 1.0f : ChooserDisabledAlpha;
            SetOption();
            SetOptionPos();
            SetOptionAlpha(alpha);
            if (m_Name.AsText()) m_Name.AnimateSelectionColor(0.0f, false);
            m_OptionAlpha = m_TargetAlpha = alpha;
            SetNameAlpha(alpha);
        } else {
            m_ChooserState = Outro;
        }
        break;
    case Intro:
        if (AnimPlaying()) break;
        m_ChooserState = Idle;
        // Touch input opens only after the intro, so the row cannot be clicked or dragged while it
        // is still moving in.
        m_TouchNode.Activate();
        if (m_PrevButton) m_PrevButton->Activate();
        if (m_NextButton) m_NextButton->Activate();
        if (IsFocused()) {
            PlayClip("select");
            OnFocusChange();
        }
        break;
    case FadeOut:
        m_OptionAlpha -= ChooserFadeStep;
        if (m_OptionAlpha <= 0) {
            m_OptionAlpha = 0;
            m_ChooserState = FadeIn;
            // m_Selected already names the new option, so the text is swapped exactly when the
            // alpha is 0 and the jump is not seen.
            SetOption();
        }
        SetOptionAlpha(m_OptionAlpha);
        break;
    case FadeIn:
        m_OptionAlpha += ChooserFadeStep;
        // Stops at the target, which is 0.4 for a disabled chooser. If Disable lowers the target
        // during this fade, the next step lands on it directly.
        if (m_OptionAlpha >= m_TargetAlpha) {
            m_OptionAlpha = m_TargetAlpha;
            m_ChooserState = Idle;
        }
        SetOptionAlpha(m_OptionAlpha);
        break;
    case Outro:
        if (AnimPlaying()) break;
        m_ChooserState = Idle;
        // Ends the busy period that Deactivate began. The node stays visible here; Deactivated is
        // what hides it.
        m_State &= ~StateBusy;
        break;
    default: break;
    }
    if (m_PrevButton) m_PrevButton->Update(dt);
    if (m_NextButton) m_NextButton->Update(dt);
}

// Starts the way out, using the same delay as the way in. The chooser counts as busy until Update
// has finished the outro.
void cGUIChooserBase::Deactivate()
{
    m_State &= ~(s32{StateActive} | StateBusy | StateFocused);
    m_State |= StateBusy;
    // Runs after the focus flag is cleared, so the selection colour goes back to 0.
    OnFocusChange();
    cGameGUIQEAnim* player = m_Anim.AsAnim();
    if (player) player->m_Playing = false;
    m_DelayCounter = 0;
    const int out = player && player->GetAnimation() ? player->GetAnimation()->findClipIndexByName("out") : -1;
    m_ChooserState = Waiting;
    if (out >= 0) {
        player->ActivateClip(out);
        player->m_Playing = false;
        if (m_Delay > -0.5f) {
            m_DelayCounter = m_Delay;
        } else {
            player->SetTo(player->ClipEnd(out));
            // With the delay skipped the clip already stands at its end and is not playing, so the
            // next Update finishes the outro.
            m_ChooserState = Outro;
        }
    }
    m_TouchNode.Deactivate();
    if (m_PrevButton) m_PrevButton->Deactivate();
    if (m_NextButton) m_NextButton->Deactivate();
}

// Ends everything at once, without clip or delay. Going to Idle also keeps a later Update from
// continuing an outro that was cut short.
void cGUIChooserBase::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateBusy | StateFocused);
    m_ChooserState = Idle;
    m_TouchNode.Deactivate();
    if (m_PrevButton) m_PrevButton->Deactivate();
    if (m_NextButton) m_NextButton->Deactivate();
    ShowSelf(false);
}

// Dims the texts now if idle. During a fade only the target changes and the fade settles there by
// itself; while inactive only the flag changes and Update reads it when the row next comes in. The
// flag does not block stepping in this class.
void cGUIChooserBase::Disable()
{
    if (IsActive()) {
        if (m_ChooserState == Idle) {
            m_OptionAlpha = ChooserDisabledAlpha;
            SetOptionAlpha(m_OptionAlpha);
        }
        m_TargetAlpha = ChooserDisabledAlpha;
        SetNameAlpha(ChooserDisabledAlpha);
    }
    m_State &= ~StateEnabled;
}

void cGUIChooserBase::Enable()
{
    if (IsActive()) {
        if (m_ChooserState == Idle) {
            m_OptionAlpha = 1.0f;
            SetOptionAlpha(m_OptionAlpha);
        }
        m_TargetAlpha = 1.0f;
        SetNameAlpha(1.0f);
    }
    m_State |= StateEnabled;
}

// ---- text beside the name -------------------------------------------------------------------

void cGUIChooser::SetupNodes()
{
    cGUIChooserBase::SetupNodes();
    const bool option = RequireNode(m_Option, "Option");
    m_Bound = m_Bound && option;
}

void cGUIChooser::OnFocusChange()
{
    cGUIChooserBase::OnFocusChange();
    if (m_Option.AsText()) m_Option.AnimateSelectionColor(IsFocused() ? 1.0f : 0.0f, false);
}

// Lays out the option first and the pair afterwards, because MeasurePair reads the option's width
// from its current layout.
void cGUIChooser::SetOption()
{
    float width = 0, height = 0;
    ChooserAreaSize(m_Name, width, height);
    if (cRenderableTextObject* text = m_Option.AsText()) {
        const cGUIQETextNode* node = ChooserTextNode(m_Option);
        // The option may take three quarters of the line.
        Qe::PureUcs2 name = GetOptionName(m_Selected);
        ChooserSetScaled(m_Option, name, node->StartSize(), 12.0f);
        if (text->GetTextInfo().width > 0.75f * width) {
            // Two size units at a time, while the size stays above 12: in a name box 2.0 wide the
            // loop ends once the option is at most 1.5 wide.
            for (float size = node->StartSize() - 2; size > 12.0f && text->GetTextInfo().width > 0.75f * width;
                 size -= 2)
                ChooserSetScaled(m_Option, name, size, 12.0f);
        }
    }
    SetOptionPos();
}

void cGUIChooser::SetOptionAlpha(float alpha)
{
    if (cRenderableTextObject* text = m_Option.AsText()) text->SetAlpha(alpha);
}

// Places name and option as one block inside the name's rectangle, with x counted from its centre.
// For a width of 2.0, a name of 0.8 and an option of 0.5, the block is 1.35 wide; centred, the
// offset is 0.325, the name starts at -0.675 and the option at 0.175.
void cGUIChooser::SetOptionPos()
{
    sPair p;
    if (!MeasurePair(p)) return;
    if (p.nameWidth + p.optionWidth + ChooserGap > p.width) {
        // The name gets what the option leaves, in smaller sizes down to 16.
        const float room = p.width - p.optionWidth - 0.1f;
        for (float size = p.nameNode->StartSize(); size > 16.0f; size -= 2) {
            // Size and minimum are equal so that the layout cannot shrink the text on its own and
            // each pass measures exactly this size. Starting from 24 the sizes tried are 24, 22,
            // 20 and 18.
            ChooserSetScaled(m_Name, p.name, size, size);
            ChooserTextExtent(m_Name, p.nameWidth, p.nameHeight);
            if (p.nameWidth <= room + 0.01f && p.nameHeight <= p.height + 0.01f) break;
        }
    }
    float offset = 0;
    const float both = p.nameWidth + ChooserGap + p.optionWidth;
    // 2 centres the block and 5 moves it to the right edge; other alignments leave it at the left
    // edge.
    switch (p.nameNode->m_HAlign) {
    case 2: offset = (p.width - both) / 2; break;
    case 5: offset = p.width - both; break;
    default: break;
    }
    m_NameX = -p.width / 2 + offset;
    m_OptionX = m_NameX + p.nameWidth + ChooserGap;
    // Right-to-left languages swap the order within the same block: in the example above the
    // option starts at -0.675 and the name at -0.125, so the block still ends at 0.675.
    if (!gApplet.IsTextFromLeftToRight()) {
        m_OptionX = -p.width / 2 + offset;
        m_NameX = m_OptionX + p.optionWidth + ChooserGap;
    }
    PlaceTexts();
}

// Lays the name out again from its start size, so shrinking done for an earlier, wider option does
// not carry over. The option is only measured and must already have its text.
bool cGUIChooser::MeasurePair(sPair& pair)
{
    pair.nameNode = ChooserTextNode(m_Name);
    if (!pair.nameNode || !m_Name.AsText()) return false;
    ChooserAreaSize(m_Name, pair.width, pair.height);
    pair.name = GetNameText();
    ChooserSetScaled(m_Name, pair.name, pair.nameNode->StartSize(), 12.0f);
    ChooserTextExtent(m_Name, pair.nameWidth, pair.nameHeight);
    ChooserTextExtent(m_Option, pair.optionWidth, pair.optionHeight);
    return true;
}

void cGUIChooser::PlaceTexts()
{
    ChooserPlaceText(m_Name, m_NameX, 0);
    ChooserPlaceText(m_Option, m_OptionX, 0);
}

// ---- picture or text --------------------------------------------------------------------------

cGUITextureChooser::~cGUITextureChooser()
{
    // The plane has to let go of the texture before it is destroyed, or it would keep pointing at
    // a dead object. SetOption follows the same order.
    if (cGUIQEPlaneNode* plane = m_Btn.AsPlane()) plane->SetTexture(nullptr);
    m_Texture.Destroy();
}

// An option ending in ".qet" is loaded as a texture by that path, anything else is shown as text.
// The stored text is used directly, without a string table lookup. With no valid selection the
// text is empty and the text branch applies.
void cGUITextureChooser::SetOption()
{
    cGUIQEPlaneNode* plane = m_Btn.AsPlane();
    if (plane) plane->SetTexture(nullptr);
    m_Texture.Destroy();
    const Qe::PureUcs2 text = m_Selected >= 0 && m_Selected < m_Options.count ? m_Options[m_Selected].Text()
                                                                               : Qe::PureUcs2();
    if (ChooserEndsWithQet(text)) {
        // AddOption cuts options to MaxText characters, so the path fits. Characters outside ASCII
        // become underscores.
        char path[MaxText + 1];
        for (int i = 0; i < text.length(); ++i) path[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '_';
        m_Texture.Create(Qe::PureString(path, text.length()), true);
        if (plane) plane->SetTexture(&m_Texture);
        if (m_Btn.IsValid()) m_Btn.Show();
        m_ShowsText = false;
        // Empties the option text so that words from a previous option do not remain beside the
        // picture.
        if (m_Option.AsText()) m_Option.SetScaleText(Qe::PureUcs2(), -1.0f, 12.0f);
    } else {
        if (plane) plane->SetDefaultTexture(true);
        if (m_Btn.IsValid()) m_Btn.Hide();
        m_ShowsText = true;
        if (m_Option.AsText()) ChooserSetScaled(m_Option, text, -1.0f, 12.0f);
    }
    SetOptionPos();
}

void cGUITextureChooser::SetOptionAlpha(float alpha)
{
    // Pictures do not fade: they keep their strength and change when Update calls SetOption
    // between the two fades.
    if (m_ShowsText) cGUIChooser::SetOptionAlpha(alpha);
}

// Centres the pair whatever the name's alignment says. As the option is measured from its current
// layout, SetOption has to fill or empty the text first.
void cGUITextureChooser::SetOptionPos()
{
    cGUIQETextNode* nameNode = ChooserTextNode(m_Name);
    if (!nameNode || !m_Name.AsText()) return;
    float width = 0, height = 0;
    ChooserAreaSize(m_Name, width, height);
    ChooserSetScaled(m_Name, GetNameText(), nameNode->StartSize(), 12.0f);
    float nameWidth = 0, nameHeight = 0;
    ChooserTextExtent(m_Name, nameWidth, nameHeight);
    if (m_ShowsText) {
        float optionWidth = 0, optionHeight = 0;
        ChooserTextExtent(m_Option, optionWidth, optionHeight);
        m_NameX = -width / 2 + (width - (nameWidth + ChooserGap + optionWidth)) / 2;
        m_OptionX = m_NameX + nameWidth + ChooserGap;
        if (!gApplet.IsTextFromLeftToRight()) {
            m_OptionX = -width / 2 + (width - (nameWidth + ChooserGap + optionWidth)) / 2;
            m_NameX = m_OptionX + optionWidth + ChooserGap;
        }
    } else {
        // A 0.64-wide picture follows the name; the pair is centred.
        m_NameX = -width / 2 + (width - nameWidth - ChooserPictureWidth) / 2;
        // The picture is positioned by its middle, hence half its width. For a box 2.0 wide and a
        // name of 0.8, the name starts at -0.72 and the picture's centre is at 0.4, so it covers
        // 0.08 to 0.72.
        m_PictureX = m_NameX + nameWidth + ChooserPictureWidth / 2;
        if (cGUIQETextNode* node = ChooserTextNode(m_Name)) {
            if (Qe::Fp::Space* space = m_Btn.AsSpace())
                if (auto* transformable = dynamic_cast<Qe::Fp::Transformable*>(space)) {
                    Qe::Matrix_float matrix = node->GetRectangle()->getWorldMatrix();
                    // Moves the picture along the rectangle's own x axis, so it stays in line with
                    // the name when the row is rotated or scaled.
                    matrix.m[12] += matrix.m[0] * m_PictureX;
                    matrix.m[13] += matrix.m[1] * m_PictureX;
                    matrix.m[14] += matrix.m[2] * m_PictureX;
                    transformable->setWorldMatrix(matrix);
                }
        }
    }
    PlaceTexts();
}

// ---- stacked -----------------------------------------------------------------------------------

void cMETROChooser::SetOption()
{
    float width = 0, height = 0;
    ChooserAreaSize(m_Name, width, height);
    const Qe::PureUcs2 text = m_Selected >= 0 && m_Selected < m_Options.count ? m_Options[m_Selected].Text()
                                                                               : Qe::PureUcs2();
    if (cRenderableTextObject* object = m_Option.AsText()) {
        const cGUIQETextNode* node = ChooserTextNode(m_Option);
        ChooserSetScaled(m_Option, text, node->StartSize(), 12.0f);
        for (float size = node->StartSize() - 2; size > 12.0f && object->GetTextInfo().height > 0.66f * height;
             size -= 2)
            ChooserSetScaled(m_Option, text, size, 12.0f);
    }
    SetOptionPos();
}

void cMETROChooser::SetOptionPos()
{
    sPair p;
    if (!MeasurePair(p)) return;
    // If both lines do not fit, only the name shrinks further; the option keeps the size SetOption
    // gave it. The 0.1 leaves more than the plain gap between the lines.
    if (p.nameHeight + p.optionHeight + ChooserGap > p.height) {
        const float room = p.height - p.optionHeight - 0.1f;
        for (float size = p.nameNode->StartSize() - 2; size > 12.0f && p.nameHeight > room; size -= 2) {
            ChooserSetScaled(m_Name, p.name, size, 12.0f);
            ChooserTextExtent(m_Name, p.nameWidth, p.nameHeight);
        }
    }
    m_NameX = m_OptionX = -p.width / 2;
    m_OptionY = p.height / 2 - p.nameHeight - ChooserGap;
    ChooserPlaceText(m_Name, m_NameX, 0);
    // Subtracting half the height turns the position from the centre into a distance from the top.
    // With a height of 1.0 and a name 0.5 high, m_OptionY is -0.05 and the option is placed at
    // -0.55.
    ChooserPlaceText(m_Option, m_OptionX, m_OptionY - p.height / 2);
}

// ---- scrolling text switch -----------------------------------------------------------------------

void cMETROTextSwitch::SetupNodes()
{
    cLinearSwitchBaseComponent::SetupNodes();
    m_Axis = Axis_Horizontal;
    // The sample is never shown; InitOptions takes its font and start size to measure the options.
    m_Sample.Set(m_Node.GetMovie(), m_Node.IsValid() ? m_Node.FindNodeByName("Sample") : nullptr);
    if (m_Sample.IsValid()) m_Sample.Hide();
}

void cMETROTextSwitch::AddOption(const Qe::PureString& text, int data)
{
    sOption& option = m_Options.add();
    option.text = Qe::String(text);
    option.data = data;
}

int cMETROTextSwitch::GetUserData(int option) const
{
    return option >= 0 && option < m_Options.count ? m_Options[option].data : -1;
}

// -1 means the option is not visible or the index is out of range; visible options have 1.0 at the
// reference point and 0.5 elsewhere.
float cMETROTextSwitch::GetOptionAlpha(int option) const
{
    return option >= 0 && option < m_Alphas.count ? m_Alphas[option] : -1.0f;
}

void cMETROTextSwitch::InitOptions()
{
    const cGUIQERectangleAreaNode* area = m_Area.AsArea();
    const float height = area ? area->GetHeight() : 0.0f;
    const cGUIQETextNode* sample = ChooserTextNode(m_Sample);
    GUI::cGUIBasicFont* font = sample ? sample->GetFont() : nullptr;
    float x = 0;
    m_Alphas.removeAll();
    for (int i = 0; i < m_Options.count; ++i) {
        sOption& option = m_Options[i];
        const Qe::PureString text(option.text.data(), option.text.length());
        const bool key = StringTable::sInstance.getIndex(text) != -1;
        Qe::Ucs2 shown;
        if (key)
            shown = WOBMenuText(text);
        else
            shown.set(text.data(), text.length());
        float width = 0;
        if (font) {
            const GUI::cGUITextCreator::sTextInfo info = GUI::gGUI.GetTextCreator().GetTextInfo(
                shown, *font, static_cast<int>(sample->StartSize()), 1000.0f, height, 2, 4, 1.0f, true, 0.0f);
            width = info.width;
        }
        // The 0.3 is spacing around the text, and the whole width when there is no font to measure
        // with.
        option.width = width + 0.3f;
        // Mirrored, the strip runs from the visible width leftwards.
        option.centre = m_Mirrored ? m_AreaLength - x - option.width / 2 : x + option.width / 2;
        x += option.width;
        m_Alphas.add(-1.0f);
    }
    // The period after which the strip repeats; OnGesture wraps by it. Adding the area's length
    // puts a blank stretch of that size between the last option and the next first one.
    m_TotalLength = x + m_AreaLength;
    if (m_Options.count == 0) return;
    const float first = m_Options[0].centre;
    const float last = m_Options.last().centre;
    // Mirrored, the first option has the largest centre, so the limits are sorted instead of taken
    // in list order.
    m_MinTarget = m_MinDialPosition = std::min(first, last);
    m_MaxTarget = m_MaxDialPosition = std::max(first, last);
    m_FirstOption = 0;
    // The index is stored in an s8, so it is capped at 127 to keep it from overflowing.
    m_LastOption = static_cast<s8>(std::min(m_Options.count - 1, 127));
    // A valid start index wins each time. Without one, only the first activation moves the dial to
    // the first option; later ones keep the position it had.
    if (m_StartIndex >= 0 && m_StartIndex < m_Options.count) m_DialPosition = m_Options[m_StartIndex].centre;
    else if (m_FirstActivation) m_DialPosition = first;
    m_FirstActivation = false;
}

cDialSwitchBaseComponent::sOptionInfo cMETROTextSwitch::GetOptionInfo(int option) const
{
    sOptionInfo info;
    if (option < 0 || option >= m_Options.count) return info;
    info.centre = m_Options[option].centre;
    info.length = m_Options[option].width;
    return info;
}

void cMETROTextSwitch::SetupVisibleOption(sVisibleOption& option, float repeatOffset)
{
    if (option.option < 0 || option.option >= m_Options.count) return;
    option.centre = m_Options[option.option].centre + repeatOffset;
    option.length = m_Options[option.option].width;
}

void cMETROTextSwitch::DeactivateVisibleOption(int visibleIndex)
{
    if (visibleIndex < 0 || visibleIndex >= m_VisibleOptions.count) return;
    const int option = m_VisibleOptions[visibleIndex].option;
    if (option >= 0 && option < m_Alphas.count) m_Alphas[option] = -1.0f;
    // The reference is dropped together with its option, so OnGesture does not mistake a hidden
    // option for the current one.
    if (option == m_Reference) m_Reference = -1;
}

void cMETROTextSwitch::DeactivateVisibleOptions(bool)
{
    for (int i = 0; i < m_VisibleOptions.count; ++i) DeactivateVisibleOption(i);
}

void cMETROTextSwitch::UpdateVisibleOption(const sVisibleOption& option, float offset, float)
{
    if (option.option < 0 || option.option >= m_Alphas.count) return;
    // The offset is the option's distance from the reference point, repeats
    // of the strip included.
    const bool covers = offset >= -option.length / 2 && offset < option.length / 2;
    m_Alphas[option.option] = covers ? 1.0f : 0.5f;
    if (covers) m_Reference = option.option;
}

// Starts a scroll from the current dial position at zero speed. Requests made while the switch is
// not idle are ignored, not queued.
void cMETROTextSwitch::GoToIndex(int option)
{
    if (option < 0 || option >= m_Options.count || m_SwitchState != State_Idle) return;
    m_Scroller.m_Position = m_DialPosition;
    m_Scroller.m_Velocity = 0;
    // std::clamp needs its upper bound to be no smaller than the lower one, which std::max
    // ensures.
    m_Scroller.m_Target = std::clamp(m_Options[option].centre, m_MinTarget, std::max(m_MinTarget, m_MaxTarget));
    m_TargetOption = option;
    m_TargetSet = true;
    m_SwitchState = State_ButtonSwitching;
    OnScrollStarted();
}

void cMETROTextSwitch::OnGesture(GUI::sGestureData& gesture)
{
    if (gesture.kind != 1 && gesture.kind != 9) return;
    Qe::Vector2_float point;
    if (!m_TouchNode.CheckTouch(gesture, point)) return;
    for (int i = 0; i < m_VisibleOptions.count; ++i) {
        const sVisibleOption& visible = m_VisibleOptions[i];
        // The distance from the dial position is brought into half a period either side, so a
        // repeated copy is tested where it is seen. With a period of 4.5, an offset of 2.5 becomes
        // -2.0.
        float offset = visible.centre - m_DialPosition;
        if (m_TotalLength > 0) {
            while (offset >= m_TotalLength / 2) offset -= m_TotalLength;
            while (offset < -m_TotalLength / 2) offset += m_TotalLength;
        }
        if (point.x < offset - visible.length / 2 || point.x >= offset + visible.length / 2) continue;
        // A touch on the current option, or during a scroll, ends here without sound or movement.
        if (visible.option == m_Reference || m_SwitchState != State_Idle) return;
        if (const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder()) holder->PlaySFX(gGUISFX.m_Press);
        GoToIndex(visible.option);
        return;
    }
}

void cMETROTextSwitch::Activate()
{
    if (m_Node.IsValid()) m_Node.Show();
    cLinearSwitchBaseComponent::Activate();
}

void cMETROTextSwitch::Deactivated()
{
    cLinearSwitchBaseComponent::Deactivated();
    // Cleared so that the next activation starts without a current option until
    // UpdateVisibleOption finds one.
    m_Reference = -1;
    if (m_Node.IsValid()) m_Node.Hide();
}
