#pragma once
// The configuration object builder: turns a configuration file into a tree
// of application objects.
//
// Top-level texts are constants, a "Templates" block holds reusable object
// definitions, an "Includes" block pulls in further files (relative to the
// including file's folder; never absolute, never climbing out with ".."),
// and every other top-level block is an object whose class is named by its
// "Class" (or "Type") key. Objects are registered under ':'-joined paths so
// properties can name one another; references resolve after the whole file,
// includes and all, has been built.
//
// Names and paths are kept in fixed fields: an object name may have 68
// bytes, a full path 260, the default folder 68 and a joined include path
// 164, and one build makes at most 16,384 objects. A file that passes them
// gets a logged error and the object, constant or include concerned is
// skipped; nothing overruns.
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/Array.h"
#include "qe/Config.h"
#include "qe/String.h"

namespace Qe {
class FileSystem;
}

// Provides configuration trees by path. The application may install its own
// (cached) loader in gGUIConfigLoader before building.
class cGUIDefaultConfigLoader {
public:
    virtual ~cGUIDefaultConfigLoader() = default;

    // The tree, or null when the file is missing or does not parse cleanly.
    virtual Qe::Config* LoadConfig(Qe::PureString path, Qe::FileSystem* fs);
    // 0 loaded; 1 missing or unreadable; 2 parsed with messages (discarded).
    virtual int TryLoadConfig(Qe::PureString path, Qe::Config*& out, Qe::FileSystem* fs);
    virtual void ReleaseConfig(Qe::Config& config);
};

extern cGUIDefaultConfigLoader* gGUIConfigLoader;

class cConfigSerializer {
public:
    static constexpr int MaxNameLength = 68;
    static constexpr int MaxPathLength = 260;
    static constexpr int MaxDefaultPathLength = 68;
    static constexpr int MaxIncludePathLength = 164;
    static constexpr int MaxIncludeDepth = 16;
    // Objects one build makes at most: templates that use themselves twice
    // would otherwise double the count with every level.
    static constexpr int MaxObjects = 16384;
    // A text file a key names (a script) is read whole, up to this size.
    static constexpr int MaxTextFileSize = 256 << 10;

    cConfigSerializer();
    ~cConfigSerializer();
    cConfigSerializer(const cConfigSerializer&) = delete;
    cConfigSerializer& operator=(const cConfigSerializer&) = delete;

    // Builds every object of the file; false when the loader gave no tree.
    bool Create(Qe::PureString path);
    // The same on a tree already loaded (includes then resolve against the
    // default path, if one is set).
    void Create(Qe::Config& config);
    // Configures `root` from the first object block of the file.
    void SerializeRoot(Qe::Config& config, cObjectPtr root);

    // The first object registered with exactly this path, or a null handle.
    cObjectPtr GetObject(Qe::PureString path) const;
    // A symbolic word replaced by the constant of that name; numbers and
    // other values unchanged.
    const Qe::ConfigValue& GetValue(const Qe::ConfigValue& value) const;
    // Records a reference to resolve after the build. A text starting with
    // ':' is relative to the object being built, one level up per ':'.
    void AddReference(cObjectPtr owner, cReferencedRTIProperty* property, Qe::PureString reference);

    cObjectPtr CreateObject(const Qe::ConfigNode& node);
    cObjectPtr CreateObject(Qe::PureString name, const Qe::ConfigValue& value);
    cObjectPtr CreateObject(const Qe::ConfigNode& node, cObjectPtr existing);
    // Deletes an object this build made that its place refuses: it and the
    // objects built under it are no longer found by path, and no reference
    // is resolved into them.
    void Discard(cObjectPtr object);
    // Hands a top-level object of this build to `owner`, which deletes it:
    // it leaves GetObjects(). False for an object built inside another (it
    // is that one's), one handed over already, and for `owner` itself or
    // an object that holds it.
    bool HandOver(cObjectPtr object, cObjectPtr owner);

    // The text of a file a key names, found as an include is (relative to
    // the default path; never absolute, never climbing out with ".."), and
    // its full path; false with a counted error when it is refused, missing
    // or larger than MaxTextFileSize.
    bool ReadTextFile(Qe::PureString name, Qe::String& text, Qe::String& path);

    void Reset();
    void ReleaseFiles();

    void SetFileSystem(Qe::FileSystem* fs) { m_FileSystem = fs; }
    // The folder includes are relative to; Create(path) sets it from the
    // path while it runs when none is set.
    void SetDefaultPath(Qe::PureString path);
    Qe::PureString GetDefaultPath() const { return Qe::PureString(m_DefaultPath, m_DefaultPathLength); }
    // The ':'-joined names of the objects being built.
    Qe::PureString GetCurrentPath() const { return Qe::PureString(m_CurrentPath, m_CurrentPathLength); }
    // The name (block key) of the object being built; empty outside a build.
    Qe::PureString GetCurrentName() const
    {
        if (m_Stack.count == 0) return Qe::PureString();
        const StackEntry& top = m_Stack[m_Stack.count - 1];
        return Qe::PureString(top.name, top.nameLength);
    }

