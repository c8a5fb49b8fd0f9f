#pragma once
// The book: a full screen of paged texts (help, rules, about) whose
// chapters and pages are found in a string table by a key scheme, turned
// with a dial switch (drag or flick), the arrow buttons, taps at the left
// and right edges or the pad, with a picture per chapter.
//
// Key scheme for a prefix P: chapters "P_01_HEAD", "P_02_HEAD", ... (the
// number has at least two digits), pages of chapter n "P_0n_1", "P_0n_2",
// ...; the chapter picture is "p_0n.qet" (the chapter key without "_HEAD",
// lower-cased, in the book's picture folder). The search stops at the first
// missing chapter key, and after chapter 256 at the latest; a chapter
// without its first page key has no pages.
//
// Configuration keys (beside the full-screen base's): "MoveWholePage"
// (false), "UseQEA" (false), "UseOrientationForImageName" (false),
// "Indicator", "IndicatorMinSize" (0.34), "ScrollBar", "DialSwitch"
// ("cBookPaneDialSwitch").
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUIModelAnimation.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "qe/Array.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

class StringTable;
class cBookImageHolder;
class cBookPaneDialSwitch;
class cDynamicTextComponent;
class cGUIScrollBar;
class cIndicatorInterface;
class cScrollableTextComponent;

// Text of a fixed capacity with its length.
template <int N>
struct tBookText {
    s32 length = 0;
    char text[N] = {};
    // Cut to the capacity.
    void Set(Qe::PureString value)
    {
        length = value.length() < N ? value.length() : N;
        for (int i = 0; i < length; ++i) text[i] = value.data()[i];
    }
    Qe::PureString Get() const { return Qe::PureString(text, length); }
};

struct BookInfo {
    static constexpr int MaxKey = 64;
    static constexpr int MaxFolder = 128;
    static constexpr int MaxChapters = 256;

    struct sPage {
        tBookText<MaxKey> chapterKey;
        tBookText<MaxKey> pageKey;
        tBookText<MaxKey> image;
    };

    // Finds the chapters and pages of `prefix` in `table` (none without a
    // table); right to left the page list is reversed. A prefix whose keys
    // would not fit gives no pages (logged).
    void Create(Qe::PureString folder, Qe::PureString titleKey, Qe::PureString prefix, const StringTable* table,
                int hAlign, int vAlign);
    int GetPageNum() const { return m_Pages.count; }

    tBookText<MaxFolder> m_ImageFolder;
    Qe::DynamicArray<sPage> m_Pages;
    s32 m_CurrentPage = -1;
    s16 m_HAlign = 0;
    s16 m_VAlign = 0;
    tBookText<MaxKey> m_TitleKey;
};

class cBookScreen : public cDelayedActivationScreen {
public:
    static tClassRTI<cBookScreen> s_ClassRTI;

    enum : int {
        HeaderId = 0,
        DialId = 1,
        IndicatorId = 2,
        ScrollBarId = 3,
        ImageHolderId = 4,
        LeftArrowId = 5,
        RightArrowId = 6,
        FirstDynamicId = 64,
    };
    static constexpr int Slots = 3;

    struct sBookPage {
        cScrollableTextComponent* text = nullptr;
        cGUIScrollBar* scrollBar = nullptr;
        cIndicatorInterface* indicator = nullptr;
        cGUIQEMovieNodeOwner header;
        cGUIQEMovieNodeOwner textNode;
        cGUIQEMovieNodeOwner page;
        cGUIQEMovieNodeOwner contentClip;
        cGUIBasicModelAnimation animation;
        bool used = false;
    };
    struct sActivePage {
        s32 page = -1;
        s32 slot = -1;
    };

