// Dot-matrix font files as a downloaded table brings them: whatever loads
// must lay out and draw any text inside the present buffer; what does not
// load leaves a font without glyphs.
#include "FuzzTarget.h"

#include "qedmd/DmdWriter.h"
#include "support/DotMatrixFuzz.h"
#include "support/SeedHelpers.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void run(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return;
    QeFuzz::DotMatrixInput input(data, size);
    DotMatrixDevice& device = *input.device;
    DotMatrixFont* font = device.createFont("fuzz.dmf", 1, 3, static_cast<unsigned char>(size & 3));
    const bool loaded = font->loadableLoad("fuzz.dmf", input.stream, nullptr);
    if (!loaded && font->m_Glyphs.count != 0) QeFuzz::fault("a font that failed to load kept glyphs");
    DotMatrixText text;
    const char16_t sample[] = {u'A', u' ', u'g', 0x00A0, 0xFFFF, u'0', 0};
    font->getText(text, sample);
    if (text.m_Count > 6) QeFuzz::fault("a text holds more entries than characters");
    device.clearPresentBuffer(0);
    for (int x : {-40, 0, 100}) device.drawText(text, x, 3, 0, 0, 128, 32);
    for (int i = 0; i < DotMatrixDevice::kDots; ++i)
        if (device.presentBuffer()[i] > 2) QeFuzz::fault("a dot outside the levels was drawn");
}

void seeds(QeFuzz::Seeds& out) {
    const std::vector<QeDmd::Glyph> glyphs = {
        {'A', 5, {" ## ", "#  #", "####", "#  #"}},
        {'0', 4, {"-#-", "# #", "-#-"}},
    };
    QeDmd::Bytes bytes;
    std::string error;
    QeDmd::writeFont(glyphs, bytes, error);
    out.add("two_glyphs.dmf", bytes);
    bytes.clear();
    QeDmd::writeFont({}, bytes, error);
    out.add("empty.dmf", bytes);
    bytes.clear();
    QeDmd::writeFont({{'x', 1, {}}}, bytes, error);
    out.add("glyph_without_dots.dmf", bytes);
    // The demo table's fonts, drawn from a face by the content tool.
    for (auto& [name, font] : QeFuzz::contentMembers(".dmf")) out.add("content_" + name, std::move(font));
}

} // namespace

QE_FUZZ_TARGET(dotmatrix_font, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
