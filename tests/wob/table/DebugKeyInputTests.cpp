// The debug keys a player types: digit keys by their names, pad sequences
// by their last button, the Back inside a sequence kept from the pause.
#include "table/DebugKeyInput.h"

#include "shell/Controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

u32 Button(char letter) {
    switch (letter) {
    case 'A': return PadBits::Confirm;
    case 'B': return PadBits::Back;
    case 'X': return PadBits::FaceX;
    case 'Y': return PadBits::FaceY;
    case 'U': return PadBits::Up;
    case 'D': return PadBits::Down;
    case 'L': return PadBits::Left;
    case 'R': return PadBits::Right;
    default: return PadBits::digit(letter - '0');
    }
}

Qe::DynamicArray<Qe::String> Names(std::vector<const char*> names) {
    Qe::DynamicArray<Qe::String> out;
    for (const char* name : names) out.add(Qe::String(name));
    return out;
}

TEST(DebugKeyInput, SequencesFireOnTheirLastButtonAndDigitsByName) {
    const Qe::DynamicArray<Qe::String> names = Names({"LRBYUD", "7", "XY", "LR"});
    const struct {
        const char* typed;  // one button a frame
        std::vector<int> pressed;
    } cases[] = {
        {"LRBYUD", {-1, 3, -1, -1, -1, 0}},  // "LR" on the way fires too
        {"LLRBYUD", {-1, -1, 3, -1, -1, -1, 0}},
        {"LRBYAUD", {-1, 3, -1, -1, -1, -1, -1}},  // A breaks the sequence
        {"XY7", {-1, 2, 1}},
        {"AX8Y", {-1, -1, -1, 2}},  // a digit no key has leaves the sequence going
        {"BYUD", {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        DebugKeyInput input;
        std::vector<int> pressed;
        for (const char* at = c.typed; *at; ++at) pressed.push_back(input.take(Button(*at), names));
        EXPECT_EQ(pressed, c.pressed) << c.typed;
    }
    DebugKeyInput input;
    EXPECT_EQ(input.take(0, Qe::DynamicArray<Qe::String>()), -1);
    EXPECT_EQ(input.take(PadBits::Left | PadBits::Right, Qe::DynamicArray<Qe::String>()), -1);
}

// Every digit key from 0 to 9 presses the key of its name; of two digits
// pressed in one frame the lower one's key.
TEST(DebugKeyInput, EachDigitFromZeroToNinePressesItsKey) {
    const Qe::DynamicArray<Qe::String> names = Names({"9", "LR", "0", "5"});
    const struct {
        int digit;
        int pressed;
    } cases[] = {{0, 2}, {5, 3}, {9, 0}, {1, -1}, {8, -1}};
    for (const auto& c : cases) {
        DebugKeyInput input;
        EXPECT_EQ(input.take(PadBits::digit(c.digit), names), c.pressed) << c.digit;
    }
    DebugKeyInput input;
    EXPECT_EQ(input.take(PadBits::digit(0) | PadBits::digit(9), names), 2);
    EXPECT_EQ(input.take(PadBits::digit(9) | PadBits::digit(8), names), 0);
}

TEST(DebugKeyInput, ABackInsideASequenceIsTheSequences) {
    const Qe::DynamicArray<Qe::String> names = Names({"LRBYUD"});
    DebugKeyInput input;
    input.take(PadBits::Back, names);
    EXPECT_EQ(input.sequenceButtons(), 0u) << "a Back that begins no sequence pauses";
    input.take(PadBits::Left, names);
    input.take(PadBits::Right, names);
    input.take(PadBits::Back, names);
    EXPECT_EQ(input.sequenceButtons(), PadBits::Back);
    input.clear();
    input.take(PadBits::Back, names);
    EXPECT_EQ(input.sequenceButtons(), 0u) << "cleared: the sequence starts again";
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
