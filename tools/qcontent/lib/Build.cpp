/*
 * Turns the packages a manifest describes into package bytes and runs the tool's command line. A
 * build or check loads the manifest and the required keys, then takes each chosen package through
 * buildPackage, where every member's source passes a stage, the results are checked against one
 * another, and the package is written in memory and read back. All faults gather in one
 * Diagnostics that the steps share, and a step compares its count with an earlier one to learn
 * whether anything failed since. Files are replaced only after all chosen packages came through
 * without a fault. The other commands read their own arguments and hand over to the renderer, the
 * layout code or a headless run.
 */
#include "qcontent/Build.h"
#include "qcontent/Logic.h"
#include "qcontent/TableRun.h"

#include "qcontent/Dmd.h"
#include "qcontent/Font.h"
#include "qcontent/GuiConfig.h"
#include "qcontent/Model.h"
#include "qcontent/Render.h"
#include "qcontent/TableLook.h"
#include "qcontent/Sfx.h"
#include "qcontent/TableLayout.h"
#include "qcontent/Texture.h"
#include "qepack/PackageWriter.h"
#include "qe/PngWriter.h"
#include "qe/Qep.h"
#include "qe/Qez.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace QContent {

namespace {

// The result is in lexically normal form with forward slashes, so one file has one spelling:
// "data" and "gui/../a.cfg" give "data/a.cfg". checkUnnamedFiles compares such paths as plain
// strings and relies on this. Symbolic links are not resolved, and an absolute second path
// replaces the folder.
std::string joined(std::string const& dir, std::string const& relative)
{
    return (fs::path(dir) / relative).lexically_normal().generic_string();
}

// Takes the last four characters off unseen, so the name has to end in ".qep": "game_cfg.qep"
// gives "game_cfg". This is the inverse of the ".qep" that checkRequiredTablesExist appends, and
// both must keep to the same form of package name.
std::string packageBase(std::string const& file) { return file.substr(0, file.size() - 4); }

bool readSource(std::string const& path, Bytes& out)
{
    // The error code overload makes a missing path or a folder a plain false instead of an
    // exception, so the caller can report it as a content error and go on with the next member.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    return QePack::readFile(path, out);
}

bool lowerEndsWith(std::string const& text, char const* suffix)
{
    std::string lower = text;
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be. Only the text is lowered, so the suffix must be given in lower
    // case: "A.SVG" matches ".svg" but not ".SVG".
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string const s = suffix;
    return lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
}

// Makes one member's output from its source bytes. A false result keeps the member out of the
// package, with the reason left in the diagnostics. Stages that read further files append them to
// the dependencies, so a change in one of those rebuilds the package too. The branches are tried
// in turn and whatever matches none is handled as a texture, so a new stage needs its branch above
// that part.
bool runStage(PackageRecipe const& package, MemberRecipe const& member, RequiredKeys const& required,
              TableStage& tables, std::string const& dataDir, std::string const& path, Bytes const& source, Bytes& output,
              std::vector<std::string>& dependencies, std::vector<std::string>& notes, Diagnostics& diagnostics)
{
    if (member.stage == "copy") {
        output = source;
        return true;
    }
    if (member.stage == "config" || member.stage == "gui_config") {
        // A GUI file is built with the others of its package, below.
        output = source;
        return lintConfig(path, source, diagnostics);
    }
    if (member.stage == "gui_script") {
        // Run by the build of the GUI files that name it, below.
        output = source;
        return lintGuiScript(path, source, diagnostics);
    }
    if (member.stage == "strings") {
        output = source;
        std::string const table = stringTableName(member.name);
        if (table.empty()) {
            diagnostics.error(path, "a string table's member is named <table>_<language>.lst, not '" + member.name + "'");
            return false;
        }
        std::vector<std::string> keys;
        bool const ok = lintStringTable(path, source, diagnostics, &keys);
        // The key check stands before "&& ok" on purpose: it runs even when the table's own lines
        // had faults, so one build reports bad lines and missing keys together. It works on the
        // keys the lint just collected and looks them up under the package's name without ".qep"
        // and the table's name.
        return checkRequiredKeys(path, packageBase(package.file), table, keys, required, diagnostics) && ok;
    }
    if (member.stage == "model") {
        std::vector<std::string> files;
        bool const ok = buildModel(path, source, dataDir, output, diagnostics, &files);
        // The files the model drew on are brought to the same normal form as the paths from
        // joined, so a file reached both ways is spelled alike in the depfile.
        for (std::string const& file : files)
            dependencies.push_back(fs::path(file).lexically_normal().generic_string());
        return ok;
    }
    if (member.stage == "anim")
        return buildAnimation(path, source, output, diagnostics);
    if (member.stage == "font") {
        std::string face;
        std::vector<std::string> images;
        // Fonts have two kinds of further input: one face, empty when none was reported, and a
        // list of images. The face is recorded as it was reported, the images in normal form.
        bool const ok = buildFont(path, source, output, diagnostics, &face, dataDir, &images);
        if (!face.empty())
            dependencies.push_back(face);
        for (std::string const& image : images)
            dependencies.push_back(fs::path(image).lexically_normal().generic_string());
        return ok;
    }
    if (member.stage == "sfx")
        return buildSfx(path, source, output, diagnostics);
    if (member.stage == "dmd") {
        std::string face;
        bool const ok = buildDmd(path, member.name, source, output, diagnostics, &face);
        if (!face.empty())
            dependencies.push_back(face);
        return ok;
    }
    if (member.stage == "tablecfg") {
        output = source;
        return lintTableCfg(path, source, diagnostics);
    }
    if (member.stage == "table") {
        std::vector<std::string> files;
        // The stage object is shared by all members of the package, since it gathers the texture
        // names that buildPackage asks it for once the members are through.
        bool const ok = tables.build(path, member.name, source, output, diagnostics, dataDir, &files);
        for (std::string const& file : files)
            dependencies.push_back(fs::path(file).lexically_normal().generic_string());
        return ok;
    }
    if (member.stage == "logic") {
        int objects = 0;
        if (!compileLogic(path, source, output, diagnostics, &objects))
            return false;
        // The count goes to the notes rather than straight to the output, because run prints notes
        // only once every chosen package has passed. A check, or a build with errors, therefore
        // prints none.
        notes.push_back(package.file + "|" + member.name + ": " + std::to_string(objects) + " logic objects");
        return true;
    }
    if (member.stage == "wav") {
        output = source;
        return checkWav(path, source, diagnostics);
    }
    // texture
    TextureRecipe recipe;
    // Filled by whichever step fails first: the recipe, the reading of the picture or the building
    // of the texture. The steps stop at the first failure, so a later one doesn't overwrite the
    // reason.
    std::string why;
    Picture picture;
    bool const svg = lowerEndsWith(path, ".svg");
    if (!parseTextureRecipe(member.options, recipe, why)) {
        diagnostics.error(path, why);
        return false;
    }
    // Zero stands for a side the recipe didn't give. An SVG needs both, so a width of 512 without
    // a height is refused here, while for a PNG the next test refuses either one, as its size
    // comes from its pixels.
    if (svg && (recipe.width == 0 || recipe.height == 0)) {
        diagnostics.error(path, "an SVG source needs 'width' and 'height' to render at");
        return false;
    }
    if (!svg && (recipe.width != 0 || recipe.height != 0)) {
        diagnostics.error(path, "'width' and 'height' are for SVG sources; a PNG keeps its size");
        return false;
    }
    if (!svg && !lowerEndsWith(path, ".png")) {
        diagnostics.error(path, "a texture source is a .png or .svg file");
        return false;
    }
    bool const read = svg ? rasterizeSvg(source, recipe.width, recipe.height, picture, why) : readPng(source, picture, why);
    if (!read || !buildTexture(picture, recipe, output, why)) {
        diagnostics.error(path, why);
        return false;
    }
    return true;
}

// The package read back through the engine's package reader: the table in
// name order and every member's bytes as they were given.
bool readsBack(Bytes const& bytes, std::vector<QePack::MemberSpec> const& members, std::string& why)
{
    std::vector<PackageMember> back;
    if (!readPackage(bytes, back)) {
        why = "the engine does not read the package written";
        return false;
    }
    // The counts are compared first, which keeps the index within both lists. Members are then
    // compared place by place, so the specs must stand in the order of the package's own table:
    // the same members in another order count as a failure.
    bool same = back.size() == members.size();
    for (size_t i = 0; same && i < back.size(); ++i)
        same = back[i].name == members[i].name && back[i].data == members[i].data;
    if (!same)
        why = "the package does not read back as the members written, in name order";
    return same;
}

std::string escapeDepfile(std::string const& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

// The package's GUI files built together as the game builds them, against
// the members of the GUI's graphics package, every package's members by
// their full name and the keys of the game's string table.
void lintGuiMembers(Manifest const& manifest, PackageRecipe const& package, std::vector<QePack::MemberSpec> const& specs,
                    std::string const& dataDir, Diagnostics& diagnostics)
{
    GuiConfigSet set;
    for (MemberRecipe const& member : package.members) {
        if (member.stage != "gui_config" && member.stage != "gui_script")
            continue;
        // The bytes come from the built specs, not from a second read of the file, so what is
        // checked is what goes into the package. A member without a spec is passed over.
        auto spec = std::find_if(specs.begin(), specs.end(), [&](QePack::MemberSpec const& s) { return s.name == member.name; });
        if (spec != specs.end())
            set.files.push_back(GuiConfigFile{joined(dataDir, member.source), member.name, spec->data,
                                              member.stage == "gui_script"});
    }
    if (set.files.empty())
        return;
    for (PackageRecipe const& p : manifest.packages)
        for (MemberRecipe const& m : p.members) {
            // Members of all packages go in under their full name. The short name is added just
            // for this package and the graphics package, so "a.qep|x.qet" is known everywhere but
            // plain "x.qet" only from those two.
            set.members.insert(p.file + "|" + m.name);
            // This compares addresses, not names: the package passed in must be the manifest's own
            // element. A copy would match nothing here and its members would lose their short
            // names.
            if (&p == &package || p.file == GuiGraphicsPackage)
                set.members.insert(m.name);
        }
    PackageRecipe const* game = manifest.find(GuiStringsPackage);
    // The test of the pointer is part of the loop condition, so a manifest without the strings
    // package skips the loop and leaves the path empty for the fallback below.
    for (size_t i = 0; game && i < game->members.size(); ++i) {
        if (game->members[i].name != GuiStringsMember)
            continue;
        set.stringsPath = joined(dataDir, game->members[i].source);
        Bytes text;
        std::vector<std::string> keys;
        Diagnostics ignored;  // its own member reports its faults
        // If the file can't be read the key set stays empty while the path is already set, so the
        // GUI check still runs, with no known text keys.
        if (readSource(set.stringsPath, text))
            lintStringTable(set.stringsPath, text, ignored, &keys);
        set.strings.insert(keys.begin(), keys.end());
    }
    // No strings member was found, so a description of the one looked for takes the place of the
    // path. The GUI check thus gets text that names the package, the member and the manifest.
    if (set.stringsPath.empty())
        set.stringsPath = std::string(GuiStringsPackage) + "|" + GuiStringsMember + " (not in " + manifest.path + ")";
    lintGuiConfig(set, diagnostics);
}

} // namespace

// Walks the header's table and unpacks each member in the table's order. A false result means the
// list is incomplete: it may hold the members read before the failure, so callers should use it
// only on true.
bool readPackage(Bytes const& package, std::vector<PackageMember>& members)
{
    members.clear();
    Qe::MemoryInputStream stream(package.data(), static_cast<int>(package.size()));
    Qe::QepHeader header;
    if (!header.read(stream))
        return false;
    Qe::QepHeader::Entry entry;
    // entryAt hands back the position of the following entry through its last argument, and the
    // loop steps with that value. It ends when entryAt finds no entry.
    for (s32 at = 0, next = 0; header.entryAt(at, entry, next); at = next) {
        // The sum is taken in 64 bits. In 32 bits an offset of 0xFFFFFFF0 plus a stored size of
        // 0x20 would wrap to 0x10 and pass the test, and the stream below would then start far
        // outside the buffer.
        if (static_cast<u64>(entry.offset) + entry.storedSize > package.size())
            return false;
        PackageMember member;
        member.name.assign(entry.name, static_cast<size_t>(entry.nameLength));
        member.flags = entry.flags;
        member.data.resize(entry.size);
        Qe::MemoryInputStream stored(package.data() + entry.offset, static_cast<int>(entry.storedSize));
        int got = 0;
        // With the low three flag bits all zero the member's bytes are read as they lie in the
        // package. Any other value goes through the unpacking stream, which is told the unpacked
        // size and the flags. In both cases the input is limited to the stored size.
        if ((entry.flags & 7) == 0) {
            // An empty member skips the read and counts as complete with 0 bytes, since the data
            // pointer of an empty vector may be null.
            got = entry.size ? stored.read(member.data.data(), static_cast<int>(entry.size)) : 0;
        } else {
            Qe::QezInputStream unpacked;
            unpacked.setStream(stored, static_cast<int>(entry.size), entry.flags);
            got = entry.size ? unpacked.read(member.data.data(), static_cast<int>(entry.size)) : 0;
            // Done while the stored stream still exists, because the unpacking stream was set to
            // read from it.
            unpacked.ldestroy();
        }
        // A short read or a failed one ends here, so a member is listed only with all of its
        // bytes.
        if (got != static_cast<int>(entry.size))
            return false;
        members.push_back(std::move(member));
    }
    return true;
}

// Builds one package in memory and writes nothing to disk. First all members go through their
// stages, then come the checks that need several members at once, and last the package is written
// and read back. On false the reasons are in the diagnostics and the output isn't for use.
bool buildPackage(Manifest const& manifest, PackageRecipe const& package, RequiredKeys const& required,
                  std::string const& dataDir, BuiltPackage& out, Diagnostics& diagnostics)
{
    out = BuiltPackage();
    out.file = package.file;
    out.dependencies.push_back(manifest.path);
    // The diagnostics may already hold faults of packages built earlier, so success is judged by
    // comparing with this count rather than by asking whether there are any.
    size_t const before = diagnostics.count();
    std::set<std::string> folders;
    std::vector<QePack::MemberSpec> specs;
    bool strings = false;
    TableStage tables;
    for (MemberRecipe const& member : package.members) {
        std::string const path = joined(dataDir, member.source);
        out.dependencies.push_back(path);
        // The folders become dependencies as well. Adding or removing a file changes its folder's
        // modification time, so the package is built again and the check for unnamed files gets to
        // see the change.
        folders.insert(fs::path(path).parent_path().generic_string());
        strings = strings || member.stage == "strings";
        Bytes source;
        if (!readSource(path, source)) {
            diagnostics.error(path, "cannot read this source of " + package.file + "|" + member.name + " (" +
                                        manifest.path + ")");
            // Goes on with the next member, so one run reports the faults of all sources. The
            // recorded error still keeps the package from being written.
            continue;
        }
        QePack::MemberSpec spec;
        spec.name = member.name;
        spec.mode = package.mode;
        // The packing options get a mode of at least 1 even when the package's mode is 0: mode 0
        // gives 0 in the spec and 1 in its options, mode 3 gives 3 in both.
        spec.options.mode = package.mode > 0 ? package.mode : 1;
        if (runStage(package, member, required, tables, dataDir, path, source, spec.data, out.dependencies,
                     out.notes, diagnostics))
            specs.push_back(std::move(spec));
    }
    // The file of required keys affects the result just when the package holds a string table, so
    // other packages aren't rebuilt when it changes.
    if (strings)
        out.dependencies.push_back(required.path);
    // A name the logic binds that the package lacks would leave its element
    // inert when the table starts: the build refuses it instead.
    if (diagnostics.count() == before) {
        PackageContents contents;
        // Pointers into the specs are kept here, not copies, so the list of specs must not grow or
        // be reordered while the contents are in use.
        for (QePack::MemberSpec const& spec : specs)
            contents.members.emplace_back(spec.name, &spec.data);
        for (size_t i = 0; i < package.members.size(); ++i) {
            MemberRecipe const& member = package.members[i];
            if (member.stage != "logic")
                continue;
            auto spec = std::find_if(specs.begin(), specs.end(),
                                     [&](QePack::MemberSpec const& s) { return s.name == member.name; });
            if (spec == specs.end())
                continue;
            std::vector<BoundName> names;
            std::string why;
            std::string const path = joined(dataDir, member.source);
            Bytes text;
            // The names are taken from the compiled bytes. The text description is read again and
            // goes along with them, or a null pointer does when it is empty or can't be read, so
            // that case doesn't stop the check.
            std::string const source = readSource(path, text) ? std::string(text.begin(), text.end()) : std::string();
            if (!collectBoundNames(spec->data, names, why))
                diagnostics.error(path, why);
            else
                checkBoundNames(path, names, contents, diagnostics, source.empty() ? nullptr : &source);
        }
    }
    // A texture a table's material names that the package lacks would draw
    // as the engine's missing texture.
    if (diagnostics.count() == before)
        for (std::string const& name : tables.textureMembers())
            if (std::none_of(specs.begin(), specs.end(), [&](QePack::MemberSpec const& s) { return s.name == name; }))
                diagnostics.error(manifest.path, package.file + ": the table's layout names the texture \"" + name +
                                                     "\", which is no member of the package");
    if (diagnostics.count() == before)
        lintGuiMembers(manifest, package, specs, dataDir, diagnostics);
    // A table package carries the icon its entry in the table list shows:
    // the list opens it unasked.
    bool const table = std::any_of(package.members.begin(), package.members.end(),
                                   [](MemberRecipe const& m) { return m.stage == "table"; });
    bool const icon = std::any_of(package.members.begin(), package.members.end(),
                                  [](MemberRecipe const& m) { return m.name == "meta/icon.qet"; });
    if (table && !icon)
        diagnostics.error(manifest.path, package.file + ": a table's package needs its icon, a member "
                                                        "\"meta/icon.qet\" (the table list opens it)");
    out.dependencies.insert(out.dependencies.end(), folders.begin(), folders.end());
    // Nothing has been packed yet at this point, so a package with any fault leaves the output
    // bytes empty.
    if (diagnostics.count() != before)
        return false;
    QePack::PackageOptions options;
    options.variant = package.variant;
    std::string why;
    // The writer and the read-back share the reason string. The read-back runs only after a
    // successful write, so the message belongs to the step that failed.
    if (!QePack::writePackage(specs, options, out.bytes, &why) || !readsBack(out.bytes, specs, why)) {
        diagnostics.error(manifest.path, package.file + ": " + why);
        return false;
    }
    return true;
}

// Looks for files in the content folders that the manifest doesn't mention. With one package
// chosen, only the folders of its sources are searched, yet the names of all packages count: a
// file that another package draws from the same folder is not reported. The choice is compared by
// address, so it must point into this manifest or be null for all.
bool checkUnnamedFiles(Manifest const& manifest, std::string const& dataDir, PackageRecipe const* only,
                       Diagnostics& diagnostics)
{
    std::set<std::string> named;
    std::set<std::string> folders;
    for (PackageRecipe const& package : manifest.packages)
        for (MemberRecipe const& member : package.members) {
            std::string const path = joined(dataDir, member.source);
            named.insert(path);
            if (!only || only == &package)
                folders.insert(fs::path(path).parent_path().generic_string());
        }
    bool ok = true;
    for (std::string const& folder : folders) {
        std::error_code ec;
        std::vector<std::string> found;
        // Looks at the folder itself and not at those inside it. Names starting with a dot are
        // skipped, and a folder that can't be opened yields no files here.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file() && it->path().filename().string()[0] != '.')
                found.push_back(it->path().lexically_normal().generic_string());
        // Directory order is unspecified, so sorting keeps the messages in the same order from run
        // to run.
        std::sort(found.begin(), found.end());
        for (std::string const& file : found)
            if (!named.count(file)) {
                diagnostics.error(file, "no member of " + manifest.path +
                                            " names this file (name it, or move it out of a content folder)");
                ok = false;
            }
    }
    return ok;
}

// Covers what the strings stage can't: that stage checks the keys of tables that exist, so a table
// missing altogether would go unnoticed. For package "game_cfg" the recipe "game_cfg.qep" is
// searched for a strings member with the table's name. Without such a recipe the loop doesn't run
// and all tables required of it are reported.
bool checkRequiredTablesExist(Manifest const& manifest, RequiredKeys const& required, Diagnostics& diagnostics)
{
    bool ok = true;
    for (auto const& [package, tables] : required.tables) {
        PackageRecipe const* recipe = manifest.find(package + ".qep");
        for (auto const& [table, keys] : tables) {
            bool found = false;
            for (size_t i = 0; recipe && i < recipe->members.size() && !found; ++i)
                found = recipe->members[i].stage == "strings" && stringTableName(recipe->members[i].name) == table;
            if (!found) {
                diagnostics.error(required.path, package + "." + table + ": no string table of " + manifest.path +
                                                     " has this name");
                ok = false;
            }
        }
    }
    return ok;
}

// Writes a single rule, "TARGET:" followed by one dependency per line, each line but the last
// ending in a backslash that continues it. Target and dependencies are escaped alike.
bool writeDepfile(std::string const& path, std::string const& target, std::vector<std::string> const& dependencies)
{
    std::string text = escapeDepfile(target) + ":";
    for (std::string const& d : dependencies)
        text += " \\\n  " + escapeDepfile(d);
    text += "\n";
    return replaceFile(path, Bytes(text.begin(), text.end()));
}

// Writes the bytes to a file beside the target and renames it into place, so a failed write leaves
// the old file as it was and a reader doesn't meet half a file. The temporary name has to stay in
// the same folder, since a rename doesn't work across file systems.
bool replaceFile(std::string const& path, Bytes const& bytes)
{
    std::string const temporary = path + ".tmp";
    if (!QePack::writeFile(temporary, bytes))
        return false;
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        // The error code is reused for the clean-up and its new value is ignored, because the
        // result is false either way.
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// ---- the command line -----------------------------------------------------

namespace {

// Printed with fputs and not as a format, so its percent signs stand single. Nothing ties the text
// to the code: a new stage in runStage or a new option in one of the argument loops has to be
// added here by hand.
char const kHelp[] =
    "Usage:\n"
    "  qcontent build DATA OUT [--package FILE] [--depfile FILE]\n"
    "                  build the packages of DATA/content.cfg into the folder OUT\n"
    "  qcontent check DATA\n"
    "                  run every stage and check, write nothing\n"
    "  qcontent render MODEL --out FILE.png [--camera NAME] [--size WxH]\n"
    "                  [--set MATERIAL.PARAMETER=V1,V2,...] [--data DIR]\n"
    "                  [--hide NODE] [--show NODE] [--add MODEL@SPACE]\n"
    "                  [--light NODE=INTENSITY] [--look]\n"
    "                  draw MODEL (a .qem file, a model description, or\n"
    "                  PACKAGE.qep:MEMBER) from its camera space NAME (default\n"
    "                  camera; a space holding a camera: the camera under it) at\n"
    "                  W x H pixels (default 480x800) on llvmpipe, headless, and\n"
    "                  write the frame as a PNG; --set (repeatable) sets an effect\n"
    "                  material's number parameter first; --data is a\n"
    "                  description's data folder (default: its folder's parent);\n"
    "                  --hide (repeatable) leaves a node and all under it out;\n"
    "                  --show (repeatable) draws a node the model keeps hidden;\n"
    "                  --add (repeatable) draws another model at a space's place;\n"
    "                  --light sets the intensity materials see of a light;\n"
    "                  --look prints the frame's look: hue bins, luminance and\n"
    "                  its spread, highlights\n"
    "  qcontent table LAYOUT --underlay OUT.svg\n"
    "                  write the layout's outlines (walls, lanes, inserts, elements)\n"
    "                  at the playfield art's scale (1024 x 2048) as an SVG to draw\n"
    "                  the art over\n"
    "  qcontent shots LAYOUT PACKAGE\n"
    "                  replay the layout's shots and the drop sweep on the table\n"
    "                  of PACKAGE (its table.qem and plunger.qea): one line per\n"
    "                  shot, then the sweep's counts; exit 0 when all pass\n"
    "  qcontent play PACKAGE --frames N [--keys FILE] [--seed S] [--events FILE]\n"
    "               [--ledger]\n"
    "                  play the table of PACKAGE (a .qep beside game_cfg.qep)\n"
    "                  headless for N frames of 1/60 s, without drawing and with\n"
    "                  null audio, the keys from FILE (the game's --keys format),\n"
    "                  both random generators seeded with S; print one line per\n"
    "                  event (\"FRAME KIND DATA\"), or write them to --events FILE;\n"
    "                  --ledger also prints each game's score ledger (per scoring\n"
    "                  object the count of its signal and its award) and exits 1\n"
    "                  when a game's score differs from its ledger's sum\n"
    "  qcontent --help this text\n"
    "\n"
    "Options:\n"
    "  --package FILE  only the package written as FILE (e.g. game_cfg.qep)\n"
    "  --depfile FILE  write the package's dependencies for Ninja (the manifest,\n"
    "                  every source and its folder, the tool itself)\n"
    "\n"
    "Stages (a member's 'stage' in content.cfg):\n"
    "  copy            the source as it is\n"
    "  config          a configuration file: any parser message is an error\n"
    "  gui_config      a GUI configuration file, as config, then built with the\n"
    "                  package's other GUI files by the game's classes: an unknown\n"
    "                  class, template or key, a refused value, a missing include,\n"
    "                  a named file no package holds or a text key the game's\n"
    "                  strings lack is an error\n"
    "  gui_script      a menu script (Lua) a GUI file names, as it is: it must\n"
    "                  compile, and the GUI files that name it run it as they are\n"
    "                  built\n"
    "  strings         a string table <table>_<language>.lst: every line the game\n"
    "                  would skip and every repeated key is an error, and the keys\n"
    "                  DATA/strings/required.cfg lists for the table must be there\n"
    "  texture         a .png or .svg picture to a .qet texture; options:\n"
    "                    format = rgba8 | dxt1 | dxt5   (default rgba8)\n"
    "                    mips = 0 | 1                   the whole mip chain\n"
    "                    premultiply = 0 | 1            colour times alpha\n"
    "                    width = N  height = N          SVG only: the size to render at\n"
    "                  mips and DXT need sides that are powers of two\n"
    "  sfx             a sound recipe (*.sfx.cfg) to a 16-bit PCM WAV: rate,\n"
    "                  channels, length, seed, gain, loop, filter, voices (osc =\n"
    "                  sine | square | saw | triangle | noise, freq, sweep, gain,\n"
    "                  start, length, pan, attack, decay, sustain, release,\n"
    "                  filter), sequencer (tempo, steps) and tracks (notes, voice)\n"
    "  wav             a WAV file the engine's reader accepts, as it is\n"
    "  model           a model description (the qemodel language, qemodel --help)\n"
    "                  to a .qem file the engine's loader loads; effect source\n"
    "                  files are read from DATA\n"
    "  anim            an animation description (the qeanim language, qeanim\n"
    "                  --help) to a .qea clip file the engine's loader loads\n"
    "  table           a table layout (docs/content.md) to the table's model\n"
    "                  (member *.qem, collision blocks included) or a clip of\n"
    "                  it (member NAME.qea: the plunger's \"pull\", a bumper's\n"
    "                  \"kick\", a drop target's \"up\" and \"down\", ...)\n"
    "  tablecfg        a table description meta/table.cfg: lines of at most 1024\n"
    "                  bytes, each starting with a key the table list reads\n"
    "  logic           a table's text logic description to its binary form\n"
    "                  (game/TS/skeleton.bts); any compiler message, a warning\n"
    "                  too, is an error\n"
    "\n"
    "A file in a folder the manifest draws from that no member names is an\n"
    "error. A package with an error is not written; the old one stays.\n"
    "Messages read FILE:LINE: error: TEXT. Exit 0 done, 1 content errors, 2 usage.\n";

// Returns the exit code for wrong usage, so a caller can report and leave in one statement.
int usage(std::FILE* err, std::string const& message)
{
    std::fprintf(err, "qcontent: %s\n(qcontent --help explains the commands)\n", message.c_str());
    return 2;
}

// Turns the gathered faults into the exit code: 0 when there are none, otherwise 1. Commands end
// through this, so a fault recorded along the way can't be lost from the result.
int finish(std::FILE* err, Diagnostics const& diagnostics)
{
    std::fputs(diagnostics.text().c_str(), err);
    return diagnostics.empty() ? 0 : 1;
}

// Reads the options into a request, renders it and writes the PNG. Wrong arguments end with 2
// before anything is drawn, and a failed render or write ends with 1.
int render(std::vector<std::string> const& args, std::FILE* out, std::FILE* err)
{
    RenderRequest request;
    std::string file;
    bool look = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string const& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, out);
            return 0;
        }
        // Every option that is followed by a value has to be in this list. The test after it is
        // the only bounds check, and the branches below take args[++i] relying on it.
        bool const takesValue = a == "--camera" || a == "--size" || a == "--out" || a == "--set" || a == "--data" ||
                                a == "--hide" || a == "--show" || a == "--add" || a == "--light";
        if (takesValue && i + 1 >= args.size())
            return usage(err, a + " needs a value");
        if (a == "--camera") {
            request.camera = args[++i];
        } else if (a == "--size") {
            std::string const& size = args[++i];
            int w = 0, h = 0;
            char tail = 0;
            // The extra character catches trailing text: "480x800" converts two items and passes,
            // "480x800px" converts three and is refused, and "480" converts one.
            if (std::sscanf(size.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 4096 || h > 4096)
                return usage(err, "--size takes WxH, 1 to 4096 each, not '" + size + "'");
            request.width = w;
            request.height = h;
        } else if (a == "--out") {
            file = args[++i];
        } else if (a == "--set") {
            request.sets.push_back(args[++i]);
        } else if (a == "--data") {
            request.dataDir = args[++i];
        } else if (a == "--hide") {
            request.hide.push_back(args[++i]);
        } else if (a == "--show") {
            request.show.push_back(args[++i]);
        } else if (a == "--add") {
            request.adds.push_back(args[++i]);
        } else if (a == "--light") {
            request.lights.push_back(args[++i]);
        } else if (a == "--look") {
            look = true;
        } else if (!a.empty() && a[0] == '-') {
            return usage(err, "unknown option '" + a + "'");
        } else if (request.model.empty()) {
            request.model = a;
        } else {
            return usage(err, "render takes one MODEL");
        }
    }
    if (request.model.empty() || file.empty())
        return usage(err, "render takes MODEL and --out FILE.png");
    std::vector<u8> rgba;
    std::string why;
    if (!renderView(request, rgba, why)) {
        std::fprintf(err, "%s: error: %s\n", request.model.c_str(), why.c_str());
        return 1;
    }
    if (!Qe::writePngBottomUp(Qe::PureString(file.c_str()), rgba.data(), request.width, request.height)) {
        std::fprintf(err, "%s: error: cannot write the PNG\n", file.c_str());
        return 1;
    }
    // The figures come from the same pixels as the PNG, which is already written by now.
    // binsFilled is called with its default share of 0.01, the 1 % the printed line names, so with
    // 100000 central pixels a bin needs 1000.
    if (look) {
        LookStats const stats = measureLook(rgba, request.width, request.height);
        std::fprintf(out, "hue bins (30 degrees, of %d central pixels):", stats.pixels);
        for (int count : stats.hueBins)
            std::fprintf(out, " %d", count);
        std::fprintf(out, "\nbins filled (1 %% or more): %d\n", stats.binsFilled());
        std::fprintf(out, "luminance: mean %.3f, spread %.3f, brightest %.3f\n", stats.meanLuminance,
                     stats.luminanceSpread, stats.brightest);
        std::fprintf(out, "highlights (0.95 or more): %d\n", stats.highlights);
    }
    return 0;
}

} // namespace

