// The configuration object builder: constants, templates, includes,
// references, bounds.
#include "TestClasses.h"

#include "qe/FileSystem.h"
#include "qe/Qep.h"
#include "qepack/PackageWriter.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace RTITest;

namespace {

// Serves configuration texts by path and remembers what was asked for.
class MemoryLoader : public cGUIDefaultConfigLoader {
public:
    // The path is recorded before the lookup, so failed and repeated requests show up in the list
    // too. An unknown path and a text that does not parse both give 1 and a null out. On 0 the
    // caller holds the configuration until it hands it to ReleaseConfig.
    int TryLoadConfig(Qe::PureString path, Qe::Config*& out, Qe::FileSystem*) override
    {
        const std::string key(path.data(), path.length());
        requested.push_back(key);
        out = nullptr;
        auto found = files.find(key);
        if (found == files.end()) return 1;
        out = new Qe::Config;
        Qe::TextFileMessages messages;
        if (!out->load(Qe::ConstString(found->second.data(), static_cast<s32>(found->second.size())), messages)) {
            delete out;
            out = nullptr;
            return 1;
        }
        return 0;
    }
    // Counterpart of the new in TryLoadConfig. The counter lets a test compare releases with
    // successful loads.
    void ReleaseConfig(Qe::Config& config) override
    {
        ++released;
        delete &config;
    }

    std::map<std::string, std::string> files;
    std::vector<std::string> requested;
    int released = 0;
};

class ConfigSerializer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cClassRTIRegistry::GetInstance().Initialize(); }
    void SetUp() override { gGUIConfigLoader = &loader; }
    void TearDown() override
    {
        // The loader is a member of the fixture and dies with it, so the global pointer is cleared
        // first and cannot outlive it.
        gGUIConfigLoader = nullptr;
    }

    MemoryLoader loader;
};

TEST_F(ConfigSerializer, ConstantsApplyToNodesThatFollowThem)
{
    cConfigSerializer serializer;
    // In 'Size = Size' the left word is the property and the right one the constant, which gives
    // 10. A constant whose name is a number has no effect on values: Width = 12 stays 12 and does
    // not become 99.
    ASSERT_TRUE(Build(serializer,
                      "Size = 10\n12 = 99\n"
                      "Box = { Class = cTestThing Size = Size Width = 12 }\n"));
    const cTestThing* box = serializer.GetObject("Box").Get<cTestThing>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_Size, 10);
    EXPECT_FLOAT_EQ(box->m_Width, 12.0f);
    DeleteAll(serializer);

    // A constant defined after its use is not seen: the word stays a word,
    // which a number property refuses with a message.
    cConfigSerializer late;
    ASSERT_TRUE(Build(late, "Box = { Class = cTestThing Size = Late Width = 3 }\nLate = 5\n"));
    const cTestThing* lateBox = late.GetObject("Box").Get<cTestThing>();
    ASSERT_NE(lateBox, nullptr);
    EXPECT_EQ(lateBox->m_Size, 0);
    EXPECT_FLOAT_EQ(lateBox->m_Width, 3.0f);
    EXPECT_EQ(late.GetErrorCount(), 1);
    DeleteAll(late);
}

TEST_F(ConfigSerializer, TypeKeyIsAConstantClassKeyIsLiteral)
{
    cConfigSerializer serializer;
    // Kind is no class name itself, so A can be built only if the word is first replaced by
    // cTestText. In B both keys lead to cTestText, so the result does not show which of them wins.
    ASSERT_TRUE(Build(serializer,
                      "Kind = cTestText\n"
                      "A = { Type = Kind Text = a }\n"
                      "B = { Class = cTestText Type = Kind Text = b }\n"));
    EXPECT_NE(serializer.GetObject("A").Get<cTestText>(), nullptr);
    EXPECT_NE(serializer.GetObject("B").Get<cTestText>(), nullptr);
    DeleteAll(serializer);

}

