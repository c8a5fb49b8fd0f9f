// The logic object classes under fuzzed descriptions, states and calls.
//
// Input: a flag byte (bit 0 strict reading, bit 1 load the saved logic time,
// bit 2 hot-seat mode), a u16 length and that many bytes of text
// description, a u16 length and that many bytes of saved state, then the
// action bytes: for each of four steps a 4-byte dt, then every slot of every
// object called once with the next 8 bytes as its payload (zeros once the
// input runs out). Whatever the engine then holds must print, save and load
// again.
#include "FuzzTarget.h"
#include "support/LogicHelpers.h"
#include "support/SeedHelpers.h"

#include "CTessel/Common/TSCommonObjects1/Interpolators.h"
#include "CTessel/Common/TSCommonObjects1/NumberToText.h"
#include "CTessel/Common/TSCommonObjects2/DelayedCalls.h"
#include "CTessel/Common/TSCommonObjects3/Tasks.h"
#include "CTessel/Common/TSProcessable.h"
#include "qe/Stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

class FuzzEngine : public TSEngine {
public:
    FuzzEngine() : TSEngine(64, 7) {}
    bool CheckUserFlag(const TSStr& flag) override { return hotseat && flag == TSUserFlags::kHotseatSaveMode; }
    bool hotseat = false;
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    // The next n bytes, zeros past the end.
    void take(void* out, size_t n) {
        std::memset(out, 0, n);
        const size_t have = m_Position < m_Size ? std::min(n, m_Size - m_Position) : 0;
        if (have) std::memcpy(out, m_Data + m_Position, have);
        m_Position += have;
    }
    u16 u16le() {
        u8 b[2];
        take(b, 2);
        return u16(b[0] | (b[1] << 8));
    }
    const uint8_t* here() const { return m_Data + std::min(m_Position, m_Size); }
    size_t skip(size_t n) {
        const size_t have = m_Position < m_Size ? std::min(n, m_Size - m_Position) : 0;
        m_Position += have;
        return have;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// The first objects only: a long description must not make one input slow.
constexpr int kCalledObjects = 256;

void callEverySlot(TSEngine& engine, Reader& in) {
    for (int i = 0; i < engine.GetObjectCount() && i < kCalledObjects; ++i) {
        TSTarget* object = engine.GetObject(unsigned(i));
        const TSTargetDesc* desc = object->GetDesc();
        for (int s = 0; s < desc->m_Slots.count; ++s) {
            u8 raw[8];
            in.take(raw, sizeof raw);
            const TSStr& type = desc->m_Slots[s].payloadType;
            TSUcs2 text;
            s64 word;
            std::memcpy(&word, raw, sizeof word);
            bool flag = raw[0] & 1;
            const void* payload = &word; // s64, and float in its first bytes
            if (type == "bool") {
                payload = &flag;
            } else if (type == "TSUcs2") {
                text.Set(reinterpret_cast<const u16*>(raw), 4);
                payload = &text;
            } else if (type != "void" && type != "Qe::s64" && type != "float") {
                continue; // no payload this target knows how to make
            }
            TSConnector(object, s)._Call(nullptr, payload);
        }
    }
}

void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18))
        return;
    Reader in(data, size);
    u8 flags = 0;
    in.take(&flags, 1);
    const u16 descriptionSize = in.u16le();
    const uint8_t* description = in.here();
    const size_t descriptionHave = in.skip(descriptionSize);
    const u16 stateSize = in.u16le();
    const char* stateBytes = reinterpret_cast<const char*>(in.here());
    std::string state(stateBytes, in.skip(stateSize));

    FuzzEngine engine;
    Qe::MemoryInputStream text(description, int(descriptionHave));
    Qe::TextFileMessages messages("fuzz.py");
    engine.ParseTxt(text, flags & 1, &messages);
    messages.destroy();
    engine.PreInitialize();
    engine.InitializeGeometry();
    engine.Initialize();
    engine.PostInitialize();

    engine.hotseat = flags & 4;
    DataBufferIOHandler handler(reinterpret_cast<u8*>(state.data()), int(state.size()));
    engine.Load(handler, false, flags & 2);
    for (int step = 0; step < 4; ++step) {
        f32 dt;
        in.take(&dt, sizeof dt);
        engine.SetLogicTime(engine.GetLogicTime() + dt);
        for (int queue : kTableQueueOrder) engine.ProcessQueue(queue, dt);
        DelayedCallBase::ProcessDelayedCalls(&engine);
        callEverySlot(engine, in);
    }
    engine.hotseat = false;
    engine.Reset();
    DelayedCallBase::ResetDelayedCalls(&engine);
    QeFuzz::exerciseEngine(engine);
}

