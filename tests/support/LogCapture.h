#pragma once
// Collects, while in scope, the log lines at or above a level that reach the
// root logger (every logger shares its outputs), in place of its output
// slot 0, which it puts back on leaving.
#include "qe/Log.h"

#include <string>
#include <vector>

namespace QeTest {

class LogCapture : public Qe::LogOutput {
public:
    explicit LogCapture(Qe::LogLevel least = Qe::ERROR) : Qe::LogOutput(least) {
        Qe::Log::update();
        m_previous = Qe::log.output(0);
        Qe::log.setOutput(0, this);
    }
    ~LogCapture() override { Qe::log.setOutput(0, m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void output(const Qe::LogEntry& entry) override {
        if (entry.level >= minimumLevel) lines.emplace_back(entry.text.data(), static_cast<size_t>(entry.text.length()));
    }

    std::vector<std::string> lines;

private:
    Qe::LogOutput* m_previous = nullptr;
};

} // namespace QeTest
