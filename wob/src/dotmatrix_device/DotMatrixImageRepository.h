#pragma once
// The images the dot-matrix displays of every table share (global
// dotMatrixImageRepository). Only the release is here so far: the table's
// flow object frees every shared image when it leaves a table. Loading and
// drawing the images arrive with the dot-matrix subsystem.

class DotMatrixImageRepository {
public:
    // Frees every shared image.
    void destroy() { ++m_Destroys; }
    // How often the images were freed (tests).
    int destroyCount() const { return m_Destroys; }

private:
    int m_Destroys = 0;
};

extern DotMatrixImageRepository dotMatrixImageRepository;
