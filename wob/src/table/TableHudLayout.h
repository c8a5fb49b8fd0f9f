#pragma once
// The table heads-up layout word of the player's profile, unpacked into its
// fields and packed again. Bits 5 to 8 and 15 belong to no field and are
// not kept.
//   bits 0-2    dot-matrix position
//   bits 3-4    dot-matrix size
//   bit 9       kept as it is (meaning not known)
//   bits 10-11  kept as they are (meaning not known)
//   bits 12-13  picture-in-picture mode
//   bit 14      competition notification window
#include "qe/Types.h"

class TableHudLayout {
public:
    TableHudLayout() = default;
    explicit TableHudLayout(unsigned short word) { set(word); }

    void set(unsigned short word) {
        m_DMPos = word & 0x7u;
        m_DMSize = (word >> 3) & 0x3u;
        m_Field9 = (word >> 9) & 0x1u;
        m_Field10_11 = (word >> 10) & 0x3u;
        m_PipMode = (word >> 12) & 0x3u;
        m_NotifyWindow = ((word >> 14) & 0x1u) != 0;
    }
    unsigned short get() const {
        return static_cast<unsigned short>((m_DMPos & 0x7u) | (m_DMSize & 0x3u) << 3 | (m_Field9 & 0x1u) << 9 |
                                           (m_Field10_11 & 0x3u) << 10 | (m_PipMode & 0x3u) << 12 |
                                           (m_NotifyWindow ? 1u : 0u) << 14);
    }

    int dmPos() const { return static_cast<int>(m_DMPos); }
    int dmSize() const { return static_cast<int>(m_DMSize); }
    int field9() const { return static_cast<int>(m_Field9); }
    int field10_11() const { return static_cast<int>(m_Field10_11); }
    int pipMode() const { return static_cast<int>(m_PipMode); }
    bool notifyWindow() const { return m_NotifyWindow; }

    // Values beyond a field's bits keep only the bits that fit.
    void setDMPos(int v) { m_DMPos = static_cast<u32>(v) & 0x7u; }
    void setDMSize(int v) { m_DMSize = static_cast<u32>(v) & 0x3u; }
    void setPipMode(int v) { m_PipMode = static_cast<u32>(v) & 0x3u; }
    void setNotifyWindow(bool on) { m_NotifyWindow = on; }

private:
    u32 m_DMPos = 0;
    u32 m_DMSize = 0;
    u32 m_Field9 = 0;
    u32 m_Field10_11 = 0;
    u32 m_PipMode = 0;
    bool m_NotifyWindow = false;
};
