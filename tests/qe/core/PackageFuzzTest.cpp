// Damaged and hostile packages: random mutations of packages made by the
// writer, read through the package manager and every block decoder. The
// sanitizers turn any read or write outside a buffer into a failure; the
// checks here only ask that nothing hangs and that reads stay in bounds.
#include "qe/FileSystem.h"
#include "qe/Huffman.h"
#include "qe/Qep.h"
#include "qe/Qez.h"
#include "qepack/PackageWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QePack::Bytes;

// The bytes depend on nothing but n and seed, since mt19937 gives the same sequence everywhere.
// Roughly one step in three repeats earlier output, which gives the packers matches to find, and
// the rest add single literals.
Bytes sample(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out;
    while (static_cast<int>(out.size()) < n) {
        if (out.size() > 8 && rng() % 3 == 0) {
            // The distance runs from 1 to 3000 and never beyond what is written. The index below
            // follows the growing size, so a distance shorter than the length repeats its own
            // output: distance 1 with length 5 appends the last byte five times.
            size_t d = 1 + rng() % std::min<size_t>(out.size(), 3000);
            for (size_t k = 0, len = 2 + rng() % 30; k < len; ++k)
                out.push_back(out[out.size() - d]);
        } else {
            // The literal holds 17 characters before its terminating zero, so index 0 to 16 never
            // picks the terminator.
            out.push_back(static_cast<u8>("pinball flipper \n"[rng() % 17]));
        }
    }
    // The last repeat may run up to 30 bytes past n, so the surplus is cut off here.
    out.resize(static_cast<size_t>(n));
    return out;
}

// Four packages result, one for each pairing of variant 1 or 2 with checked off or on. Each holds
// five members, one per packing mode, so one package leads a reader through all the modes.
std::vector<Bytes> seedPackages()
{
    std::vector<Bytes> seeds;
    for (int variant = 1; variant <= 2; ++variant) {
        for (bool checked : {false, true}) {
            std::vector<QePack::MemberSpec> members;
            for (int mode = 0; mode <= 4; ++mode) {
                QePack::MemberSpec m;
                m.name = "dir" + std::to_string(mode % 2) + "/m" + std::to_string(mode) + ".bin";
                // The seed differs for each member of a package (7 to 11 in variant 1, 14 to 18 in
                // variant 2), but the checked and unchecked packages of a variant hold the same
                // data.
                m.data = sample(mode == 2 ? 9000 : 6000, static_cast<unsigned>(mode + variant * 7));
                m.mode = mode;
                m.options.checked = checked;
                members.push_back(m);
            }
            Bytes out;
            QePack::writePackage(members, {variant, 0}, out);
            seeds.push_back(out);
        }
    }
    return seeds;
}

// Makes one to four edits in place. The generator belongs to the caller, so its state carries over
// from one round to the next.
void mutate(Bytes& b, std::mt19937& rng)
{
    int const edits = 1 + static_cast<int>(rng() % 4);
    // A truncation at position 0 leaves nothing behind. Testing for that before each edit keeps
    // the remainders below from dividing by zero.
    for (int e = 0; e < edits && !b.empty(); ++e) {
        size_t at = rng() % b.size();
        switch (rng() % 6) {
        case 0: b[at] ^= static_cast<u8>(1u << (rng() % 8)); break;
        case 1: b[at] = static_cast<u8>(rng()); break;
        case 2: b[at] = (rng() % 2) ? 0xFF : 0x00; break;
        case 3: b.resize(at); break;
        // An insertion moves everything behind it by one byte, so offsets recorded earlier in the
        // package no longer match their data.
        case 4: b.insert(b.begin() + static_cast<long>(at), static_cast<u8>(rng())); break;
        default: {
            // Blocks and tables start right after the header: hit them harder.
            size_t near = rng() % std::min<size_t>(b.size(), 96);
            b[near] = static_cast<u8>(rng());
        }
        }
    }
}

