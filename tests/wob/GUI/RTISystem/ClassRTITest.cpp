// Class records: registration, parents, interfaces, properties from
// configuration.
#include "TestClasses.h"

#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace RTITest;

namespace {

// In cOffers this interface lies behind cTestBase, so its address there differs from the address
// of the whole object. The interface test needs that difference to tell a converted pointer from
// one that was merely passed through.
class cInterfaceA {
public:
    static tAbstractClassRTI<cInterfaceA> s_ClassRTI;
    virtual ~cInterfaceA() = default;
    int m_A = 1;
};
class cInterfaceB : public cInterfaceA {
public:
    static tAbstractClassRTI<cInterfaceB> s_ClassRTI;
};
tAbstractClassRTI<cInterfaceA> cInterfaceA::s_ClassRTI("cTestInterfaceA");
// The parent link lets an object that registers cInterfaceB also be asked for cInterfaceA, as the
// first lookup of the interface test does.
tAbstractClassRTI<cInterfaceB> cInterfaceB::s_ClassRTI("cTestInterfaceB", [](tChildRTIClass& rti) {
    rti.AddParent<cInterfaceA>();
});

class cOffers : public cTestBase, public cInterfaceB {
public:
    static tClassRTI<cOffers> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &cOffers::s_ClassRTI; }
};
// The two bases are described in different ways: cTestBase as a parent, which hands down its
// properties, and cInterfaceB as an interface, which is reached through a converted pointer.
tClassRTI<cOffers> cOffers::s_ClassRTI("cTestOffers", [](tChildRTIClass& rti) {
    rti.AddParent<cTestBase>();
    rti.AddInterface(MakeRTIInterface<cOffers, cInterfaceB>());
});

class ClassRTI : public ::testing::Test {
protected:
    // The fixtures of the serializer tests make the same call, so Initialize has to bear being
    // called more than once in one program.
    static void SetUpTestSuite() { cClassRTIRegistry::GetInstance().Initialize(); }
};

TEST_F(ClassRTI, RegistryFindsRecordsByName)
{
    cClassRTIRegistry& registry = cClassRTIRegistry::GetInstance();
    EXPECT_EQ(registry.GetClass("cTestThing"), &cTestThing::s_ClassRTI);
    EXPECT_EQ(registry.FindClass("cTestThing"), cTestThing::s_ClassRTI.GetRegistryIndex());
    EXPECT_EQ(registry.FindClass("cNoSuchClass"), -1);
    EXPECT_EQ(registry.GetClass("cNoSuchClass"), nullptr);

    // A record enters the registry when it is constructed and takes the next free index. As locals
    // the two are destroyed in reverse order, so the later index is given back first.
    tClassRTI<cTestText> first("cTestConsecutive1");
    tClassRTI<cTestText> second("cTestConsecutive2");
    EXPECT_EQ(second.GetRegistryIndex(), first.GetRegistryIndex() + 1);
}

TEST_F(ClassRTI, RegistryHoldsAtMost512Records)
{
    cClassRTIRegistry& registry = cClassRTIRegistry::GetInstance();
    // The static records already fill part of the table, so the loop adds just MaxClasses minus
    // this count. The fillers share one name, which shows that registration accepts duplicates.
    const int before = registry.GetCount();
    std::vector<std::unique_ptr<tClassRTI<cTestText>>> records;
    while (registry.GetCount() < cClassRTIRegistry::MaxClasses)
        records.push_back(std::make_unique<tClassRTI<cTestText>>("cTestFiller"));
    // With the table full, the constructor itself must end in the fatal error, before there is a
    // record to use.
    EXPECT_FATAL(tClassRTI<cTestText> oneTooMany("cTestOneTooMany"));
    while (!records.empty())
        records.pop_back();  // newest first: the registry shrinks back
    EXPECT_EQ(registry.GetCount(), before);
}

