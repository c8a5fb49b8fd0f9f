/*
 * Both layers share one skeleton: a movie is created from its name, Initialize ties it to the
 * layer's scene, and PostInitialize binds handles to nodes inside it, so the three steps must run
 * in that order. In the flip layer, Queue only stores an entry and shows the movie; Process then
 * starts an entry whenever the animation is idle and deactivates the layer once none is left. A
 * single icon texture is reused for the entries, so the icon plane has to let go of it before it
 * is destroyed or reloaded. The celebration layer has no queue and runs from Activate until
 * Deactivate.
 */
#include "WOB_GUI/Layers/GUIAchiFlipLayer.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUITouchInputHandler.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "Process/Online/AchievementHandler.h"
#include "WOB_GUI/GUISkinHandler.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/BitmapRepository.h"
#include "qe/Graphics.h"

GUI::tGUILayerClassRTI<cGUIAchiFlipLayer> cGUIAchiFlipLayer::s_ClassRTI("cGUIAchiFlipLayer", [](tChildRTIClass& rti) {
    rti.AddParent<GUI::cGUILayer>();
    rti.AddInterface(MakeWOBMemberInterface<cWOBGUIFlaggedRenderableLayerInterface, cGUIAchiFlipLayer,
                                            &cGUIAchiFlipLayer::m_FlaggedInterface>());
    rti.AddProperty(new tManualRTIProperty<cGUIAchiFlipLayer, Qe::PureString>(
        "Movie", &cGUIAchiFlipLayer::SetMovieName, &cGUIAchiFlipLayer::GetMovieName));
});

GUI::tGUILayerClassRTI<cGUICelebrationLayer> cGUICelebrationLayer::s_ClassRTI(
    "cGUICelebrationLayer", [](tChildRTIClass& rti) {
        rti.AddParent<GUI::cGUILayer>();
        rti.AddInterface(MakeWOBMemberInterface<cWOBGUIFlaggedRenderableLayerInterface, cGUICelebrationLayer,
                                                &cGUICelebrationLayer::m_FlaggedInterface>());
        rti.AddProperty(new tManualRTIProperty<cGUICelebrationLayer, Qe::PureString>(
            "Movie", &cGUICelebrationLayer::SetMovieName, &cGUICelebrationLayer::GetMovieName));
    });

namespace {

// An empty name gives an empty pointer, which stands for "no movie"; the layers test for it before
// they use the movie.
Qe::SharedPointer<cGUIQEMovie> AchiLayerMovie(Qe::PureString name)
{
    if (name.length() <= 0) return Qe::SharedPointer<cGUIQEMovie>();
    return Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie(name));
}

Qe::PureString AchiLayerMovieName(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    return movie ? movie->GetPath() : Qe::PureString();
}

// Draws a layer's own scene over what is there.
void RenderAchiLayerScene(Qe::Fp::Scene& scene, bool clearDepth)
{
    GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    Qe::Graphics* graphics = holder ? holder->GetGraphics() : nullptr;
    if (!graphics) return;
    // Only the flip layer asks for the clear; the celebration scene is drawn with whatever earlier
    // drawing has left.
    if (clearDepth) graphics->clear(2);
    scene.render(*graphics, Qe::RenderFlags());
}

} // namespace

// ---- achievement flip -----------------------------------------------------------------

cGUIAchiFlipLayer::~cGUIAchiFlipLayer()
{
    Destroy();
}

void cGUIAchiFlipLayer::SetMovieName(Qe::PureString name)
{
    // Node handles are not bound here, so a name set after PostInitialize would leave them without
    // nodes of the new movie.
    m_Movie = AchiLayerMovie(name);
}

Qe::PureString cGUIAchiFlipLayer::GetMovieName() const
{
    return AchiLayerMovieName(m_Movie);
}

void cGUIAchiFlipLayer::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics)
{
    if (m_Movie) m_Movie->Initialize(repository, graphics, &m_Scene);
}

void cGUIAchiFlipLayer::PostInitialize()
{
    if (!m_Movie) return;
    m_Movie->PostInitialize();
    m_Root.Set(m_Movie, Qe::PureString("Root"));
    m_Anim.Set(m_Movie, Qe::PureString("Root.Anim"));
    m_Icon.Set(m_Movie, Qe::PureString("Root.Icon"));
}

void cGUIAchiFlipLayer::RestoreIcon()
{
    // Gives the plane its own texture back so that it no longer refers to m_IconTexture; Destroy
    // and Deactivate rely on this before they destroy that texture.
    if (cGUIQEPlaneNode* plane = m_Icon.IsValid() ? m_Icon.AsPlane() : nullptr) plane->SetDefaultTexture(true);
}

