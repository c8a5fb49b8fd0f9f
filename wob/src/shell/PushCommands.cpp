/*
 * Turns a JSON push payload into at most one command hook call. PushPayload::read runs Reader over
 * the bytes and fills an Aps with the command and id texts; ProcessPushNotification splits the
 * command, picks the hook by its first field and checks the fields that hook needs. After the
 * command hook it passes on the launched flag. Each failure is logged as a warning and returns
 * false with no hook called.
 */
#include "shell/PushCommands.h"

#include "qe/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

PushHooks pushHooks;

namespace {

Qe::Log log_push(Qe::log, "push", Qe::INFO);

using Json = nlohmann::json;

// The payload as the JSON library's events, in one pass: the library checks
// the grammar (UTF-8 and escapes included), this reader the limits, and it
// keeps "aps".p and "aps".i. Depth counts objects and arrays: the payload
// itself is depth 1.
class Reader final : public nlohmann::json_sax<Json> {
public:
    explicit Reader(PushPayload::Aps& out) : m_Out(out) {}
    const char* reason() const { return m_Reason ? m_Reason : "not well-formed JSON"; }

    // The scalar callbacks share one rule: a value is fine anywhere inside the payload object and
    // is then dropped, but a scalar as the whole payload is refused.
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool string(string_t& text) override {
        if (!value()) return false;
        // Only texts directly in the "aps" object count. In {"aps":{"p":["x"]}} the array opens
        // its own level with aps false, so "x" is dropped although the last key is still "p".
        if (!m_Levels.back().aps || (m_Key != "p" && m_Key != "i")) return true;
        // The command and the id go on as texts, which a zero would cut.
        if (text.find('\0') != std::string::npos) return fail("a zero character in the command or the id");
        const Qe::String kept(text.data(), int(text.size()));
        if (m_Key == "p") {
            m_Out.command = kept;
            m_Out.hasCommand = true;
        } else {
            m_Out.id = kept;
            m_Out.hasId = true;
        }
        return true;
    }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& name) override {
        std::vector<std::string>& keys = m_Levels.back().keys;
        // Each level has its own key list, so the same name may appear in different objects, just
        // not twice in one. Refusing repeats means no later "p" can replace an earlier one.
        if (std::find(keys.begin(), keys.end(), name) != keys.end()) return fail("a key appears twice");
        keys.push_back(name);
        m_Key = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return fail("not well-formed JSON");
    }

private:
    struct Level {
        bool aps = false;  // the object "aps" of the payload
        std::vector<std::string> keys;
    };

    // Keeps the first reason, and its false makes the parser stop, so callers can return the
    // result directly.
    bool fail(const char* reason) {
        if (!m_Reason) m_Reason = reason;
        return false;
    }
    bool value() { return !m_Levels.empty() || fail("the payload is not an object"); }
    bool open(bool object) {
        if (m_Levels.empty() && !object) return fail("the payload is not an object");
        // Tested before the new level is added: with four levels open, a fifth is refused.
        if (int(m_Levels.size()) >= PushPayload::MaxDepth) return fail("objects nested too deep");
        Level level;
        // One open level means this object sits directly in the payload, and m_Key is then the key
        // just read for it. An "aps" nested deeper is not taken.
        level.aps = object && m_Levels.size() == 1 && m_Key == "aps";
        m_Levels.push_back(static_cast<Level&&>(level));
        return true;
    }
    bool close() {
        // The parser reports an end only for something it opened, so there is a level to remove
        // here.
        m_Levels.pop_back();
        return true;
    }

    PushPayload::Aps& m_Out;
    std::vector<Level> m_Levels;
    std::string m_Key;  // the last key read: a value in an object follows its key
    const char* m_Reason = nullptr;
};

// The command's fields (split at ';'), at most `MaxFields` of them.
constexpr int MaxFields = 16;

// `fields` must have room for MaxFields texts. The loop runs one step past the text to close the
// last field, so "a;;b" gives "a", "" and "b", and an empty text gives one empty field. A 17th
// field returns 17 without being written, which the caller takes as too many.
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
    // A lone "-" has no digits left and fails here. Nine digits reach at most 999999999, so
    // neither the sum nor its negation can overflow. `value` is left untouched on failure.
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
    Reader reader(out);
    if (!Json::sax_parse(data, data + size, &reader)) {
        log_push.write(Qe::WARNING, "push payload ignored: %n", reader.reason());
        // The reader may have stored "p" before the error further on, so the half-read result is
        // cleared.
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
            // "NewTableReleasedCommand;12;0;key;uid" has the five fields wanted: table 12, dialog
            // type 0, then the two texts. The dialog type may be any whole number, even negative.
            // Only this command insists on an id; the others pass an empty text when "i" is
            // absent.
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
                // The names start at the third field. With four fields in all, the first two names
                // are filled and the other two stay empty; fields after the sixth are ignored.
                for (int i = 0; i < 4 && 2 + i < n; ++i) names[i] = f[2 + i];
                pushHooks.MultiTableReleased(aps.id, f[1], names);
                called = true;
            }
        } else if (is(f[0], "StartSkillzGameCommand")) {
            // Takes no fields of its own, and extra ones do not refuse it.
            pushHooks.StartSkillzGame(aps.id);
            called = true;
        }
    }
    if (!called) {
        log_push.write(Qe::WARNING, "push command ignored: unknown or malformed");
        return false;
    }
    // Comes after the command hook, so a handler of that hook cannot yet rely on the launched flag
    // of this notification.
    pushHooks.SetStartWithNotification(launched);
    return true;
}
