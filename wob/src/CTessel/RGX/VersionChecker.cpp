/*
 * Routes one getPlatform input to the single output whose name matches the running table's
 * platform id. Initialize searches the signals of the object's own description and keeps the index
 * of the match; from then on an input goes through HandleInput to TriggerSignal, which fires the
 * connection at that index. Until Initialize has run, or when nothing matches, the index is -1 and
 * inputs end there. The untyped switch fires without a value, the typed ones hand on the address
 * of theirs, and a separate older switch answers from fixed signal numbers. A static initializer
 * at the end registers the descriptions.
 */
#include "CTessel/RGX/VersionChecker.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/TSTable.h"
#include "shell/Globals.h"

// The position in this table becomes the signal number, so inserting or moving a name renumbers
// the outputs after it. kOutputCount has to grow with the list: a smaller count does not compile,
// a larger one leaves null names at the end for addOutputs to register.
const char* const VersionCheckerBase::kOutputNames[kOutputCount] = {
    "x360_rgx2",  "win8_rgx2",  "gwfl_rgx2",  "ps3_kp",     "ps3_vp",     "ctr_kp",           "ctr_vp",
    "iphone_kp",  "iphone_vp",  "ipad_kp",    "ipad_vp",    "tegra_kp",   "tegra_vp",         "tegra3_kp",
    "amazon_kp",  "vita_kp2",   "ps3_kp2",    "osx_kp2",    "wiiu_kp2",   "ctr_tq",           "vita_tq",
    "ps3_tq",     "tegra_tq",   "osx_tq",     "wiiu_tq",    "iphone_tq",  "ipad_tq",          "ctr_dwm",
    "vita_dwm",   "ps3_dwm",    "tegra_dwm",  "osx_dwm",    "wiiu_dwm",   "iphone_dwm",       "ipad_dwm",
    "steam_rgx2", "wp7_rgx2",   "wp8_rgx2",   "one_rgx2",   "one_rgx3",   "ps4_kp3",          "iphone_standalone",
    "ipad_standalone", "tegra_standalone",
};

namespace {
// Must be moved along with "osx_kp2" whenever kOutputNames changes, because addOutputs uses it
// both to register that name first and to skip it in the loop.
constexpr int kOsxKp2 = 17; // its place in the untyped order

// The typed switches registered "osx_kp2" first; the rest keep their order.
void addOutputs(TSTargetDesc& desc, const char* payload, bool osxFirst) {
    // With osxFirst the names ahead of "osx_kp2" shift up by one: "osx_kp2" takes 0, "x360_rgx2"
    // goes from 0 to 1 and "ps3_kp2" from 16 to 17. From "wiiu_kp2", at 18, both orders agree
    // again.
    if (osxFirst) desc.AddSignal(VersionCheckerBase::kOutputNames[kOsxKp2], payload);
    for (int i = 0; i < VersionCheckerBase::kOutputCount; ++i)
        if (!osxFirst || i != kOsxKp2) desc.AddSignal(VersionCheckerBase::kOutputNames[i], payload);
}
} // namespace

// ---- base -------------------------------------------------------------------------------

TSTargetDesc* VersionCheckerBase::GetDescStatic() {
    // Written out instead of using TSDescribeClassOnce because the base needs its own fill step,
    // the lambda that changes the flags and the creator after Describe.
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<VersionCheckerBase>(desc, done, TSTarget::GetDescStatic(), "VersionCheckerBase",
                                               [](TSTargetDesc& d) {
                                                   Describe(d);
                                                   // Abstract: no object of this type itself.
                                                   d.m_Flags = TSTargetDesc::kNoTypeIndex;
                                                   d.m_Create = nullptr;
                                               });
}

void VersionCheckerBase::Describe(TSTargetDesc&) {}

void VersionCheckerBase::Initialize() {
    // Reset first, so that initializing again under another table cannot keep an earlier choice
    // when the search below finds nothing.
    m_Chosen = -1;
    TSTable* table = TSTable::Of(m_Engine);
    if (!table) return;
    const TSStr id = table->GetPlatformName();
    const Qe::DynamicArray<TSSignalDesc>& signals = m_Desc->m_Signals;
    // The index kept is one into this object's own signal list, not into kOutputNames. That is
    // what makes one search work for both orders: "iphone_kp" is entry 7 of the untyped order and
    // entry 8 of the typed one.
    for (int i = 0; i < signals.count; ++i) {
        if (signals[i].lookupName.view() == id.view()) {
            m_Chosen = i;
            return;
        }
    }
}

// Does nothing by itself; the untyped and typed switches override it with their own way of firing.
void VersionCheckerBase::TriggerSignal(int, void*) {}

// ---- untyped ------------------------------------------------------------------------------

TSTargetDesc* VersionCheckerNG::GetDescStatic() {
    return TSDescribeClassOnce<VersionCheckerNG>(*VersionCheckerBase::GetDescStatic(), "VersionCheckerNG");
}

void VersionCheckerNG::Describe(TSTargetDesc& desc) {
    desc.AddSlot("getPlatform", TSBindSlot<&VersionCheckerNG::SlotHandlergetPlatform>(), "void");
    addOutputs(desc, "void", false);
}

void VersionCheckerNG::TriggerSignal(int index, void*) {
    // The test must come before the cast: -1 turned into unsigned would be a huge connection
    // number.
    if (index >= 0) EmitVoid(unsigned(index));
}