// Files come from downloaded packages: an object that cannot be built is a
// message and a skipped object, its parent and its neighbours go on.
TEST_F(ConfigSerializer, ObjectsThatCannotBeBuiltAreSkippedWithAMessage)
{
    struct Case {
        const char* name;
        const char* block;
    };
    const Case cases[] = {
        {"no class", "{ Text = a }"},
        {"unknown class", "{ Class = cNoSuchClass }"},
        {"class named by a word that is no class", "{ Class = Kind }"},
        {"abstract class", "{ Class = cTestBase }"},
        {"unknown template", "{ Template = Missing }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each bad block is used twice, at the top level as A and inside P as Inner. Label stands
        // after Inner to show that the parent's later keys are still read.
        const std::string text = std::string("Kind = x\nBefore = { Class = cTestText Text = b }\n") +
                                 "A = " + c.block + "\n" +
                                 "P = { Class = cTestPanel Inner = " + c.block + " Label = { Class = cTestText } }\n" +
                                 "After = { Class = cTestText Text = a }\n";
        cConfigSerializer serializer;
        ASSERT_TRUE(Build(serializer, text.c_str()));
        EXPECT_TRUE(serializer.GetObject("A").IsNull());
        EXPECT_TRUE(serializer.GetObject("P:Inner").IsNull());
        const cTestPanel* panel = serializer.GetObject("P").Get<cTestPanel>();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->m_Inner, nullptr);
        EXPECT_FALSE(serializer.GetObject("P:Label").IsNull());
        EXPECT_FALSE(serializer.GetObject("Before").IsNull());
        EXPECT_FALSE(serializer.GetObject("After").IsNull());
        // Before, P and After remain; nested objects do not count here. The two errors are one for
        // A and one for P:Inner.
        EXPECT_EQ(serializer.GetObjects().count, 3);
        EXPECT_EQ(serializer.GetErrorCount(), 2);
        DeleteAll(serializer);
    }
}

TEST_F(ConfigSerializer, NestedObjectsAreRegisteredUnderJoinedPaths)
{
    cConfigSerializer serializer;
    ASSERT_TRUE(Build(serializer,
                      "A = { Class = cTestPanel Inner = { Class = cTestPanel Label = { Class = cTestText } } }\n"
                      "Flat = []\nNothing = {}\n"));
    // GetObjects lists top-level objects alone, so the two nested ones are left out. An empty
    // array and an empty block at the top level create no object.
    ASSERT_EQ(serializer.GetObjects().count, 1);
    const cTestPanel* a = serializer.GetObject("A").Get<cTestPanel>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(serializer.GetObject("A:Inner").Get<cTestPanel>(), a->m_Inner);
    ASSERT_NE(a->m_Inner, nullptr);
    EXPECT_EQ(serializer.GetObject("A:Inner:Label").Get<cTestText>(), a->m_Inner->m_Label);
    // A nested object is found by its full path and not by its last name. The current path must be
    // empty again once the build is over, or later names would be joined to a leftover prefix.
    EXPECT_TRUE(serializer.GetObject("Inner").IsNull());
    EXPECT_EQ(serializer.GetCurrentPath().length(), 0);
    DeleteAll(serializer);
}

TEST_F(ConfigSerializer, TemplatesBuildChildrenThatLaterKeysReach)
{
    cConfigSerializer serializer;
    // The template builds B with Size 4 and a Label holding 'old'. B's own keys follow, and
    // 'Label:Text' reaches into the child that the template has just made.
    ASSERT_TRUE(Build(serializer,
                      "Templates = { T = { Class = cTestPanel Size = 4 Label = { Class = cTestText Text = old } } }\n"
                      "B = { Template = T Label:Text = hi Class = cTestThing }\n"));
    const cTestPanel* b = serializer.GetObject("B").Get<cTestPanel>();
    ASSERT_NE(b, nullptr);  // the class comes from the template
    EXPECT_EQ(b->m_Size, 4);
    ASSERT_NE(b->m_Label, nullptr);
    EXPECT_EQ(serializer.GetObject("B:Label").Get<cTestText>(), b->m_Label);
    EXPECT_EQ(b->m_Label->m_Text, "hi");
    // The keys arrive in the order they are applied: Class from the template's block, then
    // Template and Class from B's own. Size, Label and 'Label:Text' are claimed and do not appear.
    EXPECT_EQ(b->m_Custom, (std::vector<std::string>{"Class", "Template", "Class"}));
    DeleteAll(serializer);
}

