#pragma once
// The splash picture: a model and its animation for each orientation
// ("gui_splash_screen.qem"/".qea" and their "_p" forms from the graphics
// package). The splash lasts exactly as long as clip 0 of its animation;
// turning the device swaps the model without restarting the clip. It takes
// every gesture and no button.
#include "GUI/GUILayer.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GraphicsLib.h"
#include "WOB_GUI/WOBRenderCamera.h"
#include "qe/String.h"

namespace Qe {
class LoadRepository;
namespace Fp {
class Model;
class Scene;
class Animation;
} // namespace Fp
} // namespace Qe

class cSplashLayer : public GUI::cGUILayer {
public:
    static constexpr int Priority = 100;

    cSplashLayer();
    ~cSplashLayer() override;

    void Destroy() override;
    // Queues the four splash files.
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void Upload(Qe::UploadRepository&) override {}
    void PostInitialize() override;
    void Process(float dt) override;
    void PreRender() override {}
    void Render() override {}
    bool IsActive() const override { return m_Active; }
    bool HandleInput() const override { return true; }
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }
    void OnGestureEvent(GUI::sGestureData& gesture) override;
    void PrepareForOrientationChange() override {}
    bool IsReadyForOrientationChange() const override { return true; }
    void BeReadyForOrientationChangeNow() override {}
    void ChangeOrientation(int orientation) override;
    void OnResolutionChanged() override;

    // Both models and their textures to (from) the graphics context.
    void Upload();
    void RemoveFrom();
    // Clip 0 once; any controller device.
    void Activate(unsigned flags);
    // Clip 0 still plays.
    bool IsPlaying() const;

    Qe::Fp::Model* GetCurrentModel() const { return m_Current; }
    Qe::Fp::Model* GetLandscapeModel() const { return m_LandscapeModel; }
    Qe::Fp::Model* GetPortraitModel() const { return m_PortraitModel; }
    int GetOrientation() const { return m_Orientation; }
    cGameGUIQEAnim& GetPlayer() { return m_Player; }

private:
    void SetupCamera(int orientation);

    cGraphicsLib* m_Lib = nullptr;
    int m_LandscapeIndex = -1;
    int m_LandscapeAnimIndex = -1;
    int m_PortraitIndex = -1;
    int m_PortraitAnimIndex = -1;
    cGraphicsLib::sModelRef m_LandscapeRef;
    cGraphicsLib::sModelRef m_PortraitRef;

    Qe::Fp::Model* m_LandscapeModel = nullptr;
    Qe::Fp::Animation* m_LandscapeAnim = nullptr;
    Qe::Fp::Model* m_PortraitModel = nullptr;
    Qe::Fp::Animation* m_PortraitAnim = nullptr;
    cGameGUIQEAnim m_Player;
    Qe::Fp::Scene* m_Scene = nullptr;
    bool m_Active = false;
    bool m_LoggedPlaying = false;  // its start is logged, its end not yet
    Qe::Fp::Model* m_Current = nullptr;
    int m_Orientation = -1;
    cWOBRenderCamera m_Camera;
};
