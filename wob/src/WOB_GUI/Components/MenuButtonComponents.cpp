#include "WOB_GUI/Components/MenuButtonComponents.h"

tAbstractClassRTI<cMenuSetBasicComponent> cMenuSetBasicComponent::s_ClassRTI(
    "cMenuSetBasicComponent", [](tChildRTIClass& rti) { rti.AddParent<cGUIButtonComponent>(); });