TEST_F(ConfigSerializer, ReferencesResolveAfterTheWholeFile)
{
    cConfigSerializer serializer;
    // A refers to B, which is defined further down, so links can be set only when the whole text
    // has been built. Each leading colon climbs one level from the object that holds the
    // reference.
    ASSERT_TRUE(Build(serializer,
                      "A = { Class = cTestPanel Inner = { Class = cTestPanel Link = :Label Inner = ::B } "
                      "Label = { Class = cTestText } Link = B:Deep }\n"
                      "B = { Class = cTestPanel Inner = { Class = cTestPanel Link = Nowhere } "
                      "Label = { Class = cTestText } }\n"
                      "C = { Class = cTestPanel Inner = { Class = cTestPanel Link = :::B:Label } }\n"));
    const cTestPanel* a = serializer.GetObject("A").Get<cTestPanel>();
    const cTestPanel* b = serializer.GetObject("B").Get<cTestPanel>();
    // All four pointers are checked at once because the lines below follow them without further
    // tests.
    ASSERT_TRUE(a && b && a->m_Inner && b->m_Inner);
    EXPECT_EQ(a->m_Inner->m_Link, a->m_Label);         // ':Label' on A:Inner is A:Label
    EXPECT_EQ(a->m_Inner->m_Inner, b);                 // '::B' climbs to the top
    EXPECT_EQ(a->m_Link, nullptr);                     // never registered
    EXPECT_EQ(b->m_Inner->m_Link, nullptr);
    // From C:Inner two colons already reach the top. The third has nowhere to climb, and B:Label
    // is still looked up from there.
    EXPECT_EQ(serializer.GetObject("C:Inner").Get<cTestPanel>()->m_Link, b->m_Label);
    DeleteAll(serializer);
}

TEST_F(ConfigSerializer, ReferencesOfTheWrongClassStayNull)
{
    cConfigSerializer serializer;
    ASSERT_TRUE(Build(serializer,
                      "T = { Class = cTestThing }\n"
                      "P = { Class = cTestPanel Label = T Inner = T Link = T }\n"));
    const cTestPanel* p = serializer.GetObject("P").Get<cTestPanel>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_Label, nullptr);   // a cTestThing is no cTestText
    EXPECT_EQ(p->m_Inner, nullptr);
    // The same object fits here because Link accepts any cTestBase, while Label and Inner ask for
    // narrower classes.
    EXPECT_EQ(p->m_Link, serializer.GetObject("T").Get<cTestBase>());
    DeleteAll(serializer);
}

// A block that builds an object of a class its property cannot hold is
// reported and the object deleted: nothing leaks, the path finds nothing,
// and neither its own references nor others' into it are resolved.
TEST_F(ConfigSerializer, ABlockOfTheWrongClassIsDeletedAndForgotten)
{
    cConfigSerializer serializer;
    // P:Label is built as a cTestPanel, but the property takes a cTestText. Its own link to Q is
    // waiting by then and has to be dropped with it, or resolving it would write into a deleted
    // object.
    ASSERT_TRUE(Build(serializer,
                      "P = { Class = cTestPanel Label = { Class = cTestPanel Link = ::Q Size = 3 } Inner = { Class = cTestPanel } }\n"
                      "Q = { Class = cTestText }\n"
                      "R = { Class = cTestPanel Link = P:Label Inner = P:Inner }\n"));
    const cTestPanel* p = serializer.GetObject("P").Get<cTestPanel>();
    const cTestPanel* r = serializer.GetObject("R").Get<cTestPanel>();
    ASSERT_TRUE(p && r);
    EXPECT_EQ(p->m_Label, nullptr);
    EXPECT_TRUE(serializer.GetObject("P:Label").IsNull());
    // R's reference is resolved after the rejected label is gone, so it finds nothing and stays
    // null. That adds no error: the one counted below is for the rejected block.
    EXPECT_EQ(r->m_Link, nullptr);
    EXPECT_NE(p->m_Inner, nullptr) << "a block of the right class is kept";
    EXPECT_EQ(r->m_Inner, p->m_Inner);
    EXPECT_EQ(serializer.GetErrorCount(), 1);
    DeleteAll(serializer);
}

