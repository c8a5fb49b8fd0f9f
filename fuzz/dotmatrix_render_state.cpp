// Saved logic states of a table whose display is composed by the rules: a
// render channel, a replicator, text and animation renderers and the
// initials console half-way through an entry; then display steps that
// draw. The first byte: whether the instance hash is checked and the logic
// time taken. What loads must save and load again.
#include "support/DotMatrixLogic.h"

#include "CTessel/RGX/DotMatrix/DMING.h"
#include "CTessel/RGX/DotMatrix/InitialsConsole.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char* kDescription = "dmd = DotMatrix()\n"
                           "font = Font()\nfont.font_file = \"font\"\n"
                           "anim = DotmatrixAnimation()\nanim.filename = \"movie\"\nanim.fps = 12.0\n"
                           "chars = String()\nchars.Value = \"AB#\"\n"
                           "ch = DMING()\nch.priorityDelta = 10\n"
                           "r = ReplicatorDMING_Interface()\n"
                           "t = DMING_Text()\nt.msg = \"ABABABABABABABABABABABAB\"\nt.font = font\nt.x = \"C\"\n"
                           "t.y = \"D\"\nt.clipWidth = 60\nt.blink = True\n"
                           "u = DMING_Text()\nu.msg = \"A\"\nu.font = font\nu.x = \"R\"\nu.RightXLimit = 90\n"
                           "p = DMING_Animation()\np.anim = anim\np.x = \"-2\"\np.y = \"3\"\n"
                           "con = InitialsConsole()\ncon.Chars = chars\ncon.selectableFont = font\n"
                           "con.selector = anim\ncon.initialLenght = 3\n"
                           "n = IntNumber()\nn.Number = 1\n"
                           "sc = StateCaseDMINGX2()\nsc.StateHolder = n\n"
                           "connect(ch.render, r.input)\nconnect(r.Signal1, t.render)\nconnect(r.Signal2, sc.input)\n"
                           "connect(sc.Signal1, u.render)\nconnect(sc.Signal2, p.render)\n"
                           "connect(r.Signal3, con.render)\n";

// The channel on, the animation playing, an entry with one initial.
void show(QeFuzz::DotMatrixLogic& logic) {
    static_cast<DMING*>(logic.engine.FindObjectByShortID("ch"))->OnsetOn();
    auto* console = static_cast<InitialsConsole*>(logic.engine.FindObjectByShortID("con"));
    console->OngetInitial();
    TSUcs2 name;
    name.SetWidened("B");
    console->OnsetName(name);
    logic.Frame(0.3f);
}

void run(const uint8_t* data, size_t size) { QeFuzz::runSavedState(data, size, kDescription, &show); }

void seeds(QeFuzz::Seeds& out) { QeFuzz::seedSavedStates(out, kDescription, &show, "render_"); }

} // namespace

QE_FUZZ_TARGET(dotmatrix_render_state, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
