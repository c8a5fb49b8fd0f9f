// Saved "Settings" values of the settings handler (a saved logic state
// carries the operator's choices this way) and their text forms, read into
// a table holding settings, presets, bookings, an average and a percent;
// then the settings are applied and stepped, every booking and statistic is
// drawn as text, the store is committed and the committed store is loaded
// by a fresh table of the same layout. The first byte: bit 0 reads the rest
// as text, else as the saved form. A saved value must never add a group to
// the store or change the settings group's size, and a committed store must
// load again.
#include "FuzzTarget.h"
#include "support/FuzzTable.h"

#include "CTessel/RGX/OperatorMenu/Booking.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/OperatorMenu/Setting.h"
#include "CTessel/RGX/OperatorMenu/SettingsHandler.h"

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char* const kDescription =
    "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\nom = OperatorMenu()\n"
    "sh = SettingsHandler()\nboard = ScoreBoard()\nphys = TablePyhicsDescriptor()\n"
    "balls = Setting()\nballs.value_0 = \"3\"\nballs.value_4 = \"5\"\nballs.NormalFactory = 4\nballs.Hard = 0\n"
    "tilt = SettingX3()\ntilt.value_1 = \"on\"\n"
    "free = FreeSetting()\nfree.value_9 = \"x\"\nfree.NormalFactory = 9\n"
    "ps = PreSetter()\n"
    "games = BookingINT()\ngames.statRank = 1\n"
    "time = BookingTIME()\ntime.statRank = 2\ntime.measurement = \"s\"\n"
    "name = BookingString()\n"
    "avg = BookingAverage()\navg.summed = time\navg.count = games\navg.statRank = 3\n"
    "pct = BookingPercent()\npct.part = games\npct.total = games\n"
    "gi = BookingInterface_INT()\ngi.Booking = games\n";

const std::string& folder() {
    static QeFuzz::TableFolder f("operator_settings_fuzz_", kDescription);
    return f.path;
}

class Table : public QeFuzz::FuzzTable {
public:
    Table() : FuzzTable(folder(), 0) {}
    SettingsHandler& handler() { return *(*this)->m_SettingsHandler; }
};

void exercise(Table& table) {
    TSTable& t = *table;
    t.m_SettingsHandler->ApplyAllSettings();
    for (TSTypeManager::Iterator it = t.GetIterator(TSStr("Setting"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        auto* setting = static_cast<Setting*>(object);
        setting->ReadBack();
        setting->NextValue();
        setting->PreviousValue();
        (void)setting->ValueText(setting->m_Act);
        (void)setting->IsFactorySetting();
    }
    (void)t.m_OperatorMenu->IsFactorySettings();
    for (const char* id : {"games", "time", "name", "avg", "pct"})
        (void)static_cast<Booking*>(t.FindObjectByShortID(TSStr(id)))->GetValue();
    for (int i = 0; i <= t.GetStatsNum(); ++i) {
        (void)t.GetStatName(i);
        (void)t.GetStatValue(i, i & 1);
    }
}

void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return;
    Table table;
    TSTable& t = *table;
    const int groups = t.m_Storage.GetGroupCount();
    PermanentStorageGroup* settings = table.handler().m_Settings;
    const int count = settings->GetCount();
    TSPermanentStorageGroupPVP provider;
    PermanentStorageGroup* value = nullptr;
    if (data[0] & 1) {
        value = provider.ParseValue(&t, Qe::PureString(reinterpret_cast<const char*>(data + 1), int(size - 1)));
    } else {
        std::vector<u8> exact(data + 1, data + size);
        DataBufferIOHandler in(exact.data(), int(exact.size()));
        provider.LoadValue(&t, in, value, 18);
    }
    table.handler().SetSettings(value);
    if (t.m_Storage.GetGroupCount() != groups || table.handler().m_Settings != settings ||
        settings->GetCount() != count)
        QeFuzz::fault("a saved Settings value changed the store's layout");
    exercise(table);
    table.handler().PresetSetting(Qe::PureString("Hard"));
    PlatformLib::RCOReference<PlatformLib::DataBuffer> committed = t.m_Storage.Save(18);
    Table fresh;
    if (!fresh->m_Storage.Load(committed.Get())) QeFuzz::fault("a committed store does not load again");
    exercise(fresh);
}

void seeds(QeFuzz::Seeds& out) {
    Table table;
    TSPermanentStorageGroupPVP provider;
    PermanentStorageGroup* settings = table.handler().m_Settings;
    const TSStr text = provider.ToString(&*table, settings);
    std::vector<u8> bytes{1};
    bytes.insert(bytes.end(), text.view().begin(), text.view().end());
    out.add("text.bin", bytes);
    std::vector<u8> saved(1024);
    DataBufferIOHandler handler(saved.data(), int(saved.size()));
    provider.SaveValue(handler, settings, 18);
    saved.resize(size_t(handler.GetPosition()));
    saved.insert(saved.begin(), u8(0));
    out.add("saved.bin", saved);
    const std::string other = "\x01[other]{1, 2}";
    out.add("other_group.bin", std::vector<u8>(other.begin(), other.end()));
}

} // namespace

QE_FUZZ_TARGET(operator_settings, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
