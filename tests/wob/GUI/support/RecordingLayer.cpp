/*
 * Holds the journal that the recording layers share, registers the test classes with the RTI
 * system by name, and swaps a capturing output into the engine log. The class objects are static
 * members defined here, while the journal, the global holder and the live count are function
 * statics, created on first use.
 */
#include "RecordingLayer.h"

#include "GUI/RTISystem/RTIProperty.h"

namespace GUITest {

std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

GUI::tGUILayerClassRTI<RecordingLayer> RecordingLayer::s_ClassRTI("cTestRecordingLayer", [](tChildRTIClass& rti) {
    rti.AddParent<GUI::cGUILayer>();
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("Active", RTI_OFFSET(RecordingLayer, active)));
});

tAbstractClassRTI<TestRenderable> TestRenderable::s_ClassRTI("cTestRenderable");

GUI::tGUILayerClassRTI<RenderingLayer> RenderingLayer::s_ClassRTI("cTestRenderingLayer", [](tChildRTIClass& rti) {
    rti.AddParent<RecordingLayer>();
    rti.AddInterface(MakeRTIInterface<RenderingLayer, TestRenderable>());
});

tClassRTI<TestGUIThing> TestGUIThing::s_ClassRTI("cTestGUIThing", [](tChildRTIClass& rti) {
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("Size", RTI_OFFSET(TestGUIThing, size)));
});

TestParamHolder& GlobalHolder()
{
    // The lambda runs on the first call only: later calls return the same holder and do not
    // initialise gGUI again.
    static TestParamHolder* holder = [] {
        auto* made = new TestParamHolder();
        GUI::gGUI.Initialize(made);
        return made;
    }();
    return *holder;
}

int& TestGUIThing::Alive()
{
    static int alive = 0;
    return alive;
}

GUILogCapture::GUILogCapture() : Qe::LogOutput(Qe::DEBUG)
{
    Qe::Log::update();
    // On the root: the GUI's logger and the object builder's share its outputs.
    m_Previous = Qe::log.output(0);
    Qe::log.setOutput(0, this);
}

GUILogCapture::~GUILogCapture()
{
    // Puts back the output found at construction, so nested captures must end in reverse order.
    Qe::log.setOutput(0, m_Previous);
}

bool GUILogCapture::Contains(const std::string& part) const
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

} // namespace GUITest