// Opens, lists and reads every member of the package; the reads stop at the
// first failure.
void exercise(Bytes const& package)
{
    // An exact-size heap copy, so a read past the end is caught.
    std::unique_ptr<u8[]> exact(new u8[package.size() + 1]);
    std::copy(package.begin(), package.end(), exact.get());
    Qe::SimpleMemoryFileSystem fs;
    fs.setNMaxOpenedFiles(4);
    fs.m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String("f.qep"), exact.get(), static_cast<s32>(package.size())});
    Qe::FileList list;
    // A package that cannot be listed yields no names to open, and refusing it is a valid outcome.
    if (fs.getFileList("f.qep|", list, 8) != 0)
        return;
    for (int i = 0; i < list.size(); ++i) {
        std::string name = "f.qep|" + std::string(list[i].data(), static_cast<size_t>(list[i].length()));
        Qe::FileSystemEntryInformation info;
        fs.getInformation(Qe::PureString(name.c_str()), info);
        Qe::InputStream* s = fs.eopen(Qe::PureString(name.c_str()));
        if (!s)
            continue;
        // The size comes from a table that may be damaged, so it is capped at 1 MiB before it
        // decides how much memory to allocate.
        s64 const want = std::min<s64>(info.size, 1 << 20);
        std::vector<u8> out(static_cast<size_t>(want) + 1);
        // The piece size grows with the index (1, 998, 1995 and so on), so decoders have to stop
        // and resume at different points. The first entry is read byte by byte.
        int chunk = 1 + i * 997;
        s64 got = 0;
        while (got < want) {
            int n = s->read(out.data() + got, static_cast<int>(std::min<s64>(chunk, want - got)));
            if (n <= 0)
                break;
            got += n;
        }
        fs.close(*s);
        // The same member is then fetched through the manager, which hands out its content without
        // the stream read above. Adding 6 skips the "f.qep|" prefix. The result is ignored because
        // a refusal is as good as a success.
        Qe::Qep* q = nullptr;
        if (Qe::qepManager.eopen("f.qep", q, &fs) == 0) {
            Qe::FileSystem::FileContent content;
            bool base;
            q->readFileContent(Qe::PureString(name.c_str() + 6), base, content);
            Qe::qepManager.close(*q);
        }
    }
    fs.destroy();
}

TEST(PackageFuzz, MutatedPackagesNeverLeaveTheirBuffers)
{
    Qe::qepManager.setSize(16);
    std::vector<Bytes> const seeds = seedPackages();
    // The undamaged packages go first, so a fault in ordinary reading shows up before any
    // mutation.
    for (auto const& s : seeds)
        exercise(s);
    // The fixed seed makes failures repeatable, but all rounds draw from this one generator: to
    // reproduce round 900, the mutations of rounds 0 to 899 must be drawn first.
    std::mt19937 rng(20261217);
    for (int round = 0; round < 1500; ++round) {
        Bytes b = seeds[static_cast<size_t>(round) % seeds.size()];
        mutate(b, rng);
        exercise(b);
    }
    Qe::qepManager.setSize(16);
}

// Each block decoder alone, over exact-size input and output buffers.
TEST(PackageFuzz, BlockDecodersRefuseOrDecodeWithinBounds)
{
    Bytes const data = sample(20000, 5);
    int const n = static_cast<int>(data.size());
    // The kind selects the decoder in the switch below: 0 LZSS, 1 T2, 2 T1 and 3 windowed Huffman.
    struct Seed {
        int kind;
        Bytes packed;
    };
    std::vector<Seed> seeds = {
        {0, QePack::packLzss(data.data(), 4096, 0)},
        {1, QePack::packT2(data.data(), n, 0)},
        {1, QePack::packT2(data.data(), n, 3)},
        {2, QePack::packT1(data.data(), n, false, 4096, 15)},
        {2, QePack::packT1(data.data(), n, true)},
        {3, QePack::packHuffmanWindow(data.data(), n, 0, 15)},
    };
    // One window serves all rounds of kinds 0 and 3 and is not cleared between them.
    std::vector<u8> window(32768, 0);
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        Seed const& seed = seeds[static_cast<size_t>(round) % seeds.size()];
        Bytes b = seed.packed;
        // Rounds 0 to 5 decode each seed undamaged; mutation starts with round 6.
        if (round >= static_cast<int>(seeds.size()))
            mutate(b, rng);
        std::unique_ptr<u8[]> in(new u8[b.size() + 1]);
        std::copy(b.begin(), b.end(), in.get());
        // The LZSS seed was packed from the first 4096 bytes only. The output buffer has exactly
        // the size passed to the decoder, so a single byte too many is caught.
        int const outSize = seed.kind == 0 ? 4096 : n;
        std::unique_ptr<u8[]> out(new u8[static_cast<size_t>(outSize)]);
        int const len = static_cast<int>(b.size());
        bool ok = false;
        switch (seed.kind) {
        case 0: ok = Qe::lzssDecode(in.get(), len, out.get(), outSize, window.data(), 0); break;
        case 1: ok = Qe::qezDecompressT2(in.get(), len, out.get(), outSize); break;
        case 2: ok = Qe::qezDecompressT1(in.get(), len, out.get(), outSize); break;
        default: {
            Qe::InputBitStream_Memory bits(in.get(), len);
            ok = Qe::huffmanDecodeWindowed(bits, out.get(), outSize, window.data(), 0);
        }
        }
        // Only undamaged blocks must decode, and to the original bytes. A mutated block may be
        // refused or may decode to something else, so its result is not checked.
        if (round < static_cast<int>(seeds.size())) {
            EXPECT_TRUE(ok) << "seed " << round;
            EXPECT_TRUE(std::equal(out.get(), out.get() + outSize, data.begin())) << "seed " << round;
        }
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
