/*
 * Shows one table's trophies as a row of icons with texts for the selected one, and lets the
 * player change table through a switch component. A change runs through m_ChangeState: the listed
 * icons play out, the row is rebuilt from m_TableID and m_TableIndex, and the new icons play in.
 * An icon finds its trophy by table and slot, first in the achievement handler's social groups,
 * then in the table catalogue. It reports focus as component events, and the screen answers by
 * moving the selection. OnTableChanged has to come before Activate on an icon, since activation
 * loads the picture of the trophy found there.
 */
#include "WOB_GUI/ResultScreens/TrophyScreen.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/Components/GUIAreaLayoutComponent.h"
#include "GUI/Components/TextComponents.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "GUI/Layout/GUILayout.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "Process/Online/AchievementHandler.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/ResultScreens/ResultScreenHelpers.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "qe/Animation.h"
#include "qe/Texture.h"
#include "shell/Globals.h"
#include "shell/PlatformHelpers.h"
#include "shell/StringTable.h"

#include <cstdio>

tClassRTI<cTrophyIconComponent> cTrophyIconComponent::s_ClassRTI("cTrophyIconComponent", [](tChildRTIClass& rti) {
    rti.AddParent<cGUIButtonComponent>();
    AddAutoNavInterface<cTrophyIconComponent>(rti);
});

tClassRTI<cTrophyScreen> cTrophyScreen::s_ClassRTI("cTrophyScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cDelayedActivationScreen>();
    using S = cTrophyScreen;
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseLayout", RTI_OFFSET(S, m_UseLayout)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseFocusToSwitch", RTI_OFFSET(S, m_UseFocusToSwitch)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseAnimatedChange", RTI_OFFSET(S, m_UseAnimatedChange)));
    // Holds the class name that OnInitialize passes to CreateNamedComponent, so a layout can put
    // another switch class in place of the constructor's default.
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("TableSwitch", RTI_OFFSET(S, m_TableSwitchClass)));
});

namespace {

// The achievement handler when the program has one (without it every
// trophy is locked and there are no groups).
cPinballAchievementHandler* TrophyAchievements()
{
    return cPinballAchievementHandler::Exists() ? cPinballAchievementHandler::Get() : nullptr;
}

// Turns a group id into an index and then into the group. The result is null without a handler or
// for an id that belongs to no group, and callers take null as the sign to use the catalogue
// instead.
const cPinballSocialTrophyGroup* TrophyGroup(int id)
{
    cPinballAchievementHandler* handler = TrophyAchievements();
    const int index = handler ? handler->FindSocialTrophyGrp(id) : -1;
    return index >= 0 ? handler->GetSocialTrophyGrp(index) : nullptr;
}

// The first node of that name anywhere below `node`.
cGUIQEMovieNode* TrophyFindBelow(cGUIQEMovieNode* node, const char* name)
{
    if (!node) return nullptr;
    // The search goes depth first: a match deep inside an earlier child wins over a direct child
    // that comes later.
    for (cGUIQEMovieNode* child : node->GetChildren()) {
        if (child->GetName() == Qe::PureString(name)) return child;
        if (cGUIQEMovieNode* found = TrophyFindBelow(child, name)) return found;
    }
    return nullptr;
}

// Gives -1 when the node has no clip player; PlayAnim and PoseEnd ignore negative clips, so an
// absent animation needs no test at the call.
int TrophyClip(const cGUIQEMovieNodeOwner& anim, const char* name)
{
    cGameGUIQEAnim* player = WOBClipPlayer(anim);
    return player ? player->GetAnimation()->findClipIndexByName(name) : -1;
}

std::string TrophyStd(const Qe::String& text)
{
    // The length is passed explicitly, and null data is caught first because std::string must not
    // be built from a null pointer.
    return text.data() ? std::string(text.data(), static_cast<size_t>(text.length())) : std::string();
}

Qe::PureUcs2 TrophyText(const std::string& key)
{
    // An icon without a trophy has empty keys; these give the empty text and never reach the
    // string table.
    if (key.empty()) return WOBMenuEmptyText();
    return WOBMenuText(Qe::PureString(key.data(), static_cast<int>(key.size())));
}

} // namespace

// ---- the trophy icon ----------------------------------------------------------------------------

cTrophyIconComponent::cTrophyIconComponent() : m_AutoNav(this)
{
    Construct();
}

cTrophyIconComponent::cTrophyIconComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                           const Qe::PureString& path, int id)
    : cGUIButtonComponent(group, movie, path, id), m_AutoNav(this)
{
    Construct();
}

cTrophyIconComponent::~cTrophyIconComponent()
{
    m_Texture.Destroy();
}

void cTrophyIconComponent::Construct()
{
    // The icon does not start together with its component group. The screen activates icons one by
    // one in ActivateTableTrophies, so places without a trophy stay hidden.
    m_State &= ~StateActivateWithGroup;
}

