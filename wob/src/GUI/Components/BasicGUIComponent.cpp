/*
 * Binds components to movie nodes and sets up their class records. A component is bound by a path,
 * which is kept so that SetMovie can resolve it again, or directly to a node object. The navigable
 * component's record hands out its touch receiver and navigation node as interfaces.
 */
#include "GUI/Components/BasicGUIComponent.h"

#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"

tAbstractClassRTI<cBasicGUIComponent> cBasicGUIComponent::s_ClassRTI(
    "cBasicGUIComponent", [](tChildRTIClass& rti) { rti.AddParent<GUI::cGUIComponent>(); });

tAbstractClassRTI<cBasicNavComponent> cBasicNavComponent::s_ClassRTI("cBasicNavComponent", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicGUIComponent>();
    rti.AddParent<GUI::cGUIComponent>();
    AddNavInterfaces(rti);
});

namespace {

// Objects reach the casts as the component base they were handed out by.
cBasicNavComponent* NavOf(cObjectPtr object)
{
    // A void pointer may only be cast back to the type it was made from, so the cast goes through
    // the component base first and then down.
    return static_cast<cBasicNavComponent*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
}

} // namespace

void cBasicNavComponent::AddNavInterfaces(tChildRTIClass& rti)
{
    rti.AddInterface(new cInterfaceDefinitionBase(&GUI::cGUITouchInputHandler::s_ClassRTI, [](cObjectPtr object) {
        // The void pointer is made from the interface type itself, because the receiver need not
        // share the component's address.
        return cObjectPtr(static_cast<void*>(NavOf(object)->GetTouchReceiver()),
                          &GUI::cGUITouchInputHandler::s_ClassRTI);
    }));
    rti.AddInterface(new cInterfaceDefinitionBase(&GUI::cGUINavigationNode::s_ClassRTI, [](cObjectPtr object) {
        return cObjectPtr(static_cast<void*>(NavOf(object)->GetNavNode()), &GUI::cGUINavigationNode::s_ClassRTI);
    }));
}

cBasicGUIComponent::cBasicGUIComponent()
{
    m_State |= StateAutoMovieChange;
}

cBasicGUIComponent::cBasicGUIComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                       const Qe::PureString& path, int id)
    : cGUIComponent(group, id)
{
    m_State |= StateAutoMovieChange;
    // Virtual calls in a constructor stay in this class: an override of SetNode further down does
    // not run here.
    SetNode(movie, path);
}

cBasicGUIComponent::cBasicGUIComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                       cGUIQEMovieNode* node, int id)
    : cGUIComponent(group, id)
{
    // StateAutoMovieChange is not set here: there is no path to resolve in another movie.
    m_Node.Set(movie, node);
}

cBasicGUIComponent::cBasicGUIComponent(GUI::cGUIComponentGroup* group, int id) : cGUIComponent(group, id) {}

void cBasicGUIComponent::SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    // Without a path the node stays as it is, but the children are looked up again.
    if (m_NodePath.length() > 0) m_Node.Set(movie, GetNodePath());
    SetupNodes();
}

void cBasicGUIComponent::SetNode(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node)
{
    m_Node.Set(movie, node);
}

void cBasicGUIComponent::SetNode(const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path)
{
    m_NodePath.set(path.data(), path.length());
    m_Node.Set(movie, path);
}

Qe::PureUcs2 cBasicGUIComponent::GetTooltip()
{
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    return holder ? holder->GetEmptyText() : Qe::PureUcs2();
}
