#pragma once
// Small text helpers the content stages share.
#include "qe/String.h"

#include <cstdlib>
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

// A decimal whole number from low to high, the whole text.
inline bool wholeNumber(std::string const& text, long low, long high, long& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return end && *end == 0 && out >= low && out <= high;
}

} // namespace QContent
