/*
 * Test pages of the operator menu for sounds, dot-matrix animations, flashers and lamps. Each
 * tester takes the focus, holds a list of what it can test and a position in it, steps that
 * position with Left and Right, and acts on the item at Enter. TesterParts carries what they
 * share: tags, page layout, and the way back, which resets the lamps and returns the focus to the
 * parent. The lamp and flasher testers reach the lamps through the table's AllLightController and
 * also tell the table's logic what they do by signals.
 */
#include "CTessel/RGX/OperatorMenu/GUITesters.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/OperatorMenu/GUIDisplay.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/RGXLight.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixMovie.h"
#include "qe/Print.h"

unsigned GUIFlasherTester::SignalactivatedFlasherIdxIndex = 0;
unsigned GUIFlasherTester::SignalleaveIndex = 0;
unsigned GUILightTester::SignalleaveIndex = 0;
unsigned GUILightTester::Signalapply_prgIndex = 0;
unsigned GUILightTester::Signalselected_lightIndex = 0;

namespace {

using TesterLine = Qe::StaticUcs2;

// What every tester shares: its tag, its way back and its page.
struct TesterParts {
    // Holds just a reference to the tester, so the methods make one on the spot for the length of
    // a call.
    explicit TesterParts(GUIElement& self) : self(self) {}
    GUIElement& self;

    AllLightController* lamps() const {
        // Null when the engine has no table, which callers have to test for.
        TSTable* table = TSTable::Of(self.GetEngine());
        return table ? &table->m_LightController : nullptr;
    }

    // The parent's selected index in two digits (not after the parent's tag).
    TSUcs2 tag() const {
        u16 buffer[8];
        TesterLine text(buffer, int(std::size(buffer)));
        // Selected index 4 gives "04", a tester without a parent "00".
        text.format(Qe::PureString("%n"), Qe::fs32(2, Qe::AlignZeroFill, self.m_Parent ? self.m_Parent->GetAct() : 0));
        TSUcs2 out;
        out.Set(text);
        return out;
    }

    TSUcs2 parentTag() const { return self.m_Parent ? self.m_Parent->GetTag() : TSUcs2(); }

    // Every lamp back under normal control, then the parent has the focus.
    void back() const {
        // All four testers go back through here, the sound and animation testers included, so the
        // lamps are reset after those too.
        if (AllLightController* all = lamps()) all->InitAllCtrl2();
        if (self.m_Parent) self.m_Parent->FocusBack(&self);
    }

    // Line 1, the name, centred at the top.
    void name(GUIDisplay& display) const {
        display.TextAt("C", "0", TSLocalisedString(self.GetEngine(), self.m_EntryName.view()), false);
    }

    // The page of the animation, flasher and lamp testers: the name, the
    // parent's tag and this one's, then (when there is an item) the index and
    // the item's name blinking. Answers the x after the tags.
    int head(GUIDisplay& display) const {
        display.Clear();
        name(display);
        u16 buffer[GUIDisplay::kMaxText];
        TesterLine line(buffer, GUIDisplay::kMaxText);
        // Nothing parts the two tags: a parent's tag "T" and index 4 give "T04".
        line.format(Qe::PureString("%n%n"), Qe::fucs2(parentTag().view()), Qe::fucs2(tag().view()));
        return display.TextAt(0, "12", line, false);
    }
    void item(GUIDisplay& display, int x1, s32 index, const Qe::PureUcs2& itemName) const {
        u16 buffer[GUIDisplay::kMaxText];
        TesterLine line(buffer, GUIDisplay::kMaxText);
        // Index 7 and the name "kick" give "  007 kick"; the blanks set it off from the tags,
        // which end at x1.
        line.format(Qe::PureString("  %n %n"), Qe::fs32(3, Qe::AlignZeroFill, index), Qe::fucs2(itemName));
        display.TextAt(x1, "12", line, true);
    }
    TSUcs2 localised(const char* key) const { return TSLocalisedString(self.GetEngine(), Qe::PureString(key)); }

