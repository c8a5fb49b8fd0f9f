#pragma once
// What the shell's tests share: a temporary folder per test, guards that
// put back the process-wide state a test changes (environment variables,
// the shell hooks), so that every case leaves the program as it found it
// whichever cases ran before it in the same process; the cases about state
// a process makes only once run in a fresh one (support/FreshProcess.h).
#include "shell/ShellHooks.h"
#include "support/FreshProcess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace ShellTest {

// An environment variable as the guard found it: set() changes it (null
// removes it) for the guard's life; the value it had before, or its
// absence, comes back after.
class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : m_name(name) {
        if (const char* previous = std::getenv(name)) m_previous = previous;
    }
    ScopedEnv(const char* name, const char* value) : ScopedEnv(name) { set(value); }
    ~ScopedEnv() { set(m_previous ? m_previous->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const char* value) {
        if (value)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

// The registrations of every shell hook slot as the guard found them; a
// test registers what it needs and the guard drops it again.
class ScopedShellHooks {
public:
    ScopedShellHooks() : m_saved(shellHooks) {}
    ~ScopedShellHooks() { shellHooks = m_saved; }
    ScopedShellHooks(const ScopedShellHooks&) = delete;
    ScopedShellHooks& operator=(const ScopedShellHooks&) = delete;

private:
    ShellHooks m_saved;
};

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wob_shell_XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(file(name), std::ios::binary) << content;
        return file(name);
    }

private:
    std::string m_path;
};

} // namespace ShellTest
