/*
 * Reads logic descriptions, as text or in binary form, into an engine, and compiles the text form
 * to the binary one. Text is first split into declarations and statements, then run on the engine
 * with the declarations first, so a statement may name an object declared further down. The binary
 * reader follows the same order with dictionary indices and object positions in place of names.
 * The compiler runs the text on a scratch engine and writes records from the outcomes of the
 * statements. Problems go through one report, whose error count decides the result of a strict
 * read and of a compile.
 */
#include "CTessel/Common/TSDescription.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/Common/TSString.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Print.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

template <class... A>
Qe::String Format(Qe::PureString format, const A&... args) {
    // Without arguments the text is taken as it is, so a % in it is not read as a placeholder; an
    // array of zero parameters would not be valid C++ either.
    Qe::String text;
    if constexpr (sizeof...(A) == 0) {
        text = format;
    } else {
        const Qe::FormatParameter parameters[] = {Qe::FormatParameter(args)...};
        const Qe::FormatParameter* pointers[sizeof...(A)];
        for (size_t i = 0; i < sizeof...(A); ++i) pointers[i] = &parameters[i];
        text.formatParameters(format, s32(sizeof...(A)), pointers);
    }
    return text;
}

// Makes a TSStr that refers to the characters without copying them, so the text behind it has to
// outlive the result. A negative length counts as 0.
TSStr View(Qe::PureString text) {
    TSStr s;
    s.Ref(text.data(), text.length() > 0 ? unsigned(text.length()) : 0u);
    return s;
}

// Where a description's problems go: the "TS" log, and the caller's messages.
class DescriptionReport {
public:
    explicit DescriptionReport(Qe::TextFileMessages* messages) : m_Messages(messages) {}

    void Error(int line, const Qe::PureString& text) { add(Qe::ERROR, line, text); }
    void Warning(int line, const Qe::PureString& text) { add(Qe::WARNING, line, text); }
    int GetErrorCount() const { return m_Errors; }

private:
    void add(Qe::LogLevel level, int line, const Qe::PureString& text) {
        // Errors are counted even when the caller gave no messages, because the strict readers and
        // the compiler decide by this count.
        if (level == Qe::ERROR) ++m_Errors;
        const Qe::PureString file = m_Messages ? Qe::PureString(m_Messages->fileName) : Qe::PureString("description");
        const Qe::PureString kind(level == Qe::ERROR ? "error" : "warning");
        if (line > 0)
            log_ts.write(level, "%n:%n: %n", file, line, Format("%n: %n", kind, text));
        else
            log_ts.write(level, "%n: %n: %n", file, kind, text);
        if (m_Messages) {
            m_Messages->line = line;
            m_Messages->add(Format("%n: %n", kind, text));
        }
    }

    Qe::TextFileMessages* m_Messages;
    int m_Errors = 0;
};

// The whole stream, at most kMaxSize bytes. False when it is larger.
bool ReadAll(Qe::InputStream& in, Qe::DynamicArray<char>& out) {
    char chunk[4096];
    for (;;) {
        // A read that gives less than a full chunk is taken as the end, so the stream has to fill
        // the chunk as long as it has data.
        const int got = in.read(chunk, int(sizeof(chunk)));
        if (got > 0) {
            // Tested before the chunk is added, so `out` does not grow beyond kMaxSize.
            if (out.count + got > TSDescriptionFormat::kMaxSize) return false;
            out.addArray(chunk, got);
        }
        if (got < int(sizeof(chunk))) return true;
    }
}

// ---- the text form ---------------------------------------------------------------

struct Declaration {
    // The three texts view the buffer of the TextDescription that made the declaration and are
    // valid as long as that buffer is. Without a name in the text, `name` is the short id.
    TSStr shortId;
    TSStr typeName;
    TSStr name;
    int line;
};

struct Statement {
    enum Kind : u8 { kId, kAssignment, kConnection };
    // Tells which of the four texts are filled; those a kind does not use stay empty.
    Kind kind;
    int line;
    // kId: a = the text. kAssignment: a.b = c. kConnection: a.b to c.d.
    TSStr a, b, c, d;
};

bool IsSpecial(Qe::PureString token) { return token.length() == 1 && TSTokenizer::IsSingle(token[0]); }

// These words have a meaning of their own: None empties an object reference, while ID and connect
// begin statements. An object with such a short id could not be told apart from them.
bool IsReserved(Qe::PureString word) { return word == "None" || word == "ID" || word == "connect"; }

