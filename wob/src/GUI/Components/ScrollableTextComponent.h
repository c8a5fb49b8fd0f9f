#pragma once
// A long text inside a clip area, scrolled by a finger on its scroll area
// (coasting after the release), by held pad buttons and by a scroll bar.
// The offset is the text's distance scrolled from its start: 0 shows the
// start, the maximum offset (text height less box height) its end.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/GUIScrollBar.h"
#include "GUI/Components/Scrollers.h"
#include "GUI/GUITouchArea.h"

class cScrollableTextComponent;

// Forwards touch-enter and gestures to the component.
class cScrollableTextTouchArea : public GUI::cGUITouchArea {
public:
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int touch) override;
    void OnGesture(GUI::sGestureData& gesture) override;

    cScrollableTextComponent* m_Component = nullptr;
};

class cScrollableTextComponent : public tBasicNavComponent<cScrollableTextTouchArea> {
public:
    static constexpr int MaxText = 2048;
    enum : s8 { ModeIdle = 0, ModeDrag = 1, ModeButton = 2, ModeFree = 3 };

    struct sDescriptor {
        s32 nextButton = -1;  // scrolls towards the end
        s32 prevButton = -1;  // towards the start
        float buttonSpeed = 0;
        // The clip and scroll areas come with Init instead of the children
        // "ClipArea" and "ScrollArea".
        bool externalNodes = false;
    };

    static tClassRTI<cScrollableTextComponent> s_ClassRTI;

    // From configuration: no buttons, no button speed, its own nodes.
    cScrollableTextComponent();
    cScrollableTextComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                             const Qe::PureString& path, const sDescriptor& descriptor, int id);
    cScrollableTextComponent(const cScrollableTextComponent&) = delete;
    cScrollableTextComponent& operator=(const cScrollableTextComponent&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void SetupNodes() override;
    void SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie) override;
    void Init(const cGUIQEMovieNodeOwner& clip, const cGUIQEMovieNodeOwner& scroll);
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;

    // The text of that key from the parameter holder.
    void SetText(const Qe::PureString& id, int h, int v);
    // 0 for h or v takes the node's alignment. A text higher than its box
    // by more than 0.05 scrolls and is top-aligned.
    void SetText(const Qe::PureUcs2& text, int h, int v);
    void SetTextOffset(float offset);
    float GetTextOffset() const;

    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData& event) const override;
    void OnFocused() override;

    // The scroll bar's source.
    void ScrollBar_SetScrollPos(float position) { SetTextOffset(m_Range * position); }
    float ScrollBar_GetScrollPos() const;
    float ScrollBar_GetScrollRangeSize() const;
    bool ScrollBar_IsEnabled() const { return m_Scrollable; }
    void ScrollBar_OnNext() {}
    void ScrollBar_OnPrev() {}
    cGUIScrollBar::cScrollableInterface* GetScrollBarTarget() { return &m_ScrollBarTarget; }

    bool IsScrollable() const { return m_Scrollable; }
    float GetMaxOffset() const { return m_MaxOffset; }
    s8 GetMode() const { return m_Mode; }
    const cSmoothScroller& GetScroller() const { return m_Scroller; }
    const cGUIQEMovieNodeOwner& GetTextNode() const { return m_TextNode; }

private:
    void BindTouchArea();
    void StartDrag();
    void Drag();
    void FinishDrag();
    void ScrollerStep(float dt);
    void ButtonStep(float dt);
    void StopButtonScroll();
    float BoxHeight() const;
    void PlaceText(float offset);

    cGUIQEMovieNodeOwner m_TextNode;
    cGUIQEMovieNodeOwner m_Clip;
    cGUIQEMovieNodeOwner m_Scroll;
    sDescriptor m_Descriptor;
    s16 m_ButtonState = 0;  // 1 towards the start, 2 towards the end
    bool m_ButtonHeld = false;
    s32 m_HeldButton = -1;
    float m_Range = 0;
    float m_MaxOffset = 0;
    bool m_Scrollable = false;
    s8 m_Mode = ModeIdle;
    float m_TouchOffset = 0;
    float m_LastTouch = 0;
    cSmoothScroller m_Scroller;
    tBasicScrollBarTarget<cScrollableTextComponent> m_ScrollBarTarget;
};
