/*
 * Shows the ranked results of a hot-seat game, one panel per player, with buttons for restarting
 * and for the main menu. The table's hooks clear and fill the player list of the current screen
 * before it is activated. Activation sorts that list by score and gives each place a panel with
 * its text, medal, tint, delay and position. The panels then run their own arrival and departure
 * animations, staggered by those delays, while the screen itself waits only for the buttons'
 * animation.
 */
#include "WOB_GUI/ResultScreens/HSResultScreen.h"

#include "GUI/GUI.h"
#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/ResultScreens/ResultScreenHelpers.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "qe/Animation.h"
#include "qe/EffectMaterial.h"
#include "qe/Model.h"
#include "qe/Print.h"
#include "qe/Space.h"
#include "shell/ScoreText.h"
#include "table/TableGuiHooks.h"

#include <cstdio>
#include <utility>

tClassRTI<cHSResultScreen> cHSResultScreen::s_ClassRTI("cHSResultScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cDelayedActivationScreen>();
    using S = cHSResultScreen;
    // The colours belong to player numbers, not to places: SetPlayer picks m_Colors[player - 1],
    // and 0 means no tint.
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Color1", RTI_OFFSET(S, m_Colors[0])));
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Color2", RTI_OFFSET(S, m_Colors[1])));
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Color3", RTI_OFFSET(S, m_Colors[2])));
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Color4", RTI_OFFSET(S, m_Colors[3])));
});

cHSResultScreen* cHSResultScreen::s_Current = nullptr;

namespace {

// Indexed by rank - 1, so the order must stay first, second, third.
const char* const kRankTextures[3] = {"gui_rank_gold.qet", "gui_rank_silver.qet", "gui_rank_bronze.qet"};

// Where the places stand: every second dummy of the panel's row of seven,
// centred (two players on 3 and 5, three on 2, 4 and 6, four on 1, 3, 5
// and 7), so the plates stand evenly spaced and centred whatever the
// orientation; the row fits the upright phone's width as it fits a
// landscape one.
int HSPosition(int players, int place)
{
    // `place` counts from 0: with three players the places 0, 1 and 2 give 2, 4 and 6. Only two to
    // four players stay within dummies 1 to 7; five would start at 0.
    return 2 * place - players + 5;
}

// Without a current screen the table's call is dropped, as it is in OnAddHotseatResult.
void OnClearHotseatResults()
{
    if (cHSResultScreen* screen = cHSResultScreen::Current()) screen->ClearPlayers();
}

void OnAddHotseatResult(int player, u64 score)
{
    if (cHSResultScreen* screen = cHSResultScreen::Current()) screen->AddPlayer(player, static_cast<long long>(score));
}

} // namespace

void installHotseatResultHooks()
{
    // Removed before being added, so a repeated call leaves one registration each; a doubled one
    // would list every player twice.
    tableGuiHooks.clearHotseatResults.remove(&OnClearHotseatResults);
    tableGuiHooks.addHotseatResult.remove(&OnAddHotseatResult);
    tableGuiHooks.clearHotseatResults.add(HookRank::Default, &OnClearHotseatResults);
    tableGuiHooks.addHotseatResult.add(HookRank::Default, &OnAddHotseatResult);
}

// ---- a player's panel --------------------------------------------------------------------------

cHSPlayerResultComponent::cHSPlayerResultComponent(GUI::cGUIComponentGroup* group,
                                                   const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                   const Qe::PureString& path, int id, float delay,
                                                   cGUIQEMovieNodeOwner* clipArea)
    : cBasicGUIComponent(group, movie, path, id), m_ClipArea(clipArea), m_ActivationDelay(delay)
{
    // Opting out of activation with the group lets SetPlayer bring up only the panels that have a
    // player.
    m_State &= ~StateActivateWithGroup;
}

cHSPlayerResultComponent::~cHSPlayerResultComponent()
{
    m_RankTexture.Destroy();
}

void cHSPlayerResultComponent::PostInitialize()
{
    SetupNodes();
    m_AnimState = Waiting;
}