// A text description split into declarations and the other statements, as
// views into the text it keeps.
class TextDescription {
public:
    // False when the stream is too large to be a description.
    bool Read(Qe::InputStream& in, DescriptionReport& report) {
        if (!ReadAll(in, m_Text)) {
            report.Error(0, Format("the description is larger than %n bytes", TSDescriptionFormat::kMaxSize));
            return false;
        }
        int start = 0;
        int line = 1;
        // A last line without a line feed is read too, since the search for the end also stops at
        // the end of the text. Lines count from 1, and blank lines count as well, so that reports
        // match the file.
        while (start < m_Text.count) {
            int end = start;
            while (end < m_Text.count && m_Text[end] != '\n') ++end;
            int length = end - start;
            // Drops the carriage return of a CR LF line end, which would otherwise become part of
            // a value taken from the raw line.
            if (length > 0 && m_Text[start + length - 1] == '\r') --length;
            readLine(Qe::ConstString(m_Text.begin() + start, length), line, report);
            start = end + 1;
            ++line;
        }
        return true;
    }

    // Both lists are filled in file order. Their texts view m_Text, so it must not change once
    // Read has begun to split it.
    Qe::DynamicArray<Declaration> declarations;
    Qe::DynamicArray<Statement> statements;

private:
    void readLine(const Qe::ConstString& text, int line, DescriptionReport& report) {
        // The texts stored below outlive this tokenizer, so its tokens have to point into `text`
        // itself and not into the tokenizer.
        const TSTokenizer tokens(text);
        unsigned n = tokens.GetCount();
        int commentAt = text.length();
        for (unsigned i = 0; i < n; ++i) {
            // A # inside quotes is part of the value. An unquoted one ends the line: n drops the
            // tokens behind it, and commentAt ends the raw value.
            if (!tokens.IsQuoted(i) && tokens.Get(i) == "#") {
                commentAt = tokens.GetOffset(i);
                n = i;
                break;
            }
        }
        if (n == 0) return;
        // An open quote swallows the rest of the line; in a comment it is harmless.
        if (tokens.HasUnterminatedQuote() && n == tokens.GetCount()) {
            report.Error(line, "a quote is not closed");
            return;
        }
        auto token = [&](unsigned i) { return Qe::PureString(tokens.Get(i)); };
        auto is = [&](unsigned i, const char* text) { return !tokens.IsQuoted(i) && token(i) == text; };
        auto isWord = [&](unsigned i) { return !tokens.IsQuoted(i) && !token(i).isEmpty() && !IsSpecial(token(i)); };
        // The raw rest of the line behind token i, trimmed; one quoted token
        // alone loses its quotes.
        auto valueAfter = [&](unsigned i) {
            if (n == i + 2 && tokens.IsQuoted(i + 1)) return View(token(i + 1));
            // Token i is the one-character "=", so one past its offset is where the value begins.
            // Taking the raw text keeps inner blanks: "a.b = x  y # note" gives "x  y" with both
            // blanks. Nothing behind the "=" gives an empty value.
            int from = tokens.GetOffset(i) + 1;
            int to = commentAt;
            while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
            while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
            return View(text.sub(from, to - from));
        };

        if (is(0, "connect")) {
            // The ten tokens are connect, the opening parenthesis, source, dot, signal, comma,
            // target, dot, slot and the closing parenthesis. The count is tested first, so no
            // index behind the last token is used.
            if (n == 10 && is(1, "(") && isWord(2) && is(3, ".") && isWord(4) && is(5, ",") && isWord(6) &&
                is(7, ".") && isWord(8) && is(9, ")")) {
                statements.add(Statement{Statement::kConnection, line, View(token(2)), View(token(4)),
                                         View(token(6)), View(token(8))});
            } else {
                report.Error(line, "expected connect(source.signal, target.slot)");
            }
            return;
        }
        if (n >= 2 && is(1, "=")) {
            // Has to come before the declaration test, which has the same "word =" start and would
            // report an ID line as a badly formed declaration.
            if (is(0, "ID")) {
                statements.add(Statement{Statement::kId, line, valueAfter(1), TSStr(), TSStr(), TSStr()});
                return;
            }
            // Five tokens are "x = Type()" and six are "x = Type(name)", where the name may be
            // quoted or a plain word.
            const bool shaped = (n == 5 || (n == 6 && !IsSpecial(token(4)))) && isWord(0) && isWord(2) &&
                                is(3, "(") && is(n - 1, ")");
            if (!shaped) {
                report.Error(line, "expected shortId = Type(\"name\")");
                return;
            }
            if (IsReserved(token(0))) {
                report.Error(line, Format("\"%n\" is reserved and cannot name an object", token(0)));
                return;
            }
            const TSStr shortId = View(token(0));
            declarations.add(Declaration{shortId, View(token(2)), n == 6 ? View(token(4)) : shortId, line});
            return;
        }
        // A dot as the second token sets an assignment apart from a declaration, which has "="
        // there. The value is not looked at here; the property's provider parses it when the
        // statement is run.
        if (n >= 4 && isWord(0) && is(1, ".") && isWord(2) && is(3, "=")) {
            statements.add(Statement{Statement::kAssignment, line, View(token(0)), View(token(2)), valueAfter(3),
                                     TSStr()});
            return;
        }
        report.Error(line, "not a statement: expected an object, a property value, a connection or the ID");
    }

