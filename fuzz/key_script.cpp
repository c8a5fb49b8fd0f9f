// Scripted key files (the program's --keys) through their reader.
#include "FuzzTarget.h"

#include "shell/ScriptedKeys.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 17))
        return;
    Qe::DynamicArray<ScriptedKeyEvent> keys;
    Qe::String error;
    const bool ok = ScriptedKeys::read(reinterpret_cast<const char*>(data), static_cast<int>(size), keys, error);
    if (ok && keys.count > ScriptedKeys::MaxEvents)
        QeFuzz::fault("more events than the bound");
    if (!ok && error.isEmpty())
        QeFuzz::fault("a refused file without a reason");
    for (int i = 1; ok && i < keys.count; ++i)
        if (keys[i].frame < keys[i - 1].frame || keys[i].frame < 1 || keys[i].frame > ScriptedKeys::MaxFrame)
            QeFuzz::fault("events out of order or range");
}

void seeds(QeFuzz::Seeds& out) {
    out.add("plunger.txt", "# hold and release the plunger\n10 down enter\n70 up enter\n");
    out.add("flippers.txt", "5 down lshift\r\n5 down rctrl\n9 up lshift\n9 up rctrl\n");
    out.add("bad.txt", "5 down enter\n3 up enter\n");
}

} // namespace

QE_FUZZ_TARGET(key_script, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
