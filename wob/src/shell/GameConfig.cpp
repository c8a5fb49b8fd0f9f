/*
 * Keeps text settings in two parallel arrays, a key and its value sharing one index, and answers
 * typed look-ups from them. Load wraps Read and turns its failure into a fatal stop, while the
 * getters, Set and Remove all go through the linear search in find_. When a read fails,
 * packageProblem goes through the package step by step to find a reason the player can act on.
 */
#include "shell/GameConfig.h"

#include "qe/Config.h"
#include "qe/Fatal.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/Qep.h"

cGameConfig gGameConfig;

namespace {
Qe::Log log_config(Qe::log, "gameconfig", Qe::INFO);

// Why "package|member" cannot be read, in the player's words: the package
// is missing, cannot be read, is not a package, or lacks the member. Empty
// when the package and its member look sound.
Qe::String packageProblem(Qe::FileSystem& fileSystem, Qe::ConstString path) {
    // Splits at the first bar: in "game_cfg.qep|Config.cfg" it is at index 12, leaving a member of
    // 23 - 12 - 1 = 10 characters. A path without a bar gives an empty answer, and Read then falls
    // back on the parser's messages.
    const Qe::PureString whole(path);
    int bar = -1;
    for (int i = 0; i < whole.length() && bar < 0; ++i)
        if (whole.data()[i] == '|') bar = i;
    if (bar < 0) return Qe::String();
    const Qe::String package(whole.data(), bar);
    const Qe::String member(whole.data() + bar + 1, whole.length() - bar - 1);
    auto say = [&](const char* what) {
        Qe::String text("the package ");
        text += package;
        text += what;
        return text;
    };
    switch (fileSystem.eexists(package)) {
    case 0: break;
    case 1: return say(" is missing");
    default: return say(" cannot be read");
    }
    Qe::FileSystemEntryInformation info;
    if (!fileSystem.getInformation(package, info) || info.kind != 1) return say(" is not a file");
    Qe::InputStream* stream = fileSystem.eopen(package);
    if (!stream) return say(" cannot be read");
    Qe::QepHeader header;
    const bool isPackage = header.read(*stream);
    // Closed before the result is looked at, so both outcomes release the stream; findEntry needs
    // only the header already read.
    fileSystem.close(*stream);
    if (!isPackage) return say(" is not a package (damaged, or another kind of file)");
    Qe::QepHeader::Entry entry;
    if (!header.findEntry(member, entry)) {
        Qe::String text = say(" has no ");
        text += member;
        return text;
    }
    return Qe::String();
}
} // namespace

void cGameConfig::Load(Qe::FileSystem& fileSystem, Qe::ConstString path) {
    Qe::String error;
    if (!Read(fileSystem, path, error)) {
        Qe::StringZeroTerminator<256> message(error);
        Qe::fatal(message);
    }
}

bool cGameConfig::Read(Qe::FileSystem& fileSystem, Qe::ConstString path, Qe::String& error) {
    // Cleared before anything can fail, so a failed read leaves no keys, not even those added
    // through Set.
    m_Keys.destroy();
    m_Values.destroy();
    Qe::TextFileMessages messages(path);
    Qe::Config config;
    if (!config.eloadFromFile(path, messages, &fileSystem)) {
        error = Qe::String("cannot read the game configuration ");
        error += path;
        const Qe::String problem = packageProblem(fileSystem, path);
        if (!problem.isEmpty()) {
            error += ": ";
            error += problem;
        } else if (!messages.isEmpty()) {
            error += ": ";
            error += messages.text;
        }
        return false;
    }
    for (int i = 0; i < config.nodes.count; ++i) {
        const Qe::ConfigNode& node = config.nodes[i];
        if (!node.value.isText()) continue;
        // A key that occurs twice keeps its first index and takes the last value, so GetKeyCount
        // counts distinct keys.
        const int at = find_(node.name);
        if (at >= 0) {
            m_Values[at] = Qe::String(node.value.getString());
            continue;
        }
        m_Keys.add(Qe::String(node.name));
        m_Values.add(Qe::String(node.value.getString()));
    }
    return true;
}

void cGameConfig::Set(Qe::PureString key, Qe::PureString value) {
    const int at = find_(key);
    if (at >= 0) {
        m_Values[at] = Qe::String(value);
        return;
    }
    m_Keys.add(Qe::String(key));
    m_Values.add(Qe::String(value));
}

void cGameConfig::Remove(Qe::PureString key) {
    const int at = find_(key);
    if (at < 0) return;
    // Both arrays must lose the same index, or every later key would answer with its neighbour's
    // value.
    m_Keys.removeAt(at);
    m_Values.removeAt(at);
}

int cGameConfig::find_(Qe::PureString key) const {
    for (int i = 0; i < m_Keys.count; ++i)
        if (m_Keys[i] == key) return i;
    return -1;
}

Qe::PureString cGameConfig::GetString(Qe::PureString key) const {
    const int at = find_(key);
    // An absent key and a key with empty text look the same here; Has tells them apart.
    return at < 0 ? Qe::PureString("") : Qe::PureString(m_Values[at]);
}

int cGameConfig::GetInt(Qe::PureString key, int fallback) const {
    const int at = find_(key);
    if (at < 0) return fallback;
    const Qe::String& text = m_Values[at];
    if (!text.isS32()) {
        log_config.write(Qe::WARNING, "key %n is not a number", key);
        return fallback;
    }
    return text.asS32();
}

bool cGameConfig::GetBool(Qe::PureString key, bool fallback) const {
    const int at = find_(key);
    if (at < 0) return fallback;
    const Qe::String& text = m_Values[at];
    // The fallback serves absent keys only: a key with the text "on" is false even when the
    // fallback is true.
    return text == "1" || text.compareIgnoreCase("true") == 0 || text.compareIgnoreCase("yes") == 0;
}
