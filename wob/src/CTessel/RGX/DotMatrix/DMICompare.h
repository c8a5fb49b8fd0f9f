#pragma once
// The order of the table's display channels: higher priority first (the
// channel list is a TSSortedArray<channel*, DMICompare>). Channels of equal
// priority keep no particular order among themselves, so finding or
// removing one channel means scanning the run of its priority for that very
// object.
#include "CTessel/Common/TSContainers.h"

struct DMICompare {
    // Negative when `a` comes first.
    template <class Channel>
    int operator()(const Channel* a, const Channel* b) const {
        const long long pa = a->GetPriority(), pb = b->GetPriority();
        return pa > pb ? -1 : pa < pb ? 1 : 0;
    }
};

// The position of this channel in the list, or -1 (also when another
// channel of its priority is listed).
template <class Channel>
int ExactFind(const TSSortedArray<Channel*, DMICompare>& list, Channel* channel) {
    const DMICompare compare;
    for (int i = list.LowerBound(channel); i < list.GetCount() && compare(list[i], channel) == 0; ++i)
        if (list[i] == channel) return i;
    return -1;
}

// Removes this channel; nothing when it is not listed.
template <class Channel>
void ExactRemove(TSSortedArray<Channel*, DMICompare>& list, Channel* channel) {
    const int at = ExactFind(list, channel);
    if (at >= 0) list.RemoveAt(at);
}
