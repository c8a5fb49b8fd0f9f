/*
 * Keeps the held state of the keyboard and up to two game controllers, and copies it into
 * Qe::gamepads on request. SDL events and scripted keys both change that state through
 * handleEvent, which also tells the caller whether the event was used. Held keys and pad buttons
 * are stored apart and joined only when a pad is written, so letting go of one does not cancel the
 * other. The text input sink, which AppShell::pumpEvents_ asks before this input, is stored here
 * too.
 */
#include "shell/_linux/InputStandIn.h"
#include "shell/_linux/TextInputSink.h"

#include "qe/Gamepad.h"
#include "shell/Controller.h"

InputStandIn inputStandIn;

namespace {
SDL_Keycode scriptedKeycode(ScriptedKey key) {
    switch (key) {
    case ScriptedKey::Enter: return SDLK_RETURN;
    case ScriptedKey::Space: return SDLK_SPACE;
    case ScriptedKey::Escape: return SDLK_ESCAPE;
    case ScriptedKey::LeftShift: return SDLK_LSHIFT;
    case ScriptedKey::RightShift: return SDLK_RSHIFT;
    case ScriptedKey::LeftCtrl: return SDLK_LCTRL;
    case ScriptedKey::RightCtrl: return SDLK_RCTRL;
    case ScriptedKey::Left: return SDLK_LEFT;
    case ScriptedKey::Right: return SDLK_RIGHT;
    case ScriptedKey::Up: return SDLK_UP;
    case ScriptedKey::Down: return SDLK_DOWN;
    case ScriptedKey::View: return SDLK_v;
    case ScriptedKey::J: return SDLK_j;
    case ScriptedKey::L: return SDLK_l;
    case ScriptedKey::K: return SDLK_k;
    case ScriptedKey::I: return SDLK_i;
    case ScriptedKey::Digit0: break;
    }
    // The digit keys other than 0 have no case and also arrive here, so their enumerators must
    // follow Digit0 in order: seven places after it gives SDLK_7. A value outside the ten gives
    // SDLK_UNKNOWN, which handleEvent does not use.
    const int digit = int(key) - int(ScriptedKey::Digit0);
    return digit >= 0 && digit < 10 ? SDL_Keycode(SDLK_0 + digit) : SDLK_UNKNOWN;
}

unsigned padBit(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return PadBits::Confirm;
    case SDL_CONTROLLER_BUTTON_B: return PadBits::Back;
    case SDL_CONTROLLER_BUTTON_X: return PadBits::FaceX;
    case SDL_CONTROLLER_BUTTON_Y: return PadBits::FaceY;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadBits::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadBits::Right;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadBits::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadBits::Up;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadBits::LeftFlipper;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadBits::RightFlipper;
    case SDL_CONTROLLER_BUTTON_BACK: return PadBits::Select;
    case SDL_CONTROLLER_BUTTON_START: return PadBits::Start;
    default: return 0;
    }
}

float stick(Sint16 value) {
    // Sint16 reaches one step further down than up: -32768 / 32767 is just below -1, so the result
    // is clamped.
    const float v = static_cast<float>(value) / 32767.0f;
    return v < -1 ? -1 : (v > 1 ? 1 : v);
}
} // namespace

void InputStandIn::openAttached() {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    // The loop index is a device index, while later events name a pad by its instance id, so the
    // slot is taken under the instance id. Joysticks SDL has no controller mapping for are
    // skipped.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            if (SDL_GameController* pad = SDL_GameControllerOpen(i))
                slotOf(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)));
}

// All slots are searched for the id before a free one (-1) is given out, since a removal can leave
// a gap. With ids 5 and 9 in slots 0 and 1, removing 5 frees slot 0; 9 must still be found in slot
// 1 and not be given slot 0 as well.
int InputStandIn::slotOf(SDL_JoystickID id) {
    for (int i = 0; i < PadSlots; ++i)
        if (m_PadIds[i] == id) return i;
    for (int i = 0; i < PadSlots; ++i)
        if (m_PadIds[i] == -1) {
            m_PadIds[i] = id;
            return i;
        }
    return -1;
}