    Qe::DynamicArray<char> m_Text;
};

// What became of one statement; the compiler writes the binary form from it.
struct Outcome {
    // Stays false when the statement was reported as an error or does not apply to its object. The
    // compiler writes no record for it then.
    bool applied = false;
    TSTarget* object = nullptr;     // assignment: the object; connection: the source
    TSTarget* referenced = nullptr; // assignment to an object property: the object named
    bool isObject = false;
    TSTarget* target = nullptr;     // connection: the destination
};

// A value text whose braces touch their neighbours: the tokenizer keeps
// "{a" whole, so the element would silently read as something else.
bool HasGluedBrace(Qe::PureString value) {
    // An empty pair "{}" passes, because each brace accepts the other as its neighbour. "{ a }"
    // passes too, while "{a }" and "{ a}" are both caught.
    for (int i = 0; i < value.length(); ++i) {
        const char c = value[i];
        if (c == '{' && i + 1 < value.length() && value[i + 1] != ' ' && value[i + 1] != '\t' && value[i + 1] != '}')
            return true;
        if (c == '}' && i > 0 && value[i - 1] != ' ' && value[i - 1] != '\t' && value[i - 1] != '{') return true;
    }
    return false;
}

// Sets one property from its text: the provider parses, the setter stores.
bool SetFromText(TSEngine& engine, TSTarget* object, const TSPropertyDesc& property, Qe::PureString value,
                 int line, DescriptionReport& report) {
    TSPropertyValueProviderBase* provider = property.provider;
    // An error left from an earlier parse would otherwise be taken for a failure of this one.
    provider->ClearError();
    const void* parsed = provider->Parse(&engine, value);
    // The setter runs only after a parse without error, so a text that cannot be read is not
    // stored in the object.
    if (provider->HasError()) {
        report.Error(line, Format("%n.%n: %n", object->GetName().view(), property.lookupName.view(),
                                  Qe::PureString(provider->GetErrorText())));
        return false;
    }
    property.setter.Call(object, parsed);
    return true;
}

// The property of `object` a description names, or null (reported). A
// property above the object's instance count does not apply: warned, null.
const TSPropertyDesc* FindAssignable(TSTarget* object, const TSStr& member, int line, DescriptionReport& report) {
    const unsigned index = object->FindProperty(member);
    if (index == TSTarget::kNotFound) {
        report.Error(line, Format("type %n has no property \"%n\"", object->GetTypeName().view(), member.view()));
        return nullptr;
    }
    const TSPropertyDesc& property = object->GetDesc()->m_Properties[int(index)];
    // A threshold is the highest instance count the property does not apply to: with threshold 2
    // an object of count 2 is warned about and one of count 3 is accepted. A negative threshold
    // sets no limit.
    if (property.threshold >= 0 && property.threshold >= int(object->GetInstanceCount())) {
        report.Warning(line, Format("%n.%n does not apply to an object of instance count %n; ignored",
                                    object->GetName().view(), member.view(), int(object->GetInstanceCount())));
        return nullptr;
    }
    // Callers use the provider of the returned property without testing it, so a property without
    // one must not get through.
    if (!property.provider) {
        report.Error(line, Format("property %n.%n has no value type", object->GetName().view(), member.view()));
        return nullptr;
    }
    return &property;
}

// Connects source.signal to target.slot by lookup names; problems reported.
bool ConnectNamed(TSEngine& engine, TSTarget* source, const TSStr& signal, TSTarget* target, const TSStr& slot,
                  int line, DescriptionReport& report) {
    const unsigned signalIndex = source->FindSignal(signal);
    if (signalIndex == TSTarget::kNotFound) {
        report.Error(line, Format("type %n has no signal \"%n\"", source->GetTypeName().view(), signal.view()));
        return false;
    }
    const unsigned slotIndex = target->FindSlot(slot);
    if (slotIndex == TSTarget::kNotFound) {
        report.Error(line, Format("type %n has no slot \"%n\"", target->GetTypeName().view(), slot.view()));
        return false;
    }
    // The payload types are fetched only to name both sides in the error; whether the connection
    // is allowed is up to Connect.
    const TSStr& sends = source->GetDesc()->m_Signals[int(signalIndex)].payloadType;
    const TSStr& takes = target->GetDesc()->m_Slots[int(slotIndex)].payloadType;
    // Has to be asked before Connect, since afterwards the signal is connected either way and a
    // replaced connection could not be noticed.
    const bool wasConnected = source->GetConnection(signalIndex).IsConnected();
    if (!engine.Connect(source, signalIndex, target, slotIndex)) {
        report.Error(line, Format("cannot connect %n.%n (%n) to %n", source->GetName().view(), signal.view(),
                                  sends.view(), Format("%n.%n (%n)", target->GetName().view(), slot.view(), takes.view())));
        return false;
    }
    if (wasConnected)
        report.Warning(line, Format("%n.%n was connected already; the later connection replaces it",
                                    source->GetName().view(), signal.view()));
    return true;
}

