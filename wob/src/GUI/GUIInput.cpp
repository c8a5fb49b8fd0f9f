/*
 * Turns the state of one gamepad into button events, offers them to the layers from the highest
 * priority down, and then lets the touch input run on the same layers. Initialize must come first,
 * since it fills the table that maps pad bits to button numbers. Each update builds one word of
 * bits from buttons and sticks, compares it with the word of the previous update and sends
 * Pressed, Repeat and Held events from the difference. A released button sends no event.
 */
#include "GUI/GUIInput.h"

#include "GUI/GUILayer.h"
#include "GUI/GUIParamHolder.h"
#include "qe/Camera.h"
#include "qe/Gamepad.h"
#include "shell/Controller.h"

namespace GUI {

namespace {

// Bits of the pad word the second stick takes (pads leave them clear).
constexpr u32 SecondStickLeft = 0x10000000;
constexpr u32 SecondStickRight = 0x20000000;
constexpr u32 SecondStickUp = 0x40000000;
constexpr u32 SecondStickDown = 0x80000000;

template <class Event>
void convertTouch(Event& event, const Qe::Fp::Camera& camera, int width, int height)
{
    // Pixels become -1..1 coordinates with y turned upwards: on a display 1000 wide, x 0 gives -1,
    // 500 gives 0 and 1000 gives 1, while y 0 gives 1. Width and height must not be zero.
    // Unprojecting the point at depths -1 and 1 gives the two ends of the ray.
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float nx = (2.0f / w) * (static_cast<float>(event.x) - w * 0.5f);
    const float ny = (-2.0f / h) * (static_cast<float>(event.y) - h * 0.5f);
    const Qe::Point3_float origin = camera.unproject(Qe::Point3_float(nx, ny, -1.0f));
    const Qe::Point3_float far = camera.unproject(Qe::Point3_float(nx, ny, 1.0f));
    event.rayOrigin[0] = origin.x;
    event.rayOrigin[1] = origin.y;
    event.rayOrigin[2] = origin.z;
    // Not normalised: hits are parameters 0..1 along the segment.
    event.rayDirection[0] = far.x - origin.x;
    event.rayDirection[1] = far.y - origin.y;
    event.rayDirection[2] = far.z - origin.z;
    event.flags |= 1;
}

} // namespace

void cGUIInput::Initialize(const cGUIParamHolder* holder)
{
    // Smaller displays need a longer move before a touch counts as moving.
    // A holder without a display height keeps the thresholds of 768 pixels.
    const int height = holder ? holder->GetDisplayHeight() : 0;
    // Heights of 768 and more give a factor of 1. A height of 640 gives a ratio of 1.2 and a
    // factor of 3, so the thresholds become 0.003 and 0.021.
    const float ratio = height > 0 ? 768.0f / static_cast<float>(height) : 1.0f;
    const float s = ratio < 1.0f ? 1.0f : (ratio - 1.0f) * 10.0f + 1.0f;
    gScrollStartTreshold = gScrollTreshold = gFlickTreshold = 0.001f * s;
    gFlickStartTreshold = 0.007f * s;

    m_DeviceIndex = -1;
    m_Time = 0;
    for (sPadState& pad : m_Pads) pad = sPadState{};
    m_Touch.Clear();
    m_Touch.SetParamHolder(holder);
    m_XOSwitch = holder && holder->IsXOSwitch();

    // Table order is the order of one frame's events.
    const struct {
        u32 mask;
        s32 button;
    } table[] = {
        {PadBits::Confirm, m_XOSwitch ? 1 : 0},
        {PadBits::Back, m_XOSwitch ? 0 : 1},
        {PadBits::FaceX, 2},
        {PadBits::FaceY, 3},
        {PadBits::Up, 7},
        {PadBits::Down, 4},
        {PadBits::Left, 6},
        {PadBits::Right, 5},
        {PadBits::Select, 14},
        {PadBits::Start, 15},
        {PadBits::RightFlipper, 12},
        {PadBits::LeftFlipper, 11},
        {SecondStickLeft, 28},
        {SecondStickRight, 29},
        {SecondStickUp, 30},
        {SecondStickDown, 31},
    };
    m_PadBitCount = m_ButtonCount = 0;
    for (const auto& entry : table) {
        m_PadBits[m_PadBitCount++] = entry.mask;
        // The button number also indexes due and interval in the pad state, so those arrays must
        // reach 31, the highest number in the table.
        m_Buttons[m_ButtonCount++] = entry.button;
    }
}

int cGUIInput::GetButtonForPadBit(u32 mask) const
{
    // The mask must equal one table entry; a combination of bits finds nothing and gives -1.
    for (int i = 0; i < m_PadBitCount; ++i)
        if (m_PadBits[i] == mask) return m_Buttons[i];
    return -1;
}

void cGUIInput::Update(float dt, int, const GUILayerList& layers)
{
    m_Time += dt;
    // With no device chosen, pad 0 is read. The other pads are not polled, and their stored states
    // stay as they were last left.
    ProcessGamepad(m_DeviceIndex == -1 ? 0 : m_DeviceIndex, layers);
    m_Touch.Update(layers);
}

void cGUIInput::ProcessGamepad(int padIndex, const GUILayerList& layers)
{
    if (padIndex < 0 || padIndex >= MaxPads) return;
    const Qe::Gamepad& pad = Qe::gamepads[padIndex];
    sPadState& state = m_Pads[padIndex];

    u32 word = 0;
    if (pad.buttonCount > 0) {
        // The top four bits are cleared so that only the second stick's axes below can set them. A
        // pad without buttons leaves the word at 0, so a button held when the pad returns counts
        // as newly pressed.
        word = padButtonWord(pad) & 0x0FFFFFFF;
        const float* axis = pad.axes;
        if (axis[2] < -0.8f)
            word |= SecondStickLeft;
        else if (axis[2] > 0.8f)
            word |= SecondStickRight;
        if (axis[3] > 0.8f)
            word |= SecondStickUp;
        else if (axis[3] < -0.8f)
            word |= SecondStickDown;
        // The first stick doubles the pad's directions.
        if (axis[0] < -0.8f)
            word |= PadBits::Left;
        else if (axis[0] > 0.8f)
            word |= PadBits::Right;
        if (axis[1] > 0.8f)
            word |= PadBits::Up;
        else if (axis[1] < -0.8f)
            word |= PadBits::Down;
    }
    // Bits set now but not in the previous update: with 0001 before and 0011 now, only 0010 is
    // pressed. The word is stored before any event goes out.
    const u32 pressed = word & ~state.previous;
    state.held = state.previous = word;

    for (int i = 0; i < m_PadBitCount && i < m_ButtonCount; ++i) {
        const u32 mask = m_PadBits[i];
        const s32 button = m_Buttons[i];
        sButtonEventData event;
        event.device = static_cast<s16>(padIndex);
        event.button = button;
        if (pressed & mask) {
            state.due[button] = m_Time + 0.5f;
            state.interval[button] = 0.5f;
            event.type = sButtonEventData::Pressed;
            HandleEvent(event, layers);
        } else if (word & mask) {
            // Repeats come after 0.5 s, then 0.3, 0.18, 0.108 s, then every
            // 0.08 s, each counted from the frame the previous one fired in.
            if (m_Time >= state.due[button]) {
                const float next = state.interval[button] * 0.6f;
                state.interval[button] = next > 0.08f ? next : 0.08f;
                state.due[button] = m_Time + state.interval[button];
                event.type = sButtonEventData::Repeat;
                HandleEvent(event, layers);
            }
            // Held goes out on each update after the first while the button stays down, also right
            // after a Repeat, so a handler can get both in one frame.
            event.type = sButtonEventData::Held;
            HandleEvent(event, layers);
        }
    }
}

void cGUIInput::HandleEvent(sButtonEventData& event, const GUILayerList& layers)
{
    // The list runs from the lowest priority up, so the walk starts at its end. A layer that takes
    // no input is passed over, and the first one to return true keeps the event from those below
    // it.
    for (int i = layers.count - 1; i >= 0; --i) {
        cGUILayer* layer = layers[i].get();
        if (!layer->HandleInput()) continue;
        if (layer->OnButtonEvent(event)) return;
    }
}

void cGUIInput::SetControllerDeviceIndex(int index)
{
    // An index outside the pads means no choice, which Update reads as pad 0.
    m_DeviceIndex = index >= 0 && index < MaxPads ? index : -1;
}

void cGUIInput::ConvertTouchTo(sTouchEventData& event, const Qe::Fp::Camera& camera, int width, int height)
{
    convertTouch(event, camera, width, height);
}

void cGUIInput::ConvertTouchTo(sGestureData& event, const Qe::Fp::Camera& camera, int width, int height)
{
    convertTouch(event, camera, width, height);
}

} // namespace GUI
