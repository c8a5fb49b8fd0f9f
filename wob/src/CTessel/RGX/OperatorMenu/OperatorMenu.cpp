/*
 * Drives the operator menu step by step: Process turns this frame's controller input into at most
 * one action on the focused element, plays the matching sound, then lets whichever element now has
 * the focus draw itself. Activate must come first, because it sets m_Table, the mark of a running
 * menu that Process returns as its answer and that the slot "end" clears. m_Ticks drives both the
 * blinking and the idle limit, so an action restarts both. The display slots go through the same
 * m_Table and do nothing while it is null.
 */
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "CTessel/RGX/OperatorMenu/GUIDisplay.h"
#include "CTessel/RGX/OperatorMenu/Setting.h"
#include "CTessel/RGX/OperatorMenu/SettingsHandler.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "CTessel/RGX/TSTable.h"
#include "shell/Controller.h"

#include <climits>
#include <cmath>

unsigned OperatorMenu::SignalneedAnExitIndex = 0;

namespace {
// The size and position slots in their order, with the value each passes on.
const char* const kSizeSlots[] = {"DMD_size_OFF", "DMD_size_Small", "DMD_size_Medium", "DMD_size_Large"};
// The index is passed on less one: "DMD_Position_Center" gives -1, "DMD_Position_topLeft" 0 and
// "DMD_Position_bottomRight" 4. Inserting or moving a name therefore changes the values of those
// behind it.
const char* const kPositionSlots[] = {"DMD_Position_Center",  "DMD_Position_topLeft",    "DMD_Position_topCenter",
                                      "DMD_Position_topRight", "DMD_Position_bottomLeft", "DMD_Position_bottomRight"};
} // namespace

TSTargetDesc* OperatorMenu::GetDescStatic() {
    return TSDescribeClassOnce<OperatorMenu>(*GUIParent::GetDescStatic(), "OperatorMenu");
}

void OperatorMenu::Describe(TSTargetDesc& desc) {
    // Static because their addresses are handed to the description, which may outlive this call.
    // The default of 240 matches the initial value of m_IdleCount in the class; keep the two
    // equal.
    static TSInt64PVP idleCount;
    static TSObjectPVPTSFont font;
    static TSObjectPVPSampleBase sounds[6];
    idleCount.SetDefaultValue(240);
    desc.AddProperty("IdleCount", TSBindSetter<&OperatorMenu::SetIdleCount>(), TSBindGetter<&OperatorMenu::m_IdleCount>(),
                     &idleCount, 2);
    desc.AddProperty("font", TSBindSetter<&OperatorMenu::Setfont>(), TSBindGetter<&OperatorMenu::m_Font>(), &font, 2);
    desc.AddProperty("snd_enter", TSBindSetter<&OperatorMenu::Setsnd_enter>(),
                     TSBindGetter<&OperatorMenu::m_SndEnter>(), &sounds[0], 2);
    desc.AddProperty("snd_back", TSBindSetter<&OperatorMenu::Setsnd_back>(), TSBindGetter<&OperatorMenu::m_SndBack>(),
                     &sounds[1], 2);
    desc.AddProperty("snd_nav_left", TSBindSetter<&OperatorMenu::Setsnd_nav_left>(),
                     TSBindGetter<&OperatorMenu::m_SndNavLeft>(), &sounds[2], 2);
    desc.AddProperty("snd_nav_right", TSBindSetter<&OperatorMenu::Setsnd_nav_right>(),
                     TSBindGetter<&OperatorMenu::m_SndNavRight>(), &sounds[3], 2);
    desc.AddProperty("snd_failed", TSBindSetter<&OperatorMenu::Setsnd_failed>(),
                     TSBindGetter<&OperatorMenu::m_SndFailed>(), &sounds[4], 2);
    desc.AddProperty("snd_save", TSBindSetter<&OperatorMenu::Setsnd_save>(), TSBindGetter<&OperatorMenu::m_SndSave>(),
                     &sounds[5], 2);
    desc.AddSlot("end", TSBindSlot<&OperatorMenu::SlotHandlerend>(), "void");
    desc.AddSlot("DMD_OperatorMenuMode", TSBindSlot<&OperatorMenu::OnDMD_OperatorMenuMode>(), "bool");
    // The array index becomes the handler's first argument, so one handler serves all the names.
    for (unsigned i = 0; i < std::size(kSizeSlots); ++i)
        desc.AddSlot(kSizeSlots[i], TSBindSlot<&OperatorMenu::SlotHandlerSize>(u16(i)), "void");
    for (unsigned i = 0; i < std::size(kPositionSlots); ++i)
        desc.AddSlot(kPositionSlots[i], TSBindSlot<&OperatorMenu::SlotHandlerPosition>(u16(i)), "void");
    // FocusBack emits by this index, so it has to be stored before a menu can signal its exit.
    SignalneedAnExitIndex = unsigned(desc.AddSignal("needAnExit", "void"));
}

