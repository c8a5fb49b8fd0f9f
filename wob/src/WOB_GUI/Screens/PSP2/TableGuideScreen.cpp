/*
 * Runs the table's demonstration behind an open rule book, with the saving and restoring of the
 * game done by jobs that are polled instead of waited for. StartActivation starts the save and
 * blocks input, and OnActivate reports ready only when book, window clip and job are done, then
 * starts the guide. Deactivate stops the guide and starts the restore, OnDeactivate holds the
 * closing until that has finished, and Deactivated releases the input. m_Counted marks a visit
 * that still holds its input block, m_GuideRunning whether pages go straight to the table. The
 * table's viewport is recomputed before each render from the movie's window area.
 */
#include "WOB_GUI/Screens/PSP2/TableGuideScreen.h"

#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/Screens/PSP2/BookPaneDialSwitch.h"
#include "qe/Animation.h"
#include "qe/Camera.h"
#include "qe/HelperShapes.h"
#include "qe/Scene.h"
#include "shell/Controller.h"
#include "table/GameFlowObject_Table.h"

#include <algorithm>

tClassRTI<cTableGuideScreen> cTableGuideScreen::s_ClassRTI("cTableGuideScreen",
                                                           [](tChildRTIClass& rti) { rti.AddParent<cBookScreen>(); });

namespace {

// Clip `clip` of the node plays; a missing clip counts as played.
void guidePlay(const cGUIQEMovieNodeOwner& node, int clip)
{
    // The callers need no checks of their own: without a player, an animation or the clip, nothing
    // starts, and a later guidePlaying does not wait for it.
    cGameGUIQEAnim* player = node.AsAnim();
    if (!player || !player->GetAnimation() || clip >= player->GetAnimation()->clips.count) return;
    player->ActivateClip(clip);
    player->m_Playing = true;
}

bool guidePlaying(const cGUIQEMovieNodeOwner& node)
{
    const cGameGUIQEAnim* player = node.AsAnim();
    return player && player->m_Playing;
}

bool jobDone(const PlatformLib::Job* job)
{
    // No job counts as done, so nothing waits for a save or restore that was never started.
    return !job || job->IsFinished();
}

} // namespace

cTableGuideScreen::cTableGuideScreen()
{
    m_NoImageHolder = true;
}

cTableGuideScreen::~cTableGuideScreen()
{
    if (m_SaveJob && !m_SaveJob->IsFinished() && !m_SaveJob->IsCanceled()) m_SaveJob->Cancel();
    // m_InputBlock is a counter, so a screen destroyed in mid-visit takes back just the one block
    // it added; otherwise the table would stay without input.
    if (m_Counted && controller.m_InputBlock > 0) --controller.m_InputBlock;
}

void cTableGuideScreen::OnInitialize(Qe::LoadRepository& repository)
{
    cBookScreen::OnInitialize(repository);
    m_Counted = false;
    m_GuidePage = -1;
    // Navigation starts on the dial. Without a dial or a layout the first node stays as the book
    // set it up.
    if (m_Dial && m_NavigationLayout) {
        m_FirstNode = m_Dial->GetNavNode();
        m_NavigationLayout->SetFirstNode(m_FirstNode);
    }
}

void cTableGuideScreen::SetupNodes()
{
    cBookScreen::SetupNodes();
    // Without a screen there is no movie to look in. The node owners are therefore checked
    // wherever they are used.
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    m_WindowAnim.Set(movie, Qe::PureString("Root.WindowAnim"));
    m_WindowArea.Set(movie, Qe::PureString("Root.Window.Area"));
    m_ViewPanel.Set(movie, Qe::PureString("Root.Window.ViewPanel"));
}

void cTableGuideScreen::StartActivation()
{
    // Hidden until OnActivate has everything ready, on a rotation pass too.
    if (m_ViewPanel.IsValid()) m_ViewPanel.Hide();
    // The pass after a rotation goes on with the state saved before it.
    const bool again = m_LastArg == OrientationPass && m_Counted;
    // A rotation pass with no visit under way is turned into an ordinary opening. The argument has
    // to change as well, because OnActivate starts the guide only when it is not OrientationPass.
    if (m_LastArg == OrientationPass && !m_Counted) m_LastArg = 0;
    if (!again) {
        m_SaveJob = new SaveTableJob();
        m_SaveJob->Start(Qe::PureString("Default"));
        // Taken once per visit and remembered in m_Counted. A rotation pass skips this block, so
        // the counter does not grow with each turn of the device.
        ++controller.m_InputBlock;
        m_Counted = true;
        m_GuidePage = -1;
        // Cleared before the base activation, so a page reported from there on is kept for
        // OnActivate.
        m_PendingPage = -1;
    }
    guidePlay(m_WindowAnim, 0);
    cBookScreen::StartActivation();
}

