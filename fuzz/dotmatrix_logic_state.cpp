// Saved logic states of a table with busy dot-matrix channels (their
// messages and timers saved inline), then display steps that draw. The
// first byte: whether the instance hash is checked and the logic time
// taken. What loads must save and load again.
#include "support/DotMatrixLogic.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void show(QeFuzz::DotMatrixLogic& logic) { logic.Show(); }

void run(const uint8_t* data, size_t size) {
    QeFuzz::runSavedState(data, size, QeFuzz::dotMatrixLogicDescription(), &show);
}

void seeds(QeFuzz::Seeds& out) { QeFuzz::seedSavedStates(out, QeFuzz::dotMatrixLogicDescription(), &show, "busy_"); }

} // namespace

QE_FUZZ_TARGET(dotmatrix_logic_state, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
