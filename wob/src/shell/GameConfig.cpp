#include "shell/GameConfig.h"

#include "qe/Config.h"
#include "qe/Fatal.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"

cGameConfig gGameConfig;

namespace {
Qe::Log log_config(Qe::log, "gameconfig", Qe::INFO);
}

void cGameConfig::Load(Qe::FileSystem& fileSystem, Qe::ConstString path) {
    Qe::String error;
    if (!Read(fileSystem, path, error)) {
        Qe::StringZeroTerminator<256> message(error);
        Qe::fatal(message);
    }
}

bool cGameConfig::Read(Qe::FileSystem& fileSystem, Qe::ConstString path, Qe::String& error) {
    m_Keys.destroy();
    m_Values.destroy();
    Qe::TextFileMessages messages(path);
    Qe::Config config;
    if (!config.eloadFromFile(path, messages, &fileSystem)) {
        error = Qe::String("cannot read the game configuration ");
        error += path;
        if (!messages.isEmpty()) {
            error += ": ";
            error += messages.text;
        }
        return false;
    }
    for (int i = 0; i < config.nodes.count; ++i) {
        const Qe::ConfigNode& node = config.nodes[i];
        if (!node.value.isText()) continue;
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

int cGameConfig::find_(Qe::PureString key) const {
    for (int i = 0; i < m_Keys.count; ++i)
        if (m_Keys[i] == key) return i;
    return -1;
}

Qe::PureString cGameConfig::GetString(Qe::PureString key) const {
    const int at = find_(key);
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
    return text == "1" || text.compareIgnoreCase("true") == 0 || text.compareIgnoreCase("yes") == 0;
}
