// The load repository: search paths, the load order and its passes, undoing
// a failed run, cancelling, and the orderly stop of a run that may not fail.
#include "WavBuilder.h"
#include "qe/FileSystem.h"
#include "qe/Loadable.h"
#include "qe/Qep.h"
#include "qe/SimpleWav.h"
#include "qe/Stream.h"
#include "qepack/PackageWriter.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Journal = std::vector<std::string>;
using GraphicsTest::Bytes;

// A null string gives an empty one, since std::string must not be built from a null pointer. The
// length is passed along, so the text need not end in a zero.
std::string text(const Qe::PureString& s)
{
    return s.data() ? std::string(s.data(), static_cast<size_t>(s.length())) : std::string();
}

// A file system of memory files that records which names were asked for.
class SpyFileSystem : public Qe::FileSystem_General {
public:
    // Notes the question before answering it, so asked lists the tested names in order, including
    // those not found. Opening a file without this test leaves no trace here.
    bool exists(Qe::PureString const& name) override
    {
        asked.push_back(text(name));
        return FileSystem_General::exists(name);
    }
    void addFile(const std::string& name, const std::string& content)
    {
        // The memory file keeps a bare pointer into this string. Each string has its own heap
        // object because a growing vector would move plain strings, and a short text stored inside
        // the string object would move with it.
        contents.push_back(std::make_unique<std::string>(content));
        Qe::FileSystem_General::MemoryFile& file = m_memoryFiles.add();
        file.name = Qe::String(name.c_str());
        file.data = contents.back()->data();
        file.size = static_cast<s32>(content.size());
    }
    Journal asked;
    std::vector<std::unique_ptr<std::string>> contents;
};

// Callbacks that do nothing; a test needs the object for its cancelRequested flag.
class Events : public Qe::LoadEvents {
public:
    void onTextureLoadBegin(int) override {}
    void onTextureLoadFinished(int) override {}
};

// A loadable that writes what is done to it into a shared journal: "build" for the form without a
// file, "load" with path and content for the stream form, "destroy" when it is undone. The public
// flags script how its load ends.
class FakeLoadable : public Qe::Loadable {
public:
    FakeLoadable(Journal& journal, std::string label = "") : m_journal(journal), m_label(std::move(label)) {}

    using Qe::Loadable::loadableLoad;
    // Chooses which of the two ways the repository takes to hand over a file, called stream form
    // and content form in the failure cases below.
    bool loadableCanHandleLoadError() const override { return streams; }
    bool loadableLoad(Qe::LoadEvents* events) override
    {
        m_journal.push_back("build " + m_label);
        return finish(events);
    }
    bool loadableLoad(const Qe::PureString& path, Qe::InputStream& stream, Qe::LoadEvents* events) override
    {
        // Reads until the stream ends, so the journal proves which file was opened and that its
        // whole content arrived. An empty file leaves out the " = " part.
        std::string content;
        char c;
        while (stream.read_char(c))
            content += c;
        m_journal.push_back("load " + text(path) + (content.empty() ? "" : " = " + content));
        return finish(events);
    }
    // Uses the name given to add, not the path that was loaded; the two differ when a search path
    // was put in front.
    void loadableDestroy() override { m_journal.push_back("destroy " + text(name)); }

    bool fails = false;
    bool streams = false;
    bool cancels = false;
    // Named into the repository while this one loads.
    Qe::LoadRepository* repository = nullptr;
    std::vector<std::pair<std::string, FakeLoadable*>> adds;

private:
    // The common end of both load forms, reached after the journal entry, so a load that fails or
    // cancels is still listed. A loadable with adds needs its repository set, and one that cancels
    // needs a run with non-null events.
    bool finish(Qe::LoadEvents* events)
    {
        for (auto& [n, loadable] : adds)
            repository->add(Qe::PureString(n.c_str()), *loadable);
        if (cancels)
            events->cancelRequested = true;
        return !fails;
    }
    Journal& m_journal;
    std::string m_label;
};

