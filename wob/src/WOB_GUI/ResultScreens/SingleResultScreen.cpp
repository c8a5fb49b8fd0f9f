/*
 * Drives the screen shown after a single game: it counts the scores up line by line, compares the
 * player's place among friends and leads on to a restart, the leaderboards, the main menu or a
 * publishing screen. The table's hook hands OnGameEnd the finishing process and the table's
 * description. StartActivation fills in what is known at once, and OnUpdate waits until that
 * process has finished before SetupEvents queues the score lines, once for each game end.
 * m_PublishKind, -1 while there is nothing to publish, ties together the score checks, the choice
 * of buttons and the publishing handlers. Coming back to the screen without a new game end
 * restores the queued lines instead of building them again.
 */
#include "WOB_GUI/ResultScreens/SingleResultScreen.h"

#include "Catalogue/PTSHandler.h"
#include "Catalogue/TableInfoHolder.h"
#include "Events/TableEvents.h"
#include "GUI/Components/GUIAreaLayoutComponent.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/Layout/GUILayout.h"
#include "GUI/GUIComponent.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIScreen.h"
#include "GUI/GUIScreenCollection.h"
#include "GUI/GUITouchInputHandler.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "Process/Online/FinishSingleGameProcess.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/ResultScreens/PublishToFBScreen.h"
#include "WOB_GUI/ResultScreens/ResultScreenHelpers.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "shell/Net.h"
#include "shell/PlatformHelpers.h"
#include "shell/ScoreText.h"
#include "shell/UserProfile.h"
#include "table/TableGuiHooks.h"
#include "tablelist/TableInfo.h"
#include "qe/Texture.h"

#include <iterator>

tAbstractClassRTI<cSingleResultScreenInterface> cSingleResultScreenInterface::s_ClassRTI("cSingleResultScreenInterface");

tClassRTI<cSingleResultScreen> cSingleResultScreen::s_ClassRTI("cSingleResultScreen", [](tChildRTIClass& rti) {
    using S = cSingleResultScreen;
    rti.AddParent<cDelayedActivationScreen>();
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("ShowTop", RTI_OFFSET(S, m_ShowTop)));
    // The interface is a member of the screen and not one of its bases, so a cast of the object
    // pointer alone would give the wrong address. The lambda first restores the screen's own type
    // and then returns the address of m_Interface.
    rti.AddInterface(new cInterfaceDefinitionBase(&cSingleResultScreenInterface::s_ClassRTI, [](cObjectPtr object) {
        auto* screen = static_cast<S*>(object.m_Object);
        return cObjectPtr(static_cast<void*>(static_cast<cSingleResultScreenInterface*>(&screen->m_Interface)),
                          &cSingleResultScreenInterface::s_ClassRTI);
    }));
});

// Set by OnInitialize and cleared by the destructor; the game-end hook reaches the screen through
// it, so it is null until a screen has been initialized with a movie screen and a component group.
cSingleResultScreen* cSingleResultScreen::s_Instance = nullptr;

namespace {

// Pairs a component id with the movie path of its label. GetLabel later looks the component up by
// this id, so the numbers have to agree with the id constants used by the methods below.
struct sLabelNode {
    int id;
    const char* path;
};

// Every label but the optional super-score box text (19).
constexpr sLabelNode LabelNodes[] = {
    {0, "Root.Panel.Score"},
    {1, "Root.Panel.DisabledMsg"},
    {2, "Root.Panel.TableName"},
    {3, "Root.Panel.TableTopScore"},
    {4, "Root.Panel.SumScore"},
    {5, "Root.Panel.OtherTables"},
    {6, "Root.Panel.OtherTablesScore"},
    {7, "Root.Panel.SuperScore"},
    {8, "Root.Panel.SuperScoreScore"},
    {9, "Root.Panel.SuperScore2"},
    {10, "Root.Panel.SuperScore2Score"},
    {11, "Root.Panel.FriendsSuperScore"},
    {12, "Root.Panel.FriendsSuperScoreScore"},
    {13, "Root.Panel.OwnedTables"},
    {14, "Root.Panel.OwnedTablesScore"},
    {15, "Root.Panel.WizardScore"},
    {16, "Root.Panel.WizardScoreScore"},
    {17, "Root.Panel.ListBox.Title"},
    {20, "Root.Panel.DisabledWizardScore"},
    {21, "Root.Panel.DisabledLB"},
};

// The largest signed 64-bit value, so no score held in a long long lies above it.
constexpr long long MaxScore = 0x7FFFFFFFFFFFFFFFLL;

// Does nothing for a node that isn't an animation, has no data or has too few clips. With a single
// clip, for example, clip 0 plays on arrival, while the request for clip 1 on leaving is dropped
// because 1 >= 1, and OnDeactivate then has no closing clip to wait for.
void PlayClip(cGUIQEMovieNodeOwner& node, int clip)
{
    cGameGUIQEAnim* anim = node.AsAnim();
    if (!anim || !anim->GetAnimation() || clip >= anim->GetAnimation()->clips.count) return;
    anim->ActivateClip(clip);
    anim->m_Playing = true;
}

// A node without an animation counts as not playing, so the screen never waits for one that its
// movie lacks.
bool Playing(const cGUIQEMovieNodeOwner& node)
{
    const cGameGUIQEAnim* anim = node.AsAnim();
    return anim && anim->m_Playing;
}

// The hook passes the process untyped; it has to be a cPinballFinishSingleGameProcess, as the cast
// doesn't check it. Without an initialized screen the game end is only logged.
void onSingleResultScreen(void* process, const TableInfo& info)
{
    cSingleResultScreen* screen = cSingleResultScreen::GetInstance();
    if (!screen) {
        log_results.write(Qe::WARNING, "a game ended but there is no result screen");
        return;
    }
    // The table keeps its description for as long as it runs, beyond the
    // result screen's visit.
    screen->OnGameEnd(static_cast<cPinballFinishSingleGameProcess*>(process), const_cast<TableInfo*>(&info));
}

} // namespace

