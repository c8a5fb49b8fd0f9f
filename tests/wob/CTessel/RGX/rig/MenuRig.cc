/*
 * Builds a table with an operator menu from a text description and plays it frame by frame against
 * a scripted controller node. The constructor puts that node into the global controller, loads the
 * table, binds its dot matrix to the play table's device, fills the font from bytes made here and
 * then starts the table. Frame feeds input through the node, Dots copies the resulting display,
 * and Expected draws a reference picture in the same device buffer to compare with it.
 */
#include "rig/MenuRig.h"

#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "LogCapture.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixFont.h"
#include "dotmatrix_device/DotMatrixMovie.h"
#include "qe/Loadable.h"
#include "qe/Stream.h"

#include <gtest/gtest.h>

namespace {

void u16le(std::vector<u8>& out, int v) {
    out.push_back(u8(v & 0xFF));
    out.push_back(u8((v >> 8) & 0xFF));
}

// Glyphs of full dots: A-Z, 0-9, '-' and ':'.
std::vector<u8> fontFile() {
    std::vector<int> codes;
    for (int c = 'A'; c <= 'Z'; ++c) codes.push_back(c);
    for (int c = '0'; c <= '9'; ++c) codes.push_back(c);
    codes.push_back('-');
    codes.push_back(':');
    std::vector<u8> out;
    u16le(out, int(codes.size()));
    for (int code : codes) {
        const int width = code == 'W' ? 8 : 4;
        u16le(out, code);
        u16le(out, width + 1);
        u16le(out, width);
        u16le(out, MenuRig::kGlyphHeight);
        // Four dots share a byte, two bits each, rounded up: a 4 x 5 glyph has 20 dots and takes
        // (20 + 3) / 4 = 5 bytes, the 8 x 5 W takes 10. 0xAA holds the value 2 in each pair of
        // bits.
        for (int i = 0; i < (width * MenuRig::kGlyphHeight + 3) / 4; ++i) out.push_back(0xAA);
    }
    return out;
}

// A movie of `frames` 4 x 4 frames, frame i all at level 1 + i % 2.
std::vector<u8> movieFile(int frames) {
    std::vector<u8> out;
    u16le(out, frames);
    for (int i = 0; i < frames; ++i) {
        u16le(out, 4);
        u16le(out, 4);
        for (int k = 0; k < 4; ++k) out.push_back(i % 2 ? 0xAA : 0x55);
    }
    return out;
}

const char* const kSounds = "s_enter = MenuSoundProbe()\ns_back = MenuSoundProbe()\ns_left = MenuSoundProbe()\n"
                            "s_right = MenuSoundProbe()\ns_failed = MenuSoundProbe()\n"
                            "om.snd_enter = s_enter\nom.snd_back = s_back\nom.snd_nav_left = s_left\n"
                            "om.snd_nav_right = s_right\nom.snd_failed = s_failed\n";

} // namespace

TSTargetDesc* MenuSoundProbe::GetDescStatic() {
    return TSDescribeClassOnce<MenuSoundProbe>(*SampleBase::GetDescStatic(), "MenuSoundProbe");
}

std::vector<std::string>& MenuSoundProbe::Journal() {
    static std::vector<std::string> journal;
    return journal;
}

SfxInstance MenuSoundProbe::Play() {
    Journal().push_back("play " + std::string(GetName().GetData(), GetName().GetLength()));
    return SfxInstance();
}

namespace {
const bool registeredMenuRig = TSTypeInitializer::Get().Add(&MenuSoundProbe::GetDescStatic);
}