void cHSPlayerResultComponent::SetupNodes()
{
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Node.GetMovie();
    auto below = [&](cGUIQEMovieNodeOwner& handle, const char* name) {
        // The names are looked up below the panel's own node, so the same code serves each
        // player's panel. An invalid node gives null handles, which the check below reports.
        handle.Set(movie, m_Node.IsValid() ? m_Node.FindNodeByName(Qe::PureString(name)) : nullptr);
    };
    below(m_Anim, "Anim");
    below(m_Panel, "Panel");
    below(m_RankIcon, "Panel.RankIcon");
    below(m_Name, "Panel.Name");
    below(m_Score, "Panel.Score");
    // Left out of the check below: a panel without the material works and merely stays untinted.
    m_Material.Set(movie, m_Panel.IsValid() ? m_Panel.FindNodeByName(Qe::PureString("Material")) : nullptr);
    if (!m_Anim.IsValid() || !m_Panel.IsValid() || !m_RankIcon.IsValid() || !m_Name.IsValid() || !m_Score.IsValid())
        log_results.write(Qe::ERROR, "results: hot-seat panel %n lacks one of Anim, Panel, RankIcon, Name, Score",
                          GetNodePath());
    // Hidden until Activate, so places without a player show nothing.
    if (m_Node.IsValid()) m_Node.Hide();
}

// Selects the clip but leaves it stopped; Update starts it when the countdown has run out. An
// unknown name keeps the clip selected before.
void cHSPlayerResultComponent::SelectClip(const char* name)
{
    cGameGUIQEAnim* anim = m_Anim.AsAnim();
    if (!anim || !anim->GetAnimation()) return;
    const int clip = anim->GetAnimation()->findClipIndexByName(Qe::PureString(name));
    if (clip >= 0) anim->ActivateClip(clip);
    anim->m_Playing = false;
}

void cHSPlayerResultComponent::Activate()
{
    // A second call while active must not restart the countdown and the arrival clip.
    if (IsActive()) return;
    m_State |= StateActive | StateBusy;
    if (m_Node.IsValid()) m_Node.Show();
    SelectClip("in");
    m_Countdown = m_ActivationDelay;
    m_AnimState = Waiting;
}

void cHSPlayerResultComponent::Deactivate()
{
    if (!IsActive()) return;
    m_State &= ~StateActive;
    SelectClip("out");
    // Panels leave in the reverse order of their arrival.
    m_Countdown = m_DeactivationDelay - m_ActivationDelay;
    m_AnimState = Waiting;
    m_State |= StateBusy;
}

// Steps one delayed clip from Waiting through Playing to Done. Arrival and departure share these
// states and differ only in the clip and countdown set beforehand; StateBusy is held until the
// clip ends.
void cHSPlayerResultComponent::Update(float dt)
{
    switch (m_AnimState) {
    case Waiting:
        m_Countdown -= dt;
        // The test is strict, so a countdown of exactly 0 still starts on the first update with a
        // positive dt.
        if (m_Countdown < 0) {
            if (cGameGUIQEAnim* anim = m_Anim.AsAnim()) anim->m_Playing = true;
            m_AnimState = Playing;
        }
        break;
    case Playing:
        if (m_ClipArea && m_ClipArea->IsValid() && m_Panel.IsValid()) m_Panel.SetWorldBorder(*m_ClipArea, 0);
        if (!ResultPlaying(m_Anim)) {
            m_AnimState = Done;
            m_State &= ~StateBusy;
        }
        break;
    default: break;
    }
}

void cHSPlayerResultComponent::Deactivated()
{
    m_State &= ~(StateActive | StateBusy);
    // The nodes are touched only while the movie is there and shown; the state flags above are
    // cleared regardless.
    if (m_Node.GetMovie() && m_Node.GetMovie()->IsShown()) {
        if (cGUIQEPlaneNode* plane = m_RankIcon.AsPlane()) plane->SetTexture(nullptr);
        if (m_Node.IsValid()) m_Node.Hide();
    }
}

