/*
 * Basic behaviour of the logic's host: it numbers interface types, keeps the single host instance,
 * turns a stream of debug text into log lines, echoes string keys back and finds host components
 * by type text. Text written in pieces collects in m_Line until a newline, close or destruction
 * sends it to the log. Components are entered as plain pointers, which this code never deletes.
 */
#include "CTessel/Common/TSInterface.h"

#include "CTessel/Common/TSLog.h"

#include <atomic>

// ---- InterfaceBase ------------------------------------------------------------

int InterfaceBase::GetNextInterfaceID() {
    // Atomic, so two interface types first used on different threads cannot draw the same number.
    static std::atomic<int> next{0};
    const int id = next++;
    // This only reports: an id past the table is still handed out.
    if (id >= kMaxInterfaces)
        log_ts.write(Qe::ERROR, "interface id %n is past the cast table of %n entries", id, int(kMaxInterfaces));
    return id;
}

// ---- TSInterface --------------------------------------------------------------

TSInterface* TSInterface::m_Instance = nullptr;

TSInterface::TSInterface() = default;

TSInterface::~TSInterface() {
    flushLine();
    if (m_Instance == this) m_Instance = nullptr;
}

// The new host is in place before the old one is deleted, so the old destructor finds another
// m_Instance and leaves it alone. Installing the current host again deletes nothing.
void TSInterface::Install(TSInterface* host) {
    TSInterface* old = m_Instance;
    m_Instance = host;
    if (old && old != host) delete old;
}

void TSInterface::flushLine() {
    if (m_Line.isEmpty()) return;
    log_ts.write(Qe::DEBUG, "%n", Qe::PureString(m_Line));
    m_Line.clear();
}

void TSInterface::close() { flushLine(); }

int TSInterface::writeRaw(void const* p, int n) {
    writeSafe(p, n);
    return n > 0 ? n : 0;
}

// Splits at newlines: "ab\ncd" logs m_Line plus "ab" as one line and keeps "cd" for the next call.
// An empty line still makes a log entry, unlike in flushLine.
void TSInterface::writeSafe(void const* p, int n) {
    if (!p || n <= 0) return;
    const char* text = static_cast<const char*>(p);
    m_Position += n;
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] != '\n') continue;
        m_Line += Qe::PureString(text + start, i - start);
        if (m_Line.isEmpty()) m_Line = Qe::PureString("", 0);
        log_ts.write(Qe::DEBUG, "%n", Qe::PureString(m_Line));
        m_Line.clear();
        start = i + 1;
    }
    if (start < n) m_Line += Qe::PureString(text + start, n - start);
}

bool TSInterface::seekSet(int p) {
    (void)p;
    return false;
}

bool TSInterface::seekCurrent(int delta) {
    (void)delta;
    return false;
}

void TSInterface::fill(char c, int n) {
    for (int i = 0; i < n; ++i) writeSafe(&c, 1);
}

TSUcs2 TSInterface::GetString(const Qe::PureString& key, bool englishOnly) {
    (void)englishOnly;
    TSUcs2 text;
    text.SetWidened(key);
    return text;
}

TSUcs2 TSInterface::GetStringU16(const Qe::PureUcs2& key, bool englishOnly) {
    (void)englishOnly;
    TSUcs2 text;
    text.Set(key);
    return text;
}

TSUcs2 TSInterface::GetEngString(const Qe::PureString& key) { return GetString(key, true); }

TSUcs2 TSInterface::GetEngStringU16(const Qe::PureUcs2& key) { return GetStringU16(key, true); }

void TSInterface::RegisterComponentInterface(TSComponentInterface* component) {
    if (!component) return;
    TSStr type;
    type.Set(component->GetComponentInterfaceType());
    const int at = m_Components.Find(type);
    if (at >= 0) {
        if (m_Components.GetValue(at) != component)
            log_ts.write(Qe::WARNING, "host component \"%n\" replaces the one registered before", type.view());
        m_Components.GetValue(at) = component;
        return;
    }
    m_Components.Add(type, component);
}

// Searches by pointer rather than type text, so a component that was replaced cannot remove its
// successor.
void TSInterface::UnregisterComponentInterface(TSComponentInterface* component) {
    if (!component) return;
    for (int i = 0; i < m_Components.GetCount(); ++i) {
        if (m_Components.GetValue(i) == component) {
            m_Components.RemoveAt(i);
            return;
        }
    }
}

TSComponentInterface* TSInterface::GetComponentInterface(const TSStr& typeText) const {
    const int at = m_Components.Find(typeText);
    return at >= 0 ? m_Components.GetValue(at) : nullptr;
}
