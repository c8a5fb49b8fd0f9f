// Adjustable settings, presets and the store they share with the audits in
// the player's profile.
#include "CTessel/RGX/OperatorMenu/Booking.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/OperatorMenu/Setting.h"
#include "CTessel/RGX/TSTable.h"
#include "LogCapture.h"
#include "logic/LogicRig.h"
#include "rig/MenuRig.h"
#include "rig/TableCalls.h"
#include "rig/TableRig.h"
#include "shell/UserProfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

// Keeps the profile's node of one table as it was.
struct AltNodeScope {
    explicit AltNodeScope(int id) : contextId(id), saved(*userProfile.tableNodeAlt(id)) {
        *userProfile.tableNodeAlt(id) = sTableNodeAlt();
    }
    ~AltNodeScope() { *userProfile.tableNodeAlt(contextId) = saved; }
    int contextId;
    sTableNodeAlt saved;
};

TableRig::Options inProfile(int contextId, int mode = 0) {
    TableRig::Options options;
    options.contextId = contextId;
    options.mode = mode;
    options.keepProfile = true;
    return options;
}

s64 stored(TableRig& rig, const char* id) {
    const BookingValue* value = rig.Get<Setting>(id)->Stored();
    return value ? value->AsInt() : -1;
}

TEST(Settings, SteppingPassesEmptyTextsAndWraps) {
    TableRig rig(TableRig::Minimal() + "s = Setting()\ns.value_0 = \"a\"\ns.value_2 = \"b\"\ns.value_5 = \"c\"\n"
                 "x3 = SettingX3()\nx3.value_0 = \"a\"\nx3.value_1 = \"b\"\nx3.value_2 = \"c\"\n"
                 "none = Setting()\n");
    ASSERT_TRUE(rig.Table().IsLoaded());
    rig.Start();
    auto* s = rig.Get<Setting>("s");
    s->m_Act = 5;
    s->NextValue();
    EXPECT_EQ(s->m_Act, 0);
    s->NextValue();
    EXPECT_EQ(s->m_Act, 2);
    s->m_Act = 0;
    s->PreviousValue();
    EXPECT_EQ(s->m_Act, 5);
    // A choice outside 0-9 (stored or preset): from 0 forward, from 9 back.
    for (s32 outside : {-1, 10, Setting::kNoAct}) {
        s->m_Act = outside;
        s->NextValue();
        EXPECT_EQ(s->m_Act, 0) << outside;
        s->m_Act = outside;
        s->PreviousValue();
        EXPECT_EQ(s->m_Act, 5) << outside;
    }
    auto* x3 = rig.Get<Setting>("x3");
    EXPECT_EQ(x3->GetInstanceCount(), 3);
    EXPECT_EQ(rig.Get<Setting>("s")->GetInstanceCount(), 10);
    for (int i = 0; i < 7; ++i) {
        x3->NextValue();
        EXPECT_GE(x3->m_Act, 0);
        EXPECT_LE(x3->m_Act, 2);
    }
    // Without any text: one cycle and the choice stays.
    auto* none = rig.Get<Setting>("none");
    none->m_Act = 4;
    none->NextValue();
    none->PreviousValue();
    EXPECT_EQ(none->m_Act, 4);
}

// A setting in a menu: texts 0-3, factory 2; its "setted" journalled.
const char* const kEdited =
    "main = GUIMenu()\nmain.tag = \"S\"\nconnect(om.Childs, main.parent)\n"
    "adj = SettingX4()\nadj.EntryName = \"BALLS\"\n"
    "adj.value_0 = \"one\"\nadj.value_1 = \"two\"\nadj.value_2 = \"three\"\nadj.value_3 = \"four\"\n"
    "adj.NormalFactory = 2\nconnect(main.Childs, adj.parent)\n"
    "p = SignalProbe()\nconnect(adj.setted, p.int)\nex = SignalProbe()\nconnect(adj.exit, ex.void)\n"
    "save = MenuSoundProbe()\nom.snd_save = save\n";

