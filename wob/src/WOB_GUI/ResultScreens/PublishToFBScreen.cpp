/*
 * Turns a score into a short story text, previews it and publishes it together with an optional
 * message from the player. The caller supplies the score and a completion callback through
 * SetStory before activation. StartActivation then either builds the story at once or starts a
 * preparation process, and OnUpdate polls whichever process the current state waits for. Button
 * presses start the keyboard and publish processes, and only in the Ready state, so one runs at a
 * time. An orientation change passes through the same activation and deactivation calls but keeps
 * the message, story, state and callback.
 */
#include "WOB_GUI/ResultScreens/PublishToFBScreen.h"

#include "Catalogue/PTSHandler.h"
#include "GUI/GUIScreen.h"
#include "GUI/GUIScreenCollection.h"
#include "GUI/GUITouchInputHandler.h"
#include "Process/Online/OSKDialogProcess.h"
#include "Process/Online/SignInProcesses.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/ResultScreens/ResultEventHandler.h"
#include "WOB_GUI/ResultScreens/ResultScreenHelpers.h"
#include "qe/Random.h"
#include "shell/Net.h"
#include "shell/ScoreText.h"
#include "tablelist/TableList.h"

#include <limits>

tClassRTI<cPublishToFBScreen> cPublishToFBScreen::s_ClassRTI("cPublishToFBScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cDelayedActivationScreen>();
});

namespace {

struct sButtonSpec {
    const char* node;
    int id;
    const char* key;
};
// The order must match m_Buttons: SetupNodes and StartActivation use one index for both arrays,
// and StartActivation shows or hides buttons by that index.
constexpr sButtonSpec Buttons[3] = {
    {"Root.Panel.Button00", cPublishToFBScreen::PublishButton, "PUBLISH"},
    {"Root.Panel.Button01", cPublishToFBScreen::EditButton, "EDIT_TEXT_MSG"},
    {"Root.Panel.Button02", cPublishToFBScreen::CancelButton, "MBCANCEL"},
};

struct sStoryKind {
    const char* key;
    int variants;  // 0: the key has no "%n"
};
// Indexed by m_Kind, so the range check in CreateStoryText must follow any change in length.
// Position 3 also matters there, as its text is formatted without a table name.
constexpr sStoryKind Kinds[5] = {
    {"GENERAL_SCORE_POST01", 0}, {"BEST_SCORE_POST0%n", 6}, {"FRIENDS_FIRST_POST0%n", 3},
    {"VANTOR_HERO_POST0%n", 3},  {"ALLTIME_POST0%n", 3},
};

// Finished alone also covers a process that ended with an error, so both conditions are tested.
bool Succeeded(const PlatformLib::Process& process)
{
    return process.GetState() == PlatformLib::eProcessState::Finished && !process.HasError();
}

// Shortens a text to at most `max` units; a text of exactly `max` units keeps its full length.
Qe::PureUcs2 Cut(const Qe::PureUcs2& text, int max) { return Qe::PureUcs2(text.data(), text.length() > max ? max : text.length()); }

} // namespace

cPublishToFBScreen::cPublishToFBScreen() = default;

cPublishToFBScreen::~cPublishToFBScreen() = default;

void cPublishToFBScreen::OnInitialize(Qe::LoadRepository&)
{
    if (!m_Screen || !m_ComponentGroup) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    new cResultLabelComponent(m_ComponentGroup, movie, Qe::PureString("Root.Panel.MsgText"), MessageId);
    new cResultLabelComponent(m_ComponentGroup, movie, Qe::PureString("Root.Panel.StoryText"), StoryId);
    m_Screen->AutoRegisterTouchableComponents(true);
    SetupNodes();
    for (cGUIMsgBoxButton& button : m_Buttons) {
        button.SetTarget(&m_TouchTarget);
        if (m_TouchHandler) m_TouchHandler->AddEventHandler(&button);
    }
    // A fresh initialization makes the next activation run the preparation again.
    m_Prepared = false;
}

void cPublishToFBScreen::SetupNodes()
{
    if (!m_Screen) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Screen->GetMovie();
    for (int i = 0; i < 3; ++i) m_Buttons[i].Initialize(movie, Qe::PureString(Buttons[i].node));
    m_Anim.Set(movie, Qe::PureString("Root.Anim"));
}

