#pragma once
// The hot-seat result screen ("HSResultScreen"): the ranking of a local
// game of two to four players. The running table fills the player list
// (one record per player, through the table hooks) before it shows the
// screen; the screen sorts it by score and shows one animated panel per
// player with a gold, silver or bronze icon for the first three places,
// the player's name, score and tint. Two buttons restart the table (GUI
// button 0) or go to the main menu (GUI button 1).
//
// Configuration keys (beside the delayed-activation screen's): "Color1" to
// "Color4", the tint of each player's panel as 0xRRGGBB (0: untinted).
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"

#include <string>

// One player's panel: rank icon, name, score, tint; it arrives and leaves
// with its own delay.
class cHSPlayerResultComponent : public cBasicGUIComponent {
public:
    enum : int { Waiting = 0, Playing = 1, Done = 2 };

    cHSPlayerResultComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                             const Qe::PureString& path, int id, float delay, cGUIQEMovieNodeOwner* clipArea);
    ~cHSPlayerResultComponent() override;

    void PostInitialize() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void SetupNodes() override;

    void SetData(int playerNumber, int rank, long long score, int colour);
    void SetActivationDelay(float delay) { m_ActivationDelay = delay; }
    void SetDeactivationDelay(float delay) { m_DeactivationDelay = delay; }
    float GetActivationDelay() const { return m_ActivationDelay; }
    float GetDeactivationDelay() const { return m_DeactivationDelay; }
    float GetCountdown() const { return m_Countdown; }
    int GetAnimState() const { return m_AnimState; }
    // The rank icon's texture name ("" when the plane is hidden) and the
    // texts as shown.
    const Qe::String& GetRankTexture() const { return m_RankTexture.GetName(); }
    bool IsRankIconVisible() const { return m_RankIconVisible; }
    const std::u16string& GetNameText() const { return m_NameText; }
    const std::u16string& GetScoreText() const { return m_ScoreText; }
    // The dummy the panel stands at (0 before SetPlayer placed it).
    int GetPosition() const { return m_Position; }
    void SetPosition(int position) { m_Position = position; }

private:
    void SelectClip(const char* name);

    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_Panel;
    cGUIQEMovieNodeOwner m_RankIcon;
    cGUIQEMovieNodeOwner m_Name;
    cGUIQEMovieNodeOwner m_Score;
    cGUIQEMovieNodeOwner m_Material;
    cGUIQETexture m_RankTexture;
    cGUIQEMovieNodeOwner* m_ClipArea = nullptr;
    float m_ActivationDelay = 0;
    float m_DeactivationDelay = 0;
    float m_Countdown = 0;
    int m_AnimState = Waiting;
    int m_Position = 0;
    bool m_RankIconVisible = false;
    std::u16string m_NameText;
    std::u16string m_ScoreText;
};

class cHSResultScreen : public cDelayedActivationScreen {
public:
    static tClassRTI<cHSResultScreen> s_ClassRTI;

    static constexpr int MaxPlayers = 4;
    enum : int { RestartId = 0, HomeId = 1, FirstPlayerId = 2 };

    struct sHotSeatPlayer {
        int player = 0;
        long long score = 0;
        // Higher scores first.
        static bool ByScore(const sHotSeatPlayer& a, const sHotSeatPlayer& b) { return a.score > b.score; }
    };

    cHSResultScreen();
    ~cHSResultScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnUpload(Qe::UploadRepository&) override {}
    void OnPostInitialize() override;
    void StartActivation() override;
    bool OnActivate(float dt) override;
    void OnUpdate(float) override {}
    void Deactivate(int arg) override;
    bool OnDeactivate(float dt) override;
    void Deactivated() override;
    void OnComponentEvent(int event, int id) override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void SetupNodes() override;

    void SetPlayer(int index, int position, float delay);
    void OnRestartTable();

    // The player list the table fills.
    void ClearPlayers() { m_PlayerCount = 0; }
    void AddPlayer(int player, long long score);
    int GetPlayerCount() const { return m_PlayerCount; }
    const sHotSeatPlayer& GetPlayer(int i) const { return m_Players[i]; }
    cHSPlayerResultComponent* GetPanel(int place) const;

    // The screen the table hooks fill: the latest one initialised.
    static cHSResultScreen* Current() { return s_Current; }

    // Configuration.
    s32 m_Colors[MaxPlayers] = {};

private:
    cGUIQEMovieNodeOwner m_Panel;
    cGUIQEMovieNodeOwner m_ClipArea;
    cGUIQEMovieNodeOwner m_RootAnim;
    cGUIQEMovieNodeOwner m_ButtonsAnim;
    cGUIQETexture m_RankTextures[3];
    sHotSeatPlayer m_Players[MaxPlayers];
    int m_PlayerCount = 0;
    static cHSResultScreen* s_Current;
};

// The table hooks that fill the latest hot-seat result screen.
void installHotseatResultHooks();