void InputStandIn::clearSlot(int slot) {
    m_PadButtons[slot] = 0;
    for (float& a : m_Axes[slot]) a = 0;
}

unsigned InputStandIn::m_KeyButtons() const {
    unsigned bits = 0;
    if (m_Enter) bits |= PadBits::Confirm;
    if (m_Space) bits |= PadBits::Nudge;
    if (m_View) bits |= PadBits::View;
    if (m_Escape) bits |= PadBits::Back;
    if (m_Up) bits |= PadBits::Up;
    if (m_Down) bits |= PadBits::Down;
    if (m_Left) bits |= PadBits::Left;
    if (m_Right) bits |= PadBits::Right;
    // Either key holds the flipper, so releasing Shift while Ctrl is down keeps the bit set.
    if (m_LeftShift || m_LeftCtrl) bits |= PadBits::LeftFlipper;
    if (m_RightShift || m_RightCtrl) bits |= PadBits::RightFlipper;
    for (int d = 0; d < 10; ++d)
        if (m_Digits & (1u << d)) bits |= PadBits::digit(d);
    return bits;
}

// Uses the same bits as the main keys; they stay apart because heldButtons adds these to slot 1
// only.
unsigned InputStandIn::m_RightTableKeyButtons() const {
    const struct {
        bool held;
        unsigned bit;
    } keys[] = {{m_J, PadBits::LeftFlipper}, {m_L, PadBits::RightFlipper}, {m_K, PadBits::Confirm}, {m_I, PadBits::Nudge}};
    unsigned bits = 0;
    for (const auto& key : keys)
        if (key.held) bits |= key.bit;
    return bits;
}

bool InputStandIn::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Repeated key-down events while a key is held just set the same flag again.
        const bool down = event.type == SDL_KEYDOWN;
        switch (event.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: m_Enter = down; return true;
        case SDLK_SPACE: m_Space = down; return true;
        case SDLK_v: m_View = down; return true;
        case SDLK_ESCAPE: m_Escape = down; return true;
        case SDLK_UP: m_Up = down; return true;
        case SDLK_DOWN: m_Down = down; return true;
        case SDLK_LEFT: m_Left = down; return true;
        case SDLK_RIGHT: m_Right = down; return true;
        case SDLK_LSHIFT: m_LeftShift = down; return true;
        case SDLK_RSHIFT: m_RightShift = down; return true;
        case SDLK_LCTRL: m_LeftCtrl = down; return true;
        case SDLK_RCTRL: m_RightCtrl = down; return true;
        case SDLK_j: m_J = down; return true;
        case SDLK_l: m_L = down; return true;
        case SDLK_k: m_K = down; return true;
        case SDLK_i: m_I = down; return true;
        default: break;
        }
        const SDL_Keycode key = event.key.keysym.sym;
        // Other keys are reported as unused, so pumpEvents_ passes them on to the view. Digit 3
        // sets bit 3 of m_Digits, which m_KeyButtons later turns into PadBits::digit(3).
        if (key < SDLK_0 || key > SDLK_9) return false;
        const unsigned bit = 1u << (key - SDLK_0);
        m_Digits = down ? (m_Digits | bit) : (m_Digits & ~bit);
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const unsigned bit = padBit(event.cbutton.button);
        // Checked before slotOf, so a button without a mapping does not claim a slot.
        if (!bit) return false;
        const int slot = slotOf(event.cbutton.which);
        // A pad beyond the two slots has its mapped buttons swallowed: true keeps the event from
        // the view.
        if (slot < 0) return true;
        if (event.type == SDL_CONTROLLERBUTTONDOWN)
            m_PadButtons[slot] |= bit;
        else
            m_PadButtons[slot] &= ~bit;
        return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
        const Sint16 v = event.caxis.value;
        const int slot = slotOf(event.caxis.which);
        // A pad without a slot moves nothing.
        float ignored[6];
        float* axes = slot < 0 ? ignored : m_Axes[slot];
        switch (event.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: axes[0] = stick(v); return true;
        // SDL counts stick movement downwards as positive, so both vertical axes are negated.
        case SDL_CONTROLLER_AXIS_LEFTY: axes[1] = -stick(v); return true;
        case SDL_CONTROLLER_AXIS_RIGHTX: axes[2] = stick(v); return true;
        case SDL_CONTROLLER_AXIS_RIGHTY: axes[3] = -stick(v); return true;
        // Triggers run from 0 to 1, so negative values count as released.
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: axes[4] = v > 0 ? stick(v) : 0; return true;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: axes[5] = v > 0 ? stick(v) : 0; return true;
        default: return false;
        }
    }
    case SDL_CONTROLLERDEVICEADDED:
        // `which` is the device index here; the slot goes by instance id.
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
            if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which))
                slotOf(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)));
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
            if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(event.cdevice.which)) SDL_GameControllerClose(pad);
        // The pad's buttons and sticks go with it and its slot is free; the
        // keyboard stays.
        for (int i = 0; i < PadSlots; ++i)
            if (m_PadIds[i] == event.cdevice.which) {
                // write reads a slot's buttons and axes whether or not a pad owns it, so they must
                // be cleared here or they would stay held and pass to the next pad in the slot.
                clearSlot(i);
                m_PadIds[i] = -1;
            }
        return true;
    default: return false;
    }
}

