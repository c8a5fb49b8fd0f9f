#pragma once
// UI movies: what every screen, pop-up and overlay shows. A movie is a tree
// of nodes read from a configuration file (the object builder's notation,
// one top-level object "Root"), bound to the graphics library's models,
// animations, textures and text objects, shown into a scene, processed every
// frame and hidden again. Code reaches its nodes through typed handles
// (cGUIQEMovieNodeOwner) bound by dotted paths such as "Root.Panel.Title".
//
// Movie files come in packages: a file that does not load, has no "Root" or
// whose "Root" is no node gives an empty movie (logged) on which every
// operation does nothing; objects of classes that are not nodes are logged,
// destroyed through their class record and left out of the tree.
#include "GUI/RTISystem/ClassRTI.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "qe/Array.h"
#include "qe/IString.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {
class LoadRepository;
namespace Fp {
class Scene;
class Space;
} // namespace Fp
} // namespace Qe

class cGraphicsLib;

class cGUIQEMovieNode {
public:
    // The kind users test instead of the class.
    enum : s16 {
        Kind_DummyLink = 0,
        Kind_Model = 1,  // model, model interface and linked group
        Kind_Anim = 2,
        Kind_SpaceOwner = 3,
        Kind_Material = 4,
        Kind_Plane = 5,
        Kind_Text = 6,  // dynamic, static and sub text
        Kind_TextGroup = 7,
        Kind_Group = 8,
        Kind_RectangleArea = 9,
        Kind_ClipArea = 10,
        Kind_Data = 11,
    };
    enum : u16 {
        Flag_Processed = 1,  // the parent's per-frame pass processes it
        Flag_Shown = 2,
        Flag_Visible = 4,
        Flag_Detached = 8,   // the parent's SetNodesVisibility skips it
    };

    static tAbstractClassRTI<cGUIQEMovieNode> s_ClassRTI;

    cGUIQEMovieNode(s16 kind, u16 flags) : m_Kind(kind), m_Flags(flags) {}
    cGUIQEMovieNode(const cGUIQEMovieNode&) = delete;
    cGUIQEMovieNode& operator=(const cGUIQEMovieNode&) = delete;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    // Deletes every child.
    virtual ~cGUIQEMovieNode();
    // A key no property claims: a block becomes a child node.
    virtual void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer);
    virtual void Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib) = 0;
    // A deep copy bound to `parent`; null for a node that cannot be copied.
    virtual cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const = 0;
    virtual void PostInitialize() = 0;
    virtual void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) = 0;
    virtual void Process(float dt) = 0;
    virtual void ValidateWorldMatrix() = 0;
    virtual void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) = 0;
    virtual void SetVisibility(bool visible) = 0;
    virtual void InvalidateWorldMatrix() {}
    virtual void SetParent(cGUIQEMovieNode*) {}
    virtual cGUIQEMovieNode* GetParent() const { return nullptr; }

    // The node at a dotted path that starts with this node's own name; null
    // on a miss. Never creates nodes.
    cGUIQEMovieNode* GetNode(const Qe::PureString& path);
    // Takes the first occurrence out of the children, without deleting it.
    void RemoveNode(cGUIQEMovieNode* node);
    // Appends the Clone(target) of every child, in order, to the target.
    void CloneNodesTo(cGUIQEMovieNode* target) const;
    // SetVisibility of every child that is not detached.
    void SetNodesVisibility(bool visible);
    // Process of every child with the processed flag.
    void ProcessNodes(float dt);

    // The per-child passes the node classes share. Hiding copes with a child
    // that takes itself out of the list (a linked group leaving its host).
    void InitializeNodes(cGUIQEMovieNode* parent, cGraphicsLib* lib);
    void PostInitializeNodes();
    void ShowNodes(cGraphicsLib* lib, Qe::Fp::Scene& scene);
    void HideNodes(cGraphicsLib* lib, Qe::Fp::Scene& scene);
    void ValidateNodes();

    s16 GetKind() const { return m_Kind; }
    u16 GetFlags() const { return m_Flags; }
    bool IsShown() const { return (m_Flags & Flag_Shown) != 0; }
    bool IsVisibleFlag() const { return (m_Flags & Flag_Visible) != 0; }
    const Qe::IString& GetName() const { return m_Name; }
    void SetName(Qe::PureString name) { m_Name = name; }
    const Qe::DynamicArray<cGUIQEMovieNode*>& GetChildren() const { return m_Children; }
    void AddChild(cGUIQEMovieNode* node) { m_Children.add(node); }
    void SetFlag(u16 flag, bool on) { m_Flags = static_cast<u16>(on ? (m_Flags | flag) : (m_Flags & ~flag)); }

