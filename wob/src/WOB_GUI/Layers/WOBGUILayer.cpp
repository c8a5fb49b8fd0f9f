/*
 * Defines the static run-time class records of the abstract layer types. The lambdas passed to
 * some of them declare parents and interfaces, and so set how these classes relate in the run-time
 * type system.
 */
#include "WOB_GUI/Layers/WOBGUILayer.h"

tAbstractClassRTI<cWOBGUILayerInterface> cWOBGUILayerInterface::s_ClassRTI("cWOBGUILayerInterface");
tAbstractClassRTI<cWOBGUIFlaggedRenderableLayerInterface> cWOBGUIFlaggedRenderableLayerInterface::s_ClassRTI(
    "cWOBGUIFlaggedRenderableLayerInterface");
// The one interface record here that names a parent: a screen layer also counts as a
// cWOBGUILayerInterface.
tAbstractClassRTI<cWOBScreenLayerInterface> cWOBScreenLayerInterface::s_ClassRTI(
    "cWOBScreenLayerInterface", [](tChildRTIClass& rti) { rti.AddParent<cWOBGUILayerInterface>(); });
tAbstractClassRTI<cWOBMenuRenderableLayerInterface> cWOBMenuRenderableLayerInterface::s_ClassRTI(
    "cWOBMenuRenderableLayerInterface");
tAbstractClassRTI<cWOBCTRUpperScreenRenderableLayerInterface> cWOBCTRUpperScreenRenderableLayerInterface::s_ClassRTI(
    "cWOBCTRUpperScreenRenderableLayerInterface");
tAbstractClassRTI<cWOBDRCOnlyRenderableLayerInterface> cWOBDRCOnlyRenderableLayerInterface::s_ClassRTI(
    "cWOBDRCOnlyRenderableLayerInterface");
tAbstractClassRTI<cWOBGUIDRCOnlyRenderableLayerInterface> cWOBGUIDRCOnlyRenderableLayerInterface::s_ClassRTI(
    "cWOBGUIDRCOnlyRenderableLayerInterface");
tAbstractClassRTI<cWOBActivatableLayerInterface> cWOBActivatableLayerInterface::s_ClassRTI(
    "cWOBActivatableLayerInterface");

tAbstractClassRTI<cWOBGUILayer> cWOBGUILayer::s_ClassRTI("cWOBGUILayer", [](tChildRTIClass& rti) {
    rti.AddParent<GUI::cGUILayer>();
    // The interface is served by the member m_LayerInterface rather than by a base class, so the
    // record needs the pointer to that member to get from a layer to its interface.
    rti.AddInterface(MakeWOBMemberInterface<cWOBGUILayerInterface, cWOBGUILayer, &cWOBGUILayer::m_LayerInterface>());
});
