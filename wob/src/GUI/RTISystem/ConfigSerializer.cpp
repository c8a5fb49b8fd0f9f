// The configuration object builder and the default configuration loader.
#include "GUI/RTISystem/ConfigSerializer.h"

#include "qe/Fatal.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/Print.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// Builds objects from configuration files. Top-level nodes are read in order: texts become
// constants, "Templates" and "Includes" are handled specially, and other blocks go to Build, which
// creates the object, registers it under a colon-separated path and has its class record apply the
// keys. Objects built while their parent is being read get paths below it. References are stored
// as paths and resolved once everything is built. Constants and templates point into the parsed
// files, so these stay loaded until then. Problems are logged and counted, and the build goes on.
Qe::Log log_rti(Qe::log, "rti", Qe::INFO);

void copyInto(char* field, s32& length, Qe::PureString text)
{
    // No terminator is written, so the length must travel with the field. Callers check that the
    // text fits beforehand; the copy itself has no bound.
    length = text.length();
    if (length > 0) std::memcpy(field, text.data(), static_cast<size_t>(length));
}

// An include may not leave the folder it is read from: no absolute path, no
// ".." part between separators.
bool isSafeInclude(Qe::PureString path)
{
    if (path.isEmpty() || path[0] == '/' || path[0] == '\\') return false;
    int start = 0;
    // Runs one step past the end so that the last part is checked as well. 'ui/../x' is refused
    // because the part from 3 to 5 is '..', while 'ui/..x' passes because its last part has three
    // characters.
    for (int i = 0; i <= path.length(); ++i) {
        if (i == path.length() || path[i] == '/' || path[i] == '\\' || path[i] == '|') {
            if (i - start == 2 && path[start] == '.' && path[start + 1] == '.') return false;
            start = i + 1;
        }
    }
    return true;
}

// The entry of that name in a list of named values, or null.
template <class Entries>
auto findNamed(Entries& entries, Qe::PureString name) -> decltype(&entries[0])
{
    // The first match wins, which decides what happens to names that are listed twice.
    for (int i = 0; i < entries.count; ++i)
        if (Qe::PureString(entries[i].name, entries[i].nameLength) == name) return &entries[i];
    return nullptr;
}

} // namespace

// Read once, in the cConfigSerializer constructor, so a custom loader must be set before the
// serializer is created. While it is null, each serializer uses its own default loader.
cGUIDefaultConfigLoader* gGUIConfigLoader = nullptr;

void RTIValueError(cConfigSerializer* serializer, Qe::PureString property, Qe::PureString why)
{
    Qe::String text;
    text.format("%n (%n)", property, why);
    if (serializer)
        serializer->ReportError("property not set", text);
    else
        log_rti.write(Qe::ERROR, "property not set: %n", Qe::PureString(text));
}

struct cConfigSerializer::PathIndex {
    // Maps a path to the index of the first m_Registry entry that has it. Indexes stay valid when
    // that array grows, but entries must not be removed or reordered during a build.
    std::unordered_map<std::string, int> first;
    // Every file this build has loaded: a file is read once per build, so
    // a file including itself (or a ring of files) cannot multiply.
    std::unordered_set<std::string> files;
};

// ---- cGUIDefaultConfigLoader -------------------------------------------------------

Qe::Config* cGUIDefaultConfigLoader::LoadConfig(Qe::PureString path, Qe::FileSystem* fs)
{
    Qe::Config* config = nullptr;
    TryLoadConfig(path, config, fs);
    return config;
}

// Returns 0 on success, 1 when the file is missing or does not load, and 2 when it loads but the
// parser left a message. `out` is set only on 0, and the caller then owns it and hands it back
// through ReleaseConfig.
int cGUIDefaultConfigLoader::TryLoadConfig(Qe::PureString path, Qe::Config*& out, Qe::FileSystem* fs)
{
    out = nullptr;
    if (!fs) fs = Qe::fileSystem;
    if (fs->eexists(path) != 0) return 1;
    Qe::Config* config = new Qe::Config;
    Qe::TextFileMessages messages;
    const bool loaded = config->eloadFromFile(Qe::ConstString(path), messages, fs);
    if (loaded && messages.line == 0 && messages.isEmpty()) {
        out = config;
        return 0;
    }
    delete config;
    return loaded ? 2 : 1;
}

