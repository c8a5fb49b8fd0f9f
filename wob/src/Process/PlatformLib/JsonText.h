#pragma once
#include "qe/String.h"

namespace PlatformLib {

// `text` as a JSON string literal, quotes included, as the JSON library
// writes it: '"', '\\' and the control characters escaped (the short forms
// \b \f \n \r \t, the others \u00XX), every other byte as it is. Bytes that
// are not UTF-8 become U+FFFD, so the literal is always valid JSON.
Qe::String JsonText(Qe::PureString text);

} // namespace PlatformLib
