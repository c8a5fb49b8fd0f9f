/*
 * Runs a description through the engine's configuration loader and rewrites whatever the parser
 * reports as the caller's error text. A load counts as good only if it succeeds and leaves no
 * message.
 */
#include "qepack/DescriptionText.h"

namespace QePack {

bool loadDescriptionText(const std::string& text, const std::string& path, Qe::Config& config, std::string& error)
{
    Qe::TextFileMessages messages{Qe::PureString(path.c_str())};
    const bool loaded = config.load(Qe::ConstString(text.data(), static_cast<int>(text.size())), messages);
    // Copied before messages.destroy(), because the lines are still needed below; a null data
    // pointer becomes an empty string.
    const std::string parser(messages.text.data() ? messages.text.data() : "", static_cast<size_t>(messages.text.length()));
    messages.destroy();
    if (loaded && parser.empty())
        return true;
    // "PATH:LINE: message" lines, as "PATH:LINE: error: message".
    error.clear();
    for (size_t start = 0; start < parser.size();) {
        size_t end = parser.find('\n', start);
        if (end == std::string::npos)
            end = parser.size();
        const std::string line = parser.substr(start, end - start);
        // The search starts after the path, so a ": " inside the path cannot be the cut: with path
        // "a.cfg", "a.cfg:3: bad" becomes "a.cfg:3: error: bad".
        const size_t cut = line.compare(0, path.size(), path) == 0 ? line.find(": ", path.size()) : std::string::npos;
        if (!error.empty())
            error += '\n';
        error += cut == std::string::npos ? path + ": error: " + line
                                          : line.substr(0, cut) + ": error: " + line.substr(cut + 2);
        start = end + 1;
    }
    if (error.empty())
        error = path + ": error: the description does not parse";
    config.destroy();
    return false;
}

} // namespace QePack