    // The page of a light: its operator-menu name and its wire (the model
    // part it lights).
    void lightPage(GUIDisplay& display, s32 index, TSLight* light) const {
        const int x1 = head(display);
        // The name and tags are drawn by now, so an empty list still shows a page.
        if (!light) return;
        item(display, x1, index, GUIDisplay::LookupU16(self.GetEngine(), light->m_NameForTheOpMenu.view()));
        u16 buffer[GUIDisplay::kMaxText];
        TesterLine line(buffer, GUIDisplay::kMaxText);
        line.format(Qe::PureString("%n: %n"), Qe::fucs2(localised("wire").view()), light->m_Geometry.view());
        display.TextAt("R", "24", line, false);
    }
};

// One step through a list of `count`, wrapping at both ends (from 0 or less
// back to the last); 0 for an empty list.
s32 testerStep(s32 at, int count, int by) {
    if (count <= 0) return 0;
    // With 5 items, one step back from 0 gives -1 and so 4, and one step on from 4 gives 5 and so
    // 0.
    const s32 next = at + by;
    if (next < 0) return count - 1;
    return next >= count ? 0 : next;
}

// The index of the last '.' in `text`, -1 without one.
int lastDotOf(const Qe::PureString& text) {
    for (int i = text.length() - 1; i >= 0; --i)
        if (text[i] == '.') return i;
    return -1;
}

// A frame rate rounded for the page; a rate that is no number, or one no int
// holds, shows 0 or the nearest end.
s32 roundedFps(f32 fps) {
    // Adding a half before the cast drops the fraction rounds to the nearest: 29.97 becomes 30.47
    // and shows 30.
    const f32 r = fps + 0.5f;
    // Not-a-number is the one value unequal to itself. It has to be caught here, as the
    // comparisons below are false for it and the cast would be undefined.
    if (!(r == r)) return 0;
    // As a float this limit is 2147483648, so everything below it fits an s32.
    if (r >= 2147483647.0f) return 2147483647;
    if (r <= -2147483648.0f) return -2147483647 - 1;
    return s32(r);
}

} // namespace

// ---- GUISoundTester ----------------------------------------------------------------------------

TSTargetDesc* GUISoundTester::GetDescStatic() {
    return TSDescribeClassOnce<GUISoundTester>(*GUIElement::GetDescStatic(), "GUISoundTester");
}

TSUcs2 GUISoundTester::GetTag() { return TesterParts(*this).tag(); }

