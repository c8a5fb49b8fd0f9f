// Saved logic states (the profile's stored table state and the hot-seat
// snapshots carry them) read into a table holding samples, announcement
// voices, sample interfaces, sound groups, a voice holder and a juke box,
// then logic steps in which the rules ask for sounds. The first byte: bit 0
// checks the instance hash, bit 1 takes the saved logic time. The sound
// manager plays on OpenAL Soft's null backend. A loaded state must leave
// every sample's LastPlayed a number, and what loads must save and load
// again.
#include "FuzzTarget.h"
#include "support/FuzzTable.h"

#include "CTessel/RGX/Sound/DirectPositionedSound.h"
#include "CTessel/RGX/Sound/SampleInterface.h"
#include "shell/GameFlow.h"
#include "support/SoundFixtures.h"

#include <cmath>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char* const kDescription =
    "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\nom = OperatorMenu()\n"
    "sh = SettingsHandler()\nboard = ScoreBoard()\nphys = TablePyhicsDescriptor()\n"
    "a = Sample()\na.sample = \"beep\"\na.maxRepeat = 0.05\n"
    "b = Sample()\nb.sample = \"beep\"\nb.efx = False\n"
    "loop = Sample()\nloop.sample = \"beep_LOOP\"\n"
    "v1 = VoiceOver()\nv1.sample = \"beep\"\nv1.maxRepeat = 0.1\nv1.maxTimeOut = 0.5\n"
    "v2 = VoiceOver()\nv2.sample = \"beep\"\nv2.maxRepeat = 0.0\n"
    "d = DirectPositionedSound()\nd.sample = \"beep\"\nd.volume_Chanel_RearLeft = 0.5\n"
    "si = SampleInterface()\nsi.sample = a\nsi.forceInstance = True\n"
    "sl = SampleInterface()\nsl.sample = loop\n"
    "g1 = GrouppedSampleInterface()\ng1.sample = a\ng1.soundGroup = 0\ng1.priority = 2\n"
    "g2 = GrouppedSampleInterface()\ng2.sample = b\ng2.soundGroup = 0\ng2.priority = 5\n"
    "g3 = GrouppedSampleInterface()\ng3.sample = v2\ng3.soundGroup = 3\n"
    "h = SfxInstance()\nbox = JukeBox()\nbox.sample = b\n";

// The table folder with the description and the waves, and the null
// backend, made once per process.
const std::string& folder() {
    static QeFuzz::TableFolder f("sound_state_fuzz_", kDescription,
                                 {{"beep.wav", QeTest::pcmWave(22050)}, {"beep_LOOP.wav", QeTest::pcmWave(2205)}});
    static const bool chosen = (QeTest::useNullSoundBackend(f.path), true);
    (void)chosen;
    return f.path;
}

// The sound manager open for one run, the waves searched in the folder.
struct Sound {
    Sound() {
        // The folder first: it chooses the backend before the device opens.
        const std::string& path = folder();
        sfxManager.init(8, 1);
        Qe::LoadRepository& repository = gameFlow.getLoadRepository();
        paths = repository.searchPaths.count;
        repository.addSearchPath(Qe::PureString(path.c_str()));
    }
    ~Sound() {
        Qe::LoadRepository& repository = gameFlow.getLoadRepository();
        repository.removeAll();
        while (repository.searchPaths.count > paths) repository.searchPaths.removeAt(repository.searchPaths.count - 1);
        sfxManager.shutdown();
    }
    int paths = 0;
};

// The samples named and their waves read before the table starts.
void loadWaves(TSTable& table) {
    table.AddToLoadRepository(Qe::PureString(""), Qe::PureString(""));
    gameFlow.getLoadRepository().load_(nullptr, true);
}

// A started table of the folder with its waves.
class Table : public QeFuzz::FuzzTable {
public:
    Table() : FuzzTable(folder(), 0, &loadWaves) {}

    // Frames in which the rules ask for every kind of sound.
    void play(int frames) {
        static const char* const requests[][2] = {
            {"a", "play"},  {"v1", "play"},        {"v2", "play"},  {"d", "play"},       {"g1", "play"},
            {"g2", "play"}, {"g3", "play"},        {"si", "play"},  {"sl", "playLooped"}, {"sl", "enableProcess"},
            {"box", "play"}, {"a", "playCheck"},   {"h", "stop"},   {"si", "stop"},      {"box", "restore"}};
        for (int i = 0; i < frames; ++i) {
            const auto& r = requests[i % (sizeof requests / sizeof requests[0])];
            call(r[0], r[1]);
            if (i % 3 == 0) call("v1", "play");
            frame();
        }
    }
};

void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return;
    Sound sound;
    Table table;
    table.play(3);
    std::vector<u8> exact(data + 1, data + size);
    DataBufferIOHandler in(exact.data(), int(exact.size()));
    if (!table->Load(in, data[0] & 1, data[0] & 2)) return;
    for (const char* id : {"a", "b", "loop", "v1", "v2", "d"})
        if (!std::isfinite(static_cast<SampleBase*>(table.find(id))->m_LastPlayed))
            QeFuzz::fault("a loaded sample's LastPlayed is not a number");
    table.play(20);
    std::vector<u8> again = table.save();
    Table fresh;
    DataBufferIOHandler back(again.data(), int(again.size()));
    if (!fresh->Load(back, true, true)) QeFuzz::fault("a loaded sound state does not load again");
    fresh.play(5);
}

void seeds(QeFuzz::Seeds& out) {
    Sound sound;
    Table table;
    for (int step = 0; step < 3; ++step) {
        table.play(7);
        std::vector<u8> state = table.save();
        state.insert(state.begin(), u8(step == 2 ? 0 : 3));
        out.add("sounds_" + std::to_string(step) + ".bin", state);
    }
}

} // namespace

QE_FUZZ_TARGET(sound_state, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