// Removing the handler before adding it keeps a repeated call from registering it twice, which
// would report each game end twice.
void installSingleResultScreenHook()
{
    tableGuiHooks.onSingleResultScreen.remove(&onSingleResultScreen);
    tableGuiHooks.onSingleResultScreen.add(HookRank::Default, &onSingleResultScreen);
}

cSingleResultScreen::cSingleResultScreen()
{
    m_UseAutoNav = false;
}

// The catalogue's event holds a pointer to this screen, so the registration has to go before the
// object does. s_Instance is cleared only if it still points here, which leaves a screen
// initialized later in place.
cSingleResultScreen::~cSingleResultScreen()
{
    WatchCatalogue(false);
    m_PromotionTexture.Destroy();
    m_IconTexture.Destroy();
    if (s_Instance == this) s_Instance = nullptr;
}

bool cSingleResultScreen::NodeExists(const char* path) const
{
    return ResultNodeExists(m_Screen, path);
}

// Builds the components over the movie's nodes. Nodes that a movie may lack are tested with
// NodeExists first, and later code copes with their absence because looking up their ids gives
// null.
void cSingleResultScreen::OnInitialize(Qe::LoadRepository&)
{
    if (!m_Screen || !m_ComponentGroup) return;
    s_Instance = this;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    SetupNodes();
    for (const sLabelNode& label : LabelNodes)
        new cResultLabelComponent(m_ComponentGroup, movie, Qe::PureString(label.path), label.id);
    if (NodeExists("Root.Panel.SuperScoreBoxText"))
        new cResultLabelComponent(m_ComponentGroup, movie, Qe::PureString("Root.Panel.SuperScoreBoxText"), SuperScoreBoxTextId);
    cGUIListBox::sDescriptor descriptor;
    descriptor.activateButton = 0;
    descriptor.prevButton = 7;
    descriptor.nextButton = 4;
    descriptor.wrap = false;
    descriptor.scrollRows = false;
    descriptor.selectionOnlyWhenFocused = true;
    descriptor.noSelection = false;
    descriptor.topEdge = 2.0f;
    descriptor.bottomEdge = -1.0f;
    descriptor.rows = 5;
    m_LBData->SetShowTop(m_ShowTop);
    m_List = new cGUIListBox(m_ComponentGroup, descriptor, m_LBData, movie, Qe::PureString("Root.Panel.ListBox"), ListBoxId);
    auto* restart = new cButtonSetButton(m_ComponentGroup, movie, Qe::PureString("Root.Restart"), RestartId, 0.05f);
    new cButtonSetButton(m_ComponentGroup, movie, Qe::PureString("Root.Leaderboards"), LeaderboardsId, 0.1f);
    new cButtonSetButton(m_ComponentGroup, movie, Qe::PureString("Root.Home"), HomeId, 0.15f);
    if (NodeExists("Root.Facebook"))
        new cButtonSetButton(m_ComponentGroup, movie, Qe::PureString("Root.Facebook"), FacebookId, 0.2f);
    if (NodeExists("Root.CrossPromotion")) {
        // Shown only while a promotion stands.
        auto* promotion = new cButtonSetButton(m_ComponentGroup, movie, Qe::PureString("Root.CrossPromotion"), PromotionId, 0.0f);
        // Only this one bit is cleared, so the button no longer comes up together with its group
        // and UpdatePromotionButton decides about it.
        promotion->SetState(promotion->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
    }
    if (NodeExists("Root.Area")) {
        // A row of the buttons but home, in component order.
        GUI::cGUILayoutLinear* row = ResultLayoutRow(GUI::cGUILayoutLinear::AlignStart, 5);
        // The loop finds the buttons by walking the group, so it has to run after they have been
        // created. The cast gives null for labels and the list box, which are passed over.
        for (int i = 0; i < m_ComponentGroup->GetComponentCount(); ++i) {
            auto* button = dynamic_cast<cButtonSetButton*>(m_ComponentGroup->GetComponentByIndex(i));
            if (button && button->GetId() != HomeId) row->m_Objects.add(button->GetLayoutObject());
        }
        new cGUIAreaLayoutComponent(m_ComponentGroup, movie, Qe::PureString("Root.Area"), AreaId, row);
    }
    // The focus starts on Restart each time the screen comes (the layout
    // takes its first node as it activates).
    if (m_UseAutoNav && m_NavigationLayout) m_NavigationLayout->SetFirstNode(restart->GetNavNode());
    m_Screen->AutoRegisterTouchableComponents(true);
    m_Queue.SetGroup(m_ComponentGroup);
}

void cSingleResultScreen::SetupNodes()
{
    if (!m_Screen) return;
    m_Icon.Set(m_Screen->GetMovie(), Qe::PureString("Root.Panel.Icon"));
    m_Anim.Set(m_Screen->GetMovie(), Qe::PureString("Root.Anim"));
}

void cSingleResultScreen::OnPostInitialize()
{
    m_Info = nullptr;
    cDelayedActivationScreen::OnPostInitialize();
}

// Only stores what the game left; the lines are queued later, in OnUpdate. The process is held by
// a counted reference so that its score counter stays readable, while the table's description is a
// plain pointer that this screen doesn't own.
void cSingleResultScreen::OnGameEnd(cPinballFinishSingleGameProcess* process, TableInfo* info)
{
    m_Process = PlatformLib::RCOReference<cPinballFinishSingleGameProcess>(process);
    m_Info = info;
    m_Queue.ResetEvents(false);
}

// Gives null both for an id without a component and for a component that isn't a label, so
// ShowLabel passes over a label that the movie doesn't have.
cResultLabelComponent* cSingleResultScreen::GetLabel(int id) const
{
    if (!m_ComponentGroup) return nullptr;
    return dynamic_cast<cResultLabelComponent*>(m_ComponentGroup->GetComponent(id));
}

void cSingleResultScreen::ShowLabel(int id, const Qe::PureUcs2& text, bool highlighted)
{
    if (cResultLabelComponent* label = GetLabel(id)) label->Show(text, highlighted);
}

// A null key shows an empty text, which is how the callers below clear a label.
void cSingleResultScreen::ShowKey(int id, const char* key, bool highlighted)
{
    ShowLabel(id, key ? WOBMenuText(Qe::PureString(key)) : Qe::PureUcs2(), highlighted);
}

// An id without a component is ignored, so callers may hide or show the Facebook button without
// asking whether the movie has one.
void cSingleResultScreen::ShowComponent(int id, bool shown)
{
    GUI::cGUIComponent* component = m_ComponentGroup ? m_ComponentGroup->GetComponent(id) : nullptr;
    if (!component) return;
    if (shown) {
        if (!component->IsActive()) component->Activate();
    } else {
        component->Deactivated();
    }
}

long long cSingleResultScreen::PreviousBest() const
{
    return m_Process ? m_Process->GetScoreCounter().m_PreviousBest : 0;
}

// Empties every label of the count-up and shows the game's own score at once. The loop relies on
// the ids from TableNameId to WizardScoreScoreId being consecutive, with a new count-up label
// placed between them.
void cSingleResultScreen::SetupRows()
{
    for (int id = TableNameId; id <= WizardScoreScoreId; ++id) ShowLabel(id, Qe::PureUcs2());
    const long long score = m_Process ? m_Process->GetScoreCounter().m_Score : 0;
    u16 digits[40];
    Qe::StaticUcs2 number(digits, 40);
    getScoreString(score, number, MaxScore);
    u16 buffer[256];
    Qe::StaticUcs2 text(buffer, 256);
    text.format(WOBMenuText(Qe::PureString("SR_SCORE")), number);
    ShowLabel(ScoreId, text);
    SetHighscoreText();
}

// The legal state is looked at before the record, so a score that doesn't count never shows a
// record text. In state 0 a record kind of 2 shows GAMEOVER_WEEKLYRECORD highlighted, while a kind
// outside 1 to 3 leaves the key null and empties the label.
void cSingleResultScreen::SetHighscoreText()
{
    if (!m_Process) {
        ShowLabel(HighscoreTextId, Qe::PureUcs2());
        return;
    }
    const cPinballScoreCounter& counter = m_Process->GetScoreCounter();
    const char* key = nullptr;
    bool selection = false;
    if (counter.m_LegalState == 2) {
        key = "GAMEOVER_NOT_DEFAULT";
    } else if (counter.m_LegalState == 1) {
        key = "GAMEOVER_SLOW_KEY";
    } else if (counter.m_LegalState == 0) {
        // The null at index 0 lets the record kind, which starts at 1, index the table directly.
        static const char* const records[] = {nullptr, "GAMEOVER_ALLTIMERECORD", "GAMEOVER_WEEKLYRECORD",
                                              "GAMEOVER_TOURNAMENTRECORD"};
        if (counter.m_RecordKind >= 1 && counter.m_RecordKind <= 3) {
            key = records[counter.m_RecordKind];
            selection = true;
        }
    }
    ShowKey(HighscoreTextId, key, selection);
}

// Queues the lines in the order in which they are to appear. It reads the totals of the score
// counter, so OnUpdate calls it only once the process has finished.
void cSingleResultScreen::SetupEvents()
{
    if (!m_Process) return;
    const cPinballScoreCounter& counter = m_Process->GetScoreCounter();
    const int clack1 = gGUISFX.m_ScoreHit1;
    const int clack2 = gGUISFX.m_ScoreHit2;
    // Kept in a member because the publishing screen needs the same table later, when the button
    // is pressed.
    m_TableContextId = m_Info ? m_Info->contextId : counter.m_ContextId;
    long long best = 0;
    if (sTableNodeBase* node = userProfile.tableNode(m_TableContextId)) best = node->bestScore;
    const Qe::PureUcs2 name = m_Info ? Qe::PureUcs2(m_Info->name) : Qe::PureUcs2();
    // The signs make the lines read as a sum: the table's best score, plus the other tables' part,
    // equals the super score. A table without a node in the profile counts from a best score of 0.
    m_Queue.AddScoreCountEvent(TableNameId, TableTopScoreId, name, 0, best, clack2, false, 0);
    m_Queue.AddScoreCountEvent(OtherTablesId, OtherTablesScoreId, WOBMenuText(Qe::PureString("SR_OTHERTABLES")), '+',
                               counter.m_OtherTablesPart, clack2, false, 0);
    // This line has no caption, hence the label id -1 and the empty text.
    m_Queue.AddScoreCountEvent(-1, SumScoreId, Qe::PureUcs2(), '=', counter.m_NativeSuperScore, clack2, false, 0);
    m_Queue.AddScoreCountEvent(SuperScoreId, SuperScoreScoreId, WOBMenuText(Qe::PureString("SR_YOURSUPERSCORE")), '=',
                               counter.m_PublicSuperScore, clack1, false, 0);
    // A second calculation, shown only when its data has arrived: the super score again, plus the
    // friends' scores, times the multiplier. It repeats the super score in a label pair of its
    // own, so the line above stays on show.
    if (counter.m_HasWizardData) {
        m_Queue.AddScoreCountEvent(SuperScore2Id, SuperScore2ScoreId, WOBMenuText(Qe::PureString("SR_YOURSUPERSCORE")), 0,
                                   counter.m_PublicSuperScore, clack2, false, 0);
        m_Queue.AddScoreCountEvent(FriendsSuperScoreId, FriendsSuperScoreScoreId,
                                   WOBMenuText(Qe::PureString("SR_FRIENDSSUPERSCORE")), '+', counter.m_FriendsSuperScores,
                                   clack2, false, 0);
        m_Queue.AddScoreCountEvent(OwnedTablesId, OwnedTablesScoreId, WOBMenuText(Qe::PureString("SR_MULTIPLIER")), '*',
                                   counter.m_Multiplier, clack2, false, 0);
        m_Queue.AddScoreCountEvent(WizardScoreId, WizardScoreScoreId, WOBMenuText(Qe::PureString("YOURWIZARDSCORE")), '=',
                                   counter.m_WizardScore, clack1, true, 0);
    }
    // Equalling the previous best is not enough. This is the weakest offer: SetFacebookStoryboard,
    // called further down, may replace kind 1 with 2 or 3 and the score with it.
    if (counter.m_Score > counter.m_PreviousBest && counter.m_LegalState == 0) {
        m_PublishKind = 1;
        m_PublishScore = counter.m_Score;
    }
    SetWizardsScoreText();
    // The list comes before its texts, because SetLBText takes the title from the leaderboard that
    // SetupLB settled on.
    SetupLB();
    SetLBText();
    if (counter.m_LegalState == 0) SetFacebookStoryboard();
}

// Chooses what the friends' list shows. A score that doesn't count, or a copied profile, gets the
// plain list of the table; otherwise the places before and after the game are compared.
void cSingleResultScreen::SetupLB()
{
    if (!m_Process) return;
    const cPinballScoreCounter& counter = m_Process->GetScoreCounter();
    const int board = m_Info ? m_Info->leaderboardIdAllTime : -1;
    m_LBData->SetShowTop(m_ShowTop);
    if (counter.m_LegalState > 0 || userProfile.isCopied()) {
        m_LBData->SetScoreboard(board);
    } else {
        // CheckLB keeps the old rows when it fails, so without this the list of an earlier game
        // could remain.
        m_LBData->Clear();
        const bool known = m_LBData->CheckLB(board, counter.m_PreviousBest, counter.m_Score);
        // The super score's leaderboard gets its turn when the table's is unknown or shows no
        // move. If this second comparison fails too, the rows of the first one stay, so a table
        // list without a move is still shown.
        if (!known || !m_LBData->HasPlaceChange())
            m_LBData->CheckLB(SuperScoreBoard, counter.m_PreviousPublicSuperScore, counter.m_PublicSuperScore);
    }
    // Added after the score lines, so the move up the list stands behind them in the queue.
    if (m_LBData->HasPlaceChange())
        m_Queue.AddPlaceChangeEvent(m_LBData->GetFromRow(), m_LBData->GetToRow(), m_LBData.get(), m_List);
    if (m_List) m_List->Refresh();
}

// Tells whether the new value puts the player first among friends when the old one didn't. The
// friends' view may or may not hold the new score yet, so both cases are handled. Fewer than two
// entries leave nobody to overtake and give false.
bool cSingleResultScreen::CheckNewPosOnLB(int leaderboard, long long value, long long old)
{
    if (value <= old) return false;
    PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> node = SingleResultLBDesc::FriendsView(leaderboard);
    if (node.IsNull() || !node->HasData()) return false;
    const FriendsLBInfoHolder::FriendLBData& view = *node->m_Data;
    if (view.GetCount() < 2) return false;
    const int index = view.GetUserIndex();
    // A player without an entry takes first place by beating the current leader.
    if (index < 0) return value > view.GetEntry(0).score;
    if (index == 0) {
        // The player leads already. If the entry still holds the old score, the lead is not new.
        // Otherwise the runner-up decides: with 500 before, 900 now and a runner-up at 700, the
        // player was behind and has overtaken, while a runner-up at 400 was behind all along.
        if (view.GetEntry(0).score == old) return false;
        return view.GetEntry(1).score > old;
    }
    // An entry that already equals the new value is up to date, and the player is still not first.
    // Otherwise the view is older than the game: against a leader at 800, a value of 900 takes the
    // lead and 700 does not.
    if (index < view.GetCount() && view.GetEntry(index).score == value) return false;
    return value > view.GetEntry(0).score;
}

// The lead on the super score goes before the lead on the table. When neither is new, the kind and
// score that SetupEvents stored stay as they are.
void cSingleResultScreen::SetFacebookStoryboard()
{
    if (!m_Process) return;
    const cPinballScoreCounter& counter = m_Process->GetScoreCounter();
    const int board = m_Info ? m_Info->leaderboardIdAllTime : -1;
    if (CheckNewPosOnLB(SuperScoreBoard, counter.m_PublicSuperScore, counter.m_PreviousPublicSuperScore)) {
        m_PublishKind = 3;
        m_PublishScore = counter.m_PublicSuperScore;
    } else if (CheckNewPosOnLB(board, counter.m_Score, counter.m_PreviousBest)) {
        m_PublishKind = 2;
        m_PublishScore = counter.m_Score;
    }
}

// The note gives a reason for the missing second calculation, the lack of a connection before the
// lack of a sign-in. It stays empty when the data is there, or when the user is online and the
// data is missing all the same.
void cSingleResultScreen::SetWizardsScoreText()
{
    const char* key = nullptr;
    if (m_Process && m_Process->GetScoreCounter().m_HasWizardData) key = nullptr;
    else if (!net.IsInternet()) key = "SR_OFFLINE_TEAMFORCE";
    else if (!net.IsUserOnline()) key = "SR_SIGN_IN_TEAMFORCE";
    ShowKey(WizardNoteId, key);
}

// The texts follow the leaderboard held by the list data, which may be the super score's even
// after a game on a table. An id of -1 means that no list could be shown, and the note then says
// why.
void cSingleResultScreen::SetLBText()
{
    const int board = m_LBData->GetLeaderboard();
    if (board == SuperScoreBoard) {
        ShowKey(ListTitleId, "LBMODEARCADE");
        ShowKey(ListNoteId, nullptr);
    } else {
        u16 buffer[256];
        Qe::StaticUcs2 title(buffer, 256);
        title.format(WOBMenuText(Qe::PureString("SR_ALLTIMETITLE")), m_Info ? Qe::PureUcs2(m_Info->name) : Qe::PureUcs2());
        ShowLabel(ListTitleId, title);
        const char* key = nullptr;
        if (board != -1) key = nullptr;
        else if (!net.IsInternet()) key = "SR_OFFLINE_SCOREBOARD";
        else if (!net.IsUserOnline()) key = "SR_SIGN_IN_SCOREBOARD";
        ShowKey(ListNoteId, key);
    }
    // Has to come last, since both branches above write the same note. It covers a leaderboard
    // that is known but has no rows.
    if (board != -1 && m_LBData->GetDataSize() == 0) ShowKey(ListNoteId, "LBNOTRANKEDYET");
}

// Runs twice for a new game: on activation, when no offer is known yet, and again from OnUpdate
// after SetupEvents may have set one. The leaderboards button is hidden after the button layer has
// been chosen, so that the layer can't bring it back.
void cSingleResultScreen::SetButtons()
{
    if (m_PublishKind == -1) {
        ActivateButtonLayer();
        ShowComponent(FacebookId, false);
    } else {
        ActivateButtonLayer(m_EmptyButtonSet);
        ShowComponent(FacebookId, true);
    }
    if (!net.IsUserOnline()) ShowComponent(LeaderboardsId, false);
}

void cSingleResultScreen::ShowTableIcon()
{
    m_IconTexture.Destroy();
    ResultShowTableIcon(m_Icon, m_IconTexture,
                        m_Info ? gTableInfoHolder.FindTableInfoPtrByContextID(m_Info->contextId)
                               : Qe::SharedPointer<cTableInfoBase>());
}

// Serves both a new game end and a return from another screen. SetupRows empties the count-up
// labels in either case, which is why a return needs RestoreEvents to bring the lines back.
void cSingleResultScreen::StartActivation()
{
    // Forgets the last touch, so a finger already down before the screen came can't skip the
    // count-up when it is lifted.
    m_TouchId = -1;
    ShowTableIcon();
    SetupRows();
    ShowLabel(SuperScoreBoxTextId, Qe::PureUcs2());
    if (m_LastArg == NewGameEnd) {
        m_PublishKind = -1;
        m_LBData->Clear();
        // Arms OnUpdate to queue the lines of this game. On a return the flag is left alone, so
        // lines that have been queued aren't added a second time.
        m_LinesQueued = 0;
        m_Queue.ResetEvents(false);
    } else {
        m_Queue.RestoreEvents();
        SetWizardsScoreText();
        SetLBText();
        ShowLabel(SuperScoreBoxTextId, Qe::PureUcs2());
    }
    SetButtons();
    PlayClip(m_Anim, 0);
    // Only a new game end counts towards the rating question; coming back from the leaderboards
    // doesn't.
    if (m_LastArg == NewGameEnd) RunRateUs();
    WatchCatalogue(true);
    UpdatePromotionButton();
}

// The flag keeps registering and unregistering in pairs, so StartActivation, Deactivated and the
// destructor can each call this without knowing the current state.
void cSingleResultScreen::WatchCatalogue(bool on)
{
    if (on == m_CatalogueWatched) return;
    if (on)
        gPTSHandler.GetChangeEvent().Register<cSingleResultScreen, &cSingleResultScreen::OnCatalogueChanged>(this);
    else
        gPTSHandler.GetChangeEvent().UnregisterEventHandler(this);
    m_CatalogueWatched = on;
}

// When WOBShowPromotion returns null, the button's text is left alone and no promotion is told
// that it was activated.
void cSingleResultScreen::UpdatePromotionButton()
{
    auto* button = m_ComponentGroup ? dynamic_cast<cButtonSetButton*>(m_ComponentGroup->GetComponent(PromotionId)) : nullptr;
    if (!button) return;
    cCrossPromotionBase* shown = WOBShowPromotion(*button, m_Promotion, m_PromotionTexture);
    if (!shown) return;
    button->SetText(Qe::Ucs2(shown->GetText()));
    shown->OnActivated();
}

bool cSingleResultScreen::OnActivate(float)
{
    return !m_Anim.IsValid() || !Playing(m_Anim);
}

// The lines are queued in the first update that finds the process finished, which may be well
// after the screen has appeared. SetButtons follows SetupEvents because that may have made an
// offer, and the queue is started only once it has been filled.
void cSingleResultScreen::OnUpdate(float)
{
    if (!m_LinesQueued && m_Process && m_Process->GetState() == PlatformLib::eProcessState::Finished) {
        m_LinesQueued = 1;
        SetupEvents();
        SetButtons();
        m_Queue.StartProcessing();
    }
    m_Queue.ProcessEvents();
}

void cSingleResultScreen::Deactivate(int arg)
{
    cDelayedActivationScreen::Deactivate(arg);
    PlayClip(m_Anim, 1);
}

// Leaving is complete when both the closing clip and the component group have come to rest.
bool cSingleResultScreen::OnDeactivate(float)
{
    if (Playing(m_Anim)) return false;
    return !m_ComponentGroup || !m_ComponentGroup->IsProcessing();
}

// Each plane lets go of its texture before the texture is destroyed, so no node is left drawing
// with a dead one. The textures are loaded again at the next activation.
void cSingleResultScreen::Deactivated()
{
    if (m_LastArg == 0) userProfile.forceWrite(false);
    if (cGUIQEPlaneNode* plane = m_Icon.AsPlane()) plane->SetTexture(nullptr);
    m_IconTexture.Destroy();
    cDelayedActivationScreen::Deactivated();
    if (auto* button = m_ComponentGroup ? dynamic_cast<cButtonSetButton*>(m_ComponentGroup->GetComponent(PromotionId)) : nullptr)
        if (cGUIQEPlaneNode* plane = button->m_Icon.AsPlane()) plane->SetTexture(nullptr);
    m_PromotionTexture.Destroy();
    m_Promotion = Qe::SharedPointer<cCrossPromotionBase>();
    WatchCatalogue(false);
}

// Counts game ends in the profile and asks for a rating at the 10th, 30th, 50th and 70th. The
// count stops at 255, so the cast to u8 can't wrap round to 0 and start the questions again. It is
// saved before the question is put.
void cSingleResultScreen::RunRateUs()
{
    const int counter = userProfile.rateUsCounter();
    if (counter >= 255) return;
    const int next = counter + 1;
    userProfile.setRateUsCounter(static_cast<u8>(next));
    userProfile.write();
    if (next != 10 && next != 30 && next != 50 && next != 70) return;
    const long long score = m_Process ? m_Process->GetScoreCounter().m_Score : 0;
    cRateUsPopupEvent popup(score, PreviousBest());
    popup.Trigger();
    PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(Qe::PureString("RATEUS"), 0, 1, 0));
    m_LastBox = box;
    box->AddFunction(Qe::PureString("MBOK"), 0,
                     cGUIMsgBoxProcess::Handler::create<cSingleResultScreen, &cSingleResultScreen::OnRateOK>(this), 0);
    // The first three questions can be put off; at 70, the last one, the second button refuses for
    // good.
    if (next < 70)
        box->AddFunction(Qe::PureString("LATER"), 1,
                         cGUIMsgBoxProcess::Handler::create<cSingleResultScreen, &cSingleResultScreen::OnRateLater>(this), 0);
    else
        box->AddFunction(Qe::PureString("NEVER"), 1,
                         cGUIMsgBoxProcess::Handler::create<cSingleResultScreen, &cSingleResultScreen::OnRateNever>(this), 0);
}