// Fills the panel for one result. `rank` counts from 1, and the medal texture is rebuilt on each
// call, since a panel belongs to a place and may show another player next time.
void cHSPlayerResultComponent::SetData(int playerNumber, int rank, long long score, int colour)
{
    u16 nameBuffer[128];
    Qe::StaticUcs2 name(nameBuffer, 128);
    name.format(WOBMenuText(Qe::PureString("HOT_SEAT_PLAYER")), playerNumber);
    m_NameText = ResultCopy(name);
    if (m_Name.AsText()) m_Name.SetScaleText(name, -1.0f, 10.0f);
    u16 scoreBuffer[64];
    Qe::StaticUcs2 scoreText(scoreBuffer, 64);
    getScoreString(score, scoreText, 0);
    m_ScoreText = ResultCopy(scoreText);
    if (m_Score.AsText()) m_Score.SetScaleText(scoreText, -1.0f, 10.0f);

    cGUIQEPlaneNode* plane = m_RankIcon.AsPlane();
    // The plane holds a pointer to m_RankTexture, so it must let go before the texture is
    // destroyed and created anew.
    if (plane) plane->SetTexture(nullptr);
    m_RankTexture.Destroy();
    // A fourth place gets no medal: its icon is hidden and no texture is loaded.
    m_RankIconVisible = rank >= 1 && rank <= 3;
    if (m_RankIconVisible) {
        m_RankTexture.Create(Qe::PureString(kRankTextures[rank - 1]), true);
        m_RankTexture.Upload();
        if (plane) plane->SetTexture(&m_RankTexture);
    }
    if (m_RankIcon.IsValid()) {
        if (m_RankIconVisible)
            m_RankIcon.Show();
        else
            m_RankIcon.Hide();
    }

    // No tint leaves the material with whatever colour it has now.
    if (colour == 0) return;
    // The kind is checked first because the static_cast itself verifies nothing.
    cGUIQEMaterialNode* node =
        m_Material.IsValid() && m_Material.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Material
            ? static_cast<cGUIQEMaterialNode*>(m_Material.GetNode())
            : nullptr;
    auto* effect = node ? dynamic_cast<Qe::EffectMaterial*>(node->GetMaterial()) : nullptr;
    const int at = effect ? effect->findParameterIndexByName("color") : -1;
    if (at < 0) return;
    // The colour is packed as 0xRRGGBB and spread over three floats: 0xFF8000 gives 1.0, about 0.5
    // and 0.
    effect->parameters[at].setFloatValue(0, static_cast<float>((colour >> 16) & 0xFF) / 255.0f);
    effect->parameters[at].setFloatValue(1, static_cast<float>((colour >> 8) & 0xFF) / 255.0f);
    effect->parameters[at].setFloatValue(2, static_cast<float>(colour & 0xFF) / 255.0f);
    // The parameters were written directly, so the hash has to be flagged as out of date here.
    effect->hashDirty = 1;
}

// ---- the screen ---------------------------------------------------------------------------------

cHSResultScreen::cHSResultScreen() = default;

cHSResultScreen::~cHSResultScreen()
{
    // Another screen may have become current since; its registration must survive this destructor.
    if (s_Current == this) s_Current = nullptr;
    for (cGUIQETexture& texture : m_RankTextures) texture.Destroy();
}

