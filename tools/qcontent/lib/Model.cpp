/*
 * Builds model and animation files from their text descriptions and proves each result by loading
 * it with the engine's own loader. buildModel and buildAnimation follow the same path: read the
 * description, write the binary, load it back, and report a refusal under the source's path. A
 * model has to pass one more check, on the materials of its display faces. Log lines caught during
 * the load count as a refusal even if the loader returns success.
 */
#include "qcontent/Model.h"

#include "qcontent/LogLines.h"
#include "qe/EffectMaterial.h"
#include "qe/Model.h"
#include "qe/ModelMeta.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qe/Animation.h"
#include "qeanim/Description.h"
#include "qemodel/Description.h"

namespace QContent {

// Looks at each material whose name starts with "pf_dotmatrix_" and requires both corner
// parameters on it. A material of that name that is not an effect material fails too, since it can
// have no such parameters. The first one at fault ends the check and is named in why.
bool checkDisplayFaces(Qe::Fp::Model const& model, std::string& why)
{
    Qe::ModelMeta meta;
    model.getModelMeta(meta);
    for (int i = 0; i < meta.materials.count; ++i) {
        Qe::Material const* material = meta.materials[i].get();
        if (!material || !material->name.startsWith("pf_dotmatrix_"))
            continue;
        auto const* effect = dynamic_cast<Qe::EffectMaterial const*>(material);
        for (char const* corner : {"topLeft", "bottomRight"})
            if (!effect || effect->findParameterIndexByName(corner) < 0) {
                why = "the display face's material " +
                      std::string(material->name.data(), static_cast<size_t>(material->name.length())) +
                      " has no \"" + corner + "\": the face would show the display's whole texture";
                return false;
            }
    }
    return true;
}

// Loads the bytes as the engine would and accepts them only if nothing was logged. A loader that
// fails silently leaves why empty, so callers must add words of their own, as buildModel does.
bool modelLoads(Bytes const& qem, std::string const& name, std::string& why)
{
    LogLines log;
    Qe::TypeInfo::update();
    Qe::MemoryInputStream stream(qem.data(), static_cast<int>(qem.size()));
    Qe::Fp::Model model;
    bool const loaded = model.loadWithHeader(Qe::PureString(name.c_str()), stream, nullptr, nullptr);
    // Copied before the display check, which runs only while why is still empty and then uses the
    // same string for its own reason.
    why = log.text;
    return loaded && why.empty() && checkDisplayFaces(model, why);
}

namespace {

void addMessagesModel(std::string const& error, Diagnostics& diagnostics)
{
    // Already "path:line: error: text", one message per line.
    for (size_t start = 0; start < error.size();) {
        size_t end = error.find('\n', start);
        if (end == std::string::npos)
            end = error.size();
        diagnostics.add(error.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

// On true, qea holds a clip the engine has loaded. On false it may still hold the bytes that were
// refused, so it must not be used.
bool buildAnimation(std::string const& path, Bytes const& source, Bytes& qea, Diagnostics& diagnostics)
{
    QeAnim::Animation animation;
    std::string error;
    if (!QeAnim::readDescription(std::string(source.begin(), source.end()), path, animation, error)) {
        addMessagesModel(error, diagnostics);
        return false;
    }
    if (!QeAnim::QeaWriter::write(animation, qea, &error)) {
        diagnostics.error(path, error);
        return false;
    }
    LogLines log;
    Qe::TypeInfo::update();
    Qe::MemoryInputStream stream(qea.data(), static_cast<int>(qea.size()));
    Qe::Fp::Animation clip;
    // The loader's result and the caught log are both tested, so a clip that loads with a
    // complaint is refused and the complaint becomes part of the error.
    if (!clip.loadableLoad(Qe::PureString(path.c_str()), stream, nullptr) || !log.text.empty()) {
        diagnostics.error(path, "the engine's loader refuses the clip written" + (log.text.empty() ? "" : ": " + log.text));
        return false;
    }
    return true;
}

// dataDir goes to the description reader along with the source. sourceFiles is optional and is
// handed on to that reader. As with animations, qem is written before it is tested and means
// nothing when false is returned.
bool buildModel(std::string const& path, Bytes const& source, std::string const& dataDir, Bytes& qem,
                Diagnostics& diagnostics, std::vector<std::string>* sourceFiles)
{
    QeModel::Model model;
    std::string error;
    if (!QeModel::readDescription(std::string(source.begin(), source.end()), path, dataDir, model, error,
                                  sourceFiles)) {
        addMessagesModel(error, diagnostics);
        return false;
    }
    qem = QeModel::QemWriter::write(model);
    std::string why;
    if (!modelLoads(qem, path, why)) {
        diagnostics.error(path, "the engine's loader refuses the model written" + (why.empty() ? "" : ": " + why));
        return false;
    }
    return true;
}

} // namespace QContent
