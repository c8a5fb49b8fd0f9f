#pragma once
// While the in-table operator menu is open the player needs touch keys for
// left, right, confirm and cancel. The layer shows four touchable icons that
// live in the running table's model and turns a tap on one into the pad bit
// of that key in player 1's pressed buttons, the bits a game pad's left,
// right, confirm and back buttons give. The table switches it on for
// operator-menu modes 1 and 2 through the layer name "OpMenuLayer"; while it
// is on, the table's own touch controls are off and every key is swallowed.
// The keys lie over the flippers: they are drawn only once a touch has come
// (touch is the input), so a player on keys or a pad sees the table.
#include "GUI/GUIComponent.h"
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUIQETexture.h"
#include "GUI/GUITouchInputHandler.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"

class cGUIQEPlaneButton;
class Table;

class cOpMenuModeLayer : public cWOBGUILayer {
public:
    static constexpr int LeftId = 6;
    static constexpr int RightId = 5;
    static constexpr int OkId = 0;
    static constexpr int CancelId = 2;
    static constexpr s8 KeyboardHandlerId = 127;

    static GUI::tGUILayerClassRTI<cOpMenuModeLayer> s_ClassRTI;

    cOpMenuModeLayer() = default;
    ~cOpMenuModeLayer() override;
    cOpMenuModeLayer(const cOpMenuModeLayer&) = delete;
    cOpMenuModeLayer& operator=(const cOpMenuModeLayer&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void Upload(Qe::UploadRepository&) override {}
    void PostInitialize() override;
    void Process(float dt) override;
    bool IsActive() const override { return m_Active; }
    bool HandleInput() const override { return true; }
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGestureEvent(GUI::sGestureData& gesture) override;
    void PrepareForOrientationChange() override {}
    bool IsReadyForOrientationChange() const override { return true; }
    void BeReadyForOrientationChangeNow() override {}
    void ChangeOrientation(int) override {}
    void SetOwner(cWOBMenuObject*) override {}

    void Activate(unsigned flags);
    void Deactivate(unsigned flags);
    void OnComponentEvent(int event, int id);
    // Every key while the layer is on.
    bool OnKeyEvent(GUI::sButtonEventData&) { return true; }

    // The keys are drawn (a touch has come since the layer was made; the
    // shared layers live as long as the program).
    bool KeysShown() const { return m_TouchSeen; }
    // In the order left, right, ok, cancel.
    cGUIQEPlaneButton* GetButton(int index) const { return m_Buttons[index]; }
    const cGUIQETexture& GetOkIcon() const { return m_OkIcon; }
    const cGUIQETexture& GetCancelIcon() const { return m_CancelIcon; }
    GUI::cGUIComponentGroup& GetGroup() { return m_Group; }
    GUI::tGUIKeyboardEventHandler<cOpMenuModeLayer>& GetKeyboardHandler() { return m_KeyboardHandler; }

private:
    static Table* RunningTable();
    void BindButtons(Table& table);
    void ReleaseRequests();
    void ShowKeys();

    GUI::cGUIComponentGroup m_Group;
    GUI::cGUITouchHandler m_TouchHandler;
    cGUIQEPlaneButton* m_Buttons[4] = {};
    cGUIQETexture m_OkIcon;
    cGUIQETexture m_CancelIcon;
    GUI::tGUIKeyboardEventHandler<cOpMenuModeLayer> m_KeyboardHandler{this};
    bool m_Active = false;
    // A device that was touched once is played by touch: the keys show from
    // then on.
    bool m_TouchSeen = false;
};
