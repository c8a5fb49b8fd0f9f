#pragma once
// The table's light controllers as one: a stand-in with the members the
// table calls (recorded in StandInCalls) until its class is built.
class TSTable;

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
