/*
 * Describes a dot-matrix event to the logic engine and carries the traffic between it and the
 * display channels. Describe publishes the properties and signals and stores the signal indexes
 * that callers hand to Report and IsConnected. Initialize files the event under its name in the
 * DotMatrix singleton, and Onemit_on_this asks a channel for it by that same name, so the name has
 * to be in place before Initialize runs. Answers travel the other way through Report, which passes
 * the channel and its text to whatever is connected.
 */
#include "CTessel/RGX/DotMatrix/Event.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/DotMatrix/DMIEventEntry.h"
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/TSTable.h"

// These hold 0 until Describe has run, so an index read earlier would not yet tell one signal from
// another.
unsigned Event::SignaleventSkippedIndex = 0;
unsigned Event::SignalemittedIndex = 0;
unsigned Event::Signalanim_endIndex = 0;
unsigned Event::Signalmsg_endIndex = 0;
unsigned Event::Signalanim_clearedIndex = 0;
unsigned Event::Signalmsg_clearedIndex = 0;
unsigned Event::Signallast_message_endIndex = 0;

TSTargetDesc* Event::GetDescStatic() { return TSDescribeClassOnce<Event>(TSTarget::GetDescStatic(), "Event"); }

void Event::Describe(TSTargetDesc& desc) {
    static TSObjectPVPDMInterfaceBase target;
    static TSBoolPVP onlyIfAvailable;
    static TSObjectPVPDotmatrixMessageClip clip;
    static TSBoolPVP flag;
    static TSObjectPVPMessageBase msg;
    static TSObjectPVPTSLightControllerBase lamp;
    static TSObjectPVPDotmatrixAnimation animation;
    static TSObjectPVPSampleBase sound;
    static TSInt64PVP score;
    static TSGeometryPVPTable scoreGeometry;
    // The providers are static and one `flag` serves several properties. OnlyShowIfAvailable has a
    // provider of its own because its default is true, and the lambda sets that once, however
    // often Describe is called.
    static const bool defaults = [] {
        onlyIfAvailable.SetDefaultValue(true);
        return true;
    }();
    (void)defaults;
    desc.AddProperty("target", TSBindSetter<&Event::Settarget>(), TSBindGetter<&Event::m_Target>(), &target, 0);
    desc.AddProperty("OnlyShowIfAvailable", TSBindSetter<&Event::SetOnlyShowIfAvailable>(),
                     TSBindGetter<&Event::m_OnlyShowIfAvailable>(), &onlyIfAvailable, 0);
    desc.AddProperty("messageClip", TSBindSetter<&Event::SetmessageClip>(), TSBindGetter<&Event::m_MessageClip>(), &clip,
                     0);
    desc.AddProperty("alwaysPlaySound", TSBindSetter<&Event::SetalwaysPlaySound>(),
                     TSBindGetter<&Event::m_AlwaysPlaySound>(), &flag, 0);
    desc.AddProperty("disableForward", TSBindSetter<&Event::SetdisableForward>(),
                     TSBindGetter<&Event::m_DisableForward>(), &flag, 0);
    desc.AddProperty("endReport_Only_NaturalDeath", TSBindSetter<&Event::SetendReport_Only_NaturalDeath>(),
                     TSBindGetter<&Event::m_EndReportOnlyNaturalDeath>(), &flag, 0);
    desc.AddProperty("msg", TSBindSetter<&Event::Setmsg>(), TSBindGetter<&Event::m_Msg>(), &msg, 0);
    desc.AddProperty("lamp", TSBindSetter<&Event::Setlamp>(), TSBindGetter<&Event::m_Lamp>(), &lamp, 0);
    desc.AddProperty("animation", TSBindSetter<&Event::Setanimation>(), TSBindGetter<&Event::m_Animation>(), &animation,
                     0);
    desc.AddProperty("sound", TSBindSetter<&Event::Setsound>(), TSBindGetter<&Event::m_Sound>(), &sound, 0);
    desc.AddProperty("score", TSBindSetter<&Event::Setscore>(), TSBindGetter<&Event::m_Score>(), &score, 0);
    desc.AddProperty("scoreGeometry", TSBindSetter<&Event::SetscoreGeometry>(), TSBindGetter<&Event::m_ScoreGeometry>(),
                     &scoreGeometry, 0);
    desc.AddSlot("emit_on_this", TSBindSlot<&Event::Onemit_on_this>(), "DMI_AND_Data_Ref");
    SignaleventSkippedIndex = unsigned(desc.AddSignal("eventSkipped", "void"));
    // This signal and the five after it are declared with the record type that Report builds;
    // eventSkipped above is declared without a payload.
    SignalemittedIndex = unsigned(desc.AddSignal("emitted", "DMI_AND_Data_Ref"));
    Signalanim_endIndex = unsigned(desc.AddSignal("anim_end", "DMI_AND_Data_Ref"));
    Signalmsg_endIndex = unsigned(desc.AddSignal("msg_end", "DMI_AND_Data_Ref"));
    Signalanim_clearedIndex = unsigned(desc.AddSignal("anim_cleared", "DMI_AND_Data_Ref"));
    Signalmsg_clearedIndex = unsigned(desc.AddSignal("msg_cleared", "DMI_AND_Data_Ref"));
    Signallast_message_endIndex = unsigned(desc.AddSignal("last_message_end", "DMI_AND_Data_Ref"));
}

void Event::Initialize() {
    auto* root = m_Engine ? static_cast<DotMatrix*>(m_Engine->GetSingleton("DotMatrix", false)) : nullptr;
    // Without the singleton the event stays unregistered, and nothing is reported here.
    if (root) root->RegisterEvent(m_Name, this);
}

bool IsBallScoreSpace(const Qe::PureString& name) {
    // The length test comes first, so the loop never reads past the name. "Ball" passes because
    // its small letters are raised one by one; "BALLS" fails on its length.
    bool ball = name.length() == 4;
    for (int i = 0; ball && i < 4; ++i) {
        char c = name.data()[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        ball = c == "BALL"[i];
    }
    return ball;
}

void Event::InitializeGeometry() {
    // An event with a score below 1 leaves its geometry name unchecked and unchanged, even when it
    // is "BALL".
    if (m_Score < 1 || m_ScoreGeometry.IsEmpty()) return;
    const Qe::PureString name = m_ScoreGeometry.view();
    if (IsBallScoreSpace(name)) {
        m_ScoreGeometry = TSStr();
        return;
    }
    // A name the model lacks is the description's fault, not the program's:
    // reported, and the score goes where the score board puts it.
    TSTable* table = TSTable::Of(m_Engine);
    if (table && !table->FindSpaceByName(name)) table->ReportMissingSpace(this, name);
}

void Event::Onemit_on_this(const DMI_AND_Data_Ref& record) {
    if (record.m_DMI) record.m_DMI->CallEvent(m_Name.view(), record.m_Data);
}

void Event::Report(unsigned signal, DMInterface* channel, const TSUcs2& data) {
    // The record lives on this stack frame and is passed by address, so a receiver must not keep
    // the pointer after the call.
    const DMI_AND_Data_Ref record(channel, data);
    GetConnection(signal)._Call(this, &record);
}

namespace {
// Initializing this constant registers the type during static initialization; its value is not
// read here.
const bool registeredEvent = TSTypeInitializer::Get().Add(&Event::GetDescStatic);
}
