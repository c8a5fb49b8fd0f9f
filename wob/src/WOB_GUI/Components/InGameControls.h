#pragma once
// Touch controls over a running table that write the controller's GUI
// fields directly:
//
// cInGamePlaneButton, the launch button ("Root.SelectionButton" of the
// in-game layer): the table's rules choose whether it shows, its icon and
// its place (OSBState). A touch on it is a full launch press held while the
// finger stays on it; the touch no longer works a flipper. Placed at the
// side ("Left", "Right", "Default") it keeps touches out of the table's
// control within its rectangle; at "Top" and "Bottom" it does not. A new
// icon plays "out" and then "in"; a new place alone applies at once.
// Custom icons come from the table's "meta/custom_icons/" folder: one plain
// ".qet" file name of at most 64 characters; another name shows the button
// without icon (logged).
//
// cInGameStickComponent, an on-screen stick whose deflection nudges the
// table (created from GUI configuration files).
#include "CTessel/RGX/OSBInterface.h"
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/OnScreenStickBaseComponent.h"
#include "GUI/GUIQETexture.h"

namespace Qe::Fp {
class Camera;
}

// The normalised screen rectangle of an area node as the table's camera
// sees it (centre projected, half extents width x 50 / display width and
// height x 50 / display height), clamped to the screen; false without the
// node, a camera or a display.
bool InGameBlankArea(const cGUIQEMovieNodeOwner& area, float& left, float& right, float& top, float& bottom);

class cInGamePlaneButton : public tBasicTouchComponent<tBasicTouchNode<cInGamePlaneButton, true>> {
public:
    enum eAnimState : s32 { AnimHidden = 0, AnimIn = 1, AnimShown = 2, AnimOut = 3 };
    static constexpr int MaxIconName = 64;

    static tClassRTI<cInGamePlaneButton> s_ClassRTI;

    cInGamePlaneButton();
    cInGamePlaneButton(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                       const Qe::PureString& path, int id);
    ~cInGamePlaneButton() override;
    cInGamePlaneButton(const cInGamePlaneButton&) = delete;
    cInGamePlaneButton& operator=(const cInGamePlaneButton&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void SetupNodes() override;
    void Activate() override;
    void Deactivate() override;
    void Deactivated() override;
    void Update(float dt) override;
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    bool CheckTouch(const GUI::sTouchEventData& event) const override;

    void SetTSState(const OSBState& state);

    // Whether `name` may name a custom icon.
    static bool IsCustomIconName(const Qe::PureString& name);

    s32 GetAnimState() const { return m_AnimState; }
    bool IsPressed() const { return m_Pressed; }
    int GetTouchId() const { return m_TouchId; }
    const OSBState& GetAppliedState() const { return m_AppliedState; }
    const cGUIQETexture& GetIconTexture() const { return m_IconTexture; }
    const cGUIQEMovieNodeOwner& GetIconNode() const { return m_IconNode; }
    const cGUIQEMovieNodeOwner& GetSelectionNode() const { return m_SelectionNode; }
    int GetClip(const char* name) const;

private:
    void ProcessAnimState();
    void OnTSStateChanged();
    void ApplyTSState();
    void UpdateBlankArea(OSBPosition position);
    void ChangeIconTexture(bool enabled, const TSStr& name);
    void ReleasePress();
    static bool SameLook(const OSBState& a, const OSBState& b);
    static void CopyState(OSBState& to, const OSBState& from);

    cGUIQEMovieNodeOwner m_AreaNode;
    cGUIQEMovieNodeOwner m_AnimNode;
    cGUIQEMovieNodeOwner m_IconNode;
    cGUIQEMovieNodeOwner m_SelectionNode;
    s32 m_LoopClip = -1;
    s32 m_InClip = -1;
    s32 m_OutClip = -1;
    bool m_Pressed = false;
    s32 m_TouchId = -1;
    OSBState m_AppliedState;
    OSBState m_PendingState;
    cGUIQETexture m_IconTexture;
    s32 m_AnimState = AnimHidden;
};

class cInGameStickComponent : public cOnScreenStickBaseComponent {
public:
    static tClassRTI<cInGameStickComponent> s_ClassRTI;

    cInGameStickComponent();
    cInGameStickComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                          const Qe::PureString& path, int id);

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivated() override;
    void StartEmulation() override;
    void Emulate(const Qe::Vector2_float& offset) override;
    void FinishEmulation() override;
    void OnStickPositionChanged() override;
    void MoveStickToPosition() override;

    int GetLockedTouch() const { return m_LockedTouch; }

private:
    void SetupBlankArea();

    cGUIQEMovieNodeOwner m_SizeNode;
    cGUIQEMovieNodeOwner m_StickNode;
    s32 m_LockedTouch = -1;
};
