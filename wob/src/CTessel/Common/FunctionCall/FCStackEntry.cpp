#include "CTessel/Common/FunctionCall/FCStackEntry.h"

// The caller provider needs the caller class complete.
#include "CTessel/Common/FunctionCall/FunctionCall.h"

#include "qe/String.h"

namespace {

// The printed form's buffer, its terminating zero included.
constexpr int kTextBuffer = 2048;

} // namespace

TSStr FCStackEntryDetail::Format(TSEngine* engine, const TSStr& caller, const TSStr& argument) {
    Qe::String text;
    text.format("%n calls(%n)", caller.view(), argument.view());
    int length = text.length();
    if (length > kTextBuffer - 1) {
        length = kTextBuffer - 1;
        // Never half a UTF-8 sequence: step back over continuation bytes.
        while (length > 0 && (u8(text.data()[length]) & 0xC0) == 0x80) --length;
    }
    return TSPropertyValueProviderBase::MakeText(engine, Qe::PureString(text.data(), length));
}

TSObjectPVPFunctionCallerBase& FCStackEntryDetail::CallerProvider() {
    static TSObjectPVPFunctionCallerBase provider;
    return provider;
}

Qe::String FCStackEntryDetail::RefusalText(const Qe::PureString& text) {
    Qe::String error;
    error.format("a call record has no text form: \"%n\"", text);
    return error;
}
