/*
 * Defines the static class records through which the tests create objects and set them from
 * configuration. Each record has a name and a function that fills it: the derived ones name
 * cTestBase as parent, which brings them Size, and then add their own properties. Most properties
 * tie a key to a member by its offset, others to member functions. DeleteAll is the cleanup that
 * goes with Build and runs once a test has finished with the objects.
 */
#include "TestClasses.h"

namespace RTITest {

tAbstractClassRTI<cTestBase> cTestBase::s_ClassRTI("cTestBase", [](tChildRTIClass& rti) {
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("Size", RTI_OFFSET(cTestBase, m_Size)));
});

tRecordingClassRTI<cTestText> cTestText::s_ClassRTI("cTestText", [](tChildRTIClass& rti) {
    rti.AddParent<cTestBase>();
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Text", RTI_OFFSET(cTestText, m_Text)));
});

tRecordingClassRTI<cTestPanel> cTestPanel::s_ClassRTI("cTestPanel", [](tChildRTIClass& rti) {
    rti.AddParent<cTestBase>();
    // The class given here limits what a block or reference may put into the pointer: Label takes
    // a cTestText and nothing else, while Link takes anything derived from cTestBase.
    rti.AddProperty(new tObjPtrRTIProperty<void*, cTestText>("Label", RTI_OFFSET(cTestPanel, m_Label)));
    rti.AddProperty(new tObjPtrRTIProperty<void*, cTestPanel>("Inner", RTI_OFFSET(cTestPanel, m_Inner)));
    rti.AddProperty(new tObjPtrRTIProperty<void*, cTestBase>("Link", RTI_OFFSET(cTestPanel, m_Link)));
    rti.AddProperty(new tPtrDynamicArrayRTIProperty<void*, cTestBase>("Items", RTI_OFFSET(cTestPanel, m_Items)));
});

tRecordingClassRTI<cTestThing> cTestThing::s_ClassRTI("cTestThing", [](tChildRTIClass& rti) {
    rti.AddParent<cTestBase>();
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("Visible", RTI_OFFSET(cTestThing, m_Visible)));
    rti.AddProperty(new tSimpleRTIProperty<void*, signed char>("Small", RTI_OFFSET(cTestThing, m_Small)));
    rti.AddProperty(new tSimpleRTIProperty<void*, unsigned char>("Byte", RTI_OFFSET(cTestThing, m_Byte)));
    rti.AddProperty(new tSimpleRTIProperty<void*, short>("Short", RTI_OFFSET(cTestThing, m_Short)));
    rti.AddProperty(new tSimpleRTIProperty<void*, unsigned int>("Unsigned", RTI_OFFSET(cTestThing, m_Unsigned)));
    rti.AddProperty(new tSimpleRTIProperty<void*, long long>("Big", RTI_OFFSET(cTestThing, m_Big)));
    rti.AddProperty(
        new tSimpleRTIProperty<void*, unsigned long long>("BigUnsigned", RTI_OFFSET(cTestThing, m_BigUnsigned)));
    // Width has no offset; it is set and read through the two member functions.
    rti.AddProperty(new tManualRTIProperty<cTestThing, float>("Width", &cTestThing::SetWidth, &cTestThing::GetWidth));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Name", RTI_OFFSET(cTestThing, m_Name)));
    rti.AddProperty(new tSimpleDynamicArrayRTIProperty<void*, int>("Numbers", RTI_OFFSET(cTestThing, m_Numbers)));
    rti.AddProperty(new tSimpleDynamicArrayRTIProperty<void*, Qe::String>("Names", RTI_OFFSET(cTestThing, m_Names)));
    rti.AddProperty(new tObjPtrRTIProperty<void*, cTestBase>("Partner", RTI_OFFSET(cTestThing, m_Partner)));
    // Functions stand in the same list as data, so a configuration key named Play is found there
    // and refused as a value.
    rti.AddProperty(MakeRTIFunction<&cTestThing::Play>("Play"));
    rti.AddProperty(MakeRTIFunction<&cTestThing::Add>("Add"));
    rti.AddProperty(MakeRTIFunction<&cTestThing::IsWide>("IsWide"));
    rti.AddProperty(MakeRTIFunction<&cTestThing::Poke>("Poke"));
});

void DeleteAll(cConfigSerializer& serializer)
{
    // Every object the serializer built is in its registry exactly once.
    for (int i = 0; i < serializer.GetRegisteredCount(); ++i) {
        // Nested objects have their own entries, and the test classes' destructors delete nothing
        // they point to, so each object goes once. The serializer keeps its entries, so it must
        // not be asked for these objects afterwards.
        cObjectPtr object = serializer.GetRegisteredObject(i);
        object.Delete();
    }
}

} // namespace RTITest