void cGUIAchiFlipLayer::Destroy()
{
    // A hidden icon needs no restoring: ActivateNext hides it after a failed load, and LoadTexture
    // has by then already taken the texture off the plane.
    if (m_Icon.IsValid() && m_Icon.IsVisible()) RestoreIcon();
    m_IconTexture.Destroy();
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
    // The handles point into the movie, so they are dropped before the layer gives up its
    // reference to it.
    m_Root.Invalidate();
    m_Anim.Invalidate();
    m_Icon.Invalidate();
    m_Movie.reset();
    m_Active = false;
    m_QueueCount = 0;
    // The explicit camera was the fitted one that SetRenderCamera took from m_RenderCamera.
    m_Scene.explicitCamera = nullptr;
}

void cGUIAchiFlipLayer::Queue(int id, int index)
{
    // A full queue keeps its older entries and drops the new one. The entry being played has
    // already left the queue, so one playing and ten waiting can be pending together.
    if (m_QueueCount >= MaxQueue) {
        log_menus.write(Qe::WARNING, "menus: achievement %n/%n dropped: %n are waiting already", id, index, MaxQueue);
        return;
    }
    m_Queue[m_QueueCount++] = sQueueEntry{id, index};
    m_Active = true;
    // The camera is fitted only when the movie goes from hidden to shown; an entry added during a
    // run just waits its turn. The entry itself is started by Process, not here.
    if (m_Movie && !m_Movie->IsShown()) {
        m_Movie->Show();
        SetRenderCamera(GUI::gGUI.GetOrientation());
    }
}

void cGUIAchiFlipLayer::Process(float dt)
{
    if (!m_Active) return;
    // The movie moves on first, so the playing flag read below already reflects this frame.
    if (m_Movie) m_Movie->Process(dt);
    cGameGUIQEAnim* anim = m_Anim.IsValid() ? m_Anim.AsAnim() : nullptr;
    // This wait keeps an entry on screen until its animation ends. Without an animation node
    // nothing waits, and the queue drains at one entry per call. The last entry plays with the
    // count already at zero, and the layer deactivates when it ends.
    if (anim && anim->m_Playing) return;
    if (m_QueueCount == 0)
        Deactivate();
    else
        ActivateNext();
}

void cGUIAchiFlipLayer::ActivateNext()
{
    if (m_QueueCount <= 0) {
        Deactivate();
        return;
    }
    // A failed load does not skip the entry: its animation still plays, only with the icon hidden.
    const bool loaded = LoadTexture(m_Queue[0].id, m_Queue[0].index);
    if (m_Icon.IsValid()) {
        cGUIQEPlaneNode* plane = m_Icon.AsPlane();
        if (loaded && plane) {
            plane->SetTexture(&m_IconTexture);
            m_Icon.Show();
        } else {
            m_Icon.Hide();
        }
    }
    if (cGameGUIQEAnim* anim = m_Anim.IsValid() ? m_Anim.AsAnim() : nullptr) {
        anim->ActivateWhole();
        // Process waits on this flag before it takes the next entry.
        anim->m_Playing = true;
    }
    // Closes the gap at the front and keeps the order: with entries A, B, C the array becomes B,
    // C, C and the count 2, so the last slot is no longer read.
    for (int i = 1; i < m_QueueCount; ++i) m_Queue[i - 1] = m_Queue[i];
    --m_QueueCount;
}

Qe::String cGUIAchiFlipLayer::CatalogueIconPath(int id, int index)
{
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(id);
    if (!entry.get() || entry->GetAchivementId(index) == -1) return Qe::String();
    Qe::String path;
    // The zero is a fixed character, not padding: index 3 gives "achievement_03" and index 12
    // gives "achievement_012". No separator is added before "meta", so the data path has to end
    // with its own.
    path.format("%nmeta/achievement_0%n.qet", entry->GetDataPath(), index);
    return path;
}

// A social trophy group is asked first; the catalogue is used when no group has the id or the
// index lies outside the group. Whatever the result, the previous icon is gone afterwards.
bool cGUIAchiFlipLayer::LoadTexture(int id, int index)
{
    // The plane lets the previous icon go first, so that destroying the
    // handle gives the bitmap back.
    if (cGUIQEPlaneNode* plane = m_Icon.IsValid() ? m_Icon.AsPlane() : nullptr)
        if (plane->GetCurrentTexture() == &m_IconTexture) plane->SetDefaultTexture(true);
    m_IconTexture.Destroy();
    Qe::String path;
    cPinballAchievementHandler* handler =
        cPinballAchievementHandler::Exists() ? cPinballAchievementHandler::Get() : nullptr;
    const int group = handler ? handler->FindSocialTrophyGrp(id) : -1;
    const cPinballSocialTrophyGroup* trophies = group >= 0 ? handler->GetSocialTrophyGrp(group) : nullptr;
    if (trophies && index >= 0 && trophies->GetTrophyCount() > index) {
        // The trophy list names a file: one plain name only.
        const Qe::String& picture = trophies->GetTrophy(index).picture;
        // A rejected name leaves the path empty and the load fails; it does not fall back on the
        // catalogue icon.
        if (IsPlainSkinFileName(Qe::PureString(picture), MaxIconName, Qe::PureString()))
            path = picture;
        else
            log_menus.write(Qe::ERROR, "menus: trophy icon \"%n\" is no plain file name; no icon", picture);
    } else {
        path = CatalogueIconPath(id, index);
    }
    if (path.length() == 0) return false;
    if (!m_IconTexture.Create(Qe::PureString(path), true)) {
        log_menus.write(Qe::ERROR, "menus: achievement icon %n did not load", path);
        m_IconTexture.Destroy();
        return false;
    }
    Qe::bitmapRepository.updateBitmapManagers();
    m_IconTexture.Upload();
    return true;
}

