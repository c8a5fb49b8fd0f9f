#pragma once
// The errors of a content run, each one line "file:line: error: text" (or
// "file: error: text" where no line applies), the form compilers use, so an
// editor jumps to the place.
#include <string>
#include <vector>

namespace QContent {

class Diagnostics {
public:
    void error(std::string const& file, int line, std::string const& text)
    {
        std::string message = file;
        if (line > 0) {
            message += ':';
            message += std::to_string(line);
        }
        message += ": error: ";
        message += text;
        m_errors.push_back(std::move(message));
    }
    void error(std::string const& file, std::string const& text) { error(file, 0, text); }
    // A line already in the form above.
    void add(std::string line) { m_errors.push_back(std::move(line)); }

    bool empty() const { return m_errors.empty(); }
    size_t count() const { return m_errors.size(); }
    std::vector<std::string> const& errors() const { return m_errors; }
    // Every error, one per line.
    std::string text() const
    {
        std::string all;
        for (std::string const& e : m_errors)
            all += e + "\n";
        return all;
    }

private:
    std::vector<std::string> m_errors;
};

} // namespace QContent
