#pragma once
// The menu set's button components. So far only the base every menu-set
// component shares, with its class record; the components themselves come
// with the menus built from configuration.
#include "WOB_GUI/Components/ButtonComponents.h"

class cMenuSetBasicComponent : public cGUIButtonComponent {
public:
    static tAbstractClassRTI<cMenuSetBasicComponent> s_ClassRTI;
    using cGUIButtonComponent::cGUIButtonComponent;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};
