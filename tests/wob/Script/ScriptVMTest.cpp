// The script glue: instances read, write and call what their class record
// registers; the sandbox and the instruction budget hold.
#include "Script/ScriptVM.h"

#include "Script/sqcompat.h"

#include "../GUI/RTISystem/TestClasses.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace RTITest;

namespace {

// Runs a script of its own when a script calls it, as a menu object's
// handler does.
class cTestRunner {
public:
    static tClassRTI<cTestRunner> s_ClassRTI;
    cClassRTIBase* GetClass() const { return &s_ClassRTI; }

    // The empty reference makes the inner script run with the root table as `this`. Its result is
    // kept in a member, because the outer script gets nothing back from this call.
    void RunInner()
    {
        ++m_Runs;
        m_InnerOk = m_Inner.Run(cSQRef());
    }

    // Has to be compiled before an outer script calls RunInner: running an empty cSQScript only
    // returns false.
    cSQScript m_Inner;
    int m_Runs = 0;
    bool m_InnerOk = false;
};

tClassRTI<cTestRunner> cTestRunner::s_ClassRTI("cTestRunner", [](tChildRTIClass& rti) {
    rti.AddProperty(MakeRTIFunction<&cTestRunner::RunInner>("RunInner"));
});

// Each test gets a fresh fixture, so `thing` starts from its defaults, but gSQVM is shared by all
// of them. A test that leaves values on the stack, a lowered memory limit or a global behind
// passes them on to the tests after it.
class ScriptVM : public ::testing::Test {
protected:
    // Runs once, before the first SetUp asks the VM for a reference to an object of a registered
    // class.
    static void SetUpTestSuite() { cClassRTIRegistry::GetInstance().Initialize(); }

    void SetUp() override
    {
        self = gSQVM.CreateObjectRef(cObjectPtr(&thing, &cTestThing::s_ClassRTI));
        ASSERT_FALSE(self.IsNull());
    }

    // Compiles and runs `text` with the thing as `this`.
    bool Run(const char* text)
    {
        cSQScript script;
        // A text that does not compile and a script that fails while running both give false;
        // LastError tells them apart.
        if (!script.Create(text)) return false;
        return script.Run(self);
    }
    std::string LastError() const
    {
        // A std::string must not be built from a null pointer, so a missing message becomes an
        // empty text.
        return std::string(gSQVM.GetLastError().data() ? gSQVM.GetLastError().data() : "",
                           gSQVM.GetLastError().length());
    }

