#include "WOB_GUI/Components/TableSwitchComponent.h"

tAbstractClassRTI<cTableSwitchInterface> cTableSwitchInterface::s_ClassRTI("cTableSwitchInterface");

namespace {

template <class C>
void AddTableSwitchInterfaces(tChildRTIClass& rti)
{
    rti.AddInterface(new cInterfaceDefinitionBase(&cTableSwitchInterface::s_ClassRTI, [](cObjectPtr object) {
        C* component = static_cast<C*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
        return cObjectPtr(static_cast<void*>(static_cast<cTableSwitchInterface*>(&component->m_Interface)),
                          &cTableSwitchInterface::s_ClassRTI);
    }));
    AddAutoNavInterface<C>(rti);
}

} // namespace

tClassRTI<cTableSwitchComponent> cTableSwitchComponent::s_ClassRTI("cTableSwitchComponent", [](tChildRTIClass& rti) {
    rti.AddParent<cLinearSwitchBaseComponent>();
    AddTableSwitchInterfaces<cTableSwitchComponent>(rti);
});

tClassRTI<cWIIUTableSwitchComponent> cWIIUTableSwitchComponent::s_ClassRTI(
    "cWIIUTableSwitchComponent", [](tChildRTIClass& rti) { rti.AddParent<cTableSwitchComponent>(); });

tClassRTI<cKP2TableSwitchComponent> cKP2TableSwitchComponent::s_ClassRTI(
    "cKP2TableSwitchComponent", [](tChildRTIClass& rti) { rti.AddParent<cTableSwitchComponent>(); });

void cTableSwitchComponent::AppendOption(tOptionList& list, int contextId, Qe::PlaneTexture* texture)
{
    sOption& option = list.add();
    option.contextID = contextId;
    option.texture = texture;
}

cTableSwitchComponent::sTableNode::sTableNode() = default;
cTableSwitchComponent::sTableNode::~sTableNode() { texture.Destroy(); }

cTableSwitchComponent::cTableSwitchComponent() : m_Interface(this), m_AutoNav(this) { Construct(); }

cTableSwitchComponent::cTableSwitchComponent(GUI::cGUIComponentGroup* group,
                                             const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path,
                                             int id)
    : cLinearSwitchBaseComponent(group, movie, path, id), m_Interface(this), m_AutoNav(this)
{
    Construct();
}

cTableSwitchComponent::~cTableSwitchComponent()
{
    for (int i = 0; i < m_TableNodes.count; ++i) delete m_TableNodes[i];
}

void cTableSwitchComponent::Construct()
{
    m_Axis = Axis_Horizontal;
    m_State |= StateAutoChangeFilter;
    m_SwitchSpeed = 15;
}

void cTableSwitchComponent::SetAutoChangeFilter(bool on)
{
    if (on)
        m_State |= StateAutoChangeFilter;
    else
        m_State &= ~StateAutoChangeFilter;
}

void cTableSwitchComponent::SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    cLinearSwitchBaseComponent::SetMovie(movie);
}

void cTableSwitchComponent::SetupNodes() { cLinearSwitchBaseComponent::SetupNodes(); }

bool cTableSwitchComponent::IsNavigationActive() const
{
    constexpr s32 wanted = StateEnabled | s32{StateActive};
    return m_Focusable && (m_State & wanted) == wanted;
}

bool cTableSwitchComponent::OnButtonEvent(GUI::sButtonEventData&) { return false; }
void cTableSwitchComponent::OnFocused() { m_State |= StateFocused; }
void cTableSwitchComponent::OnFocusLost() { m_State &= ~StateFocused; }
void cTableSwitchComponent::OnGesture(GUI::sGestureData&) {}

void cTableSwitchComponent::Next()
{
    if (m_TableOptions > 0) cLinearSwitchBaseComponent::Next();
}

void cTableSwitchComponent::Prev()
{
    if (m_TableOptions > 0) cLinearSwitchBaseComponent::Prev();
}

void cTableSwitchComponent::OnScrollStarted() { m_TouchSelection = false; }
void cTableSwitchComponent::OnScrollFinished() { m_TouchSelection = m_SelectionPending = false; }
void cTableSwitchComponent::OnDialPositionChanged() { DefaultOnDialPositionChanged(); }
void cTableSwitchComponent::InitOptions() { m_Options.removeAll(); }
void cTableSwitchComponent::DeactivateVisibleOptions(bool) {}
void cTableSwitchComponent::DeactivateVisibleOption(int) {}

void cTableSwitchComponent::SetupVisibleOption(sVisibleOption& option, float repeatOffset)
{
    if (option.option < 0 || option.option >= m_Options.count) return;
    option.centre = m_Options[option.option].position + repeatOffset;
    option.length = m_Options[option.option].size;
}

void cTableSwitchComponent::UpdateVisibleOption(const sVisibleOption&, float, float) {}

cDialSwitchBaseComponent::sOptionInfo cTableSwitchComponent::GetOptionInfo(int option) const
{
    sOptionInfo info;
    if (option < 0 || option >= m_Options.count) return info;
    info.centre = m_Options[option].position;
    info.length = m_Options[option].size;
    return info;
}

void cTableSwitchComponent::RefreshSelection() {}

int cTableSwitchComponent::GetFillerNum(float) const { return 0; }

int cTableSwitchComponent::GetSelectedTable() const
{
    if (m_SelectedIndex < 0 || m_SelectedIndex >= m_Options.count) return -1;
    return m_Options[m_SelectedIndex].contextID;
}

void cTableSwitchComponent::RefreshList()
{
    m_PreferredID = GetSelectedTable();
    InitOptions();
}

// ---- variants ---------------------------------------------------------------------------

void cWIIUTableSwitchComponent::SetupNodes() { cTableSwitchComponent::SetupNodes(); }
void cWIIUTableSwitchComponent::Activate() { cTableSwitchComponent::Activate(); }
void cWIIUTableSwitchComponent::OnDialPositionChanged() { cTableSwitchComponent::OnDialPositionChanged(); }
int cWIIUTableSwitchComponent::GetFillerNum(float) const { return m_TableNodes.count / 2 + 1; }

void cKP2TableSwitchComponent::SetupNodes() { cTableSwitchComponent::SetupNodes(); }
void cKP2TableSwitchComponent::Disable() { cTableSwitchComponent::Disable(); }
void cKP2TableSwitchComponent::Enable() { cTableSwitchComponent::Enable(); }
void cKP2TableSwitchComponent::UpdateDialAnim(const Qe::Vector2_float& position)
{
    cTableSwitchComponent::UpdateDialAnim(position);
}
void cKP2TableSwitchComponent::OnDialPositionChanged() { cTableSwitchComponent::OnDialPositionChanged(); }
void cKP2TableSwitchComponent::InitOptions() { m_Options.removeAll(); }
void cKP2TableSwitchComponent::UpdateVisibleOption(const sVisibleOption&, float, float) {}
