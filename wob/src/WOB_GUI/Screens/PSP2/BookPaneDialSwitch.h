#pragma once
// The book's page dials and its picture window. The plain dial slides the
// page panes as the strip moves and makes the centred page current; the
// model-animation dial scrubs a turning animation of its own instead and
// places the visible pages on its model's page spaces, coloured from the
// GUI colour list. Both play a page-turn sound at page changes. The image
// holder fades the old chapter picture out and the new one in.
#include "GUI/Components/DialSwitchBaseComponent.h"
#include "GUI/GUIQETexture.h"
#include "qe/Array.h"

class cBookScreen;

class cBookPaneDialSwitch : public cDialSwitchBaseComponent {
public:
    struct sOption {
        float centre = 0;
        float width = 0;
        s32 page = 0;
    };

    static tClassRTI<cBookPaneDialSwitch> s_ClassRTI;

    cBookPaneDialSwitch();
    cBookPaneDialSwitch(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                        const Qe::PureString& path, int id);

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnScrollStarted() override;
    void OnSwitchAnimStart() override {}
    void OnScrollFinished() override;
    void OnDialPositionChanged() override;
    void InitOptions() override;
    void DeactivateVisibleOptions(bool deactivated) override;
    void DeactivateVisibleOption(int visibleIndex) override;
    void SetupVisibleOption(sVisibleOption& option, float repeatOffset) override;
    void UpdateVisibleOption(const sVisibleOption& option, float offsetFromAreaCentre, float dialPosition) override;
    int GetOptionNum() const override { return m_Options.count; }
    sOptionInfo GetOptionInfo(int option) const override;

    void SetBook(cBookScreen* book) { m_Book = book; }
    // The page the next activation centres (-1: the first).
    void SetStartOption(int option) { m_StartOption = option; }
    float GetOptionWidth() const { return m_Options.count > 0 ? m_Options[0].width : 0.0f; }
    float GetSpeed() const { return m_Scroller.m_Velocity; }
    // The page of a visible option, -1 for an index out of range.
    int PageOf(int visibleIndex) const;

    cBookScreen* m_Book = nullptr;
    s32 m_StartOption = -1;
    Qe::DynamicArray<sOption> m_Options;
    bool m_ScrollStarted = false;

protected:
    void Configure();
    // The page-turn sound after a page change, when the dial's motion
    // qualifies (speed threshold 0: any).
    void PageTurned(float speedThreshold);
};

class cBookPaneQEADialSwitch : public cBookPaneDialSwitch {
public:
    static tClassRTI<cBookPaneQEADialSwitch> s_ClassRTI;

    cBookPaneQEADialSwitch();
    cBookPaneQEADialSwitch(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                           const Qe::PureString& path, int id);

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Activate() override;
    void SetupNodes() override;
    void OnScrollFinished() override;
    void UpdateVisibleOption(const sVisibleOption& option, float offsetFromAreaCentre, float dialPosition) override;

    // Colour material i takes colour-list entry (page + i) mod min(colours,
    // pages); nothing without colours or materials.
    void SetColors(int page);

    cGUIQEMovieNodeOwner m_DialAnim;
    Qe::DynamicArray<Qe::Fp::Space*> m_PageSpaces;
    Qe::DynamicArray<cGUIQEMovieNodeOwner> m_ColorMaterials;

protected:
    // The page's node on page space `i`, drawn behind the ones before it; a
    // page without a space of its own is hidden.
    void PlacePage(int page, int i);
};

class cBookImageHolder : public cBasicGUIComponent {
public:
    enum eImage : s32 { Idle = 0, FadingOut = 1, Loading = 2, FadingIn = 3 };
    static constexpr int MaxPath = 1024;

    static tClassRTI<cBookImageHolder> s_ClassRTI;

    cBookImageHolder() = default;
    cBookImageHolder(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                     const Qe::PureString& path, int id);
    ~cBookImageHolder() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void PostInitialize() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void SetupNodes() override;

    // Fades to folder + name; the picture already shown changes nothing.
    void ChangeTexture(Qe::PureString folder, Qe::PureString name);
    int GetImageState() const { return m_ImageState; }
    Qe::PureString GetPath() const { return Qe::PureString(m_Path, m_PathLength); }
    cGUIQETexture& GetShown() { return m_Shown; }

    cGUIQEMovieNodeOwner m_Window;
    cGUIQEMovieNodeOwner m_WindowAnim;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_Panel;
    cGUIQEMovieNodeOwner m_ViewPanel;
    s32 m_ImageState = Idle;
    cGUIQETexture m_Shown;
    cGUIQETexture m_Loading;
    s32 m_PathLength = 0;
    char m_Path[MaxPath] = {};

protected:
    void Play(cGUIQEMovieNodeOwner& anim, int clip);
    bool Playing(const cGUIQEMovieNodeOwner& anim) const;
};
