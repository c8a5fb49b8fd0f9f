#pragma once
// Components are the interactive and animated elements of a screen; a
// component group initialises, activates, updates and deactivates its
// components together and passes their events to one listener (normally the
// screen handler).
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/Array.h"
#include "qe/Delegate.h"
#include "qe/Types.h"

namespace GUI {

class cGUIComponentGroup;

class cGUIComponent {
public:
    enum : s32 {
        StateActive = 1,
        StateActivateWithGroup = 2,
        StateBusy = 4,  // still animating: keeps a deactivating group processing
    };

    static tAbstractClassRTI<cGUIComponent> s_ClassRTI;

    cGUIComponent() = default;
    // Joins `group` when one is given.
    cGUIComponent(cGUIComponentGroup* group, int id);

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cGUIComponent() = default;
    virtual void Initialize() {}
    virtual void PostInitialize() {}
    virtual void Activate() = 0;
    virtual void Update(float) {}
    virtual void Deactivate() = 0;
    virtual void Deactivated() = 0;
    virtual void Disable() {}
    virtual void Enable() {}

    // The group's OnComponentEvent(event, id); nothing outside a group.
    void GenerateEvent(int event) const;

    // The component seen as an interface its class record offers, or null.
    template <class I>
    I* GetInterface()
    {
        return cObjectPtr(this, GetClass()).GetInterface(&I::s_ClassRTI).template Get<I>();
    }

    cGUIComponentGroup* GetGroup() const { return m_Group; }
    void SetGroup(cGUIComponentGroup* group) { m_Group = group; }
    s32 GetState() const { return m_State; }
    void SetState(s32 state) { m_State = state; }
    bool IsActive() const { return (m_State & StateActive) != 0; }
    bool IsBusy() const { return (m_State & StateBusy) != 0; }
    s32 GetId() const { return m_Id; }

protected:
    cGUIComponentGroup* m_Group = nullptr;
    s32 m_State = StateActivateWithGroup;
    s32 m_Id = -1;
};

class cGUIComponentGroup {
public:
    using Listener = Qe::Delegate<void(int event, int componentId)>;
    enum : u8 {
        FlagActive = 1,
        FlagProcessing = 2,  // deactivating, or a component still busy
    };

    cGUIComponentGroup() = default;
    cGUIComponentGroup(const cGUIComponentGroup&) = delete;
    cGUIComponentGroup& operator=(const cGUIComponentGroup&) = delete;
    // Deletes every component.
    virtual ~cGUIComponentGroup();
    virtual void Initialize();
    virtual void PostInitialize();
    virtual void Activate();
    virtual void Update(float dt);
    virtual void Deactivate();
    virtual void Deactivated();
    virtual bool IsActive() const { return (m_Flags & FlagActive) != 0; }
    virtual bool IsProcessing() const { return (m_Flags & (FlagActive | FlagProcessing)) != 0; }
    virtual void OnComponentEvent(int event, int componentId);

    // Takes ownership.
    void AddComponent(cGUIComponent* component);
    // Index of the first component with that id; -1 when none.
    int FindComponent(int id) const;
    cGUIComponent* GetComponent(int id, cClassRTIBase* classRecord = nullptr) const;
    cGUIComponent* GetComponentByIndex(int index, cClassRTIBase* classRecord = nullptr) const;
    void ActivateComponent(int id);
    void ActivateComponentByIndex(int index);
    void DeactivateComponent(int id, bool immediately);
    void DeactivateComponentByIndex(int index, bool immediately);

    void SetListener(Listener listener) { m_Listener = listener; }
    int GetComponentCount() const { return m_Components.count; }
    u8 GetFlags() const { return m_Flags; }

private:
    Listener m_Listener;
    Qe::DynamicArray<cGUIComponent*> m_Components;
    u8 m_Flags = 0;
};

} // namespace GUI
