/*
 * Runs one visit to the loading screen, from choosing the picture and tips to handing over the
 * queued flow object. Activate picks the skin, picture and panels from the active table id;
 * StartActivation then shuffles the tips and starts the "in" clips. OnUpdate rotates the tips and
 * passes m_Pending to the game flow once that is possible. Deactivate starts the "out" clips, and
 * Deactivated releases the picture and closes the load. m_Pending is owned here until the
 * hand-over, and m_HandedOverTable carries the kind of object over to Deactivated.
 */
#include "WOB_GUI/Screens/PSP2/LoadingScreen.h"

#include "Catalogue/TableInfoHolder.h"
#include "Events/DownloadEvents.h"
#include "Events/Metrics/MetricStat.h"
#include "GUI/Components/TextComponents.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/Animation.h"
#include "qe/Random.h"
#include "shell/Applet.h"
#include "shell/GameFlow.h"
#include "shell/Globals.h"
#include "shell/PlatformHelpers.h"
#include "table/GameFlowObject_Table.h"

tClassRTI<cLoadingScreen> cLoadingScreen::s_ClassRTI("cLoadingScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cDelayedActivationScreen>();
    rti.AddProperty(new tSimpleDynamicArrayRTIProperty<void*, Qe::String>("Tips", RTI_OFFSET(cLoadingScreen, m_Tips)));
});

namespace {

bool loadingIsPlaying(const cGUIQEMovieNodeOwner& node)
{
    // A node that is no animation counts as not playing, so it can't hold up a transition.
    const cGameGUIQEAnim* anim = node.AsAnim();
    return anim && anim->m_Playing;
}

void loadingShow(cGUIQEMovieNodeOwner& node, bool shown)
{
    if (!node.IsValid()) return;
    if (shown) node.Show();
    else node.Hide();
}

} // namespace

cLoadingScreen::cLoadingScreen() = default;

cLoadingScreen::~cLoadingScreen()
{
    // An object never handed over is still ours.
    delete m_Pending;
    m_Pending = nullptr;
}

void cLoadingScreen::OnInitialize(Qe::LoadRepository&)
{
    // m_Tip doubles as the mark that the components exist, so a repeated call creates no second
    // set.
    if (!m_ComponentGroup || !m_Screen || m_Tip) return;
    const Qe::SharedPointer<cGUIQEMovie> movie = m_Screen->GetMovie();
    m_Tip = new cDynamicTextComponent(m_ComponentGroup, movie, Qe::PureString("Root.Panel.Tip"), TipId);
    cGUIQEMovieNodeOwner label;
    if (movie) label.Set(movie, Qe::PureString("Root.Panel.Loading"));
    // The label blinks between half and full opacity only when no title key is configured and the
    // movie has the node.
    if (m_TitleKeyLength == 0 && label.IsValid()) {
        cBlinkingLabelComponent::sDescriptor blink;
        blink.minAlpha = 0.5f;
        blink.maxAlpha = 1.0f;
        blink.speed = 2.0f;
        m_Loading = new cBlinkingLabelComponent(m_ComponentGroup, movie, Qe::PureString("Root.Panel.Loading"), blink,
                                                LoadingLabelId);
    }
}

void cLoadingScreen::SetupNodes()
{
    // Without a movie the nodes are invalidated, so none keeps pointing into an earlier one.
    const Qe::SharedPointer<cGUIQEMovie> movie = m_Screen ? m_Screen->GetMovie() : Qe::SharedPointer<cGUIQEMovie>();
    struct {
        cGUIQEMovieNodeOwner* node;
        const char* path;
    } nodes[] = {{&m_Panel, "Root.Panel"},
                 {&m_Logo, "Root.Panel.Logo"},
                 {&m_Anim, "Root.Anim"},
                 {&m_AnimPanel, "Root.AnimPanel"},
                 {&m_LoadingBG, "Root.Panel.LoadingBG"},
                 {&m_LoadingTextBG, "Root.Panel.LoadingTextBG"},
                 {&m_InfoBar, "Root.Panel.InfoBar"}};
    for (auto& n : nodes) {
        if (movie) n.node->Set(movie, Qe::PureString(n.path));
        else n.node->Invalidate();
    }
}

void cLoadingScreen::SetGFObject(GameFlowObject* object)
{
    // Giving the same object again must do nothing; otherwise it would be deleted and then kept as
    // a dangling pointer.
    if (object == m_Pending) return;
    delete m_Pending;
    m_Pending = object;
}

void cLoadingScreen::Activate(int arg)
{
    cDelayedActivationScreen::Activate(arg);
    DeactivateButtonLayer();
    ActivateGUISkin(gActiveTableID);
    LoadPicture();
    ShowPanels();
}

void cLoadingScreen::LoadPicture()
{
    cGUIQEPlaneNode* logo = m_Logo.AsPlane();
    if (!logo) return;
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(gActiveTableID);
    // For a base table the active skin's picture takes precedence; without an active skin the
    // table's own entry stays.
    if (entry && entry->IsBaseTable()) {
        Qe::SharedPointer<cTableInfoBase> skin = entry->GetActiveSkin();
        if (skin) entry = skin;
    }
    if (!entry || gApplet.IsLimitedDevice()) {
        logo->SetDefaultTexture(false);
        return;
    }
    Qe::String path;
    // No separator is inserted, so the data path must end with one: "x/" gives
    // "x/meta/loading.qet".
    path.format("%nmeta/loading.qet", entry->GetDataPath());
    m_Picture.Destroy();
    // A table without a picture (or with one that does not read) keeps the
    // logo's own texture.
    if (!m_Picture.Create(Qe::PureString(path), true) || !m_Picture.GetTexture()) {
        log_menus.write(Qe::INFO, "menus: no loading picture %n; the default shows", path);
        m_Picture.Destroy();
        logo->SetDefaultTexture(false);
        return;
    }
    m_Picture.Upload();
    logo->SetTexture(&m_Picture);
}

