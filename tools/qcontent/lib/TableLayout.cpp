/*
 * Reads the text of a table layout into a TableLayout and checks it, reporting problems to
 * Diagnostics as it goes. readLayout parses the text, then gives each block a Fields object bound
 * to the members of the element it fills, and Fields::read converts the words and stores them.
 * Once the blocks are read the parsed config is destroyed, and the later checks work on the filled
 * layout, on a list of every element's name and kind, and on the raw text, which is searched again
 * for line numbers. Those checks compare the names with contractNames and resolve the names used
 * by shots. After a successful parse an error only clears a flag and reading goes on, so one run
 * can report many problems.
 */
#include "qcontent/TableLayout.h"
#include "Text.h"

#include "qe/Config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace QContent {

namespace {

// The words of a value: one for a text, each element's for a list of texts.
bool wordsOf(Qe::ConfigValue const& value, std::vector<std::string>& out)
{
    // A list of one text and a plain text give the same result, so a reader of single words
    // accepts both. After a false return `out` may hold the words found before the bad element.
    out.clear();
    if (value.isText()) {
        out.push_back(textOf(value.getString()));
        return true;
    }
    if (!value.isList())
        return false;
    // An empty list passes with no words, so the callers that need some check the count
    // themselves. A list or block inside the list is refused.
    for (int i = 0; i < value.count(); ++i) {
        if (!value[i].isText())
            return false;
        out.push_back(textOf(value[i].getString()));
    }
    return true;
}

// Takes a word only if all of it is a number of at most a million either way; `out` is left as it
// was on failure.
bool numberOf(std::string const& word, f32& out)
{
    // On an empty word strtod stops where it starts, which is also the word's end, so without this
    // test it would pass as 0.
    if (word.empty())
        return false;
    char* end = nullptr;
    double const v = std::strtod(word.c_str(), &end);
    // strtod stops at the first character it can't use: for "12mm" `end` points at the first "m",
    // not at the end, and the word is refused. strtod also reads "inf" and "nan", which isfinite
    // turns away. The bound keeps values small enough for the rounding to int in `whole`.
    if (end != word.c_str() + word.size() || !std::isfinite(v) || std::fabs(v) > 1e6)
        return false;
    out = static_cast<f32>(v);
    return true;
}

// One block's keys and where each goes. Every key of the block must be one
// of them; each is read by its kind.
class Fields {
public:
    // The setter keeps a reference to `v`, so the variable must stay alive and in place until
    // `read` has run. The setters index `n` without a check because `read` calls them only with
    // the right number of values.
    Fields& number(char const* key, f32& v) { return add(key, 1, [&v](std::vector<f32> const& n) { v = n[0]; }); }
    Fields& whole(char const* key, int& v)
    {
        // Rounds to the nearest whole number, halves away from zero: 2.5 becomes 3 and -0.5
        // becomes -1. A fraction is not an error.
        return add(key, 1, [&v](std::vector<f32> const& n) { v = static_cast<int>(std::lround(n[0])); });
    }
    // Flags are written as numbers: 0 is false and anything else is true. A word such as "true"
    // fails as not being a number.
    Fields& flag(char const* key, bool& v) { return add(key, 1, [&v](std::vector<f32> const& n) { v = n[0] != 0; }); }
    Fields& xz(char const* key, Xz& v) { return add(key, 2, [&v](std::vector<f32> const& n) { v = {n[0], n[1]}; }); }
    Fields& xyz(char const* key, std::array<f32, 3>& v)
    {
        return add(key, 3, [&v](std::vector<f32> const& n) { v = {n[0], n[1], n[2]}; });
    }
    Fields& rgba(char const* key, std::array<f32, 4>& v)
    {
        return add(key, 4, [&v](std::vector<f32> const& n) { v = {n[0], n[1], n[2], n[3]}; });
    }
    Fields& xzList(char const* key, std::vector<Xz>& v)
    {
        // A negative count asks for a list of points with that many numbers each. The list
        // replaces what `v` held: four numbers 1 2 3 4 become the points (1, 2) and (3, 4).
        return add(key, -2, [&v](std::vector<f32> const& n) {
            v.clear();
            for (size_t i = 0; i + 1 < n.size(); i += 2)
                v.push_back({n[i], n[i + 1]});
        });
    }
    Fields& xyzList(char const* key, std::vector<Xyz>& v)
    {
        // As xzList, but in groups of three, so six numbers make two points.
        return add(key, -3, [&v](std::vector<f32> const& n) {
            v.clear();
            for (size_t i = 0; i + 2 < n.size(); i += 3)
                v.push_back({n[i], n[i + 1], n[i + 2]});
        });
    }
    Fields& text(char const* key, std::string& v)
    {
        // Returning false makes `read` report that one word is wanted, and `v` keeps its earlier
        // value.
        m_texts[key] = [&v](std::vector<std::string> const& w) {
            if (w.size() != 1)
                return false;
            v = w[0];
            return true;
        };
        return *this;
    }
    Fields& words(char const* key, std::vector<std::string>& v)
    {
        // Takes any number of words, even none; where the count matters, readLayout tests it after
        // the read.
        m_texts[key] = [&v](std::vector<std::string> const& w) {
            v = w;
            return true;
        };
        return *this;
    }