TEST_F(ClassRTI, InstanceOfFollowsParentsAndTheirParents)
{
    EXPECT_TRUE(cTestThing::s_ClassRTI.IsInstanceOf(&cTestThing::s_ClassRTI));
    EXPECT_TRUE(cTestThing::s_ClassRTI.IsInstanceOf(&cTestBase::s_ClassRTI));
    EXPECT_FALSE(cTestThing::s_ClassRTI.IsInstanceOf(&cTestText::s_ClassRTI));
    EXPECT_FALSE(cTestBase::s_ClassRTI.IsInstanceOf(&cTestThing::s_ClassRTI));
    EXPECT_TRUE(cInterfaceB::s_ClassRTI.IsInstanceOf(&cInterfaceA::s_ClassRTI));

    // Parents' properties come first.
    EXPECT_EQ(cTestThing::s_ClassRTI.FindProperty("Size"), 0);
    // Indexes run through the parent's properties and then the class's own. cTestBase has one
    // property, Size at 0, so those added by cTestThing start behind it.
    EXPECT_GT(cTestThing::s_ClassRTI.FindProperty("Visible"), 0);
    EXPECT_EQ(cTestThing::s_ClassRTI.FindProperty("Nothing"), -1);
}

TEST_F(ClassRTI, InterfacesGiveTheirViewAndReplaceWiderOnes)
{
    cObjectPtr object = cOffers::s_ClassRTI.CreateObject();
    // This cast from void* is right because cOffers' own record made the object, so m_Object holds
    // the address of the whole cOffers and not of one of its bases.
    cOffers* offers = static_cast<cOffers*>(object.m_Object);
    cObjectPtr view = object.GetInterface(&cInterfaceA::s_ClassRTI);
    // The view must carry the address of the cInterfaceA part. Both sides are compared as void*,
    // since comparing typed pointers would let the compiler adjust them and hide a wrong address.
    EXPECT_EQ(view.m_Object, static_cast<void*>(static_cast<cInterfaceA*>(offers)));
    EXPECT_EQ(object.Get<cInterfaceB>(), static_cast<cInterfaceB*>(offers));
    EXPECT_TRUE(object.GetInterface(&cTestText::s_ClassRTI).IsNull());

    // This local record has no setup function and starts without interfaces, so the count below
    // comes from the two calls alone.
    tClassRTI<cOffers> record("cTestInterfaceConflicts");
    record.AddInterface(MakeRTIInterface<cOffers, cInterfaceB>());
    record.AddInterface(MakeRTIInterface<cOffers, cInterfaceA>());  // B is an A: B's goes
    // Delete also clears the handle, as the last check shows. The pointers in offers and view are
    // stale from here on.
    object.Delete();
    ASSERT_EQ(record.m_Interfaces.count, 1);
    EXPECT_EQ(record.m_Interfaces[0]->m_Interface, &cInterfaceA::s_ClassRTI);
    EXPECT_TRUE(object.IsNull());
}

TEST_F(ClassRTI, AddPropertyReplacesByName)
{
    tClassRTI<cTestThing> record("cTestReplace");
    // The offsets 0, 4 and 8 serve as marks to tell the three properties apart; no object is read
    // through them.
    record.AddProperty(new tSimpleRTIProperty<void*, int>("Size", 0));
    record.AddProperty(new tSimpleRTIProperty<void*, int>("Size", 4), true);
    ASSERT_EQ(record.m_Properties.count, 1);
    EXPECT_EQ(record.m_Properties[0]->m_Offset, 4);
    // Without the replace flag a second Size is appended. The lookup by name returns the first
    // match, so it still finds offset 4 and not 8.
    record.AddProperty(new tSimpleRTIProperty<void*, int>("Size", 8));
    EXPECT_EQ(record.m_Properties.count, 2);
    EXPECT_EQ(record.GetProperty("Size")->m_Offset, 4);
}

TEST_F(ClassRTI, AbstractRecordsCannotBeUsed)
{
    cObjectPtr none;
    EXPECT_FATAL(cTestBase::s_ClassRTI.CreateObject());
    EXPECT_FATAL(cTestBase::s_ClassRTI.DestroyObject(none));
}

Qe::Config Parse(const char* text)
{
    Qe::Config config;
    Qe::TextFileMessages messages;
    // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(config.load(text, messages)) << text;
    return config;
}