void GUISoundTester::TakeFocus() {
    GUIParent::TakeFocus();
    m_Selected = 0;
    // Collected anew at each visit, unlike the animation tester's list, which is filled once in
    // Initialize.
    m_Samples.removeAll();
    // The loop has no condition of its own; GetNext answering false ends it.
    for (TSTypeManager::Iterator it = m_Engine->GetIterator(TSStr("SampleBase"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        auto* sample = static_cast<SampleBase*>(object);
        // Physical sounds and samples marked m_skipTest never get a position, so the index on the
        // page counts testable samples only.
        if (!sample->IsPhysicalSound() && !sample->m_skipTest) m_Samples.add(sample);
    }
}

bool GUISoundTester::Enter() {
    // Covers the empty list too, where m_Selected is 0 and so is the count.
    if (m_Selected < 0 || m_Selected >= m_Samples.count) return false;
    // Marked stopped by its owner: resuming paused voices leaves it silent.
    if (m_Voice) m_Voice.stop();
    SampleBase* sample = m_Samples[m_Selected];
    // The voice is kept so that the next Enter can stop it before starting another; otherwise
    // quick presses would pile samples on top of each other.
    m_Voice = sfxManager.play(sample->GetSoundID(), sample->m_vol, SfxManager::Type_Sfx, false);
    // False even after a sample has started, where the flasher and light testers answer true.
    return false;
}

bool GUISoundTester::Left() {
    m_Selected = testerStep(m_Selected, Len(), -1);
    return false;
}

bool GUISoundTester::Right() {
    m_Selected = testerStep(m_Selected, Len(), 1);
    return false;
}

bool GUISoundTester::Back() {
    TesterParts(*this).back();
    return true;
}

void GUISoundTester::Render(GUIDisplay& display) {
    const TesterParts tester(*this);
    display.Clear();
    tester.name(display);
    u16 buffer[GUIDisplay::kMaxText];
    TesterLine line(buffer, GUIDisplay::kMaxText);
    // Unlike the other testers' head, this line puts a comma between the tags: "T" and index 4
    // give "T,04".
    line.format(Qe::PureString("%n,%n"), Qe::fucs2(tester.parentTag().view()), Qe::fucs2(GetTag().view()));
    const int x1 = display.TextAt(0, "12", line, false);
    if (m_Selected < 0 || m_Selected >= m_Samples.count) return;
    line.format(Qe::PureString("  %n"), Qe::fs32(3, Qe::AlignZeroFill, m_Selected));
    const int x2 = display.TextAt(x1, "12", line, true);
    // "bank.kick": "bank" after the index, "kick" right-aligned below.
    const Qe::PureString name = m_Samples[m_Selected]->GetName().view();
    // Split at the first dot, so "bank.kick.soft" shows "bank" above and "kick.soft" below. A name
    // without a dot leaves the upper part empty and goes below whole.
    const int dot = name.firstIndexOf(Qe::PureString("."));
    TSUcs2 part;
    part.SetWidened(dot >= 0 ? name.sub(0, dot) : Qe::PureString());
    display.TextAt(x2, "12", part, true);
    part.SetWidened(dot >= 0 ? name.sub(dot + 1, name.length() - dot - 1) : name);
    display.TextAt("R", "20", part, true);
}

// ---- GUIDotmatrixAnimTester --------------------------------------------------------------------

int TSDMACompare::compare(DotmatrixAnimation* a, DotmatrixAnimation* b) {
    // Orders by the short name the page shows, not by the full object name; two animations whose
    // short names are equal compare as 0.
    const TSStr nameA = GUIDotmatrixAnimTester::GetAnimName(a);
    const TSStr nameB = GUIDotmatrixAnimTester::GetAnimName(b);
    return nameA.view().compare(nameB.view());
}

TSTargetDesc* GUIDotmatrixAnimTester::GetDescStatic() {
    return TSDescribeClassOnce<GUIDotmatrixAnimTester>(*GUIElement::GetDescStatic(), "GUIDotmatrixAnimTester");
}

// The last part of the dotted name, or the part before it when the last is just "Animation":
// "bank.intro" and "bank.intro.Animation" both give "intro". A name without a dot, or with
// "Animation" after its only dot, gives an empty string.
TSStr GUIDotmatrixAnimTester::GetAnimName(DotmatrixAnimation* animation) {
    TSStr out;
    if (!animation) return out;
    const Qe::PureString name = animation->GetName().view();
    const int dot = lastDotOf(name);
    if (dot < 0) return out;
    const Qe::PureString last = name.sub(dot + 1, name.length() - dot - 1);
    if (last != "Animation") {
        out.Set(last);
        return out;
    }
    const Qe::PureString rest = name.sub(0, dot);
    const int before = lastDotOf(rest);
    if (before >= 0) out.Set(rest.sub(before + 1, rest.length() - before - 1));
    return out;
}

void GUIDotmatrixAnimTester::Initialize() {
    GUIElement::Initialize();
    // Cleared first so that a repeated Initialize does not list the animations twice.
    m_Animations.Clear();
    for (TSTypeManager::Iterator it = m_Engine->GetIterator(TSStr("DotmatrixAnimation"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        m_Animations.Insert(static_cast<DotmatrixAnimation*>(object));
    }
}

TSUcs2 GUIDotmatrixAnimTester::GetTag() { return TesterParts(*this).tag(); }

DotmatrixAnimation* GUIDotmatrixAnimTester::selected() const {
    // Null for an empty list or a position outside it; callers test this instead of the index.
    return m_Selected >= 0 && m_Selected < m_Animations.GetCount() ? m_Animations[m_Selected] : nullptr;
}

void GUIDotmatrixAnimTester::TakeFocus() {
    GUIParent::TakeFocus();
    // m_State is 0 while the text page shows and 1 while the selected animation plays.
    m_State = 0;
    m_SoundPlayed = false;
    m_Selected = 0;
}

// Works as a switch: while an animation plays, Enter ends it and answers true; on the text page it
// starts the selected one and answers false, as it does when there is none.
bool GUIDotmatrixAnimTester::Enter() {
    if (m_State != 0) {
        m_State = 0;
        return true;
    }
    if (!selected()) return false;
    m_State = 1;
    Play();
    return false;
}

void GUIDotmatrixAnimTester::Play() {
    // Arms the sound cue again, so each start may play it once.
    m_SoundPlayed = false;
    DotmatrixAnimation* animation = selected();
    if (!animation) return;
    animation->ReInit();
    // The movie is read after ReInit, and an animation that has none then is left unplayed.
    if (animation->m_Movie) animation->m_Movie->playForward(0);
}

bool GUIDotmatrixAnimTester::Left() {
    if (m_Animations.GetCount() == 0) return false;
    m_Selected = testerStep(m_Selected, m_Animations.GetCount(), -1);
    // Paging ends a running animation: the neighbour appears as a text page and needs its own
    // Enter to play.
    m_State = 0;
    return true;
}

bool GUIDotmatrixAnimTester::Right() {
    if (m_Animations.GetCount() == 0) return false;
    m_Selected = testerStep(m_Selected, m_Animations.GetCount(), 1);
    m_State = 0;
    return true;
}

bool GUIDotmatrixAnimTester::Back() {
    TesterParts(*this).back();
    return true;
}

void GUIDotmatrixAnimTester::DrawTxt(GUIDisplay& display) {
    const TesterParts tester(*this);
    const int x1 = tester.head(display);
    DotmatrixAnimation* animation = selected();
    if (!animation) return;
    TSUcs2 name;
    name.SetWidened(GetAnimName(animation).view());
    tester.item(display, x1, m_Selected, name);
    const s32 frames = animation->m_Movie ? animation->m_Movie->frameCount() : 0;
    // Three places, right-aligned, keep the line from shifting between animations: 30 fps and 120
    // frames print as " 30/120".
    const Qe::fs32 fps(3, Qe::AlignRight, roundedFps(animation->m_Fps));
    const Qe::fs32 count(3, Qe::AlignRight, frames);
    // "fps:<fps>/<frames> snd:<sound> d:<cue frame>", or "snd:-" without a
    // sound; printed in two halves, the formatter taking three values at most.
    u16 first[GUIDisplay::kMaxText];
    TesterLine rate(first, GUIDisplay::kMaxText);
    rate.format(Qe::PureString("%n:%n/%n"), Qe::fucs2(tester.localised("fps").view()), fps, count);
    const TSUcs2 snd = tester.localised("snd");
    u16 second[GUIDisplay::kMaxText];
    TesterLine cue(second, GUIDisplay::kMaxText);
    if (SampleBase* sound = animation->m_Sound)
        cue.format(Qe::PureString(" %n:%n d:%n"), Qe::fucs2(snd.view()), sound->GetName().view(),
                   Qe::fs64(animation->m_SoundDelayIdx));
    else
        cue.format(Qe::PureString(" %n:-"), Qe::fucs2(snd.view()));
    u16 buffer[GUIDisplay::kMaxText];
    TesterLine line(buffer, GUIDisplay::kMaxText);
    line.format(Qe::PureString("%n%n"), Qe::fucs2(rate), Qe::fucs2(cue));
    display.TextAt("L", "24", line, false);
}

// Draws the text page or the running animation by m_State, and is also what ends the playing state
// and starts the sound, so a run advances through these calls.
void GUIDotmatrixAnimTester::Render(GUIDisplay& display) {
    DotmatrixAnimation* animation = selected();
    if (m_State == 0 || !animation) {
        // Also reached when playing with nothing selected; the reset lets the next Enter try to
        // start instead of stopping.
        m_State = 0;
        DrawTxt(display);
        return;
    }
    // An animation with m_Top set is drawn over the text page; for the others the display is
    // emptied first, so nothing of the last step shows through.
    if (animation->m_Top)
        DrawTxt(display);
    else
        display.Clear();
    // False means the movie has ended: this step still shows the animation, the next call draws
    // the text page.
    if (!display.DisaplyAnim(animation)) m_State = 0;
    // The cue sounds once per start, in the first step that shows its frame.
    DotMatrixMovie* movie = animation->m_Movie;
    // m_SoundPlayed keeps a cue frame that stays up for several steps from starting the sound
    // again. The test follows the drawing, so it sees the frame just shown, even in the step that
    // ends the movie.
    if (!m_SoundPlayed && animation->m_Sound && movie && s64(movie->currentFrame()) == animation->m_SoundDelayIdx) {
        animation->m_Sound->Play();
        m_SoundPlayed = true;
    }
}

// ---- GUIFlasherTester --------------------------------------------------------------------------

TSTargetDesc* GUIFlasherTester::GetDescStatic() {
    return TSDescribeClassOnce<GUIFlasherTester>(*GUIElement::GetDescStatic(), "GUIFlasherTester");
}

void GUIFlasherTester::Describe(TSTargetDesc& desc) {
    desc.AddSlot("sortFlashers", TSBindSlot<&GUIFlasherTester::SlotHandlersortFlashers>(), "void");
    SignalactivatedFlasherIdxIndex = unsigned(desc.AddSignal("activatedFlasherIdx", "Qe::s64"));
    SignalleaveIndex = unsigned(desc.AddSignal("leave", "void"));
}

TSUcs2 GUIFlasherTester::GetTag() { return TesterParts(*this).tag(); }

void GUIFlasherTester::TakeFocus() {
    GUIParent::TakeFocus();
    if (AllLightController* all = TesterParts(*this).lamps()) {
        all->ResetAll();
        // Filled while still empty and then kept, so a later visit finds the same flashers in the
        // order the list has by then.
        if (m_Lights.count == 0)
            for (s32 index : all->GetFlasherIndices()) {
                // An index outside the lamp list counts as no light and is left out.
                TSLight* light = index >= 0 && index < all->GetLamps().count ? all->GetLamps()[index] : nullptr;
                if (light && !light->m_SkipTest) m_Lights.add(light);
            }
    }
    m_Selected = 0;
}

bool GUIFlasherTester::Enter() {
    if (m_Lights.count == 0) return false;
    // Sends the position in m_Lights, not the lamp's index in the controller. The tester lights
    // nothing itself here.
    EmitInt(SignalactivatedFlasherIdxIndex, m_Selected);
    return true;
}

bool GUIFlasherTester::Left() {
    if (m_Lights.count == 0) return false;
    m_Selected = testerStep(m_Selected, m_Lights.count, -1);
    return true;
}

bool GUIFlasherTester::Right() {
    if (m_Lights.count == 0) return false;
    m_Selected = testerStep(m_Selected, m_Lights.count, 1);
    return true;
}

bool GUIFlasherTester::Back() {
    TesterParts(*this).back();
    // The focus is already back with the parent when "leave" goes out.
    EmitVoid(SignalleaveIndex);
    return true;
}

void GUIFlasherTester::Render(GUIDisplay& display) {
    TSLight* light = m_Selected >= 0 && m_Selected < m_Lights.count ? m_Lights[m_Selected] : nullptr;
    TesterParts(*this).lightPage(display, m_Selected, light);
}

// ---- GUILightTester ----------------------------------------------------------------------------

TSTargetDesc* GUILightTester::GetDescStatic() {
    return TSDescribeClassOnce<GUILightTester>(*GUIElement::GetDescStatic(), "GUILightTester");
}

void GUILightTester::Describe(TSTargetDesc& desc) {
    static TSBoolPVP flasher;
    static TSObjectPVPFlash programs[3];
    desc.AddProperty("flasher", TSBindSetter<&GUILightTester::Setflasher>(), TSBindGetter<&GUILightTester::m_Flasher>(),
                     &flasher, 2);
    desc.AddProperty("prg0", TSBindSetter<&GUILightTester::Setprg0>(), TSBindGetter<&GUILightTester::m_Prg0>(),
                     &programs[0], 2);
    desc.AddProperty("prg1", TSBindSetter<&GUILightTester::Setprg1>(), TSBindGetter<&GUILightTester::m_Prg1>(),
                     &programs[1], 2);
    desc.AddProperty("prg2", TSBindSetter<&GUILightTester::Setprg2>(), TSBindGetter<&GUILightTester::m_Prg2>(),
                     &programs[2], 2);
    SignalleaveIndex = unsigned(desc.AddSignal("leave", "void"));
    Signalapply_prgIndex = unsigned(desc.AddSignal("apply_prg", "Qe::s64"));
    Signalselected_lightIndex = unsigned(desc.AddSignal("selected_light", "Qe::s64"));
}

void GUILightTester::PostInitialize() {
    m_Lights.removeAll();
    const AllLightController* all = TesterParts(*this).lamps();
    if (!all) return;
    // Keeps lamp indices rather than light pointers, because a program is aimed by index in Apply.
    // "flasher" decides which of the controller's two index lists is taken, so one type serves for
    // both kinds.
    for (s32 index : m_Flasher ? all->GetFlasherIndices() : all->GetLampIndices()) {
        const TSLight* light = index >= 0 && index < all->GetLamps().count ? all->GetLamps()[index] : nullptr;
        if (light && !light->m_SkipTest) m_Lights.add(index);
    }
}

TSUcs2 GUILightTester::GetTag() { return TesterParts(*this).tag(); }

TSLight* GUILightTester::selectedLight() const {
    // TesterParts wants a non-const element; lamps() only reads through it, so the cast changes
    // nothing.
    const AllLightController* all = TesterParts(const_cast<GUILightTester&>(*this)).lamps();
    if (!all || m_SelectedLight < 0 || m_SelectedLight >= m_Lights.count) return nullptr;
    const s32 index = m_Lights[m_SelectedLight];
    // The stored index is checked against the lamp list again at each use, and null stands for one
    // that no longer fits.
    return index >= 0 && index < all->GetLamps().count ? all->GetLamps()[index] : nullptr;
}

void GUILightTester::TakeFocus() {
    GUIParent::TakeFocus();
    if (AllLightController* all = TesterParts(*this).lamps()) all->ResetAll();
    m_SelectedLight = 0;
    m_SelectedProgram = 0;
    m_Programs.removeAll();
    // Unset programs leave no gap: with prg1 unset, position 1 is prg2. "apply_prg" sends this
    // position, not the property's number.
    for (Flash* program : {m_Prg0, m_Prg1, m_Prg2})
        if (program) m_Programs.add(program);
    if (!offers()) return;
    // Goes out before Apply, so the table's logic hears of the light before it hears of the
    // program, as in Left and Right.
    EmitInt(Signalselected_lightIndex, m_SelectedLight);
    Apply();
}

void GUILightTester::Apply() {
    AllLightController* all = TesterParts(*this).lamps();
    // Ends what the previous program left on the lamps before the next one starts, and runs even
    // when there is nothing to apply.
    if (all) all->InitAllCtrl2();
    if (!offers() || m_SelectedProgram < 0 || m_SelectedProgram >= m_Programs.count) return;
    EmitInt(Signalapply_prgIndex, m_SelectedProgram);
    Flash* program = m_Programs[m_SelectedProgram];
    // Translates the position into a lamp index: with m_Lights holding 4, 9 and 12, position 1
    // aims the program at lamp 9. It has to be set before program->Apply.
    program->m_Idx = m_Lights[m_SelectedLight];
    if (all && all->GetAllController()) program->Apply(all->GetAllController(), true);
}

bool GUILightTester::Enter() {
    if (!offers()) return false;
    // Enter keeps the light and changes the program: of three, 0, 1, 2 and then 0 again. With a
    // single program it starts that one anew.
    m_SelectedProgram = testerStep(m_SelectedProgram, m_Programs.count, 1);
    Apply();
    return true;
}

bool GUILightTester::Left() {
    if (!offers()) return false;
    m_SelectedLight = testerStep(m_SelectedLight, m_Lights.count, -1);
    EmitInt(Signalselected_lightIndex, m_SelectedLight);
    // The selected program carries over to the neighbouring light.
    Apply();
    return true;
}

bool GUILightTester::Right() {
    if (!offers()) return false;
    m_SelectedLight = testerStep(m_SelectedLight, m_Lights.count, 1);
    EmitInt(Signalselected_lightIndex, m_SelectedLight);
    Apply();
    return true;
}

bool GUILightTester::Back() {
    TesterParts(*this).back();
    EmitVoid(SignalleaveIndex);
    return true;
}

void GUILightTester::Render(GUIDisplay& display) {
    // A null light makes lightPage stop after the name and tags.
    TesterParts(*this).lightPage(display, m_SelectedLight, offers() ? selectedLight() : nullptr);
}

namespace {
// The lambda runs once during static initialisation and registers all four types; the bool exists
// just to give it a place to run.
const bool registeredGUITesters = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    types.Add(&GUISoundTester::GetDescStatic);
    types.Add(&GUIDotmatrixAnimTester::GetDescStatic);
    types.Add(&GUIFlasherTester::GetDescStatic);
    types.Add(&GUILightTester::GetDescStatic);
    return true;
}();
} // namespace