class LoadRepositoryTest : public testing::Test {
protected:
    // Puts the spy in place of the global file system. TearDown must put the saved one back before
    // the spy's files go, or later tests would keep a pointer into a dead fixture.
    void SetUp() override
    {
        files.setNMaxOpenedFiles(8);
        files.m_memoryOnly = true;
        saved = Qe::fileSystem;
        Qe::fileSystem = &files;
    }
    void TearDown() override
    {
        Qe::fileSystem = saved;
        files.destroy();
    }
    // The loadables are held by pointer, so a returned reference stays valid when the vector
    // grows.
    FakeLoadable& make(const std::string& label = "")
    {
        loadables.push_back(std::make_unique<FakeLoadable>(journal, label));
        return *loadables.back();
    }
    // Adds an empty file under the same name, so the load succeeds and its journal line is the
    // bare path.
    FakeLoadable& named(const std::string& name)
    {
        files.addFile(name, "");
        FakeLoadable& l = make();
        repository.add(Qe::PureString(name.c_str()), l);
        return l;
    }

    SpyFileSystem files;
    Qe::FileSystem* saved = nullptr;
    Qe::LoadRepository repository;
    // Declared before the loadables, which hold a reference to it, so it is destroyed after them.
    Journal journal;
    std::vector<std::unique_ptr<FakeLoadable>> loadables;
};

// data/a.wav exists and is taken at the first question. For b.wav the first folder is asked in
// vain, and the empty path, being last, gives the bare name.
TEST_F(LoadRepositoryTest, SearchPathsFindTheFirstFolderHoldingTheFile)
{
    files.addFile("data/a.wav", "in data");
    files.addFile("b.wav", "bare");
    repository.addSearchPath("data/");
    repository.addSearchPath("");
    repository.addSearchPath("data/");
    ASSERT_EQ(repository.searchPaths.count, 2) << "a path added twice is listed once";
    repository.add("a.wav", make());
    repository.add("b.wav", make());
    EXPECT_TRUE(repository.load_(nullptr, false));
    EXPECT_EQ(journal, (Journal{"load data/a.wav = in data", "load b.wav = bare"}));
    // The last path is taken untested.
    EXPECT_EQ(files.asked, (Journal{"data/a.wav", "data/b.wav"}));
    EXPECT_EQ(repository.loadables.count, 0);
}

// A single path is also the last one, so there is nothing to choose and the file system is not
// asked.
TEST_F(LoadRepositoryTest, OneSearchPathIsJoinedWithoutATest)
{
    files.addFile("only/x.qem", "x");
    repository.addSearchPath("only/");
    repository.add("x.qem", make());
    EXPECT_TRUE(repository.load_(nullptr, false));
    EXPECT_EQ(journal, (Journal{"load only/x.qem = x"}));
    EXPECT_TRUE(files.asked.empty());
}

// A table's animation is named by its package path while the table's sound
// folder is the repository's search path: it is loaded from the package,
// not looked for under the sound folder.
TEST_F(LoadRepositoryTest, APackageMemberPathTakesNoSearchPath)
{
    files.addFile("t.qep|plunger.qea", "clip");
    files.addFile("w.wav", "wave");
    repository.addSearchPath("t.qep|sfx/");
    repository.addSearchPath("");
    // The bar marks a name that already leads into a package. With the search path joined on, it
    // would become t.qep|sfx/t.qep|plunger.qea, which doesn't exist.
    repository.add("t.qep|plunger.qea", make());
    repository.add("w.wav", make());
    EXPECT_TRUE(repository.load_(nullptr, false));
    EXPECT_EQ(journal, (Journal{"load t.qep|plunger.qea = clip", "load w.wav = wave"}));
    // Only the plain name was looked for, and as it is not in the sound folder, the empty path
    // serves it.
    EXPECT_EQ(files.asked, (Journal{"t.qep|sfx/w.wav"}));
}

// Added in nearly the reverse of the expected order. Folder b comes before c although its files
// were added later, .qea goes before .qem within b, and the loadable without a name is built
// before any file is read.
TEST_F(LoadRepositoryTest, LoadsByDirectoryThenExtensionThenNameAndUnnamedFirst)
{
    named("c/q.wav");
    named("b/p.qem");
    named("b/a.qea");
    repository.add(make("unnamed"));
    EXPECT_TRUE(repository.load_(nullptr, false));
    EXPECT_EQ(journal, (Journal{"build unnamed", "load b/a.qea", "load b/p.qem", "load c/q.wav"}));
}

TEST_F(LoadRepositoryTest, LoadablesAddedWhileLoadingComeInASecondSortedPass)
{
    FakeLoadable& first = named("m/a.qem");
    named("m/z.qem");
    files.addFile("n/y.qea", "");
    files.addFile("n/b.qea", "");
    first.repository = &repository;
    // Handed over with y before b, yet loaded with b first: the additions are sorted among
    // themselves after the first pass has ended with m/z.qem.
    first.adds = {{"n/y.qea", &make()}, {"n/b.qea", &make()}};
    EXPECT_TRUE(repository.load_(nullptr, false));
    EXPECT_EQ(journal, (Journal{"load m/a.qem", "load m/z.qem", "load n/b.qea", "load n/y.qea"}));
}

