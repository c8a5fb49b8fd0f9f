/*
 * Checks how types are described, named, numbered and found. Most tests fill descriptions by hand
 * and register them in a registry of their own, so they do not touch the global one; a single test
 * looks at the global registry to see that linked libraries really registered their types.
 * Registration is the step that gives type numbers, settles the order of properties and builds the
 * chain of base types, so members are added before it and results are read after it.
 */
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSTypes.h"
#include "CTessel/Common/TSValueProvider.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Uses the stored length and makes a copy, which gives readable output when a comparison fails.
std::string str(const TSStr& s) { return std::string(s.GetData(), s.GetLength()); }

TEST(TSTypeRegistry, NumbersTypesByNameNotByRegistrationOrder) {
    TSTypeRegistry registry;
    TSTargetDesc zeta, alpha, mid;
    zeta.m_Name = "Zeta";
    alpha.m_Name = "Alpha";
    mid.m_Name = "Mid";
    for (TSTargetDesc* d : {&zeta, &alpha, &mid}) EXPECT_TRUE(registry.Register(d));
    // The names sort as Alpha, Mid, Zeta, so the numbers are 0, 1 and 2 although Zeta was
    // registered first.
    registry.Number();
    EXPECT_EQ(alpha.m_TypeNumber, 0);
    EXPECT_EQ(mid.m_TypeNumber, 1);
    EXPECT_EQ(zeta.m_TypeNumber, 2);
    EXPECT_EQ(registry.Find("Mid"), &mid);
    EXPECT_EQ(registry.Find("Missing"), nullptr);
    EXPECT_EQ(registry.GetTypeByOldIndex(2), &zeta); // old saves share the numbers
    EXPECT_EQ(registry.GetTypeByOldIndex(7), nullptr);

    // A late registration keeps the numbers in name order.
    TSTargetDesc beta;
    beta.m_Name = "Beta";
    registry.Register(&beta);
    // Beta slots in behind Alpha without another call of Number and pushes Mid from 1 to 2. A type
    // number may therefore not be kept while types are still being registered.
    EXPECT_EQ(beta.m_TypeNumber, 1);
    EXPECT_EQ(mid.m_TypeNumber, 2);
    ASSERT_EQ(zeta.m_TypeChain.count, 1);
    EXPECT_EQ(zeta.m_TypeChain[0], &zeta); // a type is the last of its own chain

    TSTargetDesc nameless;
    // Types are found by their name, so a description without one is refused.
    EXPECT_FALSE(registry.Register(&nameless));
}

// Serves as an address to fill the list with; the test below adds it but does not run the list.
TSTargetDesc* nothing() { return nullptr; }

TEST(TSTypeInitializer, HoldsAtMost1024FunctionsAndCountsRefusals) {
    TSTypeInitializer list;
    // The same function is accepted again and again: the list counts entries and does not look for
    // duplicates.
    for (int i = 0; i < TSTypeInitializer::kMaxFunctions; ++i) ASSERT_TRUE(list.Add(&nothing));
    EXPECT_EQ(list.GetRefusedCount(), 0);
    EXPECT_FALSE(list.Add(&nothing));
    EXPECT_FALSE(list.Add(&nothing));
    // Refused functions are counted apart and do not change the number of those held.
    EXPECT_EQ(list.GetCount(), 1024);
    EXPECT_EQ(list.GetRefusedCount(), 2);
}

TEST(TSTypeInitializer, RegistrationsInALibraryNothingRefersToSurviveTheLink) {
    TSTypeInitializer::InitializeTypes();
    TSTypeRegistry& registry = TSTypeRegistry::GetGlobal();
    TSTargetDesc* linked = registry.Find("LinkedFixtureType");
    // The type is looked up by text alone, so no symbol of its library is used here. It can be
    // found only if the library's own registration was linked in and has run.
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->m_Properties.count, 1);
    for (int i = 0; i < registry.GetCount(); ++i) {
        EXPECT_EQ(registry.GetAt(i)->m_TypeNumber, i);
        if (i) {
            // Strictly less, so besides the order this also rules out two types with the same
            // name.
            EXPECT_LT(registry.GetAt(i - 1)->m_Name.Compare(registry.GetAt(i)->m_Name), 0);
        }
    }
}