    // Declared before `self`, so it is destroyed after it: the reference points at this object and
    // must not outlive it.
    cTestThing thing;
    cSQRef self;
};

TEST_F(ScriptVM, ScriptsReadAndWriteRegisteredProperties)
{
    thing.m_Size = 41;
    thing.m_Name = "in";
    thing.m_Width = 1.5f;
    // 300.0 is a float to Lua, yet it is accepted for an integer property because it has an exact
    // integer value.
    ASSERT_TRUE(Run("this.Size = this.Size + 1\n"
                    "this.Name = this.Name .. 'out'\n"
                    "this.Width = this.Width * 2\n"
                    "this.Visible = true\n"
                    "this.Short = 300.0\n"
                    "this.Small = -3\n"))
        << LastError();
    EXPECT_EQ(thing.m_Size, 42);
    EXPECT_EQ(thing.m_Name, "inout");
    EXPECT_FLOAT_EQ(thing.m_Width, 3.0f);
    EXPECT_TRUE(thing.m_Visible);
    EXPECT_EQ(thing.m_Short, 300);
    EXPECT_EQ(thing.m_Small, -3);

    thing.m_Big = 1ll << 40;
    // In Lua the shift binds tighter than the comparison. 1 << 40 has no bits in its low 32, so a
    // read cut to 32 bits would give 0 and the test would fail.
    ASSERT_TRUE(Run("this.Size = (this.Big == 1 << 40) and 1 or 0")) << LastError();
    EXPECT_EQ(thing.m_Size, 1);
}

TEST_F(ScriptVM, ScriptsCallRegisteredFunctionsWithEveryArgumentKind)
{
    // The colon passes `this` as the first argument, which puts the instance in slot 1, where the
    // function glue looks for it. The four arguments of Play cover a text, an integer, a float and
    // a boolean.
    ASSERT_TRUE(Run("this:Play('jingle', 3, 12.5, true)\n"
                    "this.Size = this:Add(40, 2)\n"
                    "this.Visible = this:IsWide()\n"
                    "this:Poke()\n"))
        << LastError();
    EXPECT_EQ(thing.m_Played, "jingle");
    EXPECT_FLOAT_EQ(thing.m_Width, 12.5f);
    EXPECT_EQ(thing.m_Size, 42);
    EXPECT_TRUE(thing.m_Visible);
    EXPECT_EQ(thing.m_Calls, 2);
}

TEST_F(ScriptVM, FailingAccessIsAScriptErrorAndTheProgramGoesOn)
{
    // `error` needs to be only a part of the message. In `this.Add(1, 2)` the dot passes no
    // instance, so the number 1 lands in its slot and the call is refused just like one with too
    // few arguments. A text that does not compile never runs and reports through Create.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"this:Add(1)", "bad call of 'Add'"},              // wrong argument count
        {"this.Add(1, 2)", "bad call of 'Add'"},           // no instance in slot 1
        {"local x = this.Nothing", "cannot read 'Nothing'"},
        {"this.Nothing = 1", "cannot write 'Nothing'"},
        {"this.Play = 1", "cannot write 'Play'"},
        {"local x = 1 +", "cSQScript::Create"},           // does not compile
        // Kinds scripts may not use: errors of the script, not of the program.
        {"local x = this.Numbers", "cannot read 'Numbers'"},
        {"local x = this.Names", "cannot read 'Names'"},
        {"this.Numbers = 1", "cannot write 'Numbers'"},
        {"this.Big = 1", "cannot write 'Big'"},
        {"this.BigUnsigned = 1", "cannot write 'BigUnsigned'"},
        {"this.Partner = nil", "cannot write 'Partner'"},
        {"this.Partner = this", "cannot write 'Partner'"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Run(c.text)) << c.text;
        EXPECT_NE(LastError().find(c.error), std::string::npos) << c.text << ": " << LastError();
    }
    // None of the refused scripts reached a function that counts its calls. The Poke after it
    // shows that the VM still runs scripts after a row of errors.
    EXPECT_EQ(thing.m_Calls, 0);
    EXPECT_TRUE(Run("this:Poke()"));
    EXPECT_EQ(thing.m_Calls, 1);
}

TEST_F(ScriptVM, ReadOnlyKindsRefuseWritesWithoutChangingTheValue)
{
    SQVM* vm = gSQVM.GetVM();
    const cObjectPtr object(&thing, &cTestThing::s_ClassRTI);
    thing.m_Big = 7;
    thing.m_BigUnsigned = 8;
    // Calls the write handlers directly, with nothing pushed for them. They answer -1, the error
    // result, whatever a script would have tried to assign, and the two numbers keep their values.
    for (const char* name : {"Big", "BigUnsigned", "Partner", "Numbers"}) {
        cRTIProperty* property = cTestThing::s_ClassRTI.GetProperty(name);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->PopFromSQStack(vm, object), -1) << name;
    }
    EXPECT_EQ(thing.m_Big, 7);
    EXPECT_EQ(thing.m_BigUnsigned, 8u);
}

