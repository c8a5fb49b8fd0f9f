/*
 * Turns the index of an enumerated display property into its label, giving an empty string for an
 * index past the end.
 */
#include "CTessel/RGX/DotMatrix/DotMatrixLists.h"

#include <cstdio>

namespace {

// Word labels, then "P%d" from -32 on; built once, kept for the process.
template <unsigned Count, unsigned Words>
const char* label(const char* const (&words)[Words], unsigned i) {
    // The static table belongs to one pair of Count and Words, so two lists with equal numbers
    // would share the first one's words.
    struct Labels {
        Labels(const char* const (&w)[Words]) {
            for (unsigned k = 0; k < Count; ++k) {
                // For 67 labels and 3 words, k = 3 gives "P-32" and k = 66 gives "P31".
                if (k < Words) std::snprintf(text[k], sizeof text[k], "%s", w[k]);
                else std::snprintf(text[k], sizeof text[k], "P%d", static_cast<int>(k - Words) - 32);
            }
        }
        char text[Count][12];
    };
    static const Labels labels(words);
    return i < Count ? labels.text[i] : "";
}

} // namespace

const char* VPosList::GetLabel(unsigned i) {
    static const char* const words[] = {"Up", "Down", "Center"};
    return label<67>(words, i);
}

const char* HPosList::GetLabel(unsigned i) {
    static const char* const words[] = {"Left", "Right", "WideRight", "Center"};
    return label<164>(words, i);
}

const char* BorderList::GetLabel(unsigned i) {
    static const char* const labels[] = {"Black", "Half", "Full", "Transparent"};
    return i < 4 ? labels[i] : "";
}
