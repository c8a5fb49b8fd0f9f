#include "qepack/DescriptionText.h"

namespace QePack {

bool loadDescriptionText(const std::string& text, const std::string& path, Qe::Config& config, std::string& error)
{
    Qe::TextFileMessages messages{Qe::PureString(path.c_str())};
    const bool loaded = config.load(Qe::ConstString(text.data(), static_cast<int>(text.size())), messages);
    const std::string parser(messages.text.data() ? messages.text.data() : "", static_cast<size_t>(messages.text.length()));
    messages.destroy();
    if (loaded && parser.empty())
        return true;
    error = parser.empty() ? path + ": error: the description does not parse" : parser;
    while (!error.empty() && error.back() == '\n')
        error.pop_back();
    config.destroy();
    return false;
}

} // namespace QePack