    // The top-level objects created, in file order. They belong to the
    // caller; the serializer never deletes them.
    const Qe::DynamicArray<cObjectPtr>& GetObjects() const { return m_Objects; }
    // Every object built (or configured), in creation order, with its path.
    int GetRegisteredCount() const { return m_Registry.count; }
    cObjectPtr GetRegisteredObject(int index) const { return m_Registry[index].object; }
    Qe::PureString GetRegisteredPath(int index) const
    {
        return Qe::PureString(m_Registry[index].path, m_Registry[index].pathLength);
    }
    // Names, paths and includes refused by the bounds above, objects that
    // could not be built (no class, an unknown class or template) and
    // values a property could not take.
    int GetErrorCount() const { return m_Errors; }
    // Logs "what: text" and counts it.
    void ReportError(Qe::PureString what, Qe::PureString text) { Error(what, text); }
    // A key of `object`'s block that nothing reads ("Class", "Type" and
    // "Template" excepted). The game ignores such keys; a build-time check
    // turns on SetCheckUnknownKeys, and then each one is an error.
    void UnknownKey(cObjectPtr object, const Qe::ConfigNode& node);
    // Keys of `object`'s block that its builder reads itself, so they are
    // not unknown (until the next call; a null object clears them).
    void ClaimKeys(cObjectPtr object, const char* const* keys, int count)
    {
        m_Claimed = object;
        m_ClaimedKeys = keys;
        m_ClaimedCount = count;
    }
    // For every serializer of the process while on (the content checks
    // run single-threaded; the game never turns it on).
    static void SetCheckUnknownKeys(bool on);

    // The block a "Template" key names (this file's or an include's), or
    // null for a name no template has.
    const Qe::ConfigValue* FindTemplate(Qe::PureString name) const;

private:
    struct StackEntry {
        cObjectPtr object;
        s32 nameLength;
        char name[MaxNameLength];
    };
    struct RegistryEntry {
        s32 pathLength;
        char path[MaxPathLength];
        cObjectPtr object;
    };
    struct NamedValue {
        s32 nameLength;
        char name[MaxNameLength];
        const Qe::ConfigValue* value;
    };
    struct Reference {
        cObjectPtr owner;
        cReferencedRTIProperty* property;
        s32 pathLength;
        char path[MaxPathLength];
    };

    void CreateFrom(Qe::Config& config, int depth);
    // Constants, templates and includes; false for an object block.
    bool ReadSpecialNode(Qe::ConfigNode& node, int depth);
    void CreateConstant(Qe::PureString name, const Qe::ConfigValue& value);
    void AddTemplate(Qe::PureString name, const Qe::ConfigValue& value);
    void Include(Qe::PureString value, int depth);
    // A name as an include finds it: false (logged as "KIND leaves its
    // folder" or "KIND path too long") when refused.
    bool ResolvePath(Qe::PureString value, Qe::String& path, const char* kind);
    cObjectPtr Build(Qe::PureString name, const Qe::ConfigValue& block, const cObjectPtr* existing,
                     bool templateMustBeText);
    cObjectPtr PushCreateObject(Qe::PureString name, const Qe::ConfigValue& block);
    // False, with a logged error, when the name or the path it makes with
    // the current one passes its bound.
    bool FitsBounds(Qe::PureString name);
    bool PushObject(Qe::PureString name, cObjectPtr object);
    void PopObject();
    void ResolveReferences();
    void SetupDefaultPath(Qe::PureString path);
    void Error(Qe::PureString what, Qe::PureString text);

    Qe::DynamicArray<StackEntry> m_Stack;
    Qe::DynamicArray<RegistryEntry> m_Registry;
    Qe::DynamicArray<NamedValue> m_Constants;
    Qe::DynamicArray<NamedValue> m_Templates;
    Qe::DynamicArray<Reference> m_References;
    s32 m_CurrentPathLength = 0;
    char m_CurrentPath[MaxPathLength];
    Qe::FileSystem* m_FileSystem;
    s32 m_DefaultPathLength = 0;
    char m_DefaultPath[MaxDefaultPathLength];
    Qe::DynamicArray<cObjectPtr> m_Objects;
    Qe::DynamicArray<Qe::Config*> m_Files;
    cGUIDefaultConfigLoader m_DefaultLoader;
    cGUIDefaultConfigLoader* m_Loader;
    int m_Errors = 0;
    cObjectPtr m_Claimed;
    const char* const* m_ClaimedKeys = nullptr;
    int m_ClaimedCount = 0;
    bool m_TooMany = false;  // MaxObjects reached (logged once)
    // Paths to their first registry entry: references resolve in constant
    // time even in files with thousands of objects.
    struct PathIndex;
    PathIndex* m_PathIndex;
};