// With canFail, whatever loaded before the failure is undone in loading
// order; the failing loadable and those after it are left alone.
TEST_F(LoadRepositoryTest, AFailedRunUndoesWhatItLoaded)
{
    struct Case {
        const char* name;
        bool streams;
        bool missingFile;
    };
    // The missing-file cases first: the others add the file.
    for (const Case& c : {Case{"file missing, stream form", true, true}, Case{"file missing, content form", false, true},
                          Case{"load fails, stream form", true, false}, Case{"load fails, content form", false, false}}) {
        SCOPED_TRACE(c.name);
        journal.clear();
        // The failing l/3.a is added last but sorts into the middle, so two loadables come before
        // it and two after. The journal must never mention l/4.a or l/5.a.
        for (const char* n : {"l/1.a", "l/2.a", "l/4.a", "l/5.a"}) {
            FakeLoadable& l = named(n);
            l.streams = c.streams;
        }
        FakeLoadable& third = make();
        third.streams = c.streams;
        third.fails = true;
        if (!c.missingFile)
            files.addFile("l/3.a", "");
        repository.add("l/3.a", third);
        EXPECT_FALSE(repository.load_(nullptr, true));
        // A missing file is noticed before the loadable is called, so l/3.a has no load entry in
        // that case. It isn't destroyed in either case, having never loaded.
        const Journal loaded = c.missingFile ? Journal{"load l/1.a", "load l/2.a", "destroy l/1.a", "destroy l/2.a"}
                                             : Journal{"load l/1.a", "load l/2.a", "load l/3.a", "destroy l/1.a",
                                                       "destroy l/2.a"};
        EXPECT_EQ(journal, loaded);
        // The list is emptied after a failure too, which lets the next case start from nothing.
        EXPECT_EQ(repository.loadables.count, 0);
    }
}

// The late loadable enters while p/a.x loads but waits for the second pass, so p/b.x is loaded by
// the time it fails. Both have to be undone, which takes a record of loaded items that spans the
// passes.
TEST_F(LoadRepositoryTest, AFailureInTheSecondPassUndoesTheFirstPassToo)
{
    FakeLoadable& first = named("p/a.x");
    FakeLoadable& late = make();
    late.fails = true;
    files.addFile("q/late.x", "");
    first.repository = &repository;
    first.adds = {{"q/late.x", &late}};
    named("p/b.x");
    EXPECT_FALSE(repository.load_(nullptr, true));
    EXPECT_EQ(journal, (Journal{"load p/a.x", "load p/b.x", "load q/late.x", "destroy p/a.x", "destroy p/b.x"}));
}

// A cancel is not a failure: the run returns true although canFail is set, and what was loaded
// stays, with no destroy in the journal. The loadables that were skipped still leave the list.
TEST_F(LoadRepositoryTest, ACancelLetsTheCurrentLoadableFinishAndSkipsTheRest)
{
    Events events;
    named("k/1.a");
    named("k/2.a").cancels = true;
    named("k/3.a");
    EXPECT_TRUE(repository.load_(&events, true));
    EXPECT_EQ(journal, (Journal{"load k/1.a", "load k/2.a"}));
    EXPECT_EQ(repository.loadables.count, 0);
}

TEST_F(LoadRepositoryTest, PackedMembersAreUnpackedForLoadablesThatTakeContent)
{
    const std::string body(3000, 'w');
    QePack::MemberSpec member;
    member.name = "s/t.txt";
    member.data.assign(body.begin(), body.end());
    member.mode = 3;
    QePack::Bytes package;
    ASSERT_TRUE(QePack::writePackage({member}, {2, 0}, package));
    // Only the package is a file here. The member has no memory file of its own, so its content
    // can come only from unpacking pk.qep.
    files.addFile("pk.qep", std::string(package.begin(), package.end()));
    Qe::qepManager.setSize(16);
    repository.add("pk.qep|s/t.txt", make());
    EXPECT_TRUE(repository.load_(nullptr, true));
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0], "load pk.qep|s/t.txt = " + body);
    Qe::qepManager.setSize(16);
}

