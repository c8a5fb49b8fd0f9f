/*
 * Builds a movie's node tree from its file and drives it through its life. Initialize runs the
 * serializer, which calls SerializeCustom to hang child blocks under their nodes, then keeps
 * "Root" and destroys the other top-level objects. PostInitialize, Show, Process and Hide go to
 * the root, and the shared per-child passes let node classes carry them further down. While a file
 * is being built, gBuildLibrary names the library in use and a shared list holds refused objects,
 * keyed by serializer.
 */
#include "GUI/GUIQEMovie.h"

#include "GUI/GUI.h"
#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GraphicsLib.h"

#include <cstring>

using GUI::log_gui;

// Child blocks and "Root" are tested against this record before they are cast to nodes.
tAbstractClassRTI<cGUIQEMovieNode> cGUIQEMovieNode::s_ClassRTI("cGUIQEMovieNode");

// ---- the build ---------------------------------------------------------------------

namespace {

// The serializer is the key, so one build destroys only the objects it refused itself, even when
// builds nest.
struct Rejected {
    cConfigSerializer* serializer;
    cObjectPtr object;
};

// Set only while Initialize runs the serializer's Create; null otherwise, which makes Library fall
// back to the GUI root's library.
cGraphicsLib* gBuildLibrary = nullptr;

Qe::DynamicArray<Rejected>& RejectedObjects()
{
    // Built on first use, so it does not depend on the order in which static objects are set up.
    static Qe::DynamicArray<Rejected> list;
    return list;
}

} // namespace

cGraphicsLib* sGUIMovieBuild::Library()
{
    return gBuildLibrary ? gBuildLibrary : &GUI::gGUI.GetGraphicsLib();
}

void sGUIMovieBuild::Reject(cObjectPtr object, cConfigSerializer* serializer)
{
    RejectedObjects().add(Rejected{serializer, object});
}

void sGUIMovieBuild::DestroyRejected(cConfigSerializer* serializer)
{
    Qe::DynamicArray<Rejected>& list = RejectedObjects();
    for (int i = 0; i < list.count;) {
        if (list[i].serializer != serializer) {
            ++i;
            continue;
        }
        // The entry leaves the list before its object is deleted, so a destructor that reaches
        // this list cannot meet it again. The index stays put because the next entry has moved
        // into this slot.
        cObjectPtr object = list[i].object;
        list.removeAt(i);
        object.Delete();
    }
    if (list.count == 0) list.destroy();
}

// ---- cGUIQEMovieNode ------------------------------------------------------------------

cGUIQEMovieNode::~cGUIQEMovieNode()
{
    // A node owns its children, so one that is to outlive its parent must be taken out with
    // RemoveNode first.
    for (int i = 0; i < m_Children.count; ++i) delete m_Children[i];
    m_Children.destroy();
}

void cGUIQEMovieNode::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    if (!serializer) return;
    if (!node.value.isBlock()) {
        // Only child blocks are read here: any other key is unknown.
        serializer->UnknownKey(cObjectPtr(this, GetClass()), node);
        return;
    }
    const cObjectPtr child = serializer->CreateObject(node);
    if (child.IsNull()) return;  // the builder said why
    if (!child.IsInstanceOf(&cGUIQEMovieNode::s_ClassRTI)) {
        // Any registered class can be built; only nodes join the tree.
        log_gui.write(Qe::ERROR, "GUI: movie node %n: child %n is a %n, not a node; left out", m_Name.view(),
                      node.name, child.GetClass() ? child.GetClass()->GetClassName() : Qe::PureString("?"));
        sGUIMovieBuild::Reject(child, serializer);
        return;
    }
    m_Children.add(static_cast<cGUIQEMovieNode*>(child.m_Object));
}

// Matches this node's name, then passes the rest to the children. On "Root", the path
// "Root.Panel.Title" becomes "Panel.Title". Children with the same name are tried in order until
// one holds the whole remaining path.
cGUIQEMovieNode* cGUIQEMovieNode::GetNode(const Qe::PureString& path)
{
    const Qe::PureString name = m_Name.view();
    const int n = name.length();
    if (path.length() < n || (n > 0 && std::memcmp(path.data(), name.data(), static_cast<size_t>(n)) != 0)) return nullptr;
    if (path.length() == n) return this;
    // The dot test stops a node "Pan" from matching "Panel". At least one character must follow
    // the dot, so "Root." finds nothing.
    if (path.length() < n + 2 || path[n] != '.') return nullptr;
    const Qe::PureString rest = path.sub(n + 1, path.length() - n - 1);
    for (int i = 0; i < m_Children.count; ++i)
        if (cGUIQEMovieNode* found = m_Children[i]->GetNode(rest)) return found;
    return nullptr;
}