bool cTableGuideScreen::OnActivate(float dt)
{
    // The book's own step comes first in the condition, so it runs on every call; the clip and the
    // save job are looked at only once the book is ready.
    if (!cBookScreen::OnActivate(dt) || guidePlaying(m_WindowAnim) || !jobDone(m_SaveJob.Get())) return false;
    if (m_LastArg != OrientationPass) {
        // The table receives the saved state before the demonstration starts.
        if (m_SaveJob)
            if (GameFlowObject_Table* table = GameFlowObject_Table::instance())
                table->setStoredState(m_SaveJob->GetBuffer());
        log_menus.write(Qe::INFO, "menus: table guide of %n pages; the table's demonstration starts",
                        m_Info.GetPageNum());
        StartTableGuide();
        m_GuideRunning = true;
        // If pages 2 and then 5 were centred during the opening, m_PendingPage is 5 and only that
        // page reaches the table. -1 means none was chosen.
        if (m_PendingPage >= 0 && m_PendingPage != m_GuidePage) {
            m_GuidePage = m_PendingPage;
            SetActiveGuidePage(m_PendingPage);
        }
    }
    if (m_ViewPanel.IsValid()) m_ViewPanel.Show();
    return true;
}

void cTableGuideScreen::OnSetActivePage(int page)
{
    if (!m_GuideRunning) {
        // Overwrites an earlier choice; OnActivate passes on what is left here once the guide has
        // started.
        m_PendingPage = page;
        return;
    }
    // A restore still running must not see the demonstration move on.
    if (!jobDone(m_LoadJob.Get()) || page == m_GuidePage) return;
    SetActiveGuidePage(page);
    m_GuidePage = page;
}

void cTableGuideScreen::Deactivate(int arg)
{
    cBookScreen::Deactivate(arg);
    guidePlay(m_WindowAnim, 1);
    // On a rotation the window closes, but the guide, the save job and the input block all stay
    // for the StartActivation that follows.
    if (arg == OrientationPass) return;
    m_GuideRunning = false;
    // The choice hangs on the save job, not on m_GuideRunning: a close after the save has finished
    // but before the window has opened also stops the guide and restores the game.
    if (m_SaveJob && !m_SaveJob->IsFinished()) {
        // Closed before the state was saved: the guide never started.
        if (!m_SaveJob->IsCanceled()) m_SaveJob->Cancel();
    } else {
        if (m_ViewPanel.IsValid()) m_ViewPanel.Hide();
        StopTableGuide();
        GameFlowObject_Table* table = GameFlowObject_Table::instance();
        // An empty reference takes the saved state away from the table again; the restore works
        // from the job's own buffer.
        if (table) table->setStoredState(PlatformLib::RCOReference<PlatformLib::DataBuffer>());
        const PlatformLib::RCOReference<PlatformLib::DataBuffer> saved =
            m_SaveJob ? m_SaveJob->GetBuffer() : PlatformLib::RCOReference<PlatformLib::DataBuffer>();
        // A save job can finish without a buffer; together with a missing job that counts as
        // nothing saved, and the table restarts.
        if (saved) {
            log_menus.write(Qe::INFO, "menus: table guide closes; the saved game comes back");
            m_LoadJob = new LoadTableJob(saved);
            m_LoadJob->Start(Qe::PureString("Default"));
        } else {
            log_menus.write(Qe::INFO, "menus: table guide closes; no game was saved, the table restarts");
            RestartTable(false);
        }
    }
    m_SaveJob.Clear();
}

bool cTableGuideScreen::OnDeactivate(float dt)
{
    // Called on every pass and its result kept, so the book's closing goes on while the restore is
    // still running.
    const bool done = cBookScreen::OnDeactivate(dt);
    if (m_LoadJob) {
        if (!m_LoadJob->IsFinished()) return false;
        // A failed restore is only logged and the screen still closes. Clearing the job afterwards
        // keeps the warning to one per visit.
        if (!m_LoadJob->Succeeded())
            log_menus.write(Qe::WARNING, "menus: the table guide could not give the saved game back");
        m_LoadJob.Clear();
    }
    if (guidePlaying(m_WindowAnim)) return false;
    return done;
}

void cTableGuideScreen::Deactivated()
{
    // Skipped on a rotation, since the visit goes on. OnDeactivate has held the closing until the
    // restore ended, so input comes back after the saved game does.
    if (m_LastArg != OrientationPass && m_Counted) {
        // The table is drawn on the whole display again.
        const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
        m_LastViewport = sViewport{0, 0, holder ? holder->GetDisplayWidth() : 0, holder ? holder->GetDisplayHeight() : 0};
        if (cGUIPauseMenuObject* menu = cGUIPauseMenuObject::Running()) menu->ResetTableViewport();
        if (controller.m_InputBlock > 0) --controller.m_InputBlock;
        m_Counted = false;
    }
    cBookScreen::Deactivated();
}