TEST_F(ClassRTI, BlockSetsEveryScalarKind)
{
    // The numbers probe the width of each type: 4000000000 exceeds a signed 32-bit int,
    // -5000000000 needs 64 bits, and 18000000000000000000 exceeds a signed 64-bit one.
    Qe::Config config = Parse(
        "b = { Size = 3 Visible = 1 Small = -2 Byte = 300 Short = 7 Unsigned = 4000000000 Big = -5000000000 "
        "BigUnsigned = 18000000000000000000 Width = 2.5 Name = \"a name\" Numbers = [1 2 3] Names = [x y] "
        "Class = cTestThing Odd = 1 }");
    cObjectPtr object = cTestThing::s_ClassRTI.CreateObject();
    // No serializer is passed, so a block can be applied to an existing object without a builder.
    object.SerializeFrom(config.nodes[0], false, nullptr);
    const cTestThing& thing = *object.Get<cTestThing>();
    EXPECT_EQ(thing.m_Size, 3);
    EXPECT_TRUE(thing.m_Visible);
    EXPECT_EQ(thing.m_Small, -2);
    // An integer too large for its property is cut down, not refused: 300 - 256 = 44.
    EXPECT_EQ(thing.m_Byte, static_cast<unsigned char>(300));
    EXPECT_EQ(thing.m_Short, 7);
    EXPECT_EQ(thing.m_Unsigned, 4000000000u);
    EXPECT_EQ(thing.m_Big, -5000000000ll);
    EXPECT_EQ(thing.m_BigUnsigned, 18000000000000000000ull);
    EXPECT_FLOAT_EQ(thing.m_Width, 2.5f);
    EXPECT_EQ(thing.m_Name, "a name");
    ASSERT_EQ(thing.m_Numbers.count, 3);
    EXPECT_EQ(thing.m_Numbers[2], 3);
    ASSERT_EQ(thing.m_Names.count, 2);
    EXPECT_EQ(thing.m_Names[1], "y");
    // Class is no property of the record, so here it reaches the object as an unclaimed key just
    // as Odd does.
    EXPECT_EQ(thing.m_Custom, (std::vector<std::string>{"Class", "Odd"}));
    object.Delete();
}

// Configuration files come from downloaded packages: a value a property
// cannot take is a counted message, the property keeps its value and the
// rest of the block is still read.
TEST_F(ClassRTI, BadConfigurationValuesAreRefusedWithAMessage)
{
    struct Case {
        const char* entry;
        int errors;
    };
    const Case cases[] = {
        {"Visible = true", 1},       {"Size = wide", 1},          {"Size = { x = 1 }", 1},
        {"Size = [1 2]", 1},         {"Width = 1.5.2", 1},        {"Big = 12abc", 1},
        {"BigUnsigned = \"\"", 1}, {"Play = 1", 1},             {"Numbers = [1 x 3]", 1},
        {"Numbers = [{ a = 1 } 4]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string text = std::string("b = { ") + c.entry + " Short = 9 }";
        Qe::Config config = Parse(text.c_str());
        cObjectPtr object = cTestThing::s_ClassRTI.CreateObject();
        cTestThing& thing = *object.Get<cTestThing>();
        // The starting values differ from zero and from each other, so a refused value that reset
        // its property or wrote to a neighbour would show.
        thing.m_Size = 7;
        thing.m_Width = 2;
        thing.m_Big = 5;
        thing.m_BigUnsigned = 6;
        cConfigSerializer serializer;
        object.SerializeFrom(config.nodes[0], false, &serializer);
        EXPECT_EQ(serializer.GetErrorCount(), c.errors);
        EXPECT_EQ(thing.m_Size, 7);
        EXPECT_FALSE(thing.m_Visible);
        EXPECT_FLOAT_EQ(thing.m_Width, 2.0f);
        EXPECT_EQ(thing.m_Big, 5);
        EXPECT_EQ(thing.m_BigUnsigned, 6u);
        EXPECT_EQ(thing.m_Short, 9);  // the entry after the bad one is read
        // [1 x 3] holds two good elements, so at most two may be stored. The test leaves open
        // whether the good ones are kept.
        EXPECT_LE(thing.m_Numbers.count, 2);
        object.Delete();
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
