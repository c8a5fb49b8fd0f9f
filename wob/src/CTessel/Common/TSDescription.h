#pragma once
// Logic descriptions: the text a table's rules are written in, the binary
// form it is compiled to, and the compiler between them. The readers are
// TSEngine::ParseTxt and TSEngine::ParseBin.
//
// Text form: 8-bit text, one statement per line, a "#" outside quotes starts
// a comment, blank lines are ignored.
//
//   ID = "TEST_TABLE"               the engine's id text (a later one wins)
//   a = TestNode("first")           an object: short id, type name, name
//   b = TestNodeX3()                ... whose name is its short id
//   a.value = 12                    a property, by lookup name
//   b.list = { a , b }              array texts need blanks around braces
//   connect(a.out, b.in)            a signal to a slot, by lookup names
//
// Every object is declared before any other statement runs, so a value may
// name an object declared further down. A value is the rest of its line
// after "=", trimmed; a value that is one quoted token loses its quotes.
// Braces need blanks because the tokenizer keeps "{a" whole: the printed
// array form "{a, b}" does not read back, and the reader warns about it.
//
// Binary form, little-endian throughout (".bts"; ".dbts" sets flag bit 0):
//
//   "TSLB"  u16 version = 1  u16 flags
//   u32 D, then D strings: u16 length, the bytes        the dictionary
//   u32 id text (dictionary index, 0xFFFFFFFF: none)
//   u16 N, then N objects: u32 type, u32 short id, u32 name (dictionary)
//   N value blocks, in object order: u16 V, then V records:
//       u32 lookup name, u8 kind,
//       kind 0: u32 value text (dictionary), read as text through the setter
//       kind 1: u16 object (a position in the object list, 0xFFFF: none),
//               read by the object provider straight into storage
//   u32 C, then C connections: u16 source, u32 signal, u16 target, u32 slot
//
// Descriptions come with downloaded tables, so the binary reader checks every
// count, index and length against what is there; a short or inconsistent
// file is refused as a whole, never read past.
#include "qe/Array.h"
#include "qe/Log.h"
#include "qe/Stream.h"
#include "qe/Types.h"

struct TSDescriptionFormat {
    static constexpr char kMagic[4] = {'T', 'S', 'L', 'B'};
    static constexpr u16 kVersion = 1;
    static constexpr u16 kFlagDebug = 1;
    static constexpr u32 kNoString = 0xFFFFFFFFu;
    static constexpr u16 kNoObject = 0xFFFF;
    static constexpr u8 kKindText = 0;
    static constexpr u8 kKindObject = 1;
    // The most a reader takes in: no table comes near it.
    static constexpr int kMaxSize = 16 * 1024 * 1024;
    static constexpr u32 kMaxStrings = 0xFFFFFF;
};

class TSDescriptionCompiler {
public:
    // Reads a text description into a scratch engine (so every type it names
    // must be registered in this program) and writes its binary form to
    // `out`. With `debug`, the flags mark a debug build (".dbts"). False, and
    // `out` left empty, when the text has errors: what the compiler writes is
    // always accepted by the strict reader. Problems go to the "TS" log and,
    // when given, to `messages` (file, line, message).
    static bool Compile(Qe::InputStream& text, Qe::DynamicArray<u8>& out, bool debug,
                        Qe::TextFileMessages* messages = nullptr);
};
