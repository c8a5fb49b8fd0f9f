// The GUI over a running table: the input's first bytes are the table's
// "plunger=" entries (a count byte, then per entry a name-length byte, the
// name and four little-endian floats), the rest a list of steps against the
// in-game layer over a running table whose pinball logic has two launchers:
//   0 on-screen button state: component byte (0-6 and beyond), flags
//     (bit 0 visible, bit 1 enabled), position byte (0-4 and beyond), a
//     texture name (length byte, bytes)
//   1 touch: kind (begin, end, move, hover), id, x, y (16 bits each, anywhere)
//   2 gesture: kind byte, id, x, y
//   3 frames: count byte (0-15)
//   4 table: bit 0 game running, bit 1 first launcher on, bit 2 second,
//     bits 3-4 operator-menu mode
//   5 notice: kind byte, text (length byte, bytes)
// After every step each value the GUI wrote to the controller's nodes and
// every exclusion rectangle must be finite.
#include "FuzzTarget.h"
#include "support/SeedHelpers.h"

#include "wob/WOB_GUI/rig/InGameMovies.h"
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "CTessel/RGX/RGXController/ControllerInterfaces.h"
#include "CTessel/RGX/TSTable.h"
#include "WOB_GUI/Layers/InGameGUILayer.h"
#include "shell/Controller.h"

#include <cmath>
#include <cstring>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char* kLogic = "Launch_control_a = TSControllerInterface()\n"
                     "plunger_b = TSControllerInterface()\n"
                     "plunger_b.LauncherMode = \"Left\"\n";

