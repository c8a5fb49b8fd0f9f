#pragma once
// Logic type "DotMatrixHandler": holds the table in the dot-matrix handler
// mode of the physics table (operator-menu mode 3), in which the logic
// chooses the display's size class and position and may change its colour
// preset. Entering the mode restores the size and position chosen last.
#include "CTessel/Common/TSTarget.h"

class PlayTable;
class TSTable;

class DotMatrixHandler : public TSTarget {
public:
    // The operator-menu mode of the physics table this handler holds.
    static constexpr int kHandlerMode = 3;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    // Off, large, at the HUD layout's position; the physics table is left
    // to the table's own reset.
    void Reset() override;
    // Brings the physics table in line with the loaded On, unless the
    // operator menu is open (modes 1 and 2), then applies the chosen size
    // and position while On.
    bool PostLoad() override;

    void SetOn(const bool& v) { m_On = v; }
    void Setlast_size(const s64& v) { m_LastSize = v; }
    void Setlast_pos(const s64& v) { m_LastPos = v; }

    bool m_On = false;
    s64 m_LastSize = 3;
    s64 m_LastPos = -1;

private:
    TSTable* table() const;
    PlayTable* playTable() const;
    void OnOn(const s64&);
    void OnOff(const s64&);
    void setSize(s64 size);
    void setPosition(s64 position);
    void OnSizeOff(const s64&) { setSize(0); }
    void OnSizeSmall(const s64&) { setSize(1); }
    void OnSizeMedium(const s64&) { setSize(2); }
    void OnSizeLarge(const s64&) { setSize(3); }
    void OnPositionCenter(const s64&) { setPosition(-1); }
    void OnPositionTopLeft(const s64&) { setPosition(0); }
    void OnPositionTopCenter(const s64&) { setPosition(1); }
    void OnPositionTopRight(const s64&) { setPosition(2); }
    void OnPositionBottomLeft(const s64&) { setPosition(3); }
    void OnPositionBottomRight(const s64&) { setPosition(4); }
    void OnsetDotmatrixColorPreset(const s64& preset);
};