void cHSResultScreen::OnInitialize(Qe::LoadRepository&)
{
    // Set ahead of the early return, so results reach the list even if the screen has no
    // components.
    s_Current = this;
    if (!m_Screen || !m_ComponentGroup) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    m_ClipArea.Set(movie, Qe::PureString("Root.Panel.ContentClipArea"));
    auto* restart = new cButtonSetButton(m_ComponentGroup, movie, Qe::PureString("Root.Restart"), RestartId, 0.05f);
    new cButtonSetButton(m_ComponentGroup, movie, Qe::PureString("Root.Home"), HomeId, 0.05f);
    for (int i = 0; i < MaxPlayers; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "Root.Players.Player0%d", i + 1);
        // The id ties panel and place together: GetPanel finds the panel of place i under
        // FirstPlayerId + i.
        new cHSPlayerResultComponent(m_ComponentGroup, movie, Qe::PureString(path), FirstPlayerId + i,
                                     0.05f * static_cast<float>(i + 1), &m_ClipArea);
    }
    for (int i = 0; i < 3; ++i) m_RankTextures[i].Create(Qe::PureString(kRankTextures[i]), false);
    m_Screen->AutoRegisterTouchableComponents(true);
    if (m_UseAutoNav && m_NavigationLayout && restart) m_NavigationLayout->SetFirstNode(restart->GetNavNode());
}

void cHSResultScreen::OnPostInitialize()
{
    for (cGUIQETexture& texture : m_RankTextures) texture.Upload();
    cDelayedActivationScreen::OnPostInitialize();
}

void cHSResultScreen::SetupNodes()
{
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    m_Panel.Set(movie, Qe::PureString("Root.Panel"));
    // The panels hold a pointer to this handle, so setting it again also renews the clip area they
    // use.
    m_ClipArea.Set(movie, Qe::PureString("Root.Panel.ContentClipArea"));
    m_RootAnim.Set(movie, Qe::PureString("Root.Anim"));
    m_ButtonsAnim.Set(movie, Qe::PureString("Root.Buttons.Anim"));
}

// Appends in order of arrival; places are settled only when StartActivation sorts the list.
void cHSResultScreen::AddPlayer(int player, long long score)
{
    if (m_PlayerCount >= MaxPlayers) {
        log_results.write(Qe::ERROR, "results: hot-seat result for player %n dropped: the list holds %n players",
                          player, MaxPlayers);
        return;
    }
    m_Players[m_PlayerCount++] = {player, score};
}

cHSPlayerResultComponent* cHSResultScreen::GetPanel(int place) const
{
    if (!m_ComponentGroup) return nullptr;
    // `place` counts from 0. The result is null when the id has no component or one of another
    // type, so callers must check it.
    return dynamic_cast<cHSPlayerResultComponent*>(m_ComponentGroup->GetComponent(FirstPlayerId + place));
}

void cHSResultScreen::StartActivation()
{
    ActivateButtonLayer();
    if (cGameGUIQEAnim* anim = m_RootAnim.AsAnim(); anim && anim->GetAnimation()) {
        anim->ActivateClip(0);
        // The root clip is not played: it jumps to its last frame and stops, and the root's world
        // matrix is brought up to date with that pose.
        anim->SetTo(anim->ClipEnd(0));
        anim->m_Playing = false;
        if (m_Screen && m_Screen->GetMovie() && m_Screen->GetMovie()->GetRoot())
            m_Screen->GetMovie()->GetRoot()->ValidateWorldMatrix();
    }
    ResultPlayClip(m_ButtonsAnim, "in");
    // Selection sort: a later entry replaces the candidate only with a
    // strictly higher score, so equal scores keep a fixed order.
    for (int i = 0; i + 1 < m_PlayerCount; ++i) {
        int best = i;
        for (int j = i + 1; j < m_PlayerCount; ++j)
            if (sHotSeatPlayer::ByScore(m_Players[j], m_Players[best])) best = j;
        // Scores 10, 30, 20 become 30, 10, 20 after the first pass and 30, 20, 10 after the
        // second.
        if (best != i) std::swap(m_Players[i], m_Players[best]);
    }
    // A list of one is logged and brings up no panel; an empty list passes silently.
    if (m_PlayerCount >= 2 && m_PlayerCount <= MaxPlayers) {
        for (int i = 0; i < m_PlayerCount; ++i)
            SetPlayer(i, HSPosition(m_PlayerCount, i), 0.05f * static_cast<float>(i + 1));
    } else if (m_PlayerCount != 0) {
        log_results.write(Qe::ERROR, "results: a hot-seat result of %n players is not shown", m_PlayerCount);
    }
    WOBPlayMenuSound(gGUISFX.m_PageTurn);
}

