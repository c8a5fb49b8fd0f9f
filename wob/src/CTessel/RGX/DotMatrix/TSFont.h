#pragma once
// A dot-matrix font of the table (logic type "Font"): the font file in the
// table's "dotmatrix/" folder with its letter and space widths and border
// style; the device loads it with the table, and texts are laid out in it.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/DotMatrix/DotMatrixLists.h"
#include "CTessel/RGX/DotMatrix/TSDotMatrixText.h"

class DotMatrixFont;

class TSFont : public TSTarget {
public:
    // The longest text laid out; the rest is cut.
    static constexpr int kMaxLayoutChars = 1024;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Asks the table's device (through the root) for the font.
    void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) override;
    // Lays the text (upper-cased with AllCaps, at most 1024 characters) out
    // into the referenced text.
    void GetText(const TSDotMatrixTextRef& ref, const TSUcs2& text) const;

    void SetAllCaps(const bool& v) { m_AllCaps = v; }
    void Setfont_file(const TSStr& v) { m_FontFile = v; }
    void Setspace1(const s64& v) { m_Space1 = v; }
    void Setspace2(const s64& v) { m_Space2 = v; }
    void SetBorder(const int& v) { m_Border = v; }

    bool m_AllCaps = false;
    TSStr m_FontFile;
    s64 m_Space1 = 0;
    s64 m_Space2 = 0;
    int m_Border = 0;
    // Made by the device, owned by it.
    DotMatrixFont* m_Font = nullptr;
};

struct TSObjectPVPTSFont : TSObjectPVP<TSFont*> {
    TSObjectPVPTSFont() : TSObjectPVP<TSFont*>("Font") {}
};
