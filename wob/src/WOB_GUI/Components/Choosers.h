#pragma once
// Choosers: a menu line with a name and one of several options, stepped by
// the pad's left and right buttons, by its own previous and next touch
// buttons or by the wheel. The option cross-fades on every change. Forms:
// the option as text beside the name, as a text or a picture, and stacked
// under the name; and the tile-style scrolling text switch.
//
// Component events: 1 focus gained, 4 selection changed (only while active
// and past the intro).
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/DialSwitchBaseComponent.h"
#include "GUI/GUIQETexture.h"
#include "GUI/GUITouchButton.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "qe/Array.h"
#include "qe/Delegate.h"

#include <memory>

class cGUIChooserBase;
class cGUIQETextNode;

// Passes the clicks of a chooser's touch buttons on to it.
template <class Owner>
class tSimpleGUITouchButtonTarget : public GUI::cGUIBasicTouchButton::cGUITouchButtonTarget {
public:
    explicit tSimpleGUITouchButtonTarget(Owner* owner) : m_Owner(owner) {}
    void OnClick(int id) override { m_Owner->OnClicked(id); }
    bool IsEnabled() const override { return true; }
    void OnTouchOver(int, int) override {}
    void OnTouchLeave(int, int) override {}

    Owner* m_Owner;
};

class cGUIChooserBase : public tBasicNavComponent<tBasicTouchNode<cBasicNavComponent, false> > {
public:
    static constexpr int MaxText = 64;
    enum eState : s32 { Waiting = 0, Intro = 1, Idle = 2, FadeOut = 3, FadeIn = 4, Outro = 5 };

    // Given the current index, the step (+1, -1 or a wheel count) and the
    // chooser, answers the new index before wrapping.
    using tSelectionDelegate = Qe::Delegate<int(int, int, cGUIChooserBase*)>;

    struct sDescriptor {
        s32 nextButton = 5;
        s32 prevButton = 6;
        tSelectionDelegate selection;
        bool confirmDoesNotStep = false;
    };

    struct sOption {
        u16 text[MaxText] = {};
        s32 length = 0;
        s32 stringIndex = -1;  // -1: the text is no string-table key
        s32 data = 0;
        Qe::PureUcs2 Text() const { return Qe::PureUcs2(text, length); }
    };

    static tAbstractClassRTI<cGUIChooserBase> s_ClassRTI;

    cGUIChooserBase();
    cGUIChooserBase(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                    const Qe::PureString& path, const sDescriptor& descriptor, int id, float delay);
    ~cGUIChooserBase() override;
    cGUIChooserBase(const cGUIChooserBase&) = delete;
    cGUIChooserBase& operator=(const cGUIChooserBase&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void SetupNodes() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void Disable() override;
    void Enable() override;
    Qe::PureUcs2 GetTooltip() override;
    Qe::PureString GetDMDClip() const override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGesture(GUI::sGestureData& gesture) override;
    bool CheckTouch(const GUI::sTouchEventData& event) const override;

    virtual void OnFocusChange();
    virtual void SetOption() = 0;
    virtual void SetOptionAlpha(float alpha) = 0;
    virtual void SetOptionPos() = 0;

    void AddOption(const Qe::PureString& key, int data);
    // The option's text: a string-table key's text, else the text itself.
    Qe::PureUcs2 GetOptionName(int option) const;
    void SetSelected(int index);
    void SetSelectedByData(int data);
    int GetSelected() const { return m_Selected; }
    int GetOptionCount() const { return m_Options.count; }
    const sOption& GetOption(int i) const { return m_Options[i]; }
    // A click of a touch button (its id is a descriptor button id).
    void OnClicked(int id);
    Qe::PureUcs2 GetNameText() const;
    void SetupNameText();
    int GetChooserState() const { return m_ChooserState; }
    float GetOptionAlphaNow() const { return m_OptionAlpha; }
    GUI::cGUIAnimatedTouchButton* GetPrevButton() const { return m_PrevButton.get(); }
    GUI::cGUIAnimatedTouchButton* GetNextButton() const { return m_NextButton.get(); }
    const cGUIQEMovieNodeOwner& GetAutoNavArea() const { return m_Name; }

    s32 m_ChooserState = Idle;
    s32 m_NextId = 5;
    s32 m_PrevId = 6;
    s32 m_AltNextId = 0;
    float m_OptionAlpha = 1.0f;
    float m_TargetAlpha = 1.0f;
    float m_DelayCounter = 0;
    float m_Delay = 0;
    tSelectionDelegate m_Selection;
    Qe::DynamicArray<sOption> m_Options;
    s32 m_Selected = -1;
    cGUIQEMovieNodeOwner m_Name;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_Btn;
    cGUIQEMovieNodeOwner m_Data;
    tSimpleGUITouchButtonTarget<cGUIChooserBase> m_ButtonTarget;
    std::unique_ptr<GUI::cGUIAnimatedTouchButton> m_PrevButton;
    std::unique_ptr<GUI::cGUIAnimatedTouchButton> m_NextButton;
    tWOBAutoNavInterface<cGUIChooserBase> m_AutoNav;
    Qe::String m_NameKey;     // empty: the "Name" node's own text key
    Qe::String m_TooltipKey;  // empty: none

protected:
    // A required node below the chooser's; a miss is logged once.
    bool RequireNode(cGUIQEMovieNodeOwner& handle, const char* name);
    void OptionalNode(cGUIQEMovieNodeOwner& handle, const char* name);
    // Steps through the delegate when one is set.
    void Step(int step);
    void PlayClip(const char* name);
    bool AnimPlaying() const;
    void ShowSelf(bool shown);
    // The name's text alpha and colour.
    void SetNameAlpha(float alpha);

    bool m_Bound = false;
    bool m_Refused = false;
};

// The option as localised text beside the name.
class cGUIChooser : public cGUIChooserBase {
public:
    static tClassRTI<cGUIChooser> s_ClassRTI;
    using cGUIChooserBase::cGUIChooserBase;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void OnFocusChange() override;
    void SetOption() override;
    void SetOptionAlpha(float alpha) override;
    void SetOptionPos() override;

