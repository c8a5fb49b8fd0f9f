#include "shell/PushCommands.h"

#include "qe/Log.h"

#include <climits>

PushHooks pushHooks;

namespace {

Qe::Log log_push(Qe::log, "push", Qe::INFO);

// A recursive-descent reader over the bounded text. Depth counts objects:
// the payload itself is depth 1.
class Reader {
public:
    Reader(const char* data, int size, PushPayload::Aps& out) : m_At(data), m_End(data + size), m_Out(out) {}

    bool payload() {
        skipBlanks();
        if (!object(1, Where::Top)) return false;
        skipBlanks();
        if (m_At != m_End) return fail("text after the payload");
        return true;
    }
    const char* reason() const { return m_Reason; }

private:
    enum class Where { Top, Aps, Other };

    bool fail(const char* reason) {
        if (!m_Reason) m_Reason = reason;
        return false;
    }
    void skipBlanks() {
        while (m_At != m_End && (*m_At == ' ' || *m_At == '\t' || *m_At == '\n' || *m_At == '\r')) ++m_At;
    }
    bool take(char c) {
        skipBlanks();
        if (m_At == m_End || *m_At != c) return false;
        ++m_At;
        return true;
    }

    bool object(int depth, Where where) {
        if (depth > PushPayload::MaxDepth) return fail("objects nested too deep");
        if (!take('{')) return fail("an object was expected");
        // Keys seen in this object, for the duplicate test.
        Qe::DynamicArray<Qe::String> keys;
        if (take('}')) return true;
        for (;;) {
            skipBlanks();
            Qe::String key;
            if (!string(key)) return false;
            for (int i = 0; i < keys.count; ++i)
                if (keys[i] == key) return fail("a key appears twice");
            keys.add(key);
            if (!take(':')) return fail("':' was expected");
            skipBlanks();
            if (m_At == m_End) return fail("the payload ends early");
            if (*m_At == '{') {
                const Where inner = where == Where::Top && key == "aps" ? Where::Aps : Where::Other;
                if (!object(depth + 1, inner)) return false;
            } else if (*m_At == '"') {
                Qe::String value;
                if (!string(value)) return false;
                if (where == Where::Aps && key == "p") {
                    m_Out.command = value;
                    m_Out.hasCommand = true;
                } else if (where == Where::Aps && key == "i") {
                    m_Out.id = value;
                    m_Out.hasId = true;
                }
            } else {
                return fail("only texts and objects are accepted as values");
            }
            if (take(',')) continue;
            if (take('}')) return true;
            return fail("',' or '}' was expected");
        }
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool hex4(unsigned& value) {
        if (m_End - m_At < 4) return fail("a \\u escape ends early");
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex(m_At[i]);
            if (d < 0) return fail("a \\u escape holds a non-hexadecimal digit");
            value = value * 16 + static_cast<unsigned>(d);
        }
        m_At += 4;
        return true;
    }
    static void utf8(Qe::String& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool string(Qe::String& out) {
        if (m_At == m_End || *m_At != '"') return fail("a text was expected");
        ++m_At;
        while (m_At != m_End) {
            const unsigned char c = static_cast<unsigned char>(*m_At++);
            if (c == '"') return true;
            if (c < 0x20) return fail("a control character in a text");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_At == m_End) break;
            const char e = *m_At++;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("a lone low surrogate");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned low = 0;
                    if (m_End - m_At < 2 || m_At[0] != '\\' || m_At[1] != 'u') return fail("a lone high surrogate");
                    m_At += 2;
                    if (!hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return fail("a lone high surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                if (cp == 0) return fail("a zero character in a text");
                utf8(out, cp);
                break;
            }
            default: return fail("an unknown escape in a text");
            }
        }
        return fail("a text is not closed");
    }

    const char* m_At;
    const char* m_End;
    PushPayload::Aps& m_Out;
    const char* m_Reason = nullptr;
};

// The command's fields (split at ';'), at most `MaxFields` of them.
constexpr int MaxFields = 16;

int split(Qe::PureString text, Qe::String* fields) {
    int count = 0;
    int start = 0;
    const char* d = text.data();
    for (int i = 0; i <= text.length(); ++i) {
        if (i < text.length() && d[i] != ';') continue;
        if (count == MaxFields) return MaxFields + 1;
        fields[count++] = Qe::String(d + start, i - start);
        start = i + 1;
    }
    return count;
}

// A whole number: an optional '-', then 1 to 9 digits (so it fits an int).
bool wholeNumber(Qe::PureString text, int& value) {
    const char* d = text.data();
    int n = text.length();
    bool negative = false;
    if (n > 0 && d[0] == '-') {
        negative = true;
        ++d;
        --n;
    }
    if (n < 1 || n > 9) return false;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (d[i] < '0' || d[i] > '9') return false;
        v = v * 10 + (d[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

bool is(const Qe::String& field, const char* name) { return field.compareIgnoreCase(name) == 0; }

} // namespace

bool PushPayload::read(const char* data, int size, Aps& out) {
    out = Aps();
    if (!data || size <= 0) {
        log_push.write(Qe::WARNING, "push payload ignored: empty");
        return false;
    }
    if (size > MaxBytes) {
        log_push.write(Qe::WARNING, "push payload ignored: larger than %n bytes", MaxBytes);
        return false;
    }
    Reader reader(data, size, out);
    if (!reader.payload()) {
        log_push.write(Qe::WARNING, "push payload ignored: %n", reader.reason());
        out = Aps();
        return false;
    }
    return true;
}

bool ProcessPushNotification(const char* data, int size, bool launched) {
    PushPayload::Aps aps;
    if (!PushPayload::read(data, size, aps)) return false;
    if (!aps.hasCommand) {
        log_push.write(Qe::WARNING, "push payload ignored: no command");
        return false;
    }
    Qe::String f[MaxFields];
    const int n = split(aps.command, f);
    bool called = false;
    if (n >= 1 && n <= MaxFields) {
        if (is(f[0], "NewTableReleasedCommand")) {
            int tableId = 0;
            int dialogType = 0;
            if (n == 5 && aps.hasId && wholeNumber(f[1], tableId) && tableId >= 1 && wholeNumber(f[2], dialogType)) {
                pushHooks.TableReleased(aps.id, tableId, dialogType, f[3], f[4]);
                called = true;
            }
        } else if (is(f[0], "OpenURLCommand")) {
            // The command names a data entry, not a link: the manager takes
            // the link from its own data and opens it under the link rule.
            if (n == 3) {
                pushHooks.OpenURL(aps.id, f[1], f[2]);
                called = true;
            }
        } else if (is(f[0], "InformCommand")) {
            if (n == 2) {
                pushHooks.Inform(aps.id, f[1]);
                called = true;
            }
        } else if (is(f[0], "MultiTableReleasedCommand")) {
            if (n >= 2) {
                Qe::EmbeddedArray<Qe::String, 4> names;
                for (int i = 0; i < 4 && 2 + i < n; ++i) names[i] = f[2 + i];
                pushHooks.MultiTableReleased(aps.id, f[1], names);
                called = true;
            }
        } else if (is(f[0], "StartSkillzGameCommand")) {
            pushHooks.StartSkillzGame(aps.id);
            called = true;
        }
    }
    if (!called) {
        log_push.write(Qe::WARNING, "push command ignored: unknown or malformed");
        return false;
    }
    pushHooks.SetStartWithNotification(launched);
    return true;
}
