// The log tree, delivery of messages to outputs, and text-file messages.
#include "qe/Log.h"

#include "qe/Fatal.h"

#include <cstdio>
#include <mutex>

namespace Qe {

namespace {

// Formatted text lands in 1024 inline bytes before anything is allocated.
class CompoundOutput : public OutputStream {
public:
    // Holds only a reference, so the target array must outlive this stream.
    explicit CompoundOutput(CompoundCharArray& target) : m_target(target) {}
    void close() override {}
    int writeRaw(void const* p, int n) override {
        writeSafe(p, n);
        return n;
    }
    void writeSafe(void const* p, int n) override {
        if (n > 0) m_target.addArray(static_cast<const char*>(p), n);
    }
    int position() const override { return m_target.length(); }

private:
    CompoundCharArray& m_target;
};

// The whole text of a compound buffer as one view; `joined` keeps a heap
// copy alive when the text went past the inline part.
PureString wholeText(const CompoundCharArray& buffer, DynamicArray<char>& joined) {
    // The view points into buffer here and into joined below, so both must outlive the returned
    // text and stay unchanged while it is read.
    if (buffer.isInline()) return PureString(buffer.inlinePart.items, buffer.inlinePart.count);
    joined.resize_tight(buffer.length());
    buffer.copyTo(joined.items);
    return PureString(joined.items, joined.count);
}

} // namespace

// Indexed directly by LogLevel in BufferedStreamLogOutput::output, so the order must match the
// enum, from DEBUG to ERROR.
const EmbeddedArray<ConstString, 5> logLevelEqualWidthStrings = {
    {ConstString("DEBUG"), ConstString("NOTICE"), ConstString("INFO"), ConstString("WARNING"), ConstString("ERROR")}};

// Constant-initialised, so loggers of other files may queue themselves during
// static initialisation before this file's objects are constructed.
Log* Log::m_unresolvedList = nullptr;
Log* Log::m_unresolvedTail = nullptr;

LogRoot log;
// Construction only stores the parent's address and queues the logger; the tree takes shape when
// Log::update runs.
Log log_qe(log, "qe", NOTICE);
Log log_qep(log, "qep", NOTICE);
Log log_scene(log_qe, "scene", NOTICE);
Log log_bitmap(log_qe, "bitmap", NOTICE);
Log log_bitmap_qe(log_bitmap, "qe", NOTICE);
Log log_bitmap_dds(log_bitmap, "dds", NOTICE);
Log log_bitmap_tga(log_bitmap, "tga", NOTICE);

// ---- construction ---------------------------------------------------------------

Log::Log(Log& parent, PureString name, LogLevel level)
    : m_parent(&parent), m_name(name), m_level(level), m_effectiveLevel(-1) {
    // The parent may not be constructed yet, so nothing in it is touched. The level of -1 marks
    // this logger as unresolved until resolve fills in its level and outputs.
    appendPending();
}

// A root is never queued, so it starts out linked. Its effective level is already set, so resolve
// keeps DEBUG, which puts no limit on the levels below it.
Log::Log(RootTag) : m_name(), m_level(NOTICE), m_effectiveLevel(DEBUG), m_linked(true) {}

LogRoot::LogRoot() : Log(RootTag()) {}

LogRoot::~LogRoot() = default;

Log::~Log() {
    if (m_linked) {
        // Children outlive their parent only at program exit; they go back to
        // the pending list so their own destruction finds them there.
        detachSubtree();
        if (m_parent) m_parent->removeChild(this);
    } else {
        // Touches only the queue and never m_parent, so a logger can be destroyed after its parent
        // is gone.
        removePending();
    }
}

// ---- lists ----------------------------------------------------------------------

void Log::appendPending() {
    // m_next and m_previous serve both the pending queue and a parent's child list. m_linked says
    // which one applies, so a logger must leave one list before it enters the other.
    m_linked = false;
    m_next = nullptr;
    m_previous = m_unresolvedTail;
    if (m_unresolvedTail)
        m_unresolvedTail->m_next = this;
    else
        m_unresolvedList = this;
    m_unresolvedTail = this;
}

// The comparisons with this matter for a logger that is in no list, such as one just taken out by
// removeChild: its links are null, and the queue's ends must stay as they are.
void Log::removePending() {
    if (m_previous)
        m_previous->m_next = m_next;
    else if (m_unresolvedList == this)
        m_unresolvedList = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    else if (m_unresolvedTail == this)
        m_unresolvedTail = m_previous;
    m_previous = m_next = nullptr;
}

// Leaves m_parent alone: the caller passes a child whose m_parent is already this logger.
void Log::appendChild(Log* child) {
    child->m_next = nullptr;
    child->m_previous = m_lastChild;
    if (m_lastChild)
        m_lastChild->m_next = child;
    else
        m_firstChild = child;
    m_lastChild = child;
    child->m_linked = true;
}

// The child keeps its m_parent, which lets a later update put it back in the same place.
void Log::removeChild(Log* child) {
    if (child->m_previous)
        child->m_previous->m_next = child->m_next;
    else
        m_firstChild = child->m_next;
    if (child->m_next)
        child->m_next->m_previous = child->m_previous;
    else
        m_lastChild = child->m_previous;
    child->m_previous = child->m_next = nullptr;
    child->m_linked = false;
}

// Queues each child ahead of its own descendants. With children B and D, and C under B, the queue
// receives B, C, D.
void Log::detachSubtree() {
    while (Log* child = m_firstChild) {
        removeChild(child);
        child->appendPending();
        child->detachSubtree();
    }
}

// ---- linking and levels -----------------------------------------------------------

void Log::update() {
    // Loggers may hang under roots of their own (tests build small trees), so
    // every root that received a logger is resolved, the main root always.
    DynamicArray<Log*> roots;
    // Added up front so that the main tree is resolved even when no logger is pending.
    roots.add(&log);
    while (Log* pending = m_unresolvedList) {
        pending->removePending();
        pending->m_parent->appendChild(pending);
        // Makes resolve compute the level anew from m_level and copy the parent's outputs,
        // replacing any that were set while the logger was pending. A level set in that time
        // survives, as setLevel also stores it in m_level.
        pending->m_effectiveLevel = -1;
        // m_parent is set at construction, so the climb works even when some ancestors are still
        // pending.
        Log* root = pending;
        while (root->m_parent) root = root->m_parent;
        bool known = false;
        for (Log* r : roots) known = known || r == root;
        if (!known) roots.add(root);
    }
    // Runs only after the queue is empty, so every parent is in place whatever order the loggers
    // were constructed in.
    for (Log* root : roots) root->resolve(nullptr);
}

void Log::unlink() { log.detachSubtree(); }

// Works from the top down, since a child takes its outputs and minimum level from a finished
// parent. The effective level is the higher of the two: a NOTICE logger under a WARNING parent
// ends up at WARNING.
void Log::resolve(Log* parent) {
    if (m_effectiveLevel == -1) {
        m_effectiveLevel = m_level;
        if (parent) {
            for (int i = 0; i < OutputSlots; ++i) m_outputs[i] = parent->m_outputs[i];
            m_furtherOutputs = parent->m_furtherOutputs;
        }
    }
    if (parent && parent->m_effectiveLevel > m_effectiveLevel) m_effectiveLevel = parent->m_effectiveLevel;
    for (Log* child = m_firstChild; child; child = child->m_next) {
        child->resolve(this);
        // Comparing only with later siblings tests each pair once. The same name under different
        // parents is allowed, as with the two loggers named "qe".
        for (Log* later = child->m_next; later; later = later->m_next) {
            if (later->m_name == child->m_name) {
                char message[160];
                // The name is cut to 100 characters because the fixed text takes 42, so the
                // longest message is 142 characters plus the terminator and fits in 160 bytes.
                std::snprintf(message, sizeof message, "Log: two loggers named '%.*s' under one parent",
                              child->m_name.length() > 100 ? 100 : child->m_name.length(),
                              child->m_name.data() ? child->m_name.data() : "");
                fatal(message);
            }
        }
    }
}

void Log::setLevel(LogLevel level) {
    m_level = level;
    m_effectiveLevel = level;
    // A pending logger or a root is limited by DEBUG only; a linked one cannot go below its
    // parent's effective level.
    updateGlobalLevelRec(m_linked && m_parent ? m_parent->m_effectiveLevel : DEBUG);
}

void Log::updateGlobalLevelRec(s32 parentLevel) {
    // An unresolved logger keeps its -1, because resolve relies on that mark to initialise it.
    if (m_effectiveLevel != -1 && parentLevel > m_effectiveLevel) m_effectiveLevel = parentLevel;
    for (Log* child = m_firstChild; child; child = child->m_next) child->updateGlobalLevelRec(m_effectiveLevel);
}

// ---- outputs ------------------------------------------------------------------------

void Log::setOutput(int slot, LogOutput* output) {
    if (slot < 0 || slot >= OutputSlots) return;
    LogOutput* old = m_outputs[slot];
    m_outputs[slot] = output;
    // Children follow only where they still hold the old output. If the slot changes from A to B,
    // a child holding C keeps it, and its whole subtree is skipped.
    for (Log* child = m_firstChild; child; child = child->m_next) child->replaceOutputRec(slot, old, output);
}

void Log::replaceOutputRec(int slot, LogOutput* old, LogOutput* replacement) {
    if (m_effectiveLevel == -1 || m_outputs[slot] != old) return;
    m_outputs[slot] = replacement;
    for (Log* child = m_firstChild; child; child = child->m_next) child->replaceOutputRec(slot, old, replacement);
}

void Log::addOutput(LogOutput* output) {
    if (!output) return;
    addOutputRec(output);
}

void Log::addOutputRec(LogOutput* output) {
    m_furtherOutputs.add(output);
    for (Log* child = m_firstChild; child; child = child->m_next)
        if (child->m_effectiveLevel != -1) child->addOutputRec(output);
}

// ---- delivery -------------------------------------------------------------------------

void Log::log_(LogLevel level, PureString text) { deliver(level, text, 0, nullptr); }

void Log::log_(LogLevel level, PureString format, const FormatParameter& a) { deliver(level, format, 1, &a); }

void Log::log_(LogLevel level, PureString format, const FormatParameter& a, const FormatParameter& b) {
    // deliver reads its parameters as one contiguous array, so the separate references are
    // gathered here; the array lives until delivery returns.
    const FormatParameter parameters[] = {a, b};
    deliver(level, format, 2, parameters);
}

void Log::log_(LogLevel level, PureString format, const FormatParameter& a, const FormatParameter& b,
               const FormatParameter& c) {
    const FormatParameter parameters[] = {a, b, c};
    deliver(level, format, 3, parameters);
}

// Formats the text once, then hands the same entry to each output whose minimumLevel permits it.
// The logger's own effective level is not tested here.
void Log::deliver(LogLevel level, PureString format, int count, const FormatParameter* parameters) {
    CompoundCharArray buffer;
    CompoundOutput out(buffer);
    print(out, format, count, parameters);
    DynamicArray<char> joined;
    // The text is a view into this call's local buffers, so an output that keeps it beyond
    // output() must copy it.
    const LogEntry entry{this, level, wholeText(buffer, joined)};

    // The slots are filled in order: the first empty one ends the delivery.
    for (LogOutput* output : m_outputs) {
        if (!output) return;
        if (level >= output->minimumLevel) output->output(entry);
    }
    // Reached only when every slot is filled, since an empty slot returns above.
    for (LogOutput* output : m_furtherOutputs)
        if (level >= output->minimumLevel) output->output(entry);
}

void BufferedStreamLogOutput::output(const LogEntry& entry) {
    // The buffered stream is not safe for concurrent writers.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    BufferedOutput out(*m_stream);
    const ConstString levelName =
        entry.level >= DEBUG && entry.level <= ERROR ? logLevelEqualWidthStrings[entry.level] : ConstString("?");
    const PureString name = entry.log ? entry.log->name() : PureString();
    // A root logger has an empty name, so its lines carry just the level and the text.
    if (name.isEmpty())
        print(out, "%n %n\n", levelName, entry.text);
    else
        print(out, "%n %n: %n\n", levelName, name, entry.text);
    m_stream->flush();
}

// ---- text-file messages ---------------------------------------------------------------

void TextFileMessages::add(ConstString message) {
    CompoundCharArray buffer;
    CompoundOutput out(buffer);
    const PureString name = fileName;
    if (line < 1)
        print(out, "%n: %n\n", name, message);
    else
        print(out, "%n:%n: %n\n", name, line, message);
    DynamicArray<char> joined;
    text += wholeText(buffer, joined);
}

// Resetting line to 0 makes later messages omit the line number until a new one is set.
void TextFileMessages::destroy() {
    fileName.clear();
    text.clear();
    line = 0;
}

} // namespace Qe
