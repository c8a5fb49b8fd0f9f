#pragma once
// The hint button of the button layer (an optional pad-button icon and a
// caption, sized for the layer's row) and a plane that swaps pictures with
// an out and in animation.
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "qe/String.h"

namespace Qe {
class PlaneTexture;
}

class cGUIShortcutButton : public cGUIButtonComponent {
public:
    // Captions are cut to this many characters.
    static constexpr int MaxCaption = 64;

    static tAbstractClassRTI<cGUIShortcutButton> s_ClassRTI;

    // Not activated together with its group: its layer drives it.
    cGUIShortcutButton(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                       const Qe::PureString& path, int id);

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void SetupNodes() override;
    void Activate() override;
    void Update(float) override {}
    void Deactivate() override;
    void Deactivated() override;
    void OnGesture(GUI::sGestureData& gesture) override;
    bool CheckTouch(const GUI::sTouchEventData& event) const override;
    float GetWidth() const override { return m_Width; }
    float GetHeight() const override { return m_Height; }
    void SetLayoutPosition(Qe::Fp::Space* space, const Qe::Matrix_float& matrix) override;
    bool NeedPivotCorrection() const override { return false; }

    // The icon (copied; null for none), the caption's string-table key, the
    // icon's width and whether the icon takes touches. Shown at once while
    // active.
    void Setup(cGUIQETexture* icon, const Qe::PureString& captionKey, float iconWidth, bool iconFlag);

    bool HasIcon() const { return m_HasIcon; }
    const Qe::String& GetCaptionKey() const { return m_CaptionKey; }

    cGUIQEMovieNodeOwner m_Icon;
    cGUIQEMovieNodeOwner m_Caption;
    cGUIQETexture m_IconTexture;
    Qe::String m_CaptionKey;
    float m_IconWidth = 0;
    bool m_HasIcon = false;  // an icon texture is set
    bool m_IconFlag = false;
    bool m_IconHitTest = false;
    float m_Width = 0;
    float m_Height = 0;
    // The laid-out caption's width (touches count over it).
    float m_CaptionWidth = 0;

private:
    void Show();
    void Hide();
};

class cAnimatedPlaneComponent : public cBasicGUIComponent {
public:
    enum eChange : s32 { Idle = 0, PlayingOut = 1, WaitingForPicture = 2, PlayingIn = 3 };
    static constexpr int MaxFileName = 1024;

    cAnimatedPlaneComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                            const Qe::PureString& path, int id);
    ~cAnimatedPlaneComponent() override;
    cAnimatedPlaneComponent(const cAnimatedPlaneComponent&) = delete;
    cAnimatedPlaneComponent& operator=(const cAnimatedPlaneComponent&) = delete;

    void PostInitialize() override;
    void SetupNodes() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override;

    // Null: the plane's default picture. Nothing when that picture is
    // already the one shown (or coming); while active, "out" plays first.
    void ChangeTexture(Qe::PlaneTexture* texture);
    // The pending picture goes on the plane and "in" plays.
    void ActivateTexture();
    // A file loaded at the next activation (a longer name is refused).
    void SetPendingFile(const Qe::PureString& name);

    int GetChangeState() const { return m_ChangeState; }

    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_Plane;
    int m_ChangeState = Idle;
    cGUIQETexture m_ShownTexture;
    cGUIQETexture m_PendingTexture;
    Qe::String m_PendingFile;

private:
    bool StartClip(const char* name);
    bool AnimPlaying() const;
};
