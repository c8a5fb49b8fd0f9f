/*
 * Looks up the host's button component through TSInterface and names the button types and
 * positions, with an empty label for an index past the end.
 */
#include "CTessel/RGX/OSBInterface.h"

OSBInterface* OSBInterface::Get() {
    if (!TSInterface::m_Instance) return nullptr;
    // The cast also gives null for a component of another class.
    return dynamic_cast<OSBInterface*>(TSInterface::m_Instance->GetComponentInterface(TSStr(kType)));
}

const char* TSOSBList::GetLabel(unsigned i) {
    static const char* const labels[OSB_Count] = {
        "Left", "Right", "Launch", "Back", "Fullscreen Launch", "Hrb Velmora", "Hrb Tarrowin",
    };
    return i < OSB_Count ? labels[i] : "";
}

const char* TSOSBPosList::GetLabel(unsigned i) {
    static const char* const labels[] = {"Default", "Left", "Right", "Top", "Bottom"};
    return i < 5 ? labels[i] : "";
}