    cGUIQEMovieNodeOwner m_Option;
    // Where the last layout put the name's and the option's left edges
    // (movie units from the area's centre).
    float m_NameX = 0;
    float m_OptionX = 0;

protected:
    // The name laid out at its node's size and both texts measured.
    struct sPair {
        cGUIQETextNode* nameNode = nullptr;
        Qe::PureUcs2 name;
        float width = 0, height = 0;  // the "Name" rectangle
        float nameWidth = 0, nameHeight = 0;
        float optionWidth = 0, optionHeight = 0;
    };
    // False without a shown "Name" text.
    bool MeasurePair(sPair& pair);
    // Puts the texts' left edges at the two positions.
    void PlaceTexts();
};

// The option as a picture (a ".qet" option text) or as raw text.
class cGUITextureChooser : public cGUIChooser {
public:
    static tClassRTI<cGUITextureChooser> s_ClassRTI;
    using cGUIChooser::cGUIChooser;
    ~cGUITextureChooser() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnFocusChange() override { cGUIChooserBase::OnFocusChange(); }
    void SetOption() override;
    void SetOptionAlpha(float alpha) override;
    void SetOptionPos() override;

    cGUIQETexture m_Texture;
    bool m_ShowsText = true;
    // The picture's centre after the last layout.
    float m_PictureX = 0;
};

// The raw option text stacked under the name.
class cMETROChooser : public cGUIChooser {
public:
    static tClassRTI<cMETROChooser> s_ClassRTI;
    using cGUIChooser::cGUIChooser;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnFocusChange() override { cGUIChooserBase::OnFocusChange(); }
    void SetOption() override;
    void SetOptionPos() override;

    float m_OptionY = 0;
};

// A horizontal strip of text options that scrolls; the option over the
// reference point is drawn at full alpha, the others at half. A tap on a
// visible option scrolls to it.
class cMETROTextSwitch : public cLinearSwitchBaseComponent {
public:
    struct sOption {
        Qe::String text;  // a string-table key or raw text
        s32 data = 0;
        float centre = 0;
        float width = 0;
    };

    static tClassRTI<cMETROTextSwitch> s_ClassRTI;
    using cLinearSwitchBaseComponent::cLinearSwitchBaseComponent;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Activate() override;
    void Deactivated() override;
    void OnGesture(GUI::sGestureData& gesture) override;
    int GetReferenceOptionIndex() const override { return m_Reference; }
    int GetUserData(int option) const override;

    void InitOptions() override;
    void DeactivateVisibleOptions(bool deactivated) override;
    void DeactivateVisibleOption(int visibleIndex) override;
    void SetupVisibleOption(sVisibleOption& option, float repeatOffset) override;
    void UpdateVisibleOption(const sVisibleOption& option, float offsetFromAreaCentre, float dialPosition) override;
    int GetOptionNum() const override { return m_Options.count; }
    sOptionInfo GetOptionInfo(int option) const override;

    void AddOption(const Qe::PureString& text, int data);
    // Scrolls to the option unless a scroll runs.
    void GoToIndex(int option);
    // The alpha the last update gave an option, -1 while it is not visible.
    float GetOptionAlpha(int option) const;

    Qe::DynamicArray<sOption> m_Options;
    Qe::DynamicArray<float> m_Alphas;
    cGUIQEMovieNodeOwner m_Sample;
    s32 m_StartIndex = -1;
    s32 m_Reference = -1;
    bool m_Mirrored = false;
};
