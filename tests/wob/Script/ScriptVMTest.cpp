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
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Run(c.text)) << c.text;
        EXPECT_NE(LastError().find(c.error), std::string::npos) << c.text << ": " << LastError();
    }
    EXPECT_EQ(thing.m_Calls, 0);
    EXPECT_TRUE(Run("this:Poke()"));
    EXPECT_EQ(thing.m_Calls, 1);
}

TEST_F(ScriptVM, ReadOnlyKindsStopTheProgramWhenWritten)
{
    SQVM* vm = gSQVM.GetVM();
    const cObjectPtr object(&thing, &cTestThing::s_ClassRTI);
    for (const char* name : {"Big", "BigUnsigned"}) {
        cRTIProperty* property = cTestThing::s_ClassRTI.GetProperty(name);
        ASSERT_NE(property, nullptr);
        EXPECT_FATAL(property->PopFromSQStack(vm, object)) << name;
    }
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
