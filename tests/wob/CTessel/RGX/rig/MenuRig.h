#pragma once
// The operator menu on the table rig: a table whose description adds the
// menu tree, its dot matrix bound to the play table's device, a font made in
// code, the table's string tables, a scripted controller node that the menu
// reads, and sounds that journal their plays.
//
//   MenuRig rig("main = GUIMenu()\nconnect(om.Childs, main.parent)\n");
//   rig.Open();                    // TSTable::OpenOperatorMenu
//   rig.Press(PadBits::Confirm);   // one frame with the button pressed
//   rig.Dots()                     // the device's present buffer
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "rig/TableRig.h"
#include "shell/Controller.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class DotMatrixDevice;
class DotmatrixAnimation;
namespace Qe {
class LoadRepository;
}

// Logic type "MenuSoundProbe": a sound that notes "play <name>" when played.
class MenuSoundProbe : public SampleBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}
    static std::vector<std::string>& Journal();
    SfxInstance Play() override;
};

class MenuRig {
public:
    // Every glyph of the rig's font: 4 x 5 dots with an advance of 5 (W: 8
    // wide, advance 9), no letter spacing, a blank 3 dots. With the frame
    // each glyph image carries, texts are 7 rows high.
    static constexpr int kGlyphHeight = 5;
    static constexpr float kFrame = 1.0f / 60.0f;

    // The menu "om" of the minimal table with the font "font" and the
    // sounds "s_enter" ... "s_failed" set, then `description`.
    explicit MenuRig(const std::string& description, bool withSounds = true,
                     const TableRig::Options& options = TableRig::Options());
    ~MenuRig();
    MenuRig(const MenuRig&) = delete;
    MenuRig& operator=(const MenuRig&) = delete;

    TableRig& Rig() { return *m_Rig; }
    TSTable& Table() { return m_Rig->Table(); }
    OperatorMenu& Menu() { return *Table().m_OperatorMenu; }
    DotMatrixDevice& Device();
    TSFont* Font() { return m_Font; }
    template <class T>
    T* Get(const char* shortId) {
        return m_Rig->Get<T>(shortId);
    }

    void Open() { Table().OpenOperatorMenu(); }
    // One frame of `dt` with these buttons newly pressed and the stick at
    // `stick` (its previous value the last frame's).
    void Frame(u32 pressed = 0, float stick = 0.0f, float dt = kFrame);
    void Press(u32 bits) { Frame(bits); }
    void Idle(int frames, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) Frame(0, m_Stick, dt);
    }

    // The present buffer, one byte a dot.
    std::vector<u8> Dots();
    // A text as the menu draws it: upper-cased and laid out in the font.
    int Width(const std::u16string& text);
    struct Draw {
        std::u16string text;
        int x, y;
        // The clip is (clipX, y, 128 - clipX, glyph height); -1: clipX = x.
        int clipX = -1;
    };
    // The buffer the device's own drawText calls leave on a cleared display.
    std::vector<u8> Expected(const std::vector<Draw>& draws);
    // A dot-matrix animation "name" of the description, its movie made by
    // the device and loaded with `frames` frames.
    DotmatrixAnimation* Animation(const char* name, int frames);

    Controller::Node node;

private:
    std::unique_ptr<Qe::LoadRepository> m_Repository;
    std::unique_ptr<TableRig> m_Rig;
    TSFont* m_Font = nullptr;
    Controller::Node* m_SavedNode = nullptr;
    float m_Stick = 0.0f;
};