QeFuzz::Bytes input(u8 flags, const std::string& description, const std::vector<u8>& state,
                    const QeFuzz::Bytes& actions) {
    QeFuzz::Bytes bytes{flags, u8(description.size()), u8(description.size() >> 8)};
    bytes.insert(bytes.end(), description.begin(), description.end());
    bytes.push_back(u8(state.size()));
    bytes.push_back(u8(state.size() >> 8));
    bytes.insert(bytes.end(), state.begin(), state.end());
    bytes.insert(bytes.end(), actions.begin(), actions.end());
    return bytes;
}

// Functions and callers of several kinds, with calls running and waiting
// in the saved state, a function whose sub-graph returns at once and a
// caller tied to a function of another kind (read leniently: it has none).
void functionCallSeeds(QeFuzz::Seeds& out, const QeFuzz::Bytes& actions) {
    const std::string description =
        "f = FunctionCall_INT_STRING()\nf.queueType = \"STACK\"\nf.queueSize = 3\n"
        "a = FunctionCaller_INT_STRING()\na.Function = f\na.maxConcurrency = 3\n"
        "b = FunctionCaller_INT_STRING()\nb.Function = f\n"
        "v = FunctionCall_VOID_VOID()\nv.SkipHotseat = True\nw = FunctionCaller_VOID_VOID()\nw.Function = v\n"
        "connect(v.Called, v.Return)\n"
        "s = FunctionCall_STRING_FLOAT()\nt = FunctionCaller_STRING_FLOAT()\nt.Function = s\n"
        "x = FunctionCaller_BOOL_BOOL()\nx.Function = f\n";
    FuzzEngine engine;
    Qe::MemoryInputStream text(description.data(), int(description.size()));
    engine.ParseTxt(text, false);
    engine.PreInitialize();
    engine.Initialize();
    engine.PostInitialize();
    // a's call runs, b's and a's second wait, t's text call runs.
    const s64 argument = 5;
    static const u16 ab[] = {'a', 'b'};
    TSUcs2 word;
    word.Set(ab, 2);
    for (const char* caller : {"a", "b", "a"}) {
        TSTarget* object = engine.FindObjectByShortID(TSStr(caller));
        if (!object) QeFuzz::fault("the function call seed lost a caller");
        TSConnector(object, int(object->FindSlot("Call")))._Call(nullptr, &argument);
    }
    TSTarget* t = engine.FindObjectByShortID("t");
    if (!t) QeFuzz::fault("the function call seed lost a caller");
    TSConnector(t, int(t->FindSlot("Call")))._Call(nullptr, &word);
    const std::vector<u8> state = QeFuzz::saveEngine(engine);
    out.add("function_calls.bin", input(0, description, state, actions));
    out.add("function_calls_hotseat.bin", input(4, description, state, actions));
}

