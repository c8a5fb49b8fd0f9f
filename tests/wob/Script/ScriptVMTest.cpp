// The script glue: instances read, write and call what their class record
// registers; the sandbox and the instruction budget hold.
#include "Script/ScriptVM.h"

#include "Script/sqcompat.h"

#include "../GUI/RTISystem/TestClasses.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <string>

using namespace RTITest;

namespace {

// Runs a script of its own when a script calls it, as a menu object's
// handler does.
class cTestRunner {
public:
    static tClassRTI<cTestRunner> s_ClassRTI;
    cClassRTIBase* GetClass() const { return &s_ClassRTI; }

    void RunInner()
    {
        ++m_Runs;
        m_InnerOk = m_Inner.Run(cSQRef());
    }

    cSQScript m_Inner;
    int m_Runs = 0;
    bool m_InnerOk = false;
};

tClassRTI<cTestRunner> cTestRunner::s_ClassRTI("cTestRunner", [](tChildRTIClass& rti) {
    rti.AddProperty(MakeRTIFunction<&cTestRunner::RunInner>("RunInner"));
});

class ScriptVM : public ::testing::Test {
protected:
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
        if (!script.Create(text)) return false;
        return script.Run(self);
    }
    std::string LastError() const
    {
        return std::string(gSQVM.GetLastError().data() ? gSQVM.GetLastError().data() : "",
                           gSQVM.GetLastError().length());
    }

    cTestThing thing;
    cSQRef self;
};

TEST_F(ScriptVM, ScriptsReadAndWriteRegisteredProperties)
{
    thing.m_Size = 41;
    thing.m_Name = "in";
    thing.m_Width = 1.5f;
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
    ASSERT_TRUE(Run("this.Size = (this.Big == 1 << 40) and 1 or 0")) << LastError();
    EXPECT_EQ(thing.m_Size, 1);
}

TEST_F(ScriptVM, ScriptsCallRegisteredFunctionsWithEveryArgumentKind)
{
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
    ASSERT_TRUE(Run("this.Size = (type(this.Play) == 'function' and this.Partner.Size == 5) and 1 or 0"))
        << LastError();
    EXPECT_EQ(thing.m_Size, 1);

    cRTIProperty* add = cTestThing::s_ClassRTI.GetProperty("Add");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->IsFunction());
    SQVM* vm = gSQVM.GetVM();
    // Slot 1 the instance, then one argument too few.
    PushToSQStack(vm, cObjectPtr(&thing, &cTestThing::s_ClassRTI));
    PushToSQStack(vm, 1);
    EXPECT_EQ(static_cast<cRTIFunctionProperty*>(add)->CallFromSQStack(vm, cObjectPtr(&thing, &cTestThing::s_ClassRTI)),
              -1);
    PushToSQStack(vm, 2);
    EXPECT_EQ(static_cast<cRTIFunctionProperty*>(add)->CallFromSQStack(vm, cObjectPtr(&thing, &cTestThing::s_ClassRTI)),
              1);
    EXPECT_EQ(PopIntFromSQStack(vm, -1), 3);
    EXPECT_EQ(PopObjectFromSQStack(vm, 1).m_Object, &thing);
    EXPECT_EQ(PopObjectFromSQStack(vm, 1).m_Class, &cTestThing::s_ClassRTI);
    // Wrong kinds and short stacks give the neutral values.
    EXPECT_EQ(PopStringFromSQStack(vm, 2).isNull(), true);
    EXPECT_FALSE(PopBoolFromSQStack(vm, 2));
    EXPECT_EQ(PopIntFromSQStack(vm, 99), 0);
    EXPECT_EQ(PopFloatFromSQStack(vm, 99), 0.0f);
    EXPECT_TRUE(PopObjectFromSQStack(vm, 2).IsNull());
    EXPECT_EQ(cClassRTIBase::SQGetProperty(vm), -1);  // slot 2 is no string
    while (sq_gettop(vm) > 0) sq_poptop(vm);
}