TEST_F(ScriptVM, HandlersFollowTheOriginalStackConventions)
{
    // A function property is not readable through the get handler, but its
    // closure is what the instance hands out.
    cTestThing other;
    other.m_Size = 5;
    thing.m_Partner = &other;
    // Covers two kinds of read: a function property comes out as a Lua function, and an object
    // property comes out as an instance whose own properties can be read in turn, here the 5 of
    // `other`.
    ASSERT_TRUE(Run("this.Size = (type(this.Play) == 'function' and this.Partner.Size == 5) and 1 or 0"))
        << LastError();
    EXPECT_EQ(thing.m_Size, 1);

    cRTIProperty* add = cTestThing::s_ClassRTI.GetProperty("Add");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->IsFunction());
    SQVM* vm = gSQVM.GetVM();
    // Slot 1 the instance, then one argument too few.
    PushToSQStack(vm, cObjectPtr(&thing, &cTestThing::s_ClassRTI));
    // Add takes two numbers, so the first call returns -1 and leaves the stack as it was. Pushing
    // 2 completes the arguments, and the second call returns 1, the number of results, with 1 + 2
    // = 3 on top.
    PushToSQStack(vm, 1);
    EXPECT_EQ(static_cast<cRTIFunctionProperty*>(add)->CallFromSQStack(vm, cObjectPtr(&thing, &cTestThing::s_ClassRTI)),
              -1);
    PushToSQStack(vm, 2);
    EXPECT_EQ(static_cast<cRTIFunctionProperty*>(add)->CallFromSQStack(vm, cObjectPtr(&thing, &cTestThing::s_ClassRTI)),
              1);
    EXPECT_EQ(PopIntFromSQStack(vm, -1), 3);
    // Despite their names these functions read a slot and leave it in place: slot 1 gives the same
    // instance twice.
    EXPECT_EQ(PopObjectFromSQStack(vm, 1).m_Object, &thing);
    EXPECT_EQ(PopObjectFromSQStack(vm, 1).m_Class, &cTestThing::s_ClassRTI);
    // Wrong kinds and short stacks give the neutral values.
    EXPECT_EQ(PopStringFromSQStack(vm, 2).isNull(), true);
    // Slot 2 holds a number. It is not taken as a boolean, although Lua itself would treat it as
    // true, and slot 99 lies beyond the top of the stack.
    EXPECT_FALSE(PopBoolFromSQStack(vm, 2));
    EXPECT_EQ(PopIntFromSQStack(vm, 99), 0);
    EXPECT_EQ(PopFloatFromSQStack(vm, 99), 0.0f);
    EXPECT_TRUE(PopObjectFromSQStack(vm, 2).IsNull());
    // The loop below then empties the stack, which the next tests share.
    EXPECT_EQ(cClassRTIBase::SQGetProperty(vm), -1);  // slot 2 is no string
    while (sq_gettop(vm) > 0) sq_poptop(vm);
}

TEST_F(ScriptVM, ThisIsTheRootTableWithoutAnObject)
{
    cSQScript set;
    ASSERT_TRUE(set.Create("this.fromScript = 7"));
    // With an empty reference `this` is the root table, so the assignment makes a global. It
    // outlives the run, and the second script finds it by its bare name.
    ASSERT_TRUE(set.Run(cSQRef()));
    cSQScript read;
    ASSERT_TRUE(read.Create("return fromScript == 7"));
    bool result = false;
    EXPECT_TRUE(read.Run(cSQRef(), result));
    EXPECT_TRUE(result);

    cSQScript nothing;
    EXPECT_TRUE(nothing.IsNull());
    EXPECT_FALSE(nothing.Run(self));
    cSQScript noBool;
    ASSERT_TRUE(noBool.Create("return 1"));
    // The form of Run that yields a result demands a real boolean. The number 1 is refused, though
    // Lua counts it as true.
    EXPECT_FALSE(noBool.Run(self, result));
}