// The second flow objects: a random switch whose window covers every
// output and one whose LastCases names them all, a looter into a shorter
// array, weights that are not numbers, a field word with bits above its
// length, fan-outs and broadcasts, and a saved task queue that names a task
// twice, another manager's task and an active task outside the queue.
void flowSeedsII(QeFuzz::Seeds& out, const QeFuzz::Bytes& actions) {
    const std::string description =
        "r = ReplicatorVOID()\ns = CircularRandomSwitchVOIDX4()\ns.minDistance = 3\n"
        "connect(s.Signal1, r.input)\nconnect(s.Signal2, r.input)\nconnect(s.Signal3, r.input)\n"
        "l = CircularRandomSwitchINTX2()\nl.LastCases = { 0 , 1 }\nri = ReplicatorINT()\n"
        "connect(l.Signal1, ri.input)\nconnect(l.Signal2, ri.input)\nconnect(ri.Signal1, l.input)\n"
        "w = SwitchFLOATX4()\nw.limit_1 = 1.0\nw.limit_4 = 4.0\na = ArrayINTX2()\n"
        "x = SetupArrayFromSwitchForLooter()\nx.switch = w\nx.array = a\nx.autoCopy = True\n"
        "f = ArrayFLOATX3()\nf.Item0 = 1.0\nmem = ArrayINTX2()\nc = WeightedChoice()\nc.field = f\n"
        "c.memory = mem\nc.memoryLength = 7\nb = BooleanFieldX4()\nb.Field = 255\n"
        "p = BooleanFieldPassiveInterfaceX3()\np.field = b\nn = IntNumber()\n"
        "k = SemiAutomaticCircularSwitchControllOverABooleanField()\nk.filed = b\nk.pointer = n\n"
        "v = VariableInterface()\nv.Number = n\nbox = ReportBoxINT()\nrp = ReporterINT()\nrp.ReportBox = box\n"
        "connect(box.Report, rp.report)\nfs = FarSendSTRING()\nfr = FarReceiverSTRING()\nfr.Sender = fs\n"
        "st = StartSignal()\nm = TaskManager()\nm.SkipHotseat = True\nt1 = Task()\nt1.TaskManager = m\n"
        "t1.priority = 10\nt2 = TaskPausable()\nt2.TaskManager = m\nt2.priority = 20\n"
        "t3 = TaskUnInterruptable()\nt3.TaskManager = m\nt3.priority = 30\nm2 = TaskManager()\n"
        "t4 = Task()\nt4.TaskManager = m2\nt4.priority = 10\ni = TaskManagerInterface()\ni.TaskManager = m\n"
        "connect(m.prioritySlotIsAlreadyUsed, m.stopThisPriority)\nconnect(t1.Stopped, t2.Start)\n";
    FuzzEngine engine;
    Qe::MemoryInputStream text(description.data(), int(description.size()));
    if (!engine.ParseTxt(text, true)) QeFuzz::fault("the second flow objects seed no longer reads");
    engine.PreInitialize();
    engine.Initialize();
    engine.PostInitialize();
    auto* m = static_cast<TaskManager*>(engine.FindObjectByShortID("m"));
    auto* t1 = static_cast<TaskBase*>(engine.FindObjectByShortID("t1"));
    auto* t3 = static_cast<TaskBase*>(engine.FindObjectByShortID("t3"));
    auto* t4 = static_cast<TaskBase*>(engine.FindObjectByShortID("t4"));
    if (!m || !t1 || !t3 || !t4) QeFuzz::fault("the second flow objects seed lost a task");
    for (TaskBase* t : {t3, t1, t4, t1}) m->m_Queue.add(t);
    m->m_Active = t4;
    const std::vector<u8> state = QeFuzz::saveEngine(engine);
    out.add("flow_objects_2.bin", input(1, description, state, actions));
    out.add("flow_objects_2_hotseat.bin", input(5, description, state, actions));
}

// The kicking, pulling, holding and animated playfield elements and their
// interfaces on an engine without a table (no bodies, no players), with
// the counts, indices and names a description may get wrong: every slot is
// called with the fuzzed payloads.
void playfieldSeedsII(QeFuzz::Seeds& out, const QeFuzz::Bytes& actions) {
    const std::string description =
        "mode = ResourceOwner()\nb = Bumper()\nb.Animation = \"../up\"\nb.processEnabled = True\n"
        "bi = BumperInterface()\nbi.Owner = mode\nbi.Resource = b\nbi.AutoOn = True\n"
        "s = SlingShot()\ns.Animation = \"kick\"\ns.Clipname = \"none\"\nsi = SlingShotInterface()\n"
        "si.Owner = mode\nsi.Resource = s\nb.Callbacks = { bi , None , si }\n"
        "m = PointMagnet()\nmi = PointMagnetInterface()\nmi.Owner = mode\nmi.Resource = m\n"
        "a = Animation()\na.ball_idx = 99\na.Animation = \"a|b\"\nsp = AnimatedSpring()\nsp.mecha = a\n"
        "v = VariTarget()\nvi = VariTargetInterface()\nvi.Owner = mode\nvi.Resource = v\n"
        "om = ObjectMover32()\nom.default = -1\nomi = ObjectMoverInterfaceX2()\nomi.Owner = mode\n"
        "omi.Resource = om\nos = ObjectShower()\nos.skipHotseat = True\nosi = ObjectShowerInterdace()\n"
        "osi.Owner = mode\nosi.Resource = os\nd = Diverter()\ndi = DiverterInterface()\ndi.Owner = mode\n"
        "di.Resource = d\nmech = MechanicsBaseBase()\nc = Collider()\nbt = Button()\nbt.Owner = mode\n"
        "bt.Collider = c\nbt.Mechanics = mech\ngm = GadgetManager()\ngm.GadgetStates = { -1 , 7 }\n"
        "gm.VisibleObj = 40\ng = Gadget()\ng.gadgetManager = gm\ng.Foreground_frames = 10000\n"
        "gc = Gadget_Classic()\ngc.gadgetManager = gm\ngc.Foreground_NumOfParts = 3\n"
        "gc.Foreground_frames = 2\ngc.Foreground_base = \"fg\"\n";
    FuzzEngine engine;
    Qe::MemoryInputStream text(description.data(), int(description.size()));
    if (!engine.ParseTxt(text, true)) QeFuzz::fault("the second playfield seed no longer reads");
    engine.PreInitialize();
    engine.InitializeGeometry();
    engine.Initialize();
    engine.PostInitialize();
    const std::vector<u8> state = QeFuzz::saveEngine(engine);
    out.add("playfield_elements_2.bin", input(1, description, state, actions));
    out.add("playfield_elements_2_hotseat.bin", input(5, description, state, actions));
}