void cSingleResultScreen::OnRateOK(cGUIMsgBoxProcess*)
{
    rate();
    const long long score = m_Process ? m_Process->GetScoreCounter().m_Score : 0;
    cRateUsCompletedEvent done(score, PreviousBest());
    done.Trigger();
    // 100 lies beyond the last question at 70, so the count goes on from 101 and never meets one
    // again.
    userProfile.setRateUsCounter(100);
    userProfile.write();
}

// The count isn't touched, so a question put off at 10 returns when the count reaches 30.
void cSingleResultScreen::OnRateLater(cGUIMsgBoxProcess*)
{
    const long long score = m_Process ? m_Process->GetScoreCounter().m_Score : 0;
    cRateUsLaterEvent later(score, PreviousBest());
    later.Trigger();
}

// Nothing needs to be stored: this answer is offered only at 70, and no later count brings up the
// question.
void cSingleResultScreen::OnRateNever(cGUIMsgBoxProcess*)
{
    const long long score = m_Process ? m_Process->GetScoreCounter().m_Score : 0;
    cRateUsNeverEvent never(score, PreviousBest());
    never.Trigger();
}

// The reference to the finished process is dropped before the table starts again; from then on the
// score methods read 0. The restart itself happens only if OnResumeGame agrees.
void cSingleResultScreen::OnRestartTable()
{
    cPinballRestartTableEvent restart;
    restart.Trigger();
    m_Process = PlatformLib::RCOReference<cPinballFinishSingleGameProcess>();
    if (OnResumeGame()) RestartTable(true);
}