TEST_F(ConfigSerializer, PointerArraysMixBlocksAndReferences)
{
    cConfigSerializer serializer;
    // The array mixes a reference to an earlier object, a block built on the spot and a reference
    // to a later object. The slots must keep their order although ref2 can be filled in only at
    // the end.
    ASSERT_TRUE(Build(serializer,
                      "ref1 = { Class = cTestText Text = a }\n"
                      "node = { Class = cTestPanel Items = [ref1 { Class = cTestText Text = b } ref2] }\n"
                      "ref2 = { Class = cTestText Text = c }\n"
                      "one = { Class = cTestPanel Items = ref1 }\n"));
    const cTestPanel* node = serializer.GetObject("node").Get<cTestPanel>();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->m_Items.count, 3);
    EXPECT_EQ(node->m_Items[0], serializer.GetObject("ref1").Get<cTestBase>());
    // An object built inside an array is registered under its zero-based position, so the second
    // element is node:Items:1.
    EXPECT_EQ(node->m_Items[1], serializer.GetObject("node:Items:1").Get<cTestBase>());
    EXPECT_EQ(node->m_Items[2], serializer.GetObject("ref2").Get<cTestBase>());
    EXPECT_EQ(static_cast<cTestText*>(node->m_Items[1])->m_Text, "b");
    const cTestPanel* one = serializer.GetObject("one").Get<cTestPanel>();
    // A single word given to an array property makes an array of one element. It points to the
    // same ref1 that node holds, so panels must not delete their items.
    ASSERT_EQ(one->m_Items.count, 1);
    EXPECT_EQ(one->m_Items[0], node->m_Items[0]);
    DeleteAll(serializer);
}

TEST_F(ConfigSerializer, IncludesLoadBesideTheIncludingFile)
{
    // 'more.cfg' has no folder and is looked up beside the including file, as
    // gui.qep|menus/more.cfg. The second entry names its package and is taken as written. Main's
    // text is the word Shared, which becomes a constant only through the include.
    loader.files["gui.qep|menus/main.cfg"] =
        "Includes = { f = more.cfg g = gui.qep|menus/same.cfg h = missing.cfg }\n"
        "Main = { Class = cTestText Text = Shared }\n";
    loader.files["gui.qep|menus/more.cfg"] = "Shared = from-include\nMore = { Class = cTestText }\n";
    loader.files["gui.qep|menus/same.cfg"] = "Same = { Class = cTestText }\n";
    cConfigSerializer serializer;
    ASSERT_TRUE(serializer.Create("gui.qep|menus/main.cfg"));
    // The list holds four paths although one file does not exist, since the loader records a
    // request before it looks. Three loads succeed, which matches the three releases below.
    EXPECT_EQ(loader.requested, (std::vector<std::string>{"gui.qep|menus/main.cfg", "gui.qep|menus/more.cfg",
                                                          "gui.qep|menus/same.cfg", "gui.qep|menus/missing.cfg"}));
    EXPECT_EQ(serializer.GetObjects().count, 3);
    EXPECT_EQ(serializer.GetObject("Main").Get<cTestText>()->m_Text, "from-include");
    EXPECT_EQ(serializer.GetErrorCount(), 1) << "the missing include is reported";
    EXPECT_EQ(loader.released, 3);  // both includes and the file itself
    EXPECT_EQ(serializer.GetDefaultPath().length(), 0);
    DeleteAll(serializer);

    cConfigSerializer absent;
    // If the file passed to Create cannot be loaded, the whole build fails. An include that cannot
    // be loaded costs just one counted error, as above.
    EXPECT_FALSE(absent.Create("gui.qep|menus/none.cfg"));
}