struct Reader : QeFuzz::ByteReader {
    int s16() { return static_cast<int16_t>(u16()); }
    float f32()
    {
        const uint32_t bits = u16() | static_cast<uint32_t>(u16()) << 16;
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
};

void check()
{
    for (const Controller::Node& node : controller.m_Nodes)
        for (float v : {node.launchStrength, node.leftFlipperStrength, node.rightFlipperStrength, node.guiNudgeX,
                        node.guiNudgeY})
            if (!std::isfinite(v)) QeFuzz::fault("a controller value the GUI wrote is not finite");
    for (int i = 0; i < controller.blankAreas().count; ++i) {
        const Controller::BlankArea& a = controller.blankAreas()[i];
        for (float v : {a.left, a.right, a.top, a.bottom})
            if (!std::isfinite(v)) QeFuzz::fault("an exclusion rectangle is not finite");
    }
}

TSControllerInterface* launcher(MenuRig::RunningTable& table, int index)
{
    auto* logic = dynamic_cast<TSTable*>(table.Flow().logicTable(0));
    if (!logic) return nullptr;
    int seen = 0;
    for (TSTypeManager::Iterator it = logic->GetIterator(TSStr("TSControllerInterface"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) return nullptr;
        if (seen++ == index) return dynamic_cast<TSControllerInterface*>(object);
    }
}

void step(Reader& in, MenuRig::RunningTable& table, cInGameGUILayer& layer)
{
    switch (in.u8() % 6) {
    case 0: {
        const int component = static_cast<int>(in.u8());
        const unsigned flags = in.u8();
        const int position = static_cast<int8_t>(in.u8());
        const std::string texture = in.bytes(in.u8());
        TSStr name;
        name.Set(Qe::PureString(texture.data(), static_cast<int>(texture.size())));
        layer.SetOSBComponentState(nullptr, static_cast<OSBComponent>(component),
                                   OSBState((flags & 1) != 0, (flags & 2) != 0, position, name, name));
        break;
    }
    case 1: {
        static const int kinds[4] = {GUI::sTouchEventData::Begin, GUI::sTouchEventData::End,
                                     GUI::sTouchEventData::Move, -2};
        GUI::sTouchEventData event;
        event.kind = kinds[in.u8() % 4];
        event.touchId = static_cast<int>(in.u8() % 8);
        event.x = in.s16();
        event.y = in.s16();
        layer.OnTouchEvent(event);
        break;
    }
    case 2: {
        GUI::sGestureData gesture;
        gesture.kind = static_cast<int>(in.u8() % 12);
        gesture.touchId = static_cast<int>(in.u8() % 8);
        gesture.x = in.s16();
        gesture.y = in.s16();
        layer.OnGestureEvent(gesture);
        break;
    }
    case 3: {
        const unsigned n = in.u8() % 16;
        for (unsigned i = 0; i < n; ++i) layer.Process(1.0f / 60);
        break;
    }
    case 4: {
        const unsigned flags = in.u8();
        table.Table().m_GameInProgress = (flags & 1) != 0;
        for (int i = 0; i < 2; ++i)
            if (TSControllerInterface* l = launcher(table, i)) l->m_ProcessEnabled = (flags & (2u << i)) != 0;
        table.Table().setOperatorMenuMode(static_cast<PlayTable::OperatorMenuMode>((flags >> 3) & 3), false);
        break;
    }
    default: {
        const int kind = static_cast<int>(in.u8());
        const std::string text = in.bytes(in.u8());
        Qe::Ucs2 wide;
        wide.set(text.data(), static_cast<int>(text.size()));
        layer.SetNotify(wide, kind);
        break;
    }
    }
    check();
}

void run(const uint8_t* data, size_t size)
{
    if (size > 4096) return;
    Reader in{{data, size}};
    MenuRig::RunningTable::Options options;
    options.logic = kLogic;
    options.pauseIcon = true;
    const unsigned entries = in.u8() % 4;
    for (unsigned i = 0; i < entries; ++i) {
        MenuRig::RunningTable::Options::Plunger p;
        p.name = in.bytes(in.u8() % 32);
        p.x = in.f32();
        p.y = in.f32();
        p.width = in.f32();
        p.height = in.f32();
        options.plungers.push_back(p);
    }

    MenuRig::Rig rig;
    MenuRig::GuiPackages packages = MenuRig::ComponentPackages();
    MenuRig::AddInGameMovies(packages);
    rig.Mount(packages);
    rig.SetDisplay(480, 800);
    MenuRig::PrepareGraphicsLib(packages);
    MenuRig::RunningTable::ResetController();
    {
        MenuRig::RunningTable table(options);
        Qe::SharedPointer<cInGameGUILayer> layer(new cInGameGUILayer());
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        layer->Initialize(MenuRig::Rig::Holder().GetLoadRepository(), &lib);
        lib.Initialize(false);
        layer->PostInitialize();
        layer->Activate(0);
        for (int i = 0; i < 64 && in.has(1); ++i) step(in, table, *layer);
        layer->Deactivate(0);
        check();
        layer->Destroy();
    }
    MenuRig::RunningTable::ResetController();
}

// Seed writers.
struct Input {
    std::string bytes;
    Input& u8(unsigned v)
    {
        bytes += static_cast<char>(v);
        return *this;
    }
    Input& s16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Input& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u8(bits & 0xFF).u8((bits >> 8) & 0xFF).u8((bits >> 16) & 0xFF).u8(bits >> 24);
    }
    Input& text(const std::string& t) { return u8(static_cast<unsigned>(t.size())).raw(t); }
    Input& raw(const std::string& t)
    {
        bytes += t;
        return *this;
    }
    Input& button(int component, unsigned flags, int position, const std::string& texture)
    {
        return u8(0).u8(component).u8(flags).u8(position & 0xFF).text(texture);
    }
    Input& touch(unsigned kind, int id, int x, int y) { return u8(1).u8(kind).u8(id).s16(x).s16(y); }
    Input& gesture(unsigned kind, int id, int x, int y) { return u8(2).u8(kind).u8(id).s16(x).s16(y); }
    Input& frames(unsigned n) { return u8(3).u8(n); }
    Input& table(unsigned flags) { return u8(4).u8(flags); }
    Input& notice(unsigned kind, const std::string& t) { return u8(5).u8(kind).text(t); }
};

void seeds(QeFuzz::Seeds& out)
{
    // A drag on the right launcher's area (240, 200, 240, 600 on 480 x 800).
    Input drag;
    drag.u8(0).table(1 | 2).frames(1).touch(0, 3, 300, 320).gesture(0, 3, 300, 320).frames(1);
    drag.touch(2, 3, 300, 440).gesture(2, 3, 300, 440).frames(1).touch(2, 3, 300, 760).gesture(2, 3, 300, 760);
    drag.frames(1).gesture(9, 3, 300, 760).touch(1, 3, 300, 760).frames(2);
    out.add("plunger_drag", drag.bytes);

    // The launch button at every place with custom icons, pressed and slid off.
    Input button;
    button.u8(0).button(2, 3, 4, "").frames(8).button(2, 3, 1, "").frames(2).button(2, 3, 1, "ball.qet").frames(15);
    button.touch(0, 3, 240, 400).gesture(0, 3, 240, 400).touch(0, 4, 240, 400).gesture(0, 4, 240, 400).frames(1);
    button.touch(2, 3, 10, 10).frames(2).button(2, 3, 3, "../x.qet").frames(4).button(2, 1, 7, "bad|name.qet");
    button.button(9, 1, 200, "").frames(3).button(2, 0, 0, "").frames(10);
    out.add("launch_button", button.bytes);

    // Table entries with broken numbers, notices, hovers and operator modes.
    Input odd;
    odd.u8(2).text("Launch").f32(std::nanf("")).f32(2.0f).f32(-1.0f).f32(1e30f);
    odd.text("plunger").f32(0.1f).f32(0.5f).f32(0.3f).f32(0.4f);
    odd.table(1 | 4).frames(2).notice(1, "first").frames(5).notice(2, "second").frames(15);
    odd.touch(3, 0, 20, 30).touch(3, 0, 20, 30).frames(3).table(1 | 4 | (1 << 3)).frames(2).table(4 | (3 << 3));
    odd.touch(0, 5, -30000, 30000).gesture(0, 5, -30000, 30000).gesture(4, 5, 32000, -32000).frames(3);
    out.add("entries_and_notices", odd.bytes);
}

} // namespace

QE_FUZZ_TARGET(in_game_gui, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
