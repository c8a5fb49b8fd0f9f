#pragma once
// The drawing surface of one table's dot-matrix display: a present buffer of
// 128 x 32 dots, one brightness level per byte (0 unlit, 1 half, 2 full),
// and the owner of what it is drawn with and shown by: displays, palettes,
// fonts and their glyphs (the safe list), and movies (the playing and idle
// lists). Fonts and movies are read from the table's "dotmatrix/" folder
// by the load repository the table hands the device.
#include "dotmatrix_device/DmxDump.h"
#include "dotmatrix_device/DotMatrixDisplay.h"
#include "dotmatrix_device/DotMatrixFont.h"
#include "dotmatrix_device/DotMatrixImage.h"
#include "dotmatrix_device/DotMatrixMovie.h"
#include "dotmatrix_device/DotMatrixPalette.h"
#include "dotmatrix_device/DotMatrixText.h"
#include "qe/Array.h"
#include "qe/String.h"

namespace Qe {
class InputStream;
class LoadRepository;
class OutputStream;
} // namespace Qe

class DotMatrixDevice {
public:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 32;
    static constexpr int kDots = kWidth * kHeight;

    DotMatrixDevice();
    ~DotMatrixDevice();
    DotMatrixDevice(const DotMatrixDevice&) = delete;
    DotMatrixDevice& operator=(const DotMatrixDevice&) = delete;

    DotMatrixDisplay* createDisplay();
    DotMatrixPalette* createPalette();
    // Queued for loading under prefix + file name; a name that is absolute
    // or climbs out of the folder is refused (logged) and the movie stays
    // without frames, the font without glyphs.
    DotMatrixMovie* createMovie(const Qe::ConstString& fileName, float frameRate);
    DotMatrixFont* createFont(const Qe::ConstString& fileName, int letterSpacing, int spaceWidth,
                              unsigned char border);
    // A font on the safe list that its creator loads itself (a font made
    // in code); nothing is queued.
    DotMatrixFont* addFont(int letterSpacing, int spaceWidth, unsigned char border);
    // Where createMovie and createFont queue (null: the game flow's).
    void setLoadRepository(Qe::LoadRepository* repository) { m_LoadRepository = repository; }

    // Every dot becomes the low byte of the value.
    void clearPresentBuffer(unsigned int value);
    // The image with its top-left dot at (x, y), inside the clip rectangle
    // and the area; dots of value 3 leave the buffer as it was.
    void drawImage(const DotMatrixImage* image, int x, int y, int clipX, int clipY, int clipW, int clipH);
    // Each glyph of the text at (x + entry x - 1, y + entry y - 1).
    void drawText(const DotMatrixText& text, int x, int y, int clipX, int clipY, int clipW, int clipH);
    // Advances the playing movies by the frame time.
    void process(float dt);
    // One state record per movie, in creation order, without a header.
    void saveState(Qe::OutputStream& out) const;
    // False when a record is cut short or broken (the movies read so far
    // keep what they read).
    bool loadState(Qe::InputStream& in);

    int displayCount() const { return m_Displays.count; }
    DotMatrixDisplay& display(int i) const { return *m_Displays[i]; }
    const u8* presentBuffer() const { return m_PresentBuffer; }
    u8* presentBuffer() { return m_PresentBuffer; }
    DotMatrixPalette* currentPalette() const { return m_CurrentPalette; }
    void setCurrentPalette(DotMatrixPalette* palette) { m_CurrentPalette = palette; }
    int movieCount() const { return m_Movies.count; }
    DotMatrixMovie& movie(int i) const { return *m_Movies[i]; }
    const DmxProcessDump& playingList() const { return m_PlayingList; }
    const DmxProcessDump& idleList() const { return m_IdleList; }
    const DmxSafeDump& safeList() const { return m_SafeList; }

    Qe::String m_Prefix;

private:
    Qe::LoadRepository& repository_();
    // Prefix + name, or false (logged) for a name that may not be read.
    bool filePath_(const Qe::ConstString& fileName, Qe::String& path) const;

    u8* m_PresentBuffer;
    DmxSafeDump m_SafeList;
    DmxProcessDump m_PlayingList;
    DmxProcessDump m_IdleList;
    DotMatrixPalette* m_CurrentPalette = nullptr;
    Qe::DynamicArray<DotMatrixMovie*> m_Movies;
    // The displays in creation order (the safe list keeps them newest first).
    Qe::DynamicArray<DotMatrixDisplay*> m_Displays;
    Qe::LoadRepository* m_LoadRepository = nullptr;
};
