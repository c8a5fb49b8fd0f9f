#pragma once
// Headless renders of a table for the look tests: the two sizes players
// see most, a frame with the probes' drawn centres, and the mean colour of
// a window on it.
#include "qcontent/Build.h"
#include "qcontent/Render.h"
#include "qcontent/TableLook.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qe/Types.h"
#include "table/TableModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <sstream>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace LookRenders {

inline std::string dataDir()
{
    char const* root = std::getenv("QE_TEST_DATA");
    return root ? root : "data";
}

struct Size {
    int width;
    int height;
};
inline Size const kSizes[] = {{480, 800}, {768, 1024}};

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<u8> rgba;  // rows bottom up
    std::vector<QContent::ProbePoint> probes;

    double luminance(int x, int y) const { return QContent::luminanceOf(&rgba[4 * (size_t(y) * width + x)]); }
    // The mean colour of the 7 x 7 window round the point.
    std::array<double, 3> window(QContent::ProbePoint const& p) const
    {
        std::array<double, 3> sum{};
        int const cx = static_cast<int>(p.x), cy = static_cast<int>(p.y);
        for (int y = cy - 3; y <= cy + 3; ++y)
            for (int x = cx - 3; x <= cx + 3; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[c] += rgba[4 * (size_t(y) * width + x) + c];
        for (double& v : sum)
            v /= 49.0;
        return sum;
    }
    bool drawn(int x, int y) const
    {
        u8 const* p = &rgba[4 * (size_t(y) * width + x)];
        return p[0] + p[1] + p[2] != 0;
    }
    // The pixels drawn (not the black background).
    int drawnCount() const
    {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += drawn(x, y);
        return n;
    }
    // The rows (bottom up) of the lowest and the highest pixel drawn, and
    // whether one lies on the frame's edge.
    struct Extent {
        int bottom = -1, top = -1;
        bool touchesEdge = false;
    };
    Extent drawnExtent() const
    {
        Extent e;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (drawn(x, y)) {
                    e.bottom = e.bottom < 0 ? y : e.bottom;
                    e.top = y;
                    e.touchesEdge = e.touchesEdge || x == 0 || y == 0 || x == width - 1 || y == height - 1;
                }
        return e;
    }
    // The mean luminance of the pixels drawn (not the black background).
    double drawnLuminance(std::vector<u8> const* mask = nullptr) const
    {
        double sum = 0;
        int n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            u8 const* m = mask ? &(*mask)[i] : &rgba[i];
            if (m[0] + m[1] + m[2] == 0)
                continue;
            sum += QContent::luminanceOf(&rgba[i]);
            ++n;
        }
        return n ? sum / n : 0.0;
    }
};

inline Frame render(std::string const& model, Size size, QContent::RenderRequest request = {})
{
    request.model = model;
    request.dataDir = dataDir();
    request.width = size.width;
    request.height = size.height;
    Frame frame;
    frame.width = size.width;
    frame.height = size.height;
    std::string why;
    EXPECT_TRUE(QContent::renderView(request, frame.rgba, why, &frame.probes)) << why;
    if (frame.rgba.size() != size_t(4) * size.width * size.height)
        frame.rgba.assign(size_t(4) * size.width * size.height, 0);
    return frame;
}