void seeds(QeFuzz::Seeds& out) {
    const std::string description = QeFuzz::dataFile("logic/value_objects.py");
    FuzzEngine engine;
    Qe::MemoryInputStream text(description.data(), int(description.size()));
    if (!engine.ParseTxt(text, true))
        QeFuzz::fault("the value objects fixture no longer reads");
    engine.PreInitialize();
    engine.Initialize();
    engine.PostInitialize();
    const std::vector<u8> state = QeFuzz::saveEngine(engine);
    // Steps of a quarter second and payloads of 1.
    QeFuzz::Bytes actions;
    for (int step = 0; step < 4; ++step) {
        const f32 dt = 0.25f;
        const u8* b = reinterpret_cast<const u8*>(&dt);
        actions.insert(actions.end(), b, b + 4);
        for (int i = 0; i < 64; ++i) actions.insert(actions.end(), {1, 0, 0, 0, 0, 0, 0, 0});
    }
    out.add("value_objects.bin", input(1, description, state, actions));
    out.add("value_objects_hotseat.bin", input(7, description, state, actions));
    out.add("no_state.bin", input(1, description, {}, {}));
    out.add("bounds_reversed.bin",
            input(1, "r = IntRangedNumber()\nr.Min = 10\nr.Max = 0\nf = FloatRangedNumber()\nf.Min = 1.0\n"
                     "f.Max = 1.0000001\nt = Timer()\nt.Callbacks = { r , None , t }\n",
                  {}, actions));

    // Labels that name nothing (read leniently), a state whose list bytes lie
    // past the lists, an unknown Mode, ranges with no inside and NaN, then
    // calls with NaN and infinite payloads.
    const std::string labels = "c = Cast_FLOAT_STRING()\nc.formating = \"%9.9f\"\nn = InterpolatorNG()\n"
                               "n.Metric = \"Spiral\"\nf = CounterFilterINT()\nf.expression = \"Whenever\"\n"
                               "e = InterpolatorNG()\ne.Metric = \"LinearElastic\"\ne.range_min = 10.0\n"
                               "e.range_max = 0.0\nz = InterpolatorNG()\nz.Metric = \"Circular\"\nz.range_max = 0.0\n"
                               "i = Interpolator()\ni.startingDeltaPerFrame = 1.0\n";
    out.add("bad_labels.bin", input(0, labels, {}, actions));
    FuzzEngine odd;
    Qe::MemoryInputStream oddText(labels.data(), int(labels.size()));
    odd.ParseTxt(oddText, false);
    odd.PreInitialize();
    odd.Initialize();
    odd.PostInitialize();
    auto* elastic = static_cast<InterpolatorNG*>(odd.FindObjectByShortID(TSStr("e")));
    auto* cast = static_cast<Cast_FLOAT_STRING*>(odd.FindObjectByShortID(TSStr("c")));
    if (!elastic || !cast) QeFuzz::fault("the odd-labels description lost its objects");
    cast->Setformating(TSUcs2());
    elastic->m_Mode = 7;
    elastic->m_Goal = 1e30f;
    elastic->m_RangeMax = std::numeric_limits<f32>::quiet_NaN();
    QeFuzz::Bytes wild;
    for (const u32 bits : {0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x3C888889u}) {
        const u8* b = reinterpret_cast<const u8*>(&bits);
        wild.insert(wild.end(), b, b + 4);
        for (int i = 0; i < 48; ++i) wild.insert(wild.end(), {b[0], b[1], b[2], b[3], 0, 0, 0, 0});
    }
    out.add("odd_state.bin", input(1, labels, QeFuzz::saveEngine(odd), wild));

    // Flow objects that feed themselves, belong to a game mode, have no
    // items or name no holder: every input must still end.
    const std::string flow =
        "o = ResourceOwner()\nd = DelayerINT()\nd.Owner = o\nd.timeout = 0.0\nd.PauseMode = \"Restart\"\n"
        "connect(d.output, d.input)\nc = DelayedCallINT()\nc.maxOncePerTime = False\n"
        "connect(c.delayedCall, c.call)\na = ArrayINTX0()\nas = ArraySTRINGX2()\n"
        "s = StateSwitchINTX3()\ndv = StateDiverterVOIDX2()\nsc = StateCaseINTX3()\n"
        "sa = StateArrayFLOATX2()\nm = MathINT()\nmf = MathFLOAT()\nb = BaseMathINT()\n"
        "ca = CaseINTX4()\nca.Case = 9\nsw = SwitchIntX2()\nx = DiverterX4()\nk = Collector()\n";
    FuzzEngine flowEngine;
    Qe::MemoryInputStream flowText(flow.data(), int(flow.size()));
    if (!flowEngine.ParseTxt(flowText, true))
        QeFuzz::fault("the flow objects seed no longer reads");
    out.add("flow_objects.bin", input(1, flow, {}, actions));

    // Harbour Night's modes as its rules write them (the whole description
    // is longer than this input's length field): two pausable tasks of one
    // manager, timers that keep their time over a pause, and the lamps.
    const std::string modes =
        "tasks = TaskManager()\ncargoTask = TaskPausable()\ncargoTask.TaskManager = tasks\n"
        "cargoTask.priority = 1\nstormTask = TaskPausable()\nstormTask.TaskManager = tasks\n"
        "stormTask.priority = 2\ncargoTimer = DelayerVOID()\ncargoTimer.timeout = 30.0\n"
        "cargoTimer.PauseMode = \"Pause\"\nstormTimer = DelayerVOID()\nstormTimer.timeout = 20.0\n"
        "stormTimer.PauseMode = \"Pause\"\nconnect(cargoTimer.output, cargoTask.Stop)\n"
        "connect(stormTimer.output, stormTask.Stop)\nconnect(cargoTask.Started, cargoTimer.input)\n"
        "connect(cargoTask.Continue, cargoTimer.cont)\nconnect(cargoTask.Pause, cargoTimer.pause)\n"
        "connect(cargoTask.Stopped, cargoTimer.cancel)\nconnect(stormTask.Started, stormTimer.input)\n"
        "connect(stormTask.Stopped, stormTimer.cancel)\nvariCount = IntNumber()\n"
        "variThird = ConstDiverterINTX1()\nvariThird.limit_1 = 3\nconnect(variCount.changed, variThird.input)\n"
        "connect(variThird.Signal1, stormTask.Start)\n";
    {
        FuzzEngine modesEngine;
        Qe::MemoryInputStream modesText(modes.data(), int(modes.size()));
        if (!modesEngine.ParseTxt(modesText, true)) QeFuzz::fault("the modes seed no longer reads");
        modesEngine.PreInitialize();
        modesEngine.Initialize();
        modesEngine.PostInitialize();
        const std::vector<u8> state = QeFuzz::saveEngine(modesEngine);
        out.add("harbour_modes.bin", input(1, modes, state, actions));
        out.add("harbour_modes_hotseat.bin", input(5, modes, state, actions));
    }
    functionCallSeeds(out, actions);
    flowSeedsII(out, actions);
    playfieldSeedsII(out, actions);
}

} // namespace

QE_FUZZ_TARGET(logic_objects, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
