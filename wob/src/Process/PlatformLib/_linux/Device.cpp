/*
 * Answers where the application keeps its documents and cache, which machine and system it runs
 * on, and which version it reports. Each override is a text in a function-local static: the setter
 * stores it, and the matching getter looks at it first and falls back to the environment, uname or
 * the built-in constant when it is empty. The two folder getters go through one helper that also
 * creates the folder, so they touch the disk on each call.
 */
#include "Process/PlatformLib/_linux/Device.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace {
constexpr const char* kAppFolder = "wob";
constexpr const char* kVersionCode = "1.0.0";

// Overrides are set by tests and by the shell before the first query.
Qe::String& documentOverride() {
    static Qe::String path;
    return path;
}
Qe::String& cacheOverride() {
    static Qe::String path;
    return path;
}
Qe::String& deviceOverride() {
    static Qe::String text;
    return text;
}
Qe::String& versionOverride() {
    static Qe::String text;
    return text;
}
Qe::String& mailOutbox() {
    static Qe::String folder;
    return folder;
}

// mkdir -p; failures show later as failed opens, with their own errors.
void makeFolders(const std::string& path) {
    // Starting at 1 keeps the leading slash from giving an empty name: "/a/b" makes "/a" at i = 2
    // and "/a/b" at i = 4. Folders that exist already keep their mode.
    for (std::size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
}

Qe::String xdgFolder(const char* variable, const char* fallback) {
    std::string base;
    const char* xdg = std::getenv(variable);
    // A relative or empty value of the variable counts as unset.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : "/tmp") + fallback;
    }
    const std::string path = base + "/" + kAppFolder;
    makeFolders(path);
    return Qe::String(path.c_str());
}

// An override is used as it stands, without the application's folder added: "/t" stays "/t", while
// a variable set to "/d" gives "/d/wob".
Qe::String chosen(const Qe::String& override, const char* variable, const char* fallback) {
    if (!override.isEmpty()) {
        makeFolders(std::string(override.data(), static_cast<std::size_t>(override.length())));
        return override;
    }
    return xdgFolder(variable, fallback);
}
} // namespace

Qe::String getDocumentPath() { return chosen(documentOverride(), "XDG_DATA_HOME", "/.local/share"); }

Qe::String getCachePath() { return chosen(cacheOverride(), "XDG_CACHE_HOME", "/.cache"); }

Qe::String getDeviceType() {
    if (!deviceOverride().isEmpty()) return deviceOverride();
    utsname names{};
    if (::uname(&names) != 0) return Qe::String("unknown");
    return Qe::String(names.machine);
}

Qe::String getGameVersionCode() {
    if (!versionOverride().isEmpty()) return versionOverride();
    return Qe::String(kVersionCode);
}

Qe::String getSystemNameAndVersion() {
    utsname names{};
    if (::uname(&names) != 0) return Qe::String("Linux");
    std::string text = std::string(names.sysname) + " " + names.release;
    return Qe::String(text.c_str());
}

void setDocumentPathOverride(Qe::PureString path) { documentOverride() = Qe::String(path); }
void setCachePathOverride(Qe::PureString path) { cacheOverride() = Qe::String(path); }
void setDeviceTypeOverride(Qe::PureString type) { deviceOverride() = Qe::String(type); }
void setGameVersionCodeOverride(Qe::PureString version) { versionOverride() = Qe::String(version); }
Qe::String getMailOutboxFolder() { return mailOutbox(); }
void setMailOutboxFolder(Qe::PureString folder) { mailOutbox() = Qe::String(folder); }