TEST(Settings, EditingStoresCommitsAndShowsTheSavedMessage) {
    AltNodeScope scope(102);
    ProbeJournal journal;
    MenuRig rig(kEdited, true, inProfile(102));
    auto* adj = rig.Get<Setting>("adj");
    EXPECT_EQ(adj->m_Act, 2);
    EXPECT_EQ(stored(rig.Rig(), "adj"), 2);
    rig.Open();
    journal.Take();
    rig.Press(0x1);  // the setting takes focus
    ASSERT_EQ(rig.Menu().m_FocusedElement, adj);
    const int wName = rig.Width(u"BALLS");
    const int xName = int((126.0f - float(wName)) / 2.0f + 0.5f);
    const int xTag = rig.Width(u"S0") + 3;
    auto valueAt = [&](const std::u16string& text) { return std::max(126 - rig.Width(text), xTag); };
    const int wFactory = rig.Width(u"(FAC.SETTING)");
    EXPECT_EQ(rig.Dots(), rig.Expected({{u"BALLS", xName, 2},
                                        {u"S0", 0, 14},
                                        {u"three", valueAt(u"three"), 14},
                                        {u"(FAC.SETTING)", 126 - wFactory, 24}}));

    rig.Press(0x1);  // edit
    EXPECT_EQ(adj->m_EditState, 1);
    rig.Press(0x40);  // left
    EXPECT_EQ(adj->m_Act, 1);
    const int writes = userProfile.writeRequestCount();
    MenuSoundProbe::Journal().clear();
    rig.Press(0x1);  // store
    EXPECT_EQ(stored(rig.Rig(), "adj"), 1);
    EXPECT_EQ(userProfile.writeRequestCount(), writes + 1);
    EXPECT_EQ(journal.Take(), Lines{"p.int(1)"});
    // The save sound once, the message for 99 drawing passes.
    EXPECT_EQ(MenuSoundProbe::Journal(), (Lines{"play s_enter", "play save"}));
    auto centred = [&](const std::u16string& text) { return int((126.0f - float(rig.Width(text))) / 2.0f + 0.5f); };
    const std::vector<MenuRig::Draw> saved = {{u"Saving new", centred(u"Saving new"), 4},
                                              {u"adjustment value2", centred(u"adjustment value2"), 12}};
    EXPECT_EQ(rig.Dots(), rig.Expected(saved));
    EXPECT_EQ(adj->m_EditState, 99);
    rig.Idle(97);
    EXPECT_EQ(adj->m_EditState, 2);
    rig.Idle(1);
    EXPECT_EQ(adj->m_EditState, 1);
    // Editing again, the new choice (blinking, in the on phase after a
    // press) and no factory mark.
    rig.Press(0x20);
    rig.Press(0x40);
    EXPECT_EQ(adj->m_Act, 1);
    EXPECT_EQ(rig.Dots(), rig.Expected({{u"BALLS", xName, 2}, {u"S0", 0, 14}, {u"two", valueAt(u"two"), 14}}));

    // Storing the factory choice shows the other message.
    rig.Press(0x20);
    rig.Press(0x1);
    EXPECT_EQ(stored(rig.Rig(), "adj"), 2);
    EXPECT_EQ(rig.Dots(), rig.Expected({{u"Preforming factory", centred(u"Preforming factory"), 4},
                                        {u"adjustment value", centred(u"adjustment value"), 12}}));
    journal.Take();
    // Back after a store leaves the setting at once, as from browsing, and
    // emits "exit".
    rig.Press(0x2);
    EXPECT_EQ(adj->m_EditState, 0);
    EXPECT_EQ(journal.Take(), Lines{"ex.void"});
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Get<GUIMenu>("main"));
    // Back while editing drops the edit and emits nothing; Back browsing
    // leaves and emits "exit".
    rig.Press(0x1);  // the setting again
    ASSERT_EQ(rig.Menu().m_FocusedElement, adj);
    rig.Press(0x1);
    rig.Press(0x20);
    EXPECT_EQ(adj->m_Act, 3);
    rig.Press(0x2);
    EXPECT_EQ(adj->m_EditState, 0);
    EXPECT_EQ(adj->m_Act, 2);
    EXPECT_EQ(journal.Take(), Lines{});
    rig.Press(0x2);
    EXPECT_EQ(journal.Take(), Lines{"ex.void"});
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Get<GUIMenu>("main"));

    // A choice changed after a store is an edit again: Back drops it and
    // stays in the setting, whether the change came during the saved
    // message (left) or after it (right).
    const struct {
        const char* what;
        int key;
        int idle;
        s32 changed;
    } changes[] = {{"left during the message", 0x40, 0, 1}, {"right after it", 0x20, 98, 3}};
    for (const auto& c : changes) {
        rig.Press(0x1);  // the setting
        ASSERT_EQ(rig.Menu().m_FocusedElement, adj) << c.what;
        rig.Press(0x1);  // edit
        rig.Press(0x1);  // store the factory choice again
        ASSERT_EQ(stored(rig.Rig(), "adj"), 2) << c.what;
        rig.Idle(c.idle);
        rig.Press(c.key);
        EXPECT_EQ(adj->m_Act, c.changed) << c.what;
        journal.Take();
        rig.Press(0x2);
        EXPECT_EQ(adj->m_EditState, 0) << c.what;
        EXPECT_EQ(adj->m_Act, 2) << c.what << ": the stored choice read back";
        EXPECT_EQ(journal.Take(), Lines{}) << c.what;
        EXPECT_EQ(rig.Menu().m_FocusedElement, adj) << c.what;
        rig.Press(0x2);
        EXPECT_EQ(journal.Take(), Lines{"ex.void"}) << c.what;
    }
}

