/*
 * Writes usage events to a local file, one JSON object per line. AppleTallyEvent cuts its name,
 * keys and values to their byte limits as they come in, and Send() joins them into a line for
 * appendLine(), which opens, appends and closes the file each time. The path is looked up again on
 * each write, so a SetSinkPath() call takes effect from the next line.
 */
#include "shell/AnalyticsGlue.h"

#include "Process/PlatformLib/JsonText.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/ArrayOutputStream.h"
#include "qe/Log.h"

#include <cstdio>

namespace {

Qe::Log log_analytics(Qe::log, "analytics", Qe::INFO);

Qe::String& sinkOverride() {
    static Qe::String path;
    return path;
}

bool appendLine(const Qe::String& line) {
    const Qe::String path = Analytics::GetSinkPath();
    Qe::StringZeroTerminator<1024> name(path);
    FILE* file = std::fopen(name, "ab");
    if (!file) {
        log_analytics.write(Qe::WARNING, "cannot append to %n", path);
        return false;
    }
    const size_t n = static_cast<size_t>(line.length());
    const bool ok = std::fwrite(line.data(), 1, n, file) == n && std::fputc('\n', file) != EOF;
    // fclose stands first in the test so the file is closed even after a failed write. It also
    // flushes the buffer, so a full disk may show only here.
    if (std::fclose(file) != 0 || !ok) {
        log_analytics.write(Qe::WARNING, "cannot append to %n", path);
        return false;
    }
    return true;
}

} // namespace

Qe::String Analytics::GetSinkPath() {
    if (!sinkOverride().isEmpty()) return sinkOverride();
    Qe::String path = getCachePath();
    if (path.isEmpty() || path.data()[path.length() - 1] != '/') path += '/';
    path += Qe::PureString("analytics.jsonl");
    return path;
}

void Analytics::SetSinkPath(Qe::PureString path) { sinkOverride() = Qe::String(path); }

bool Analytics::StartSession() { return appendLine(Qe::String("{\"session\":\"start\"}")); }

Qe::PureString Analytics::CutUtf8(Qe::PureString text, int maxBytes) {
    if (text.length() <= maxBytes) return text;
    // With maxBytes 64 and a three-byte character at bytes 63 to 65, byte 64 is a continuation
    // byte (10xxxxxx), so n falls to 63 and the whole character is left out.
    int n = maxBytes;
    // Back off to the start of the character the cut would split.
    while (n > 0 && (static_cast<unsigned char>(text.data()[n]) & 0xC0) == 0x80) --n;
    return Qe::PureString(text.data(), n);
}

AppleTallyEvent::AppleTallyEvent(Qe::PureString name, bool timed)
    : m_Name(Analytics::CutUtf8(name, MaxNameBytes)), m_Timed(timed) {}

void AppleTallyEvent::AddParam(Qe::PureString key, const Qe::FormatParameter& value) {
    // Keys and values are added in pairs, so the check on m_Keys covers both arrays.
    if (m_Keys.count >= MaxParams) return;
    Qe::DynamicArray<char> text;
    Qe::ArrayOutputStream<Qe::StaticArrayBase<char>, char> out(text);
    Qe::print(out, "%n", value);
    m_Keys.add(Qe::String(Analytics::CutUtf8(key, MaxKeyBytes)));
    m_Values.add(Qe::String(Analytics::CutUtf8(Qe::PureString(text.items, text.count), MaxValueBytes)));
}

bool AppleTallyEvent::Send() {
    Qe::String line("{\"event\":");
    line += PlatformLib::JsonText(m_Name);
    if (m_Timed) line += Qe::PureString(",\"timed\":true");
    if (m_Keys.count > 0) {
        line += Qe::PureString(",\"params\":{");
        for (int i = 0; i < m_Keys.count; ++i) {
            if (i) line += ',';
            line += PlatformLib::JsonText(m_Keys[i]);
            line += ':';
            line += PlatformLib::JsonText(m_Values[i]);
        }
        line += '}';
    }
    line += '}';
    return appendLine(line);
}