void cGUIDefaultConfigLoader::ReleaseConfig(Qe::Config& config)
{
    // Matches the `new` in TryLoadConfig, so a configuration must go back to the loader it came
    // from.
    delete &config;
}

// ---- cConfigSerializer ------------------------------------------------------------

cConfigSerializer::cConfigSerializer()
    : m_FileSystem(Qe::fileSystem),
      m_Loader(gGUIConfigLoader ? gGUIConfigLoader : &m_DefaultLoader),
      m_PathIndex(new PathIndex)
{
}

cConfigSerializer::~cConfigSerializer()
{
    ReleaseFiles();
    delete m_PathIndex;
}

namespace {
// One switch for all serializers, off until SetCheckUnknownKeys turns it on.
bool gCheckUnknownKeys = false;
}

void cConfigSerializer::SetCheckUnknownKeys(bool on)
{
    gCheckUnknownKeys = on;
}

void cConfigSerializer::UnknownKey(cObjectPtr object, const Qe::ConfigNode& node)
{
    if (!gCheckUnknownKeys) return;
    const Qe::PureString name = node.name;
    // These keys are read by the builder itself, so no property needs to claim them.
    if (name == Qe::PureString("Class") || name == Qe::PureString("Type") || name == Qe::PureString("Template")) return;
    // The claimed keys count for one object only; the same key on another object is still
    // reported.
    if (object == m_Claimed)
        for (int i = 0; i < m_ClaimedCount; ++i)
            if (name == Qe::PureString(m_ClaimedKeys[i])) return;
    Qe::String text;
    text.format("%n (class %n)", name, object.GetClass() ? object.GetClass()->GetClassName() : Qe::PureString("?"));
    Error("unknown key", text);
}

void cConfigSerializer::Error(Qe::PureString what, Qe::PureString text)
{
    // Only counts and logs. Stopping is up to the caller, which has to return by itself.
    ++m_Errors;
    log_rti.write(Qe::ERROR, "%n: %n", what, text);
}

void cConfigSerializer::Reset()
{
    // The path index is cleared together with m_Registry because it holds positions in that array.
    // Objects of the previous build are forgotten without a Delete. The default folder is kept, so
    // one set before Create still applies.
    ReleaseFiles();
    m_Stack.destroy();
    m_Registry.destroy();
    m_PathIndex->first.clear();
    m_PathIndex->files.clear();
    m_Constants.destroy();
    m_Templates.destroy();
    m_References.destroy();
    m_Objects.destroy();
    m_CurrentPathLength = 0;
    m_Errors = 0;
    m_TooMany = false;
}

void cConfigSerializer::ReleaseFiles()
{
    // After this, constants and templates read from included files point at released memory, so a
    // build calls it only once its references are resolved.
    for (int i = 0; i < m_Files.count; ++i)
        m_Loader->ReleaseConfig(*m_Files[i]);
    m_Files.destroy();
}

void cConfigSerializer::SetDefaultPath(Qe::PureString path)
{
    if (path.length() > MaxDefaultPathLength) {
        Error("include folder too long", path);
        // Length 0 means no folder: later paths are then used as they are written.
        m_DefaultPathLength = 0;
        return;
    }
    copyInto(m_DefaultPath, m_DefaultPathLength, path);
}

void cConfigSerializer::SetupDefaultPath(Qe::PureString path)
{
    // Keeps everything up to and including the last separator: 'ui/menu/main.cfg' gives
    // 'ui/menu/', and a bare file name gives an empty folder.
    int end = 0;
    for (int i = 0; i < path.length(); ++i)
        if (path[i] == '|' || path[i] == '/' || path[i] == '\\') end = i + 1;
    SetDefaultPath(path.sub(0, end));
}

