#pragma once
// The table's operator menu (logic type "OperatorMenu"): the root of the
// menu tree. The table opens it (TSTable::OpenOperatorMenu, then Activate)
// and, while it runs, calls Process every logic step in place of the
// controller queue: the step turns this frame's presses into one action on
// the focused element, counts ticks and has the focused element draw on the
// table's dot matrix. The menu stops through its slot "end".
#include "CTessel/RGX/OperatorMenu/GUIParent.h"

class SampleBase;
class SettingsHandler;
class TSFont;
class TSTable;

class OperatorMenu : public GUIParent {
public:
    static constexpr u32 kLeftBits = 0xC0;   // left or up
    static constexpr u32 kRightBits = 0x30;  // down or right
    static constexpr f32 kStickEdge = 0.9f;
    static constexpr int kTicksPerSecond = 60;
    static constexpr int kBlinkTicks = 22;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Finds the settings handler and builds the tree ("Childs").
    void Initialize() override;
    // Left the top of the tree: "needAnExit"; the focus stays.
    void FocusBack(GUIParent* child) override;

    // Starts on the table that owns the menu: the first child takes focus.
    // A menu without children is reported and ends at once, as "end" does.
    void Activate();
    // One step while running; true while the menu still runs.
    bool Process(float dt);
    void SetForceFactory() { m_ForceFactory = true; }
    // Every adjustable setting at its factory value (true without any); a
    // free setting always counts as factory.
    bool IsFactorySettings() const;
    // Every operator setting back to its factory value (the menus' choice).
    void SetFactorySettings();
    // Clears the audit counters.
    void ResetBookings();

    // Running: it refers to its table.
    bool IsActive() const { return m_Table != nullptr; }
    // Stops without resetting the table (the table's own restart).
    void Close() { m_Table = nullptr; }
    // The slot "end": no focus, the table reset, not running.
    void SlotHandlerend(const s64& = 0);

    void SetIdleCount(const s64& v) { m_IdleCount = v; }
    s64 GetIdleCount() const { return m_IdleCount; }
    void Setfont(TSFont* const& v) { m_Font = v; }
    TSFont* Getfont() const { return m_Font; }
    void Setsnd_enter(SampleBase* const& v) { m_SndEnter = v; }
    SampleBase* Getsnd_enter() const { return m_SndEnter; }
    void Setsnd_back(SampleBase* const& v) { m_SndBack = v; }
    SampleBase* Getsnd_back() const { return m_SndBack; }
    void Setsnd_nav_left(SampleBase* const& v) { m_SndNavLeft = v; }
    SampleBase* Getsnd_nav_left() const { return m_SndNavLeft; }
    void Setsnd_nav_right(SampleBase* const& v) { m_SndNavRight = v; }
    SampleBase* Getsnd_nav_right() const { return m_SndNavRight; }
    void Setsnd_failed(SampleBase* const& v) { m_SndFailed = v; }
    SampleBase* Getsnd_failed() const { return m_SndFailed; }
    // Played by a setting that stores a new choice.
    void Setsnd_save(SampleBase* const& v) { m_SndSave = v; }
    SampleBase* Getsnd_save() const { return m_SndSave; }

    static unsigned SignalneedAnExitIndex;

    s64 m_IdleCount = 240;
    TSFont* m_Font = nullptr;
    SampleBase* m_SndEnter = nullptr;
    SampleBase* m_SndBack = nullptr;
    SampleBase* m_SndNavLeft = nullptr;
    SampleBase* m_SndNavRight = nullptr;
    SampleBase* m_SndFailed = nullptr;
    SampleBase* m_SndSave = nullptr;
    GUIParent* m_FocusedElement = nullptr;
    bool m_ForceFactory = false;
    s32 m_Ticks = 0;
    u32 m_EnterMask = 0x1;
    u32 m_BackMask = 0x2;
    TSTable* m_Table = nullptr;
    SettingsHandler* m_SettingsHandler = nullptr;
    f32 m_TickTime = 0.0f;

private:
    enum Action { kNone, kEnter, kLeft, kRight, kBack };
    Action chooseAction() const;
    void addTicks(float dt);
    static void play(SampleBase* sound);

    void OnDMD_OperatorMenuMode(const bool& on);
    void SlotHandlerSize(unsigned size, const s64&);
    void SlotHandlerPosition(unsigned slot, const s64&);
};