TEST_F(ScriptVM, TheSandboxOffersOnlyPlainLibraries)
{
    // An absent library reads as nil, so type() gives the text 'nil' for each of the first eight
    // names. getmetatable(this) gives a boolean because the metatable has a __metatable field,
    // which hides the real table from scripts.
    ASSERT_TRUE(Run("this.Name = table.concat({type(io), type(os), type(package), type(debug), type(require),\n"
                    "  type(load), type(loadfile), type(dofile), type(string.format), type(math.floor),\n"
                    "  type(table.insert), type(getmetatable(this))}, ',')"))
        << LastError();
    EXPECT_EQ(thing.m_Name, "nil,nil,nil,nil,nil,nil,nil,nil,function,function,function,boolean");
    // The same __metatable field makes Lua's setmetatable raise an error, so a script cannot
    // replace the glue behind an instance.
    EXPECT_FALSE(Run("setmetatable(this, {})"));
}

TEST_F(ScriptVM, RunawayScriptsAreStopped)
{
    EXPECT_FALSE(Run("while true do end"));
    EXPECT_NE(LastError().find("instruction budget"), std::string::npos) << LastError();
    // One GiB is a length string.rep accepts, so this failure comes from the memory limit; the 1
    // << 40 in BoundedLibraryEdgeCases is refused earlier, as too large.
    EXPECT_FALSE(Run("local s = string.rep('x', 1 << 30)"));
    EXPECT_NE(LastError().find("memory"), std::string::npos) << LastError();
    // Each run starts with a budget of its own, so a run that used up its budget does not shorten
    // the next.
    EXPECT_TRUE(Run("this:Poke()"));
    EXPECT_EQ(thing.m_Calls, 1);
}

