/*
 * Lets the logic show and play gadgets that share one Gadget set, which the manager owns and lists
 * with the physics table. While loading, each TSGadget registers with its manager, adds its
 * geometry and frames to the set and gets back an index. That index selects the same gadget in the
 * set, in m_Gadgets and in m_GadgetStates, so the three have to stay aligned. A play request goes
 * from the gadget's slot to the manager, which notes the part as a bit, shows the gadget and
 * starts the part; after a load those bits are replayed.
 */
#include "CTessel/RGX/Gadgets.h"

#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/ElementSupport.h"
#include "qe/Texture.h"  // the gadget set keeps counted textures
#include "table/Gadget.h"
#include "table/PlayTable.h"

#include <cstdio>

// ---- GadgetManager ------------------------------------------------------------------------------

TSTargetDesc* GadgetManager::GetDescStatic() {
    return TSDescribeClassOnce<GadgetManager>(TSTarget::GetDescStatic(), "GadgetManager");
}

void GadgetManager::Describe(TSTargetDesc& desc) {
    using M = GadgetManager;
    static TSIntPVP visible;
    visible.SetDefaultValue(kNone);
    static TSArrayPVP<s32, TSIntPVP> states;
    static TSStringPVP base;
    desc.AddProperty("VisibleObj", TSBindSetter<&M::SetVisibleObj>(), TSBindGetter<&M::m_VisibleObj>(), &visible, 2);
    desc.AddProperty("GadgetStates", TSBindSetter<&M::SetGadgetStates>(), TSBindGetter<&M::m_GadgetStates>(), &states,
                     2);
    desc.AddProperty("geometry_base", TSBindSetter<&M::Setgeometry_base>(), TSBindGetter<&M::m_GeometryBase>(), &base,
                     0);
}

GadgetManager::~GadgetManager() { delete m_Set; }

void GadgetManager::DestroyGeometry() {
    // The null test here and the null stored at the end make a second call do nothing, and leave
    // the destructor nothing to delete.
    if (!m_Set) return;
    // The table lists the set; once deleted it must never be animated.
    if (PlayTable* table = TSPhysicsTableOf(this)) table->remove(*m_Set);
    delete m_Set;
    m_Set = nullptr;
}

int GadgetManager::RegisterGadget(TSGadget* gadget) {
    // The set is made with the first gadget, and before Create, because CreateGeometry answers -1
    // when there is no set.
    if (!m_Set) {
        DuplicateCheck(GetName());
        m_Set = new Gadget();
        if (PlayTable* table = TSPhysicsTableOf(this)) table->add(*m_Set);
    }
    const int index = gadget->Create();
    // A refused gadget takes no entry in either list.
    if (index < 0) return -1;
    // Pads up to the index: with empty lists and index 2, three null gadgets and three zero states
    // are added, then entry 2 is filled. Code that walks m_Gadgets therefore has to expect null
    // entries.
    while (m_Gadgets.count <= index) {
        m_Gadgets.add(nullptr);
        m_GadgetStates.add(0);
    }
    m_Gadgets[index] = gadget;
    return index;
}

// A registered gadget that cannot be shown leaves the current choice as it is. A negative index is
// stored as the choice but not passed to the set.
void GadgetManager::Show(int index) {
    if (index >= 0 && index < m_Gadgets.count && m_Gadgets[index] && !m_Gadgets[index]->Showable("setVisible"))
        return;
    m_VisibleObj = index;
    if (index >= 0 && m_Set) m_Set->setVisibleGeometry(index);
}

// Called for the play slot and again by PostLoad; a gadget that cannot be shown is turned away
// before its state changes.
void GadgetManager::Play(TSGadget* gadget, int part) {
    if (!gadget->Showable("play")) return;
    const int index = gadget->GetIndex();
    while (m_GadgetStates.count <= index) m_GadgetStates.add(0);
    // One bit stands for each part played, so part 3 adds the value 8 and playing it again changes
    // nothing. The mask keeps the shift below the 32 bits of the state.
    m_GadgetStates[index] |= s32(1u << (unsigned(part) & 31u));
    // The set's play is given just a part number, so the gadget it belongs to is made visible
    // first.
    Show(index);
    if (m_Set) m_Set->play(part);
}

void GadgetManager::Reset() {
    if (m_Set) m_Set->reset();
    m_VisibleObj = kNone;
    // The states are zeroed but the list keeps its length, so the indices of the gadgets still
    // fit.
    for (s32& state : m_GadgetStates) state = 0;
}

