/*
 * Lets the table's logic put the physics table into its dot-matrix handler mode and choose the
 * display's size, position and palette there. The slots reach the physics table through the
 * engine's TSTable. Size and position are stored as well as sent, so a choice made while off waits
 * for the next On, and PostLoad sends the stored values again. Without a physics table the switch,
 * size and position slots still update the fields.
 */
#include "CTessel/RGX/DotMatrixHandler.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/TSTable.h"
#include "table/PlayTable.h"

TSTargetDesc* DotMatrixHandler::GetDescStatic() {
    return TSDescribeClassOnce<DotMatrixHandler>(TSTarget::GetDescStatic(), "DotMatrixHandler");
}

void DotMatrixHandler::Describe(TSTargetDesc& desc) {
    static TSBoolPVP on;
    static TSInt64PVP lastSize;
    static TSInt64PVP lastPos;
    // These defaults equal the member initialisers and the values in Reset; the three places have
    // to change together.
    on.SetDefaultValue(false);
    lastSize.SetDefaultValue(3);
    lastPos.SetDefaultValue(-1);
    // The property and the slot named "On" differ: SetOn just stores the flag, while OnOn also
    // changes the physics table's mode.
    desc.AddProperty("On", TSBindSetter<&DotMatrixHandler::SetOn>(), TSBindGetter<&DotMatrixHandler::m_On>(), &on, 2);
    desc.AddProperty("last_size", TSBindSetter<&DotMatrixHandler::Setlast_size>(),
                     TSBindGetter<&DotMatrixHandler::m_LastSize>(), &lastSize, 2);
    desc.AddProperty("last_pos", TSBindSetter<&DotMatrixHandler::Setlast_pos>(),
                     TSBindGetter<&DotMatrixHandler::m_LastPos>(), &lastPos, 2);
    desc.AddSlot("On", TSBindSlot<&DotMatrixHandler::OnOn>(), "void");
    desc.AddSlot("Off", TSBindSlot<&DotMatrixHandler::OnOff>(), "void");
    desc.AddSlot("DMD_size_OFF", TSBindSlot<&DotMatrixHandler::OnSizeOff>(), "void");
    desc.AddSlot("DMD_size_Small", TSBindSlot<&DotMatrixHandler::OnSizeSmall>(), "void");
    desc.AddSlot("DMD_size_Medium", TSBindSlot<&DotMatrixHandler::OnSizeMedium>(), "void");
    desc.AddSlot("DMD_size_Large", TSBindSlot<&DotMatrixHandler::OnSizeLarge>(), "void");
    desc.AddSlot("DMD_Position_Center", TSBindSlot<&DotMatrixHandler::OnPositionCenter>(), "void");
    desc.AddSlot("DMD_Position_topLeft", TSBindSlot<&DotMatrixHandler::OnPositionTopLeft>(), "void");
    desc.AddSlot("DMD_Position_topCenter", TSBindSlot<&DotMatrixHandler::OnPositionTopCenter>(), "void");
    desc.AddSlot("DMD_Position_topRight", TSBindSlot<&DotMatrixHandler::OnPositionTopRight>(), "void");
    desc.AddSlot("DMD_Position_bottomLeft", TSBindSlot<&DotMatrixHandler::OnPositionBottomLeft>(), "void");
    desc.AddSlot("DMD_Position_bottomRight", TSBindSlot<&DotMatrixHandler::OnPositionBottomRight>(), "void");
    desc.AddSlot("setDotmatrixColorPreset", TSBindSlot<&DotMatrixHandler::OnsetDotmatrixColorPreset>(), "Qe::s64");
}

TSTable* DotMatrixHandler::table() const { return TSTable::Of(m_Engine); }

PlayTable* DotMatrixHandler::playTable() const {
    TSTable* t = table();
    return t ? t->GetPlayTable() : nullptr;
}

void DotMatrixHandler::Initialize() {
    // The handler looks itself up as a singleton; nothing needs the answer.
    (void)m_Engine->GetSingleton(TSStr("DotMatrixHandler"), false);
}

void DotMatrixHandler::Reset() {
    m_On = false;
    m_LastSize = 3;
    m_LastPos = -1;
}

void DotMatrixHandler::OnOn(const s64&) {
    m_On = true;
    PlayTable* play = playTable();
    if (!play) return;
    // The mode is entered first, then the stored choice is applied: if size 1 and position 2 were
    // chosen while off, they are sent now.
    play->setOperatorMenuMode(kHandlerMode, false);
    play->setDMSize(s32(m_LastSize));
    play->setDMPosition(s32(m_LastPos));
}

void DotMatrixHandler::OnOff(const s64&) {
    m_On = false;
    // The stored size and position are left alone, so the next On brings them back.
    if (PlayTable* play = playTable()) play->setOperatorMenuMode(0, false);
}

void DotMatrixHandler::setSize(s64 size) {
    // Stored before m_On is tested, so a size chosen while off is not lost.
    m_LastSize = size;
    PlayTable* play = playTable();
    if (m_On && play) play->setDMSize(s32(size));
}

void DotMatrixHandler::setPosition(s64 position) {
    m_LastPos = position;
    PlayTable* play = playTable();
    if (m_On && play) play->setDMPosition(s32(position));
}

void DotMatrixHandler::OnsetDotmatrixColorPreset(const s64& preset) {
    // A preset is not remembered as size and position are: one sent while off is dropped.
    if (!m_On) return;
    TSTable* t = table();
    if (t && t->m_DotMatrix) t->m_DotMatrix->SetDMDPalette(s32(preset));
}

bool DotMatrixHandler::PostLoad() {
    PlayTable* play = playTable();
    if (!play) return false;
    const int mode = play->operatorMenuMode();
    // In another mode the table keeps that mode through the load. From mode 0, with On set, size 1
    // and position 2, the table enters mode 3 and ends at size 1 and position 2.
    if (mode == 0 || mode == kHandlerMode) {
        if (m_On) {
            play->setOperatorMenuMode(kHandlerMode, false);
            play->setDMSize(3);
            play->setDMPosition(-1);
        } else {
            play->setOperatorMenuMode(0, false);
        }
    }
    // This does not depend on the mode found above, so the stored choice is sent even where the
    // mode was left alone.
    if (m_On) {
        play->setDMSize(s32(m_LastSize));
        play->setDMPosition(s32(m_LastPos));
    }
    return false;
}

namespace {
const bool registeredDotMatrixHandler = TSTypeInitializer::Get().Add(&DotMatrixHandler::GetDescStatic);
}
