#pragma once
// Small text helpers the content stages share.
#include "qe/String.h"

#include <cstring>
#include <string>

namespace QContent {

// An engine string as a std::string (a null or negative-length one is empty).
inline std::string textOf(Qe::PureString s)
{
    return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.length() > 0 ? s.length() : 0));
}

inline bool endsWith(std::string const& text, char const* suffix)
{
    size_t const n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

} // namespace QContent