// The count is cut out of the name wherever it stands, with or without an X before the digits:
// "StateSwitchX5INT" gives "StateSwitchINT" and 5. An X without digits stays part of the name, and
// -1 tells that there was no count. The third result is the base with an X added, even when the
// name had none.
TEST(TSTypeRegistry, ParsesCountsOutOfTypeNames) {
    struct Case {
        const char* full;
        const char* base;
        int count;
    } cases[] = {
        {"StateSwitchX5INT", "StateSwitchINT", 5},
        {"StateSwitchINTX5", "StateSwitchINT", 5},
        {"StateDiverterINT5", "StateDiverterINT", 5},
        {"MechanicsControllerX16", "MechanicsController", 16},
        {"ArcadeFX", "ArcadeFX", -1},
        {"Spinner", "Spinner", -1},
        {"X5", "X", 5}, // the first character is never the count's X
        {"TimerX", "TimerX", -1},
        {"", "", -1},
    };
    for (const Case& c : cases) {
        TSStr base, baseX;
        // Starts at a value no case expects, so a count left unwritten is noticed.
        int count = 99;
        EXPECT_TRUE(TSTypeRegistry::ParseTypeName(c.full, base, baseX, count)) << c.full;
        EXPECT_EQ(str(base), c.base) << c.full;
        EXPECT_EQ(str(baseX), std::string(c.base) + "X") << c.full;
        EXPECT_EQ(count, c.count) << c.full;
    }
    TSStr base, baseX;
    int count = 0;
    // 65535 is the largest count accepted. One more is refused, and so is a number far too long,
    // which must not wrap round to a small valid count.
    EXPECT_FALSE(TSTypeRegistry::ParseTypeName("SwitchX65536", base, baseX, count));
    EXPECT_FALSE(TSTypeRegistry::ParseTypeName("SwitchX99999999999999999999", base, baseX, count));
    EXPECT_TRUE(TSTypeRegistry::ParseTypeName("SwitchX65535", base, baseX, count));
    EXPECT_EQ(count, 65535);
}

TEST(TSTypeRegistry, FindsTypesUnderFullBaseXAndBaseNames) {
    TSTypeRegistry registry;
    TSTargetDesc spinner, arcade, lampX1, controllerX, stateSwitch, numbered;
    spinner.m_Name = "Spinner";
    // Gives the plain name a default count: "Spinner" is found with 8, while types without such
    // sizes report 0.
    spinner.SetMultiSizes({8});
    arcade.m_Name = "ArcadeFX";
    lampX1.m_Name = "LampHandlerX1";
    // Registered with a trailing X and no digits, so "MechanicsControllerX16" matches it through
    // the base name plus X. "LampHandlerX1" above is instead registered under its full name.
    controllerX.m_Name = "MechanicsControllerX";
    stateSwitch.m_Name = "StateSwitchINT";
    numbered.m_Name = "Switch";
    // Numbers 0 to 3 allow at most four instances, which is why "SwitchX4" is found.
    for (int i = 0; i < 4; ++i) numbered.AddSignal("Signal", i, TSNumberedName("Signal", i + 1), "void");
    for (TSTargetDesc* d : {&spinner, &arcade, &lampX1, &controllerX, &stateSwitch, &numbered}) registry.Register(d);

    struct Case {
        const char* full;
        TSTargetDesc* desc;
        int count;
    } cases[] = {
        {"Spinner", &spinner, 8},
        {"ArcadeFX", &arcade, 0},
        {"LampHandlerX1", &lampX1, 1},
        {"MechanicsControllerX16", &controllerX, 16},
        {"StateSwitchX5INT", &stateSwitch, 5},
        {"StateSwitchINTX5", &stateSwitch, 5},
        {"SwitchX4", &numbered, 4},
        {"Switch", &numbered, 0},
    };
    for (const Case& c : cases) {
        TSTargetDesc* desc = nullptr;
        int count = -7;
        EXPECT_TRUE(registry.FindType(c.full, desc, count)) << c.full;
        EXPECT_EQ(desc, c.desc) << c.full;
        EXPECT_EQ(count, c.count) << c.full;
    }
    // Starts out pointing at a real type, to show that a failed search resets it to null.
    TSTargetDesc* desc = &spinner;
    int count = 0;
    EXPECT_FALSE(registry.FindType("Unknown", desc, count));
    EXPECT_EQ(desc, nullptr);
    // Four numbered signals: a fifth instance would index past the class's storage.
    EXPECT_FALSE(registry.FindType("SwitchX5", desc, count));
    EXPECT_EQ(desc, nullptr);
}