// The same include, read from a real package on disk through the engine's
// file system and the default loader.
class ConfigSerializerPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cClassRTIRegistry::GetInstance().Initialize(); }
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place and creates the folder, so folder must be a
        // writable array. gtest makes a new fixture for each test, which restores the pattern.
        ASSERT_NE(mkdtemp(folder), nullptr);
        savedBase = Qe::fileSystem_default.m_baseFolder;
        Qe::fileSystem_default.m_baseFolder = folder;
        // The name from mkdtemp has no trailing slash, so the base folder gets one here.
        Qe::fileSystem_default.m_baseFolder += "/";
        Qe::fileSystem->setNMaxOpenedFiles(16);
        Qe::qepManager.setSize(16);
    }
    void TearDown() override
    {
        // The order matters: cached packages are closed before the file is removed, and the file
        // is removed before the folder, because rmdir takes only an empty one.
        Qe::qepManager.closeCached(0x7FFFFFFF);
        Qe::fileSystem_default.m_baseFolder = savedBase;
        std::remove(package.c_str());
        rmdir(folder);
    }
    // A failed ASSERT in this helper returns from the helper and not from the test, which then
    // stops at its own ASSERT on Create.
    void writePackage(std::vector<QePack::MemberSpec> const& members)
    {
        QePack::Bytes bytes;
        ASSERT_TRUE(QePack::writePackage(members, QePack::PackageOptions{}, bytes));
        package = std::string(folder) + "/gui.qep";
        ASSERT_TRUE(QePack::writeFile(package, bytes));
    }
    static QePack::MemberSpec member(const char* name, const char* text, int mode)
    {
        QePack::MemberSpec m;
        m.name = name;
        // strlen leaves out the terminating zero, so the member's data is exactly the text.
        m.data.assign(text, text + std::strlen(text));
        m.mode = mode;
        return m;
    }

    char folder[32] = "/tmp/rti-package-XXXXXX";
    std::string package;
    Qe::String savedBase;
};

TEST_F(ConfigSerializerPackage, IncludeLoadsTheSiblingMemberOfTheSamePackage)
{
    // The two members are written with different modes, so the including file and the included one
    // each cover one of them.
    writePackage({member("menus/main.cfg",
                         "Includes = { f = more.cfg }\nMain = { Class = cTestText Text = Shared }\n", 0),
                  member("menus/more.cfg", "Shared = from-include\nMore = { Class = cTestText Text = inside }\n", 1)});
    cConfigSerializer serializer;
    // This fixture installs no loader of its own, and the other one leaves the global pointer null
    // after each test, so Create has to manage without one being set.
    ASSERT_TRUE(serializer.Create("gui.qep|menus/main.cfg"));
    const cTestText* more = serializer.GetObject("More").Get<cTestText>();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->m_Text, "inside");
    const cTestText* main = serializer.GetObject("Main").Get<cTestText>();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->m_Text, "from-include");  // a constant of the included file
    EXPECT_EQ(serializer.GetObjects().count, 2);
    EXPECT_EQ(serializer.GetErrorCount(), 0);
    DeleteAll(serializer);

    cConfigSerializer absent;
    EXPECT_FALSE(absent.Create("gui.qep|menus/none.cfg"));
}

TEST_F(ConfigSerializer, IncludesMayNotLeaveTheirFolderOrRecurseForever)
{
    // The first four entries leave the folder: an absolute path, a step up, a step up hidden
    // behind a subfolder (x/.. cancels out, the next .. climbs), and a leading backslash. They
    // must be refused before the loader is asked, so the request list below holds just main.cfg
    // and loop.cfg.
    loader.files["pack.qep|a/main.cfg"] =
        "Includes = { a = /etc/passwd b = ../up.cfg c = x/../../up.cfg d = \\\\abs e = loop.cfg }\n";
    // The target exists, so an include that did climb out would load it and Up would be found.
    loader.files["pack.qep|up.cfg"] = "Up = { Class = cTestText }\n";
    loader.files["pack.qep|a/loop.cfg"] = "Includes = { again = loop.cfg }\n";
    cConfigSerializer serializer;
    ASSERT_TRUE(serializer.Create("pack.qep|a/main.cfg"));
    EXPECT_TRUE(serializer.GetObject("Up").IsNull());
    // The file including itself is read once; its own include is refused.
    EXPECT_EQ(loader.requested, (std::vector<std::string>{"pack.qep|a/main.cfg", "pack.qep|a/loop.cfg"}));
    // Four refused paths in main.cfg, plus the include of loop.cfg by itself.
    EXPECT_EQ(serializer.GetErrorCount(), 4 + 1);

    // A chain of distinct files still stops at the depth bound.
    loader.requested.clear();
    // Twice as many files as the bound allows, so the chain cannot end simply because there is no
    // next file.
    for (int i = 0; i < 2 * cConfigSerializer::MaxIncludeDepth; ++i)
        loader.files["pack.qep|c/" + std::to_string(i) + ".cfg"] =
            "Includes = { next = " + std::to_string(i + 1) + ".cfg }\n";
    cConfigSerializer chain;
    ASSERT_TRUE(chain.Create("pack.qep|c/0.cfg"));
    // The file passed to Create is no include and counts on top: one start file plus
    // MaxIncludeDepth includes. The next include is refused, which is the single error.
    EXPECT_EQ(static_cast<int>(loader.requested.size()), 1 + cConfigSerializer::MaxIncludeDepth);
    EXPECT_EQ(chain.GetErrorCount(), 1);
}

