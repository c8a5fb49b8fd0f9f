#pragma once
// The table's lamp logic. Until its classes are built: the light controller
// base (logic type "LightControllerBase") with the activate operation
// dot-matrix events call, and the table's light controllers as one, a
// stand-in with the members the table calls (recorded in StandInCalls).
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"

class TSTable;

class TSLightControllerBase : public StateHolder {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    virtual void Onactivate() {}
    virtual void Onoff() {}
};

class AllLightController {
public:
    explicit AllLightController(TSTable* table) : m_Table(table) {}
    virtual ~AllLightController() = default;

    virtual void InitAllCtrl1();
    virtual void InitAllCtrl2();
    virtual void ResetAll();

    TSTable* GetTable() const { return m_Table; }

private:
    TSTable* m_Table;
};