// Runs a text description on an engine: every declaration first, in file
// order, then every other statement in file order. `outcomes` (when given)
// receives one entry per statement.
void ApplyText(TSEngine& engine, const TextDescription& text, DescriptionReport& report, Qe::DynamicArray<Outcome>* outcomes) {
    for (const Declaration& d : text.declarations) {
        // Looked up before the object is added, as afterwards the short id would find the new
        // object itself.
        if (engine.FindObjectByShortID(d.shortId))
            report.Warning(d.line, Format("\"%n\" is declared again; the later object takes the short id",
                                          d.shortId.view()));
        // A failed declaration does not end the run. Statements that name the missing object are
        // then reported by `find`, unless an earlier object has the same short id.
        if (!engine.AddObject(d.typeName, d.shortId, d.name, false))
            report.Error(d.line, Format("cannot create \"%n\": unknown logic type or instance count \"%n\"",
                                        d.shortId.view(), d.typeName.view()));
    }
    auto find = [&](const TSStr& shortId, int line) {
        TSTarget* object = engine.FindObjectByShortID(shortId);
        if (!object) report.Error(line, Format("no object \"%n\" is declared", shortId.view()));
        return object;
    };
    for (const Statement& s : text.statements) {
        Outcome outcome;
        switch (s.kind) {
        case Statement::kId:
            engine.SetID(s.a);
            outcome.applied = true;
            break;
        case Statement::kAssignment: {
            TSTarget* object = find(s.a, s.line);
            if (!object) break;
            const TSPropertyDesc* property = FindAssignable(object, s.b, s.line, report);
            if (!property) break;
            // Only list and map texts are split at their braces.
            const TSStr signature = property->provider->GetSignature();
            // The signature tells the kind of value: a leading "[" means a list and "->" anywhere
            // a map. For other types a brace is ordinary text and gets no warning.
            const bool splits = (signature.GetLength() > 0 && signature.GetData()[0] == '[') ||
                                signature.view().firstIndexOf("->") >= 0;
            if (splits && HasGluedBrace(s.c))
                report.Warning(s.line, Format("%n.%n: braces need blanks around them (\"{ a , b }\")",
                                              s.a.view(), s.b.view()));
            outcome.object = object;
            outcome.isObject = property->provider->IsObject();
            if (outcome.isObject) {
                // This lookup serves the warning and the compiler's record; the assignment itself
                // is done by SetFromText from the same text. "None" is the way to ask for an empty
                // reference without a warning.
                outcome.referenced = engine.FindObjectByShortID(s.c);
                if (!outcome.referenced && s.c != "None")
                    report.Warning(s.line, Format("%n.%n: no object \"%n\"; the reference is empty", s.a.view(),
                                                  s.b.view(), s.c.view()));
            }
            outcome.applied = SetFromText(engine, object, *property, s.c, s.line, report);
            break;
        }
        case Statement::kConnection: {
            // Both ends are looked up before either is tested, so a line with two unknown objects
            // reports both.
            TSTarget* source = find(s.a, s.line);
            TSTarget* target = find(s.c, s.line);
            if (!source || !target) break;
            outcome.object = source;
            outcome.target = target;
            outcome.applied = ConnectNamed(engine, source, s.b, target, s.d, s.line, report);
            break;
        }
        }
        // Added for failed statements as well, because the compiler pairs outcomes[i] with
        // statements[i].
        if (outcomes) outcomes->add(outcome);
    }
}

// ---- the binary form --------------------------------------------------------------

// A bounded little-endian cursor: a read past the end sets the failure flag
// and answers 0, and the parse stops at the next check.
class Cursor {
public:
    Cursor(const u8* data, int size) : m_Data(data), m_Size(size) {}

    u8 U8() { return u8(read(1)); }
    u16 U16() { return u16(read(2)); }
    u32 U32() { return u32(read(4)); }
    // n bytes in place, or null.
    const u8* Bytes(int n) {
        // Compares n with what is left instead of adding it to the position, so a large n cannot
        // overflow the sum. After one failure each later call fails too, which lets a caller read
        // several fields and check once.
        if (m_Failed || n < 0 || n > m_Size - m_Position) {
            m_Failed = true;
            return nullptr;
        }
        const u8* at = m_Data + m_Position;
        m_Position += n;
        return at;
    }
    bool Failed() const { return m_Failed; }
    int GetPosition() const { return m_Position; }
    int GetRemaining() const { return m_Size - m_Position; }

private:
    u64 read(int n) {
        const u8* at = Bytes(n);
        if (!at) return 0;
        u64 value = 0;
        // The lowest byte comes first: bytes 0x34 0x12 give 0x34 | 0x12 << 8 = 0x1234. Building
        // the value by shifts works on a machine of any byte order.
        for (int i = 0; i < n; ++i) value |= u64(at[i]) << (8 * i);
        return value;
    }

