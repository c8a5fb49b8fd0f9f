#pragma once
// A laid-out text: the glyph images and where each goes, relative to the
// drawing position (a glyph's one-dot frame falls one dot left of and
// above it).
class DotMatrixImage;

class DotMatrixText {
public:
    struct Entry {
        const DotMatrixImage* image;
        int x;
        int y;
    };

    DotMatrixText() = default;
    ~DotMatrixText() { delete[] m_Entries; }
    DotMatrixText(const DotMatrixText&) = delete;
    DotMatrixText& operator=(const DotMatrixText&) = delete;

    // Frees the entries and allocates n; nothing is in use afterwards.
    void setBufferSize(unsigned int n);

    Entry* m_Entries = nullptr;
    unsigned int m_Capacity = 0;
    unsigned int m_Count = 0;
    int m_Width = 0;
    int m_Height = 0;
};