// Does nothing on an inactive layer. Called during a run, it also throws away the entries still
// waiting.
void cGUIAchiFlipLayer::Deactivate()
{
    if (!m_Active) return;
    m_Active = false;
    if (m_Movie && m_Movie->IsShown()) {
        // The order matters: the plane drops the texture before the texture is destroyed.
        RestoreIcon();
        m_IconTexture.Destroy();
        m_Movie->Hide();
    }
    m_QueueCount = 0;
}

void cGUIAchiFlipLayer::Render()
{
    RenderAchiLayerScene(m_Scene, true);
}

void cGUIAchiFlipLayer::Render(int flags)
{
    if (flags & 0x800) Render();
}

void cGUIAchiFlipLayer::OnGestureEvent(GUI::sGestureData& gesture)
{
    // This handler returns nothing, so the gesture is marked as taken in the event itself, where
    // buttons and touches are taken by returning true.
    gesture.flags |= GUI::sGestureData::FlagConsumed;
}

void cGUIAchiFlipLayer::SetRenderCamera(int orientation)
{
    // The movie's own camera, not the fitted copy made last time.
    if (m_Scene.currentCamera >= 0 && m_Scene.currentCamera < m_Scene.cameras.count)
        m_MovieCamera = m_Scene.cameras[m_Scene.currentCamera].camera;
    // With a current camera index outside the scene's list, the camera remembered from an earlier
    // call is fitted again; if there is none, the scene's camera setting stays as it was.
    if (!m_MovieCamera) return;
    if (Qe::Fp::Camera* fitted = m_RenderCamera.Setup(m_MovieCamera, true, true, orientation))
        m_Scene.explicitCamera = fitted;
}

void cGUIAchiFlipLayer::ChangeOrientation(int orientation)
{
    SetRenderCamera(orientation);
}

void cGUIAchiFlipLayer::OnResolutionChanged()
{
    // A hidden movie needs no refit, since Queue fits the camera when it shows the movie again.
    if (m_Active && m_Movie && m_Movie->IsShown()) SetRenderCamera(GUI::gGUI.GetOrientation());
}

// ---- celebration ----------------------------------------------------------------------

cGUICelebrationLayer::~cGUICelebrationLayer()
{
    Destroy();
}

void cGUICelebrationLayer::SetMovieName(Qe::PureString name)
{
    m_Movie = AchiLayerMovie(name);
}

Qe::PureString cGUICelebrationLayer::GetMovieName() const
{
    return AchiLayerMovieName(m_Movie);
}

void cGUICelebrationLayer::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics)
{
    if (m_Movie) m_Movie->Initialize(repository, graphics, &m_Scene);
}

void cGUICelebrationLayer::PostInitialize()
{
    if (!m_Movie) return;
    m_Movie->PostInitialize();
    m_Root.Set(m_Movie, Qe::PureString("Root"));
    m_Anim.Set(m_Movie, Qe::PureString("Root.Anim"));
    const char* particles[3] = {"Root.Particle1", "Root.Particle2", "Root.Particle3"};
    for (int i = 0; i < 3; ++i) m_Particles[i].Set(m_Movie, Qe::PureString(particles[i]));
}

void cGUICelebrationLayer::Destroy()
{
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
    m_Root.Invalidate();
    m_Anim.Invalidate();
    for (cGUIQEMovieNodeOwner& p : m_Particles) p.Invalidate();
    m_Movie.reset();
    m_Active = false;
}

// Calling this on an active layer restarts the animation from its beginning without showing the
// movie a second time.
void cGUICelebrationLayer::Activate()
{
    m_Active = true;
    if (m_Movie && !m_Movie->IsShown()) m_Movie->Show();
    if (cGameGUIQEAnim* anim = m_Anim.IsValid() ? m_Anim.AsAnim() : nullptr) {
        anim->ActivateWhole();
        anim->m_Playing = true;
    }
}

void cGUICelebrationLayer::Deactivate()
{
    if (!m_Active) return;
    m_Active = false;
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
}

void cGUICelebrationLayer::Process(float dt)
{
    // The end of the animation is not looked at, so the layer stays active until Deactivate or
    // Destroy is called.
    if (m_Active && m_Movie) m_Movie->Process(dt);
}

void cGUICelebrationLayer::Render()
{
    RenderAchiLayerScene(m_Scene, false);
}

void cGUICelebrationLayer::Render(int flags)
{
    if (flags & 0x800) Render();
}