void cGUIQEMovieNode::RemoveNode(cGUIQEMovieNode* node)
{
    for (int i = 0; i < m_Children.count; ++i) {
        if (m_Children[i] == node) {
            m_Children.removeAt(i);
            return;
        }
    }
}

// Children whose Clone returns null are skipped, so the copy can have fewer children and positions
// may differ from the source.
void cGUIQEMovieNode::CloneNodesTo(cGUIQEMovieNode* target) const
{
    for (int i = 0; i < m_Children.count; ++i)
        if (cGUIQEMovieNode* copy = m_Children[i]->Clone(target)) target->m_Children.add(copy);
}

void cGUIQEMovieNode::SetNodesVisibility(bool visible)
{
    for (int i = 0; i < m_Children.count; ++i)
        if (!(m_Children[i]->m_Flags & Flag_Detached)) m_Children[i]->SetVisibility(visible);
}

void cGUIQEMovieNode::ProcessNodes(float dt)
{
    for (int i = 0; i < m_Children.count; ++i)
        if (m_Children[i]->m_Flags & Flag_Processed) m_Children[i]->Process(dt);
}

// The caller chooses the parent the children are given; it need not be this node.
void cGUIQEMovieNode::InitializeNodes(cGUIQEMovieNode* parent, cGraphicsLib* lib)
{
    for (int i = 0; i < m_Children.count; ++i) m_Children[i]->Initialize(parent, lib);
}

void cGUIQEMovieNode::PostInitializeNodes()
{
    for (int i = 0; i < m_Children.count; ++i) m_Children[i]->PostInitialize();
}

void cGUIQEMovieNode::ShowNodes(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    for (int i = 0; i < m_Children.count; ++i) m_Children[i]->Show(lib, scene);
}

void cGUIQEMovieNode::HideNodes(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    for (int i = 0; i < m_Children.count;) {
        cGUIQEMovieNode* child = m_Children[i];
        child->Hide(lib, scene);
        // Advances only if the child is still in its slot. If B leaves the list A, B, C while
        // hiding, C moves into slot 1 and is hidden next instead of being skipped.
        if (i < m_Children.count && m_Children[i] == child) ++i;
    }
}

void cGUIQEMovieNode::ValidateNodes()
{
    for (int i = 0; i < m_Children.count; ++i) m_Children[i]->ValidateWorldMatrix();
}

// ---- cGUIQEMovie ------------------------------------------------------------------------

cGUIQEMovie::cGUIQEMovie(const Qe::PureString& name)
{
    // No library is known yet, so the config path comes from the global GUI root. Nothing is
    // loaded until Initialize.
    SetPath(name, nullptr);
}

cGUIQEMovie::~cGUIQEMovie()
{
    // Hiding passes through the nodes, so it has to come before the tree is deleted.
    if (m_Shown) Hide();
    delete m_Root;
    m_Root = nullptr;
}

void cGUIQEMovie::SetPath(const Qe::PureString& name, cGraphicsLib* lib)
{
    GUI::cGUI& root = lib ? lib->GetRoot() : GUI::gGUI;
    const GUI::cGUIParamHolder* holder = root.GetParamHolder();
    Qe::String path;
    path.format("%n%n", holder ? holder->GetConfigPath() : Qe::PureString(""), name);
    // The length is stored separately and no terminator is kept, so a path of exactly 128 bytes
    // fits. A longer one sets the length to 0, which Initialize refuses.
    if (path.length() > MaxPath) {
        log_gui.write(Qe::ERROR, "GUI: movie path %n is longer than %n bytes; the movie stays empty", path, MaxPath);
        m_PathLength = 0;
        return;
    }
    m_PathLength = path.length();
    if (m_PathLength > 0) std::memcpy(m_Path, path.data(), static_cast<size_t>(m_PathLength));
}

bool cGUIQEMovie::Initialize(const Qe::PureString& name, Qe::LoadRepository& repository, cGraphicsLib* lib,
                             Qe::Fp::Scene* scene)
{
    SetPath(name, lib);
    return Initialize(repository, lib, scene);
}

