#pragma once
// The main menu's root screen and its relatives.
//
// cCollectionScreen shows the table catalogue as a grid of icons with a row
// of bottom buttons (options, trophies, leaderboards, help, game-service
// dashboard, tournaments, exit), two social links, the feedback mail and a
// cross-promotion button. A focus that rests on an icon for 30 updates
// selects its table (the GUI skin, the info pane, the table's voice-over);
// pressing it opens "TableScreen", a group icon "CollectionGroupScreen".
//
// cSkinSelectorScreen is the same grid over the skins of one base table:
// pressing a skin makes it the table's active skin and goes back.
//
// cAnimatedButtonLayout lays the bottom buttons out in a row and slides
// the others into place in 1/6 s when one is shown or hidden.
//
// Configuration keys: "UseLayout" (true), "Padding" (0), "HAlign" (1),
// "CLC" (a cCollectionLayoutCreator block), "CLCConfig" (a layout file;
// the screen makes and owns its creator); the skin selector reads the last
// two.
#include "GUI/Components/GUIAreaLayoutComponent.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "qe/Array.h"
#include "qe/Matrix.h"
#include "qe/SharedPointer.h"

class cCollectionLayoutCreator;
class cCrossPromotionBase;
class cTableCollectionComponent;
namespace PlatformLib {
class GameServerParameterBase;
}
namespace GUI {
class cGUILayoutLinear;
}

class cAnimatedButtonLayout : public cGUIAreaLayoutComponent {
public:
    static constexpr float MoveSpeed = 6.0f;  // a move lasts 1/6 s
    enum eEntryState : u8 { Entry_Hidden = 0, Entry_Shown = 1, Entry_Hiding = 2, Entry_Moving = 3 };
    enum ePhase : s32 { Phase_Idle = 0, Phase_Showing = 1, Phase_WaitHidden = 2, Phase_Hiding = 3 };

    struct sComponentEntry {
        cGUIButtonComponent* component = nullptr;
        Qe::Matrix_float start = Qe::Matrix_float::identity;
        Qe::Matrix_float end = Qe::Matrix_float::identity;
        u8 state = Entry_Hidden;
        u8 activationRequest = 0;
        u8 deactivationRequest = 0;
    };

    static tClassRTI<cAnimatedButtonLayout> s_ClassRTI;

    cAnimatedButtonLayout() = default;
    // Takes the layout (deleted with the component).
    cAnimatedButtonLayout(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                          const Qe::PureString& path, int id, GUI::cGUILayoutContainer* layout);

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override { m_State &= ~StateActive; }

    void AddEntry(cGUIButtonComponent* component);
    void ActivateComponent(int id);
    void DeactivateComponent(int id);

    int GetEntryCount() const { return m_Entries.count; }
    const sComponentEntry& GetEntry(int i) const { return m_Entries[i]; }
    int GetPhase() const { return m_Phase; }
    float GetMoveTime() const { return m_MoveTime; }

private:
    sComponentEntry* Find(int id);
    bool StartDeactivationPhase();
    bool StartActivationPhase();
    void UpdateLayoutAnimated(u32 mask);
    // The layout's objects: the active entries' buttons, in entry order.
    void RebuildObjects();
    static Qe::Matrix_float OffsetOf(const cGUIButtonComponent& component);
    static void SetOffset(cGUIButtonComponent& component, const Qe::Matrix_float& matrix);

    Qe::DynamicArray<sComponentEntry> m_Entries;
    s32 m_Phase = Phase_Idle;
    float m_MoveTime = 0;
};

// What the collection screen and the skin selector share: the grid, its
// layout creator and default icon, "Root.Anim", the selection countdown.
class cCollectionScreenBase : public cDelayedActivationScreen {
public:
    static constexpr int SelectionDelay = 30;

    static tAbstractClassRTI<cCollectionScreenBase> s_ClassRTI;

    cCollectionScreenBase();
    ~cCollectionScreenBase() override;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnUpload(Qe::UploadRepository& repository) override;
    void SetupNodes() override;
    bool OnActivate(float dt) override;
    bool OnDeactivate(float dt) override;
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }

    void SetCLC(cCollectionLayoutCreator* creator);
    cCollectionLayoutCreator* GetCLC() const { return m_Creator; }
    void SetCLCConfig(Qe::PureString file);
    Qe::PureString GetCLCConfig() const { return Qe::PureString(m_CLCConfig); }

    cTableCollectionComponent* GetGrid() const { return m_Grid; }
    int GetCountdown() const { return m_Countdown; }
    int GetLastSelected() const { return m_LastSelected; }

protected:
    // The grid over "Root.Matrix" with its icons, the default icon texture.
    void CreateGrid(Qe::LoadRepository& repository, int id);
    void PlayAnim(const char* clip);
    bool AnimPlaying() const;
    void RefreshMatrices();
    // The entry's voice-over unless it plays already; false without one.
    static bool PlayVoiceOver(int contextId);

    cTableCollectionComponent* m_Grid = nullptr;
    cGUIQEMovieNodeOwner m_Anim;
    s32 m_Countdown = 0;
    s32 m_LastSelected = -1;
    cGUIQETexture m_DefaultIcon;
    cCollectionLayoutCreator* m_Creator = nullptr;  // owned
    Qe::String m_CLCConfig;
};

class cCollectionScreen : public cCollectionScreenBase {
public:
    enum : int {
        OptionsId = 1,
        TrophyId = 2,
        LeaderboardsId = 3,
        HelpId = 4,
        ExitId = 5,
        DashboardId = 6,
        TournamentId = 7,
        FacebookId = 9,
        TwitterId = 10,
        FeedbackId = 11,
        PromotionId = 12,
        GridId = 14,
        RowId = 15,
    };

    static tClassRTI<cCollectionScreen> s_ClassRTI;

    cCollectionScreen();
    ~cCollectionScreen() override;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnPostInitialize() override;
    void Activate(int arg) override;
    void StartActivation() override;
    void OnUpdate(float dt) override;
    void OnComponentEvent(int event, int id) override;
    void Deactivate(int arg) override;
    void Deactivated() override;

    void UpdatePromotionButton();
    cAnimatedButtonLayout* GetButtonRow() const { return m_Row; }
    cButtonLayer::cButtonSet& GetOwnButtonSet() { return m_OwnButtons; }

    bool m_UseLayout = true;
    s8 m_Padding = 0;
    s8 m_HAlign = 1;

private:
    void ApplySelection();
    void OnIconPressed(int index);
    void OnTrophySignIn(bool signedIn);
    void OnLeaderboardSignIn(bool signedIn);
    void OnTournamentSignIn(bool signedIn);
    void OnExitYes(cGUIMsgBoxProcess*);
    void OnPromotionSource();
    void OnTelemetryParameter(Qe::PureString, PlatformLib::GameServerParameterBase*);
    void RegisterSources(bool on);
    void OpenSocial(const char* key);

    cButtonLayer::cButtonSet m_OwnButtons;
    Qe::SharedPointer<cCrossPromotionBase> m_Promotion;
    cGUIQETexture m_PromotionTexture;
    cAnimatedButtonLayout* m_Row = nullptr;
    bool m_SourcesRegistered = false;
};

class cSkinSelectorScreen : public cCollectionScreenBase {
public:
    static tClassRTI<cSkinSelectorScreen> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnPostInitialize() override;
    void Activate(int arg) override;
    void StartActivation() override;
    void OnUpdate(float dt) override;
    void OnComponentEvent(int event, int id) override;
    void Deactivate(int arg) override;
};
