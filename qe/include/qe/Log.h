#pragma once
// Logs: named loggers in a tree, each with a severity threshold and the
// outputs it inherits from its parent. Modules declare their loggers as
// static objects; the tree is linked once at start-up (Log::update) and
// returned to the pending list at shutdown (Log::unlink).
//
//   Log log_physics(Qe::log, "physics", INFO);
//   log_physics.write(WARNING, "ball %n left the table", index);
//
// A message costs one comparison while its level is below the logger's
// effective level; the text is formatted only when it will be delivered.
//
// TextFileMessages collects the parse errors of one text file as
// "file:line: message" lines.
#include "qe/Array.h"
#include "qe/Print.h"
#include "qe/String.h"

namespace Qe {

enum LogLevel : s32 {
    DEBUG = 0,
    NOTICE = 1,
    INFO = 2,
    WARNING = 3,
    ERROR = 4,
};

// "DEBUG", "NOTICE", "INFO", "WARNING", "ERROR", by level.
extern const EmbeddedArray<ConstString, 5> logLevelEqualWidthStrings;

class Log;

struct LogEntry {
    Log* log;
    LogLevel level;
    PureString text;  // valid only during the output call
};

// Receives the entries at or above its minimum level. Outputs may be called
// from any thread at once.
class LogOutput {
public:
    explicit LogOutput(s32 minimumLevel_ = DEBUG) : minimumLevel(minimumLevel_) {}
    virtual ~LogOutput() = default;
    virtual void output(const LogEntry& entry) = 0;

    s32 minimumLevel;
};

// Writes "LEVEL name: text" lines to a buffered stream (the standard error,
// for example) and flushes after each.
class BufferedStreamLogOutput : public LogOutput {
public:
    explicit BufferedStreamLogOutput(BufferedOutputStream& stream, s32 minimumLevel_ = DEBUG)
        : LogOutput(minimumLevel_), m_stream(&stream) {}
    void output(const LogEntry& entry) override;

private:
    BufferedOutputStream* m_stream;
};

class Log {
public:
    static constexpr int OutputSlots = 3;

    // `name` must outlive the logger (a static text). The logger waits in the
    // pending list until the next update().
    Log(Log& parent, PureString name, LogLevel level);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Links the pending loggers under their parents and resolves levels and
    // outputs. Two siblings with the same name are a fatal error.
    static void update();
    // Detaches every logger below the roots back to the pending list.
    static void unlink();

    // Own and effective level; the descendants' effective levels are raised
    // to it where lower.
    void setLevel(LogLevel level);
    LogLevel level() const { return static_cast<LogLevel>(m_level); }
    s32 effectiveLevel() const { return m_effectiveLevel; }
    bool isEnabled(LogLevel level) const { return m_effectiveLevel <= level; }

    PureString name() const { return m_name; }
    Log* parent() const { return m_parent; }
    Log* firstChild() const { return m_firstChild; }
    Log* nextSibling() const { return m_linked ? m_next : nullptr; }

    // Installs an output in slot 0..2 (null empties it), or appends one to
    // the further outputs. Linked descendants that shared this logger's
    // outputs get the same change, so outputs installed on the root after
    // start-up reach every logger.
    void setOutput(int slot, LogOutput* output);
    void addOutput(LogOutput* output);
    LogOutput* output(int slot) const { return m_outputs[slot]; }
    const DynamicArray<LogOutput*>& furtherOutputs() const { return m_furtherOutputs; }

    // Formats and delivers without checking the level: callers test
    // isEnabled first (write does).
    void log_(LogLevel level, PureString text);
    void log_(LogLevel level, PureString format, const FormatParameter& a);
    void log_(LogLevel level, PureString format, const FormatParameter& a, const FormatParameter& b);
    void log_(LogLevel level, PureString format, const FormatParameter& a, const FormatParameter& b,
              const FormatParameter& c);

    template <class... A>
    void write(LogLevel level, PureString format, const A&... args) {
        static_assert(sizeof...(A) <= 3, "at most three parameters");
        if (m_effectiveLevel <= level) log_(level, format, FormatParameter(args)...);
    }

protected:
    struct RootTag {};
    explicit Log(RootTag);

private:
    void deliver(LogLevel level, PureString format, int count, const FormatParameter* parameters);
    void appendPending();
    void removePending();
    void appendChild(Log* child);
    void removeChild(Log* child);
    void detachSubtree();
    void resolve(Log* parent);
    void updateGlobalLevelRec(s32 parentLevel);
    void replaceOutputRec(int slot, LogOutput* old, LogOutput* replacement);
    void addOutputRec(LogOutput* output);

    Log* m_previous = nullptr;   // siblings when linked, neighbours when pending
    Log* m_next = nullptr;
    Log* m_parent = nullptr;
    Log* m_firstChild = nullptr;
    Log* m_lastChild = nullptr;
    PureString m_name;
    s32 m_level;
    s32 m_effectiveLevel;
    LogOutput* m_outputs[OutputSlots] = {nullptr, nullptr, nullptr};
    DynamicArray<LogOutput*> m_furtherOutputs;
    bool m_linked = false;       // in a tree (or a root), not pending

    static Log* m_unresolvedList;
    static Log* m_unresolvedTail;
};

// A root: no name, no parent, own level NOTICE, effective level DEBUG until
// setLevel; never pending.
class LogRoot : public Log {
public:
    LogRoot();
    ~LogRoot();
};

// The root logger and the engine's own loggers.
extern LogRoot log;
extern Log log_qe;
extern Log log_qep;
extern Log log_scene;
extern Log log_bitmap;
extern Log log_bitmap_qe;
extern Log log_bitmap_dds;
extern Log log_bitmap_tga;

// The error messages of one text-file parse. Parsers set `line` (0 when not
// known) before each add.
class TextFileMessages {
public:
    TextFileMessages() = default;
    explicit TextFileMessages(PureString fileName_) : fileName(fileName_) {}

    // Appends "file: message\n", or "file:line: message\n" when line >= 1.
    void add(ConstString message);
    void destroy();
    bool isEmpty() const { return text.isEmpty(); }

    String fileName;
    s32 line = 0;
    String text;
};

} // namespace Qe
