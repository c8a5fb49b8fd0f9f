#pragma once
// Sample animations the tests and the fuzz target seed from: every keyed
// channel type, a noise and a constant channel and the container channels,
// in three variants (0 to 2) of header and revision.
#include "qeanim/QeaWriter.h"

namespace QeAnim {

Animation sampleAnimation(int variant);

} // namespace QeAnim