void cSingleResultScreen::OpenLeaderboards()
{
    // False means that the sign-in has still to be settled, and the delegate receives its result.
    // Either way OnLeaderboardSignIn opens the screen.
    if (!net.ForceSignInIfNeeded(
            Qe::Delegate<void(bool)>::create<cSingleResultScreen, &cSingleResultScreen::OnLeaderboardSignIn>(this)))
        return;
    OnLeaderboardSignIn(true);
}

void cSingleResultScreen::OnLeaderboardSignIn(bool success)
{
    if (!success) return;
    // Played here and not at the button press, so a failed sign-in makes no sound.
    gGUISFX.PlaySFX(gGUISFX.m_Press);
    if (m_Collection) m_Collection->NavForward(Qe::PureString("LBScreen"), 0, 0);
}

void cSingleResultScreen::SigninCB_Facebook(bool success)
{
    // The offer may have gone meanwhile (published, or a new game end).
    if (!success || m_PublishKind == -1 || !m_Collection) return;
    GUI::cGUIScreen* target = m_Collection->GetScreenByName(Qe::PureString("PublishToFBScreen"));
    auto* publish = target ? dynamic_cast<cPublishToFBScreen*>(target->GetHandler()) : nullptr;
    if (!publish) {
        log_results.write(Qe::WARNING, "no publish screen \"PublishToFBScreen\" beside the result screen");
        return;
    }
    // The story is handed over before the navigation, so the publishing screen has it when it
    // comes up.
    publish->SetStory(m_PublishKind, m_TableContextId, m_PublishScore,
                      cPublishToFBScreen::Published::create<cSingleResultScreen, &cSingleResultScreen::OnPublished>(this));
    m_Collection->NavForward(Qe::PureString("PublishToFBScreen"), 0, 0);
}

