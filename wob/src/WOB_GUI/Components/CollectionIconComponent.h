#pragma once
// One cell of the table collection: the icon of a catalogue entry (a table
// or a group of tables) with its marks (new, update available, running
// tournament, first place among friends, earned trophies, play status), and
// the selection, flash and particle effects the grid asks for. Every icon
// has its own copy of the icon movie; the grid places it and gives it its
// entry with SetTableID.
//
// Icons selected together (a pack) start their selection 6 frames apart
// and end it in the opposite order, so the row lights up as one.
//
// Component events: 0 pressed, 1 focus gained, 2 focus lost.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/GUIQETexture.h"
#include "Process/Online/FriendsLBInfoHolder.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "qe/Vector.h"

namespace Qe {
class PlaneTexture;
namespace Fp {
class Space;
}
} // namespace Qe

class cCollectionIconComponent : public tBasicNavComponent<tBasicTouchNode<cBasicNavComponent, false> > {
public:
    static constexpr int MaxTrophies = 5;
    static constexpr float FlashInterval = 5.0f;
    enum eSelectionState : s32 { Sel_Idle = 0, Sel_Waiting = 1, Sel_Selecting = 2, Sel_Deselecting = 3 };

    static tClassRTI<cCollectionIconComponent> s_ClassRTI;

    cCollectionIconComponent();
    cCollectionIconComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie, int id);
    ~cCollectionIconComponent() override;
    cCollectionIconComponent(const cCollectionIconComponent&) = delete;
    cCollectionIconComponent& operator=(const cCollectionIconComponent&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void Disable() override { m_State &= ~StateEnabled; }
    void Enable() override { m_State |= StateEnabled; }
    void SetupNodes() override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    bool CheckTouch(const GUI::sTouchEventData& event) const override;
    void AddTo(GUI::cGUITouchHandler* handler) override { handler->AddEventHandler(&m_TouchNode); }
    virtual void OnGainKeyboardFocus();
    virtual void OnLoseKeyboardFocus();

    // Shows the entry `id` (-1: an empty cell) with `texture` on the icon
    // planes (null: the planes' default); `clip` is the grid's clip area,
    // four world points (outer top-left, inner top-left, inner bottom-right,
    // outer bottom-right), kept by pointer.
    void SetTableID(int id, Qe::PlaneTexture* texture, const Qe::Point3_float* clip);
    // The i-th of n icons selected or deselected together.
    void OnSelect(int i, int n);
    void OnDeselect(int i, int n);

    int GetContextID() const { return m_ContextID; }
    bool IsGroupIcon() const { return m_IsGroup; }
    bool IsEmpty() const { return m_ContextID == -1; }
    int GetSelectionState() const { return m_SelectionState; }
    int GetDelayCounter() const { return m_DelayCounter; }
    float GetFlashTimer() const { return m_FlashTimer; }
    bool IsFlashEnabled() const { return m_FlashEnabled; }
    bool HasStatus() const { return m_StatusUsed; }
    const cGUIQEMovieNodeOwner& GetAutoNavArea() const { return m_Area; }
    const cGUIQEMovieNodeOwner& Node(const char* name) const;
    const Qe::SharedPointer<cGUIQEMovie>& GetMovie() const { return m_Movie; }

    tWOBAutoNavInterface<cCollectionIconComponent> m_AutoNav;

protected:
    void Construct();
    void ResetToDefaultState();
    void StartSelection();
    void StartDeselection();
    void UpdateAchis();
    void UpdateFirstPlaceMark();
    void SetParticles(bool on);
    bool IconAnimPlaying() const;

    Qe::SharedPointer<cGUIQEMovie> m_Movie;
    cGUIQEMovieNodeOwner m_GroupPlane;
    cGUIQEMovieNodeOwner m_Icon;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_Area;
    cGUIQEMovieNodeOwner m_Selection;
    cGUIQEMovieNodeOwner m_SelectionGroup;
    cGUIQEMovieNodeOwner m_PackSelection;
    cGUIQEMovieNodeOwner m_Particle;
    cGUIQEMovieNodeOwner m_Flash;
    cGUIQEMovieNodeOwner m_FlashAnim;
    cGUIQEMovieNodeOwner m_Background;
    cGUIQEMovieNodeOwner m_Border;
    cGUIQEMovieNodeOwner m_UpdateIcon;
    cGUIQEMovieNodeOwner m_UpdateAnim;
    cGUIQEMovieNodeOwner m_DarkenPlane;
    cGUIQEMovieNodeOwner m_TournamentIcon;
    cGUIQEMovieNodeOwner m_FirstPlaceIcon;
    cGUIQEMovieNodeOwner m_Trophies[MaxTrophies];
    cGUIQEMovieNodeOwner m_New;
    cGUIQEMovieNodeOwner m_NewBackground;
    cGUIQEMovieNodeOwner m_NewText;
    cGUIQEMovieNodeOwner m_StatusAnim;
    cGUIQEMovieNodeOwner m_Status;

    cGUIQETexture m_Texture;
    s32 m_ContextID = 0;
    s32 m_TrophyCount = 0;
    cGUIQETexture m_StatusTexture;
    s8 m_DelayCounter = 0;
    s8 m_SelectionSize = 0;
    s16 m_PriorityBase = 0;
    s32 m_SelectionState = Sel_Idle;
    s32 m_TouchID = -1;
    s32 m_AchiSeen = 0;
    PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> m_LBNode;
    float m_LBStamp = 0;
    float m_FlashTimer = 0;
    bool m_FlashEnabled = true;
    bool m_IsGroup = false;
    // The entry has a play status: "Status" is shown and animated.
    bool m_StatusUsed = false;
    const Qe::Point3_float* m_Clip = nullptr;
};