    const u8* m_Data;
    int m_Size;
    int m_Position = 0;
    bool m_Failed = false;
};

class BinaryReader {
public:
    BinaryReader(TSEngine& engine, DescriptionReport& report) : m_Engine(engine), m_Report(report) {}

    // False when the data is cut short or inconsistent.
    bool Read(const u8* data, int size) {
        Cursor in(data, size);
        // The magic is compared before anything else is read, so data of another kind gets its own
        // message and not one about its version or length.
        const u8* magic = in.Bytes(4);
        if (!magic || std::memcmp(magic, TSDescriptionFormat::kMagic, 4) != 0) return fail("not a binary logic description");
        const u16 version = in.U16();
        const u16 flags = in.U16();
        if (in.Failed()) return truncated(in);
        if (version != TSDescriptionFormat::kVersion)
            return fail(Format("format version %n is not supported (this reader knows %n)", int(version),
                               int(TSDescriptionFormat::kVersion)));
        // Any bit besides kFlagDebug refuses the data, as this reader would not know what the bit
        // changes.
        if (flags & ~TSDescriptionFormat::kFlagDebug) return fail(Format("unknown flags %n", int(flags)));
        // The dictionary has to be read first, because the ID, objects, values and connections
        // behind it give their texts as indices into it.
        if (!readDictionary(in)) return false;

        const u32 id = in.U32();
        if (in.Failed()) return truncated(in);
        // kNoString marks a description without an ID and is no index, so it is tested before
        // checkString. The engine's ID is then left as it was.
        if (id != TSDescriptionFormat::kNoString) {
            if (!checkString(id)) return false;
            m_Engine.SetID(m_Strings[int(id)]);
        }

        const int objects = in.U16();
        if (in.Failed()) return truncated(in);
        m_Objects.reserve(objects);
        for (int i = 0; i < objects; ++i) {
            const u32 type = in.U32();
            const u32 shortId = in.U32();
            const u32 name = in.U32();
            if (in.Failed()) return truncated(in);
            if (!checkString(type) || !checkString(shortId) || !checkString(name)) return false;
            TSTarget* object = m_Engine.AddObject(m_Strings[int(type)], m_Strings[int(shortId)], m_Strings[int(name)], false);
            if (!object)
                m_Report.Error(0, Format("object %n (\"%n\"): unknown logic type or instance count \"%n\"", i,
                                         m_Strings[int(shortId)].view(), m_Strings[int(type)].view()));
            // A null is added for an object that could not be created, so that later positions
            // still lead to the right objects.
            m_Objects.add(object);
        }
        // Values start only when all objects have been made, since a reference may point to an
        // object later in the list.
        for (int i = 0; i < objects; ++i)
            if (!readValues(in, i)) return false;
        if (!readConnections(in)) return false;
        if (in.GetRemaining() > 0)
            m_Report.Warning(0, Format("%n bytes after the end of the description are ignored", in.GetRemaining()));
        return true;
    }

private:
    bool fail(const Qe::PureString& text) {
        m_Report.Error(0, text);
        return false;
    }
    bool truncated(const Cursor& in) {
        // A failed read does not move the cursor, so this is the byte where the first field that
        // did not fit begins.
        return fail(Format("the description ends early (at byte %n)", in.GetPosition()));
    }
    bool checkString(u32 index) {
        if (index < u32(m_Strings.count)) return true;
        return fail(Format("dictionary index %n is out of range (%n strings)", u64(index), m_Strings.count));
    }

    bool readDictionary(Cursor& in) {
        const u32 count = in.U32();
        if (in.Failed()) return truncated(in);
        // Each string takes at least its two length bytes.
        if (count > TSDescriptionFormat::kMaxStrings || count > u32(in.GetRemaining() / 2))
            return fail(Format("a dictionary of %n strings cannot be there", u64(count)));
        // Copies with a terminating zero each, so the texts are safe to hand
        // on. The texts are no longer than the bytes left, so with that much
        // room reserved the copy never moves and the strings can view it.
        m_Text.reserve(in.GetRemaining() + int(count));
        m_Strings.reserve(int(count));
        for (u32 i = 0; i < count; ++i) {
            // A length that cannot be read comes back as 0, but Bytes also answers null after a
            // failure, so the one test below covers both reads.
            const int length = in.U16();
            const u8* bytes = in.Bytes(length);
            if (!bytes) return truncated(in);
            TSStr s;
            // The view is taken before the bytes are added, as the end of m_Text is where they
            // will land. This holds only because of the reserved room: with 20 bytes left and 3
            // strings, 23 are reserved, while texts and zeros need at most 14 + 3 = 17.
            s.Ref(m_Text.end(), unsigned(length));
            m_Text.addArray(reinterpret_cast<const char*>(bytes), length);
            m_Text.add('\0');
            m_Strings.add(s);
        }
        return true;
    }

