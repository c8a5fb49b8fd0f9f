#include "Process/PlatformLib/JsonText.h"

#include <nlohmann/json.hpp>

#include <string>

namespace PlatformLib {

Qe::String JsonText(Qe::PureString text) {
    const nlohmann::json value = std::string(text.data() ? text.data() : "", size_t(text.length()));
    // The replacing handler never throws, where the default one would on
    // bytes that are not UTF-8.
    const std::string literal = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return Qe::String(literal.data(), int(literal.size()));
}

} // namespace PlatformLib