// A file that includes itself several times, or files that include one
// another in a ring, are each read once per build: an include bomb of a
// few bytes cannot make the build load a file thousands of times.
TEST_F(ConfigSerializer, EachFileIsReadOncePerBuild)
{
    // Refused here are a, b and c in main.cfg, which name the file being read, and back and again
    // in ring.cfg. That makes the 3 + 2 errors below; only d loads something new.
    loader.files["gui/main.cfg"] = "Includes = { a = main.cfg b = main.cfg c = main.cfg d = ring.cfg }\n"
                                   "Main = { Class = cTestText }\n";
    loader.files["gui/ring.cfg"] = "Includes = { back = main.cfg again = ring.cfg }\nRing = { Class = cTestText }\n";
    cConfigSerializer serializer;
    ASSERT_TRUE(serializer.Create("gui/main.cfg"));
    EXPECT_EQ(loader.requested, (std::vector<std::string>{"gui/main.cfg", "gui/ring.cfg"}));
    EXPECT_EQ(serializer.GetObjects().count, 2);
    EXPECT_EQ(serializer.GetErrorCount(), 3 + 2);
    DeleteAll(serializer);

    // A second build reads the files again.
    loader.requested.clear();
    // The memory of files already read belongs to one Create call and not to the serializer.
    // Create must also forget the objects of the first build, or the DeleteAll below would delete
    // them a second time.
    ASSERT_TRUE(serializer.Create("gui/main.cfg"));
    EXPECT_EQ(loader.requested.size(), 2u);
    DeleteAll(serializer);
}

TEST_F(ConfigSerializer, OverlongNamesAndPathsAreRefused)
{
    // One name lies a single character over the bound and the other exactly on it, so a limit that
    // is off by one fails one of the two lookups.
    const std::string longName(cConfigSerializer::MaxNameLength + 1, 'n');
    const std::string okName(cConfigSerializer::MaxNameLength, 'o');
    std::string text = longName + " = { Class = cTestText }\n" + okName + " = { Class = cTestText }\n";
    // Nested names within the bound whose joined path is not.
    std::string deep = "D = { Class = cTestPanel Inner = { Class = cTestPanel ";
    const std::string inner = "Inner = { Class = cTestPanel ";
    for (int i = 0; i < 60; ++i) deep += inner;
    // Closes every open block: one for D, one for its first Inner and 60 from the loop.
    deep += std::string(62, '}') + "\n";
    text += deep;
    text += std::string(cConfigSerializer::MaxNameLength + 1, 'c') + " = 1\nRef = { Class = cTestPanel Link = " + std::string(300, 'r') + " }\n";

    cConfigSerializer serializer;
    ASSERT_TRUE(Build(serializer, text.c_str()));
    EXPECT_TRUE(serializer.GetObject(Qe::PureString(longName.data(), static_cast<s32>(longName.size()))).IsNull());
    EXPECT_FALSE(serializer.GetObject(Qe::PureString(okName.data(), static_cast<s32>(okName.size()))).IsNull());
    // Whatever part of the deep chain was kept, no registered path may exceed the bound.
    for (int i = 0; i < serializer.GetRegisteredCount(); ++i)
        EXPECT_LE(serializer.GetRegisteredPath(i).length(), cConfigSerializer::MaxPathLength);
    // The text holds four kinds of excess: an object name, a joined path, a constant's name and a
    // reference. The check is a lower limit, since the deep chain may report more than once.
    EXPECT_GE(serializer.GetErrorCount(), 4);
    DeleteAll(serializer);
}