bool cConfigSerializer::Create(Qe::PureString path)
{
    Reset();
    // A folder taken from the file's path lasts for this build only, so the next Create takes its
    // own. Reset has to come first because it zeroes the error count, which would lose an error
    // raised by the folder.
    const bool setHere = m_DefaultPathLength == 0;
    if (setHere) SetupDefaultPath(path);
    Qe::Config* config = m_Loader->LoadConfig(path, m_FileSystem);
    if (!config) {
        if (setHere) m_DefaultPathLength = 0;
        return false;
    }
    // The file itself counts as loaded: including it again is refused.
    m_PathIndex->files.emplace(path.data() ? path.data() : "", static_cast<size_t>(path.length() > 0 ? path.length() : 0));
    CreateFrom(*config, 0);
    // Must precede both releases. The main configuration is not listed in m_Files, so it is
    // released separately below. The result is true even if some objects could not be built.
    ResolveReferences();
    if (setHere) m_DefaultPathLength = 0;
    ReleaseFiles();
    m_Loader->ReleaseConfig(*config);
    return true;
}

// The caller keeps ownership of the configuration and must keep it alive during the call. No
// folder is derived here, so includes use the one set beforehand, if any.
void cConfigSerializer::Create(Qe::Config& config)
{
    Reset();
    CreateFrom(config, 0);
    ResolveReferences();
    ReleaseFiles();
}

// Applies the first object block to an object that already exists. Constants, templates and
// includes have to stand before that block to take effect, and objects from included files come
// before `root` in m_Objects.
void cConfigSerializer::SerializeRoot(Qe::Config& config, cObjectPtr root)
{
    Reset();
    for (int i = 0; i < config.nodes.count; ++i) {
        Qe::ConfigNode& node = config.nodes[i];
        if (ReadSpecialNode(node, 0) || !node.value.isBlock()) continue;
        CreateObject(node, root);
        m_Objects.add(root);
        break;  // later nodes are not read
    }
    ResolveReferences();
    ReleaseFiles();
}

void cConfigSerializer::CreateFrom(Qe::Config& config, int depth)
{
    // Order matters: a template must stand before the object that uses it, and a constant before
    // the value that names it. References alone may point forward. A block that yields no object
    // is dropped and the loop goes on.
    for (int i = 0; i < config.nodes.count; ++i) {
        Qe::ConfigNode& node = config.nodes[i];
        if (ReadSpecialNode(node, depth) || !node.value.isBlock()) continue;
        const cObjectPtr object = CreateObject(node);
        if (!object.IsNull()) m_Objects.add(object);
    }
}

bool cConfigSerializer::ReadSpecialNode(Qe::ConfigNode& node, int depth)
{
    // The value's kind is tested before the name, so any text at this level becomes a constant,
    // even one named "Templates".
    if (node.value.isText()) {
        CreateConstant(node.name, node.value);
        return true;
    }
    if (!node.value.isBlock()) return false;
    const Qe::Config& block = *node.value.getConfig();
    if (node.name == "Templates") {
        for (int i = 0; i < block.nodes.count; ++i)
            if (block.nodes[i].value.isBlock()) AddTemplate(block.nodes[i].name, block.nodes[i].value);
        return true;
    }
    if (node.name == "Includes") {
        for (int i = 0; i < block.nodes.count; ++i)
            if (block.nodes[i].value.isText()) Include(block.nodes[i].value.getString(), depth);
        return true;
    }
    return false;
}

void cConfigSerializer::CreateConstant(Qe::PureString name, const Qe::ConfigValue& value)
{
    // A later definition replaces the earlier one from here on; objects already built are not
    // revisited. Only a pointer to the value is kept, so its configuration must outlive the build.
    if (NamedValue* existing = findNamed(m_Constants, name)) {
        existing->value = &value;
        return;
    }
    if (name.length() > MaxNameLength) {
        Error("constant name too long", name);
        return;
    }
    NamedValue& entry = m_Constants.add();
    copyInto(entry.name, entry.nameLength, name);
    entry.value = &value;
}

