#pragma once
// Layers for tests: each one writes "name:Call" into one journal that every
// recording layer shares (cleared by the fixtures), keeps the input events
// it was offered, and does what its fields say (active, takes input,
// consumes, ready for an orientation change, an action run in Process).
// Registered as "cTestRecordingLayer" with an "Active" key; "cTestGUIThing"
// is a class that is not a layer.
#include "GUI/GUI.h"
#include "GUI/GUILog.h"
#include "GUI/GUITouchInputHandler.h"
#include "wob/GUI/support/GUITestHolder.h"

#include <functional>
#include <string>
#include <vector>

namespace GUITest {

std::vector<std::string>& Journal();

class RecordingLayer : public GUI::cGUILayer {
public:
    static GUI::tGUILayerClassRTI<RecordingLayer> s_ClassRTI;

    RecordingLayer() = default;
    RecordingLayer(const char* name, s16 priority)
    {
        SetLayerName(name);
        SetPriority(priority);
    }

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Destroy() override { Note("Destroy"); }
    void Initialize(Qe::LoadRepository&, cGraphicsLib*) override { Note("Initialize"); }
    void Upload(Qe::UploadRepository&) override { Note("Upload"); }
    void PostInitialize() override { Note("PostInitialize"); }
    void Process(float) override
    {
        Note("Process");
        if (onProcess) onProcess();
    }
    void PreRender() override { Note("PreRender"); }
    bool IsActive() const override { return active; }
    bool HandleInput() const override { return handleInput; }
    bool OnButtonEvent(GUI::sButtonEventData& event) override
    {
        buttons.push_back(event);
        Note("Button");
        return consumeButtons;
    }
    bool OnTouchEvent(GUI::sTouchEventData& event) override
    {
        touches.push_back(event);
        if (receivers && receivers->OnTouch(event)) return true;
        return consumeTouches;
    }
    void OnGestureEvent(GUI::sGestureData& event) override
    {
        gestures.push_back(event);
        if (receivers) receivers->OnGesture(event);
        if (consumeGestures) event.flags |= GUI::sGestureData::FlagConsumed;
    }
    void PrepareForOrientationChange() override { Note("Prepare"); }
    bool IsReadyForOrientationChange() const override { return ready; }
    void BeReadyForOrientationChangeNow() override
    {
        Note("BeReadyNow");
        ready = true;
    }
    void ChangeOrientation(int orientation) override { Note("ChangeOrientation " + std::to_string(orientation)); }
    void OnResolutionChanged() override { Note("Resolution"); }

    void Note(const std::string& call) { Journal().push_back(std::string(GetLayerName().data(), size_t(GetLayerName().length())) + ":" + call); }

    bool active = true;
    bool handleInput = true;
    bool consumeButtons = false;
    bool consumeTouches = false;
    bool consumeGestures = false;
    bool ready = true;
    std::function<void()> onProcess;
    // When set, touches and gestures are offered to these receivers.
    GUI::cGUITouchHandler* receivers = nullptr;
    std::vector<GUI::sButtonEventData> buttons;
    std::vector<GUI::sTouchEventData> touches;
    std::vector<GUI::sGestureData> gestures;
};

// What the application draws its layers through (RenderSpecific).
class TestRenderable {
public:
    static tAbstractClassRTI<TestRenderable> s_ClassRTI;
    virtual ~TestRenderable() = default;
    virtual void Render(int flags) = 0;
};

// A recording layer that offers the renderable interface.
class RenderingLayer : public RecordingLayer, public TestRenderable {
public:
    static GUI::tGUILayerClassRTI<RenderingLayer> s_ClassRTI;
    using RecordingLayer::RecordingLayer;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Render(int flags) override { Note("Render " + std::to_string(flags)); }
};

// Not a layer: what a "Layers" block must not hand over as one.
class TestGUIThing {
public:
    static tClassRTI<TestGUIThing> s_ClassRTI;
    static int& Alive();
    TestGUIThing() { ++Alive(); }
    ~TestGUIThing() { --Alive(); }
    int size = 0;
};

// The global root, set up once per program with a test holder (the code
// that reads GUI::gGUI, such as the navigation sounds, needs one).
TestParamHolder& GlobalHolder();

// Collects what is logged (the GUI and the object builder), while it lives.
class GUILogCapture : public Qe::LogOutput {
public:
    GUILogCapture();
    ~GUILogCapture() override;
    void output(const Qe::LogEntry& entry) override
    {
        lines.emplace_back(entry.text.data(), size_t(entry.text.length()));
    }
    bool Contains(const std::string& part) const;
    std::vector<std::string> lines;

private:
    Qe::LogOutput* m_Previous;
};

} // namespace GUITest
