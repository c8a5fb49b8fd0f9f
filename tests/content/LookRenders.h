#pragma once
// Headless renders of a table for the look tests: the two sizes players
// see most, a frame with the probes' drawn centres, and the mean colour of
// a window on it.
#include "qcontent/Render.h"
#include "qcontent/TableLook.h"
#include "qe/Types.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <sstream>
#include <cstdlib>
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
