#pragma once
// Where the player is in paged or scrolling content: a bar that slides
// along a track from page to page (and follows a drag), a circle that turns
// to the page and shows a loading animation, and a tile-style scroll bar.
// The first two are driven through one interface so their users need not
// know which kind a movie holds.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/GUIScrollBar.h"

class cIndicatorInterface {
public:
    static tAbstractClassRTI<cIndicatorInterface> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cIndicatorInterface() = default;
    virtual void Activate() = 0;
    virtual void Deactivated() = 0;
    // The low byte counts.
    virtual void SetSize(int pages) = 0;
    virtual void SetLoading(bool on) = 0;
    // As a signed byte.
    virtual void SetSelected(int page) = 0;
    // Content dragged to position out of range.
    virtual void SetPosition(float position, float range) = 0;
    virtual void SetSizeLimit(float limit) = 0;
};

template <class T>
class tIndicatorInterface : public cIndicatorInterface {
public:
    explicit tIndicatorInterface(T* owner) : m_Owner(owner) {}
    void Activate() override { m_Owner->Activate(); }
    void Deactivated() override { m_Owner->Deactivated(); }
    void SetSize(int pages) override { m_Owner->SetSize(static_cast<u8>(pages & 0xFF)); }
    void SetLoading(bool on) override { m_Owner->SetLoading(on); }
    void SetSelected(int page) override { m_Owner->SetSelected(static_cast<s8>(page)); }
    void SetPosition(float position, float range) override { m_Owner->SetPosition(position, range); }
    void SetSizeLimit(float limit) override { m_Owner->SetSizeLimit(limit); }

private:
    T* m_Owner;
};

class cIndicatorHandlerComponent : public cBasicGUIComponent {
public:
    enum eState : s8 { Resting = 0, Leaving = 1, Arriving = 2, Following = 3 };

    static tClassRTI<cIndicatorHandlerComponent> s_ClassRTI;

    cIndicatorHandlerComponent();
    cIndicatorHandlerComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                               const Qe::PureString& path, int id);
    cIndicatorHandlerComponent(const cIndicatorHandlerComponent&) = delete;
    cIndicatorHandlerComponent& operator=(const cIndicatorHandlerComponent&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void SetupNodes() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override;

    void SetSize(u8 pages);
    void SetLoading(bool) {}
    void SetSelected(s8 page);
    void SetPosition(float position, float range);
    void SetSizeLimit(float limit) { m_MinWidth = limit; }

    cGUIQEMovieNodeOwner m_Area;
    cGUIQEMovieNodeOwner m_Indicator;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_SizeAnim;
    u8 m_Pages = 0;
    s8 m_Selected = -1;
    s8 m_BarState = Resting;
    float m_MinWidth = 0.34f;
    tIndicatorInterface<cIndicatorHandlerComponent> m_Interface;

private:
    float TrackWidth() const;
    void Place();
    void PlaceAt(float x);
    void PoseSize(float width);
    void ShowRoot(bool shown);
};

class cCircleIndicatorHandlerComponent : public cBasicGUIComponent {
public:
    enum eState : u8 { ShowingPage = 0, LoadingStarts = 1, Loading = 2, LoadingEnds = 3 };

    static tClassRTI<cCircleIndicatorHandlerComponent> s_ClassRTI;

    cCircleIndicatorHandlerComponent();
    cCircleIndicatorHandlerComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                     const Qe::PureString& path, int id);
    cCircleIndicatorHandlerComponent(const cCircleIndicatorHandlerComponent&) = delete;
    cCircleIndicatorHandlerComponent& operator=(const cCircleIndicatorHandlerComponent&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void SetupNodes() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override { m_State &= ~StateActive; }

    void SetSize(u8 pages);
    void SetLoading(bool on);
    void SetSelected(s8 page);
    void SetPosition(float position, float range);
    void SetSizeLimit(float) {}

    cGUIQEMovieNodeOwner m_Indicator;
    cGUIQEMovieNodeOwner m_IndicatorAnim;
    cGUIQEMovieNodeOwner m_Loading;
    cGUIQEMovieNodeOwner m_LoadingAnim;
    u8 m_Pages = 0;
    s8 m_Selected = -1;
    u8 m_CircleState = ShowingPage;
    bool m_LoadingOn = false;
    tIndicatorInterface<cCircleIndicatorHandlerComponent> m_Interface;

private:
    void Place();
    void Rotate(float degrees);
};

class cMETROScrollBarComponent : public cGUIScrollBar {
public:
    static tClassRTI<cMETROScrollBarComponent> s_ClassRTI;
    using cGUIScrollBar::cGUIScrollBar;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void SetTarget(cScrollableInterface* target) override;
    void Enable(bool immediate) override;
    void Disable(bool immediate) override;
    void SetScrollPos(float position) override;
    // The touch along the track as a scroll fraction; 0 when the thumb
    // leaves no travel.
    float GetTouchPosFromArea() const override;

    // Places the thumb for position out of range and sizes it for the
    // target's range.
    void SetPosition(float position, float range);

    cGUIQEMovieNodeOwner m_SizeAnim;
    float m_LastPosition = -1.0f;
    float m_ThumbLength = 0;
};
