// The number-to-text casts under formats from string tables.
//
// Input: a flag byte (bit 0: the host's language is localised, bit 1: the
// engine's localisation switch off, bit 2: the format only in the current
// language's table), 8 bytes of value (the integer, and the float in its
// first 4 bytes), then the format as 16-bit units, low byte first. The format
// is the host's text for the key both casts name; each result is caught by a
// string object and must never pass the casts' capacity.
#include "FuzzTarget.h"

#include "CTessel/Common/TSCommonObjects1/NumberToText.h"
#include "CTessel/Common/TSCommonObjects1/StringObjects.h"
#include "CTessel/Common/TSEngine.h"
#include "logic/RigHost.h"
#include "qe/Stream.h"

#include <cstring>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char kDescription[] = "i = Cast_INT_STRING()\ni.formating = \"F\"\nf = Cast_FLOAT_STRING()\n"
                            "si = String()\nsf = String()\nconnect(i.signal, si.set)\nconnect(f.signal, sf.set)\n";

void run(const uint8_t* data, size_t size) {
    if (size < 9 || size > 9 + 2 * 4096) return;
    const u8 flags = data[0];
    s64 value;
    f32 number;
    std::memcpy(&value, data + 1, sizeof value);
    std::memcpy(&number, data + 1, sizeof number);
    std::u16string format;
    for (size_t at = 9; at + 1 < size; at += 2) format.push_back(char16_t(data[at] | (data[at + 1] << 8)));

    RigHost* host = TSInterface::CreateInterface<RigHost>();
    host->localised = flags & 1;
    host->current["F"] = format;
    if (!(flags & 4)) host->english["F"] = format;
    {
        TSEngine engine(16, 7);
        engine.SetDotmatrixLocalisation(!(flags & 2));
        Qe::MemoryInputStream text(kDescription, int(sizeof kDescription - 1));
        if (!engine.ParseTxt(text, true)) QeFuzz::fault("the casts' description no longer reads");
        engine.PreInitialize();
        engine.Initialize();
        engine.PostInitialize();
        auto* integer = static_cast<Cast_INT_STRING*>(engine.FindObjectByShortID(TSStr("i")));
        auto* floating = static_cast<Cast_FLOAT_STRING*>(engine.FindObjectByShortID(TSStr("f")));
        floating->Setformating(integer->Getformating());
        integer->Oncast(value);
        floating->Oncast(number);
        for (const char* id : {"si", "sf"}) {
            auto* result = static_cast<TSStringBase*>(engine.FindObjectByShortID(TSStr(id)));
            if (result->Get().GetLength() > unsigned(kNumberTextCapacity)) QeFuzz::fault("a number text passed 2048 units");
        }
    }
    TSInterface::DestroyInterface();
}

QeFuzz::Bytes input(u8 flags, s64 value, const std::u16string& format) {
    QeFuzz::Bytes bytes{flags};
    const u8* v = reinterpret_cast<const u8*>(&value);
    bytes.insert(bytes.end(), v, v + sizeof value);
    for (char16_t unit : format) {
        bytes.push_back(u8(unit));
        bytes.push_back(u8(unit >> 8));
    }
    return bytes;
}

void seeds(QeFuzz::Seeds& out) {
    const char16_t* const formats[] = {u"%3d",   u"%05d",  u"%-4d|", u"%ld",  u"%5.2d",        u"Ball %d of 3",
                                       u"100%%", u"%%d",   u"%0.2f", u"%0.1f", u"%0.0f",       u"BONUS %5d",
                                       u"%5",    u"%-",    u"%",     u"x%999999999d", u"%-8.3e|"};
    int n = 0;
    for (const char16_t* format : formats) {
        out.add("format_" + std::to_string(n++), input(1, 42, format));
    }
    // A float's bits (3.14159) as the value, in the other language only.
    s64 pi = 0;
    const f32 x = 3.14159f;
    std::memcpy(&pi, &x, sizeof x);
    out.add("float_other_language", input(5, pi, u"%0.2f"));
    out.add("switch_off", input(3, -7, u"%03d"));
}

} // namespace

QE_FUZZ_TARGET(number_format, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