void cHSResultScreen::SetPlayer(int index, int position, float delay)
{
    if (!m_ComponentGroup || index < 0 || index >= m_PlayerCount) return;
    // Activated before it is filled, so a missing panel ends the call below with nothing else
    // changed.
    m_ComponentGroup->ActivateComponent(FirstPlayerId + index);
    cHSPlayerResultComponent* panel = GetPanel(index);
    if (!panel) return;
    const sHotSeatPlayer& player = m_Players[index];
    // Player numbers count from 1. One outside the range must not index m_Colors and gets 0, which
    // SetData takes as no tint.
    const int tint = player.player >= 1 && player.player <= MaxPlayers ? m_Colors[player.player - 1] : 0;
    panel->SetData(player.player, index + 1, player.score, tint);
    // Equals the delay OnInitialize gave this panel, so it makes no difference if activation has
    // already copied it into the countdown.
    panel->SetActivationDelay(delay);
    // The same for all panels, namely the arrival delay of the last one; Deactivate subtracts each
    // panel's own delay from it to reverse the order.
    panel->SetDeactivationDelay(0.05f * static_cast<float>(m_PlayerCount));
    panel->SetPosition(position);
    char dummy[16];
    std::snprintf(dummy, sizeof dummy, "dummy_pos0%d", position);
    Qe::Fp::Space* space = nullptr;
    if (m_Panel.IsValid() && m_Panel.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model)
        space = static_cast<cGUIQEModelNode*>(m_Panel.GetNode())->FindSpaceByName(Qe::PureString(dummy));
    // Without its dummy the panel stays active with its data, but where it was before.
    if (!space) {
        log_results.write(Qe::ERROR, "results: hot-seat screen: no dummy %n in Root.Panel", Qe::PureString(dummy));
        return;
    }
    const cGUIQEMovieNodeOwner& node = panel->GetNodeOwner();
    if (node.IsValid() && node.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model) {
        static_cast<cGUIQEModelNode*>(node.GetNode())->SetPositionSpace(space);
        // The cached world matrix still belongs to the old position.
        node.GetNode()->InvalidateWorldMatrix();
    }
}

// True once the buttons' clip has stopped. The panels are not waited for, though their delays may
// still be running.
bool cHSResultScreen::OnActivate(float)
{
    return !ResultPlaying(m_ButtonsAnim);
}

void cHSResultScreen::Deactivate(int arg)
{
    cDelayedActivationScreen::Deactivate(arg);
    ResultPlayClip(m_ButtonsAnim, "out");
}

bool cHSResultScreen::OnDeactivate(float)
{
    return !ResultPlaying(m_ButtonsAnim);
}

void cHSResultScreen::Deactivated()
{
    // After an orientation pass the list is kept, so the next activation can show the same
    // results; otherwise old players would mix with the next game's.
    if (m_LastArg != OrientationPass) m_PlayerCount = 0;
    cDelayedActivationScreen::Deactivated();
}

void cHSResultScreen::OnRestartTable()
{
    // The restart depends on OnResumeGame agreeing; if it returns false nothing happens.
    if (OnResumeGame()) RestartTable(true);
}

void cHSResultScreen::OnComponentEvent(int event, int id)
{
    // Only event 0 counts, and ids other than the two buttons', the panels' included, are ignored.
    if (event != 0) return;
    if (id == RestartId)
        OnRestartTable();
    else if (id == HomeId)
        ChangeToMainMenu();
}

bool cHSResultScreen::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (event.type != GUI::sButtonEventData::Pressed) return false;
    switch (event.button) {
    case 0:
        // Enter chooses the focused button ("Main menu" too); without a
        // focus it restarts.
        if (m_NavigationLayout && m_NavigationLayout->OnButtonEvent(event)) return true;
        OnRestartTable();
        return true;
    // Goes straight to the main menu whatever has the focus; the navigation layout is not asked.
    case 1: ChangeToMainMenu(); return true;
    default: return false;
    }
}
