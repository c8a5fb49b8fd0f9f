#pragma once
// The trophy screen: up to five trophies of one table, or of one trophy
// group of the achievement list, locked or unlocked, with the name and
// description of the selected one. A table switch chooses the table; it
// lists the startable tables and, after them, the trophy groups.
//
// One trophy stands on the second place ("Trophy02"), two on the fourth
// and fifth, three to five from the first on. A table's trophy texts are
// the string-table keys "TRP_<short name>_0<n>_NAME", "_DESC" and "_DONE"
// (n 1 to 5; the description's key when the table has no done text); its
// pictures are "<data path>meta/achievement_0<n>.qet" (n 0 to 4). A group's
// trophies bring their own keys and pictures. A picture that does not load
// leaves the icon on its default texture (logged).
//
// Configuration keys (beside the delayed-activation screen's, whose
// "UseAutoNav" starts off here): "UseLayout" (on: the icons are laid out
// in "Root.TrophyPanel.Area"), "UseFocusToSwitch" (on: up and down move
// between the switch, the trophy row and the back and home buttons),
// "UseAnimatedChange" (off: a new table shows 45 updates after the last
// switch change; on: as soon as the icons have left), "TableSwitch" (the
// switch's class, cTableSwitchComponent by default; empty for none).
#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/Components/TableSwitchComponent.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "qe/String.h"

#include <string>

class cDynamicTextComponent;
class cGUIAreaLayoutComponent;
class cTableSwitchInterface;
namespace GUI {
class cGUILayoutLinear;
}

// One trophy place of the screen. Component events: 0 clicked, 1 and 1001
// focus gained.
class cTrophyIconComponent : public cGUIButtonComponent {
public:
    static constexpr int MaxKey = 64;
    static constexpr int FocusEvent = 1001;

    static tClassRTI<cTrophyIconComponent> s_ClassRTI;

    cTrophyIconComponent();
    cTrophyIconComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                         const Qe::PureString& path, int id);
    ~cTrophyIconComponent() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void SetupNodes() override;
    void OnFocused() override;
    void OnFocusLost() override;
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int) override {}

    // The trophy of this place for a table (or trophy group) id and its
    // catalogue index: its achievement id and text keys.
    void OnTableChanged(int tableId, int tableIndex);
    Qe::PureUcs2 GetName() const;
    // The done text once unlocked.
    Qe::PureUcs2 GetDescription() const;
    void SetSelected(bool selected, bool immediate);
    // Loads the trophy's picture and shows it when unlocked.
    void ChangeTrophyTexture();

    void SetSlot(int slot) { m_Slot = slot; }
    int GetSlot() const { return m_Slot; }
    bool HasTrophy() const { return m_AchievementId != -1; }
    int GetAchievementId() const { return m_AchievementId; }
    int GetTableId() const { return m_TableId; }
    bool IsSelected() const { return m_Selected; }
    bool IsUnlocked() const { return m_Unlocked; }
    bool IsAnimating() const { return (m_State & StateBusy) != 0; }
    const std::string& GetNameKey() const { return m_NameKey; }
    const std::string& GetDescKey() const { return m_DescKey; }
    const std::string& GetDoneKey() const { return m_DoneKey; }
    // The picture's name as asked for (empty before one was asked for).
    const Qe::String& GetTextureName() const { return m_TextureName; }
    const cGUIQETexture& GetTexture() const { return m_Texture; }
    const cGUIQEMovieNodeOwner& GetIcon() const { return m_Icon; }

    tWOBAutoNavInterface<cTrophyIconComponent> m_AutoNav;

private:
    void Construct();
    void ClearTrophy();
    void ShowUnlockState();
    void PlayAnim(cGUIQEMovieNodeOwner& anim, int clip);
    void PoseEnd(cGUIQEMovieNodeOwner& anim, int clip);
    static void SetKey(std::string& key, const std::string& text);

    s32 m_Slot = 0;
    s32 m_AchievementId = -1;
    s32 m_UnlockSeen = -1;
    s32 m_TableId = -1;
    s32 m_TableIndex = -1;
    s16 m_InClip = -1;
    s16 m_OutClip = -1;
    s16 m_SelectClip = -1;
    s16 m_DefaultClip = -1;
    s16 m_FocusSelectClip = -1;
    s16 m_FocusDefaultClip = -1;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_FocusAnim;
    cGUIQEMovieNodeOwner m_Icon;
    cGUIQETexture m_Texture;
    Qe::String m_TextureName;
    std::string m_NameKey;
    std::string m_DescKey;
    std::string m_DoneKey;
    bool m_Selected = false;
    bool m_Unlocked = false;
};