bool GadgetManager::PostLoad() {
    // The set is cleared first, so parts started before the load do not mix with the replayed
    // ones.
    if (m_Set) m_Set->reset();
    // The loaded list may be longer or shorter than the gadgets (a saved
    // state is outside data): only entries of registered gadgets replay.
    const int count = m_Gadgets.count < m_GadgetStates.count ? m_Gadgets.count : m_GadgetStates.count;
    for (int g = 0; g < count; ++g) {
        if (!m_Gadgets[g]) continue;
        // A state of 5 has bits 0 and 2 set, so parts 0 and 2 are played. They run in ascending
        // order, since the bits do not record the order of the original calls.
        const u32 bits = u32(m_GadgetStates[g]);
        for (int p = 0; p < 32; ++p)
            if (bits & (1u << p)) Play(m_Gadgets[g], p);
    }
    if (m_VisibleObj >= 0) Show(m_VisibleObj);
    return false;
}

// ---- TSGadget ----------------------------------------------------------------------------------

TSTargetDesc* TSGadget::GetDescStatic() { return TSDescribeClassOnce<TSGadget>(TSTarget::GetDescStatic(), "Gadget"); }

void TSGadget::Describe(TSTargetDesc& desc) {
    using G = TSGadget;
    static TSObjectPVPGadgetManager manager;
    static TSStringPVP background;
    static TSInt64PVP backgroundFrames;
    backgroundFrames.SetDefaultValue(kUnset);
    static TSFloatPVP backgroundFps;
    backgroundFps.SetDefaultValue(-3.4028235e38f);
    static TSStringPVP foreground;
    static TSInt64PVP foregroundFrames;
    foregroundFrames.SetDefaultValue(kUnset);
    static TSFloatPVP foregroundFps;
    foregroundFps.SetDefaultValue(-3.4028235e38f);
    static TSBoolPVP looped;
    looped.SetDefaultValue(true);
    static TSInt64PVP parts;
    parts.SetDefaultValue(kUnset);
    desc.AddProperty("gadgetManager", TSBindSetter<&G::SetgadgetManager>(), TSBindGetter<&G::m_Manager>(), &manager, 0);
    desc.AddProperty("Background_base", TSBindSetter<&G::SetBackground_base>(), TSBindGetter<&G::m_BackgroundBase>(),
                     &background, 0);
    desc.AddProperty("Background_frames", TSBindSetter<&G::SetBackground_frames>(),
                     TSBindGetter<&G::m_BackgroundFrames>(), &backgroundFrames, 0);
    desc.AddProperty("Background_FPS", TSBindSetter<&G::SetBackground_FPS>(), TSBindGetter<&G::m_BackgroundFps>(),
                     &backgroundFps, 0);
    desc.AddProperty("Foreground_base", TSBindSetter<&G::SetForeground_base>(), TSBindGetter<&G::m_ForegroundBase>(),
                     &foreground, 0);
    desc.AddProperty("Foreground_frames", TSBindSetter<&G::SetForeground_frames>(),
                     TSBindGetter<&G::m_ForegroundFrames>(), &foregroundFrames, 0);
    desc.AddProperty("Foreground_FPS", TSBindSetter<&G::SetForeground_FPS>(), TSBindGetter<&G::m_ForegroundFps>(),
                     &foregroundFps, 0);
    desc.AddProperty("Foreground_looped", TSBindSetter<&G::SetForeground_looped>(),
                     TSBindGetter<&G::m_ForegroundLooped>(), &looped, 0);
    desc.AddProperty("Foreground_NumOfParts", TSBindSetter<&G::SetForeground_NumOfParts>(),
                     TSBindGetter<&G::m_NumOfParts>(), &parts, 0);
    desc.AddSlot("setVisible", TSBindSlot<&G::OnsetVisible>(), "void");
    desc.AddSlot("ReSet", TSBindSlot<&G::OnReSet>(), "void");
    desc.AddSlot("play", TSBindSlot<&G::Onplay>(), "Qe::s64");
}

void TSGadget::AddToLoadRepository(const Qe::PureString&, const Qe::PureString&) {
    if (!m_Manager) {
        log_ts.write(Qe::ERROR, "Gadget \"%n\" names no gadget manager; it is never shown", GetName().view());
        return;
    }
    // A refused gadget gets -1 here, which Showable and OnReSet test before they use the index.
    m_Index = m_Manager->RegisterGadget(this);
}

// The part geometry comes from the manager's geometry_base, so it is shared by the gadgets created
// this way.
int TSGadget::Create() { return CreateGeometry(m_Manager->m_GeometryBase); }

namespace {
// Turns a count property into a usable int: zero and negative values give 0, which also stands for
// "none", and large ones stop at INT32_MAX.
int countOf(s64 value) { return value > 0 ? int(value < INT32_MAX ? value : INT32_MAX) : 0; }
} // namespace