// The two families are added one after the other but must come out in pairs: angle 0, strength 0,
// angle 1 and so on. Properties before and after them keep their places.
TEST(TSTargetDesc, GroupedFamiliesInterleaveAndRenumber) {
    TSIntPVP provider;
    TSTargetDesc desc;
    desc.m_Name = "Grouped";
    desc.AddProperty("before", TSSetter(), TSGetter(), &provider, 0);
    for (int i = 0; i < 3; ++i)
        desc.AddProperty("SpringAngle_", i, TSNumberedName("SpringAngle_", i), TSSetter(), TSGetter(), &provider, 2);
    for (int i = 0; i < 3; ++i)
        desc.AddProperty("SpringStrength_", i, TSNumberedName("SpringStrength_", i), TSSetter(), TSGetter(),
                         &provider, 2);
    desc.AddProperty("after", TSSetter(), TSGetter(), &provider, 0);
    desc.GroupProperties("SpringAngle_", "SpringStrength_");
    TSTypeRegistry registry;
    ASSERT_TRUE(registry.Register(&desc));

    std::vector<std::string> order;
    for (int i = 0; i < desc.m_Properties.count; ++i) {
        order.push_back(str(desc.m_Properties[i].lookupName));
        // The index must be the final position, not the one a property had when it was added.
        EXPECT_EQ(desc.m_Properties[i].index, i);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"before", "SpringAngle_0", "SpringStrength_0", "SpringAngle_1",
                                               "SpringStrength_1", "SpringAngle_2", "SpringStrength_2", "after"}));
}

TEST(TSTargetDesc, DerivedTypesKeepTheBaseMembers) {
    TSIntPVP value;
    TSStringPVP label;
    TSTargetDesc node;
    node.m_Name = "TestNode";
    node.AddProperty("value", TSSetter(), TSGetter(), &value, 2);
    node.AddProperty("label", TSSetter(), TSGetter(), &label, 0);
    node.AddSlot("in", TSSetter(), "Qe::s64");
    node.AddSlot("ping", TSSetter(), "TSVoid");
    node.AddSignal("out", "Qe::s64");
    node.SetMultiSizes({2, 4, 8, 12, 16, 32});
    node.AddMultiSize(64);
    TSTypeRegistry registry;
    registry.Register(&node);

    TSTargetDesc derived;
    // Copying comes before naming, since the copy takes over the base's contents. What is added
    // afterwards stands behind the inherited members, so "extra" gets index 2.
    derived.CopyFrom(node);
    derived.m_Name = "TestNodeDerived";
    derived.AddProperty("extra", TSSetter(), TSGetter(), &value, 2);
    registry.Register(&derived);

    // Both spellings of an empty payload end up as "void", so comparing payload types needs one
    // case.
    EXPECT_EQ(str(node.m_Slots[1].payloadType), "void");
    EXPECT_EQ(str(node.m_Properties[0].typeText), "int");
    EXPECT_EQ(str(node.m_Properties[1].typeText), "TSStr");
    ASSERT_EQ(derived.m_Properties.count, 3);
    EXPECT_EQ(str(derived.m_Properties[1].name), "label");
    EXPECT_EQ(derived.m_Properties[2].index, 2);
    EXPECT_EQ(derived.m_Slots.count, 2);
    // The first size in the list is the default. Six sizes plus the single one added make the
    // seven checked below.
    EXPECT_EQ(derived.GetDefaultInstanceCount(), 2);
    EXPECT_EQ(derived.m_InstanceCounts.count, 7);
    EXPECT_TRUE(TSTypeRegistry::IsInstanceOf(&derived, "TestNode"));
    EXPECT_TRUE(TSTypeRegistry::IsInstanceOf(&derived, "TestNodeDerived"));
    // The relation goes one way: a base is no instance of its derived type, and a null description
    // is an instance of nothing.
    EXPECT_FALSE(TSTypeRegistry::IsInstanceOf(&node, "TestNodeDerived"));
    EXPECT_FALSE(TSTypeRegistry::IsInstanceOf(nullptr, "TestNode"));
    // The chain holds the base and the type itself.
    EXPECT_EQ(derived.m_TypeChain.count, 2);
}

// Its address is all that matters: getting it back from Cast proves that the registered function
// was called.
int castTarget;
void* castToSomething(TSTarget*) { return &castTarget; }

TEST(TSTargetDesc, CastsThroughTheInterfaceTable) {
    TSTargetDesc desc;
    desc.m_Name = "Caster";
    TSTarget* object = reinterpret_cast<TSTarget*>(&desc); // never dereferenced
    // An empty place in the table gives null, not a call through a null pointer.
    EXPECT_EQ(desc.Cast(object, 3), nullptr);
    EXPECT_TRUE(desc.SetInterface(3, &castToSomething, "TSAlarmable"));
    EXPECT_EQ(desc.Cast(object, 3), &castTarget);
    EXPECT_EQ(str(desc.m_InterfaceNames[0]), "TSAlarmable");
    // Index 8 is outside the table. It is refused, its name is not stored, and a cast through it
    // gives null as well.
    EXPECT_FALSE(desc.SetInterface(8, &castToSomething, "TooMany"));
    EXPECT_EQ(desc.Cast(object, 8), nullptr);
    EXPECT_EQ(desc.m_InterfaceNames.count, 1);
}

