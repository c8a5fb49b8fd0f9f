#pragma once
// A vertical scroll bar over a movie: a thumb showing where a scroll source
// stands, a bar that can be dragged along, an optional background and an
// optional show/hide animation ("Anim", clip 0 shows, clip 1 hides). It
// follows and drives any source through cScrollableInterface; it is shown
// (enabled) only while the source has something to scroll.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/GUITouchArea.h"
#include "GUI/GUITouchButton.h"

#include <memory>

class cGUIScrollBar;

// Events without a world ray get one from the camera of the scene the bar's
// movie is shown in; adding it to a touch handler adds the whole bar.
class cGUIScrollBarTouchArea : public GUI::cGUITouchArea {
public:
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    void AddTo(GUI::cGUITouchHandler* handler) override;

    cGUIScrollBar* m_Bar = nullptr;
};

class cGUIScrollBar : public tBasicTouchComponent<cGUIScrollBarTouchArea> {
public:
    enum : s32 {
        StateEnabled = 0x20,             // shown and usable
        StatePlayAnimOnDeactivate = 0x40,
    };

    // The scroll source: 0 is the start, 1 the end.
    class cScrollableInterface {
    public:
        virtual ~cScrollableInterface() = default;
        virtual void SetScrollPos(float position) = 0;
        // 0.5 when nothing scrolls.
        virtual float GetScrollPos() const = 0;
        // Content size over visible size.
        virtual float GetScrollRangeSize() const = 0;
        // There is something to scroll.
        virtual bool IsEnabled() const = 0;
        virtual void OnNext() = 0;
        virtual void OnPrev() = 0;
    };

    // The listener of the bar's step buttons.
    class cTouchButtonInterface : public GUI::cGUIBasicTouchButton::cGUITouchButtonTarget {
    public:
        explicit cTouchButtonInterface(cGUIScrollBar* bar) : m_Bar(bar) {}
        void OnClick(int id) override { m_Bar->OnClicked(id); }
        bool IsEnabled() const override { return m_Bar->IsButtonTouchEnabled(); }

    private:
        cGUIScrollBar* m_Bar;
    };

    static tClassRTI<cGUIScrollBar> s_ClassRTI;

    cGUIScrollBar();
    cGUIScrollBar(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                  const Qe::PureString& path, int id);
    cGUIScrollBar(const cGUIScrollBar&) = delete;
    cGUIScrollBar& operator=(const cGUIScrollBar&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // "Thumb" and "Bar" are required (a bar without them is logged and
    // moves nothing); "BarTouch" (else the bar), "BG" and "Anim" are not.
    void SetupNodes() override;
    void PostInitialize() override;
    void SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie) override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    bool CheckTouch(const GUI::sTouchEventData& event) const override { return m_TouchNode.CheckTouch(event); }
    void OnGesture(GUI::sGestureData&) override {}

    // Adds the touch area, then the step buttons.
    void AddTo(GUI::cGUITouchHandler* handler) override;
    // Not owned. No target while enabled disables the bar at once.
    virtual void SetTarget(cScrollableInterface* target);
    virtual void Enable(bool immediate);
    virtual void Disable(bool immediate);
    // 0 puts the thumb at the top of the bar, 1 at the bottom (clamped).
    virtual void SetScrollPos(float position);
    // Where the touch stands on the bar: 0 at the bottom, 1 at the top.
    virtual float GetTouchPosFromArea() const;
    // Button 0 steps to the next, any other to the previous; ignored while
    // dragging or while the source has nothing to scroll.
    virtual void OnClicked(int button);
    virtual bool IsButtonTouchEnabled() const;

    void SetPlayAnimOnDeactivate(bool on);
    cScrollableInterface* GetTarget() const { return m_Target; }
    bool IsEnabledBar() const { return (m_State & StateEnabled) != 0; }
    s32 GetDragState() const { return m_DragState; }

    cGUIQEMovieNodeOwner m_Thumb;
    cGUIQEMovieNodeOwner m_BarNode;
    cGUIQEMovieNodeOwner m_BarTouch;
    cGUIQEMovieNodeOwner m_Background;
    cGUIQEMovieNodeOwner m_Anim;
    std::unique_ptr<GUI::cGUIAnimatedTouchButton> m_NextButton;
    std::unique_ptr<GUI::cGUIAnimatedTouchButton> m_PrevButton;

protected:
    void BindTouchArea();
    void ButtonsActive(bool active);
    void ShowButtons(bool shown);
    // Turns the show/hide animation to `clip` (0 shows, 1 hides).
    void TurnAnimation(int clip, bool immediate);
    void Drag();

    cScrollableInterface* m_Target = nullptr;
    s32 m_DragState = 0;
    s32 m_TouchFilter = GUI::cGUITouchAreaBase::Filter_Y;
    cTouchButtonInterface m_ButtonListener;
    bool m_Refused = false;
};

// The thumb placed by a position animation ("PosAnim", required): scroll
// position p shows the animation at p times its length.
class cGUIAnimatedScrollBar : public cGUIScrollBar {
public:
    static tClassRTI<cGUIAnimatedScrollBar> s_ClassRTI;

    using cGUIScrollBar::cGUIScrollBar;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void SetScrollPos(float position) override;

    cGUIQEMovieNodeOwner m_PosAnim;
};

// The scroll source of an owner: forwards to its ScrollBar_* operations.
template <class Owner>
class tBasicScrollBarTarget : public cGUIScrollBar::cScrollableInterface {
public:
    explicit tBasicScrollBarTarget(Owner* owner) : m_Owner(owner) {}
    void SetScrollPos(float position) override { m_Owner->ScrollBar_SetScrollPos(position); }
    float GetScrollPos() const override { return m_Owner->ScrollBar_GetScrollPos(); }
    float GetScrollRangeSize() const override { return m_Owner->ScrollBar_GetScrollRangeSize(); }
    bool IsEnabled() const override { return m_Owner->ScrollBar_IsEnabled(); }
    void OnNext() override { m_Owner->ScrollBar_OnNext(); }
    void OnPrev() override { m_Owner->ScrollBar_OnPrev(); }

private:
    Owner* m_Owner;
};