void cConfigSerializer::AddTemplate(Qe::PureString name, const Qe::ConfigValue& value)
{
    if (name.length() > MaxNameLength) {
        Error("template name too long", name);
        return;
    }
    // Repeated names are appended, and FindTemplate returns the first match, so unlike constants
    // the earliest definition of a template wins.
    NamedValue& entry = m_Templates.add();
    copyInto(entry.name, entry.nameLength, name);
    entry.value = &value;
}

const Qe::ConfigValue* cConfigSerializer::FindTemplate(Qe::PureString name) const
{
    const NamedValue* entry = findNamed(m_Templates, name);
    return entry ? entry->value : nullptr;
}

bool cConfigSerializer::ResolvePath(Qe::PureString value, Qe::String& path, const char* kind)
{
    Qe::String what;
    if (!isSafeInclude(value)) {
        what.format("%n leaves its folder", Qe::PureString(kind));
        Error(what, value);
        return false;
    }
    const Qe::PureString folder = GetDefaultPath();
    // A value that already starts with the folder is not prefixed again: with the folder 'ui/',
    // both 'hud.cfg' and 'ui/hud.cfg' become 'ui/hud.cfg'. The length limit applies to the joined
    // path.
    if (folder.length() > 0 && !value.startsWith(folder))
        path.format("%n%n", folder, value);
    else
        path = value;
    if (path.length() > MaxIncludePathLength) {
        what.format("%n path too long", Qe::PureString(kind));
        Error(what, path);
        return false;
    }
    return true;
}

bool cConfigSerializer::ReadTextFile(Qe::PureString name, Qe::String& text, Qe::String& path)
{
    // Cleared first, so the text is empty after any failure; it is filled only once the whole file
    // has been read.
    text.clear();
    if (!ResolvePath(name, path, "file")) return false;
    Qe::FileSystem* fs = m_FileSystem ? m_FileSystem : Qe::fileSystem;
    Qe::FileSystemEntryInformation info;
    if (!fs || fs->eexists(path) != 0 || !fs->getInformation(path, info) || info.kind != 1) {
        Error("named file does not load", path);
        return false;
    }
    // Checked before the buffer is allocated, so the reported size cannot ask for an arbitrary
    // amount of memory.
    if (info.size < 0 || info.size > MaxTextFileSize) {
        Error("named file is too large", path);
        return false;
    }
    Qe::InputStream* stream = fs->eopen(path);
    if (!stream) {
        Error("named file does not load", path);
        return false;
    }
    const int size = static_cast<int>(info.size);
    std::string buffer(static_cast<size_t>(size), '\0');
    const int got = size > 0 ? stream->read(buffer.data(), size) : 0;
    // Closed before the byte count is tested, so a short read does not leave the stream open.
    // Fewer bytes than the reported size count as a failure.
    fs->close(*stream);
    if (got < size) {
        Error("named file does not load", path);
        return false;
    }
    text.set(buffer.data(), size);
    return true;
}

void cConfigSerializer::Include(Qe::PureString value, int depth)
{
    if (!isSafeInclude(value)) {
        Error("include leaves its folder", value);
        return;
    }
    // The main file is read at depth 0 and each include adds one, which bounds the recursion
    // between CreateFrom and Include.
    if (depth >= MaxIncludeDepth) {
        Error("includes nested too deep", value);
        return;
    }
    Qe::String path;
    if (!ResolvePath(value, path, "include")) return;
    // The path is recorded before loading, so a file that includes itself is refused, and one that
    // failed to load is not tried again.
    if (!m_PathIndex->files.emplace(path.data() ? path.data() : "", static_cast<size_t>(path.length())).second) {
        Error("file already included", path);
        return;
    }
    Qe::Config* config = m_Loader->LoadConfig(path, m_FileSystem);
    if (!config) {
        // The build goes on without it, as with any object it cannot make.
        Error("included file does not load, skipped", path);
        return;
    }
    m_Files.add(config);  // constants and templates point into it
    // Runs at the place of the include, so the file's constants and templates are ready for the
    // nodes that follow in the including file.
    CreateFrom(*config, depth + 1);
}

