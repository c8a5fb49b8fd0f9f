#pragma once
// Touch buttons report clicks to a listener: in press mode at touch-down and
// then repeating while held (0.5 s, 0.5 s, then each interval 0.6 times the
// last, down to 0.08 s); in click-on-release mode once, on a tap or at the
// end of a drag that stayed over the button, never on a flick.
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUITouchInputHandler.h"

namespace Qe::Fp {
class Space;
}

namespace GUI {

class cGUIBasicTouchButton : public cGUITouchInputHandler {
public:
    class cGUITouchButtonTarget {
    public:
        virtual ~cGUITouchButtonTarget() = default;
        virtual void OnClick(int id) = 0;
        virtual bool IsEnabled() const = 0;
        virtual void OnTouchOver(int, int) {}
        virtual void OnTouchLeave(int, int) {}
    };

    explicit cGUIBasicTouchButton(bool clickOnRelease = false) : m_ClickOnRelease(clickOnRelease) {}

    void Update(float dt) override;
    // Passed on while the listener is not enabled.
    bool OnTouchEvent(sTouchEventData& event) override;
    void OnGesture(sGestureData& gesture) override;
    void InvalidateTouch() override;
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;

    void SetTarget(cGUITouchButtonTarget* target) { m_Target = target; }
    bool IsPressed() const { return m_Pressed; }
    bool ClicksOnRelease() const { return m_ClickOnRelease; }

    cGUITouchButtonTarget* m_Target = nullptr;
    float m_RepeatCountdown = 0;
    float m_RepeatInterval = 0;
    s32 m_ButtonId = -1;
    bool m_Pressed = false;

private:
    void Click();

    bool m_ClickOnRelease = false;
};

// Over a movie node: hit when the ray meets the node's child "Area". A
// button whose node has no "Area" is never hit.
class cGUITouchButton : public cGUIBasicTouchButton {
public:
    cGUITouchButton() = default;
    cGUITouchButton(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node, int id, bool clickOnRelease);
    // Binds again, after a movie change.
    void SetupNode(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node);
    bool CheckTouch(const sTouchEventData& event) const override;

    cGUIQEMovieNodeOwner m_Button;
    cGUIQEMovieNodeOwner m_Area;
};

// A movie button with an animation node: its "hit" clip plays on Flash.
class cGUIAnimatedTouchButton : public cGUITouchButton {
public:
    using cGUITouchButton::cGUITouchButton;
    void Activate() override;
    void Flash();

    cGUIQEMovieNodeOwner m_Anim;
};

// Over a scene space (a rectangle or any space with a renderable).
class cGUIQESpaceTouchButton : public cGUIBasicTouchButton {
public:
    using cGUIBasicTouchButton::cGUIBasicTouchButton;
    bool CheckTouch(const sTouchEventData& event) const override;

    Qe::Fp::Space* m_Space = nullptr;
};

} // namespace GUI