// Sounds come in packages whose members unpack front to back: chunks are
// skipped by reading, never by seeking.
TEST_F(LoadRepositoryTest, SoundsLoadFromPackedMembers)
{
    // Two channels of 16 bits take 4 bytes per sample, so the 400 data bytes are 100 samples. The
    // junk chunk has an odd length, and RIFF pads chunks to even sizes, so a skip that is off by
    // one byte would miss the loop and the data behind it.
    const Bytes withChunks = GraphicsTest::WavBuilder()
                                 .pcmFormat(2, 16)
                                 .chunk("junk", Bytes(301, 9))
                                 .sampler({{4, 90}}, 12)
                                 .data(Bytes(400, 3))
                                 .file();
    const Bytes adpcm = GraphicsTest::readFixture("sounds/adpcm-stereo.wav");
    std::vector<QePack::MemberSpec> members(2);
    members[0].name = "s/chunks.wav";
    members[0].data.assign(withChunks.begin(), withChunks.end());
    members[0].mode = 3;
    members[1].name = "s/adpcm.wav";
    members[1].data.assign(adpcm.begin(), adpcm.end());
    members[1].mode = 1;
    QePack::Bytes package;
    ASSERT_TRUE(QePack::writePackage(members, {2, 0}, package));
    files.addFile("snd.qep", std::string(package.begin(), package.end()));
    Qe::qepManager.setSize(16);
    Qe::LoadableSimpleWav chunks, coded;
    repository.add("snd.qep|s/chunks.wav", chunks);
    repository.add("snd.qep|s/adpcm.wav", coded);
    EXPECT_TRUE(repository.load_(nullptr, false));
    EXPECT_EQ(chunks.wav.sampleCount, 100);
    EXPECT_EQ(chunks.wav.loopStart, 4);
    EXPECT_EQ(chunks.wav.loopEnd, 90);
    EXPECT_EQ(Bytes(chunks.wav.data, chunks.wav.data + chunks.wav.dataSize), Bytes(400, 3));
    // The same bytes loaded straight from memory give the expected values. This checks that
    // reading through the package changes nothing, not that the decoding itself is right.
    Qe::SimpleWav direct;
    Qe::MemoryInputStream stream(adpcm.data(), static_cast<int>(adpcm.size()));
    ASSERT_TRUE(direct.load(stream, nullptr, 0));
    EXPECT_EQ(coded.wav.sampleCount, direct.sampleCount);
    EXPECT_EQ(Bytes(coded.wav.data, coded.wav.data + coded.wav.dataSize),
              Bytes(direct.data, direct.data + direct.dataSize));
    Qe::qepManager.setSize(16);
}

TEST_F(LoadRepositoryTest, ARunThatMayNotFailStopsNamingTheFile)
{
    // A damaged sound: the reader says why, the run stops with the file's
    // name instead of reading past the data.
    Bytes damaged = GraphicsTest::WavBuilder().pcmFormat(1, 16).data(Bytes(40, 1)).file();
    // Cuts the file to 30 bytes. In the usual RIFF layout samples start no earlier than byte 44,
    // so not even the header is whole.
    damaged.resize(30);
    files.addFile("sounds/broken.wav", std::string(damaged.begin(), damaged.end()));
    Qe::LoadableSimpleWav sound;
    repository.add("sounds/broken.wav", sound);
    // Caught by hand instead of with EXPECT_FATAL, because the message has to be searched for the
    // file name. Getting past load_ is a failure in itself.
    try {
        repository.load_(nullptr, false);
        ADD_FAILURE() << "no fatal stop";
    } catch (const QeTest::FatalError& error) {
        EXPECT_NE(error.message.find("sounds/broken.wav"), std::string::npos) << error.message;
    }
    // The stop must not leave half-read sound data behind.
    EXPECT_EQ(sound.wav.data, nullptr);
}

TEST_F(LoadRepositoryTest, NamesLockAndEmptyRuns)
{
    // A run with nothing to load succeeds.
    EXPECT_TRUE(repository.load_(nullptr, true));
    FakeLoadable& l = make();
    repository.add("some/name.x", l);
    EXPECT_EQ(l.name, "some/name.x");
    // Adding the same loadable again replaces its name, and a null name clears it instead of
    // keeping the old one.
    repository.add(Qe::PureString(), l);
    EXPECT_TRUE(l.name.isNull());
    repository.removeAll();
    EXPECT_EQ(repository.loadables.count, 0);
    // A locked repository takes no additions, and trying is a fatal stop, not an ignored call.
    repository.locked = true;
    EXPECT_FATAL(repository.add(l));
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
