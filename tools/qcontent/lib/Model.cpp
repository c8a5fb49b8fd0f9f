#include "qcontent/Model.h"

#include "qe/Log.h"
#include "qe/Model.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qemodel/Description.h"

namespace QContent {

namespace {

// The loader's warnings and errors while in scope, in place of the root
// logger's first output.
class LogLines : public Qe::LogOutput {
public:
    LogLines() : Qe::LogOutput(Qe::WARNING)
    {
        Qe::Log::update();
        m_previous = Qe::log.output(0);
        Qe::log.setOutput(0, this);
    }
    ~LogLines() override { Qe::log.setOutput(0, m_previous); }
    LogLines(LogLines const&) = delete;
    LogLines& operator=(LogLines const&) = delete;

    void output(Qe::LogEntry const& entry) override
    {
        if (entry.level >= minimumLevel)
            text += (text.empty() ? "" : "; ") + std::string(entry.text.data(), static_cast<size_t>(entry.text.length()));
    }

    std::string text;

private:
    Qe::LogOutput* m_previous = nullptr;
};

} // namespace

bool modelLoads(Bytes const& qem, std::string const& name, std::string& why)
{
    LogLines log;
    Qe::TypeInfo::update();
    Qe::MemoryInputStream stream(qem.data(), static_cast<int>(qem.size()));
    Qe::Fp::Model model;
    bool const loaded = model.loadWithHeader(Qe::PureString(name.c_str()), stream, nullptr, nullptr);
    why = log.text;
    return loaded && why.empty();
}

bool buildModel(std::string const& path, Bytes const& source, std::string const& dataDir, Bytes& qem,
                Diagnostics& diagnostics, std::vector<std::string>* sourceFiles)
{
    QeModel::Model model;
    std::string error;
    if (!QeModel::readDescription(std::string(source.begin(), source.end()), path, dataDir, model, error,
                                  sourceFiles)) {
        // Already "path:line: error: text", one message per line.
        for (size_t start = 0; start < error.size();) {
            size_t end = error.find('\n', start);
            if (end == std::string::npos)
                end = error.size();
            diagnostics.add(error.substr(start, end - start));
            start = end + 1;
        }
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