bool cGUIQEMovie::Initialize(Qe::LoadRepository&, cGraphicsLib* lib, Qe::Fp::Scene* scene)
{
    // The old tree is hidden while m_Lib and m_Scene still hold the values it was shown with; they
    // are replaced below.
    if (m_Shown) Hide();
    delete m_Root;
    m_Root = nullptr;
    m_Lib = lib;
    m_Scene = scene;
    m_LinkedRoot = false;
    if (m_PathLength == 0) {
        log_gui.write(Qe::ERROR, "GUI: movie without a path stays empty");
        return false;
    }
    const Qe::PureString path = GetPath();

    // The previous value is put back after the build, so a movie built in the middle of another
    // does not leave the outer one with the wrong library.
    cGraphicsLib* outer = gBuildLibrary;
    gBuildLibrary = lib;
    auto* serializer = new cConfigSerializer();
    const bool loaded = serializer->Create(path);
    gBuildLibrary = outer;

    const cObjectPtr root = loaded ? serializer->GetObject("Root") : cObjectPtr();
    if (!loaded)
        log_gui.write(Qe::ERROR, "GUI: movie %n does not load; the movie stays empty", path);
    else if (root.IsNull())
        log_gui.write(Qe::ERROR, "GUI: movie %n has no \"Root\"; the movie stays empty", path);
    else if (!root.IsInstanceOf(&cGUIQEMovieNode::s_ClassRTI))
        log_gui.write(Qe::ERROR, "GUI: movie %n: \"Root\" is a %n, not a node; the movie stays empty", path,
                      root.GetClass() ? root.GetClass()->GetClassName() : Qe::PureString("?"));
    else
        m_Root = static_cast<cGUIQEMovieNode*>(root.m_Object);

    // Other top-level objects are built but not used: the movie frees them,
    // and what the nodes refused.
    const Qe::DynamicArray<cObjectPtr>& objects = serializer->GetObjects();
    for (int i = 0; i < objects.count; ++i) {
        // Only an accepted root is spared. If "Root" was not a node, m_Root is null and that
        // object is deleted here too.
        if (m_Root && objects[i].m_Object == m_Root) continue;
        cObjectPtr other = objects[i];
        other.Delete();
    }
    // Must run before the serializer is deleted: its address is the key, and a later serializer
    // could be given the same address.
    sGUIMovieBuild::DestroyRejected(serializer);
    delete serializer;
    if (!m_Root) return false;

    m_LinkedRoot = root.IsInstanceOf(&cGUIQELinkedGroupNode::s_ClassRTI);
    m_Root->Initialize(nullptr, lib);
    return true;
}

void cGUIQEMovie::PostInitialize()
{
    if (m_Root) m_Root->PostInitialize();
}

void cGUIQEMovie::Show()
{
    if (!m_Root) return;
    // Shown twice would take every model and text a second time; a
    // linked-group root that left its host hangs itself in again.
    if (m_Shown && (!m_LinkedRoot || m_Root->IsShown())) return;
    if (!m_Scene) {
        log_gui.write(Qe::ERROR, "GUI: movie %n has no scene to show into", GetPath());
        return;
    }
    m_Shown = true;
    // Handed over before the root's Show, as the linked group needs its host movie to hang itself
    // into.
    if (m_LinkedRoot) static_cast<cGUIQELinkedGroupNode*>(m_Root)->m_ParentMovie = m_ParentMovie;
    m_Root->Show(m_Lib, *m_Scene);
}

void cGUIQEMovie::Hide()
{
    const bool wasShown = m_Shown;
    // Cleared before the nodes are hidden, so a nested call to Hide finds nothing left to do.
    m_Shown = false;
    if (!m_Root || !m_Scene || !wasShown) return;
    // A linked group that has already left its host is not hidden a second time.
    if (!m_LinkedRoot || m_Root->IsShown()) m_Root->Hide(m_Lib, *m_Scene);
}

void cGUIQEMovie::Process(float dt)
{
    if (!m_Root || m_LinkedRoot || !m_Shown) return;
    m_Root->Process(dt);
    // Matrices come after the node pass, so they include what the nodes changed in this frame.
    m_Root->ValidateWorldMatrix();
}

// Library and scene pointers are shared with the source, while the tree is copied. m_ParentMovie
// is not carried over, so the owner of a linked-group copy sets it before Show.
cGUIQEMovie* cGUIQEMovie::Clone() const
{
    auto* copy = new cGUIQEMovie();
    std::memcpy(copy->m_Path, m_Path, sizeof(m_Path));
    copy->m_PathLength = m_PathLength;
    copy->m_Lib = m_Lib;
    copy->m_Scene = m_Scene;
    copy->m_LinkedRoot = m_LinkedRoot;
    if (m_Root) copy->m_Root = m_Root->Clone(nullptr);
    // A root that cannot be copied leaves an empty movie, which must not report a linked-group
    // root.
    if (!copy->m_Root) copy->m_LinkedRoot = false;
    return copy;
}