// Builds a keyboard event and hands it straight to handleEvent, so a scripted key sets the same
// flags as a real one but does not pass the text input sink. It stays held until its own up event
// or releaseAll.
bool InputStandIn::handleScriptedKey(const ScriptedKeyEvent& key) {
    SDL_Event event{};
    event.type = key.down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = key.down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = scriptedKeycode(key.key);
    event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
    return handleEvent(event);
}

void InputStandIn::write(Qe::Gamepad& pad, int slot) const {
    const unsigned word = heldButtons(slot);
    pad.buttonCount = 32;
    // All 32 entries are overwritten, so released buttons become 0. With right Shift held, the
    // word has 0x1000 and buttons[12] becomes 1.
    for (int i = 0; i < 32; ++i) pad.buttons[i] = (word >> i) & 1u;
    for (int a = 0; a < 6; ++a) pad.axes[a] = m_Axes[slot][a];
}

void InputStandIn::writeAll() const {
    static_assert(PadSlots <= Qe::GamepadCount, "a slot without its pad");
    // Both pads are written even with no controller attached, because the keyboard feeds both
    // slots.
    for (int i = 0; i < PadSlots; ++i) write(Qe::gamepads[i], i);
}

// Up events may not reach a window without focus, so keys and buttons held at that moment could
// otherwise stick. The pad ids are kept, so each controller returns to the same slot.
void InputStandIn::releaseAll() {
    for (int i = 0; i < PadSlots; ++i) clearSlot(i);
    m_Enter = m_Space = m_Escape = m_View = false;
    m_Up = m_Down = m_Left = m_Right = false;
    m_LeftShift = m_RightShift = false;
    m_LeftCtrl = m_RightCtrl = false;
    m_J = m_L = m_K = m_I = false;
    m_Digits = 0;
}

namespace {
// Null means no sink is set, and pumpEvents_ then offers events directly to inputStandIn.
TextInputSink s_TextInputSink = nullptr;
} // namespace

// There is one sink at a time: a new one replaces the last, and null removes it. Events for which
// the sink returns true do not reach handleEvent.
void setTextInputSink(TextInputSink sink) { s_TextInputSink = sink; }
TextInputSink textInputSink() { return s_TextInputSink; }