void cSingleResultScreen::OnComponentEvent(int event, int id)
{
    if (event != 0) return;
    switch (id) {
    case RestartId: OnRestartTable(); break;
    case LeaderboardsId: OpenLeaderboards(); break;
    case HomeId: ChangeToMainMenu(); break;
    // The promotion may have been released while its button still exists, hence the test.
    case PromotionId:
        if (m_Promotion) m_Promotion->OnClick();
        break;
    case FacebookId:
        if (m_PublishKind != -1) SigninCB_Facebook(true);
        break;
    default: break;
    }
}

// The main button has three uses in turn: while lines are pending it skips them, then the
// navigation layout may take the press, and only a press that nobody took restarts the table. A
// player hurrying through the scores therefore doesn't restart by the same press.
bool cSingleResultScreen::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (event.type != GUI::sButtonEventData::Pressed) return false;
    switch (event.button) {
    case 0:
        if (m_Queue.IsPending()) {
            gGUISFX.PlaySFX(gGUISFX.m_ScoreHit1);
            m_Queue.SkipEvents();
            return true;
        }
        if (m_NavigationLayout && m_NavigationLayout->OnButtonEvent(event)) return true;
        gGUISFX.PlaySFX(gGUISFX.m_Press);
        OnRestartTable();
        return true;
    case 1:
    case 12:
        gGUISFX.PlaySFX(gGUISFX.m_Press);
        ChangeToMainMenu();
        return true;
    case 2: OpenLeaderboards(); return true;
    case 3:
        // The press is used up even without an offer, so it isn't passed on.
        if (m_PublishKind == -1) return true;
        gGUISFX.PlaySFX(gGUISFX.m_Press);
        if (net.ForceSignInIfNeeded(
                Qe::Delegate<void(bool)>::create<cSingleResultScreen, &cSingleResultScreen::SigninCB_Facebook>(this)))
            SigninCB_Facebook(true);
        return true;
    default: return false;
    }
}

// Lets a touch skip the count-up. Kind 0 only records which touch began on this screen; the skip
// waits for that same touch to end, and only if nothing else has consumed the gesture.
void cSingleResultScreen::OnGestureEvent(GUI::sGestureData& gesture)
{
    if (gesture.kind == 0) {
        m_TouchId = gesture.touchId;
        return;
    }
    // A tap released, or a scroll ended, by the touch that went down here.
    if ((gesture.kind == 1 || gesture.kind == 9) && !(gesture.flags & GUI::sGestureData::FlagConsumed) &&
        gesture.touchId == m_TouchId && m_Queue.IsPending()) {
        gGUISFX.PlaySFX(gGUISFX.m_ScoreHit1);
        m_Queue.SkipEvents();
    }
}
