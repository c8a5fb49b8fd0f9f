#pragma once
// A player's identity on the platform game service.
#include "qe/String.h"
#include "qe/Types.h"

namespace PlatformLib {

struct OnlineID {
    OnlineID() : id(-1) {}
    explicit OnlineID(s64 id_) : id(id_) {}
    // The id of a named player is the name's fast hash.
    explicit OnlineID(Qe::PureString name_) : name(name_), id(static_cast<s64>(name_.hashcode_fast())) {}

    Qe::String name;
    s64 id;
};

} // namespace PlatformLib