// ---- typed --------------------------------------------------------------------------------

template <class Payload>
void VersionCheckerTyped<Payload>::Describe(TSTargetDesc& desc) {
    // The slot and the outputs carry the same type text, so a value leaves as the type it came in
    // as.
    desc.AddSlot("getPlatform", TSBindSlot<&VersionCheckerTyped::OngetPlatform>(), Payload::kTypeText);
    addOutputs(desc, Payload::kTypeText, true);
}

template <class Payload>
void VersionCheckerTyped<Payload>::TriggerSignal(int index, void* payload) {
    // The payload has to point to a Payload::Value. OngetPlatform passes the address of its
    // argument, so the pointer is good for the length of this call and must not be kept.
    if (index >= 0) GetConnection(unsigned(index))._Call(this, payload);
}

// The member templates are defined in this source file, so other sources can link against them
// just for the payloads instantiated here. A new payload type needs its own line.
template class VersionCheckerTyped<TSPayloadBOOL>;
template class VersionCheckerTyped<TSPayloadINT>;
template class VersionCheckerTyped<TSPayloadFLOAT>;
template class VersionCheckerTyped<TSPayloadSTRING>;

TSTargetDesc* VersionCheckerNG_BOOL::GetDescStatic() {
    return TSDescribeClassOnce<VersionCheckerNG_BOOL>(*VersionCheckerBase::GetDescStatic(), "VersionCheckerNG_BOOL");
}
TSTargetDesc* VersionCheckerNG_INT::GetDescStatic() {
    return TSDescribeClassOnce<VersionCheckerNG_INT>(*VersionCheckerBase::GetDescStatic(), "VersionCheckerNG_INT");
}
TSTargetDesc* VersionCheckerNG_FLOAT::GetDescStatic() {
    return TSDescribeClassOnce<VersionCheckerNG_FLOAT>(*VersionCheckerBase::GetDescStatic(), "VersionCheckerNG_FLOAT");
}
TSTargetDesc* VersionCheckerNG_STRING::GetDescStatic() {
    return TSDescribeClassOnce<VersionCheckerNG_STRING>(*VersionCheckerBase::GetDescStatic(),
                                                        "VersionCheckerNG_STRING");
}

// ---- the fixed switch ---------------------------------------------------------------------

namespace {
// Signal numbers of its vocabulary below.
constexpr int kPlatformIPad = 8;
constexpr int kPlatformIphone = 9;
constexpr int kVersionVantor = 17;
} // namespace

TSTargetDesc* VersionChceker_OnlyForQuillfen::GetDescStatic() {
    // The parent is TSTarget and not VersionCheckerBase, so this type has no name search and no
    // m_Chosen.
    return TSDescribeClassOnce<VersionChceker_OnlyForQuillfen>(TSTarget::GetDescStatic(),
                                                               "VersionChceker_OnlyForQuillfen");
}

void VersionChceker_OnlyForQuillfen::Describe(TSTargetDesc& desc) {
    desc.AddSlot("getPlatform", TSBindSlot<&VersionChceker_OnlyForQuillfen::SlotHandlergetPlatform>(), "void");
    desc.AddSlot("getVersion", TSBindSlot<&VersionChceker_OnlyForQuillfen::SlotHandlergetVersion>(), "void");
    // Positions count from 0 and must agree with the constants above: "platform_IPad" is 8,
    // "Platform_Iphone" is 9 and "version_vantor" is 17. Add new names at the end, or change the
    // constants too.
    static const char* const names[] = {
        "platform_OSX",   "platform_XBOX360", "platform_XOne", "platform_PS3",  "platform_PS4",   "platform_PSP2",
        "platform_3DS",   "platform_Tegra",   "platform_IPad", "Platform_Iphone", "platform_Win", "platform_Win8",
        "platform_WP8",   "platform_Steam",   "platform_WiiU", "version_kp",    "version_rgx2",   "version_vantor",
    };
    for (const char* name : names) desc.AddSignal(name, "void");
}

void VersionChceker_OnlyForQuillfen::Initialize() {
    // Both answers are settled here, once; the slots merely replay them. Before this runs both
    // fields are -1 and the slots stay silent.
    m_PlatformOutput = applePlatform ? kPlatformIphone : kPlatformIPad;
    m_VersionOutput = kVersionVantor;
}

void VersionChceker_OnlyForQuillfen::SlotHandlergetPlatform(const s64&) {
    if (m_PlatformOutput >= 0) EmitVoid(unsigned(m_PlatformOutput));
}

void VersionChceker_OnlyForQuillfen::SlotHandlergetVersion(const s64&) {
    if (m_VersionOutput >= 0) EmitVoid(unsigned(m_VersionOutput));
}

namespace {
// Runs during static initialization; the bool exists just to have something to initialize. The &&
// chain stops at the first Add that returns false, which would leave the types after it
// unregistered.
const bool registeredVersionChecker = TSTypeInitializer::Get().Add(&VersionCheckerBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VersionCheckerNG::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VersionCheckerNG_BOOL::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VersionCheckerNG_INT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VersionCheckerNG_FLOAT::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VersionCheckerNG_STRING::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VersionChceker_OnlyForQuillfen::GetDescStatic);
}