// The names of the model's nodes under its root; `model` is PACKAGE:MEMBER.
inline std::vector<std::string> rootNodes(std::string const& model)
{
    std::ifstream in(model.substr(0, model.find(':')), std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<QContent::PackageMember> members;
    EXPECT_TRUE(QContent::readPackage(QContent::Bytes(bytes.begin(), bytes.end()), members));
    std::vector<std::string> names;
    for (QContent::PackageMember const& m : members) {
        if (m.name != model.substr(model.find(':') + 1))
            continue;
        Qe::TypeInfo::update();
        TableModel table;
        Qe::MemoryInputStream stream(m.data.data(), static_cast<int>(m.data.size()));
        EXPECT_TRUE(table.loadableLoad("look|table.qem", stream, nullptr));
        for (Qe::Fp::Space* s = table.root ? table.root->firstChild : nullptr; s; s = s->nextSibling)
            names.emplace_back(s->name.data(), static_cast<size_t>(s->name.length()));
        table.loadableDestroy();
    }
    return names;
}

// What a player sees of the table `model` (PACKAGE:MEMBER) at both sizes.
// From `camera` (the whole-table view) and `camera_top` (the multi-ball
// view) the whole playfield lies inside the frame, filling more than half
// its height, with the backbox standing beyond its top and the display's
// face (dotmatrix_01, the face of the default style) in the frame; the
// follow camera's two views (camera_follow_bottom, camera_follow_top, the
// second camera a player picks with V) keep that face in the frame. The ball
// `ball` (MODEL) at the table's top (cam_top) is at least 9 pixels across
// from `camera`, and half as large again from the follow camera's view
// there (camera_follow_top).
inline void expectAPlayersView(std::string const& model, std::string const& ball)
{
    std::vector<std::string> const roots = rootNodes(model);
    std::vector<std::string> allButPlayfield, allButLights;
    for (std::string const& name : roots) {
        if (name != "playfield")
            allButPlayfield.push_back(name);
        if (name.rfind("light_", 0) != 0)
            allButLights.push_back(name);
    }
    ASSERT_LT(allButPlayfield.size(), roots.size()) << "the model has its playfield";
    for (Size const size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        for (char const* camera : {"camera", "camera_top"}) {
            SCOPED_TRACE(camera);
            QContent::RenderRequest alone;
            alone.camera = camera;
            alone.hide = allButPlayfield;
            alone.probes = {"backbox", "dotmatrix_01"};
            Frame const playfield = render(model, size, alone);
            Frame::Extent const e = playfield.drawnExtent();
            EXPECT_FALSE(e.touchesEdge) << "rows " << e.bottom << " to " << e.top;
            EXPECT_GT(e.top - e.bottom, size.height / 2) << "rows " << e.bottom << " to " << e.top;
            ASSERT_EQ(playfield.probes.size(), 2u);
            EXPECT_GT(playfield.probes[0].y, e.top) << "the backbox beyond the playfield's top";
            QContent::ProbePoint const& face = playfield.probes[1];
            EXPECT_TRUE(face.seen && face.x > 0 && face.y > e.top && face.x < size.width && face.y < size.height)
                << face.x << ", " << face.y;
        }
        for (char const* camera : {"camera_follow_bottom", "camera_follow_top"}) {
            SCOPED_TRACE(camera);
            QContent::RenderRequest view;
            view.camera = camera;
            view.hide = allButPlayfield;
            view.probes = {"dotmatrix_01"};
            // Only the face's place counts: an eighth of the size, the shape kept.
            Size const small{size.width / 8, size.height / 8};
            Frame const seen = render(model, small, view);
            ASSERT_EQ(seen.probes.size(), 1u);
            QContent::ProbePoint const& face = seen.probes[0];
            // Its middle at least a tenth of the height below the top edge:
            // the face is 32 dots high, a fifth of its width.
            EXPECT_TRUE(face.seen && face.x > 0 && face.x < small.width && face.y < small.height * 0.9f)
                << face.x << ", " << face.y;
        }
        int across[2] = {};
        char const* const views[2] = {"camera", "camera_follow_top"};
        for (int i = 0; i < 2; ++i) {
            QContent::RenderRequest onlyBall;
            onlyBall.camera = views[i];
            onlyBall.hide = allButLights;
            onlyBall.adds = {ball + "@cam_top"};
            across[i] = static_cast<int>(2.0 * std::sqrt(render(model, size, onlyBall).drawnCount() / 3.14159));
        }
        EXPECT_GE(across[0], 9);
        EXPECT_GE(2 * across[1], 3 * across[0]);
        std::cout << "the ball at the top at " << size.width << " x " << size.height << ": " << across[0]
                  << " pixels across from camera, " << across[1] << " from the follow camera\n";
    }
}

// The display as a player reads it on the phone: from the start's view and
// the follow camera's two views every texel of the face the display draws
// on (dotmatrix_01: the 128 x 32 dots and their frame, 134 x 38 texels, one
// per dot) covers a pixel or more, so no dot row or column falls between
// pixels: the face, drawn white, lies wholly in the frame, nothing over it,
// at least 134 pixels wide along its narrowest row and high enough for 38
// rows where its rows lie closest. From the follow camera's views the whole
// backbox, its top too, stays in the frame. The tablet needs no renders of
// its own: its view keeps the phone's vertical field on more pixels and
// widens the horizontal one (Table::fieldFor), so it shows all this larger.
inline void expectEveryDotOfTheDisplayInView(std::string const& model)
{
    int const columns = 134, rows = 38;
    std::vector<std::string> allButBackbox;
    for (std::string const& name : rootNodes(model))
        if (name != "backbox")
            allButBackbox.push_back(name);
    {
        Size const size = kSizes[0];
        for (char const* camera : {"camera", "camera_follow_bottom", "camera_follow_top"}) {
            SCOPED_TRACE(camera);
            QContent::RenderRequest white;
            white.camera = camera;
            white.sets = {"pf_dotmatrix_01.tint=16,16,16,1"};
            white.probes = {"dotmatrix_01"};
            Frame const f = render(model, size, white);
            ASSERT_EQ(f.probes.size(), 1u);
            int const cx = static_cast<int>(f.probes[0].x), cy = static_cast<int>(f.probes[0].y);
            ASSERT_TRUE(f.probes[0].seen && cx > 0 && cy > 0 && cx < f.width && cy < f.height) << cx << ", " << cy;
            auto isWhite = [&](int x, int y) {
                u8 const* p = &f.rgba[4 * (size_t(y) * f.width + x)];
                return p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
            };
            ASSERT_TRUE(isWhite(cx, cy)) << "the face's middle is covered";
            int bottom = cy, top = cy;
            while (bottom > 0 && isWhite(cx, bottom - 1))
                --bottom;
            while (top < f.height - 1 && isWhite(cx, top + 1))
                ++top;
            int narrowest = f.width, widest = 0;
            bool inside = bottom > 0 && top < f.height - 1;
            for (int y = bottom; y <= top; ++y) {
                int left = cx, right = cx;
                while (left > 0 && isWhite(left - 1, y))
                    --left;
                while (right < f.width - 1 && isWhite(right + 1, y))
                    ++right;
                inside = inside && left > 0 && right < f.width - 1;
                narrowest = std::min(narrowest, right - left + 1);
                widest = std::max(widest, right - left + 1);
            }
            int const high = top - bottom + 1;
            EXPECT_TRUE(inside) << "rows " << bottom << " to " << top;
            EXPECT_GE(narrowest, columns) << "pixels along the narrowest row";
            // Rows shrink as the face's width does: the closest-packed ones
            // still a pixel each.
            EXPECT_GE(high * narrowest, rows * widest) << high << " rows, " << narrowest << " to " << widest << " wide";
        }
        for (char const* camera : {"camera_follow_bottom", "camera_follow_top"}) {
            SCOPED_TRACE(camera);
            QContent::RenderRequest box;
            box.camera = camera;
            box.hide = allButBackbox;
            Frame::Extent const e = render(model, {size.width / 4, size.height / 4}, box).drawnExtent();
            EXPECT_TRUE(e.top >= 0 && !e.touchesEdge) << "the backbox at rows " << e.bottom << " to " << e.top;
        }
    }
}

// Each element of each group changes the mean colour of the 7 x 7 window
// at its drawn centre by 60 or more when its group is left out (elements
// far apart go together, one render per group), at both sizes; the centres
// all lie inside the frame.
inline void expectEachStandsOut(std::string const& model, std::vector<std::vector<std::string>> const& groups)
{
    std::vector<std::string> elements;
    for (auto const& group : groups)
        elements.insert(elements.end(), group.begin(), group.end());
    for (Size const size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        QContent::RenderRequest request;
        request.probes = elements;
        Frame const all = render(model, size, request);
        ASSERT_EQ(all.probes.size(), elements.size());
        size_t at = 0;
        std::ostringstream changes;
        for (auto const& group : groups) {
            QContent::RenderRequest without;
            without.hide = group;
            Frame const behind = render(model, size, without);
            for (std::string const& element : group) {
                SCOPED_TRACE(element);
                QContent::ProbePoint const& p = all.probes[at++];
                ASSERT_TRUE(p.seen && p.x >= 3 && p.y >= 3 && p.x < size.width - 3 && p.y < size.height - 3)
                    << p.x << ", " << p.y;
                std::array<double, 3> const a = all.window(p), b = behind.window(p);
                double const change = std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
                EXPECT_GE(change, 60.0) << "drawn (" << a[0] << ", " << a[1] << ", " << a[2] << "), left out ("
                                        << b[0] << ", " << b[1] << ", " << b[2] << ")";
                changes << " " << element << " " << static_cast<int>(change);
            }
        }
        std::cout << "changes at " << size.width << " x " << size.height << ":" << changes.str() << "\n";
    }
}

} // namespace LookRenders