// Adds this gadget's parts and frames to the manager's set and returns the new index, or -1 when
// refused. Every check comes before addGeometry, so a refused gadget leaves nothing behind in the
// set.
int TSGadget::CreateGeometry(const TSStr& partBase) {
    Gadget* set = m_Manager ? m_Manager->GetGadgetSet() : nullptr;
    if (!set) return -1;
    const char* refused = nullptr;
    if (m_BackgroundFrames > kMaxFrames || m_ForegroundFrames > kMaxFrames)
        refused = "more than 9999 frames";
    else if (m_NumOfParts > Gadget::kMaxParts)
        refused = "more parts than a gadget set holds";
    if (refused) {
        log_ts.write(Qe::ERROR, "Gadget \"%n\" is refused: %n", GetName().view(), Qe::PureString(refused));
        return -1;
    }
    // A stem is checked just when its frame count is positive, since otherwise no file name is
    // built from it.
    if ((m_BackgroundFrames > 0 && !TSCheckDataName(this, "Background_base", m_BackgroundBase)) ||
        (m_ForegroundFrames > 0 && !TSCheckDataName(this, "Foreground_base", m_ForegroundBase)))
        return -1;
    const int index = set->addGeometry(partBase.view(), countOf(m_NumOfParts), m_BackgroundFps, m_ForegroundFps,
                                       m_ForegroundLooped);
    auto addFrames = [&](const TSStr& stem, s64 frames, void (Gadget::*add)(const Qe::PureString&)) {
        char name[512];
        for (int i = 0; i < countOf(frames); ++i) {
            // Stem "bg" with 3 frames gives bg0000.qet, bg0001.qet and bg0002.qet. The length is
            // passed with the stem, so it need not end in a zero. snprintf returns the length the
            // full name would have, so a name that does not fit the buffer is skipped, not loaded
            // cut short.
            const int length = std::snprintf(name, sizeof name, "%.*s%04d.qet", int(stem.GetLength()), stem.GetData(), i);
            if (length > 0 && length < int(sizeof name)) (set->*add)(Qe::PureString(name, length));
        }
    };
    addFrames(m_BackgroundBase, m_BackgroundFrames, &Gadget::addBackground);
    addFrames(m_ForegroundBase, m_ForegroundFrames, &Gadget::addForeground);
    return index;
}

int TSGadget::PartCount() const { return countOf(m_NumOfParts); }

// True for a gadget with an index, at least one part and at least one foreground frame. Otherwise
// the warning gives the first of these that is lacking, and the operation name serves the message
// alone.
bool TSGadget::Showable(const char* operation) const {
    if (m_Index >= 0 && PartCount() > 0 && countOf(m_ForegroundFrames) > 0) return true;
    log_ts.write(Qe::WARNING, "Gadget \"%n\": %n ignored, the gadget has %n", GetName().view(),
                 Qe::PureString(operation),
                 Qe::PureString(m_Index < 0 ? "been refused" : PartCount() == 0 ? "no parts" : "no foreground frames"));
    return false;
}

void TSGadget::OnsetVisible(const s64&) {
    if (m_Manager && Showable("setVisible")) m_Manager->Show(m_Index);
}

void TSGadget::OnReSet(const s64&) {
    if (!m_Manager || m_Index < 0) return;
    // Clearing the bits keeps a later load from replaying the parts. The length is tested because
    // a loaded state list can be shorter than the gadget list.
    if (m_Index < m_Manager->m_GadgetStates.count) m_Manager->m_GadgetStates[m_Index] = 0;
    if (Gadget* set = m_Manager->GetGadgetSet()) set->reset(m_Index);
}

void TSGadget::Onplay(const s64& part) {
    if (!m_Manager) return;
    // With 4 parts the last is 3, so part 9 plays 3 and part -2 plays 0. Without parts the last is
    // -1 and 0 is passed on, which Play then turns away with a warning.
    const s64 last = PartCount() - 1;
    const int clamped = int(part < 0 ? 0 : part > last ? (last < 0 ? 0 : last) : part);
    m_Manager->Play(this, clamped);
}

// ---- TSGadgetClassic ---------------------------------------------------------------------------

TSTargetDesc* TSGadgetClassic::GetDescStatic() {
    // The parent is TSGadget's own description, so that one is made first.
    return TSDescribeClassOnce<TSGadgetClassic>(*TSGadget::GetDescStatic(), "Gadget_Classic");
}

void TSGadgetClassic::Describe(TSTargetDesc& desc) {
    static TSStringPVP base;
    // Here geometry_base belongs to the gadget itself, while a plain TSGadget takes the manager's
    // property of that name.
    desc.AddProperty("geometry_base", TSBindSetter<&TSGadgetClassic::Setgeometry_base>(),
                     TSBindGetter<&TSGadgetClassic::m_GeometryBase>(), &base, 2);
}

namespace {
// Runs during static initialisation; a type that fails to register stops the ones after it.
const bool registeredGadgets = TSTypeInitializer::Get().Add(&GadgetManager::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSGadget::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSGadgetClassic::GetDescStatic);
}