protected:
    // The base members of a copy: the name.
    void CopyBaseTo(cGUIQEMovieNode& target) const { target.m_Name = m_Name; }

    s16 m_Kind;
    u16 m_Flags;
    Qe::IString m_Name;
    Qe::DynamicArray<cGUIQEMovieNode*> m_Children;
};

// The class record of a node class: a block's key names the node, its keys
// are properties or, when blocks, children.
template <class T>
class tGUIMovieNodeClassRTI : public tClassRTI<T> {
public:
    using tClassRTI<T>::tClassRTI;

    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, bool fromTemplate,
                       cConfigSerializer* serializer) override
    {
        static_cast<T*>(object.m_Object)->SetName(node.name);
        cClassRTIBase::SerializeBlock(object, node.value, fromTemplate, serializer);
    }
    void SerializeFrom(cObjectPtr object, const Qe::ConfigValue& block, bool fromTemplate,
                       cConfigSerializer* serializer) override
    {
        if (serializer) static_cast<T*>(object.m_Object)->SetName(serializer->GetCurrentName());
        cClassRTIBase::SerializeBlock(object, block, fromTemplate, serializer);
    }
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        static_cast<T*>(object.m_Object)->SerializeCustom(node, serializer);
    }
};

// While a movie file is built: the graphics library its keys register with
// (File, Target, Font, DefaultTextureName) and the objects that turned out
// not to be nodes, destroyed once the builder is done with them (a pending
// reference may still write into them until then).
struct sGUIMovieBuild {
    static cGraphicsLib* Library();  // the building movie's, else the root's
    static void Reject(cObjectPtr object, cConfigSerializer* serializer);
    static void DestroyRejected(cConfigSerializer* serializer);
};

class cGUIQEMovie : public Qe::SharedObject {
public:
    // The movie file's path (config path and name) holds this many bytes.
    static constexpr int MaxPath = 128;

    cGUIQEMovie() = default;
    explicit cGUIQEMovie(const Qe::PureString& name);
    ~cGUIQEMovie();
    cGUIQEMovie(const cGUIQEMovie&) = delete;
    cGUIQEMovie& operator=(const cGUIQEMovie&) = delete;

    // Sets the path from the name, then loads.
    bool Initialize(const Qe::PureString& name, Qe::LoadRepository& repository, cGraphicsLib* lib, Qe::Fp::Scene* scene);
    // Builds the tree from the file and initialises it. False (logged) for
    // an empty movie: no path, a file that does not load, no "Root" node.
    bool Initialize(Qe::LoadRepository& repository, cGraphicsLib* lib, Qe::Fp::Scene* scene);
    void PostInitialize();
    void Show();
    void Hide();
    // The tree's pass and then its world matrices; nothing while hidden or
    // when the root is a linked group (its host movie processes it).
    void Process(float dt);
    // Initialised, not post-initialised, not shown; shares no node.
    cGUIQEMovie* Clone() const;
    void SetScene(Qe::Fp::Scene* scene) { m_Scene = scene; }

    cGUIQEMovieNode* GetRoot() const { return m_Root; }
    bool IsShown() const { return m_Shown; }
    bool IsLinkedRoot() const { return m_LinkedRoot; }
    Qe::PureString GetPath() const { return Qe::PureString(m_Path, m_PathLength); }
    cGraphicsLib* GetGraphicsLib() const { return m_Lib; }
    Qe::Fp::Scene* GetScene() const { return m_Scene; }

    // The movie a linked-group root hangs itself into; set by its owner
    // before Initialize.
    Qe::SharedPointer<cGUIQEMovie> m_ParentMovie;

private:
    void SetPath(const Qe::PureString& name, cGraphicsLib* lib);

    cGUIQEMovieNode* m_Root = nullptr;
    cGraphicsLib* m_Lib = nullptr;
    Qe::Fp::Scene* m_Scene = nullptr;
    s32 m_PathLength = 0;
    char m_Path[MaxPath] = {};
    bool m_Shown = false;
    bool m_LinkedRoot = false;
};