TEST_F(ConfigSerializer, TemplatesThatUseThemselvesTwiceStopAtTheObjectBound)
{
    // Each level doubles: without the bound some 2^33 objects before the
    // path bound ends the recursion.
    cConfigSerializer serializer;
    ASSERT_TRUE(Build(serializer, "Templates = { T = { Class = cTestPanel Items = [ { Template = T } { Template = T } ] } }\n"
                                  "Root = { Template = T }\n"));
    // The count must hit the bound exactly: objects are made until it is reached, and those made
    // are registered, nested ones included, so DeleteAll can free the unfinished tree.
    EXPECT_EQ(serializer.GetRegisteredCount(), cConfigSerializer::MaxObjects);
    EXPECT_GE(serializer.GetErrorCount(), 1);
    DeleteAll(serializer);
}

TEST_F(ConfigSerializer, SerializeRootConfiguresTheFirstObjectBlockOnly)
{
    cTestPanel root;
    cConfigSerializer serializer;
    Qe::Config config;
    Qe::TextFileMessages messages;
    // N is a plain value and becomes a constant, so First is the first object block. It needs no
    // Class key because the object to configure already exists. Second comes after it and must
    // leave Size at 7.
    ASSERT_TRUE(config.load("N = 7\nFirst = { Size = N Label = { Class = cTestText } }\n"
                            "Second = { Size = 9 }\n",
                            messages));
    serializer.SerializeRoot(config, cObjectPtr(&root, &cTestPanel::s_ClassRTI));
    EXPECT_EQ(root.m_Size, 7);
    ASSERT_NE(root.m_Label, nullptr);
    // The root takes the name of its block, so its children are found under First.
    EXPECT_EQ(serializer.GetObject("First:Label").Get<cTestText>(), root.m_Label);
    EXPECT_TRUE(serializer.GetObject("Second").IsNull());
    ASSERT_EQ(serializer.GetObjects().count, 1);
    EXPECT_EQ(serializer.GetObjects()[0].m_Object, &root);
    // DeleteAll would be wrong here: the serializer lists root among its objects, and root is a
    // local variable. The label is the one object that was built on the heap.
    delete root.m_Label;
}

TEST(ConfigLoader, TryLoadConfigReportsMissingBrokenAndClean)
{
    const char clean[] = "a = 1";
    const char noisy[] = "a = 1\nkey";
    const char broken[] = "a = {";
    Qe::SimpleMemoryFileSystem fs;
    fs.setNMaxOpenedFiles(4);
    const char* texts[] = {clean, noisy, broken};
    // The sizes leave out the terminating zero that sizeof counts for a character array.
    const int sizes[] = {sizeof(clean) - 1, sizeof(noisy) - 1, sizeof(broken) - 1};
    const char* names[] = {"clean.cfg", "noisy.cfg", "broken.cfg"};
    for (int i = 0; i < 3; ++i) {
        Qe::SimpleMemoryFileSystem::File& file = fs.m_files.add();
        file.name = names[i];
        file.data = texts[i];
        file.size = sizes[i];
    }
    cGUIDefaultConfigLoader loader;
    struct Case {
        const char* path;
        int result;
    } cases[] = {{"clean.cfg", 0}, {"noisy.cfg", 2}, {"broken.cfg", 1}, {"missing.cfg", 1}};
    for (const Case& c : cases) {
        // The marker is not null on purpose: a failing call that forgot to clear out would
        // otherwise go unnoticed.
        Qe::Config* out = reinterpret_cast<Qe::Config*>(1);
        EXPECT_EQ(loader.TryLoadConfig(c.path, out, &fs), c.result) << c.path;
        EXPECT_EQ(out != nullptr, c.result == 0) << c.path;
        if (out) loader.ReleaseConfig(*out);
    }
    Qe::Config* config = loader.LoadConfig("clean.cfg", &fs);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ((*config)["a"].getString(), "1");
    loader.ReleaseConfig(*config);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
