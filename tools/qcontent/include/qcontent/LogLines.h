#pragma once
// The engine's log lines at WARNING and above while in scope, collected in
// place of the root logger's first output, so a tool reports what the
// engine's readers said about a file next to its own error.
#include "qe/Log.h"

#include <string>
#include <vector>

namespace QContent {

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
        if (entry.level < minimumLevel)
            return;
        lines.emplace_back(entry.text.data(), static_cast<size_t>(entry.text.length()));
        text += (text.empty() ? "" : "; ") + lines.back();
    }

    std::string text;                // every line, joined by "; "
    std::vector<std::string> lines;  // each line

private:
    Qe::LogOutput* m_previous = nullptr;
};


} // namespace QContent