    // An object position of the description, checked; `object` is null for
    // none and for an object that could not be created.
    bool readObject(Cursor& in, TSTarget*& object, bool& none) {
        const u16 position = in.U16();
        if (in.Failed()) return truncated(in);
        // Null has two meanings for the caller, told apart by `none`: the data names no object, or
        // it names one whose creation failed. Only the second was reported before.
        object = nullptr;
        none = position == TSDescriptionFormat::kNoObject;
        if (none) return true;
        if (position >= m_Objects.count)
            return fail(Format("object index %n is out of range (%n objects)", int(position), m_Objects.count));
        object = m_Objects[position];
        return true;
    }

    bool readValues(Cursor& in, int position) {
        const int count = in.U16();
        if (in.Failed()) return truncated(in);
        // May be null. The records are read all the same, since the next object's values begin
        // right behind them.
        TSTarget* object = m_Objects[position];
        for (int r = 0; r < count; ++r) {
            const u32 member = in.U32();
            const u8 kind = in.U8();
            if (in.Failed()) return truncated(in);
            if (!checkString(member)) return false;
            const TSStr& lookupName = m_Strings[int(member)];
            if (kind == TSDescriptionFormat::kKindText) {
                // Read and checked before the null test below, so that the cursor passes the whole
                // record even when there is no object to set.
                const u32 value = in.U32();
                if (in.Failed()) return truncated(in);
                if (!checkString(value)) return false;
                if (!object) continue; // its creation was reported
                if (const TSPropertyDesc* property = FindAssignable(object, lookupName, 0, m_Report))
                    SetFromText(m_Engine, object, *property, m_Strings[int(value)], 0, m_Report);
            } else if (kind == TSDescriptionFormat::kKindObject) {
                TSTarget* referenced = nullptr;
                bool none = false;
                if (!readObject(in, referenced, none)) return false;
                if (!object) continue;
                const TSPropertyDesc* property = FindAssignable(object, lookupName, 0, m_Report);
                if (!property) continue;
                // A record can claim to be a reference while the property is something else. Its
                // two bytes have been read by now, so the error costs this value alone and the
                // next record can follow.
                if (!property->provider->IsObject()) {
                    m_Report.Error(0, Format("%n.%n holds no object reference", object->GetName().view(),
                                             lookupName.view()));
                    continue;
                }
                setReference(object, *property, referenced);
            } else {
                // The record's size is unknown: nothing behind it can be read.
                return fail(Format("value kind %n (at byte %n) is unknown", int(kind), in.GetPosition() - 1));
            }
        }
        return true;
    }

    // The object provider reads the engine index from a two-byte stream, so
    // its own checks (the referenced type) apply as for any binary value;
    // then the setter takes it, as the text's assignment does (a setter may
    // keep more than the reference: a target's mechanism of its type).
    void setReference(TSTarget* object, const TSPropertyDesc& property, TSTarget* referenced) {
        // The provider's binary parse needs a place to write to, unlike the text parse, which
        // returns its result.
        void* storage = property.getter.Call(object);
        if (!storage) {
            m_Report.Error(0, Format("%n.%n has no storage", object->GetName().view(), property.lookupName.view()));
            return;
        }
        // This is the index in the engine, not the position in the description. The two differ
        // when the engine held objects before this read.
        const u16 index = referenced ? referenced->GetIndex() : TSDescriptionFormat::kNoObject;
        // Low byte first, the order TSStreamReader's values have.
        const u8 bytes[2] = {u8(index & 0xFF), u8(index >> 8)};
        Qe::MemoryInputStream stream(bytes, 2);
        TSStreamReader reader(stream);
        property.provider->ClearError();
        property.provider->Parse(&m_Engine, reader, storage);
        if (property.provider->HasError()) {
            m_Report.Error(0, Format("%n.%n: %n", object->GetName().view(), property.lookupName.view(),
                                     Qe::PureString(property.provider->GetErrorText())));
            return;
        }
        // The setter is given the same storage the provider parsed into, so it has to cope with a
        // value that may already be in place.
        property.setter.Call(object, storage);
    }

    bool readConnections(Cursor& in) {
        const u32 count = in.U32();
        if (in.Failed()) return truncated(in);
        // The count is not compared with the size of the data. Nothing is reserved from it, and
        // the loop ends at the first record that is not all there.
        for (u32 i = 0; i < count; ++i) {
            TSTarget* source = nullptr;
            TSTarget* target = nullptr;
            bool none = false;
            bool targetNone = false;
            if (!readObject(in, source, none)) return false;
            const u32 signal = in.U32();
            if (!readObject(in, target, targetNone)) return false;
            const u32 slot = in.U32();
            if (in.Failed()) return truncated(in);
            // A connection without an end is an error in the data and stops the read. An end whose
            // object could not be created is only skipped below, since that was reported already.
            if (none || targetNone) return fail("a connection names no object");
            if (!checkString(signal) || !checkString(slot)) return false;
            if (source && target)
                ConnectNamed(m_Engine, source, m_Strings[int(signal)], target, m_Strings[int(slot)], 0, m_Report);
        }
        return true;
    }