MenuRig::MenuRig(const std::string& description, bool withSounds, const TableRig::Options& options) {
    MenuSoundProbe::Journal().clear();
    m_Repository = std::make_unique<Qe::LoadRepository>();
    m_SavedNode = controller.m_Active;
    controller.m_Active = &node;
    {
        // Warnings are captured only while the description loads, so that a failed load can quote
        // them in the test failure.
        QeTest::LogCapture log(Qe::WARNING);
        m_Rig = std::make_unique<TableRig>(TableRig::Minimal() + "font = Font()\nom.font = font\n" +
                                           (withSounds ? kSounds : "") + description,
                                           options);
        if (!Table().IsLoaded()) {
            std::string why;
            for (const std::string& line : log.lines) why += line + "\n";
            ADD_FAILURE() << "the menu's table does not load:\n" << why;
            // Leaves before the font is fetched and the table started, so m_Font stays null.
            return;
        }
    }
    DotMatrixDevice& device = Device();
    Table().m_DotMatrix->SetDMD(&device);
    m_Font = m_Rig->Get<TSFont>("font");
    m_Font->m_Font = device.addFont(0, 3, 0);
    const std::vector<u8> bytes = fontFile();
    Qe::MemoryInputStream in(bytes.data(), int(bytes.size()));
    m_Font->m_Font->loadableLoad("menu rig font", in, nullptr);
    // Starting comes last, so initialisation runs with the device bound and the font's glyphs
    // already loaded.
    m_Rig->Start();
}

MenuRig::~MenuRig() {
    // The table goes first, while the rig's node is still the active one; only then does the
    // controller get back the node it had before.
    m_Rig.reset();
    m_Repository.reset();
    controller.m_Active = m_SavedNode;
    MenuSoundProbe::Journal().clear();
}

DotMatrixDevice& MenuRig::Device() { return Table().GetPlayTable()->dotMatrixDevice(); }

void MenuRig::Frame(u32 pressed, float stick, float dt) {
    node.pressedButtons = pressed;
    node.previousAxes[0] = m_Stick;
    node.axes[0] = stick;
    m_Stick = stick;
    m_Rig->Frame(dt);
    // The buttons drop after one frame, so a press is not seen again in the next; the stick keeps
    // its value in the node.
    node.pressedButtons = 0;
}

std::vector<u8> MenuRig::Dots() {
    const u8* dots = Device().presentBuffer();
    return std::vector<u8>(dots, dots + DotMatrixDevice::kDots);
}

int MenuRig::Width(const std::u16string& text) {
    std::u16string upper = text;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    TSUcs2 t;
    t.Set(reinterpret_cast<const u16*>(upper.data()), unsigned(upper.size()));
    return DotMatrix::Text(m_Font, t)->m_Width;
}

std::vector<u8> MenuRig::Expected(const std::vector<Draw>& draws) {
    // The reference is drawn in the live present buffer, so its dots are kept here and copied back
    // at the end, which leaves the display as the menu drew it.
    const std::vector<u8> kept = Dots();
    DotMatrixDevice& device = Device();
    device.clearPresentBuffer(0);
    for (const Draw& d : draws) {
        std::u16string upper = d.text;
        for (char16_t& c : upper)
            if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        TSUcs2 t;
        t.Set(reinterpret_cast<const u16*>(upper.data()), unsigned(upper.size()));
        const TSDotMatrixTextRef laid = DotMatrix::Text(m_Font, t);
        // With x = 10 and clipX = -1 the clip starts at 10 and is 118 dots wide, up to the right
        // edge at 128.
        const int clipX = d.clipX < 0 ? d.x : d.clipX;
        device.drawText(*laid.Get(), d.x, d.y, clipX, d.y, 128 - clipX, laid->m_Height);
    }
    std::vector<u8> expected = Dots();
    std::copy(kept.begin(), kept.end(), device.presentBuffer());
    return expected;
}

DotmatrixAnimation* MenuRig::Animation(const char* name, int frames) {
    auto* anim = m_Rig->Get<DotmatrixAnimation>(name);
    // The device has the rig's repository only while the animation registers its movie, and none
    // afterwards.
    Device().setLoadRepository(m_Repository.get());
    anim->AddToLoadRepository("", "");
    Device().setLoadRepository(nullptr);
    const std::vector<u8> bytes = movieFile(frames);
    Qe::MemoryInputStream in(bytes.data(), int(bytes.size()));
    if (anim->m_Movie) anim->m_Movie->loadableLoad("menu rig movie", in, nullptr);
    return anim;
}