namespace {

// A whole number in [low, high], or false.
bool playNumber(std::string const& text, unsigned long long low, unsigned long long high, unsigned long long& value)
{
    // Allowing digits alone turns away signs and spaces, which stoull would accept: it would wrap
    // "-1" to a huge number. The limit of ten digits keeps the value at or below 9999999999, so
    // the conversion can't overflow and throw. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return value >= low && value <= high;
}

// Plays one package from a script and prints what happened. The exit code is 1 when the keys can't
// be read, the run doesn't start, the events can't be written or a requested ledger doesn't
// balance.
int play(std::vector<std::string> const& args, std::FILE* out, std::FILE* err)
{
    ScriptedGame game;
    std::string package, keysPath, eventsPath;
    bool framesGiven = false, ledger = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string const& a = args[i];
        if (a == "--ledger") {
            ledger = true;
        } else if (a == "--frames" || a == "--keys" || a == "--seed" || a == "--events") {
            if (i + 1 >= args.size())
                return usage(err, a + " needs a value");
            std::string const& v = args[++i];
            unsigned long long n = 0;
            if (a == "--frames") {
                // The upper bound also makes the cast to int below lossless, as the seed's bound
                // of 4294967295 does for the cast to u32.
                if (!playNumber(v, 1, 1000000, n))
                    return usage(err, "--frames takes a number from 1 to 1000000");
                game.frames = int(n);
                framesGiven = true;
            } else if (a == "--seed") {
                if (!playNumber(v, 0, 4294967295ull, n))
                    return usage(err, "--seed takes a number from 0 to 4294967295");
                game.seed = u32(n);
                // Kept apart from the value, because 0 is a seed one may ask for and must differ
                // from no seed at all.
                game.seeded = true;
            } else {
                (a == "--keys" ? keysPath : eventsPath) = v;
            }
        } else if (!a.empty() && a[0] == '-') {
            return usage(err, "unknown option '" + a + "'");
        } else if (package.empty()) {
            package = a;
        } else {
            return usage(err, "play takes one PACKAGE");
        }
    }
    if (package.empty() || !framesGiven)
        return usage(err, "play takes PACKAGE and --frames N");
    fs::path const path(package);
    // The run wants folder and file name separately: "build/data/demo.qep" gives "build/data" and
    // "demo.qep", while a bare "demo.qep" is looked for in the current folder.
    game.dataDir = path.has_parent_path() ? path.parent_path().generic_string() : std::string(".");
    game.package = path.filename().generic_string();
    Diagnostics diagnostics;
    if (!keysPath.empty()) {
        Bytes keys;
        if (!QePack::readFile(keysPath, keys)) {
            diagnostics.error(keysPath, "cannot read the key script");
            return finish(err, diagnostics);
        }
        game.keys.assign(keys.begin(), keys.end());
    }
    ScriptedGameResult result;
    std::string why;
    // The engine's warnings and errors (a table that does not load, a name
    // its model lacks) on the standard error, as the game logs them.
    Qe::BufferedStreamLogOutput toStandardError(Qe::bestr, Qe::DEBUG);
    // The log now points at a local object, so the slot has to be cleared before this function
    // returns. That happens right after the run and ahead of the test of its result, which covers
    // the failing path too.
    Qe::log.setOutput(0, &toStandardError);
    bool const ran = runScriptedGame(game, result, why);
    Qe::log.setOutput(0, nullptr);
    Qe::bestr.flush();
    if (!ran) {
        diagnostics.error(package, why);
        return finish(err, diagnostics);
    }
    std::string const text = result.events.text();
    if (eventsPath.empty())
        std::fputs(text.c_str(), out);
    else if (!replaceFile(eventsPath, Bytes(text.begin(), text.end())))
        diagnostics.error(eventsPath, "cannot write the events");
    if (ledger) {
        // The ledger goes to the standard output even when the events went to a file, and it is
        // printed before the check, so the entries can be read when the sums differ.
        std::fputs(result.ledger.text().c_str(), out);
        if (!checkScoreLedger(result.ledger, why))
            diagnostics.error(package, "the score ledger does not balance: " + why);
    }
    // Flushed before the diagnostics go to the error stream, so the events come first when both
    // end up in the same place.
    std::fflush(out);
    return finish(err, diagnostics);
}

} // namespace