    TSEngine& m_Engine;
    DescriptionReport& m_Report;
    // Holds the characters that m_Strings views, so it must not grow past the room readDictionary
    // reserved.
    Qe::DynamicArray<char> m_Text;
    Qe::DynamicArray<TSStr> m_Strings;
    Qe::DynamicArray<TSTarget*> m_Objects; // by description position
};

// ---- the compiler's output --------------------------------------------------------------

class BinaryWriter {
public:
    explicit BinaryWriter(Qe::DynamicArray<u8>& out) : m_Out(out) {}

    void U8(u8 v) { m_Out.add(v); }
    // Writes the low byte first, as Cursor reads it; U32 builds on this with its low half first.
    void U16(u16 v) {
        U8(u8(v));
        U8(u8(v >> 8));
    }
    void U32(u32 v) {
        U16(u16(v));
        U16(u16(v >> 16));
    }
    void Bytes(const void* data, int n) { m_Out.addArray(static_cast<const u8*>(data), n); }

private:
    Qe::DynamicArray<u8>& m_Out;
};

// The strings of a description, each once, in order of first use.
class Dictionary {
public:
    u32 Add(const TSStr& text) {
        // The key views the characters of `text` and is not a copy, so the texts have to outlive
        // the dictionary. Adding "a", "b", "a" answers 0, 1, 0 and keeps two strings.
        const std::string_view key(text.GetData(), text.GetLength());
        const auto found = m_Index.find(key);
        if (found != m_Index.end()) return found->second;
        const u32 index = u32(m_Strings.count);
        m_Strings.add(text);
        m_Index.emplace(key, index);
        return index;
    }
    const Qe::DynamicArray<TSStr>& GetStrings() const { return m_Strings; }

private:
    Qe::DynamicArray<TSStr> m_Strings; // views that live as long as the compile
    std::unordered_map<std::string_view, u32> m_Index;
};

struct ValueRecord {
    // Dictionary index of the property's lookup name.
    u32 member;
    u8 kind;
    u32 value; // kind 0: a dictionary index; kind 1: an object position
};

} // namespace

// ---- TSEngine's readers ----------------------------------------------------------------------

bool TSEngine::ParseTxt(Qe::InputStream& in, bool strict, Qe::TextFileMessages* messages) {
    DescriptionReport report(messages);
    TextDescription text;
    if (!text.Read(in, report)) return false;
    // The whole text is run even after errors. `strict` changes only the result, and a false
    // answer does not undo what was already applied to the engine.
    ApplyText(*this, text, report, nullptr);
    return !strict || report.GetErrorCount() == 0;
}

bool TSEngine::ParseBin(Qe::InputStream& in, bool strict, Qe::TextFileMessages* messages) {
    DescriptionReport report(messages);
    Qe::DynamicArray<char> data;
    if (!ReadAll(in, data)) {
        report.Error(0, Format("the description is larger than %n bytes", TSDescriptionFormat::kMaxSize));
        return false;
    }
    BinaryReader reader(*this, report);
    // Damaged data fails with or without `strict`, and objects made before the damage was met are
    // not removed here. Errors such as an unknown type let the reader go on and count only for a
    // strict read.
    if (!reader.Read(reinterpret_cast<const u8*>(data.begin()), data.count)) return false;
    return !strict || report.GetErrorCount() == 0;
}

// ---- the compiler ----------------------------------------------------------------------------