cObjectPtr cConfigSerializer::GetObject(Qe::PureString path) const
{
    // Registered paths stay within the limit, so an overlong one finds nothing here; an empty one
    // can still match an object with an empty name.
    if (path.length() <= 0 || path.length() > MaxPathLength) {
        for (int i = 0; i < m_Registry.count; ++i)
            if (Qe::PureString(m_Registry[i].path, m_Registry[i].pathLength) == path) return m_Registry[i].object;
        return cObjectPtr();
    }
    auto found = m_PathIndex->first.find(std::string(path.data(), static_cast<size_t>(path.length())));
    return found == m_PathIndex->first.end() ? cObjectPtr() : m_Registry[found->second].object;
}

const Qe::ConfigValue& cConfigSerializer::GetValue(const Qe::ConfigValue& value) const
{
    if (!value.isText()) return value;
    const Qe::PureString text = value.getString();
    // Numbers are returned as they are, so a constant named '10' cannot change the value 10. Other
    // text is looked up once: a constant whose value names another constant is not followed
    // further.
    if (text.isS32() || text.isS64() || text.isFloat()) return value;
    const NamedValue* constant = findNamed(m_Constants, text);
    return constant ? *constant->value : value;
}

void cConfigSerializer::AddReference(cObjectPtr owner, cReferencedRTIProperty* property, Qe::PureString reference)
{
    char path[MaxPathLength];
    s32 length = 0;
    int at = 0;
    if (reference.length() > 0 && reference[0] == ':') {
        length = m_CurrentPathLength;
        std::memcpy(path, m_CurrentPath, static_cast<size_t>(length));
        // Each leading colon drops the last part of the current path. From 'root:panel:button',
        // ':label' means 'root:panel:label' and '::label' means 'root:label'. Colons beyond the
        // top leave the path empty. A reference without a leading colon is a full path from the
        // top.
        while (at < reference.length() && reference[at] == ':') {
            int cut = -1;
            for (int i = 0; i < length; ++i)
                if (path[i] == ':') cut = i;
            length = cut >= 0 ? cut : 0;
            ++at;
        }
    }
    const Qe::PureString rest = reference.sub(at, reference.length() - at);
    const bool colon = length > 0 && path[length - 1] != ':';
    // Checked before anything is appended, because the local buffer holds exactly MaxPathLength
    // characters.
    if (length + (colon ? 1 : 0) + rest.length() > MaxPathLength) {
        Error("reference path too long", reference);
        return;
    }
    if (colon) path[length++] = ':';
    if (rest.length() > 0) std::memcpy(path + length, rest.data(), static_cast<size_t>(rest.length()));
    length += rest.length();

    Reference& entry = m_References.add();
    entry.owner = owner;
    entry.property = property;
    entry.pathLength = length;
    std::memcpy(entry.path, path, static_cast<size_t>(length));
}

void cConfigSerializer::Discard(cObjectPtr object)
{
    if (object.IsNull()) return;
    for (int i = 0; i < m_Registry.count; ++i) {
        if (m_Registry[i].object.m_Object != object.m_Object) continue;
        const Qe::PureString path(m_Registry[i].path, m_Registry[i].pathLength);
        // Children are registered after their parent, so the search can start at the parent's
        // entry. The colon test keeps siblings apart: 'root:a' covers 'root:a:b' but not
        // 'root:ab'.
        for (int j = i; j < m_Registry.count; ++j) {
            const Qe::PureString other(m_Registry[j].path, m_Registry[j].pathLength);
            const bool under = other.length() > path.length() && other.startsWith(path) && other[path.length()] == ':';
            if (j != i && !under) continue;
            void* const gone = m_Registry[j].object.m_Object;
            // The entry is emptied rather than removed because the path index stores positions;
            // looking the path up afterwards gives a null handle.
            m_Registry[j].object = cObjectPtr();
            // Drops the references owned by the vanished object, packing the rest in place;
            // otherwise ResolveReferences would write into deleted memory.
            int kept = 0;
            for (int k = 0; k < m_References.count; ++k)
                if (m_References[k].owner.m_Object != gone) m_References[kept++] = m_References[k];
            m_References.resize(kept);
        }
        break;
    }
    object.Delete();
}