void cLoadingScreen::ShowPanels()
{
    if (gApplet.IsLimitedDevice()) {
        if (m_LoadingBG.IsValid()) {
            loadingShow(m_LoadingBG, false);
            loadingShow(m_LoadingTextBG, false);
            loadingShow(m_InfoBar, true);
            loadingShow(m_Logo, false);
        } else {
            loadingShow(m_Panel, false);
        }
        return;
    }
    // A movie without the LoadingBG node has no separate parts to switch, so the whole panel is
    // shown or hidden instead.
    if (!m_LoadingBG.IsValid()) {
        loadingShow(m_Panel, true);
        return;
    }
    loadingShow(m_LoadingBG, true);
    loadingShow(m_LoadingTextBG, true);
    loadingShow(m_InfoBar, true);
    loadingShow(m_Logo, true);
}

// Counts every non-empty key without the MaxTips cap, which lets StartActivation notice that some
// were dropped.
int cLoadingScreen::GetTipCount() const
{
    int count = 0;
    for (int i = 0; i < m_Tips.count; ++i)
        if (m_Tips[i].length() > 0) ++count;
    return count;
}

void cLoadingScreen::StartActivation()
{
    HideTitle(true);
    // The order: each tip once, drawn without replacement. Empty keys are
    // no tips; past 64 the first 64 are kept.
    u8 left[MaxTips];
    int count = 0;
    // The indices into m_Tips are collected, not the keys: "A", "", "B" gives 0 and 2, and the
    // shuffle may turn that into 2, 0.
    for (int i = 0; i < m_Tips.count && count < MaxTips; ++i)
        if (m_Tips[i].length() > 0) left[count++] = static_cast<u8>(i);
    if (GetTipCount() > MaxTips)
        log_menus.write(Qe::WARNING, "menus: %n tips; the first %n are shown", GetTipCount(), MaxTips);
    WOBShuffleTips(left, count, m_TipOrder);
    m_TipOrderLength = count;
    m_TipCurrent = 0;
    // Needs the finished order and m_TipCurrent at 0; it shows the first tip and starts its frame
    // count.
    SetNextTip();
    OnStartLoad();
    PlayAnims("in");
    m_TableLoaded.Start(false);
}

void cLoadingScreen::SetNextTip()
{
    m_TipFrames = TipFrames;
    if (m_TipOrderLength == 0) return;
    if (m_Tip) {
        const Qe::String& key = m_Tips[m_TipOrder[m_TipCurrent]];
        GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
        if (holder) m_Tip->SetText(holder->GetText(Qe::PureString(key)));
    }
    // Wraps around in the same order: with three tips the position runs 0, 1, 2, 0, and nothing is
    // reshuffled during a visit.
    m_TipCurrent = (m_TipCurrent + 1) % m_TipOrderLength;
}

void cLoadingScreen::PlayAnims(const char* clip)
{
    for (cGUIQEMovieNodeOwner* node : {&m_Anim, &m_AnimPanel})
        if (cGameGUIQEAnim* anim = node->AsAnim()) anim->PlayClipOnce(clip);
}

bool cLoadingScreen::AnimsPlaying() const
{
    // True only while both animations run, so the wait ends as soon as either stops, and a movie
    // lacking one of them doesn't wait.
    return m_Anim.IsValid() && loadingIsPlaying(m_Anim) && m_AnimPanel.IsValid() && loadingIsPlaying(m_AnimPanel);
}

bool cLoadingScreen::OnActivate(float)
{
    return !AnimsPlaying();
}

bool cLoadingScreen::OnDeactivate(float)
{
    return !AnimsPlaying();
}

void cLoadingScreen::OnUpdate(float)
{
    // Counts updates, not time: from 480 it takes 479 calls to reach 1, and the 480th brings the
    // next tip, about 8 seconds at 60 updates a second.
    if (m_TipFrames > 1) --m_TipFrames;
    else SetNextTip();
    if (!m_Pending) return;
    // The object stays pending while either condition fails and is tried again on the next update.
    if (gameFlow.isChanging() || !isGuiSkinChangePrepared()) return;
    // The type is read before changeTo, since the object belongs to the game flow afterwards;
    // m_Pending is cleared first so the destructor can't delete it too.
    m_HandedOverTable = dynamic_cast<GameFlowObject_Table*>(m_Pending) != nullptr;
    GameFlowObject* next = m_Pending;
    m_Pending = nullptr;
    gameFlow.changeTo(next);
}

void cLoadingScreen::Deactivate(int)
{
    // Only the clips start here; the picture stays loaded until Deactivated, so it remains visible
    // while they play.
    PlayAnims("out");
}

void cLoadingScreen::Deactivated()
{
    cDelayedActivationScreen::Deactivated();
    // The logo goes back to its own texture first, because it still refers to m_Picture, which is
    // destroyed next.
    if (cGUIQEPlaneNode* logo = m_Logo.AsPlane()) logo->SetDefaultTexture(false);
    m_Picture.Destroy();
    OnLoadEnd();
    // The event started in StartActivation is finished only when a table was handed over, not on
    // the way to the menus.
    if (m_HandedOverTable) m_TableLoaded.Finished();
    m_HandedOverTable = false;
    cMetricStat::Get()->OnFlush();
}

void cLoadingScreen::TriggerActivationEvent()
{
    cPinballOnEnterScreenWithTableNameEvent event(m_Screen ? m_Screen->GetName() : Qe::PureString());
    event.Trigger();
}