// Picks the command and returns the process's exit code. The render, table, shots and play
// commands leave early, and the rest of the function serves build and check, which differ in their
// arguments and in whether files are written at the end. The string self is the tool's own path as
// it should appear in a depfile.
int run(int argc, char const* const* argv, std::string const& self, std::FILE* out, std::FILE* err)
{
    // Skips the program's name, so args[0] is the command. This needs an argc of at least 1.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage(err, "no command");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kHelp, out);
        return 0;
    }
    std::string const command = args[0];
    if (command == "render")
        return render(args, out, err);
    if (command == "table") {
        // The form is fixed: four words with the option in third place, so "table --underlay
        // OUT.svg LAYOUT" is refused.
        if (args.size() != 4 || args[2] != "--underlay")
            return usage(err, "table takes LAYOUT --underlay OUT.svg");
        Bytes text;
        Diagnostics diagnostics;
        TableLayout layout;
        if (!QePack::readFile(args[1], text)) {
            diagnostics.error(args[1], "cannot read the layout");
            return finish(err, diagnostics);
        }
        if (!readLayout(args[1], std::string(text.begin(), text.end()), layout, diagnostics))
            return finish(err, diagnostics);
        std::string const svg = writeUnderlay(layout);
        if (!replaceFile(args[3], Bytes(svg.begin(), svg.end())))
            diagnostics.error(args[3], "cannot write the underlay");
        return finish(err, diagnostics);
    }
    if (command == "shots") {
        if (args.size() != 3)
            return usage(err, "shots takes LAYOUT and PACKAGE");
        return runShots(args[1], args[2], out, err);
    }
    if (command == "play")
        return play(args, out, err);
    if (command != "build" && command != "check")
        return usage(err, "unknown command '" + command + "'");
    std::vector<std::string> positional;
    std::string only, depfile;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--package" || args[i] == "--depfile") {
            if (i + 1 >= args.size())
                return usage(err, args[i] + " needs a value");
            (args[i] == "--package" ? only : depfile) = args[i + 1];
            // Steps over the value just taken, which would otherwise be read as a positional
            // argument. When an option is repeated, the last value counts.
            ++i;
        } else if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kHelp, out);
            return 0;
        } else if (!args[i].empty() && args[i][0] == '-') {
            return usage(err, "unknown option '" + args[i] + "'");
        } else {
            positional.push_back(args[i]);
        }
    }
    bool const build = command == "build";
    if (positional.size() != (build ? 2u : 1u))
        return usage(err, build ? "build takes DATA and OUT" : "check takes DATA");
    if (!build && (!only.empty() || !depfile.empty()))
        return usage(err, "check takes no options");
    // A depfile describes one target. With several packages each would replace the depfile of the
    // one before it.
    if (!depfile.empty() && only.empty())
        return usage(err, "--depfile goes with --package");
    std::string const dataDir = positional[0];

    Diagnostics diagnostics;
    Manifest manifest;
    RequiredKeys required;
    // Both files are loaded before either result is tested, so the faults of both show in one run.
    bool const loaded = manifest.load(dataDir, diagnostics);
    required.load(dataDir, diagnostics);
    if (!loaded || !diagnostics.empty())
        return finish(err, diagnostics);
    std::vector<PackageRecipe const*> packages;
    if (!only.empty()) {
        PackageRecipe const* p = manifest.find(only);
        if (!p) {
            diagnostics.error(manifest.path, "no package writes " + only);
            return finish(err, diagnostics);
        }
        packages.push_back(p);
    } else {
        for (PackageRecipe const& p : manifest.packages)
            packages.push_back(&p);
        // Made only when all packages are built: the check spans the whole manifest, and a build
        // of one package shouldn't fail over a table that belongs to another.
        checkRequiredTablesExist(manifest, required, diagnostics);
    }
    checkUnnamedFiles(manifest, dataDir, only.empty() ? nullptr : packages[0], diagnostics);
    std::vector<BuiltPackage> built;
    for (PackageRecipe const* p : packages) {
        BuiltPackage package;
        // A package that fails is left out and the loop goes on, so the faults of all packages are
        // reported together.
        if (buildPackage(manifest, *p, required, dataDir, package, diagnostics))
            built.push_back(std::move(package));
    }
    // A check ends here. So does a build with a single fault in any package, which means the good
    // ones aren't written either and the old files in the output folder stay.
    if (!build || !diagnostics.empty())
        return finish(err, diagnostics);

    std::string const outDir = positional[1];
    std::error_code ec;
    // The error code isn't examined here: if the folder could not be made, writing the first
    // package into it fails below and is reported there.
    fs::create_directories(outDir, ec);
    for (BuiltPackage& package : built) {
        for (std::string const& note : package.notes)
            std::fprintf(out, "%s\n", note.c_str());
        std::string const path = joined(outDir, package.file);
        if (!replaceFile(path, package.bytes)) {
            diagnostics.error(path, "cannot write the package");
            continue;
        }
        // Written after the package itself, and skipped by the continue above when that failed.
        // The tool is added as a dependency, so a rebuilt tool builds the package again.
        if (!depfile.empty()) {
            package.dependencies.push_back(self);
            if (!writeDepfile(depfile, path, package.dependencies))
                diagnostics.error(depfile, "cannot write the depfile");
        }
    }
    return finish(err, diagnostics);
}

} // namespace QContent
