#pragma once
// A GUI layer for tests that shows default message boxes the way the
// menus' layer does, without drawing: it offers
// cGUIDefaultMsgBoxHandlerInterface, records what the channel asks of it,
// stays visible through a closing "animation" until the test ends it (or at
// once with `closeAtOnce`), and answers as a player does: a GUI button picks
// the first button of that style, a tap outside closes with result 6.
//
// ScopedMsgBoxService puts the layer among the root's layers and the
// handler's channels to work, and takes both away again.
#include "GUI/GUI.h"
#include "qe/Log.h"
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxHandler.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxInstances.h"

#include <string>
#include <vector>

namespace MsgBoxTest {

// Collects what is logged while it lives.
class LogCapture : public Qe::LogOutput {
public:
    LogCapture() : Qe::LogOutput(Qe::DEBUG) {
        Qe::Log::update();
        m_Previous = Qe::log.output(0);
        Qe::log.setOutput(0, this);
    }
    ~LogCapture() override { Qe::log.setOutput(0, m_Previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    void output(const Qe::LogEntry& entry) override { lines.emplace_back(entry.text.data(), size_t(entry.text.length())); }
    bool Contains(const std::string& part) const {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    Qe::LogOutput* m_Previous;
};

inline std::string Narrow(Qe::PureUcs2 text) {
    std::string out;
    for (int i = 0; i < text.length(); ++i) out += static_cast<char>(text.data()[i] < 128 ? text.data()[i] : '?');
    return out;
}

class MsgBoxTestLayer : public GUI::cGUILayer, public cGUIDefaultMsgBoxHandlerInterface {
public:
    static inline GUI::tGUILayerClassRTI<MsgBoxTestLayer> s_ClassRTI{"cMsgBoxTestLayer", [](tChildRTIClass& rti) {
        rti.AddParent<GUI::cGUILayer>();
        rti.AddInterface(MakeMsgBoxHandlerInterface<MsgBoxTestLayer, cGUIDefaultMsgBoxHandlerInterface>());
    }};

    MsgBoxTestLayer() { SetLayerName("MsgBoxTestLayer"); }
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    // ---- cGUIMsgBoxHandlerInterface
    void ActivateInstance(cGUIMsgBoxInstance* instance) override {
        current = instance;
        visible = true;
        journal.push_back("show " + Narrow(instance->m_Text));
    }
    void DeactivateInstance(cGUIMsgBoxInstance* instance) override {
        journal.push_back("hide " + Narrow(instance->m_Text));
        closing = true;
        if (closeAtOnce) Gone();
    }
    bool IsVisible() const override { return visible; }

    // ---- cGUILayer (nothing to draw)
    void Destroy() override {}
    void Initialize(Qe::LoadRepository&, cGraphicsLib*) override {}
    void Upload(Qe::UploadRepository&) override {}
    void PostInitialize() override {}
    void Process(float) override {}
    bool IsActive() const override { return visible; }
    bool HandleInput() const override { return true; }
    void PrepareForOrientationChange() override {}
    bool IsReadyForOrientationChange() const override { return true; }
    void BeReadyForOrientationChangeNow() override {}
    void ChangeOrientation(int) override {}
    void OnResolutionChanged() override {}

    // The closing animation has ended.
    void Gone() {
        visible = false;
        closing = false;
        current.Clear();
    }
    cGUIDefaultMsgBoxInstance* Box() const { return static_cast<cGUIDefaultMsgBoxInstance*>(current.Get()); }
    // The player presses GUI button `button` (0 confirm, 1 back): the first
    // button of that style answers. False when the box has none.
    bool Press(int button) {
        cGUIDefaultMsgBoxInstance* box = Box();
        if (!box || closing) return false;
        for (int i = 0; i < box->GetButtonCount(); ++i)
            if (box->GetButton(i).style == button) return Answer(i);
        return false;
    }
    // A tap outside the window.
    bool TapOutside() { return Answer(cGUIMsgBoxInstance::ResultClosed); }
    std::vector<std::string> Buttons() const {
        std::vector<std::string> keys;
        if (cGUIDefaultMsgBoxInstance* box = Box())
            for (int i = 0; i < box->GetButtonCount(); ++i) {
                const Qe::PureString key = box->GetButton(i).key;
                keys.emplace_back(key.data(), size_t(key.length()));
            }
        return keys;
    }

    PlatformLib::RCOReference<cGUIMsgBoxInstance> current;
    bool visible = false;
    bool closing = false;
    bool closeAtOnce = true;
    std::vector<std::string> journal;

private:
    bool Answer(int result) {
        if (!current || closing) return false;
        current->m_Result = static_cast<u8>(result);
        cGUIMsgBoxHandler::Get()->CloseMsgBox(current.Get());
        return true;
    }
};

// While it lives: the test layer among the root's layers and the channels
// working (`tick` runs the process manager once). At its end the handler is
// dropped with its channels, so the next test starts with empty queues.
class ScopedMsgBoxService {
public:
    template <class Tick>
    explicit ScopedMsgBoxService(Tick tick, bool withLayer = true) {
        // The records learn their parents and interfaces here (the boot does
        // it in the program).
        cClassRTIRegistry::GetInstance().Initialize();
        if (withLayer) {
            layer = new MsgBoxTestLayer();
            GUI::gGUI.AddGUILayer(layer.get());
        }
        cGUIMsgBoxHandler::Get();
        tick();
    }
    ~ScopedMsgBoxService() {
        if (layer) GUI::gGUI.RemoveGUILayer(layer.get());
        PlatformLib::Singleton<cGUIMsgBoxHandler>::Delete();
    }
    ScopedMsgBoxService(const ScopedMsgBoxService&) = delete;
    ScopedMsgBoxService& operator=(const ScopedMsgBoxService&) = delete;

    Qe::SharedPointer<MsgBoxTestLayer> layer;
};

} // namespace MsgBoxTest
