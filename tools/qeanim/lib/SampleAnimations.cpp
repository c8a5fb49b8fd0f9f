/*
 * Builds an in-memory animation from fixed arithmetic, so the same variant gives the same content
 * on each call. One helper fills a channel with rows sized by the writer's own row width for the
 * type. The main function adds a node for each keyed type, then noise, constant, nested and empty
 * nodes, and the variant changes the flags, revision and row counts along the way.
 */
#include "qeanim/SampleAnimations.h"

namespace QeAnim {

namespace {

Channel channelOf(uint32_t type, int n)
{
    Channel c;
    c.type = type;
    int width = QeaWriter::rowWidth(type);
    for (int k = 0; k < n; ++k) {
        std::vector<float> row(static_cast<size_t>(width), 0.0f);
        // Filler between 0 and 1 that differs by row and column: k = 1, i = 2 gives 13 % 11 = 2,
        // so 0.2.
        for (int i = 0; i < width; ++i) row[static_cast<size_t>(i)] = static_cast<float>((k * 7 + i * 3) % 11) * 0.1f;
        if (type == Bezier_float || type == Bezier_Point3_float) {
            // Each group of eight floats begins with 4k and then 4, the step between rows, so rows
            // start at 0, 4, 8. The filler stays in the other six.
            for (int i = 0; i < width; i += 8) {
                row[static_cast<size_t>(i)] = 4.0f * k;
                row[static_cast<size_t>(i) + 1] = 4.0f;
            }
        } else if (width) {
            // The first float rises by 3 per row (0, 3, 6) in place of the filler, which would not
            // ascend. A type of width 0 has no such slot, hence the guard.
            row[0] = 3.0f * k;
        }
        c.rows.push_back(row);
    }
    return c;
}

} // namespace

Animation sampleAnimation(int variant)
{
    const uint32_t keyedTypes[] = {Linear_float, Bezier_float, MaxTcb_float,
                                   List_float, Linear_Point3_float, Bezier_Point3_float,
                                   MaxTcb_Point3_float, List_bool, Slerp_Quaternion_float,
                                   Lerp_Quaternion_float, Lerp_Quaternion_float_A, Matrix3x4,
                                   Lerp_Translation_Lerp_Quaternion,
                                   Lerp_Translation_Lerp_Quaternion_Lerp_Scale,
                                   Lerp_Translation_Lerp_Quaternion_A,
                                   Lerp_Translation_Lerp_Quaternion_Lerp_Scale_A};
    Animation a;
    a.length = 30;
    a.framesPerSecond = 10;
    a.loop = variant != 1;
    a.informationBlock = variant == 2;
    // Variant 1 is the one with revision 6 and no looping; variant 2 is the one with an
    // information block.
    a.revision = variant == 1 ? 6 : 7;
    a.clips = {{"open", 0, 10}, {"close", 10, 30}};
    for (uint32_t type : keyedTypes) {
        Node n;
        n.key = variant == 0 ? 0x200000 : 1;
        n.name = "node";
        n.channel = channelOf(type, 2 + variant);
        if (type == Lerp_Quaternion_float_A && variant == 1) n.channel.flags = 3;
        a.nodes.push_back(n);
    }
    Node noise;
    noise.channel.type = MaxNoise_float;
    noise.channel.noise.frequency = 0.3f;
    noise.channel.noise.fractal = variant == 2;
    a.nodes.push_back(noise);
    Node constant;
    constant.channel.type = Const_Translation_Quaternion_Scale;
    constant.channel.flags = static_cast<uint32_t>(variant * 3 + 1);
    a.nodes.push_back(constant);
    Node containers;
    containers.channel.type = Channel3;
    Channel euler;
    euler.type = IndependentEulerAngles3_float;
    euler.axisOrder = static_cast<uint32_t>(variant * 5);
    euler.subs = {channelOf(Linear_float, 2), channelOf(Bezier_float, 2),
                  channelOf(Constant_float, 1)};
    Channel transform;
    transform.type = Transform;
    transform.subs = {channelOf(Linear_Point3_float, 2), channelOf(Lerp_Quaternion_float, 3)};
    // The middle sub-channel is left at its defaults, so an empty entry sits between two filled
    // ones.
    containers.channel.subs = {euler, Channel{}, transform};
    a.nodes.push_back(containers);
    Node empty;
    a.nodes.push_back(empty);
    return a;
}

} // namespace QeAnim
