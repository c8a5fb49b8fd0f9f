#pragma once
// The "TS" log's warnings and errors, captured for a test's lifetime.
#include "CTessel/Common/TSLog.h"

#include <string>
#include <vector>

class LogCapture : public Qe::LogOutput {
public:
    LogCapture() : Qe::LogOutput(Qe::WARNING) {
        Qe::Log::update();
        log_ts.setOutput(0, this);
    }
    ~LogCapture() override { log_ts.setOutput(0, nullptr); }
    void output(const Qe::LogEntry& entry) override {
        if (entry.log == &log_ts) lines.emplace_back(entry.text.data(), size_t(entry.text.length()));
    }
    // The lines that contain `text`.
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines) n += line.find(text) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};