class cTrophyScreen : public cDelayedActivationScreen {
public:
    static tClassRTI<cTrophyScreen> s_ClassRTI;

    static constexpr int MaxIcons = 5;
    static constexpr int ChangeDelay = 45;
    enum : int { AreaId = 5, TableSwitchId = 6, NameId = 7, DescriptionId = 8, BackId = 9 };
    enum : int { Change_In = 0, Change_Shown = 1, Change_Out = 2, Change_Rebuild = 3 };

    cTrophyScreen();
    ~cTrophyScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnUpload(Qe::UploadRepository&) override {}
    void OnPostInitialize() override;
    void Activate(int arg) override;
    void StartActivation() override;
    bool OnActivate(float dt) override;
    void OnUpdate(float dt) override;
    void Deactivate(int arg) override;
    bool OnDeactivate(float dt) override;
    void OnComponentEvent(int event, int id) override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void SetupNodes() override;

    // The switch's extra options: one per trophy group, its id and icon.
    void AddSocialTrophiesOption(cTableSwitchComponent::tOptionList& options);
    void ActivateTableTrophies();
    void OnTableChanged();
    void ProcessTableChange();
    void OnSwitchFocus();

    int GetTableID() const { return m_TableID; }
    int GetTableIndex() const { return m_TableIndex; }
    int GetChangeState() const { return m_ChangeState; }
    int GetCountdown() const { return m_Countdown; }
    int GetListedCount() const { return m_ListedCount; }
    cTrophyIconComponent* GetListed(int i) const { return m_Listed[i]; }
    cTrophyIconComponent* GetIcon(int i) const { return m_Icons[i]; }
    cTrophyIconComponent* GetSelectedIcon() const { return m_SelectedIcon; }
    bool IsRowFocused() const { return m_RowFocused; }
    bool IsDPadMode() const { return m_DPadMode; }
    const std::u16string& GetNameText() const { return m_NameText; }
    const std::u16string& GetDescriptionText() const { return m_DescriptionText; }
    const cGUIQEMovieNodeOwner& GetNoTrophyText() const { return m_NoTrophyText; }
    GUI::cGUIEmbeddedNavigationLayout& GetTrophyRow() { return m_TrophyRow; }
    cTableSwitchInterface* GetTableSwitch() const { return m_TableSwitch; }

    // Configuration.
    bool m_UseLayout = true;
    bool m_UseFocusToSwitch = true;
    bool m_UseAnimatedChange = false;
    Qe::String m_TableSwitchClass;

private:
    void WriteInfo();
    void SetupVerticalNavigation();
    void FocusIcon(cTrophyIconComponent* icon);
    void ListIcon(cTrophyIconComponent* icon) { m_Listed[m_ListedCount++] = icon; }
    // The d-pad's left or right: the row's navigation or the switch.
    void Step(GUI::sButtonEventData& event);

    s32 m_TableID = -1;
    s32 m_TableIndex = -1;
    s32 m_InfoShown = 0;
    s32 m_Countdown = 0;
    s32 m_ChangeState = Change_Rebuild;
    cTrophyIconComponent* m_SelectedIcon = nullptr;
    bool m_RowFocused = false;
    bool m_DPadMode = false;
    cGUIQEMovieNodeOwner m_RootAnim;
    cGUIQEMovieNodeOwner m_NoTrophyText;
    cTableSwitchInterface* m_TableSwitch = nullptr;
    cTrophyIconComponent* m_Icons[MaxIcons] = {};
    cTrophyIconComponent* m_Listed[MaxIcons] = {};
    s32 m_ListedCount = 0;
    cGUIAreaLayoutComponent* m_Area = nullptr;
    GUI::cGUILayoutLinear* m_Layout = nullptr;
    cDynamicTextComponent* m_Name = nullptr;
    cDynamicTextComponent* m_Description = nullptr;
    std::u16string m_NameText;
    std::u16string m_DescriptionText;
    GUI::cGUIEmbeddedNavigationLayout m_TrophyRow;
};