    // Reads the block; errors name `where` and the key.
    bool read(Qe::Config const& block, std::string const& where, std::string const& path, Diagnostics& d) const
    {
        // A key that is absent from the block is not an error: its variable keeps the value it
        // had, which is how defaults work. Keys that must be given are therefore checked by
        // readLayout after this returns. A bad key does not stop the ones after it from being
        // read.
        bool ok = true;
        std::set<std::string> seen;
        for (int i = 0; i < block.nodes.count; ++i) {
            std::string const key = textOf(block.nodes[i].name);
            auto fail = [&](std::string const& why) {
                d.error(path, where + ": '" + key + "' " + why);
                ok = false;
            };
            // The first use of a key wins and a repeat is reported without being read. The key is
            // noted before it is known to be valid, so an unknown key written twice gives one
            // error of each sort.
            if (!seen.insert(key).second) {
                fail("is given twice");
                continue;
            }
            std::vector<std::string> w;
            if (!wordsOf(block.nodes[i].value, w)) {
                fail("must be a word or a list of words");
                continue;
            }
            // Text keys are looked up before number keys and their words are never converted, so a
            // name made of digits stays a text.
            if (auto t = m_texts.find(key); t != m_texts.end()) {
                if (!t->second(w))
                    fail("must be one word");
                continue;
            }
            auto n = m_numbers.find(key);
            if (n == m_numbers.end()) {
                fail("is not a key here");
                continue;
            }
            std::vector<f32> values(w.size());
            bool numbers = true;
            for (size_t k = 0; k < w.size(); ++k)
                numbers = numberOf(w[k], values[k]) && numbers;
            // The sign of the count picks the rule. Above 0 it is the exact number of values.
            // Below 0 the values must be a non-empty multiple of it: for -3, six values pass,
            // while seven leave a remainder of 1 and fail.
            int const count = n->second.first;
            if (!numbers) {
                fail("must be finite numbers");
            } else if (count > 0 && static_cast<int>(values.size()) != count) {
                fail("takes " + std::to_string(count) + (count == 1 ? " number" : " numbers"));
            } else if (count < 0 && (values.empty() || values.size() % static_cast<size_t>(-count) != 0)) {
                fail("takes a list of " + std::string(count == -2 ? "(x z)" : "(x y z)") + " points");
            } else {
                // Reached only when all words are numbers and their count fits, so a variable is
                // never half written.
                n->second.second(values);
            }
        }
        return ok;
    }

private:
    using NumberSetter = std::function<void(std::vector<f32> const&)>;
    Fields& add(char const* key, int count, NumberSetter set)
    {
        // Adding a key again replaces its earlier setter.
        m_numbers[key] = {count, std::move(set)};
        return *this;
    }
    // Key to its count, in the signed form that `read` tests, and its setter.
    std::map<std::string, std::pair<int, NumberSetter>> m_numbers;
    std::map<std::string, std::function<bool(std::vector<std::string> const&)>> m_texts;
};

// The blocks of a key given once (`key = { }`) or added (`key += { }`).
std::vector<Qe::Config const*> blocksOf(Qe::ConfigValue const& value)
{
    // The pointers lead into the parsed config and are good only until it is destroyed. An empty
    // result means that there is no usable block, which readLayout reports as an error; an empty
    // list ends up there too.
    std::vector<Qe::Config const*> out;
    if (value.isBlock()) {
        out.push_back(value.getConfig());
    } else if (value.isList()) {
        // Every entry a block ("x += { ... }" repeated); a list holding
        // anything else is refused as a whole.
        for (int i = 0; i < value.count(); ++i) {
            if (!value[i].isBlock() || !value[i].getConfig())
                return {};
            out.push_back(value[i].getConfig());
        }
    }
    return out;
}

// The line (from 1) of the `occurrence`th place `what` is written at
// followed by a blank or the end of a line; 0 when it is not there.
int lineOf(std::string const& text, std::string const& what, int occurrence = 1)
{
    // `what` must not be empty, since the search moves on by its length. It is matched letter by
    // letter, so "name = x" is found only with single blanks around the equals sign. The test of
    // the next character keeps "name = lamp_1" from matching in "name = lamp_10".
    size_t at = 0;
    for (int seen = 0;; at += what.size()) {
        at = text.find(what, at);
        if (at == std::string::npos)
            return 0;
        size_t const end = at + what.size();
        if ((end == text.size() || std::isspace(static_cast<unsigned char>(text[end]))) && ++seen == occurrence)
            break;
    }
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The line of shot `shot`'s block that names `element`: the first line at
// or after its "name = SHOT" holding the element as a word; the shot's own
// line when none does.
int shotLineNaming(std::string const& text, std::string const& shot, std::string const& element)
{
    // Gives 0 when the shot's name line can't be found, which is the same "not there" answer as
    // lineOf's.
    int const first = lineOf(text, "name = " + shot);
    if (first == 0 || element.empty())
        return first;
    // Line `first` is there, so each line before it ends in a newline.
    size_t at = 0;
    for (int line = 1; line < first; ++line)
        at = text.find('\n', at) + 1;
    for (int line = first; at < text.size(); ++line) {
        size_t const end = text.find('\n', at);
        std::string const row = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A hit inside a longer word is passed over and the same row searched on from the next
        // character. Looking for sen_lock, the hit in sen_lock_exit is followed by "_" and does
        // not count. Only blanks and the ends of the row count as word borders.
        for (size_t found = row.find(element); found != std::string::npos; found = row.find(element, found + 1)) {
            size_t const after = found + element.size();
            bool const startsWord = found == 0 || std::isspace(static_cast<unsigned char>(row[found - 1]));
            bool const endsWord = after == row.size() || std::isspace(static_cast<unsigned char>(row[after]));
            if (startsWord && endsWord)
                return line;
        }
        // The last row may have no newline after it; `end + 1` would then wrap round to 0 and
        // start the text again.
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return first;
}

} // namespace

// The names a table must have, by the table's own name. The lists are built on the first call and
// live as long as the program, so the returned reference stays good. An unknown table gets an
// empty list, which readLayout takes as the sign that there is no such table.
std::vector<std::string> const& contractNames(std::string const& table)
{
    static std::vector<std::string> const shared = {
        "col_playfield", "col_walls", "col_rubbers", "col_flipper_L", "col_flipper_R",
        "col_sling_L_a", "col_sling_L_b", "col_sling_R_a", "col_sling_R_b", "col_spinner", "col_plunger",
        "lane_rest", "sen_lane", "sen_drain", "sen_aura",
        "camera", "3d_camera", "camera_top", "camera_follow_bottom", "camera_follow_top",
        "cam_center", "cam_bottom", "cam_top",
        "gravity", "default_shadow", "icon_pause", "light_key", "light_fill",
        "dotmatrix_01", "dotmatrix_02", "dotmatrix_03",
        "icon_left", "icon_left_select", "rectangle_icon_left",
        "icon_right", "icon_right_select", "rectangle_icon_right",
        "icon_ok", "icon_ok_select", "rectangle_icon_ok",
        "icon_cancel", "icon_cancel_select", "rectangle_icon_cancel",
    };
    auto with = [](std::vector<std::string> own) {
        // `own` is a copy, so putting the shared names in front leaves `shared` as it is. The
        // order shows in the output: missing names are reported in the order of this list.
        own.insert(own.begin(), shared.begin(), shared.end());
        return own;
    };
    static std::vector<std::string> const demo = with({
        "col_ramp", "col_bumper_1", "col_bumper_2", "col_bumper_3",
        "col_target_1", "col_target_2", "col_target_3", "lock_park",
        "sen_ramp_in", "sen_ramp_out", "sen_lock",
        "lamp_t1", "lamp_t2", "lamp_t3", "lamp_shoot", "lamp_ramp", "lamp_lock1", "lamp_lock2", "lamp_lock3",
        "lamp_extra",
    });
    static std::vector<std::string> const harbour = with({
        "col_flipper_U", "col_bumper_1", "col_bumper_2", "col_kickback",
        "col_drop_1", "col_drop_2", "col_drop_3", "col_vari", "col_diverter", "col_lock_post",
        "mag_crane", "spl_wire", "pend_buoy", "pull_tail", "pull_head", "saucer_rest", "saucer_kick",
        "lock_rest_1", "lock_rest_2", "park_1", "park_2",
        "sen_kickback", "sen_wire_in", "sen_wire_out", "sen_div_pass", "sen_div_side",
        "sen_lock", "sen_lock_exit", "sen_saucer", "sen_slow", "sen_buoy",
        "lamp_drop_1", "lamp_drop_2", "lamp_drop_3", "lamp_lock_1", "lamp_lock_2", "lamp_wire",
        "lamp_saucer", "lamp_crane", "lamp_kickback", "lamp_vari", "lamp_shoot", "lamp_extra",
    });
    static std::vector<std::string> const none;
    return table == "demo" ? demo : table == "harbour" ? harbour : none;
}

// Each key stands for three names: "left" gives icon_left, icon_left_select and
// rectangle_icon_left. The twelve names made this way must match those in the shared list of
// contractNames, so a change here needs one there. The 'icons' of a layout are listed in this same
// order.
std::array<char const*, 4> const& opMenuKeyNames()
{
    static std::array<char const*, 4> const names = {"left", "right", "ok", "cancel"};
    return names;
}

// True only if nothing was reported by the checks here. After false, `out` is either empty, when
// the text could not be parsed, or filled with whatever could be read, including elements that
// failed a check.
bool readLayout(std::string const& path, std::string const& text, TableLayout& out, Diagnostics& diagnostics)
{
    // Drops anything from an earlier read; the elements are added to lists, so old ones would
    // otherwise stay.
    out = TableLayout{};
    Qe::Config config;
    Qe::TextFileMessages messages(Qe::PureString(path.c_str()));
    bool const loaded = config.load(Qe::ConstString(text.data(), static_cast<s32>(text.size())), messages);
    // The messages are copied into a string of our own before their owner is destroyed.
    std::string const parserText = textOf(messages.text);
    messages.destroy();
    // A load that succeeds but leaves a message counts as failed too, so a parser's warning also
    // stops the read.
    if (!loaded || !parserText.empty()) {
        diagnostics.error(path, parserText.empty() ? "cannot be parsed" : parserText);
        config.destroy();
        return false;
    }
    bool ok = true;
    // These keys may have one block only. Each branch below asks for its flag to be unset, so a
    // second block falls through to the last branch and is reported as given twice. The flags also
    // decide later which names and checks apply.
    bool sawSpinner = false, sawRamp = false, sawPlunger = false, sawKeys = false;
    for (int i = 0; i < config.nodes.count; ++i) {
        std::string const key = textOf(config.nodes[i].name);
        Qe::ConfigValue const& value = config.nodes[i].value;
        // The outline is the one top-level key that holds bare numbers in place of a block. Six
        // words are three points; seven would leave an x without its z.
        if (key == "outline") {
            std::vector<std::string> w;
            std::vector<f32> n;
            bool good = wordsOf(value, w) && w.size() >= 6 && w.size() % 2 == 0;
            for (std::string const& word : w) {
                f32 v = 0;
                // Once a word has failed the rest are not converted, but `n` still gets an entry
                // for each. No point is stored unless all are good.
                good = good && numberOf(word, v);
                n.push_back(v);
            }
            if (!good) {
                diagnostics.error(path, "outline: a list of at least three (x z) points");
                ok = false;
            }
            for (size_t k = 0; good && k + 1 < n.size(); k += 2)
                out.outline.push_back({n[k], n[k + 1]});
            continue;
        }
        std::vector<Qe::Config const*> const blocks = blocksOf(value);
        if (blocks.empty()) {
            diagnostics.error(path, "'" + key + "' must be a block { ... }");
            ok = false;
            continue;
        }
        for (size_t b = 0; b < blocks.size(); ++b) {
            Qe::Config const& block = *blocks[b];
            // Counted from 1 within its key, so the third wall is "walls 3" in the errors.
            std::string const where = key + " " + std::to_string(b + 1);
            // A new Fields for each block, because its setters point into the element just added.
            // The next emplace_back may move the elements of that list, so every block must be
            // read before another is added.
            Fields f;
            if (key == "table") {
                f.text("name", out.name).number("width", out.width).number("length", out.length).number("slope", out.slopeDegrees)
                    .number("ballRadius", out.ballRadius).number("backboxWidth", out.backboxWidth);
                // The read stands before `&& ok` on purpose: the other way round, the first error
                // would keep all later blocks from being read and reported.
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "walls") {
                LayoutWall& w = out.walls.emplace_back();
                f.text("name", w.name).xzList("points", w.points).number("height", w.height)
                    .number("thickness", w.thickness).flag("rubber", w.rubber);
                ok = f.read(block, where, path, diagnostics) && ok;
                // Also catches a wall whose 'points' were left out or refused by the read, since
                // the list is then still empty.
                if (w.points.size() < 2) {
                    diagnostics.error(path, where + ": a wall needs two points or more");
                    ok = false;
                }
            } else if (key == "posts") {
                LayoutPost& p = out.posts.emplace_back();
                f.text("name", p.name).xz("at", p.at).number("radius", p.radius).number("height", p.height);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "flippers") {
                LayoutFlipper& p = out.flippers.emplace_back();
                // 'side' is taken as any word here and tested after the loop, together with the
                // flipper's name.
                f.text("name", p.name).text("side", p.side).xz("pivot", p.pivot).number("length", p.length)
                    .number("baseRadius", p.baseRadius).number("tipRadius", p.tipRadius).number("height", p.height)
                    .number("rest", p.restDegrees).number("up", p.upDegrees);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "bumpers") {
                LayoutBumper& p = out.bumpers.emplace_back();
                f.text("name", p.name).xz("at", p.at).number("radius", p.radius).number("height", p.height);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "slings") {
                LayoutSling& p = out.slings.emplace_back();
                // The layout keeps exactly three corners, while the reader fills a list of any
                // length. The points go through this local list and are copied over only when
                // there are three.
                std::vector<Xz> corners;
                f.text("name", p.name).xzList("corners", corners).number("height", p.height)
                    .number("thickness", p.thickness);
                ok = f.read(block, where, path, diagnostics) && ok;
                if (corners.size() != 3) {
                    diagnostics.error(path, where + ": 'corners' takes three (x z) points");
                    ok = false;
                } else {
                    p.corners = {corners[0], corners[1], corners[2]};
                }
            } else if (key == "spinner" && !sawSpinner) {
                sawSpinner = true;
                LayoutSpinner& p = out.spinner;
                f.text("name", p.name).xz("at", p.at).number("width", p.width).number("plate", p.plate)
                    .number("axleHeight", p.axleHeight).number("angle", p.degrees);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "targets") {
                LayoutTarget& p = out.targets.emplace_back();
                f.text("name", p.name).xz("at", p.at).number("width", p.width).number("thickness", p.thickness)
                    .number("height", p.height).number("angle", p.degrees);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "variTargets") {
                LayoutTarget& p = out.variTargets.emplace_back();
                f.text("name", p.name).xz("at", p.at).number("width", p.width).number("thickness", p.thickness)
                    .number("height", p.height).number("angle", p.degrees);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "banks") {
                LayoutBank& p = out.banks.emplace_back();
                f.text("name", p.name).xz("at", p.at).number("angle", p.degrees).whole("count", p.count)
                    .number("width", p.width).number("gap", p.gap).number("thickness", p.thickness)
                    .number("height", p.height);
                ok = f.read(block, where, path, diagnostics) && ok;
                // The count matters beyond this block: one name is made for every target of the
                // bank, and each of those must be in the contract. A gap of 0 is allowed.
                if (p.count < 1 || p.count > 8 || p.gap < 0.0f) {
                    diagnostics.error(path, lineOf(text, "name = " + p.name), where + ": 'count' is 1 to 8, 'gap' not below 0");
                    ok = false;
                }
            } else if (key == "liftPosts") {
                LayoutLiftPost& p = out.liftPosts.emplace_back();
                f.text("name", p.name).xz("at", p.at).number("radius", p.radius).number("height", p.height);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "magnets") {
                LayoutMagnet& p = out.magnets.emplace_back();
                f.text("name", p.name).xz("at", p.at).number("radius", p.radius);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "diverters") {
                LayoutDiverter& p = out.diverters.emplace_back();
                f.text("name", p.name).xz("at", p.at).number("width", p.width).number("height", p.height)
                    .number("angle", p.degrees);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "wireRamps") {
                LayoutWireRamp& p = out.wireRamps.emplace_back();
                f.text("name", p.name).xyzList("points", p.points);
                ok = f.read(block, where, path, diagnostics) && ok;
                // One starting point, then three for each further piece. Four and seven points
                // pass; six fail, as 5 leaves a remainder of 2 when divided by 3.
                if (p.points.size() < 4 || (p.points.size() - 1) % 3 != 0) {
                    diagnostics.error(path, lineOf(text, "name = " + p.name), where + ": 'points' takes 1 + 3n control points (x height z)");
                    ok = false;
                }
            } else if (key == "kickbacks") {
                // A kickback is described by the same type and keys as the plunger, but there may
                // be several.
                LayoutPlunger& p = out.kickbacks.emplace_back();
                f.text("name", p.name).xz("tip", p.tip).number("width", p.width).number("travel", p.travel);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "sensors") {
                LayoutSensor& p = out.sensors.emplace_back();
                f.text("name", p.name).xzList("points", p.points).number("bottom", p.bottom).number("top", p.top)
                    .text("over", p.over);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "lamps") {
                LayoutLamp& p = out.lamps.emplace_back();
                f.text("name", p.name).text("shape", p.shape).xz("at", p.at).number("size", p.size)
                    .number("angle", p.degrees).xyz("colour", p.colour);
                ok = f.read(block, where, path, diagnostics) && ok;
                if (p.shape != "circle" && p.shape != "triangle" && p.shape != "rect") {
                    diagnostics.error(path, where + ": 'shape' is circle, triangle or rect");
                    ok = false;
                }
            } else if (key == "ramp" && !sawRamp) {
                // Set before the block is read, so that a ramp with errors still counts as given
                // and its name and points are checked below.
                sawRamp = true;
                LayoutRamp& p = out.ramp;
                f.text("name", p.name).xyzList("points", p.points).number("width", p.width)
                    .number("railHeight", p.railHeight).number("railThickness", p.railThickness)
                    .number("floorThickness", p.floorThickness).number("banking", p.bankingDegrees)
                    .whole("steps", p.steps);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "plunger" && !sawPlunger) {
                sawPlunger = true;
                LayoutPlunger& p = out.plunger;
                f.text("name", p.name).xz("tip", p.tip).number("width", p.width).number("travel", p.travel);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "points") {
                LayoutPoint& p = out.points.emplace_back();
                f.text("name", p.name).xyz("at", p.at).text("parent", p.parent);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "cameras") {
                LayoutCamera& p = out.cameras.emplace_back();
                f.text("name", p.name).xyz("at", p.at).number("pitch", p.pitchDegrees).text("parent", p.parent);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "lights") {
                LayoutLight& p = out.lights.emplace_back();
                f.text("name", p.name).xyz("towards", p.towards).xyz("colour", p.colour)
                    .number("intensity", p.intensity).flag("ambient", p.ambient);
                ok = f.read(block, where, path, diagnostics) && ok;
            } else if (key == "materials") {
                LayoutMaterial& p = out.materials.emplace_back();
                f.text("name", p.name).text("preset", p.preset).text("texture", p.texture).text("occlusion", p.occlusion)
                    .rgba("colour", p.colour).number("specular", p.specular).number("shininess", p.shininess);
                ok = f.read(block, where, path, diagnostics) && ok;
                // Both conditions must hold: the material's name is playfield and its preset is
                // textured.
                if (!p.occlusion.empty() && (p.name != "playfield" || p.preset != "textured")) {
                    diagnostics.error(path, where + ": 'occlusion' is for the playfield's textured material only");
                    ok = false;
                }
                static std::set<std::string> const presets = {"textured", "colour", "chrome", "plastic",
                                                              "plasticArt", "lamp", "unlit"};
                if (!presets.count(p.preset)) {
                    diagnostics.error(path, where + ": 'preset' is textured, colour, chrome, plastic, plasticArt, "
                                                    "lamp or unlit");
                    ok = false;
                }
                // Worked out by exclusion, so a preset that is not in the list counts as textured.
                // Such a material without a texture gets two errors.
                bool const textured = p.preset != "colour" && p.preset != "plastic";
                // One comparison covers both mistakes: a textured preset with no texture (true and
                // true) and a plain one with a texture (false and false).
                if (textured == p.texture.empty()) {
                    diagnostics.error(path, where + (textured ? ": the preset '" + p.preset + "' needs a 'texture'"
                                                              : ": the preset '" + p.preset + "' takes no 'texture'"));
                    ok = false;
                }
                // Materials are not in the list of element names checked below, so repeats are
                // looked for here. `p` is the newest and is skipped by its address; comparing it
                // with the earlier ones finds each pair once.
                for (LayoutMaterial const& q : out.materials)
                    if (&q != &p && q.name == p.name) {
                        diagnostics.error(path, where + ": the material '" + p.name + "' is given twice");
                        ok = false;
                    }
            } else if (key == "plates") {
                LayoutPlate& p = out.plates.emplace_back();
                f.text("name", p.name).xzList("points", p.points).number("height", p.height)
                    .number("thickness", p.thickness).text("material", p.material);
                ok = f.read(block, where, path, diagnostics) && ok;
                // Three points are the fewest that can enclose an area, where a wall makes do with
                // two.
                if (p.points.size() < 3 || p.material.empty()) {
                    diagnostics.error(path, where + ": a plate needs three points or more and a 'material'");
                    ok = false;
                }
            } else if (key == "opMenuKeys" && !sawKeys) {
                sawKeys = true;
                LayoutOpMenuKeys& p = out.opMenuKeys;
                f.xyz("at", p.at).text("towards", p.towards).number("size", p.size).number("gap", p.gap)
                    .number("margin", p.margin).words("icons", p.icons).text("select", p.select);
                ok = f.read(block, where, path, diagnostics) && ok;
                // `words` takes any number of icons, so the count is tested here. They belong to
                // the keys in the order of opMenuKeyNames.
                if (p.icons.size() != 4 || p.select.empty()) {
                    diagnostics.error(path, where + ": 'icons' takes four textures (left, right, ok, cancel) and "
                                                    "'select' the selected overlay's");
                    ok = false;
                }
                if (!(p.size > 0.0f) || p.gap < 0.0f || p.margin < 0.0f) {
                    diagnostics.error(path, where + ": 'size' is above 0, 'gap' and 'margin' not below 0");
                    ok = false;
                }
            } else if (key == "shots") {
                // All kinds of shot share this one set of keys. What a shot does not use stays at
                // its default, and the checks after the loop tell an unused key by an empty text
                // or list, or by a plunger value below 0.
                LayoutShot& s = out.shots.emplace_back();
                f.text("name", s.name).number("plunger", s.plunger).text("flipper", s.flipper)
                    .number("distance", s.distance).whole("frame", s.frame).text("space", s.space).xyz("at", s.at)
                    .xyz("velocity", s.velocity).number("within", s.within).words("enter", s.enter)
                    .text("leave", s.leave).number("reach", s.reach).text("touch", s.touch)
                    .number("touchSpeed", s.touchSpeed).number("leaveSpeed", s.leaveSpeed).whole("turns", s.turns)
                    .text("magnet", s.magnet).number("hold", s.hold).text("diverter", s.diverter)
                    .whole("block", s.block).words("attach", s.attach).words("pose", s.pose).text("drop", s.drop)
                    .text("push", s.push).number("depth", s.depth).text("pendulum", s.pendulum).text("slow", s.slow)
                    .number("slowTo", s.slowTo).words("pull", s.pull).text("stay", s.stay).text("kick", s.kick)
                    .number("kickAt", s.kickAt);
                ok = f.read(block, where, path, diagnostics) && ok;
                if (s.name.empty()) {
                    diagnostics.error(path, where + ": a shot needs a 'name'");
                    ok = false;
                }
                // Above 0 and up to 20 inclusive.
                if (!(s.within > 0.0f && s.within <= 20.0f)) {
                    diagnostics.error(path, where + ": 'within' is 0 to 20 seconds");
                    ok = false;
                }
                // The value has been rounded by then, so 1.4 reads as 1 and passes, while 1.5
                // becomes 2 and fails.
                if (s.block < -1 || s.block > 1) {
                    diagnostics.error(path, where + ": 'block' is -1, 0 or 1 (the diverter's side blocked, -1 none)");
                    ok = false;
                }
            } else {
                // The break leaves only this key's blocks: an unknown key with three blocks is
                // reported once, and the next key is then read as usual.
                diagnostics.error(path, "unknown key '" + key + "'" +
                                            (key == "spinner" || key == "ramp" || key == "plunger" || key == "opMenuKeys"
                                                 ? " given twice"
                                                 : ""));
                ok = false;
                break;
            }
        }
    }
    // The pointers to the blocks are dead from here on. The checks below use only `out`, which
    // holds its own copies, and the text.
    config.destroy();

    // Every element has a name; the contract's names are each there once
    // and no other space name is.
    std::vector<std::pair<std::string, std::string>> named;  // name, what
    auto name = [&](std::string const& n, char const* what) { named.emplace_back(n, what); };
    for (LayoutWall const& w : out.walls) name(w.name, "wall");
    for (LayoutPost const& p : out.posts) name(p.name, "post");
    for (LayoutPlate const& p : out.plates) name(p.name, "plate");
    for (LayoutFlipper const& p : out.flippers) name(p.name, "flipper");
    for (LayoutBumper const& p : out.bumpers) name(p.name, "bumper");
    // A slingshot named L stands for two names, col_sling_L_a and col_sling_L_b.
    for (LayoutSling const& p : out.slings) {
        name("col_sling_" + p.name + "_a", "slingshot");
        name("col_sling_" + p.name + "_b", "slingshot");
    }
    // Added only if given; otherwise its name would be judged as an element of the layout. Any
    // contract name left without an element is then reported as missing.
    if (sawSpinner) name(out.spinner.name, "spinner");
    for (LayoutTarget const& p : out.targets) name(p.name, "target");
    for (LayoutSensor const& p : out.sensors) name(p.name, "sensor");
    for (LayoutLamp const& p : out.lamps) name(p.name, "lamp");
    if (sawRamp) name(out.ramp.name, "ramp");
    if (sawPlunger) name(out.plunger.name, "plunger");
    for (LayoutPlunger const& p : out.kickbacks) name(p.name, "kickback");
    for (LayoutTarget const& p : out.variTargets) name(p.name, "vari-target");
    for (LayoutBank const& p : out.banks)
        for (int k = 0; k < p.count; ++k) name(p.targetName(k), "bank target");
    for (LayoutLiftPost const& p : out.liftPosts) name(p.name, "lift post");
    for (LayoutMagnet const& p : out.magnets) name(p.name, "magnet");
    for (LayoutDiverter const& p : out.diverters) name(p.name, "diverter");
    for (LayoutWireRamp const& p : out.wireRamps) name(p.name, "wire ramp");
    for (LayoutPoint const& p : out.points) name(p.name, "point");
    for (LayoutCamera const& p : out.cameras) name(p.name, "camera");
    for (LayoutLight const& p : out.lights) name(p.name, "light");
    // Four keys with three names each, twelve in all, which the layout itself never writes out.
    if (sawKeys)
        for (char const* k : opMenuKeyNames()) {
            std::string const key = k;
            for (std::string const& n : {"icon_" + key, "icon_" + key + "_select", "rectangle_icon_" + key})
                name(n, "operator-menu key");
        }
    // Made by the generator itself.
    for (char const* n : {"col_playfield", "col_walls", "col_rubbers", "gravity", "dotmatrix_01", "dotmatrix_02",
                          "dotmatrix_03"})
        name(n, "generated");
    // The generated names are in the list too, so they don't count as missing, and an element that
    // takes one of them is reported as named twice.
    std::vector<std::string> const& names = contractNames(out.name);
    // With no contract to go by, every name of a kind that needs one is then reported below as
    // well.
    if (names.empty()) {
        diagnostics.error(path, lineOf(text, "name = " + out.name), "table: '" + out.name + "' is no table with a contract of names");
        ok = false;
    }
    // The set serves the lookups; `names` itself is kept for its order.
    std::set<std::string> const contract(names.begin(), names.end());
    std::map<std::string, int> seen;
    for (auto const& [n, what] : named) {
        // Walls, posts and plates are named freely and must stay clear of the contract's names.
        // Every other kind must use one of them.
        bool const label = std::string(what) == "wall" || std::string(what) == "post" || std::string(what) == "plate";
        // A slingshot without a name shows up as the two fixed parts with nothing between them.
        if (n.empty() || n == "col_sling__a" || n == "col_sling__b") {
            diagnostics.error(path, std::string("a ") + what + " without a 'name'");
            ok = false;
            continue;
        }
        // Banks and slingshots name their parts after their own name.
        std::string const written = n.rfind("col_sling_", 0) == 0 ? n.substr(10, n.size() - 12)
                                    : std::string(what) == "bank target" ? n.substr(0, n.rfind('_'))
                                                                         : n;
        // `written` is the name as it stands in the layout. In col_sling_L_a the first 10 and last
        // 2 characters are cut and L is left; a bank target loses its last underscore and what
        // follows. `count` is how often the full name has come up, and serves as the occurrence to
        // look for in the text.
        int const count = ++seen[n];
        // Tested for exactly 2, so a name used three times is still reported once.
        if (count == 2) {
            diagnostics.error(path, lineOf(text, "name = " + written, 2), "'" + n + "' is named twice");
            ok = false;
        }
        if (!label && !contract.count(n)) {
            diagnostics.error(path, lineOf(text, "name = " + written, count),
                              std::string("the ") + what + " '" + n + "' is not a name of the table's contract");
            ok = false;
        }
        if (label && contract.count(n)) {
            diagnostics.error(path, lineOf(text, "name = " + written, count),
                              "the " + std::string(what) + " '" + n + "' takes a name of the contract");
            ok = false;
        }
    }
    // One error stands for the twelve names that the missing block would have given.
    if (!sawKeys) {
        diagnostics.error(path, "no 'opMenuKeys': the operator menu's touch keys (icon_left ... rectangle_icon_cancel)");
        ok = false;
    } else {
        // 'towards' must be the name of a camera in this layout; another element's name will not
        // do.
        bool camera = false;
        for (LayoutCamera const& c : out.cameras)
            camera = camera || c.name == out.opMenuKeys.towards;
        if (!camera) {
            diagnostics.error(path, "opMenuKeys: 'towards' names no camera of the layout (" + out.opMenuKeys.towards + ")");
            ok = false;
        }
    }
    // Without 'opMenuKeys' the names holding "icon_" anywhere, and so the rectangle_icon_ ones
    // too, are passed over, as they have been reported together above. icon_pause is not one of
    // those keys and is always asked for.
    for (std::string const& n : names)
        if (!seen.count(n) && (sawKeys || n == "icon_pause" || n.find("icon_") == std::string::npos)) {
            diagnostics.error(path, "'" + n + "' is missing");
            ok = false;
        }
    // rfind from position 0 tests only the start of the name. An empty 'side' is accepted.
    for (LayoutFlipper const& p : out.flippers)
        if (p.name.rfind("col_flipper_", 0) != 0 || (!p.side.empty() && p.side != "left" && p.side != "right")) {
            diagnostics.error(path, lineOf(text, "name = " + p.name),
                              "a flipper is named col_flipper_<...> and its 'side' is left or right, not '" + p.name +
                                  "' (" + p.side + ")");
            ok = false;
        }
    // An outline that was refused above left no points behind, so it is reported here again.
    if (out.outline.size() < 3) {
        diagnostics.error(path, "no 'outline'");
        ok = false;
    }
    // The same rule as for wire ramps, tested only if there is a ramp.
    if (sawRamp && (out.ramp.points.size() < 4 || (out.ramp.points.size() - 1) % 3 != 0)) {
        diagnostics.error(path, "ramp: 'points' takes 1 + 3n control points (x height z)");
        ok = false;
    }
    // Tested even without a ramp, so the default number of steps must itself be from 1 to 128.
    if (out.ramp.steps < 1 || out.ramp.steps > 128) {
        diagnostics.error(path, "ramp: 'steps' is 1 to 128");
        ok = false;
    }
    std::set<std::string> sensors;
    for (LayoutSensor const& s : out.sensors) sensors.insert(s.name);
    for (LayoutShot const& s : out.shots) {
        // Each start that is given adds 1. A plunger of 0 counts as given; a ball is told by a
        // space or a velocity other than zero, and having both is still one start. A plunger of
        // 0.5 with a flipper makes 2 and is refused, as is a shot with none.
        int const starts = (s.plunger >= 0.0f) + !s.flipper.empty() + (!s.space.empty() || s.velocity != Xyz{});
        if (starts != 1) {
            diagnostics.error(path, "shot " + s.name + ": give one start: 'plunger', 'flipper' or a ball ('space' or 'at', 'velocity')");
            ok = false;
        }
        bool flipper = false;
        for (LayoutFlipper const& p : out.flippers)
            flipper = flipper || p.name == s.flipper;
        if (!s.flipper.empty() && !flipper) {
            diagnostics.error(path, shotLineNaming(text, s.name, s.flipper),
                              "shot " + s.name + ": '" + s.flipper + "' is not a flipper");
            ok = false;
        }
        // `seen` holds the names of all kinds, walls and generated ones included, so a space may
        // be any named element. 'touch' is looked up in the same way.
        if (!s.space.empty() && !seen.count(s.space)) {
            diagnostics.error(path, shotLineNaming(text, s.name, s.space),
                              "shot " + s.name + ": '" + s.space + "' is not a space of the table");
            ok = false;
        }
        for (std::string const& e : s.enter)
            if (!sensors.count(e)) {
                diagnostics.error(path, shotLineNaming(text, s.name, e), "shot " + s.name + ": '" + e + "' is not a sensor");
                ok = false;
            }
        if (!s.leave.empty() && !sensors.count(s.leave)) {
            diagnostics.error(path, shotLineNaming(text, s.name, s.leave),
                              "shot " + s.name + ": '" + s.leave + "' is not a sensor");
            ok = false;
        }
        if (!s.touch.empty() && !seen.count(s.touch)) {
            diagnostics.error(path, shotLineNaming(text, s.name, s.touch),
                              "shot " + s.name + ": '" + s.touch + "' is not an element");
            ok = false;
        }
        // Each element a shot works names one of its kind.
        auto kind = [&](std::string const& n, char const* what) {
            // An empty name means that the shot does not use this key.
            if (n.empty())
                return;
            // Name and kind must match in the same entry, so a lamp's name given as a magnet is
            // refused. "space" stands for any kind.
            bool found = false;
            for (auto const& [m, w] : named)
                found = found || (m == n && (std::string(what) == "space" || std::string(w) == what));
            if (!found) {
                diagnostics.error(path, shotLineNaming(text, s.name, n), "shot " + s.name + ": '" + n + "' is not a " + what);
                ok = false;
            }
        };
        kind(s.magnet, "magnet");
        kind(s.diverter, "diverter");
        // This is the name of a single target, as made by the bank, and not the bank's own name.
        kind(s.drop, "bank target");
        kind(s.push, "vari-target");
        kind(s.pendulum, "space");
        kind(s.slow, "sensor");
        kind(s.stay, "sensor");
        kind(s.kick, "kickback");
        // An odd number of words leaves a remainder of 1 and counts as an error. 'pull' is either
        // left out or has exactly two words.
        if (s.attach.size() % 2 || s.pose.size() % 2 || (!s.pull.empty() && s.pull.size() != 2)) {
            diagnostics.error(path, lineOf(text, "name = " + s.name),
                              "shot " + s.name + ": 'attach' takes (sensor spline) pairs, 'pose' (element clip) pairs, 'pull' (tail head)");
            ok = false;
        }
        // The bound skips a last word without a partner: of three words only the first two are
        // looked up, and the odd one has been reported just above.
        for (size_t k = 0; k + 1 < s.attach.size(); k += 2) {
            kind(s.attach[k], "sensor");
            kind(s.attach[k + 1], "wire ramp");
        }
        // Only the first word of a pair is looked up; the clip is not checked here.
        for (size_t k = 0; k + 1 < s.pose.size(); k += 2)
            kind(s.pose[k], "space");
        for (std::string const& n : s.pull)
            kind(n, "space");
    }
    return ok;
}

} // namespace QContent