const char* const kPresets =
    "a = Setting()\na.value_0 = \"x\"\na.value_1 = \"y\"\na.value_2 = \"z\"\na.NormalFactory = 1\na.Hard = 2\n"
    "f = FreeSetting()\nf.value_0 = \"x\"\nf.value_1 = \"y\"\nf.NormalFactory = 1\n"
    "plain = Setting()\nplain.value_0 = \"x\"\nplain.value_1 = \"y\"\n"
    "ps = PreSetter()\n"
    "pa = SignalProbe()\nconnect(a.setted, pa.int)\npf = SignalProbe()\nconnect(f.setted, pf.int)\n"
    "pp = SignalProbe()\nconnect(plain.setted, pp.int)\n";

TEST(Settings, PresetsFactoryTestAndForcedFactory) {
    AltNodeScope scope(103);
    ProbeJournal journal;
    TableRig rig(TableRig::Minimal() + kPresets, inProfile(103));
    rig.Start();
    // Every setting emitted its choice once at the table's reset.
    EXPECT_EQ(journal.Take(), (Lines{"pa.int(1)", "pf.int(1)", "pp.int(0)"}));
    OperatorMenu& menu = *rig.Table().m_OperatorMenu;
    // "plain" has no factory choice: never factory.
    EXPECT_FALSE(rig.Get<Setting>("plain")->IsFactorySetting());
    EXPECT_TRUE(rig.Get<Setting>("a")->IsFactorySetting());
    EXPECT_FALSE(menu.IsFactorySettings());
    rig.Get<Setting>("f")->Set(0);
    EXPECT_TRUE(rig.Get<Setting>("f")->IsFactorySetting());
    journal.Take();

    // "Hard": "a" takes 2, "plain" (undefined) 0, "f" (undefined) keeps and
    // emits again; one commit.
    const int writes = userProfile.writeRequestCount();
    Call(rig.Find("ps"), "resetHardSettings");
    EXPECT_EQ(userProfile.writeRequestCount(), writes + 1);
    EXPECT_EQ(journal.Take(), (Lines{"pa.int(2)", "pf.int(0)", "pp.int(0)"}));
    EXPECT_EQ(stored(rig, "a"), 2);
    EXPECT_EQ(stored(rig, "f"), 0);
    EXPECT_TRUE(rig.Get<Setting>("a")->IsPreset(Hard));
    EXPECT_FALSE(rig.Get<Setting>("a")->IsPreset(ePreset(7)));
    Call(rig.Find("ps"), "resetFactorySettings");
    EXPECT_EQ(journal.Take(), (Lines{"pa.int(1)", "pf.int(1)", "pp.int(0)"}));

    // Forced factory: the factory choice is emitted, the stored one stays.
    rig.Get<Setting>("a")->Set(0);
    journal.Take();
    menu.SetForceFactory();
    rig.Table().m_SettingsHandler->ApplyAllSettings();
    EXPECT_EQ(journal.Take(), (Lines{"pa.int(1)", "pf.int(1)", "pp.int(-9223372036854775808)"}));
    EXPECT_EQ(stored(rig, "a"), 0);
}