bool TSDescriptionCompiler::Compile(Qe::InputStream& input, Qe::DynamicArray<u8>& out, bool debug,
                                    Qe::TextFileMessages* messages) {
    // Emptied first and filled only after the last check, so a failed compile leaves no partial
    // output.
    out.removeAll();
    DescriptionReport report(messages);
    TextDescription text;
    if (!text.Read(input, report)) return false;
    TSEngine engine(text.declarations.count + 16);
    Qe::DynamicArray<Outcome> outcomes;
    // Running the text on a scratch engine checks it with the same code as ParseTxt, so types,
    // properties, values and connections are tested before anything is written.
    ApplyText(engine, text, report, &outcomes);
    if (report.GetErrorCount() > 0) return false;

    const int objects = text.declarations.count;
    // Object positions are written in 16 bits, which sets the limit. The second test confirms that
    // the engine holds exactly the declared objects, which the use of engine indices as positions
    // depends on.
    if (objects > 0xFFFE || engine.GetObjectCount() != objects) {
        report.Error(0, Format("%n objects cannot be compiled (at most 65534)", objects));
        return false;
    }
    // With no errors every declaration made an object, so the position of
    // an object in the description is its index in the scratch engine.
    auto position = [](const TSTarget* object) {
        return object ? u32(object->GetIndex()) : u32(TSDescriptionFormat::kNoObject);
    };

    Dictionary dictionary;
    u32 id = TSDescriptionFormat::kNoString;
    Qe::DynamicArray<Qe::DynamicArray<ValueRecord>> values;
    // One block per object, including those without values, because the reader expects a value
    // count for each object.
    values.resize(objects);
    struct ConnectionRecord {
        u32 source, signal, target, slot;
    };
    Qe::DynamicArray<ConnectionRecord> connections;
    Qe::DynamicArray<u32> records;
    for (const Declaration& d : text.declarations) {
        // The order of these calls fixes the dictionary indices, so the same text gives the same
        // output. The three indices per object follow the order in which the reader takes them:
        // type, short id, name.
        records.add(dictionary.Add(d.typeName));
        records.add(dictionary.Add(d.shortId));
        records.add(dictionary.Add(d.name));
    }
    for (int i = 0; i < text.statements.count; ++i) {
        const Statement& s = text.statements[i];
        const Outcome& o = outcomes[i];
        if (!o.applied) continue; // warned and skipped: the reader would skip it too
        switch (s.kind) {
        case Statement::kId:
            // With several ID lines the last one wins, as it does when the text is run directly.
            id = dictionary.Add(s.a);
            break;
        case Statement::kAssignment: {
            Qe::DynamicArray<ValueRecord>& block = values[int(position(o.object))];
            // The block's count is written in 16 bits: 65535 still fits, and one more would wrap
            // to 0 and put the reader out of step.
            if (block.count >= 0xFFFF) {
                report.Error(s.line, Format("%n has more than 65535 values", s.a.view()));
                return false;
            }
            // A reference is kept as an object position, so the reader needs no lookup by short
            // id. Braces evaluate their parts from left to right, so the member name enters the
            // dictionary before the value text.
            if (o.isObject)
                block.add(ValueRecord{dictionary.Add(s.b), TSDescriptionFormat::kKindObject, position(o.referenced)});
            else
                block.add(ValueRecord{dictionary.Add(s.b), TSDescriptionFormat::kKindText, dictionary.Add(s.c)});
            break;
        }
        case Statement::kConnection:
            // Here too the braces fix the order, and the signal gets its dictionary index before
            // the slot.
            connections.add(ConnectionRecord{position(o.object), dictionary.Add(s.b), position(o.target),
                                             dictionary.Add(s.d)});
            break;
        }
    }
    for (const TSStr& s : dictionary.GetStrings()) {
        // Lengths are written in 16 bits, so a longer text would be cut to a wrong length. Checked
        // over the finished dictionary, before the first byte goes out.
        if (s.GetLength() > 0xFFFF) {
            report.Error(0, Format("a text of %n bytes is too long for the binary form (at most 65535)",
                                   int(s.GetLength())));
            return false;
        }
    }

    // From here on nothing can fail. The sections have to keep the order in which BinaryReader
    // reads them: header, dictionary, ID, objects, values, connections.
    BinaryWriter w(out);
    w.Bytes(TSDescriptionFormat::kMagic, 4);
    w.U16(TSDescriptionFormat::kVersion);
    w.U16(debug ? TSDescriptionFormat::kFlagDebug : 0);
    w.U32(u32(dictionary.GetStrings().count));
    for (const TSStr& s : dictionary.GetStrings()) {
        // A text is its length and then its bytes without a closing zero: "ab" becomes 02 00 61
        // 62. The reader adds the zero itself.
        w.U16(u16(s.GetLength()));
        w.Bytes(s.GetData(), int(s.GetLength()));
    }
    w.U32(id);
    w.U16(u16(objects));
    for (u32 r : records) w.U32(r);
    for (const Qe::DynamicArray<ValueRecord>& block : values) {
        w.U16(u16(block.count));
        for (const ValueRecord& r : block) {
            w.U32(r.member);
            w.U8(r.kind);
            // The kind byte tells the reader how wide the value is: a reference record takes 4 + 1
            // + 2 = 7 bytes and a text record 4 + 1 + 4 = 9.
            if (r.kind == TSDescriptionFormat::kKindObject)
                w.U16(u16(r.value));
            else
                w.U32(r.value);
        }
    }
    w.U32(u32(connections.count));
    for (const ConnectionRecord& c : connections) {
        // A connection takes 2 + 4 + 2 + 4 = 12 bytes, with each object position directly before
        // the name of its signal or slot.
        w.U16(u16(c.source));
        w.U32(c.signal);
        w.U16(u16(c.target));
        w.U32(c.slot);
    }
    return true;
}