TEST(TSTargetDesc, RefusesMoreSavedPropertiesThanAMaskHolds) {
    TSIntPVP provider;
    TSTargetDesc desc;
    desc.m_Name = "Huge";
    // Adds one saved property more than the limit. The whole type is then refused and cannot be
    // found, rather than being registered with some of its properties.
    for (int i = 0; i < TSTargetDesc::kMaxSavedProperties + 1; ++i)
        desc.AddProperty("p", TSSetter(), TSGetter(), &provider, TSPropertyDesc::kFlagSaved);
    TSTypeRegistry registry;
    EXPECT_FALSE(registry.Register(&desc));
    EXPECT_EQ(registry.Find("Huge"), nullptr);
}

// A numbered run: lookup names from the first number, thresholds from 0, the
// member's number bound to its setter, getter and handler.
struct RunHolder : TSTarget {
    std::vector<std::pair<int, int>> calls; // (bound number, value)
    // The getter indexes this with the bound number. The run is bound to 1 to 3, so four places
    // are needed and the first stays unused.
    int slots[4] = {};
};

TEST(TSTargetDesc, NumberedRunsNameThresholdAndBindEachMember) {
    TSIntPVP provider;
    TSTargetDesc desc;
    desc.m_Name = "Runs";
    desc.AddProperty("plain", TSSetter(), TSGetter(), &provider, 0);
    TSSetter setter;
    // Records the bound number next to the value, so one function can stand in for each member and
    // still show which one was meant.
    setter.fn = [](TSTarget* object, u16 bound, const void* value) {
        static_cast<RunHolder*>(object)->calls.emplace_back(bound, *static_cast<const s32*>(value));
    };
    TSGetter getter;
    getter.fn = [](TSTarget* object, u16 bound) -> void* { return &static_cast<RunHolder*>(object)->slots[bound]; };
    // A run returns the position of its first member: 1 here, because "plain" is at 0.
    EXPECT_EQ(desc.AddPropertyRun("limit_", 1, 3, setter, getter, &provider, 2), 1);
    EXPECT_EQ(desc.AddSlotRun("Item", 0, 2, setter, "Qe::s64"), 0);
    desc.AddSignal("out", "void");
    // The position is 1 because "out" comes first. The names start at 1 as well, but that is the
    // first number passed in, not the position.
    EXPECT_EQ(desc.AddSignalRun("Signal", 1, 4, "TSVoid"), 1);

    struct Row {
        std::string lookup;
        int threshold;
        u16 bound;
    };
    // Names and bound numbers start at the run's first number, thresholds at 0: "limit_3" is bound
    // to 3 but has threshold 2.
    const Row properties[] = {{"limit_1", 0, 1}, {"limit_2", 1, 2}, {"limit_3", 2, 3}};
    for (int i = 0; i < 3; ++i) {
        const TSPropertyDesc& p = desc.m_Properties[i + 1];
        EXPECT_EQ(str(p.name), "limit_");
        EXPECT_EQ(str(p.lookupName), properties[i].lookup);
        EXPECT_EQ(p.threshold, properties[i].threshold);
        EXPECT_EQ(p.setter.bound, properties[i].bound);
        EXPECT_EQ(p.getter.bound, properties[i].bound);
        EXPECT_EQ(p.flags, 2);
    }
    // This run starts at 0, so name, bound number and threshold agree.
    EXPECT_EQ(str(desc.m_Slots[1].lookupName), "Item1");
    EXPECT_EQ(desc.m_Slots[1].handler.bound, 1);
    EXPECT_EQ(desc.m_Slots[1].threshold, 1);
    // Position 4 is the fourth member of the run, behind "out", hence threshold 3.
    EXPECT_EQ(str(desc.m_Signals[4].lookupName), "Signal4");
    EXPECT_EQ(desc.m_Signals[4].threshold, 3);
    EXPECT_EQ(str(desc.m_Signals[4].payloadType), "void");
    // Objects may carry at most one above the highest threshold.
    EXPECT_EQ(desc.GetMaxInstanceCount(), 4);

    RunHolder holder;
    const s32 value = 9;
    desc.m_Properties[2].setter.Call(static_cast<TSTarget*>(&holder), &value);
    desc.m_Slots[0].handler.Call(static_cast<TSTarget*>(&holder), &value);
    // Property 2 is "limit_2" and passes 2; slot 0 is "Item0" and passes 0. Both carry the value
    // 9.
    EXPECT_EQ(holder.calls, (std::vector<std::pair<int, int>>{{2, 9}, {0, 9}}));
    // The getter returns the address of the member itself, here the place for "limit_3".
    EXPECT_EQ(desc.m_Properties[3].getter.Call(static_cast<TSTarget*>(&holder)), &holder.slots[3]);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
