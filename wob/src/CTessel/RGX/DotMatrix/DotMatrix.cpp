/*
 * Runs the display's channels and paints them in list order. Process calls ProcessDMI on the
 * listed channels, clears the device's present buffer, then lets channels paint until one stops
 * the walk; that one is kept in m_Shown for the next call. The channel list and the named events
 * are the table's when the engine has one and this object's own otherwise, which is why the list
 * and event methods ask TSTable::Of first.
 */
#include "CTessel/RGX/DotMatrix/DotMatrix.h"

#include "CTessel/Common/TSMemory.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixFont.h"
#include "dotmatrix_device/DotMatrixPalette.h"

#include <algorithm>

TSTargetDesc* DotMatrix::GetDescStatic() {
    return TSDescribeClassOnce<DotMatrix>(TSTarget::GetDescStatic(), "DotMatrix");
}

// The palette has to exist before SetDMDPalette(0), which hands it to the device. A null device
// leaves m_Palette null, and then only the preset number is stored.
void DotMatrix::SetDMD(DotMatrixDevice* device) {
    m_Device = device;
    m_Palette = device ? device->createPalette() : nullptr;
    SetDMDPalette(0);
    m_Width = DotMatrixDevice::kWidth;
    m_Height = DotMatrixDevice::kHeight;
}

void DotMatrix::SetDMDPalette(int preset) {
    m_Preset = preset < 0 ? 0 : (preset > 7 ? 7 : preset);
    if (!m_Palette) return;
    m_Palette->setPreset(preset);
    if (m_Device) m_Device->setCurrentPalette(m_Palette);
}

void DotMatrix::LinkInterface(DMInterfaceBase* channel) {
    if (channel) channel->DMInit(this);
}

DMIList& DotMatrix::GetList() {
    TSTable* table = TSTable::Of(m_Engine);
    return table ? table->m_DMIs : m_OwnList;
}

void DotMatrix::RegisterDMI(DMInterfaceBase* channel) {
    if (!channel || IsRegistered(channel)) return;
    if (TSTable* table = TSTable::Of(m_Engine))
        table->RegisterDMI(channel);
    else
        m_OwnList.Insert(channel);
}

void DotMatrix::UnRegisterDMI(DMInterfaceBase* channel) {
    if (TSTable* table = TSTable::Of(m_Engine))
        table->UnRegisterDMI(channel);
    else
        ExactRemove(m_OwnList, channel);
}

void DotMatrix::SortDMIs() {
    if (TSTable* table = TSTable::Of(m_Engine)) {
        table->SortDMIs();
        return;
    }
    DMIList& list = m_OwnList;
    // Besides saving work, this keeps &list[0] below from being taken on an empty list.
    if (list.GetCount() < 2) return;
    const DMICompare compare;
    // Stable, so channels that compare equal keep their present order.
    std::stable_sort(&list[0], &list[0] + list.GetCount(),
                     [&](DMInterfaceBase* a, DMInterfaceBase* b) { return compare(a, b) < 0; });
}

bool DotMatrix::IsRegistered(DMInterfaceBase* channel) {
    for (DMInterfaceBase* listed : GetList())
        if (listed == channel) return true;
    return false;
}

void DotMatrix::RegisterEvent(const TSStr& name, Event* event) {
    if (TSTable* table = TSTable::Of(m_Engine)) {
        table->RegisterEvent(name, event);
        return;
    }
    for (NamedEvent& entry : m_OwnEvents)
        if (entry.name == name) {
            entry.event = event;
            return;
        }
    TSStr kept;
    kept.Set(name.view());
    m_OwnEvents.add(NamedEvent{kept, event});
}

Event* DotMatrix::GetEvent(const Qe::PureString& name) {
    if (TSTable* table = TSTable::Of(m_Engine)) return table->GetEvent(name);
    for (const NamedEvent& entry : m_OwnEvents)
        if (entry.name.view() == name) return entry.event;
    return nullptr;
}

void DotMatrix::Process() { ProcessInterfaces(GetList(), m_Shown); }

void DotMatrix::Reset() {
    GetList().Clear();
    m_Shown = nullptr;
}

void DotMatrix::ProcessInterfaces(DMIList& list, DMInterfaceBase*& shown) {
    // A walk by position would skip the channel after one that leaves the
    // list in its own ProcessDMI: walk a copy, and process each channel that
    // is still listed when its turn comes.
    m_Walk.removeAll();
    for (DMInterfaceBase* channel : list) m_Walk.add(channel);
    for (int i = 0; i < m_Walk.count; ++i) {
        DMInterfaceBase* channel = m_Walk[i];
        if (ExactFind(list, channel) >= 0) channel->ProcessDMI();
    }
    if (m_Device) m_Device->clearPresentBuffer(0);
    // Painting walks the live list, so a channel listed during the walk above can be painted now,
    // although its first ProcessDMI comes with a later call.
    DisplayInterfaces(list, shown);
}

// Delayed channels met before the stop paint last, even when another channel has stopped the first
// pass. With A delayed, B stopping and C behind them, B paints, then A, and C is not reached; if
// A's Display also returns true, A replaces B as the stopped one.
void DotMatrix::DisplayInterfaces(DMIList& list, DMInterfaceBase*& shown) {
    m_Delayed.removeAll();
    DMInterfaceBase* stopped = nullptr;
    for (int i = 0; i < list.GetCount(); ++i) {
        DMInterfaceBase* channel = list[i];
        if (channel->m_DelayedPaint) {
            m_Delayed.add(channel);
            continue;
        }
        if (channel->Display(this)) {
            stopped = channel;
            break;
        }
    }
    for (int i = 0; i < m_Delayed.count; ++i)
        if (m_Delayed[i]->Display(this)) {
            stopped = m_Delayed[i];
            break;
        }
    // If no channel stops the walk, the remembered one stays and is not cleared.
    if (!stopped || stopped == shown) return;
    if (shown && shown->ClearIfNotVisible()) shown->Clear();
    shown = stopped;
}

// Count and size are zeroed before the font fills them, so a null font yields an empty text, not a
// null reference.
TSDotMatrixTextRef DotMatrix::Text(TSFont* font, const TSUcs2& text) {
    TSDotMatrixTextRef ref(TSDotMatrixTextPool::Get().Acquire());
    ref->m_Count = 0;
    ref->m_Width = 0;
    ref->m_Height = 0;
    if (font) font->GetText(ref, text);
    return ref;
}

namespace {
const bool registeredDotMatrix = TSTypeInitializer::Get().Add(&DotMatrix::GetDescStatic);
}
