/*
 * Exposes a dot-matrix font to the table's logic: the described properties fill plain fields, and
 * loading turns those fields into a device font that texts are then laid out with.
 * AddToLoadRepository has to find a device before GetText gives anything but an empty layout.
 * While a font is held no second one is made, so a later change of file, spaces or border does not
 * reach it; AllCaps is read at each layout.
 */
#include "CTessel/RGX/DotMatrix/TSFont.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixFont.h"
#include "qe/Ucs2.h"

TSTargetDesc* TSFont::GetDescStatic() { return TSDescribeClassOnce<TSFont>(TSTarget::GetDescStatic(), "Font"); }

void TSFont::Describe(TSTargetDesc& desc) {
    static TSBoolPVP allCaps;
    static TSStringPVP file;
    static TSInt64PVP space1;
    static TSInt64PVP space2;
    static TSBorderListPVP border;
    desc.AddProperty("AllCaps", TSBindSetter<&TSFont::SetAllCaps>(), TSBindGetter<&TSFont::m_AllCaps>(), &allCaps, 2);
    desc.AddProperty("font_file", TSBindSetter<&TSFont::Setfont_file>(), TSBindGetter<&TSFont::m_FontFile>(), &file, 2);
    desc.AddProperty("space1", TSBindSetter<&TSFont::Setspace1>(), TSBindGetter<&TSFont::m_Space1>(), &space1, 2);
    desc.AddProperty("space2", TSBindSetter<&TSFont::Setspace2>(), TSBindGetter<&TSFont::m_Space2>(), &space2, 2);
    desc.AddProperty("Border", TSBindSetter<&TSFont::SetBorder>(), TSBindGetter<&TSFont::m_Border>(), &border, 2);
}

namespace {
// Saturates instead of wrapping, so a space of 5000000000 becomes 2147483647.
int clampInt(s64 v) { return v < -0x7FFFFFFF ? -0x7FFFFFFF : (v > 0x7FFFFFFF ? 0x7FFFFFFF : int(v)); }
} // namespace

void TSFont::AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) {
    (void)a;
    (void)b;
    // A call that finds no device leaves m_Font null, so a later call can try again.
    if (m_Font || !m_Engine) return;
    DotMatrix* root = static_cast<DotMatrix*>(m_Engine->GetSingleton("DotMatrix", false));
    DotMatrixDevice* device = root ? root->GetDevice() : nullptr;
    if (!device) return;
    // The device refuses names that are absolute or climb out of its folder.
    m_Font = device->createFont(Qe::ConstString(m_FontFile.view()), clampInt(m_Space1), clampInt(m_Space2),
                                static_cast<unsigned char>(m_Border < 0 || m_Border > 3 ? 0 : m_Border));
}

void TSFont::GetText(const TSDotMatrixTextRef& ref, const TSUcs2& text) const {
    if (!ref.Get()) return;
    // Without a font the target is emptied, so it does not go on showing an earlier layout.
    if (!m_Font) {
        ref->m_Count = 0;
        ref->m_Width = 0;
        ref->m_Height = 0;
        return;
    }
    // Upper-casing works in place, so it gets a copy and the caller's text stays as it was; a
    // 1500-character text is cut to its first 1024.
    u16 copy[kMaxLayoutChars];
    const int n = int(text.GetLength()) < kMaxLayoutChars ? int(text.GetLength()) : kMaxLayoutChars;
    for (int i = 0; i < n; ++i) copy[i] = text.GetData()[i];
    Qe::PureStaticUcs2 working(copy, n);
    if (m_AllCaps) working.toUpperCase();
    m_Font->getText(*ref.Get(), working);
}

namespace {
const bool registeredTSFont = TSTypeInitializer::Get().Add(&TSFont::GetDescStatic) &&
                        TSGlobalMemoryHolderManager::Get().Register(&TSDotMatrixTextPool::CleanupGlobalMemory);
}