// A loaded logic state brings the choices back through "Settings": the
// settings show them again, except one the operator is editing, and nothing
// is emitted (the rules came back with the same state).
TEST(Settings, ALoadedStateShowsItsChoicesWithoutEmitting) {
    ProbeJournal journal;
    TableRig rig(TableRig::Minimal() + kPresets);
    rig.Start();
    auto* a = rig.Get<Setting>("a");
    auto* plain = rig.Get<Setting>("plain");
    std::vector<u8> state(1 << 20);
    {
        DataBufferIOHandler out(state.data(), int(state.size()));
        rig.Table().Save(out, false);
        state.resize(size_t(out.GetPosition()));
    }
    a->Set(2);
    plain->Set(1);
    plain->m_EditState = 1;  // the operator is choosing
    journal.Take();
    DataBufferIOHandler in(state.data(), int(state.size()));
    ASSERT_TRUE(rig.Table().Load(in, false, false));
    EXPECT_EQ(stored(rig, "a"), 1);
    EXPECT_EQ(a->m_Act, 1);
    EXPECT_EQ(stored(rig, "plain"), 0);
    EXPECT_EQ(plain->m_Act, 1) << "an edit in progress stays";
    EXPECT_EQ(journal.Take(), Lines{});
}

// A table refuses a description without its settings handler or operator
// menu; in an engine that is no table, what lacks them is reported once at
// start and then does nothing.
TEST(Settings, WithoutHandlerOrTableReportedOnceThenNothing) {
    const char* const settings = "s = Setting()\ns.value_0 = \"x\"\ns.value_1 = \"y\"\ns.NormalFactory = 0\n"
                                 "ps = PreSetter()\np = SignalProbe()\nconnect(s.setted, p.int)\n";
    struct Case {
        const char* what;
        std::string description;
        Lines reports;
    } cases[] = {
        {"no settings handler", std::string("om = OperatorMenu()\n") + settings,
         {"setting \"s\": no settings handler registered it", "preset \"ps\": the table has no settings handler"}},
        {"a handler on no table", std::string("om = OperatorMenu()\nsh = SettingsHandler()\n") + settings,
         {"settings handler \"sh\": not on a table", "setting \"s\": no settings handler registered it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QeTest::LogCapture log(Qe::WARNING);
        LogicRig rig;
        ASSERT_TRUE(rig.Build(c.description));
        rig.Initialize();
        for (const std::string& report : c.reports) {
            int times = 0;
            for (const std::string& line : log.lines) times += line.find(report) != std::string::npos;
            EXPECT_EQ(times, 1) << report;
        }
        const size_t logged = log.lines.size();
        SignalProbe::Journal().clear();
        Call(rig.Find("ps"), "resetHardSettings");
        auto* s = rig.Get<Setting>("s");
        s->Enter();
        s->Right();
        s->Enter();
        s->Apply();
        EXPECT_EQ(s->Stored(), nullptr);
        EXPECT_EQ(SignalProbe::Lines(), Lines{}) << "nothing stored, nothing to emit";
        EXPECT_EQ(log.lines.size(), logged) << "reported at start only";
    }
}

TEST(Settings, OnlineMultiplayEmitsFactoryChoices) {
    AltNodeScope scope(104);
    {
        TableRig first(TableRig::Minimal() + kPresets, inProfile(104));
        first.Start();
        first.Get<Setting>("a")->Set(2);
        first.Get<Setting>("f")->Set(0);
        first.Table().CommitPermanent();
    }
    ProbeJournal journal;
    TableRig online(TableRig::Minimal() + kPresets, inProfile(104, 1));
    online.Start();
    const Lines emitted = journal.Take();
    ASSERT_GE(emitted.size(), 2u);
    EXPECT_EQ(emitted[0], "pa.int(1)");
    EXPECT_EQ(emitted[1], "pf.int(0)");
    EXPECT_EQ(stored(online, "a"), 2);
}

// Little-endian bytes of a 64-bit integer value of the store.
void intValue(std::string& out, s64 v) {
    out += char(0);
    for (int i = 0; i < 8; ++i) out += char(u8(u64(v) >> (8 * i)));
}

TEST(SettingsStore, TheCommittedLayoutAndASecondTableOverTheSameProfile) {
    AltNodeScope scope(105);
    const std::string description =
        "balls = Setting()\nballs.value_3 = \"three\"\nballs.value_5 = \"five\"\nballs.NormalFactory = 3\n"
        "tilt = Setting()\ntilt.value_0 = \"x\"\n"
        "games = BookingINT()\nreplays = BookingINT()\ngi = BookingInterface_INT()\ngi.Booking = games\n";
    {
        TableRig rig(TableRig::Minimal() + description, inProfile(105));
        rig.Start();
        CallInt(rig.Find("gi"), "set", 258);
        rig.Table().CommitPermanent();
        sTableNodeAlt* node = userProfile.tableNodeAlt(105);
        ASSERT_TRUE(node->settings);
        const std::string bytes(node->settings->GetData(), size_t(node->settings->GetLength()));
        TSHash bookings;
        bookings.Add("gamesreplays", 12);
        TSHash settings;
        settings.Add("ballstilt", 9);
        // The camera manager's group "camera" holds the player's camera
        // choice under a digest of its own (none).
        TSHash camera;
        TSHash store;
        store.Add(bookings.GetDigest(), 32);
        store.Add(camera.GetDigest(), 32);
        store.Add(bookings.GetDigest(), 32);
        store.Add(settings.GetDigest(), 32);
        std::string expected("\x12\0\0\0", 4);
        expected.append(reinterpret_cast<const char*>(store.GetDigest()), 32);
        intValue(expected, 258);  // booking
        intValue(expected, 0);
        intValue(expected, 0);  // camera
        intValue(expected, 258);  // perm_booking
        intValue(expected, 0);
        intValue(expected, 3);  // settings
        intValue(expected, 0);
        EXPECT_EQ(bytes, expected);
        rig.Get<Setting>("balls")->Set(5);
        rig.Table().CommitPermanent();
    }
    {
        TableRig again(TableRig::Minimal() + description, inProfile(105));
        again.Start();
        EXPECT_EQ(stored(again, "balls"), 5);
        EXPECT_EQ(again.Get<Setting>("balls")->m_Act, 5);
        EXPECT_EQ(again.Get<Booking>("games")->Get().m_AllTime.AsInt(), 258);
    }
    // A renamed setting: everything stored is dropped, the new layout is
    // written at the next commit.
    std::string renamed = description;
    renamed.replace(renamed.find("tilt = Setting()"), 16, "tilts = Setting()");
    for (std::string::size_type at; (at = renamed.find("tilt.")) != std::string::npos;) renamed.replace(at, 5, "tilts.");
    TableRig changed(TableRig::Minimal() + renamed, inProfile(105));
    changed.Start();
    EXPECT_EQ(stored(changed, "balls"), 3);
    EXPECT_EQ(changed.Get<Booking>("games")->Get().m_AllTime.AsInt(), 0);
    TableRig after(TableRig::Minimal() + renamed, inProfile(105));
    CallInt(changed.Find("gi"), "set", 1);
    changed.Table().CommitPermanent();
    after.Start();
    EXPECT_EQ(after.Get<Booking>("games")->Get().m_AllTime.AsInt(), 1);
}

TEST(SettingsStore, TheSettingsPropertyKeepsToItsGroup) {
    TableRig rig(TableRig::Minimal() + kPresets);
    rig.Start();
    SettingsHandler* handler = rig.Table().m_SettingsHandler;
    PermanentStorageGroup* group = handler->m_Settings;
    ASSERT_NE(group, nullptr);
    TSPermanentStorageGroupPVP provider;
    const std::string text(provider.ToString(&rig.Table(), group).view().data(),
                           size_t(provider.ToString(&rig.Table(), group).view().length()));
    EXPECT_EQ(text, "[settings]{1, 1, 0}");
    // Parsed back into the same group, at most its count of values.
    EXPECT_EQ(provider.ParseValue(&rig.Table(), Qe::PureString("[settings]{2, 1.5, x, 7, 7}")), group);
    EXPECT_EQ(group->GetCount(), 3);
    EXPECT_EQ(group->Get(0).GetKind(), BookingValue::kInt);
    EXPECT_EQ(group->Get(0).AsInt(), 2);
    EXPECT_EQ(group->Get(1).AsFloat(), 1.5f);
    EXPECT_TRUE(group->Get(2).IsText());
    group->Get(1) = BookingValue(s64(1));
    group->Get(2) = BookingValue(s64(0));
    // Another group name is ignored and adds no group to the store.
    const int groups = rig.Table().m_Storage.GetGroupCount();
    EXPECT_EQ(provider.ParseValue(&rig.Table(), Qe::PureString("[other]{1}")), nullptr);
    EXPECT_EQ(provider.ParseValue(&rig.Table(), Qe::PureString("None")), nullptr);
    EXPECT_EQ(rig.Table().m_Storage.GetGroupCount(), groups);
    handler->SetSettings(nullptr);
    EXPECT_EQ(handler->m_Settings, group);

    // Saved and loaded: the name and the values; a foreign name is read
    // past and dropped.
    PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer(new PlatformLib::DataBuffer(256, false));
    int written = 0;
    {
        DataBufferIOHandler out(buffer.Get());
        provider.SaveValue(out, group, 18);
        PermanentStorageGroup other{TSStr("other")};
        other.Grow(3);
        provider.SaveValue(out, &other, 18);
        PermanentStorageGroup* none = nullptr;
        provider.SaveValue(out, none, 18);
        written = out.GetPosition();
    }
    group->Get(0) = BookingValue(s64(9));
    QeTest::LogCapture log(Qe::WARNING);
    // The check before a state loads reads the same bytes and takes none:
    // the table's settings stay as they are.
    DataBufferIOHandler skim(buffer.Get());
    provider.SkimValue(&rig.Table(), skim, 18);
    EXPECT_EQ(group->Get(0).AsInt(), 9);
    EXPECT_FALSE(skim.HasRefused());
    const int afterOwn = skim.GetPosition();
    provider.SkimValue(&rig.Table(), skim, 18);
    EXPECT_TRUE(skim.HasRefused()) << "another group's name";
    // The table's own group with its values cut short is refused, and
    // leaves the settings as they are.
    for (bool check : {true, false}) {
        DataBufferIOHandler cut(skim.GetData(), afterOwn - 1);
        PermanentStorageGroup* taken = group;
        if (check)
            provider.SkimValue(&rig.Table(), cut, 18);
        else
            provider.LoadValue(&rig.Table(), cut, taken, 18);
        EXPECT_TRUE(cut.HasRefused()) << check;
        EXPECT_EQ(taken, check ? group : nullptr) << check;
        EXPECT_EQ(group->Get(0).AsInt(), 9) << check;
    }
    DataBufferIOHandler in(buffer.Get());
    PermanentStorageGroup* loaded = nullptr;
    provider.LoadValue(&rig.Table(), in, loaded, 18);
    EXPECT_EQ(loaded, group);
    EXPECT_EQ(group->Get(0).AsInt(), 2);
    EXPECT_FALSE(in.HasRefused());
    EXPECT_EQ(in.GetPosition(), afterOwn);
    // Another group's name: read past, and the state it is in refused.
    provider.LoadValue(&rig.Table(), in, loaded, 18);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_TRUE(in.HasRefused());
    provider.LoadValue(&rig.Table(), in, loaded, 18);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(in.GetPosition(), written);
    EXPECT_EQ(rig.Table().m_Storage.GetGroupCount(), groups);
    EXPECT_EQ(provider.Compare(group, group), 0);
    EXPECT_GT(provider.Compare(nullptr, group), 0);
    EXPECT_LT(provider.Compare(group, nullptr), 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