cResultLabelComponent* cPublishToFBScreen::GetLabel(int id) const
{
    if (!m_ComponentGroup) return nullptr;
    return dynamic_cast<cResultLabelComponent*>(m_ComponentGroup->GetComponent(id));
}

// Only stores the values. The story is built from them during activation or once preparation ends,
// so call this first.
void cPublishToFBScreen::SetStory(int kind, int contextId, long long score, Published published)
{
    m_Kind = kind;
    m_ContextId = contextId;
    m_Score = score;
    m_Published = published;
}

void cPublishToFBScreen::SetPlayerName(const Qe::PureUcs2& name) { m_PlayerName = Cut(name, MaxPlayerName); }

void cPublishToFBScreen::TakeOnlineName() { SetPlayerName(net.GetUserOnlineName()); }

void cPublishToFBScreen::StartActivation()
{
    ActivateButtonLayer();
    // On an orientation pass the typed message, the story and any running process carry on; only
    // the buttons, preview and animation below are set again.
    if (m_LastArg != OrientationPass) {
        m_Message.clear();
        if (m_Prepared) {
            // The name has to be known before CreateStoryText, which formats it into the story.
            if (m_PlayerName.length() == 0) TakeOnlineName();
            CreateStoryText();
            m_State = Ready;
        } else {
            TakeOnlineName();
            m_Prepare = cPinballPrepareFBPublishProcess::Create();
            m_State = Preparing;
        }
    }
    for (int i = 0; i < 3; ++i) m_Buttons[i].Set(Buttons[i].id, 0, nullptr, Qe::PureString(Buttons[i].key), i, 3);
    m_Buttons[0].Show();
    m_Buttons[1].Hide();
    m_Buttons[2].Show();
    SetupPreview();
    ResultPlayClip(m_Anim, 0);
}

// Builds two versions of one text: m_Story for the preview, with the player's name, and
// m_PublishedStory for the post, with the configured actor's name if there is one.
void cPublishToFBScreen::CreateStoryText()
{
    u16 digits[40];
    Qe::StaticUcs2 score(digits, 40);
    getScoreString(m_Score, score, std::numeric_limits<long long>::max());

    Qe::PureUcs2 table;
    // Without a context (-1), or with one that the table list does not know, the table name stays
    // empty.
    const int index = m_ContextId == -1 ? -1 : findTableInfoByContextId(m_ContextId);
    if (index >= 0) table = tableInfo[index].name;

    Qe::Ucs2 actor;
    const Qe::String& configured = gPTSHandler.m_FacebookActor;
    // A configured actor that cannot be converted is cleared, so the post falls back to the
    // player's name.
    if (!configured.isEmpty() && !actor.set(configured.data(), configured.length())) actor.clear();
    const Qe::PureUcs2 postName = actor.length() > 0 ? Qe::PureUcs2(actor) : Qe::PureUcs2(m_PlayerName);

    // An unknown kind becomes 0, the general text, and the member itself is changed.
    if (m_Kind < 0 || m_Kind > 4) m_Kind = 0;
    const sStoryKind& kind = Kinds[m_Kind];
    Qe::EmbeddedString<64> key;
    m_Variant = 0;
    if (kind.variants > 0) {
        // Every variant as likely as the others.
        m_Variant = 1 + static_cast<int>(Qe::fastRandom.getU32(static_cast<u32>(kind.variants - 1)));
        // Variants count from 1: for kind 1 a draw of 0 gives variant 1 and the key
        // BEST_SCORE_POST01.
        key.format(Qe::PureString(kind.key), m_Variant);
    } else {
        key = Qe::PureString(kind.key);
    }
    const Qe::PureUcs2 text = WOBMenuText(key.view());
    const Qe::PureUcs2 player = m_PlayerName;
    const Qe::PureUcs2 scoreText = score;
    if (m_Kind == 3) {
        m_Story.format(text, player, scoreText);
        m_PublishedStory.format(text, postName, scoreText);
    } else {
        m_Story.format(text, player, scoreText, table);
        m_PublishedStory.format(text, postName, scoreText, table);
    }
}

void cPublishToFBScreen::SetupPreview()
{
    // The prompt only stands in on screen for an empty message. It is not stored in m_Message, so
    // it is never published.
    if (cResultLabelComponent* message = GetLabel(MessageId))
        message->Show(m_Message.length() > 0 ? Qe::PureUcs2(m_Message) : WOBMenuText(Qe::PureString("EDIT_TEXT_MSG")), false);
    if (cResultLabelComponent* story = GetLabel(StoryId)) story->Show(m_Story, false);
}

