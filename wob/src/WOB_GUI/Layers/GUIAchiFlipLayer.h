#pragma once
// Layers that play a UI movie in a scene of their own over every other
// layer, drawn only in the pass after the post effects (render flag 0x800)
// and only while active. The achievement flip layer shows unlocked
// achievements one after another: for each queued entry it loads the icon,
// puts it on the movie's icon plane and plays the movie's animation once;
// while it runs it takes all input. The celebration layer plays its movie
// (an animation and three particle emitters) and takes no input.
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"
#include "WOB_GUI/WOBRenderCamera.h"
#include "qe/Scene.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

class cGUIAchiFlipLayer : public GUI::cGUILayer {
public:
    static constexpr int MaxQueue = 10;
    static constexpr int MaxIconName = 64;

    struct sQueueEntry {
        s32 id = 0;
        s32 index = 0;
    };

    static GUI::tGUILayerClassRTI<cGUIAchiFlipLayer> s_ClassRTI;

    cGUIAchiFlipLayer() = default;
    ~cGUIAchiFlipLayer() override;
    cGUIAchiFlipLayer(const cGUIAchiFlipLayer&) = delete;
    cGUIAchiFlipLayer& operator=(const cGUIAchiFlipLayer&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void Upload(Qe::UploadRepository&) override {}
    void PostInitialize() override;
    void Process(float dt) override;
    void PreRender() override {}
    void Render() override;
    bool IsActive() const override { return m_Active; }
    bool HandleInput() const override { return true; }
    bool OnButtonEvent(GUI::sButtonEventData&) override { return true; }
    bool OnTouchEvent(GUI::sTouchEventData&) override { return true; }
    void OnGestureEvent(GUI::sGestureData& gesture) override;
    void PrepareForOrientationChange() override {}
    bool IsReadyForOrientationChange() const override { return true; }
    void BeReadyForOrientationChangeNow() override {}
    void ChangeOrientation(int orientation) override;
    void OnResolutionChanged() override;
    void Render(int flags);

    // Appends an achievement (a social trophy group id or a catalogue
    // entry's context id, and the achievement's index in it), activates the
    // layer and shows its movie. An entry beyond the ten the queue holds is
    // dropped (logged).
    void Queue(int id, int index);
    void ActivateNext();
    void Deactivate();
    // The icon of an achievement; false when there is none.
    bool LoadTexture(int id, int index);
    // The file an achievement of a catalogue entry shows: "%nmeta/
    // achievement_0%n.qet" of the entry's data folder; empty when the entry
    // has no achievement at the index.
    static Qe::String CatalogueIconPath(int id, int index);

    void SetMovieName(Qe::PureString name);
    Qe::PureString GetMovieName() const;
    cGUIQEMovie* GetMovie() const { return m_Movie.get(); }
    Qe::Fp::Scene& GetScene() { return m_Scene; }
    int GetQueueCount() const { return m_QueueCount; }
    const sQueueEntry& GetQueueEntry(int i) const { return m_Queue[i]; }
    cGUIQETexture& GetIconTexture() { return m_IconTexture; }
    cGUIQEMovieNodeOwner& GetAnim() { return m_Anim; }
    cGUIQEMovieNodeOwner& GetIcon() { return m_Icon; }

private:
    void SetRenderCamera(int orientation);
    void RestoreIcon();

    Qe::SharedPointer<cGUIQEMovie> m_Movie;
    Qe::Fp::Scene m_Scene;
    bool m_Active = false;
    cGUIQEMovieNodeOwner m_Root;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_Icon;
    cGUIQETexture m_IconTexture;
    tWOBGUIFlaggedRenderableLayerInterface<cGUIAchiFlipLayer> m_FlaggedInterface{this};
    sQueueEntry m_Queue[MaxQueue];
    s32 m_QueueCount = 0;
    cWOBRenderCamera m_RenderCamera;
    Qe::Fp::Camera* m_MovieCamera = nullptr;
};

class cGUICelebrationLayer : public GUI::cGUILayer {
public:
    static GUI::tGUILayerClassRTI<cGUICelebrationLayer> s_ClassRTI;

    cGUICelebrationLayer() = default;
    ~cGUICelebrationLayer() override;
    cGUICelebrationLayer(const cGUICelebrationLayer&) = delete;
    cGUICelebrationLayer& operator=(const cGUICelebrationLayer&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void Upload(Qe::UploadRepository&) override {}
    void PostInitialize() override;
    void Process(float dt) override;
    void PreRender() override {}
    void Render() override;
    bool IsActive() const override { return m_Active; }
    bool HandleInput() const override { return false; }
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }
    bool OnTouchEvent(GUI::sTouchEventData&) override { return false; }
    void OnGestureEvent(GUI::sGestureData&) override {}
    void PrepareForOrientationChange() override {}
    bool IsReadyForOrientationChange() const override { return true; }
    void BeReadyForOrientationChangeNow() override {}
    void ChangeOrientation(int) override {}
    void OnResolutionChanged() override {}
    void Render(int flags);

    // The owner's entry point: the movie shows and plays from its start.
    void Activate();
    void Deactivate();

    void SetMovieName(Qe::PureString name);
    Qe::PureString GetMovieName() const;
    cGUIQEMovie* GetMovie() const { return m_Movie.get(); }
    Qe::Fp::Scene& GetScene() { return m_Scene; }
    cGUIQEMovieNodeOwner& GetAnim() { return m_Anim; }

private:
    Qe::SharedPointer<cGUIQEMovie> m_Movie;
    cGUIQEMovieNodeOwner m_Root;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_Particles[3];
    Qe::Fp::Scene m_Scene;
    bool m_Active = false;
    tWOBGUIFlaggedRenderableLayerInterface<cGUICelebrationLayer> m_FlaggedInterface{this};
};
