#pragma once
// The publish screen ("PublishToFBScreen"): the result screen hands it a
// story kind, the table, the score and a callback, then navigates to it.
// It builds the story from localised templates, shows a preview with the
// player's own message, lets the player edit the message on the on-screen
// keyboard (GUI button 3) and publishes the post (GUI button 0, "PUBLISH")
// through the publish process; "MBCANCEL" (GUI button 1) goes back. The
// callback is called at most once, after a successful publish.
//
// Story kinds: 0 "GENERAL_SCORE_POST01", 1 "BEST_SCORE_POST0n" (n 1-6),
// 2 "FRIENDS_FIRST_POST0n", 3 "VANTOR_HERO_POST0n" (without the table
// name), 4 "ALLTIME_POST0n" (n 1-3); any other kind is taken as 0. The
// variant is drawn evenly from its range.
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/Layers/GUIMsgBoxLayer.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "qe/Delegate.h"
#include "qe/Ucs2.h"

class cPinballFBPublishProcess;
class cPinballOSKDialogProcess;
class cPinballPrepareFBPublishProcess;
class cResultLabelComponent;

class cPublishToFBScreen : public cDelayedActivationScreen {
public:
    static tClassRTI<cPublishToFBScreen> s_ClassRTI;

    enum : int { Preparing = 1, Ready = 2, Editing = 3, Publishing = 4 };
    enum : int { MessageId = 0, StoryId = 1 };
    enum : int { PublishButton = 0, CancelButton = 1, EditButton = 3 };
    static constexpr int MaxMessage = 256;
    static constexpr int MaxPlayerName = 256;

    using Published = Qe::Delegate<void()>;

    cPublishToFBScreen();
    ~cPublishToFBScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void StartActivation() override;
    void OnUpdate(float dt) override;
    void Deactivate(int arg) override;
    bool OnDeactivate(float dt) override;
    void Deactivated() override;
    void OnComponentEvent(int, int) override {}
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void SetupNodes() override;

    void CreateStoryText();
    void SetupPreview();
    void OnClicked(int buttonId);

    // What the caller sets before each navigation to the screen.
    void SetStory(int kind, int contextId, long long score, Published published);

    int GetState() const { return m_State; }
    int GetKind() const { return m_Kind; }
    const Qe::Ucs2& GetMessage() const { return m_Message; }
    const Qe::Ucs2& GetStory() const { return m_Story; }
    const Qe::Ucs2& GetPublishedStory() const { return m_PublishedStory; }
    const Qe::Ucs2& GetPlayerName() const { return m_PlayerName; }
    bool IsPrepared() const { return m_Prepared; }
    bool HasCallback() const { return static_cast<bool>(m_Published); }
    cResultLabelComponent* GetLabel(int id) const;
    const cGUIMsgBoxButton& GetButton(int index) const { return m_Buttons[index]; }
    cPinballOSKDialogProcess* GetKeyboard() const { return m_Keyboard.Get(); }
    // The variant the last story used (0: the kind has none).
    int GetVariant() const { return m_Variant; }

private:
    void SetPlayerName(const Qe::PureUcs2& name);
    void TakeOnlineName();

    Qe::Ucs2 m_Message;
    Qe::Ucs2 m_Story;
    Qe::Ucs2 m_PublishedStory;
    bool m_Prepared = false;
    Qe::Ucs2 m_PlayerName;
    s32 m_State = Ready;
    cGUIMsgBoxButton m_Buttons[3];
    tSimpleGUITouchButtonTarget<cPublishToFBScreen> m_TouchTarget{this};
    PlatformLib::RCOReference<cPinballPrepareFBPublishProcess> m_Prepare;
    PlatformLib::RCOReference<cPinballOSKDialogProcess> m_Keyboard;
    PlatformLib::RCOReference<cPinballFBPublishProcess> m_Publish;
    cGUIQEMovieNodeOwner m_Anim;
    s32 m_Kind = 0;
    s32 m_ContextId = -1;
    long long m_Score = 0;
    Published m_Published;
    s32 m_Variant = 0;
};
