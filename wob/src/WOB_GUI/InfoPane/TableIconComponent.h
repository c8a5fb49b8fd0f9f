#pragma once
// The icon of a table on an animated plane: the catalogue entry's icon of
// the table id it is given (a group's unlocked icon), or an explicitly given
// texture once the id is -1. A catalogue change repaints an active icon.
#include "WOB_GUI/Components/ShortcutButton.h"

namespace Qe {
class PlaneTexture;
}

class cTableIconComponent : public cAnimatedPlaneComponent {
public:
    cTableIconComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                        const Qe::PureString& path, int id);
    ~cTableIconComponent() override;

    void Activate() override;
    void SetTableID(int contextId);
    // The texture is held with a reference (never the last one).
    void SetTexture(Qe::PlaneTexture* texture);
    // Shows what the table id (or the held texture) names.
    void SetTexture();

    int GetTableID() const { return m_TableID; }
    Qe::PlaneTexture* GetHeldTexture() const { return m_Texture; }

private:
    void OnTablesChanged();
    void Release();

    s32 m_TableID = -1;
    Qe::PlaneTexture* m_Texture = nullptr;
};