// The library's C functions run outside the instruction count: each one
// whose work is not bounded by its arguments charges that work to the same
// budget, so a run stops within its budget whatever it calls. Counted, not
// timed: the same script stops at the same point every time.
TEST_F(ScriptVM, LibraryWorkCountsAgainstTheBudget)
{
    struct Case {
        const char* name;
        const char* text;
    };
    // The backtracking patterns end in something the text cannot supply or can supply in very many
    // ways, so the matcher tries a huge number of splits within a single call. The loops repeat
    // calls that are each cheap to write but touch up to megabytes. The last two catch the error
    // and go on, so the budget has to stay spent after it is caught, or they would never end.
    const Case cases[] = {
        {"backtracking find", "string.find(string.rep('a', 40), string.rep('a*', 20) .. 'b')"},
        {"backtracking match", "string.match(string.rep('a', 60), string.rep('.-', 12) .. 'x')"},
        {"backtracking gsub", "string.gsub(string.rep('ab', 30), string.rep('%w*', 10) .. '!', '')"},
        {"backtracking gmatch",
         "for w in string.gmatch(string.rep('a', 40), string.rep('a?', 40) .. string.rep('a', 40)) do end"},
        {"balanced matches in a loop", "local s = string.rep('(', 100000) while true do s:find('%b()') end"},
        {"plain find in a loop", "local s = string.rep('a', 1 << 20) while true do s:find('b', 1, true) end"},
        {"large repetitions in a loop", "while true do local s = string.rep('x', 1 << 22) end"},
        {"concatenating large texts", "local s = string.rep('x', 1 << 23) for i = 1, 100 do local t = s .. i end"},
        {"table.move over a huge range", "table.move({}, 1, 1 << 40, 2)"},
        {"table.concat over a huge range",
         "table.concat(setmetatable({}, {__index = function() return 'x' end}), '', 1, 1 << 40)"},
        {"catching the budget error", "while true do pcall(function() while true do end end) end"},
        {"catching it with xpcall",
         "while true do xpcall(function() while true do end end, function(e) return e end) end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Run(c.text));
        // The message matters as much as the failure: the repetition and concatenation cases also
        // use a lot of memory, and have to stop on the budget before they reach the memory limit.
        EXPECT_NE(LastError().find("instruction budget"), std::string::npos) << LastError();
    }
    EXPECT_TRUE(Run("this:Poke()")) << LastError();
    EXPECT_EQ(thing.m_Calls, 1);
}

TEST_F(ScriptVM, BoundedLibraryEdgeCases)
{
    // An empty repetition is made without looping over the count.
    ASSERT_TRUE(Run("this.Size = #string.rep('', 1 << 40) + #string.rep('', 1 << 40, '') + #string.rep('x', 0)"))
        << LastError();
    EXPECT_EQ(thing.m_Size, 0);
    EXPECT_FALSE(Run("local s = string.rep('x', 1 << 40)"));
    // Refused from the length alone, before anything is allocated, hence a message of its own and
    // not the one about memory.
    EXPECT_NE(LastError().find("too large"), std::string::npos) << LastError();
    // Errors caught by the script itself stay catchable.
    ASSERT_TRUE(Run("this.Size = pcall(error, 'x') and 1 or 2")) << LastError();
    // pcall returned false, so the `or` branch gave 2. Ordinary errors can be caught and the
    // script goes on, unlike the budget error.
    EXPECT_EQ(thing.m_Size, 2);
    // A finalizer would run outside any run's budget.
    EXPECT_FALSE(Run("setmetatable({}, {__gc = function() while true do end end})"));
    EXPECT_NE(LastError().find("__gc"), std::string::npos) << LastError();
    // Only metatables with __gc are turned away; one with __index is set as usual and can be read
    // back.
    ASSERT_TRUE(Run("this.Size = getmetatable(setmetatable({}, {__index = {}})) and 3 or 0")) << LastError();
    EXPECT_EQ(thing.m_Size, 3);
}

// The bounded functions keep the standard library's results and messages.
TEST_F(ScriptVM, BoundedLibraryKeepsTheStandardResults)
{
    struct Case {
        const char* expression;
        const char* expected;
    };
    // `expected` lists all results, parted by spaces. '()' captures a position, so find('abc',
    // '()b()') gives start 2, end 2 and the captures 2 and 3. gsub adds its count of replacements
    // at the end. An empty pattern matches once past the last character (start 6 in 'hello', end
    // 5) but not from 10. A start of -2 counts from the end, which is position 4.
    const Case cases[] = {
        {"string.find('hello world', 'o w')", "5 7"},
        {"string.find('hello', 'l+')", "3 4"},
        {"string.find('hello', 'l', -2)", "4 4"},
        {"string.find('hello', 'x')", "nil"},
        {"string.find('hello', '', 10)", "nil"},
        {"string.find('hello', '', 6)", "6 5"},
        {"string.find('a.b', '.', 1, true)", "2 2"},
        {"string.find('a+b', '+', 1, true)", "2 2"},
        {"string.find('abc', '()b()')", "2 2 2 3"},
        {"string.find('key = value', '(%w+)%s*=%s*(%w+)')", "1 11 key value"},
        {"string.match('  trim me  ', '^%s*(.-)%s*$')", "trim me"},
        {"string.match('2024-01-02', '(%d+)-(%d+)-(%d+)')", "2024 01 02"},
        {"string.match('xyyx', '(.)(.)%2%1')", "x y"},
        {"string.match('f(a(b)c)d', '%b()')", "(a(b)c)"},
        {"string.match('THE (quick) fox', '%f[%a]%a+', 5)", "quick"},
        {"string.match('hello', '^(h)(e)')", "h e"},
        {"string.match('hello', '^e')", "nil"},
        {"string.match('x=1', '[%w_]+=[^%s]+')", "x=1"},
        {"string.match('a]b', '[]]')", "]"},
        {"string.match('end$', 'd%$')", "d$"},
        {"string.match('a$b', 'a$b')", "a$b"},
        {"string.match('abc', '.-b')", "ab"},
        {"string.match('aaa', 'a-$')", "aaa"},
        {"string.match('ab', 'a?b')", "ab"},
        {"string.match('b', 'a?b')", "b"},
        {"string.gsub('hello world', 'o', '0')", "hell0 w0rld 2"},
        {"string.gsub('abc', '%w', '%0%0')", "aabbcc 3"},
        {"string.gsub('hello', '', '-')", "-h-e-l-l-o- 6"},
        {"string.gsub('abc', '^a', 'x')", "xbc 1"},
        {"string.gsub('aaa', 'a', 'b', 2)", "bba 2"},
        {"string.gsub('hello world', '(%w+)', '<%1>')", "<hello> <world> 2"},
        {"string.gsub('abc', '()', '%1')", "1a2b3c4 4"},
        {"string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7})", "Ann is 7 2"},
        {"string.gsub('a b', '%w', function(w) return w:upper() end)", "A B 2"},
        {"string.gsub('a b', '%w', function(w) if w == 'a' then return false end return 'x' end)", "a x 2"},
        {"string.gsub('100%', '%%', ' percent')", "100 percent 1"},
        {"select('#', string.gsub('abc', 'x', 'y'))", "2"},
        {"string.rep('ab', 3, ',')", "ab,ab,ab"},
        {"string.rep('ab', 1, ',')", "ab"},
        {"string.rep('', 3, ',')", ",,"},
        {"string.rep('xyz', 5)", "xyzxyzxyzxyzxyz"},
        {"(function() local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do "
         "t[#t + 1] = k .. v end return table.concat(t, ',') end)()",
         "a1,b2"},
        {"(function() local n = 0 for w in string.gmatch('one two  three', '%a+') do n = n + 1 end return n end)()",
         "3"},
        {"(function() local t = {} for a in string.gmatch('abc', '', 2) do t[#t + 1] = 'x' end return #t end)()",
         "3"},
        {"(function() local t = {5, 1, 4} table.sort(t) table.insert(t, 1, 0) table.remove(t) "
         "return table.concat(t, ' ') end)()",
         "0 1 4"},
        {"table.unpack({1, 2, 3})", "1 2 3"},
        {"table.concat(table.move({1, 2, 3}, 1, 3, 2), ',')", "1,1,2,3"},
        {"pcall(string.find, 'a', '%')", "false malformed pattern (ends with '%')"},
        {"pcall(string.find, 'a', '[a')", "false malformed pattern (missing ']')"},
        {"pcall(string.match, 'a', '(a')", "false unfinished capture"},
        {"pcall(string.match, 'a', 'a)')", "false invalid pattern capture"},
        {"pcall(string.match, 'a', '%1')", "false invalid capture index %1"},
        {"pcall(string.gsub, 'a', 'a', '%2')", "false invalid capture index %2"},
        {"pcall(string.gsub, 'a', 'a', '%x')", "false invalid use of '%' in replacement string"},
        {"pcall(string.gsub, 'a', 'a', true)",
         "false bad argument #3 to 'string.gsub' (string/function/table expected, got boolean)"},
        {"pcall(string.match, 'a', string.rep('(', 40))", "false too many captures"},
        {"pcall(string.match, string.rep('a', 300), string.rep('a?', 300))", "false pattern too complex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // table.pack keeps the count in t.n, so nil results are not lost as they could be with #t.
        // tostring comes first because table.concat accepts only strings and numbers.
        const std::string text = std::string("local function show(...) local t = table.pack(...) "
                                             "for i = 1, t.n do t[i] = tostring(t[i]) end "
                                             "return table.concat(t, ' ') end\n"
                                             "this.Name = show(") +
                                 c.expression + ")";
        // Has to be an ASSERT: after a failed run m_Name would still hold the text of the case
        // before.
        ASSERT_TRUE(Run(text.c_str())) << LastError();
        EXPECT_EQ(std::string(thing.m_Name.data(), thing.m_Name.length()), c.expected);
    }
}

TEST_F(ScriptVM, ARunStartedInsideAnotherKeepsTheOuterBudget)
{
    cTestRunner runner;
    ASSERT_TRUE(runner.m_Inner.Create("local x = 1"));
    const cSQRef outer = gSQVM.CreateObjectRef(cObjectPtr(&runner, &cTestRunner::s_ClassRTI));
    ASSERT_FALSE(outer.IsNull());
    cSQScript script;
    // The inner run happens first, then the loop needs more instructions than one budget allows.
    // If the end of the inner run renewed or dropped the outer count, the loop would finish and
    // Run would return true. Its end at 3000000 keeps such a mistake from hanging the test.
    ASSERT_TRUE(script.Create("this:RunInner()\n"
                              "local i = 0\n"
                              "while i < 3000000 do i = i + 1 end\n"));
    EXPECT_FALSE(script.Run(outer));
    EXPECT_NE(LastError().find("instruction budget"), std::string::npos) << LastError();
    EXPECT_EQ(runner.m_Runs, 1);
    // The inner run itself succeeded, so the failure above belongs to the outer script alone.
    EXPECT_TRUE(runner.m_InnerOk);
    EXPECT_TRUE(Run("this:Poke()")) << LastError();
}

// Lua reports a failed allocation by jumping out of the API call that made
// it. Reading a text property copies the text into a Qe::String first, so
// the failure must not jump over that copy (the sanitizer reports the leak
// if it does), and outside a script run it must not end the process.
TEST_F(ScriptVM, RunningOutOfScriptMemoryIsAScriptError)
{
    thing.m_Name = Qe::String(std::string(64 * 1024, 'n').c_str());
    cSQScript read;
    ASSERT_TRUE(read.Create("local name = this.Name"));
    cSQScript collect;
    ASSERT_TRUE(collect.Create("collectgarbage()"));
    // Garbage is collected first, so that GetMemoryUsed counts live data. Otherwise a collection
    // during the read could free enough room for the text and the expected failure would not come.
    ASSERT_TRUE(collect.Run(cSQRef())) << LastError();

    // Room for the run itself, not for the text.
    gSQVM.SetMemoryLimit(gSQVM.GetMemoryUsed() + 2048);
    // The text takes 64 KiB and only 2 KiB are left, so the script starts and then fails while the
    // property is read.
    EXPECT_FALSE(read.Run(self));
    EXPECT_NE(LastError().find("memory"), std::string::npos) << LastError();

    // No room at all: new references and classes come back null.
    gSQVM.SetMemoryLimit(gSQVM.GetMemoryUsed() / 2);
    // A new object, because `thing` got its reference in SetUp and might need no further memory.
    cTestThing other;
    EXPECT_TRUE(gSQVM.CreateObjectRef(cObjectPtr(&other, &cTestThing::s_ClassRTI)).IsNull());
    tClassRTI<cTestRunner> spare("cTestSpare");
    EXPECT_TRUE(gSQVM.CreateClass(&spare, nullptr, nullptr, nullptr).IsNull());
    cSQRef kept;
    PushToSQStack(gSQVM.GetVM(), "a text that needs a new string");
    // The failed push still takes up a slot, which Set reads as null and sq_poptop then has to
    // remove.
    kept.Set(gSQVM.GetVM(), -1);
    EXPECT_TRUE(kept.IsNull());
    sq_poptop(gSQVM.GetVM());

    // The limit belongs to the shared VM and has to be restored. Use only EXPECT while it is
    // lowered: a failing ASSERT would leave the test early and starve those that follow.
    gSQVM.SetMemoryLimit(cSQVM::DefaultMemoryLimit);
    // The same compiled script that failed above now succeeds, so running out of memory damaged
    // neither it nor `self`.
    EXPECT_TRUE(read.Run(self)) << LastError();
    EXPECT_TRUE(Run("this:Poke()")) << LastError();
    EXPECT_EQ(thing.m_Calls, 1);
}

TEST_F(ScriptVM, ReferencesShareTheirObject)
{
    cSQRef copy = self;
    EXPECT_FALSE(copy.IsNull());
    // Release gives up only this handle. The copy holds a reference of its own and keeps the
    // object in the VM.
    self.Release();
    EXPECT_TRUE(self.IsNull());
    EXPECT_FALSE(copy.IsNull());
    // An empty object pointer gives an empty reference, so callers have to test IsNull before they
    // rely on one.
    cSQRef object = gSQVM.CreateObjectRef(cObjectPtr());
    EXPECT_TRUE(object.IsNull());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
