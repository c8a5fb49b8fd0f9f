// The glow post effect's settings (a table's "pe" block): the text through
// the configuration language, then into an initialised glow on the
// recording GL table, which may rebuild its frame buffers and programs.
#include "FuzzTarget.h"
#include "support/RecordingDraw.h"

#include "qe/Config.h"
#include "qe/Log.h"
#include "qe/PostEffect_Glow.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return;
    // One GL context for the program: nothing is drawn, the calls are counted.
    static QeFuzz::RecordingContext gl(640, 360);
    Qe::Config config;
    Qe::TextFileMessages messages("pe.cfg");
    if (config.load(Qe::ConstString(reinterpret_cast<const char*>(data), static_cast<s32>(size)), messages)) {
        Qe::PostEffect_Glow glow;
        glow.initialize(*gl.context, 640, 360, 4, Qe::PostEffect_Glow::Type_Glow,
                        Qe::PostEffect_Glow::OwnSource_FrameBuffer);
        glow.setConfig(config);
        if (glow.downScale < 1 || glow.type < 0 || glow.type > 3 || glow.glowThreshold == 1.0f || glow.gamma == 0.0f)
            QeFuzz::fault("the glow took a setting it should refuse");
        glow.destroy();
        Qe::PostEffect_Glow idle;
        idle.setConfig(config);
    }
    config.destroy();
    messages.destroy();
}

void seeds(QeFuzz::Seeds& out) {
    out.add("all.cfg", "glowAmount = 0.7\ngamma = 1.5\ntype = 0\nglowDownScale = 4\nglowThreshold = 0.5\n");
    out.add("rebuild.cfg", "glowDownScale = 8\ntype = 2\n");
    out.add("largest_chain.cfg", "glowDownScale = 256\n");
    out.add("refused.cfg", "glowAmount = nan\ntype = 1.5\nglowDownScale = 400\n");
}

} // namespace

QE_FUZZ_TARGET(glow_config, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
