// Effect sources: the compile without the cache (any failure is a message,
// never a stop), then each pass's shaders cut out of the shader code as the
// material's upload cuts them; the cutter also takes the raw bytes as code.
#include "FuzzTarget.h"
#include "support/SeedHelpers.h"

#include "qe/EffectMaterial.h"
#include "qe/EffectMaterialCompiler.h"
#include "qe/Log.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void cut(Qe::ConstString code, Qe::ConstString function) {
    for (bool sectionOnly : {false, true}) {
        Qe::String out;
        Qe::EffectMaterial::getFilteredShaderCode(code, function, sectionOnly, out);
    }
}

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 18))
        return;
    const Qe::ConstString source(reinterpret_cast<const char*>(data), static_cast<s32>(size));
    {
        Qe::EffectMaterialCompiler::ParserNode node;
        Qe::TextFileMessages messages("fuzz.fx");
        if (Qe::EffectMaterialCompiler::compile(source, "fuzz.fx", node, messages)) {
            const Qe::ConstString code = node.shaderCode;
            for (int t = 0; t < node.techniques.count; ++t)
                for (int p = 0; p < node.techniques.items[t].passes.count; ++p) {
                    const Qe::EffectMaterial::Pass& pass = node.techniques.items[t].passes.items[p];
                    cut(code, pass.vertexFunction);
                    cut(code, pass.fragmentFunction);
                }
        }
        messages.destroy();
    }
    cut(source, "mainVS");
    cut(source, "");
}

void seeds(QeFuzz::Seeds& out) {
    for (const char* name : {"basic.fx", "platforms.fx"}) {
        const std::string bytes = QeFuzz::dataFile((std::string("effects/") + name).c_str());
        if (!bytes.empty())
            out.add(name, QeFuzz::bytesOf(bytes));
    }
}

} // namespace

QE_FUZZ_TARGET(effect, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
