#pragma once
// String objects: the table logic's text variables. Other classes that hold
// a reference to one read its text through Get() (the dot-matrix initials
// entry takes its character set so).
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

// Logic type "StringBase": holds "Value" (saved) and emits it on "get" as
// "String". A reset keeps the text.
class TSStringBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    virtual const TSUcs2& Get() { return m_Value; }

    void SetValue(const TSUcs2& v);
    const TSUcs2& GetValue() const { return m_Value; }

    static unsigned SignalStringIndex;

    TSUcs2 m_Value;

protected:
    void SlotHandlerget(const s64&) { EmitText(SignalStringIndex, m_Value); }
};

// Logic type "String": adds setting ("set", "add"; "setted" always,
// "changed" when the text differs after "setted" returned), single
// characters ("getChar", "getAllChars" emit "char"; a bad index
// "outOfRange") and "getLength". A reset empties the text.
class TSString : public TSStringBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Reset() override { m_Value.Clear(); }

    void Onset(const TSUcs2& text);
    void Onadd(const TSUcs2& text);
    void OngetChar(const s64& index);
    void OngetAllChars();

    static unsigned SignalsettedIndex, SignalchangedIndex, SignallengthIndex, SignalcharIndex,
        SignaloutOfRangeIndex;

private:
    void SlotHandlergetAllChars(const s64&) { OngetAllChars(); }
    void SlotHandlergetLength(const s64&) { EmitInt(SignallengthIndex, s64(m_Value.GetLength())); }
    void emitChar(unsigned index);
};
