/*
 * Turns a table's logic description into its binary form and checks the names that binary carries
 * against a package. The steps pass plain data along: compileLogic makes the bytes,
 * collectBoundNames reads them back through the engine into a list of BoundName, and
 * checkBoundNames looks each one up among the package's models, animations, waves and string keys.
 * Compiler complaints and missing names end up in the caller's Diagnostics, while a description
 * that does not read back is explained through a string instead. Engine log output is held in a
 * LogLines object while descriptions, models and animations load.
 */
#include "qcontent/Logic.h"
#include "qcontent/Lint.h"
#include "Text.h"

#include "CTessel/Common/TSDescription.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSTypes.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Animation.h"
#include "qe/Model.h"
#include "qe/TypeInfo.h"
#include "qcontent/LogLines.h"
#include "qe/Stream.h"

#include <cstring>
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <memory>

namespace QContent {

namespace {

// Each message of the compiler is one line "file:line: text".
void addMessages(std::string const& text, Diagnostics& diagnostics)
{
    // Cuts the text at newlines and adds each piece as a diagnostic of its own. A last line
    // without a newline runs to the end of the text, and blank lines are dropped, so "a\n\nb" adds
    // "a" and "b".
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            diagnostics.add(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

// Succeeds only when the compiler returns true and also writes no message, so a single warning is
// enough to fail the build. On failure output stays empty and *objects is not written; objects may
// be null when the caller has no use for the count.
bool compileLogic(std::string const& path, Bytes const& source, Bytes& output, Diagnostics& diagnostics, int* objects)
{
    output.clear();
    // Checked before the size is narrowed to int for the stream below, and before the compiler
    // sees the data. A source of exactly kMaxSize bytes still passes.
    if (source.size() > size_t(TSDescriptionFormat::kMaxSize)) {
        diagnostics.error(path, "the logic description is larger than " +
                                    std::to_string(TSDescriptionFormat::kMaxSize) + " bytes");
        return false;
    }
    Qe::MemoryInputStream in(source.data(), static_cast<int>(source.size()));
    Qe::TextFileMessages messages(Qe::PureString(path.c_str()));
    Qe::DynamicArray<u8> binary;
    bool ok;
    {
        // The compiler's messages reach the list below; its log lines would
        // repeat them.
        LogLines quiet;
        // The result is kept apart from the messages because the two can disagree: true with text
        // means warnings, and false without text still needs an error of its own further down.
        ok = TSDescriptionCompiler::Compile(in, binary, false, &messages);
    }
    const std::string text(messages.text.data() ? messages.text.data() : "", size_t(messages.text.length()));
    // The compiler's own lines are added first, then one that explains why warnings alone stop the
    // build. When the compile failed as well, its messages already say so and nothing more is
    // added.
    if (!text.empty()) {
        addMessages(text, diagnostics);
        if (ok)
            diagnostics.error(path, "the logic description compiles only with warnings (above); a table "
                                    "must compile cleanly");
        return false;
    }
    if (!ok) {
        diagnostics.error(path, "the logic description does not compile");
        return false;
    }
    output.assign(binary.begin(), binary.begin() + binary.count);
    if (objects)
        *objects = logicObjectCount(output);
    return true;
}

// Walks the binary's header without the engine and returns its object count, or -1 when the magic
// differs or the data ends too early. Numbers are put together byte by byte, lowest first, so the
// result depends neither on the host's byte order nor on alignment.
int logicObjectCount(Bytes const& compiled)
{
    size_t at = 8;  // magic, version, flags
    // Captures the read position by reference, so each check applies to wherever the walk has got
    // to. The u16At and u32At helpers do no checking themselves; a need() call has to come before
    // them.
    auto need = [&](size_t n) { return at + n <= compiled.size(); };
    auto u16At = [&](size_t p) { return u32(compiled[p]) | u32(compiled[p + 1]) << 8; };
    auto u32At = [&](size_t p) { return u16At(p) | u16At(p + 2) << 16; };
    // The order matters: need(0) proves that the first 8 bytes exist before memcmp reads 4 of
    // them, and need(4) then covers the string count that is read next.
    if (!need(0) || std::memcmp(compiled.data(), TSDescriptionFormat::kMagic, 4) != 0 || !need(4))
        return -1;
    const u32 strings = u32At(at);
    at += 4;
    for (u32 i = 0; i < strings; ++i) {
        if (!need(2))
            return -1;
        // A string is a two-byte length followed by that many bytes, so a length of 5 moves the
        // position by 7. A length that points past the end is caught by the next need() call,
        // before anything is read there.
        at += 2 + u16At(at);
    }
    // Four bytes are stepped over and the object count is the two-byte number after them. With no
    // strings the position is 12 here, so the count sits at offset 16 and the data must hold at
    // least 18 bytes.
    if (!need(4 + 2))
        return -1;
    at += 4;
    return int(u16At(at));
}

namespace {

// The kind of name a string property's editor hint selects; false for
// every other property.
bool kindOf(std::string const& definition, BoundName& out)
{
    // Matched as a prefix up to the opening quote; the text up to the next quote is the model
    // file. GeometrySelector("playfield.qem" followed by anything gives the kind Space and the
    // model playfield.qem. Without a closing quote the hint is not recognised.
    static std::string const geometry = "GeometrySelector(\"";
    if (definition.compare(0, geometry.size(), geometry) == 0) {
        size_t const end = definition.find('"', geometry.size());
        if (end == std::string::npos)
            return false;
        out.kind = BoundName::Space;
        out.model = definition.substr(geometry.size(), end - geometry.size());
        return true;
    }
    if (definition == "AnimationSelector()") {
        out.kind = BoundName::AnimationFile;
        return true;
    }
    // 13 is the length of "ClipSelector(", so whatever arguments follow are accepted and ignored.
    // The animation and sound hints are compared whole because they take none.
    if (definition.compare(0, 13, "ClipSelector(") == 0) {
        out.kind = BoundName::Clip;
        return true;
    }
    if (definition == "SoundSampleSelector()") {
        out.kind = BoundName::Wave;
        return true;
    }
    return false;
}

} // namespace

// Loads the compiled bytes into an engine and lists the names its objects' properties hold.
// Reading them back rather than parsing the source also finds names that a type sets by default.
// On failure out is empty and why holds the reader's messages.
bool collectBoundNames(Bytes const& compiled, std::vector<BoundName>& out, std::string& why)
{
    out.clear();
    // The engine is given the description's own object count plus 16, so 40 objects give 56. A
    // count of 0 or -1 falls back to 16, and bad data is then left for ParseBin to report.
    TSEngine engine(logicObjectCount(compiled) > 0 ? logicObjectCount(compiled) + 16 : 16);
    Qe::MemoryInputStream in(compiled.data(), static_cast<int>(compiled.size()));
    Qe::TextFileMessages messages(Qe::PureString("description"));
    bool read;
    {
        LogLines quiet;
        read = engine.ParseBin(in, true, &messages);
    }
    if (!read) {
        why = "the compiled description does not read back: " +
              std::string(messages.text.data() ? messages.text.data() : "", size_t(messages.text.length()));
        return false;
    }
    for (int i = 0; i < engine.GetObjectCount(); ++i) {
        TSTarget* object = engine.GetObject(unsigned(i));
        if (!object || !object->GetDesc())
            continue;
        for (TSPropertyDesc const& property : object->GetDesc()->m_Properties) {
            if (!property.provider || !property.getter.fn)
                continue;
            // A property with a threshold counts only when the object has more instances than
            // that: with threshold 1, one instance skips it and two keep it. A negative threshold
            // never skips.
            if (property.threshold >= 0 && object->GetInstanceCount() <= property.threshold)
                continue;
            BoundName bound;
            bool const known = kindOf(textOf(property.provider->GetDefinition(0)), bound);
            // A plain string property is considered only when no editor hint matched, so a hinted
            // name keeps the kind its hint gave it. Properties that are neither are skipped before
            // their getter is called.
            bool const text = !known && dynamic_cast<TSStringPVP const*>(property.provider);
            if (!known && !text)
                continue;
            void const* value = property.getter.Call(object);
            if (!value)
                continue;
            // Both the hinted and the plain string properties are read as a TSStr. An empty name
            // means that nothing is bound, so it is left out and not reported as missing later.
            bound.name = textOf(static_cast<TSStr const*>(value)->view());
            if (bound.name.empty())
                continue;
            if (text) {
                // The display's texts are string keys of the table's strings.
                if (bound.name.compare(0, 4, "DMD_") != 0)
                    continue;
                bound.kind = BoundName::StringKey;
            }
            // A ball's Geometry selects from the ball model but names the
            // model file itself.
            if (bound.kind == BoundName::Space && endsWith(bound.name, ".qem"))
                bound.kind = BoundName::Model;
            bound.object = textOf(object->GetName());
            bound.property = textOf(property.lookupName);
            out.push_back(std::move(bound));
        }
    }
    return true;
}

namespace {

// The line (from 1) of the description that sets "object.property", 0
// when none does (a name the type gives by default).
int boundNameLine(std::string const& source, BoundName const& bound)
{
    // Looks for the literal text "object.property" and accepts a hit only when it starts the
    // source or follows whitespace, and when "=" comes after it, with blanks or tabs allowed
    // between. For Ball.Geometry this rejects BigBall.Geometry, where a letter precedes the hit,
    // and Ball.Geometry2, where a digit follows it.
    std::string const target = bound.object + "." + bound.property;
    for (size_t at = source.find(target); at != std::string::npos; at = source.find(target, at + 1)) {
        bool const startsLine = at == 0 || source[at - 1] == '\n' || std::isspace(static_cast<unsigned char>(source[at - 1]));
        size_t after = at + target.size();
        while (after < source.size() && (source[after] == ' ' || source[after] == '\t'))
            ++after;
        if (startsLine && after < source.size() && source[after] == '=')
            return 1 + static_cast<int>(std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }
    return 0;
}

} // namespace

bool checkBoundNames(std::string const& path, std::vector<BoundName> const& names, PackageContents const& package,
                     Diagnostics& diagnostics, std::string const* source)
{
    // Maps member names to the package's own bytes without copying them, so lookups by name are
    // cheap. The package must stay unchanged while this function runs.
    std::map<std::string, Bytes const*> members;
    for (auto const& [name, bytes] : package.members)
        members[name] = bytes;
    // Each model and animation is read once, on first need.
    std::map<std::string, std::unique_ptr<Qe::Fp::Model>> models;
    std::vector<std::unique_ptr<Qe::Fp::Animation>> animations;
    bool animationsRead = false;
    auto modelOf = [&](std::string const& file) -> Qe::Fp::Model* {
        auto found = models.find(file);
        if (found != models.end())
            return found->second.get();
        // The empty entry is made before the member is looked up or loaded. A file that is absent
        // or does not load therefore stays in the map as null, and later names that refer to it
        // get that answer without another attempt.
        std::unique_ptr<Qe::Fp::Model>& model = models[file];
        auto member = members.find(file);
        if (member == members.end())
            return nullptr;
        LogLines quiet;
        Qe::TypeInfo::update();
        Qe::MemoryInputStream stream(member->second->data(), static_cast<int>(member->second->size()));
        auto loaded = std::make_unique<Qe::Fp::Model>();
        if (loaded->loadWithHeader(Qe::PureString(file.c_str()), stream, nullptr, nullptr))
            model = std::move(loaded);
        return model.get();
    };
    auto hasClip = [&](std::string const& clip) {
        if (!animationsRead) {
            // Set before the scan, so a package without usable animations is not scanned again for
            // each clip. Files that fail to load are left out, and a clip counts as present when
            // any loaded animation has it.
            animationsRead = true;
            for (auto const& [name, bytes] : members) {
                if (!endsWith(name, ".qea"))
                    continue;
                LogLines quiet;
                Qe::MemoryInputStream stream(bytes->data(), static_cast<int>(bytes->size()));
                auto animation = std::make_unique<Qe::Fp::Animation>();
                if (animation->loadableLoad(Qe::PureString(name.c_str()), stream, nullptr))
                    animations.push_back(std::move(animation));
            }
        }
        for (auto const& animation : animations)
            if (animation->findClipIndexByName(Qe::PureString(clip.c_str())) >= 0)
                return true;
        return false;
    };
    std::set<std::string> keys;
    bool keysRead = false;
    auto hasKey = [&](std::string const& key) {
        if (!keysRead) {
            keysRead = true;
            auto table = members.find("strings_eng.lst");
            std::vector<std::string> list;
            // Findings about the string table itself are thrown away here, since this function
            // reports only missing keys. Without the table the set stays empty, and each key that
            // is asked for counts as missing.
            Diagnostics ignored;
            if (table != members.end())
                lintStringTable("strings_eng.lst", *table->second, ignored, &list);
            keys.insert(list.begin(), list.end());
        }
        return keys.count(key) > 0;
    };
    bool ok = true;
    for (BoundName const& bound : names) {
        std::string missing;
        switch (bound.kind) {
        case BoundName::Space: {
            // Lamps select from the playfield, which the table binds on its
            // own model.
            std::string const file = bound.model == "playfield.qem" ? "table.qem" : bound.model;
            Qe::Fp::Model* model = modelOf(file);
            if (!model)
                missing = "the package has no model \"" + file + "\" that loads, for the space \"" + bound.name +
                          "\"";
            else if (!model->findSpaceByName(Qe::PureString(bound.name.c_str())))
                missing = "no space \"" + bound.name + "\" in " + file;
            break;
        }
        case BoundName::Model:
            if (!modelOf(bound.name))
                missing = "no model \"" + bound.name + "\" that loads in the package";
            break;
        case BoundName::AnimationFile:
            // The table loads NAME.qea from its data path.
            if (!members.count(bound.name + ".qea"))
                missing = "no animation file \"" + bound.name + ".qea\" in the package";
            break;
        case BoundName::Clip:
            if (!hasClip(bound.name))
                missing = "no clip \"" + bound.name + "\" in the package's animations";
            break;
        case BoundName::Wave:
            // A wave may be named with or without its extension: "bump" is satisfied by sfx/bump
            // or by sfx/bump.wav.
            if (!members.count("sfx/" + bound.name) && !members.count("sfx/" + bound.name + ".wav"))
                missing = "no wave \"" + bound.name + "\" under sfx/";
            break;
        case BoundName::StringKey:
            if (!hasKey(bound.name))
                missing = "no key \"" + bound.name + "\" in strings_eng.lst (the display would show "
                          "\"NOT_LOCALIZED_YET\")";
            break;
        }
        if (!missing.empty()) {
            // The line is found by searching the source text again, since a BoundName stores no
            // position. It is 0 when the name comes from a default and has no assignment in the
            // source.
            diagnostics.error(path, source ? boundNameLine(*source, bound) : 0,
                              "object \"" + bound.object + "\", property " + bound.property + ": " + missing);
            ok = false;
        }
    }
    return ok;
}

} // namespace QContent
