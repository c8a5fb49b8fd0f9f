#pragma once
// Number-to-text converters: integers through a printf-like format with one
// integer field, floats through one of three fixed formats, and scores with
// thousands separators and whole millions as a localised word. Formats are
// string keys, so each language may have its own; they are looked up again
// at every conversion.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

// The longest text a conversion emits, in 16-bit units.
inline constexpr int kNumberTextCapacity = 2048;

// Logic type "Cast_INT_STRING": "cast" formats the value with the looked-up
// "formating" ("%3d" by default) and emits "signal". The first '%' not
// followed by '%' starts the field: an optional '0' (zero padding, in front
// of the sign too) or '-' (blanks after), width digits, and one conversion
// character that is skipped whatever it is. Without a field the text goes
// out unchanged; a field cut short by the end of the text prints the number
// and ends there; widths are capped so the result fits the capacity.
class Cast_INT_STRING : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Tells the host the format is in use.
    void Initialize() override;
    void Oncast(const s64& value);

    void Setformating(const TSUcs2& v);
    const TSUcs2& Getformating() const { return m_Formating; }

    static unsigned SignalsignalIndex;

    TSUcs2 m_Formating;
};

// The three formats "formating" of Cast_FLOAT_STRING may name.
struct FloatFormatList {
    static unsigned GetCount() { return 3; }
    static const char* GetLabel(unsigned index);
    static TSUcs2 GetValue(unsigned index);
};

// Logic type "Cast_FLOAT_STRING": "cast" prints the value through the C
// library with the looked-up format's field ('%', an optional '-' or '0', up
// to three width digits, an optional '.' and one or two precision digits,
// then e, f or g) and emits "signal". A looked-up text whose field is not of
// that shape goes out unchanged: texts from string tables never reach the C
// library beyond such a field. A label outside the list leaves the format
// empty, so "cast" emits the empty text.
class Cast_FLOAT_STRING : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    void Oncast(const f32& value);

    void Setformating(const TSUcs2& v);
    const TSUcs2& Getformating() const { return m_Formating; }

    static unsigned SignalsignalIndex;

    TSUcs2 m_Formating;
};

// Logic type "Point2Str": "point" emits "str" with the score as text (read
// as unsigned: -1 is 18,446,744,073,709,551,615), whole millions as a count
// and the localised word with convertMillion, upper-cased with upperCase.
class Point2String : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Onpoint(const s64& value);

    void SetconvertMillion(const bool& v) { m_ConvertMillion = v; }
    bool GetconvertMillion() const { return m_ConvertMillion; }
    void SetupperCase(const bool& v) { m_UpperCase = v; }
    bool GetupperCase() const { return m_UpperCase; }

    static unsigned SignalstrIndex;

    bool m_ConvertMillion = true;
    bool m_UpperCase = false;
};

// The conversions themselves, for the classes above and their tests:
// `format` is the looked-up text; the result is written to `out` (room for
// kNumberTextCapacity units) and its length answered.
int TSFormatInteger(const Qe::PureUcs2& format, s64 value, u16* out);
int TSFormatFloat(const Qe::PureUcs2& format, f32 value, u16* out);