bool cConfigSerializer::HandOver(cObjectPtr object, cObjectPtr owner)
{
    Qe::PureString objectPath, ownerPath;
    for (int i = 0; i < m_Registry.count; ++i) {
        const Qe::PureString path(m_Registry[i].path, m_Registry[i].pathLength);
        if (objectPath.isNull() && m_Registry[i].object.m_Object == object.m_Object) objectPath = path;
        if (ownerPath.isNull() && m_Registry[i].object.m_Object == owner.m_Object) ownerPath = path;
    }
    // An object may not come to own itself or one of the objects it holds.
    if (objectPath.isNull() || ownerPath == objectPath ||
        (ownerPath.length() > objectPath.length() && ownerPath.startsWith(objectPath) &&
         ownerPath[objectPath.length()] == ':'))
        return false;
    // Leaving m_Objects is what transfers ownership. An object that is no longer listed there, for
    // instance because it was handed over before, gives false, so it cannot gain two owners this
    // way.
    for (int i = 0; i < m_Objects.count; ++i) {
        if (m_Objects[i].m_Object != object.m_Object) continue;
        m_Objects.removeAt(i);
        return true;
    }
    return false;
}

void cConfigSerializer::ResolveReferences()
{
    // Resolving may not add references, but index anyway: the array may grow.
    for (int i = 0; i < m_References.count; ++i) {
        const Reference& entry = m_References[i];
        // A path that matches no object gives a null handle, which is still passed on, so the
        // property decides what a missing target means.
        const cObjectPtr target = GetObject(Qe::PureString(entry.path, entry.pathLength));
        entry.property->ResolveReference(entry.owner, target, *this);
    }
}

cObjectPtr cConfigSerializer::CreateObject(const Qe::ConfigNode& node)
{
    // With a node, a "Template" key that is not text is ignored; the overload for a name and a
    // value looks up whatever the key holds.
    return Build(node.name, node.value, nullptr, true);
}

cObjectPtr cConfigSerializer::CreateObject(Qe::PureString name, const Qe::ConfigValue& value)
{
    return Build(name, value, nullptr, false);
}

cObjectPtr cConfigSerializer::CreateObject(const Qe::ConfigNode& node, cObjectPtr existing)
{
    return Build(node.name, node.value, &existing, true);
}

cObjectPtr cConfigSerializer::Build(Qe::PureString name, const Qe::ConfigValue& block, const cObjectPtr* existing,
                                    bool templateMustBeText)
{
    const Qe::ConfigValue* source = &block;
    bool fromTemplate = false;
    if (const Qe::Config* config = block.getConfig()) {
        const Qe::ConfigNode* key = config->findNode("Template");
        if (key && (!templateMustBeText || key->value.isText())) {
            // From here on the class comes from the template, so a "Class" key in the block itself
            // does not choose it. A "Template" key inside the template is not followed.
            source = FindTemplate(key->value.getString());
            if (!source) {
                Error("unknown template, object not built", name);
                return cObjectPtr();
            }
            fromTemplate = true;
        }
    }

    cObjectPtr object;
    if (existing) {
        // No class is looked up for an existing object; it only gets a path, so that its children
        // and references can be placed.
        if (!PushObject(name, *existing)) return cObjectPtr();
        object = *existing;
    } else {
        object = PushCreateObject(name, *source);
        if (object.IsNull()) return cObjectPtr();
    }
    // The template goes first so that the block's own keys override it. Only the second pass has
    // `fromTemplate` set, since its 'child:Property' keys need the children that the first pass
    // builds.
    if (fromTemplate) object.SerializeFrom(*source, false, this);
    object.SerializeFrom(block, fromTemplate, this);
    // Undoes the push above, which keeps the current path right for the next sibling. The early
    // returns happen with nothing pushed.
    PopObject();
    return object;
}

