/*
 * Registers a component class by name, with its parent and navigation interfaces.
 */
#include "TestComponents.h"

namespace GUITest {

tClassRTI<PlainNav> PlainNav::s_ClassRTI("GUITestPlainNav", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicNavComponent>();
    cBasicNavComponent::AddNavInterfaces(rti);
});

} // namespace GUITest
