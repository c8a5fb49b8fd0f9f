// The sandbox's bounded library functions (see ScriptLibrary.h).
//
// The pattern functions follow the standard library's semantics exactly
// (the same pattern language, captures, anchors, position captures, %b, %f,
// back references and the same messages); the matcher is the standard
// recursive backtracking one with a step count added.
#include "Script/ScriptLibrary.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string.h>  // memmem

namespace {

using ScriptBudget::Charge;

// ---- pattern matching -------------------------------------------------------------

constexpr int kMaxCaptures = 32;  // as the standard library
// Limit on nested match calls, which bounds the C stack. Plain single characters loop inside one
// call, so a long literal pattern costs no depth, while captures and repetitions recurse.
constexpr int kMaxMatchDepth = 200;
constexpr char kEscape = '%';
constexpr const char* kSpecials = "^$*+?.([%-";
// These two stand in the len field in place of a length. They are negative so that no real capture
// length, which is 0 or more, can be mistaken for them.
constexpr ptrdiff_t kCapUnfinished = -1;
constexpr ptrdiff_t kCapPosition = -2;
// Steps are handed to the budget in batches.
constexpr long long kStepBatch = 256;

// State of one matching attempt plus the work not yet charged. level counts the captures opened so
// far, closed or not, and matchDepth is the nesting still allowed. Keep it plain data: a Lua error
// unwinds with longjmp and would skip destructors.
struct MatchState {
    const char* srcInit;
    const char* srcEnd;
    const char* patternEnd;
    lua_State* L;
    int matchDepth;
    int level;
    long long steps;
    struct {
        const char* init;
        ptrdiff_t len;
    } capture[kMaxCaptures];
};

// Counts work locally and calls Charge once 256 units have gathered. Charge can raise the budget
// error, so any function that steps may not return to its caller.
void step(MatchState* ms, long long n = 1)
{
    ms->steps += n;
    if (ms->steps >= kStepBatch) {
        const long long done = ms->steps;
        // Cleared before the call because Charge may leave by a Lua error; a gmatch state survives
        // that and must not hand in the same steps twice.
        ms->steps = 0;
        Charge(ms->L, done);
    }
}

// Charges the remainder below one batch. Without it, many short matches of fewer than 256 steps
// each would cost the script nothing.
void flushSteps(MatchState* ms)
{
    const long long done = ms->steps;
    ms->steps = 0;
    Charge(ms->L, done);
}

const char* match(MatchState* ms, const char* s, const char* p);

// Turns the digit of a back reference into a 0-based capture index: '1' gives 0. '0' gives -1 and
// is refused, as is a reference to a capture that is still open, such as %1 inside the first
// parentheses.
int checkCapture(MatchState* ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
        return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
    return l;
}

// Searches from the newest capture down, so a ')' closes the innermost one still open. In "((a)b)"
// the first ')' finds index 1, and the second finds index 0 because 1 already has a length.
int captureToClose(MatchState* ms)
{
    int level = ms->level;
    for (level--; level >= 0; level--)
        if (ms->capture[level].len == kCapUnfinished) return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the address just past one single-character item (x, %x or a [set]), which is where match
// looks for a suffix such as '*'. It also validates the item, so the matching functions can walk a
// set without checking its end again.
const char* classEnd(MatchState* ms, const char* p)
{
    switch (*p++) {
    case kEscape:
        if (p == ms->patternEnd) luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^') p++;
        // The body runs before the test for ']', so a ']' directly after '[' or '[^' belongs to
        // the set: "[]a]" holds ']' and 'a'. At the pattern's end the next turn raises the error.
        do {  // look for a ']'
            if (p == ms->patternEnd) luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == kEscape && p < ms->patternEnd) p++;  // skip escapes (e.g. '%]')
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

// Tests the character c, given as an unsigned char value, against the letter after '%'. An
// upper-case letter negates the class, so %D is any non-digit. A character that names no class
// stands for itself, which is how "%." matches a dot.
bool matchClass(int c, int cl)
{
    bool res;
    switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'g': res = std::isgraph(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    default: return cl == c;
    }
    if (std::isupper(cl)) res = !res;
    return res;
}

// Here p is at the '[' and ec at the closing ']'. The first member that fits decides the answer;
// sig turns it round for a set that starts with '^'. Each member is one step, since a long set is
// scanned again for each character.
bool matchBracketClass(MatchState* ms, int c, const char* p, const char* ec)
{
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;  // skip the '^'
    }
    while (++p < ec) {
        step(ms);
        if (*p == kEscape) {
            p++;
            if (matchClass(c, static_cast<unsigned char>(*p))) return sig;
        } else if (*(p + 1) == '-' && (p + 2 < ec)) {
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) return sig;
        } else if (static_cast<unsigned char>(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

// Tests one source character against the item p..ep. At the end of the source it returns false,
// which is also what ends the counting loop in maxExpand.
bool singleMatch(MatchState* ms, const char* s, const char* p, const char* ep)
{
    step(ms);
    if (s >= ms->srcEnd) return false;
    const int c = static_cast<unsigned char>(*s);
    switch (*p) {
    case '.': return true;
    case kEscape: return matchClass(c, static_cast<unsigned char>(*(p + 1)));
    case '[': return matchBracketClass(ms, c, p, ep - 1);
    default: return static_cast<unsigned char>(*p) == c;
    }
}

// Matches from an opening to its closing character, with p at the two arguments of %b. For "%b()"
// on "(a(b))" the count goes 1, 2, 1, 0 and the result is the address after the last ')'.
const char* matchBalance(MatchState* ms, const char* s, const char* p)
{
    if (p >= ms->patternEnd - 1) luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (*s != *p) return nullptr;
    const int b = *p;
    const int e = *(p + 1);
    int cont = 1;
    while (++s < ms->srcEnd) {
        step(ms);
        // The closing character is tested first, so when both arguments are the same character the
        // second occurrence closes the match instead of nesting deeper.
        if (*s == e) {
            if (--cont == 0) return s + 1;
        } else if (*s == b) {
            cont++;
        }
    }
    return nullptr;
}

// Greedy repetition: counts how many characters fit, then tries the rest of the pattern after each
// count, downwards. For "a*ab" on "aaab" the count is 3; the rest fails there and succeeds after
// 2.
const char* maxExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    ptrdiff_t i = 0;
    while (singleMatch(ms, s + i, p, ep)) i++;
    // Tries with the longest repetition first, then shorter ones.
    while (i >= 0) {
        const char* res = match(ms, s + i, ep + 1);
        if (res) return res;
        i--;
    }
    return nullptr;
}

// Shortest repetition first: the rest of the pattern is tried before one more character is taken,
// and it fails when the next character does not fit the item.
const char* minExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    for (;;) {
        const char* res = match(ms, s, ep + 1);
        if (res) return res;
        if (singleMatch(ms, s, p, ep))
            s++;
        else
            return nullptr;
    }
}

// Opens a capture and matches the rest of the pattern inside this call, so a failure comes back
// here and the capture can be dropped before another alternative is tried. For "()" the capture is
// complete at once, as what marks it as a position.
const char* startCapture(MatchState* ms, const char* s, const char* p, ptrdiff_t what)
{
    if (ms->level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
    ms->capture[ms->level].init = s;
    ms->capture[ms->level].len = what;
    ms->level++;
    const char* res = match(ms, s, p);
    if (!res) ms->level--;  // undo the capture
    return res;
}

const char* endCapture(MatchState* ms, const char* s, const char* p)
{
    const int l = captureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;  // close the capture
    const char* res = match(ms, s, p);
    if (!res) ms->capture[l].len = kCapUnfinished;  // undo the close
    return res;
}

// Matches the text of an earlier capture again at s. The comparison is charged by its length,
// because memcmp does that work in a single call. The remaining length is checked first so memcmp
// stays inside the source.
const char* matchCapture(MatchState* ms, const char* s, int l)
{
    l = checkCapture(ms, l);
    const size_t len = static_cast<size_t>(ms->capture[l].len);
    step(ms, static_cast<long long>(len));
    if (static_cast<size_t>(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0) return s + len;
    return nullptr;
}

// Matches the pattern from p at s and returns the end of the match, or null. Items that need no
// backtracking continue the loop; the others hand the rest of the pattern to a nested call, whose
// result is then final for this one. Errors leave by longjmp, without restoring matchDepth.
const char* match(MatchState* ms, const char* s, const char* p)
{
    if (ms->matchDepth-- == 0) luaL_error(ms->L, "pattern too complex");
    for (;;) {
        step(ms);
        if (p == ms->patternEnd) break;  // end of pattern
        bool defaultCase = false;
        switch (*p) {
        case '(':
            if (*(p + 1) == ')')
                s = startCapture(ms, s, p + 2, kCapPosition);
            else
                s = startCapture(ms, s, p + 1, kCapUnfinished);
            break;
        case ')':
            s = endCapture(ms, s, p + 1);
            break;
        case '$':
            if ((p + 1) != ms->patternEnd) {  // not the last character: an ordinary one
                defaultCase = true;
                break;
            }
            s = (s == ms->srcEnd) ? s : nullptr;
            break;
        case kEscape:
            switch (*(p + 1)) {
            case 'b':
                s = matchBalance(ms, s, p + 2);
                if (s) {
                    p += 4;
                    continue;
                }
                break;
            case 'f': {
                p += 2;
                if (*p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                const char* ep = classEnd(ms, p);
                // The frontier %f[set] matches between a character outside the set and one inside
                // it, consuming nothing. The start of the source counts as '\0', and at its end *s
                // reads the terminating zero of the Lua string, so "%f[%W]" can match after a
                // final letter.
                const char previous = (s == ms->srcInit) ? '\0' : *(s - 1);
                if (!matchBracketClass(ms, static_cast<unsigned char>(previous), p, ep - 1) &&
                    matchBracketClass(ms, static_cast<unsigned char>(*s), p, ep - 1)) {
                    p = ep;
                    continue;
                }
                s = nullptr;
                break;
            }
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                s = matchCapture(ms, s, static_cast<unsigned char>(*(p + 1)));
                if (s) {
                    p += 2;
                    continue;
                }
                break;
            default:
                defaultCase = true;
                break;
            }
            break;
        default:
            defaultCase = true;
            break;
        }
        if (defaultCase) {
            const char* ep = classEnd(ms, p);  // points to the optional suffix
            if (!singleMatch(ms, s, p, ep)) {
                // The item does not fit here, but these suffixes allow zero repetitions, so
                // matching goes on behind the suffix. '+' is missing since it needs at least one.
                if (*ep == '*' || *ep == '?' || *ep == '-') {  // accept empty
                    p = ep + 1;
                    continue;
                }
                s = nullptr;
            } else {
                switch (*ep) {
                case '?': {
                    // Taking the character is tried first, in a nested call because the rest may
                    // fail; only then is the item skipped.
                    const char* res = match(ms, s + 1, ep + 1);
                    if (res) {
                        s = res;
                    } else {
                        p = ep + 1;
                        continue;
                    }
                    break;
                }
                // '+' is one character, already tested above, followed by the work of '*'; hence
                // the start at s + 1.
                case '+': s = maxExpand(ms, s + 1, p, ep); break;
                case '*': s = maxExpand(ms, s, p, ep); break;
                case '-': s = minExpand(ms, s, p, ep); break;
                default:
                    s++;
                    p = ep;
                    continue;
                }
            }
        }
        break;
    }
    ms->matchDepth++;
    return s;
}

void prepareState(MatchState* ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp)
{
    ms->L = L;
    ms->matchDepth = kMaxMatchDepth;
    ms->srcInit = s;
    ms->srcEnd = s + ls;
    ms->patternEnd = p + lp;
    ms->steps = 0;
    ms->level = 0;
}

// Prepares the next attempt at another start position. The step count is kept on purpose, so the
// work of failed attempts adds up until it is charged.
void resetState(MatchState* ms)
{
    ms->level = 0;
    ms->matchDepth = kMaxMatchDepth;
}

// Pushes capture i (or the whole match when there are none).
size_t getOneCapture(MatchState* ms, int i, const char* s, const char* e, const char** cap)
{
    // With no captures, index 0 means the whole match, so "%1" in a replacement works for a
    // pattern without parentheses. Any other missing index is an error.
    if (i >= ms->level) {
        if (i != 0) luaL_error(ms->L, "invalid capture index %%%d", i + 1);
        *cap = s;
        return static_cast<size_t>(e - s);
    }
    const ptrdiff_t capl = ms->capture[i].len;
    *cap = ms->capture[i].init;
    if (capl == kCapUnfinished) luaL_error(ms->L, "unfinished capture");
    else if (capl == kCapPosition) lua_pushinteger(ms->L, (ms->capture[i].init - ms->srcInit) + 1);
    // For a position capture the number is already on the Lua stack and the result is kCapPosition
    // cast to size_t. Callers cast it back to ptrdiff_t and must then not use the text pointer.
    return static_cast<size_t>(capl);
}

void pushOneCapture(MatchState* ms, int i, const char* s, const char* e)
{
    const char* cap;
    const ptrdiff_t l = static_cast<ptrdiff_t>(getOneCapture(ms, i, s, e, &cap));
    if (l != kCapPosition) lua_pushlstring(ms->L, cap, static_cast<size_t>(l));
    // otherwise the position is already pushed
}

// Pushes the captures and returns their number. A null s suppresses the whole match as a
// substitute, which find needs: it has already pushed the two positions.
int pushCaptures(MatchState* ms, const char* s, const char* e)
{
    const int levels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, levels, "too many captures");
    for (int i = 0; i < levels; i++) pushOneCapture(ms, i, s, e);
    return levels;
}

// No special characters: a plain search will do.
bool noSpecials(const char* p, size_t l)
{
    size_t upto = 0;
    do {
        if (std::strpbrk(p + upto, kSpecials)) return false;
        upto += std::strlen(p + upto) + 1;  // may have more after a zero
    } while (upto <= l);
    return true;
}

// A negative position counts from the end; 0 and positions before the
// start are 1.
size_t startPosition(lua_Integer pos, size_t len)
{
    if (pos > 0) return static_cast<size_t>(pos);
    if (pos == 0) return 1;
    if (pos < -static_cast<lua_Integer>(len)) return 1;
    // The unsigned addition wraps to the right value: position -3 in a text of 5 gives 5 - 3 + 1 =
    // 3.
    return len + static_cast<size_t>(pos) + 1;
}

// Shared body of find and match. A start just after the last character is allowed, since an empty
// match can be found there; one further on fails at once.
int findAux(lua_State* L, bool find)
{
    size_t ls, lp;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const size_t init = startPosition(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init > ls) {  // the start is after the end
        luaL_pushfail(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || noSpecials(p, lp))) {
        // glibc's memmem is linear in both lengths; charge what it reads.
        Charge(L, static_cast<long long>((ls - init + lp) / ScriptBudget::kBytesPerUnit) + 1);
        // An empty pattern is found at the start itself: searching "hello" for "" from 3 returns 3
        // and 2, an end one before the start.
        const void* found = lp == 0 ? s + init : ::memmem(s + init, ls - init, p, lp);
        if (found) {
            const char* at = static_cast<const char*>(found);
            lua_pushinteger(L, (at - s) + 1);
            lua_pushinteger(L, static_cast<lua_Integer>((at - s) + lp));
            return 2;
        }
    } else {
        MatchState ms;
        const char* s1 = s + init;
        const bool anchor = (*p == '^');
        if (anchor) {
            p++;
            lp--;
        }
        prepareState(&ms, L, s, ls, p, lp);
        // Tries each start position in turn, the end of the source included, so a pattern that can
        // be empty may still match there. An anchored pattern gets one attempt.
        do {
            resetState(&ms);
            const char* e = match(&ms, s1, p);
            if (e) {
                flushSteps(&ms);
                if (find) {
                    lua_pushinteger(L, (s1 - s) + 1);
                    // The end is exclusive and 0-based, which equals the inclusive 1-based
                    // position. "l+" in "hello" starts at offset 2 and ends at 4, giving 3 and 4.
                    lua_pushinteger(L, e - s);
                    return pushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return pushCaptures(&ms, s1, e);
            }
        } while (s1++ < ms.srcEnd && !anchor);
        flushSteps(&ms);
    }
    luaL_pushfail(L);
    return 1;
}

int strFind(lua_State* L) { return findAux(L, true); }
int strMatch(lua_State* L) { return findAux(L, false); }

// Lives in a userdata between the iterator's calls. Its pointers lead into the two strings, which
// stay valid because the closure holds both as upvalues.
struct GMatchState {
    const char* src;
    const char* p;
    const char* lastMatch;
    MatchState ms;
};

int gmatchAux(lua_State* L)
{
    GMatchState* gm = static_cast<GMatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
    // The iterator may be called on another Lua thread than the one that made it, so errors and
    // pushes must go to the current state.
    gm->ms.L = L;
    for (const char* src = gm->src; src <= gm->ms.srcEnd; src++) {
        resetState(&gm->ms);
        const char* e = match(&gm->ms, src, gm->p);
        // An empty match right where the previous match ended is refused. "%a*" on "abc" yields
        // "abc" once; the empty match at the end has the same end address and is skipped.
        if (e && e != gm->lastMatch) {
            gm->src = gm->lastMatch = e;
            flushSteps(&gm->ms);
            return pushCaptures(&gm->ms, src, e);
        }
    }
    flushSteps(&gm->ms);
    return 0;  // not found
}

int strGmatch(lua_State* L)
{
    size_t ls, lp;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    size_t init = startPosition(luaL_optinteger(L, 3, 1), ls) - 1;
    lua_settop(L, 2);  // keep the strings on the closure
    GMatchState* gm = static_cast<GMatchState*>(lua_newuserdatauv(L, sizeof(GMatchState), 0));
    // Puts src past srcEnd, so the loop in gmatchAux does not run and the iterator ends at its
    // first call.
    if (init > ls) init = ls + 1;  // start after the end: no match
    prepareState(&gm->ms, L, s, ls, p, lp);
    gm->src = s + init;
    gm->p = p;
    gm->lastMatch = nullptr;
    lua_pushcclosure(L, gmatchAux, 3);
    return 1;
}

// Copies the replacement text into the buffer, expanding %0 to the match, %1 to %9 to captures and
// %% to a percent sign. Anything else after '%' is an error.
void addText(MatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
    size_t l;
    lua_State* L = ms->L;
    const char* news = lua_tolstring(L, 3, &l);
    const char* p;
    while ((p = static_cast<const char*>(std::memchr(news, kEscape, l))) != nullptr) {
        luaL_addlstring(b, news, static_cast<size_t>(p - news));
        p++;  // skip the escape
        if (*p == kEscape) {
            luaL_addchar(b, *p);
        } else if (*p == '0') {
            luaL_addlstring(b, s, static_cast<size_t>(e - s));
        } else if (std::isdigit(static_cast<unsigned char>(*p))) {
            const char* cap;
            const ptrdiff_t resl = static_cast<ptrdiff_t>(getOneCapture(ms, *p - '1', s, e, &cap));
            if (resl == kCapPosition)
                luaL_addvalue(b);  // the position is on the stack
            else
                luaL_addlstring(b, cap, static_cast<size_t>(resl));
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", kEscape);
        }
        l -= static_cast<size_t>(p + 1 - news);
        news = p + 1;
    }
    luaL_addlstring(b, news, l);
}

// Adds the replacement of one match; false when the match is kept as is.
bool addValue(MatchState* ms, luaL_Buffer* b, const char* s, const char* e, int tr)
{
    lua_State* L = ms->L;
    switch (tr) {
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int n = pushCaptures(ms, s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        pushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    default:
        addText(ms, b, s, e);
        return true;
    }
    if (!lua_toboolean(L, -1)) {  // nil or false: keep the original text
        // The value must go before text is added: a luaL_Buffer may keep its storage on the Lua
        // stack and expects the stack as it left it.
        lua_pop(L, 1);
        luaL_addlstring(b, s, static_cast<size_t>(e - s));
        return false;
    }
    if (!lua_isstring(L, -1)) return luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1)) != 0;
    luaL_addvalue(b);
    return true;
}

int strGsub(lua_State* L)
{
    size_t srcl, lp;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    const char* lastMatch = nullptr;
    const int tr = lua_type(L, 3);
    // The default limit is one match per position plus one at the end. "x*" replaced by "-" in
    // "abc" reaches it with 4 matches and gives "-a-b-c-".
    const lua_Integer maxS = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
    const bool anchor = (*p == '^');
    lua_Integer n = 0;
    bool changed = false;
    MatchState ms;
    luaL_Buffer b;
    luaL_argexpected(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                     "string/function/table");
    luaL_buffinit(L, &b);
    if (anchor) {
        p++;
        lp--;
    }
    prepareState(&ms, L, src, srcl, p, lp);
    while (n < maxS) {
        resetState(&ms);
        const char* e = match(&ms, src, p);
        // After a match the scan resumes at its end. An empty match at that same place is refused
        // and one character is copied instead, so each turn makes progress or leaves the loop.
        if (e && e != lastMatch) {
            n++;
            flushSteps(&ms);  // the replacement may run script code
            changed = addValue(&ms, &b, src, e, tr) || changed;
            src = lastMatch = e;
        } else if (src < ms.srcEnd) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchor) break;
    }
    flushSteps(&ms);
    if (!changed) {
        lua_pushvalue(L, 1);  // nothing replaced: the original string
    } else {
        // Appends what the loop did not reach, when the limit or the anchor stopped it early.
        luaL_addlstring(&b, src, static_cast<size_t>(ms.srcEnd - src));
        luaL_pushresult(&b);
    }
    lua_pushinteger(L, n);
    return 2;
}

// ---- string.rep ----------------------------------------------------------------

int strRep(lua_State* L)
{
    size_t l, lsep;
    const char* s = luaL_checklstring(L, 1, &l);
    const lua_Integer n = luaL_checkinteger(L, 2);
    const char* sep = luaL_optlstring(L, 3, "", &lsep);
    // An empty result is made without looping over the count.
    if (n <= 0 || (l == 0 && (lsep == 0 || n == 1))) {
        lua_pushliteral(L, "");
        return 1;
    }
    constexpr size_t kMax = 0x7FFFFFFF;
    const size_t unit = l + lsep;
    // Dividing first keeps the product below from overflowing. The limit of 0x7FFFFFFF bytes
    // counts one separator per repetition, including the last one that is then taken off.
    if (unit > kMax || static_cast<size_t>(n) > kMax / unit) return luaL_error(L, "resulting string too large");
    const size_t total = static_cast<size_t>(n) * unit - lsep;
    luaL_Buffer b;
    char* p = luaL_buffinitsize(L, &b, total);  // past the memory cap: a script error
    // The first repetition, then doubling copies of what is written.
    size_t done = l < total ? l : total;
    std::memcpy(p, s, done);
    if (done < total) {
        const size_t more = lsep < total - done ? lsep : total - done;
        std::memcpy(p + done, sep, more);
        done += more;
    }
    // What is written is a whole number of units until the final copy, so copying from the front
    // continues the pattern. For "ab", 3 and "," the total is 8, and done goes 2, 3, 6, 8.
    while (done < total) {
        const size_t more = done < total - done ? done : total - done;
        std::memcpy(p + done, p, more);
        done += more;
    }
    luaL_pushresultsize(&b, total);
    // The allocator charged the bytes; stop here when that spent the budget.
    Charge(L, 1);
    return 1;
}

// ---- table functions and the base library ---------------------------------------------

// The integer at the index, or `otherwise` when it is none or no integer.
lua_Integer integerAt(lua_State* L, int index, lua_Integer otherwise)
{
    int isInteger = 0;
    // Floats with an integral value and numeric strings convert too, as they do in the library's
    // own argument checks. Bad arguments get the default here, and the original function reports
    // them.
    const lua_Integer value = lua_tointegerx(L, index, &isInteger);
    return isInteger ? value : otherwise;
}

// Elements from..to, saturated.
long long span(lua_Integer from, lua_Integer to)
{
    if (to < from) return 0;
    // Subtracts as unsigned because the distance between two signed extremes does not fit a signed
    // integer. 1..3 gives 2 + 1 = 3.
    const unsigned long long n = static_cast<unsigned long long>(to) - static_cast<unsigned long long>(from);
    return n >= 0x7FFFFFFFFFFFFFFFull ? 0x7FFFFFFFFFFFFFFFll : static_cast<long long>(n) + 1;
}

// The length the table functions will use (the __len metamethod counts).
lua_Integer lengthOf(lua_State* L, int index)
{
    // A value that is no table and has no metatable counts as 0, leaving the argument error to the
    // original function. For other non-tables the test has pushed the metatable, which the next
    // line removes.
    if (lua_type(L, index) != LUA_TTABLE && !lua_getmetatable(L, index)) return 0;
    if (lua_type(L, index) != LUA_TTABLE) lua_pop(L, 1);
    lua_len(L, index);
    const lua_Integer n = integerAt(L, -1, 0);
    lua_pop(L, 1);
    return n;
}

// Calls the original function (upvalue 1) with the same arguments.
int callOriginal(lua_State* L)
{
    const int nargs = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, nargs, LUA_MULTRET);
    // The function and its arguments have been replaced by the results, so the stack height is the
    // number of results.
    return lua_gettop(L);
}

int tableMove(lua_State* L)
{
    // Charged before the call, so a spent budget stops the script before the elements are moved.
    // The defaults 1 and 0 make an empty range.
    Charge(L, span(integerAt(L, 2, 1), integerAt(L, 3, 0)));
    return callOriginal(L);
}

int tableInsertRemove(lua_State* L)
{
    // Charges the whole length, the most elements a shift can move, whatever the position given.
    const lua_Integer n = lengthOf(L, 1);
    Charge(L, n > 0 ? n : 0);
    return callOriginal(L);
}

int tableSort(lua_State* L)
{
    const lua_Integer n = lengthOf(L, 1);
    long long levels = 1;
    // Estimates n log n: 8 elements halve three times, so levels is 4 and the charge 32.
    for (lua_Integer k = n; k > 1; k >>= 1) ++levels;
    Charge(L, n > 0 ? n * levels : 0);
    return callOriginal(L);
}

int tableConcat(lua_State* L)
{
    const lua_Integer last = lua_isnoneornil(L, 4) ? lengthOf(L, 1) : integerAt(L, 4, 0);
    Charge(L, span(integerAt(L, 3, 1), last));
    return callOriginal(L);
}

int tableUnpack(lua_State* L)
{
    const lua_Integer last = lua_isnoneornil(L, 3) ? lengthOf(L, 1) : integerAt(L, 3, 0);
    Charge(L, span(integerAt(L, 2, 1), last));
    return callOriginal(L);
}

// pcall and xpcall: a script may catch its own errors, but not the one that
// stops it for spending its budget.
int protectedCall(lua_State* L)
{
    const int results = callOriginal(L);
    // Slot 1 now holds the status of the call. A charge of 0 adds no work but raises the budget
    // error again if the budget is spent, so the error passes through each nested pcall as well.
    if (!lua_toboolean(L, 1)) Charge(L, 0);
    return results;
}

// A finalizer runs when the collector decides, possibly outside any script
// run and its budget (at the latest when the VM closes): scripts get none.
int setMetatable(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        // Read raw, so no metamethod runs, and any value but nil is refused. Checking here is
        // enough, because Lua marks an object for finalization only if the field is present when
        // the metatable is set.
        const bool finalizer = lua_rawget(L, 2) != LUA_TNIL;
        lua_pop(L, 1);
        if (finalizer) return luaL_error(L, "finalizers (__gc) are not available to scripts");
    }
    return callOriginal(L);
}

// Replaces library.name by `bounded`, which finds the original as upvalue 1.
void wrap(lua_State* L, const char* library, const char* name, lua_CFunction bounded)
{
    if (library)
        lua_getglobal(L, library);
    else
        lua_pushglobaltable(L);
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, bounded, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// Changes the library table in place, so method calls on strings such as s:find(p), which look
// names up in that table, get the new function too.
void replace(lua_State* L, const char* library, const char* name, lua_CFunction bounded)
{
    lua_getglobal(L, library);
    lua_pushcfunction(L, bounded);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

} // namespace

// The cost of a pattern or a repetition shows only while it runs, so those functions are
// reimplemented. The table functions' cost follows from their arguments, so they charge first and
// then call the original.
void OpenBoundedLibraries(lua_State* L)
{
    replace(L, LUA_STRLIBNAME, "find", &strFind);
    replace(L, LUA_STRLIBNAME, "match", &strMatch);
    replace(L, LUA_STRLIBNAME, "gmatch", &strGmatch);
    replace(L, LUA_STRLIBNAME, "gsub", &strGsub);
    replace(L, LUA_STRLIBNAME, "rep", &strRep);
    wrap(L, LUA_TABLIBNAME, "move", &tableMove);
    wrap(L, LUA_TABLIBNAME, "insert", &tableInsertRemove);
    wrap(L, LUA_TABLIBNAME, "remove", &tableInsertRemove);
    wrap(L, LUA_TABLIBNAME, "sort", &tableSort);
    wrap(L, LUA_TABLIBNAME, "concat", &tableConcat);
    wrap(L, LUA_TABLIBNAME, "unpack", &tableUnpack);
    wrap(L, nullptr, "pcall", &protectedCall);
    wrap(L, nullptr, "xpcall", &protectedCall);
    wrap(L, nullptr, "setmetatable", &setMetatable);
}