cObjectPtr cConfigSerializer::PushCreateObject(Qe::PureString name, const Qe::ConfigValue& block)
{
    const Qe::Config* config = block.getConfig();
    Qe::PureString className;
    if (config) {
        // "Class" is taken literally and wins over "Type", which goes through GetValue and may
        // therefore name a constant.
        if (const Qe::ConfigNode* key = config->findNode("Class"))
            className = key->value.getString();
        else if (const Qe::ConfigNode* type = config->findNode("Type"))
            className = GetValue(type->value).getString();
    }
    // Files come from downloaded packages: a block that names no class, an
    // unknown one or one that cannot be instantiated is skipped, logged.
    if (className.isNull()) {
        Error("object names no class, not built", name);
        return cObjectPtr();
    }
    cClassRTIBase* record = cClassRTIRegistry::GetInstance().GetClass(className);
    if (!record || !record->CanCreate()) {
        Qe::String text;
        text.format("%n (class %n)", name, className);
        Error(record ? "class cannot be instantiated, object not built" : "unknown class, object not built", text);
        return cObjectPtr();
    }

    // Check the bounds before anything is created, so nothing leaks.
    if (!FitsBounds(name)) return cObjectPtr();
    if (m_Registry.count >= MaxObjects) {
        // One line for the build, not one per refused object.
        if (!m_TooMany) Error("too many objects in one build, the rest not built", name);
        m_TooMany = true;
        return cObjectPtr();
    }
    cObjectPtr object = record->CreateObject();
    // A record without a usable creator gives a null handle. Nothing is pushed in that case, so
    // Build returns without popping.
    if (object.IsNull()) return object;
    PushObject(name, object);
    return object;
}

bool cConfigSerializer::FitsBounds(Qe::PureString name)
{
    // The separator counts only below another object: 'panel' under 'root' needs 4 + 1 + 5 = 10
    // characters, while 'root' at the top needs 4.
    const s32 pathLength = m_CurrentPathLength + (m_CurrentPathLength > 0 ? 1 : 0) + name.length();
    if (name.length() > MaxNameLength || pathLength > MaxPathLength) {
        Error(name.length() > MaxNameLength ? "object name too long" : "object path too long", name);
        return false;
    }
    return true;
}

bool cConfigSerializer::PushObject(Qe::PureString name, cObjectPtr object)
{
    if (!FitsBounds(name)) return false;
    StackEntry& entry = m_Stack.add();
    entry.object = object;
    copyInto(entry.name, entry.nameLength, name);

    // The path grows in place, from 'root' to 'root:panel', and objects built before the matching
    // PopObject are named below it.
    if (m_CurrentPathLength > 0) m_CurrentPath[m_CurrentPathLength++] = ':';
    if (name.length() > 0) std::memcpy(m_CurrentPath + m_CurrentPathLength, name.data(), static_cast<size_t>(name.length()));
    m_CurrentPathLength += name.length();

    RegistryEntry& registered = m_Registry.add();
    registered.pathLength = m_CurrentPathLength;
    std::memcpy(registered.path, m_CurrentPath, static_cast<size_t>(m_CurrentPathLength));
    registered.object = object;
    // emplace keeps an existing entry, so when two siblings share a name both are registered, but
    // the path leads to the first.
    m_PathIndex->first.emplace(std::string(m_CurrentPath, static_cast<size_t>(m_CurrentPathLength)), m_Registry.count - 1);
    return true;
}

void cConfigSerializer::PopObject()
{
    if (m_Stack.count == 0) return;
    const s32 nameLength = m_Stack[m_Stack.count - 1].nameLength;
    m_Stack.resize(m_Stack.count - 1);
    // Reverses PushObject: 'root:panel' goes from 10 to 5 and then to 4, dropping the colon, while
    // a top-level name goes straight to 0. The registry entry stays, so the object can still be
    // found by its path.
    m_CurrentPathLength -= nameLength;
    if (m_CurrentPathLength > 0) --m_CurrentPathLength;  // the ':' before the name
}