void OperatorMenu::Initialize() {
    // Without an engine the handler stays null, and the methods that use it then do nothing.
    m_SettingsHandler =
        m_Engine ? static_cast<SettingsHandler*>(m_Engine->GetSingleton(TSStr("SettingsHandler"), false)) : nullptr;
    m_Table = nullptr;
    EmitChilds();
    m_ForceFactory = false;
    m_Ticks = 0;
}

// Neither m_Table nor the focus changes here, so Process goes on running the menu until something
// answers the signal by calling "end".
void OperatorMenu::FocusBack(GUIParent*) { EmitVoid(SignalneedAnExitIndex); }

void OperatorMenu::Activate() {
    // Set before the child check, so that the early end below still has a table to reset.
    m_Table = TSTable::Of(m_Engine);
    m_ForceFactory = false;
    if (GUIElement* first = Child(0)) {
        first->TakeFocus();
        return;
    }
    log_ts.write(Qe::WARNING, "operator menu \"%n\": nothing is attached to it; it closes at once", GetName().view());
    SlotHandlerend();
}

void OperatorMenu::SlotHandlerend(const s64&) {
    m_FocusedElement = nullptr;
    // The focus is already gone when the table resets, while m_Table is cleared only afterwards. A
    // second "end" finds it null and resets nothing.
    if (TSTable* table = m_Table) table->Reset();
    m_Table = nullptr;
}

// Gives one action per step; when several inputs arrive together, enter wins over left, left over
// right and right over back. The stick counts only in the step where it crosses the edge: from
// -0.5 to -0.95 is a left, but staying at -0.95 gives nothing until it has come back to -0.9 or
// nearer the centre.
OperatorMenu::Action OperatorMenu::chooseAction() const {
    const Controller::Node* node = controller.m_Active;
    if (!node) return kNone;
    const u32 pressed = node->pressedButtons;
    const f32 stick = node->axes[0];
    const f32 before = node->previousAxes[0];
    if (pressed & m_EnterMask) return kEnter;
    if ((pressed & kLeftBits) || (before >= -kStickEdge && stick < -kStickEdge)) return kLeft;
    if ((pressed & kRightBits) || (before <= kStickEdge && stick > kStickEdge)) return kRight;
    if (pressed & m_BackMask) return kBack;
    return kNone;
}

void OperatorMenu::play(SampleBase* sound) {
    // The voice is not kept: the menu never stops its sounds.
    if (sound) sound->Play();
}