TEST_F(ScriptVM, ThisIsTheRootTableWithoutAnObject)
{
    cSQScript set;
    ASSERT_TRUE(set.Create("this.fromScript = 7"));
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
    EXPECT_FALSE(noBool.Run(self, result));
}

TEST_F(ScriptVM, TheSandboxOffersOnlyPlainLibraries)
{
    ASSERT_TRUE(Run("this.Name = table.concat({type(io), type(os), type(package), type(debug), type(require),\n"
                    "  type(load), type(loadfile), type(dofile), type(string.format), type(math.floor),\n"
                    "  type(table.insert), type(getmetatable(this))}, ',')"))
        << LastError();
    EXPECT_EQ(thing.m_Name, "nil,nil,nil,nil,nil,nil,nil,nil,function,function,function,boolean");
    EXPECT_FALSE(Run("setmetatable(this, {})"));
}

TEST_F(ScriptVM, RunawayScriptsAreStopped)
{
    EXPECT_FALSE(Run("while true do end"));
    EXPECT_NE(LastError().find("instruction budget"), std::string::npos) << LastError();
    EXPECT_FALSE(Run("local s = string.rep('x', 1 << 30)"));
    EXPECT_NE(LastError().find("memory"), std::string::npos) << LastError();
    EXPECT_TRUE(Run("this:Poke()"));
    EXPECT_EQ(thing.m_Calls, 1);
}

TEST_F(ScriptVM, ARunStartedInsideAnotherKeepsTheOuterBudget)
{
    cTestRunner runner;
    ASSERT_TRUE(runner.m_Inner.Create("local x = 1"));
    const cSQRef outer = gSQVM.CreateObjectRef(cObjectPtr(&runner, &cTestRunner::s_ClassRTI));
    ASSERT_FALSE(outer.IsNull());
    cSQScript script;
    ASSERT_TRUE(script.Create("this:RunInner()\n"
                              "local i = 0\n"
                              "while i < 3000000 do i = i + 1 end\n"));
    EXPECT_FALSE(script.Run(outer));
    EXPECT_NE(LastError().find("instruction budget"), std::string::npos) << LastError();
    EXPECT_EQ(runner.m_Runs, 1);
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
    ASSERT_TRUE(collect.Run(cSQRef())) << LastError();

    // Room for the run itself, not for the text.
    gSQVM.SetMemoryLimit(gSQVM.GetMemoryUsed() + 2048);
    EXPECT_FALSE(read.Run(self));
    EXPECT_NE(LastError().find("memory"), std::string::npos) << LastError();

    // No room at all: new references and classes come back null.
    gSQVM.SetMemoryLimit(gSQVM.GetMemoryUsed() / 2);
    cTestThing other;
    EXPECT_TRUE(gSQVM.CreateObjectRef(cObjectPtr(&other, &cTestThing::s_ClassRTI)).IsNull());
    tClassRTI<cTestRunner> spare("cTestSpare");
    EXPECT_TRUE(gSQVM.CreateClass(&spare, nullptr, nullptr, nullptr).IsNull());
    cSQRef kept;
    PushToSQStack(gSQVM.GetVM(), "a text that needs a new string");
    kept.Set(gSQVM.GetVM(), -1);
    EXPECT_TRUE(kept.IsNull());
    sq_poptop(gSQVM.GetVM());

    gSQVM.SetMemoryLimit(cSQVM::DefaultMemoryLimit);
    EXPECT_TRUE(read.Run(self)) << LastError();
    EXPECT_TRUE(Run("this:Poke()")) << LastError();
    EXPECT_EQ(thing.m_Calls, 1);
}

TEST_F(ScriptVM, ReferencesShareTheirObject)
{
    cSQRef copy = self;
    EXPECT_FALSE(copy.IsNull());
    self.Release();
    EXPECT_TRUE(self.IsNull());
    EXPECT_FALSE(copy.IsNull());
    cSQRef object = gSQVM.CreateObjectRef(cObjectPtr());
    EXPECT_TRUE(object.IsNull());
}

} // namespace