void cTableGuideScreen::TriggerActivationEvent()
{
    // Calls the delayed-activation version directly, so an override at the book level does not run
    // for this screen.
    cDelayedActivationScreen::TriggerActivationEvent();
}

void cTableGuideScreen::OnPreRender()
{
    // Recomputed each time, so the table's picture stays on the area wherever the movie or its
    // camera has moved it.
    UpdateTableViewport();
}

void cTableGuideScreen::OnResolutionChanged()
{
    if (m_Screen && m_Screen->IsMovieShown() && m_Screen->IsActive()) UpdateTableViewport();
}

cTableGuideScreen::sViewport cTableGuideScreen::ViewportFromCorners(float x1, float y1, float x2, float y2, int width,
                                                                    int height)
{
    // Maps -1..1 to pixels, with y turned over because pixel rows count downwards. Corners (-0.5,
    // -0.5) and (0.5, 0.5) on 960 x 544 give x 240 to 720 and y 136 to 408; with the extra pixel
    // on each side the result is (239, 135, 482, 274).
    const auto px = [&](float x) { return static_cast<int>((x + 1.0f) * 0.5f * static_cast<float>(width)); };
    const auto py = [&](float y) { return static_cast<int>((1.0f - y) * 0.5f * static_cast<float>(height)); };
    const int ax = px(x1), bx = px(x2), ay = py(y1), by = py(y2);
    // Taking the smaller and the larger value lets the corners come in either order. An area from
    // -240 to -96 has both edges clamped to 0, which leaves no width and gives the off-screen
    // viewport.
    const int left = std::max(std::min(ax, bx) - 1, 0);
    const int right = std::max(std::max(ax, bx) + 1, 0);
    const int top = std::max(std::min(ay, by) - 1, 0);
    const int bottom = std::max(std::max(ay, by) + 1, 0);
    if (right > left && bottom > top) return sViewport{left, top, right - left, bottom - top};
    return sViewport{-2, -2, 1, 1};
}

void cTableGuideScreen::UpdateTableViewport()
{
    const cGUIQEMovieNode* node = m_WindowArea.GetNode();
    // The kind check is what makes the static_cast below valid. Every early return leaves the
    // viewport as it was.
    if (!node || node->GetKind() != cGUIQEMovieNode::Kind_RectangleArea || !m_Screen) return;
    const auto* area = static_cast<const cGUIQERectangleAreaNode*>(node);
    const Qe::Fp::Transformable_MaxRectangle* rectangle = area->GetRectangle();
    const Qe::Fp::Scene* scene = m_Screen->GetMovie() ? m_Screen->GetMovie()->GetScene() : nullptr;
    const Qe::Fp::Camera* camera = scene ? scene->explicitCamera : nullptr;
    // An explicit camera wins; otherwise the scene's current one is used, if its index is in
    // range.
    if (scene && !camera && scene->currentCamera >= 0 && scene->currentCamera < scene->cameras.count)
        camera = scene->cameras[scene->currentCamera].camera;
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    if (!rectangle || !camera || !holder) return;
    const Qe::Matrix_float& m = rectangle->getWorldMatrix();
    const float hw = area->GetWidth() * 0.5f, hh = area->GetHeight() * 0.5f;
    const auto corner = [&](float sx, float sy) {
        // The matrix holds the centre in 12 to 14 and the x and y axes from 0 and from 4. For a 4
        // x 2 area at (10, 5, 0) with unit axes, the corners are (8, 4, 0) and (12, 6, 0). Two
        // opposite corners are enough as long as the area appears upright on the display.
        return camera->project(Qe::Point3_float(Qe::Tuple3_float(m.m[12] + sx * hw * m.m[0] + sy * hh * m.m[4],
                                                                 m.m[13] + sx * hw * m.m[1] + sy * hh * m.m[5],
                                                                 m.m[14] + sx * hw * m.m[2] + sy * hh * m.m[6])));
    };
    const Qe::Point3_float a = corner(-1, -1);
    const Qe::Point3_float b = corner(1, 1);
    SetViewport(ViewportFromCorners(a.x, a.y, b.x, b.y, holder->GetDisplayWidth(), holder->GetDisplayHeight()));
}

void cTableGuideScreen::SetViewport(const sViewport& viewport)
{
    m_LastViewport = viewport;
    SetTableViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}
