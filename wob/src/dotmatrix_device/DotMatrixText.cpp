/*
 * Replaces a text's entry buffer; a size of zero leaves none.
 */
#include "dotmatrix_device/DotMatrixText.h"

void DotMatrixText::setBufferSize(unsigned int n) {
    delete[] m_Entries;
    m_Entries = n ? new Entry[n] : nullptr;
    m_Capacity = n;
    m_Count = 0;
    m_Width = 0;
    m_Height = 0;
}
