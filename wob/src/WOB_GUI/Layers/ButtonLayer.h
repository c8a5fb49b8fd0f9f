#pragma once
// The row of shortcut hints (an icon and a caption each, such as confirm
// and back) for the screen now active: the layer lays up to four buttons
// out in a row, draws a stretchable background behind them, animates in and
// out, rebuilds the row only when the set really changes, and reports a tap
// on a button to the set's function with the entry's id.
#include "GUI/GUIComponent.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQETexture.h"
#include "GUI/GUITouchInputHandler.h"
#include "GUI/Layout/GUILayout.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"
#include "qe/Delegate.h"
#include "qe/SharedPointer.h"

class cGUIShortcutButton;
class cGUIAreaLayoutComponent;

namespace Qe::Fp {
class Scene;
}

class cButtonLayer : public cWOBGUILayer {
public:
    static constexpr int MaxEntries = 4;
    static constexpr int IconCount = 8;
    static constexpr int MaxCaption = 64;
    static constexpr int AreaComponentId = 128;

    enum eState : s32 {
        Hidden = 0,
        AskedToShow = 1,
        PlayingIn = 2,
        Shown = 3,
        ButtonsChanged = 4,
        ShownWithoutMovie = 5,
        HidingWithoutMovie = 6,
        PlayingOut = 7,
    };

    // What a screen shows: up to four entries and the function that hears
    // of taps (component event, entry id).
    class cButtonSet {
    public:
        struct sEntry {
            s8 id = 0;          // icon 0 to 7, also what the function receives
            u8 touchable = 0;   // the button reacts to touch
            u8 noIcon = 0;      // the caption alone
            s32 captionLength = 0;
            char caption[MaxCaption] = {};
        };

        // Appends an entry; false (logged) when the set is full or the id is
        // outside 0 to 7. A longer caption key is cut to 64 characters.
        bool Add(int id, const Qe::PureString& captionKey, bool touchable, bool noIcon = false);
        void Clear() { m_Count = 0; }
        // Entries in use, within 0 to 4 whatever was written.
        int Count() const { return m_Count < 0 ? 0 : (m_Count > MaxEntries ? MaxEntries : m_Count); }
        Qe::PureString Caption(int i) const;

        sEntry m_Entries[MaxEntries];
        s32 m_Count = 0;
        Qe::Delegate<void(int, int)> m_Function;
    };

    static GUI::tGUILayerClassRTI<cButtonLayer> s_ClassRTI;

    cButtonLayer();
    ~cButtonLayer() override;
    cButtonLayer(const cButtonLayer&) = delete;
    cButtonLayer& operator=(const cButtonLayer&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // Reads "Buttons": blocks of Button (0 to 7), Texture and Size.
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void Upload(Qe::UploadRepository& repository) override;
    void PostInitialize() override;
    void Process(float dt) override;
    bool IsActive() const override { return m_LayerState != Hidden; }
    bool HandleInput() const override { return true; }
    // Pad buttons pass through.
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGestureEvent(GUI::sGestureData& gesture) override;
    void PrepareForOrientationChange() override;
    bool IsReadyForOrientationChange() const override;
    void BeReadyForOrientationChangeNow() override;
    void ChangeOrientation(int orientation) override;
    void SetOwner(cWOBMenuObject*) override {}

    void Activate(unsigned flags);
    void Deactivate(unsigned flags);
    // The set (not owned) becomes current; while showing, a set that differs
    // from the one shown rebuilds the row, an identical one changes nothing.
    void ChangeButtons(cButtonSet& set, cGUIQEMovieNodeOwner* area);
    void OnComponentEvent(int event, int component);

    // The scene the movies show in: the GUI parameter holder's unless one
    // is given before Initialize.
    void SetScene(Qe::Fp::Scene* scene) { m_Scene = scene; }
    int GetLayerState() const { return m_LayerState; }
    cButtonSet* GetButtonSet() const { return m_Set; }
    cGUIShortcutButton* GetButton(int i) const { return m_Buttons[i]; }
    cGUIQEMovie* GetMovie() const { return m_Movie.get(); }
    cGUIQETexture& GetIcon(int id) { return m_Textures[id]; }
    float GetIconSize(int id) const { return m_Sizes[id]; }
    GUI::cGUILayoutLinear& GetRowLayout() { return *m_Row; }

    void SetLandscapeMovieName(Qe::PureString name);
    void SetPortraitMovieName(Qe::PureString name);
    void SetMovieName(Qe::PureString name);
    Qe::PureString GetLandscapeMovieName() const;
    Qe::PureString GetPortraitMovieName() const;
    Qe::PureString GetMovieName() const;

    bool m_SupportOrientation = false;
    bool m_UseDynamicArea = false;
    s8 m_Padding = 15;

    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_Background;
    cGUIQEMovieNodeOwner m_Area;

private:
    struct sShown {
        s8 id = 0;
        s32 captionLength = 0;
        char caption[MaxCaption] = {};
    };

    void SetupButtons();
    void SetupNodes();
    void OnOrientationChanged();
    bool SameAsShown(const cButtonSet& set) const;
    bool PlayAnim(const char* clip);
    bool AnimDone() const;
    void ShowMovie();
    void HideMovie();
    Qe::SharedPointer<cGUIQEMovie> WantedMovie(int orientation) const;

    Qe::SharedPointer<cGUIQEMovie> m_LandscapeMovie;
    Qe::SharedPointer<cGUIQEMovie> m_PortraitMovie;
    Qe::SharedPointer<cGUIQEMovie> m_ConfiguredMovie;
    Qe::SharedPointer<cGUIQEMovie> m_Movie;
    Qe::Fp::Scene* m_Scene = nullptr;
    GUI::cGUIComponentGroup m_Group;
    GUI::cGUITouchHandler m_TouchHandler;
    cGUIQETexture m_Textures[IconCount];
    float m_Sizes[IconCount] = {};
    cButtonSet* m_Set = nullptr;
    cGUIShortcutButton* m_Buttons[MaxEntries] = {};
    cGUIAreaLayoutComponent* m_AreaComponent = nullptr;
    GUI::cGUILayoutLinear* m_Row = nullptr;
    int m_Orientation = 0;
    sShown m_Shown[MaxEntries];
    int m_ShownCount = 0;
    bool m_KeepSet = false;
    s32 m_LayerState = Hidden;
};
