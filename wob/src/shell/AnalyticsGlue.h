#pragma once
// Usage analytics: each event is appended as one JSON line to
// "analytics.jsonl" in the cache folder (no reporter service on this
// platform). Texts are JSON-escaped; names and keys are cut to 64 bytes and
// values to 256 bytes, each at a UTF-8 character boundary; an event keeps
// at most six parameters (later ones are dropped).
//
//   AppleTallyEvent e("TableStarted", false);
//   e.AddParam("table", contextId);
//   e.Send();
#include "qe/Array.h"
#include "qe/Print.h"
#include "qe/String.h"

class AppleTallyEvent {
public:
    static constexpr int MaxNameBytes = 64;
    static constexpr int MaxKeyBytes = 64;
    static constexpr int MaxValueBytes = 256;
    static constexpr int MaxParams = 6;

    AppleTallyEvent(Qe::PureString name, bool timed);

    // The value is printed as "%n" would print it.
    void AddParam(Qe::PureString key, const Qe::FormatParameter& value);
    // The name alone without parameters, else the name and the parameters.
    // False when the line could not be written (logged).
    bool Send();

    const Qe::String& GetName() const { return m_Name; }
    int GetParamCount() const { return m_Keys.count; }
    Qe::PureString GetKey(int i) const { return m_Keys[i]; }
    Qe::PureString GetValue(int i) const { return m_Values[i]; }

private:
    Qe::String m_Name;
    bool m_Timed;
    Qe::DynamicArray<Qe::String> m_Keys;
    Qe::DynamicArray<Qe::String> m_Values;
};

namespace Analytics {

// The cache folder's "analytics.jsonl" unless a test points elsewhere
// (empty restores the default).
Qe::String GetSinkPath();
void SetSinkPath(Qe::PureString path);
// The session line, written at launch.
bool StartSession();
// `text` cut to at most `maxBytes` bytes without splitting a UTF-8 character.
Qe::PureString CutUtf8(Qe::PureString text, int maxBytes);

} // namespace Analytics
