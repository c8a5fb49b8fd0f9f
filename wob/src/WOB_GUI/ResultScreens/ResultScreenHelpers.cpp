/*
 * Helpers that work on movie nodes through their typed views (AsAnim, AsPlane) and do nothing when
 * the node is of another kind, so screens can call them for optional nodes without checking first.
 */
#include "WOB_GUI/ResultScreens/ResultScreenHelpers.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/Components/GUIListBox.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "GUI/Layout/GUILayout.h"
#include "qe/Animation.h"
#include "qe/Texture.h"

std::u16string ResultCopy(const Qe::PureUcs2& s)
{
    return std::u16string(s.data() ? reinterpret_cast<const char16_t*>(s.data()) : u"", static_cast<size_t>(s.length()));
}

void ResultPlayClip(cGUIQEMovieNodeOwner& node, const char* name)
{
    cGameGUIQEAnim* anim = node.AsAnim();
    if (!anim || !anim->GetAnimation()) return;
    // The name lookup may find nothing; the overload below refuses the negative index that stands
    // for that.
    ResultPlayClip(node, anim->GetAnimation()->findClipIndexByName(Qe::PureString(name)));
}

void ResultPlayClip(cGUIQEMovieNodeOwner& node, int clip)
{
    cGameGUIQEAnim* anim = node.AsAnim();
    if (!anim || !anim->GetAnimation() || clip < 0) return;
    anim->ActivateClip(clip);
    // The playing flag is set here as well as the clip, and it is the flag ResultPlaying reads.
    anim->m_Playing = true;
}

bool ResultPlaying(const cGUIQEMovieNodeOwner& node)
{
    const cGameGUIQEAnim* anim = node.AsAnim();
    return anim && anim->m_Playing;
}

bool ResultNodeExists(const GUI::cGUIScreen* screen, const char* path)
{
    if (!screen) return false;
    // A temporary node owner resolves the path, so no node of the screen is touched.
    cGUIQEMovieNodeOwner probe;
    probe.Set(screen->GetMovie(), Qe::PureString(path));
    return probe.IsValid();
}

void ResultInitListSelector(cGUIListBox& list, cGUIQEMovieNodeOwner& area, float rowHeight)
{
    cAbstractSelector::sDescriptor selector;
    selector.selector = {0.1f, 50, 0.3f, 20, 8, 50, 4.5f, 0.2f, 10, false};
    selector.scroller.itemWidth = 8;
    selector.scroller.itemHeight = rowHeight;
    selector.scroller.unused[0] = 0.1f;
    selector.scroller.area = &area;
    selector.scroller.filter = 2;
    selector.scroller.wrap = false;
    selector.vertical = true;
    list.m_Selector.Init(selector);
}

// Returns a newly allocated row that has no parent yet; the caller has to place it in a layout.
GUI::cGUILayoutLinear* ResultLayoutRow(signed char hAlign, signed char padding)
{
    auto* row = new GUI::cGUILayoutLinear();
    row->SetOrientation(0);
    row->SetVAlign(GUI::cGUILayoutLinear::AlignCentre);
    row->SetHAlign(hAlign);
    row->m_Padding = padding;
    row->m_FillParent = true;
    row->SetParams(new GUI::cGUILayoutParam(), true);
    return row;
}

void ResultShowTableIcon(cGUIQEMovieNodeOwner& node, cGUIQETexture& texture, const Qe::SharedPointer<cTableInfoBase>& entry)
{
    cGUIQEPlaneNode* plane = node.AsPlane();
    if (!plane) return;
    // The reference to the previous entry's icon is dropped before the new one is looked up.
    texture.Destroy();
    auto* icon = entry ? dynamic_cast<Qe::PlaneTexture*>(entry->GetIconTexture(false)) : nullptr;
    if (!icon) {
        plane->SetTexture(nullptr);
        return;
    }
    // The plane is given the address of the caller's `texture`, not the icon itself, so `texture`
    // has to stay alive as long as the plane uses it.
    texture.CreateRef(icon);
    plane->SetTexture(&texture);
}