void cPublishToFBScreen::OnUpdate(float)
{
    switch (m_State) {
    case Preparing:
        // With no process to wait for, the screen goes on without preparation. m_Prepared stays
        // false, so the next activation tries again.
        if (m_Prepare.IsNull()) {
            if (m_PlayerName.length() == 0) TakeOnlineName();
            CreateStoryText();
            SetupPreview();
            m_State = Ready;
        } else if (m_Prepare->GetState() == PlatformLib::eProcessState::Finished) {
            if (!m_Prepare->HasError()) {
                // The preparation names no player on this platform: the
                // signed-in name stands.
                TakeOnlineName();
                // Later activations now skip the preparation and go straight to Ready.
                m_Prepared = true;
                m_Prepare = PlatformLib::RCOReference<cPinballPrepareFBPublishProcess>();
                m_State = Ready;
                CreateStoryText();
                SetupPreview();
            } else if (m_Collection) {
                m_Prepare = PlatformLib::RCOReference<cPinballPrepareFBPublishProcess>();
                m_Collection->NavBack(1, 0, 0);
            }
        }
        break;
    case Editing:
        if (m_Keyboard.IsNull()) {
            m_State = Ready;
        } else if (m_Keyboard->GetState() == PlatformLib::eProcessState::Finished) {
            // A keyboard that ended with an error leaves the earlier message as it was.
            if (Succeeded(*m_Keyboard)) {
                m_Message = Cut(m_Keyboard->GetText(), MaxMessage);
                SetupPreview();
            }
            m_State = Ready;
            m_Keyboard = PlatformLib::RCOReference<cPinballOSKDialogProcess>();
        }
        break;
    case Publishing:
        if (m_Publish.IsNull()) {
            m_State = Ready;
        } else if (m_Publish->GetState() == PlatformLib::eProcessState::Finished) {
            // The result is read before the reference to the process is given up on the next line.
            const bool ok = !m_Publish->HasError();
            m_Publish = PlatformLib::RCOReference<cPinballFBPublishProcess>();
            if (ok) {
                // The callback runs only after a successful publish, and before the screen
                // navigates back.
                if (m_Published) m_Published();
                if (m_Collection) m_Collection->NavBack(1, 0, 0);
            } else {
                // After a failure the message and story are kept, so the player can press publish
                // again.
                m_State = Ready;
            }
        }
        break;
    default: break;
    }
}

void cPublishToFBScreen::OnClicked(int buttonId)
{
    // While a process is pending every button is ignored, cancel included.
    if (m_State != Ready) return;
    switch (buttonId) {
    case EditButton:
        gGUISFX.PlaySFX(gGUISFX.m_Press);
        m_State = Editing;
        m_Keyboard = cPinballOSKDialogProcess::Create(m_Message);
        break;
    case PublishButton:
        m_State = Publishing;
        // Sends the version with the actor's name, not the previewed m_Story.
        m_Publish = cPinballFBPublishProcess::Create(m_Message, m_PublishedStory, m_ContextId, m_Score);
        gGUISFX.PlaySFX(gGUISFX.m_Press);
        break;
    case CancelButton: OnDefaultBack(); break;
    default: break;
    }
}

bool cPublishToFBScreen::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (event.type != GUI::sButtonEventData::Pressed) return false;
    for (const sButtonSpec& button : Buttons)
        if (event.button == button.id) {
            OnClicked(button.id);
            // The press counts as handled even when OnClicked ignored it because of the state.
            return true;
        }
    return false;
}

void cPublishToFBScreen::Deactivate(int arg)
{
    cDelayedActivationScreen::Deactivate(arg);
    ResultPlayClip(m_Anim, 1);
}

// True once the clip started by Deactivate has stopped, or when there is no animation node to wait
// for.
bool cPublishToFBScreen::OnDeactivate(float) { return !m_Anim.IsValid() || !ResultPlaying(m_Anim); }

void cPublishToFBScreen::Deactivated()
{
    // The callback lasts for one visit, so SetStory must supply it again before the next; an
    // orientation pass keeps it.
    if (m_LastArg != OrientationPass) m_Published = Published();
    cDelayedActivationScreen::Deactivated();
}