void OperatorMenu::addTicks(float dt) {
    // A step time that is no time at all adds nothing; whole seconds are
    // counted at once so a long stall does not loop tick by tick.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    constexpr f32 tick = 1.0f / 60.0f;
    // Time short of a tick is carried over: 0.04 s adds two ticks and leaves about 0.007 s for the
    // next step.
    m_TickTime += dt;
    // Summed in 64 bits and held at INT32_MAX, so a menu left open for very long cannot wrap to a
    // negative count.
    auto add = [this](s64 n) { m_Ticks = s32(std::min<s64>(s64(m_Ticks) + n, INT32_MAX)); };
    if (m_TickTime > 1.0f) {
        // With 2.5 s gathered, 120 ticks are added here and 0.5 s is left to the loop below. The
        // limit of 1e9 keeps the conversion to s64 in range for huge step times.
        const f32 whole = std::floor(m_TickTime);
        add(s64(std::min(whole, 1e9f)) * kTicksPerSecond);
        m_TickTime -= whole;
    }
    while (m_TickTime > tick) {
        m_TickTime -= tick;
        add(1);
    }
}

bool OperatorMenu::Process(float dt) {
    if (!m_FocusedElement) {
        // Nothing holds the focus (the first child was an entry, say): the
        // menu ends as "end" does, so the table does not stay in menu mode.
        SlotHandlerend();
        return false;
    }
    const Action action = chooseAction();
    if (action != kNone) {
        // Reset even when the element refuses the action, so a failed key press also puts off
        // idling.
        m_Ticks = 0;
        GUIParent* focused = m_FocusedElement;
        switch (action) {
        case kEnter: play(focused->Enter() ? m_SndEnter : m_SndFailed); break;
        case kLeft: play(focused->Left() ? m_SndNavLeft : m_SndFailed); break;
        case kRight: play(focused->Right() ? m_SndNavRight : m_SndFailed); break;
        case kBack: play(focused->Back() ? m_SndBack : m_SndFailed); break;
        case kNone: break;
        }
    }
    // Tested again because the action may have moved the focus or ended the menu; the element
    // drawn is the one focused now, not the one that took the key.
    if (m_FocusedElement) {
        addTicks(dt);
        // The flag is true for ticks 0 to 21, false for 22 to 43 and so on, so it is true again
        // right after a key press.
        GUIDisplay display(this, (m_Ticks / kBlinkTicks) % 2 == 0);
        m_FocusedElement->Render(display);
    }
    // Render may have dropped the focus, hence another test. At 60 ticks a second the default
    // limit of 240 is passed after about four seconds. The count is not cleared here, so Idle can
    // be called again in the following steps.
    if (m_FocusedElement && m_Ticks > m_IdleCount) m_FocusedElement->Idle();
    return m_Table != nullptr;
}

bool OperatorMenu::IsFactorySettings() const {
    if (!m_Engine) return true;
    // The cast below relies on this type name: the iterator must yield nothing but Setting
    // objects. The walk ends at the first setting off its factory value, or with true once none
    // are left.
    for (TSTypeManager::Iterator it = m_Engine->GetIterator(TSStr("Setting"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) return true;
        if (object->GetDesc()->IsA(TSStr("FreeSetting"))) continue;
        if (!static_cast<Setting*>(object)->IsFactorySetting()) return false;
    }
}

void OperatorMenu::SetFactorySettings() {
    if (m_SettingsHandler) m_SettingsHandler->PresetSetting(Qe::PureString("NormalFactory"));
}

void OperatorMenu::ResetBookings() {
    if (m_SettingsHandler) m_SettingsHandler->OnresetBookings();
}

void OperatorMenu::OnDMD_OperatorMenuMode(const bool& on) {
    if (m_Table) m_Table->SetOperatorMenuMode(on ? 1 : 0);
}

void OperatorMenu::SlotHandlerSize(unsigned size, const s64&) {
    if (m_Table) m_Table->SetOperatorMenuSize(int(size));
}

// The slot number counts from 0 and the table's value from -1, the centre.
void OperatorMenu::SlotHandlerPosition(unsigned slot, const s64&) {
    if (m_Table) m_Table->SetOperatorMenuPosition(int(slot) - 1);
}

namespace {
// Its initialiser runs at program start and hands over only the function's address; the
// description is built when that function is called.
const bool registeredOperatorMenu = TSTypeInitializer::Get().Add(&OperatorMenu::GetDescStatic);
}