// Stores the text cut to MaxKey characters and with ASCII letters in upper case; other bytes stay
// as they are. For example "TRP_Abc_01_NAME" is kept as "TRP_ABC_01_NAME" if it fits.
void cTrophyIconComponent::SetKey(std::string& key, const std::string& text)
{
    key = text;
    if (key.size() > static_cast<size_t>(MaxKey)) key.resize(MaxKey);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void cTrophyIconComponent::PostInitialize()
{
    m_TableId = -1;
    m_AchievementId = -1;
    // -1 means no clip. The real indices are looked up at each activation.
    m_InClip = m_OutClip = m_SelectClip = m_DefaultClip = m_FocusSelectClip = m_FocusDefaultClip = -1;
    m_Selected = false;
    m_Unlocked = false;
    SetupNodes();
}

void cTrophyIconComponent::SetupNodes()
{
    cGUIButtonComponent::SetupNodes();
    Optional(m_Anim, "Anim");
    // FocusAnim may sit at any depth below the icon's node, so it is found by a recursive search
    // and not by a fixed path.
    m_FocusAnim.Set(m_Node.GetMovie(), TrophyFindBelow(m_Node.GetNode(), "FocusAnim"));
    Optional(m_Icon, "Icon");
}

void cTrophyIconComponent::PlayAnim(cGUIQEMovieNodeOwner& anim, int clip)
{
    cGameGUIQEAnim* player = WOBClipPlayer(anim);
    if (!player || clip < 0) return;
    player->ActivateClip(clip);
    player->m_Playing = true;
}

// Shows the last pose of a clip without playing it: the clip is made current, moved to its end and
// stopped. This is how a resting state is set with no visible motion.
void cTrophyIconComponent::PoseEnd(cGUIQEMovieNodeOwner& anim, int clip)
{
    cGameGUIQEAnim* player = WOBClipPlayer(anim);
    if (!player || clip < 0) return;
    player->ActivateClip(clip);
    player->SetTo(player->ClipEnd(clip));
    player->m_Playing = false;
}

// Starts from the resting pose of the default clip, then plays the "in" clip if there is one.
// StateBusy marks that clip as running; selection and focus clips wait until Update clears it.
// Without an "in" clip the icon is ready at once.
void cTrophyIconComponent::Activate()
{
    if (IsActive()) return;
    m_State |= StateActive;
    ShowNode(true);
    m_InClip = static_cast<s16>(TrophyClip(m_Anim, "in"));
    m_OutClip = static_cast<s16>(TrophyClip(m_Anim, "out"));
    m_SelectClip = static_cast<s16>(TrophyClip(m_Anim, "select"));
    m_DefaultClip = static_cast<s16>(TrophyClip(m_Anim, "default"));
    m_FocusSelectClip = static_cast<s16>(TrophyClip(m_FocusAnim, "select"));
    m_FocusDefaultClip = static_cast<s16>(TrophyClip(m_FocusAnim, "default"));
    PoseEnd(m_Anim, m_DefaultClip);
    if (m_InClip >= 0) {
        m_State |= StateBusy;
        PlayAnim(m_Anim, m_InClip);
    }
    PoseEnd(m_FocusAnim, m_FocusDefaultClip);
    if (HasTrophy()) ChangeTrophyTexture();
    m_TouchNode.Activate();
}

// Ends the busy phase once the running clip has stopped, and then starts the select and focus
// clips that were held back meanwhile. After that it compares the handler's version with the one
// last shown, so a trophy unlocked while the screen is open changes its picture.
void cTrophyIconComponent::Update(float)
{
    if (!HasTrophy()) return;
    if (IsAnimating()) {
        if (ResultPlaying(m_Anim)) return;
        m_State &= ~StateBusy;
        if (IsActive()) {
            if (m_Selected) PlayAnim(m_Anim, m_SelectClip);
            if (IsFocused()) PlayAnim(m_FocusAnim, m_FocusSelectClip);
        }
    }
    if (!IsActive()) return;
    cPinballAchievementHandler* handler = TrophyAchievements();
    if (handler && handler->GetVersion() != m_UnlockSeen) ShowUnlockState();
}

// Begins the way out: the icon stops being active at once but stays busy while its "out" clip
// runs. The screen waits for both flags before it rebuilds the row, and Deactivated then does the
// final reset.
void cTrophyIconComponent::Deactivate()
{
    if (!IsActive()) return;
    m_State &= ~StateActive;
    m_TouchNode.Deactivate();
    if (m_OutClip >= 0) {
        m_State |= StateBusy;
        PlayAnim(m_Anim, m_OutClip);
    }
}

// Resets the icon without animation and hides it. Clearing m_Selected matters for reuse:
// SetSelected ignores an unchanged value, so a stale true would keep the select pose from being
// shown for the next table.
void cTrophyIconComponent::Deactivated()
{
    m_State &= ~(s32{StateActive} | StateBusy | StateFocused);
    m_Selected = false;
    m_Unlocked = false;
    m_AchievementId = -1;
    m_TableId = -1;
    if (cGUIQEPlaneNode* plane = m_Icon.AsPlane()) plane->SetDefaultTexture(false);
    m_TouchNode.Deactivate();
    ShowNode(false);
}

void cTrophyIconComponent::OnFocused()
{
    // A repeated call does nothing, so the screen can call this directly after setting the focus
    // without sending the events twice.
    if (IsFocused()) return;
    m_State |= StateFocused;
    if (IsActive() && !IsAnimating()) PlayAnim(m_FocusAnim, m_FocusSelectClip);
    // Both events go out even while the icon is animating; only the focus clip is delayed. Event 1
    // comes first, so the screen has updated m_RowFocused before FocusEvent moves the selection.
    GenerateEvent(1);
    GenerateEvent(FocusEvent);
}

void cTrophyIconComponent::OnFocusLost()
{
    m_State &= ~StateFocused;
    if (IsActive() && !IsAnimating()) PlayAnim(m_FocusAnim, m_FocusDefaultClip);
}

void cTrophyIconComponent::OnTouchEnter(int)
{
    WOBPlayMenuSound(gGUISFX.m_Step);
    m_NavNode.SetFocused();
}

void cTrophyIconComponent::ClearTrophy()
{
    m_AchievementId = -1;
    m_NameKey.clear();
    m_DescKey.clear();
    m_DoneKey.clear();
}

// Finds the trophy for this slot and fills the three text keys. The picture is left to
// ChangeTrophyTexture, which uses the table id and index stored here.
void cTrophyIconComponent::OnTableChanged(int tableId, int tableIndex)
{
    m_TableId = tableId;
    m_TableIndex = tableIndex;
    // A slot beyond the end of the group falls through to the catalogue: with two trophies, slots
    // 0 and 1 return here and slot 2 goes on. A negative table index then gives no entry and the
    // icon is cleared.
    if (const cPinballSocialTrophyGroup* group = TrophyGroup(tableId); group && m_Slot < group->GetTrophyCount()) {
        const cPinballSocialTrophyGroup::sTrophyEntry& trophy = group->GetTrophy(m_Slot);
        m_AchievementId = trophy.systemId;
        SetKey(m_NameKey, TrophyStd(trophy.name));
        SetKey(m_DescKey, TrophyStd(trophy.desc));
        SetKey(m_DoneKey, TrophyStd(trophy.unlockedDesc));
        return;
    }
    cGUIQEPlaneNode* plane = m_Icon.AsPlane();
    Qe::SharedPointer<cTableInfoBase> entry =
        tableIndex >= 0 ? gTableInfoHolder.GetTableInfo(tableIndex) : Qe::SharedPointer<cTableInfoBase>();
    if (!entry) {
        m_Texture.Destroy();
        m_TextureName = Qe::String();
        if (plane) plane->SetDefaultTexture(false);
        ClearTrophy();
        return;
    }
    m_AchievementId = entry->GetAchivementId(m_Slot);
    if (m_AchievementId == -1) {
        if (plane) plane->SetDefaultTexture(true);
        ClearTrophy();
        return;
    }
    const Qe::PureString shortName = entry->GetShortName();
    const std::string table(shortName.data(), static_cast<size_t>(shortName.length()));
    char key[96];
    // Text keys count trophies from 1 while slots count from 0: slot 0 of a table with the short
    // name "Abc" gives "TRP_Abc_01_NAME", which SetKey turns into upper case.
    std::snprintf(key, sizeof key, "TRP_%s_0%d_NAME", table.c_str(), m_Slot + 1);
    SetKey(m_NameKey, key);
    std::snprintf(key, sizeof key, "TRP_%s_0%d_DESC", table.c_str(), m_Slot + 1);
    SetKey(m_DescKey, key);
    std::snprintf(key, sizeof key, "TRP_%s_0%d_DONE", table.c_str(), m_Slot + 1);
    SetKey(m_DoneKey, key);
    // A negative index means the string table has no text for the unlocked state; the ordinary
    // description then serves for both states.
    if (StringTable::sInstance.getIndex(Qe::PureString(m_DoneKey.data(), static_cast<int>(m_DoneKey.size()))) < 0)
        m_DoneKey = m_DescKey;
}

Qe::PureUcs2 cTrophyIconComponent::GetName() const
{
    return TrophyText(m_NameKey);
}

Qe::PureUcs2 cTrophyIconComponent::GetDescription() const
{
    return TrophyText(m_Unlocked ? m_DoneKey : m_DescKey);
}

// The new value is recorded even when the icon is inactive or busy, but no clip is started then.
// Update plays the select clip later if the icon is still selected. With immediate set, the icon
// jumps to the final pose.
void cTrophyIconComponent::SetSelected(bool selected, bool immediate)
{
    if (selected == m_Selected) return;
    m_Selected = selected;
    if (!IsActive() || IsAnimating()) return;
    const int clip = selected ? m_SelectClip : m_DefaultClip;
    if (!immediate) {
        PlayAnim(m_Anim, clip);
        return;
    }
    PoseEnd(m_Anim, clip);
    // A focus clip still in motion is brought to its end too, so that an immediate selection
    // leaves nothing moving.
    if (ResultPlaying(m_FocusAnim))
        if (cGameGUIQEAnim* focus = WOBClipPlayer(m_FocusAnim)) PoseEnd(m_FocusAnim, focus->GetClip());
}

// Chooses the picture file, loads it and then shows the unlock state. A social group names its
// picture itself; for a catalogue table the name is built from the data path and the slot.
void cTrophyIconComponent::ChangeTrophyTexture()
{
    if (!HasTrophy()) return;
    char name[cGUIQETexture::MaxPath];
    if (const cPinballSocialTrophyGroup* group = TrophyGroup(m_TableId); group && m_Slot < group->GetTrophyCount()) {
        std::snprintf(name, sizeof name, "%s", TrophyStd(group->GetTrophy(m_Slot).picture).c_str());
    } else {
        Qe::SharedPointer<cTableInfoBase> entry =
            m_TableIndex >= 0 ? gTableInfoHolder.GetTableInfo(m_TableIndex) : Qe::SharedPointer<cTableInfoBase>();
        m_AchievementId = entry ? entry->GetAchivementId(m_Slot) : -1;
        if (m_AchievementId == -1) return;
        const Qe::PureString path = entry->GetDataPath();
        // Picture numbers use the slot as it is, unlike the text keys: slot 0 reads
        // "meta/achievement_00.qet" below the data path. The precision argument bounds the path by
        // its length, so it needs no terminating zero.
        std::snprintf(name, sizeof name, "%.*smeta/achievement_0%d.qet", path.length(), path.data(), m_Slot);
    }
    m_Texture.Destroy();
    m_TextureName = Qe::String(name);
    // A downloaded table may lack its pictures: the icon keeps its default
    // texture.
    if (!m_Texture.Create(Qe::PureString(m_TextureName), true) || !m_Texture.GetTexture()) {
        log_results.write(Qe::WARNING, "results: trophy picture %n did not load; the icon keeps its default",
                          Qe::PureString(m_TextureName));
        m_Texture.Destroy();
    } else {
        m_Texture.Upload();
    }
    // The plane starts from its default texture; ShowUnlockState puts the loaded picture in only
    // when the trophy is unlocked.
    if (cGUIQEPlaneNode* plane = m_Icon.AsPlane()) plane->SetDefaultTexture(false);
    ShowUnlockState();
}

// Records the handler version along with the result, which lets Update skip this work until the
// version changes. Without a handler the trophy counts as locked.
void cTrophyIconComponent::ShowUnlockState()
{
    cPinballAchievementHandler* handler = TrophyAchievements();
    m_UnlockSeen = handler ? handler->GetVersion() : -1;
    m_Unlocked = handler && handler->IsAchivementUnlocked(m_AchievementId);
    cGUIQEPlaneNode* plane = m_Icon.AsPlane();
    if (!plane) return;
    // The plane gets the address of the icon's own m_Texture. A locked trophy, or one whose
    // picture failed to load, shows the default texture.
    if (m_Unlocked && m_Texture.GetTexture())
        plane->SetTexture(&m_Texture);
    else
        plane->SetDefaultTexture(false);
}

// ---- the screen ---------------------------------------------------------------------------------

cTrophyScreen::cTrophyScreen()
{
    // With auto navigation off, the screen links the row's neighbours and the first node itself.
    m_UseAutoNav = false;
    m_TableSwitchClass = "cTableSwitchComponent";
}

cTrophyScreen::~cTrophyScreen() = default;

void cTrophyScreen::SetupNodes()
{
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    m_RootAnim.Set(movie, Qe::PureString("Root.Anim"));
    m_NoTrophyText.Set(movie, Qe::PureString("Root.TrophyPanel.NoTrophyText"));
}

void cTrophyScreen::OnInitialize(Qe::LoadRepository&)
{
    if (!m_Screen || !m_ComponentGroup) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    SetupNodes();
    GUI::cGUINavigationLayout& row = m_TrophyRow.GetInnerLayout();
    for (int i = 0; i < MaxIcons; ++i) {
        char path[48];
        // Node names count from 1: index 0 binds to "Root.TrophyPanel.Trophy01". The index is also
        // the component id, which lets OnComponentEvent turn an id straight back into an icon.
        std::snprintf(path, sizeof path, "Root.TrophyPanel.Trophy%02d", i + 1);
        m_Icons[i] = new cTrophyIconComponent(m_ComponentGroup, movie, Qe::PureString(path), i);
        m_Icons[i]->SetSlot(i);
        // Icons live in the row's inner layout, while the outer layout sees the row as one node.
        // Focusing an icon therefore takes two steps, as in FocusIcon.
        m_Icons[i]->GetNavNode()->SetLayout(&row);
    }
    if (m_UseLayout && ResultNodeExists(m_Screen, "Root.TrophyPanel.Area")) {
        m_Layout = ResultLayoutRow(GUI::cGUILayoutLinear::AlignCentre, 0);
        m_Area = new cGUIAreaLayoutComponent(m_ComponentGroup, movie, Qe::PureString("Root.TrophyPanel.Area"), AreaId,
                                             m_Layout);
    }
    if (GUI::cGUIComponent* component =
            CreateNamedComponent(m_TableSwitchClass, "Root.TrophyPanel.TableSwitch", TableSwitchId)) {
        // The switch is kept out of group activation because StartActivation has to give it the
        // selected table before activating it.
        component->SetState(component->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
        // These settings apply only when the created class provides a cTableSwitchComponent; any
        // other class is used just through the interface fetched below.
        if (auto* tables = cObjectPtr(component, component->GetClass()).Get<cTableSwitchComponent>()) {
            tables->SetAutoChangeFilter(false);
            tables->SetFilter(1);
            tables->SetOptionListCallback(
                cTableSwitchComponent::tOptionListCallback::create<cTrophyScreen, &cTrophyScreen::AddSocialTrophiesOption>(
                    this));
            tables->SetShowTrophies(true);
            tables->SetFocusable(m_UseFocusToSwitch);
        }
        m_TableSwitch = component->GetInterface<cTableSwitchInterface>();
    }
    if (ResultNodeExists(m_Screen, "Root.TrophyPanel.TrophyName"))
        m_Name = new cDynamicTextComponent(m_ComponentGroup, movie, Qe::PureString("Root.TrophyPanel.TrophyName"), NameId);
    if (ResultNodeExists(m_Screen, "Root.TrophyPanel.TrophyDesc"))
        m_Description =
            new cDynamicTextComponent(m_ComponentGroup, movie, Qe::PureString("Root.TrophyPanel.TrophyDesc"), DescriptionId);
    if (!m_UseAutoNav) row.SetFirstNode(m_Icons[0]->GetNavNode());
    if (m_NavigationLayout) m_TrophyRow.SetLayout(m_NavigationLayout);
    if (m_UseFocusToSwitch && !m_UseAutoNav) SetupVerticalNavigation();
    m_Screen->AutoRegisterTouchableComponents(true);
}

// Chains the switch, the trophy row and the bottom buttons from top to bottom. With both buttons
// present, home ends the chain, back is linked beside it in both directions, and back also gets a
// vertical path between row and switch.
void cTrophyScreen::SetupVerticalNavigation()
{
    GUI::cGUINavigationLayout* layout = m_NavigationLayout;
    GUI::cGUINavigationNode* tables = m_TableSwitch ? m_TableSwitch->GetNavNode() : nullptr;
    // Without a switch the row has no vertical partner.
    if (!layout || !tables) return;
    GUI::cGUINavigationNode* row = &m_TrophyRow;
    if (m_UseHomeButton) {
        layout->SetVChain(tables, row, &m_HomeNode);
        if (m_UseBackButton) {
            layout->SetHLink(&m_HomeNode, &m_BackNode);
            layout->SetHLink(&m_BackNode, &m_HomeNode);
            layout->SetVPath(row, &m_BackNode, tables);
        }
    } else if (m_UseBackButton) {
        layout->SetVChain(tables, row, &m_BackNode);
    } else {
        layout->SetVLink(tables, row);
        layout->SetVLink(row, tables);
    }
}

void cTrophyScreen::OnPostInitialize()
{
    cDelayedActivationScreen::OnPostInitialize();
    if (m_NavigationLayout) {
        if (m_UseAutoNav)
            m_NavigationLayout->SetFirstNode(m_TableSwitch ? m_TableSwitch->GetNavNode() : nullptr);
        else
            m_NavigationLayout->SetFirstNode(&m_TrophyRow);
    }
    m_DPadMode = true;
}

// An orientation pass keeps the table and selected icon the player had; any other activation
// starts from the active table. Either way the row is marked for a rebuild and the texts for
// rewriting.
void cTrophyScreen::Activate(int arg)
{
    cDelayedActivationScreen::Activate(arg);
    if (arg != OrientationPass) {
        m_TableID = gActiveTableID;
        m_TableIndex = gTableInfoHolder.FindTableInfoByContextID(m_TableID);
        m_SelectedIcon = nullptr;
    }
    m_InfoShown = 0;
    m_ChangeState = Change_Rebuild;
}

// Hands the table to the switch before activating it, then builds the first row. Activate has left
// the state at Change_Rebuild and the countdown is zero, so OnTableChanged builds the icons in
// this same call.
void cTrophyScreen::StartActivation()
{
    ActivateButtonLayer();
    if (m_TableSwitch) {
        m_TableSwitch->SetSelectedTable(m_TableID);
        // The catalogue index stays: the switch's first report counts as a
        // change and the row is built again for it.
        m_TableID = -1;
        if (m_ComponentGroup) m_ComponentGroup->ActivateComponent(TableSwitchId);
    }
    ResultPlayClip(m_RootAnim, 0);
    m_Countdown = 0;
    OnTableChanged();
    WriteInfo();
    if (m_NavigationLayout) m_NavigationLayout->SetFocused(nullptr);
}

bool cTrophyScreen::OnActivate(float)
{
    // The row and the navigation stay disabled until the root animation has finished.
    if (ResultPlaying(m_RootAnim)) return false;
    if (m_NavigationLayout) m_NavigationLayout->Enable();
    m_TrophyRow.OnActivate();
    m_TrophyRow.GetInnerLayout().Enable();
    if (m_TableSwitch) m_TableSwitch->RefreshList();
    return true;
}

void cTrophyScreen::OnUpdate(float)
{
    if (!m_UseAnimatedChange && m_Countdown != 0) {
        // Without animated change the rebuild waits for the countdown. With a delay of 3, the
        // third update goes from 1 to 0 and triggers it. Each new choice restarts the count, so
        // stepping quickly through tables builds only the last one.
        const int was = m_Countdown--;
        if (was == 1) OnTableChanged();
    }
    if (m_InfoShown == 0) WriteInfo();
    ProcessTableChange();
}

// Writes the selected icon's texts, or empty ones without a selection. m_InfoShown is 0 while a
// write is due and 2 once it is done, so OnUpdate writes only after a change.
void cTrophyScreen::WriteInfo()
{
    m_NameText = m_SelectedIcon ? ResultCopy(m_SelectedIcon->GetName()) : std::u16string();
    m_DescriptionText = m_SelectedIcon ? ResultCopy(m_SelectedIcon->GetDescription()) : std::u16string();
    const Qe::PureUcs2 empty = WOBMenuEmptyText();
    if (m_Name) m_Name->SetText(m_SelectedIcon ? m_SelectedIcon->GetName() : empty);
    if (m_Description) m_Description->SetText(m_SelectedIcon ? m_SelectedIcon->GetDescription() : empty);
    m_InfoShown = 2;
}

void cTrophyScreen::Deactivate(int arg)
{
    // Browsing changes the skin to that of the shown table, so leaving restores the active table's
    // skin. An orientation pass keeps the browsed one.
    if (arg != OrientationPass) ActivateGUISkin(gActiveTableID);
    ResultPlayClip(m_RootAnim, 1);
    m_TrophyRow.OnDeactivate();
    m_TrophyRow.GetInnerLayout().Disable();
    for (int i = 0; i < m_ListedCount; ++i) m_Listed[i]->Deactivate();
    cDelayedActivationScreen::Deactivate(arg);
}

bool cTrophyScreen::OnDeactivate(float)
{
    return !ResultPlaying(m_RootAnim);
}

// ---- tables and trophies ------------------------------------------------------------------------

void cTrophyScreen::AddSocialTrophiesOption(cTableSwitchComponent::tOptionList& options)
{
    cPinballAchievementHandler* handler = TrophyAchievements();
    if (!handler) return;
    for (int i = 0; i < handler->GetSocialTrophyGrpCount(); ++i) {
        const cPinballSocialTrophyGroup* group = handler->GetSocialTrophyGrp(i);
        // A group is offered under its own id, the same kind of id TrophyGroup looks up. The cast
        // gives null when the group's texture is not a plane texture.
        cTableSwitchComponent::AppendOption(options, group->GetID(), dynamic_cast<Qe::PlaneTexture*>(group->GetTexture()));
    }
}

// Builds the row for the current table: activates the icons that have a trophy, links and lays
// them out, restores selection and focus, and enters Change_In. A table with no trophies gets the
// text for that case and empty details.
void cTrophyScreen::ActivateTableTrophies()
{
    m_ListedCount = 0;
    for (int i = 0; i < MaxIcons; ++i) {
        cTrophyIconComponent* icon = m_Icons[i];
        if (!icon) return;
        // Resets the slot to the icon's own index, since the fixed places below may have given it
        // another one for the previous table.
        icon->SetSlot(i);
        icon->OnTableChanged(m_TableID, m_TableIndex);
        if (!icon->HasTrophy()) {
            icon->Deactivated();
            continue;
        }
        icon->Activate();
        ListIcon(icon);
    }
    // One or two trophies stand on fixed places.
    if (m_ListedCount == 1 || m_ListedCount == 2) {
        const int count = m_ListedCount;
        for (int i = 0; i < count; ++i) m_Listed[i]->Deactivated();
        // Indexed by count - 1: a single trophy puts slot 0 on icon 1, and two trophies put slots
        // 0 and 1 on icons 3 and 4. The icons are reset first, then looked up and activated again
        // with their new slots.
        static const int Places[2][2] = {{1, -1}, {3, 4}};
        m_ListedCount = 0;
        for (int i = 0; i < count; ++i) {
            cTrophyIconComponent* icon = m_Icons[Places[count - 1][i]];
            icon->SetSlot(i);
            icon->OnTableChanged(m_TableID, m_TableIndex);
            icon->Activate();
            ListIcon(icon);
        }
    }
    GUI::cGUINavigationLayout& row = m_TrophyRow.GetInnerLayout();
    if (!m_UseAutoNav) {
        for (int i = 0; i + 1 < m_ListedCount; ++i) row.SetHLink(m_Listed[i]->GetNavNode(), m_Listed[i + 1]->GetNavNode());
        // Linking the last icon to the first closes the row into a ring; a single icon gets no
        // link.
        if (m_ListedCount >= 2) row.SetHLink(m_Listed[m_ListedCount - 1]->GetNavNode(), m_Listed[0]->GetNavNode());
    }
    if (m_UseLayout && m_Layout && m_Area) {
        m_Layout->m_Objects.removeAll();
        for (int i = 0; i < m_ListedCount; ++i) m_Layout->m_Objects.add(m_Listed[i]->GetLayoutObject());
        m_Area->UpdateLayout();
    }
    if (m_ListedCount > 0) {
        if (!m_UseAutoNav) {
            row.Enable();
            row.SetFirstNode(m_Listed[0]->GetNavNode());
        }
        if (m_NoTrophyText.IsValid()) m_NoTrophyText.Hide();
        // The selection stays on the same icon across tables as long as that place is in use
        // again; otherwise the first listed icon takes it.
        if (!m_SelectedIcon || !m_SelectedIcon->IsActive()) m_SelectedIcon = m_Listed[0];
        m_InfoShown = 0;
        if (m_RowFocused) FocusIcon(m_SelectedIcon);
    } else {
        row.Disable();
        row.SetFirstNode(nullptr);
        if (m_NoTrophyText.IsValid()) m_NoTrophyText.Show();
        if (m_NavigationLayout) {
            // With an empty row, the first focus target can only be the switch, and only if it
            // takes focus at all.
            m_NavigationLayout->SetFirstNode(m_UseFocusToSwitch && m_TableSwitch ? m_TableSwitch->GetNavNode() : nullptr);
            m_NavigationLayout->SetFocused(nullptr);
        }
        m_SelectedIcon = nullptr;
        WriteInfo();
    }
    if (m_NavigationLayout) m_NavigationLayout->CheckFocusedObject();
    // The icons were reset, so this counts as a change. During an "in" clip it is merely recorded,
    // and the select clip follows when that ends.
    if (m_SelectedIcon) m_SelectedIcon->SetSelected(true, true);
    m_ChangeState = Change_In;
}

void cTrophyScreen::FocusIcon(cTrophyIconComponent* icon)
{
    if (!icon || !m_NavigationLayout) return;
    if (m_UseAutoNav) {
        m_NavigationLayout->SetFocused(icon->GetNavNode());
    } else {
        m_NavigationLayout->SetFocused(&m_TrophyRow);
        m_TrophyRow.GetInnerLayout().SetFocused(icon->GetNavNode());
    }
}

// Starts the way out only from a shown or incoming row. If the old icons are already leaving,
// nothing restarts: the rebuild reads m_TableID and m_TableIndex when it happens and so picks up
// the latest choice.
void cTrophyScreen::OnTableChanged()
{
    if (m_ChangeState == Change_In || m_ChangeState == Change_Shown) {
        for (int i = 0; i < m_ListedCount; ++i) m_Listed[i]->Deactivate();
        m_ChangeState = Change_Out;
    }
    if (m_UseAnimatedChange)
        m_TrophyRow.GetInnerLayout().SetFirstNode(nullptr);
    else
        ActivateGUISkinByIndex(m_TableIndex);
    ProcessTableChange();
}

// Advances the change by as many steps as are possible now. Out waits until no listed icon is
// active or busy, then continues into the rebuild within the same call; In becomes Shown when all
// the icons have come to rest.
void cTrophyScreen::ProcessTableChange()
{
    switch (m_ChangeState) {
    case Change_In:
        for (int i = 0; i < m_ListedCount; ++i)
            if (m_Listed[i]->IsAnimating()) return;
        m_ChangeState = Change_Shown;
        return;
    case Change_Out:
        for (int i = 0; i < m_ListedCount; ++i)
            if (m_Listed[i]->IsActive() || m_Listed[i]->IsAnimating()) return;
        m_ChangeState = Change_Rebuild;
        break;
    case Change_Rebuild: break;
    default: return;
    }
    if (m_UseAnimatedChange) {
        // In animated mode the countdown runs here, after the old icons have gone, and the skin
        // changes only then. On first activation it drops from 0 to -1, which does not delay the
        // build.
        if (--m_Countdown > 0) return;
        ActivateGUISkinByIndex(m_TableIndex);
    }
    for (int i = 0; i < m_ListedCount; ++i) m_Listed[i]->Deactivated();
    m_ListedCount = 0;
    ActivateTableTrophies();
}

// ---- input --------------------------------------------------------------------------------------

static int TrophyIconId(int id)
{
    return id >= 0 && id < cTrophyScreen::MaxIcons ? id : -1;
}

// Event 0 from an icon moves the focus to it, event 1 tells whether focus is in the row, event 4
// reports a new table, and FocusEvent moves the selection.
void cTrophyScreen::OnComponentEvent(int event, int id)
{
    const int icon = TrophyIconId(id);
    if (event == 0) {
        if (id == BackId) {
            OnDefaultBack();
        } else if (icon >= 0 && m_NavigationLayout) {
            if (m_UseAutoNav) {
                m_NavigationLayout->SetFocused(m_Icons[icon]->GetNavNode());
            } else {
                m_NavigationLayout->SetFocused(&m_TrophyRow);
                m_TrophyRow.GetInnerLayout().SetFocused(m_Icons[icon]->GetNavNode());
            }
            if (m_UseFocusToSwitch) m_RowFocused = true;
        }
    } else if (event == 1) {
        if (m_UseFocusToSwitch) m_RowFocused = icon >= 0;
    } else if (event == 4 && id == TableSwitchId && m_TableSwitch) {
        const int selected = m_TableSwitch->GetSelectedTable();
        // Ignores an empty choice and the table already chosen. StartActivation sets m_TableID to
        // -1 so that the first real report passes this test.
        if (selected == -1 || selected == m_TableID) return;
        m_TableID = selected;
        m_TableIndex = gTableInfoHolder.FindTableInfoByContextID(selected);
        m_Countdown = ChangeDelay;
        if (m_UseAnimatedChange) OnTableChanged();
    } else if (event == cTrophyIconComponent::FocusEvent && icon >= 0) {
        cTrophyIconComponent* sender = m_Icons[icon];
        // A place without a trophy is never selected.
        if (sender == m_SelectedIcon || !sender->IsActive()) return;
        if (m_SelectedIcon) m_SelectedIcon->SetSelected(false, false);
        sender->SetSelected(true, false);
        m_SelectedIcon = sender;
        m_InfoShown = 0;
    }
}

// Moves the focus between row and switch. m_RowFocused flips even when no icon is selected;
// ActivateTableTrophies then focuses an icon as soon as a table with trophies is built.
void cTrophyScreen::OnSwitchFocus()
{
    const bool rowHadFocus = m_RowFocused;
    m_RowFocused = !m_RowFocused;
    if (rowHadFocus) {
        if (!m_TableSwitch) return;
        m_TableSwitch->RefreshSelection();
        if (m_NavigationLayout) m_NavigationLayout->SetFocused(m_TableSwitch->GetNavNode());
    } else if (m_SelectedIcon) {
        FocusIcon(m_SelectedIcon);
        m_SelectedIcon->OnFocused();
    }
}

// Sends a sideways step to whichever side has the focus: the row's navigation takes the event
// itself, while the switch goes to the next table for button 5 and to the previous one otherwise.
void cTrophyScreen::Step(GUI::sButtonEventData& event)
{
    if (m_RowFocused) {
        if (m_NavigationLayout) m_NavigationLayout->OnButtonEvent(event);
    } else if (m_TableSwitch && m_TableSwitch->IsActive()) {
        if (event.button == 5)
            m_TableSwitch->Next();
        else
            m_TableSwitch->Prev();
    }
}

bool cTrophyScreen::OnButtonEvent(GUI::sButtonEventData& event)
{
    // When the switch takes focus like other nodes, the navigation links do this work and the
    // event is left unhandled.
    if (m_UseFocusToSwitch) return false;
    if (event.type != GUI::sButtonEventData::Pressed && event.type != GUI::sButtonEventData::Repeat) return false;
    switch (event.button) {
    case 4:
    case 7:
    case 30:
    case 31: {
        // The d-pad and the second stick each take the row's focus over.
        const bool pad = event.button == 4 || event.button == 7;
        if (m_DPadMode != pad) m_DPadMode = pad;
        OnSwitchFocus();
        WOBPlayMenuSound(gGUISFX.m_Step);
        return true;
    }
    case 5:
    case 6:
        if (!m_DPadMode) {
            m_DPadMode = true;
            OnSwitchFocus();
        }
        Step(event);
        return true;
    case 28:
    case 29:
        if (m_DPadMode) {
            m_DPadMode = false;
            OnSwitchFocus();
        }
        // The event is rewritten to the d-pad's numbers before it is passed on: 29 becomes 5 and
        // 28 becomes 6. If m_DPadMode was set and the switch had the focus, button 29 first moves
        // the focus to the row and then steps there as button 5.
        event.button = event.button == 29 ? 5 : 6;
        Step(event);
        return true;
    default: return false;
    }
}
