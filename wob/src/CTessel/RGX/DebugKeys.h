#pragma once
// Debug keys: an object the table presses when the physics table reports
// its key. The logic type "DebugKeys" builds on it.
#include "CTessel/Common/TSTarget.h"

class DebugKeysBase {
public:
    virtual ~DebugKeysBase() = default;
    virtual void Press() = 0;
};

// A debug key that calls a function of its table.
template <class Owner>
class DebugKeyCall : public DebugKeysBase {
public:
    DebugKeyCall(Owner* owner, void (Owner::*call)()) : m_Owner(owner), m_Call(call) {}
    void Press() override { (m_Owner->*m_Call)(); }

private:
    Owner* m_Owner;
    void (Owner::*m_Call)();
};

// The logic object of a table's debug keys.
class DebugKeys : public TSTarget, public DebugKeysBase {
public:
    void Press() override {}
};