    cBookScreen();
    ~cBookScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnPostInitialize() override;
    void Activate(int arg) override;
    void StartActivation() override;
    bool OnActivate(float dt) override;
    void OnUpdate(float dt) override;
    void Deactivate(int arg) override;
    bool OnDeactivate(float dt) override;
    void Deactivated() override;
    void OnComponentEvent(int event, int id) override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnGestureEvent(GUI::sGestureData& gesture) override;
    void OnOrientationChanged(int orientation) override;
    void SetupNodes() override;
    bool OnKeyEvent(GUI::sButtonEventData& event) override;
    void OnGainKeyboardFocus() override;
    void OnLoseKeyboardFocus() override {}
    void TriggerActivationEvent() override;
    // Shows the page's chapter picture.
    virtual void OnSetActivePage(int page);

    void SetInfo(Qe::PureString folder, Qe::PureString prefix, const StringTable* table, Qe::PureString titleKey,
                 int hAlign, int vAlign);
    const BookInfo& GetInfo() const { return m_Info; }
    BookInfo& GetInfo() { return m_Info; }

    // The dial's page operations.
    void ActivatePage(int page);
    void DeactivatePage(int page);
    void DeactivatePageByIndex(int activeIndex);
    void SeekPage(int page, float t);
    // False when the page is already current.
    bool SetActivePage(int page);
    void OnScrollFinished();
    // The slot showing the page, or -1.
    int FindSlot(int page) const;
    // The page's node, null while it is not shown.
    cGUIQEMovieNodeOwner* GetPageNode(int page);
    // The page's text clipped to its slot's clip area.
    void ClipPage(int page);
    // The text a page shows: its key's text; the last page of an "ABOUT"
    // book adds the version and user-id line.
    void ComposePageText(int page, Qe::Ucs2& out) const;
    void UnlinkScrollBar();

    int GetActivePageCount() const { return m_ActiveCount; }
    const sActivePage& GetActivePage(int i) const { return m_Active[i]; }
    const sBookPage& GetSlot(int i) const { return m_Pages[i]; }
    cBookPaneDialSwitch* GetDial() const { return m_Dial; }
    cBookImageHolder* GetImageHolder() const { return m_ImageHolder; }
    int GetOrientationNow();

    bool m_Scrolling = false;
    u8 m_Internal[2] = {};
    bool m_MoveWholePage = false;
    bool m_UseQEA = false;
    bool m_NoImageHolder = false;
    bool m_UseOrientationForImageName = false;
    s32 m_LastReportedPage = -1;
    cGUIQEMovieNodeOwner m_PanelArea;
    cGUIQEMovieNodeOwner m_LeftArea;
    cGUIQEMovieNodeOwner m_RightArea;
    cGUIQEMovieNodeOwner m_ClipArea;
    cGUIQEMovieNodeOwner m_Panel;
    cGUIQEMovieNodeOwner m_RootAnim;
    cGUIQEMovieNodeOwner m_Selection;
    cGUIQEMovieNodeOwner m_IndicatorAnim;
    Qe::String m_IndicatorClass;
    cIndicatorInterface* m_Indicator = nullptr;
    float m_IndicatorMinSize = 0.34f;
    cGUIScrollBar* m_ScrollBar = nullptr;
    Qe::String m_ScrollBarClass;
    Qe::String m_DialClass;
    cBookPaneDialSwitch* m_Dial = nullptr;
    BookInfo m_Info;
    sBookPage m_Pages[Slots];
    sActivePage m_Active[Slots];
    s32 m_ActiveCount = 0;
    Qe::DynamicArray<cGUIQEMovieNodeOwner> m_BGPages;
    GUI::tGUIFocusableKeyboardEventHandler<cBookScreen> m_BookKeys{this};
    GUI::cGUINavigationNode* m_FirstNode = nullptr;
    cDynamicTextComponent* m_Header = nullptr;
    cBookImageHolder* m_ImageHolder = nullptr;
    cButtonSetButton* m_LeftArrow = nullptr;
    cButtonSetButton* m_RightArrow = nullptr;

    // The keyboard handler's names for focus.
    void OnFocused() { OnGainKeyboardFocus(); }
    void OnFocusLost() { OnLoseKeyboardFocus(); }

protected:
    void CreatePages();
    void SetupPages();
    void InitPages();
    void ScrollSinglePage(int button);
    bool TurnPage(int button);
    int NextDynamicId() const;
};
