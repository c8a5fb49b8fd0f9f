#pragma once
// Writer of .qea animation files: clips, channel records of every class
// (containers included) and the packed key encoder. Tests and content tools
// build their fixtures with it; the qeanim program reads descriptions.
#include "qepack/PackageWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QeAnim {

using Bytes = std::vector<uint8_t>;

// Type ids of the channel classes.
enum : uint32_t {
    Linear_float = 0x3003,
    Bezier_float = 0x3004,
    MaxTcb_float = 0x3005,
    Constant_float = 0x3006,
    List_float = 0x3007,
    MaxNoise_float = 0x3008,
    Linear_Point3_float = 0x3041,
    Bezier_Point3_float = 0x3042,
    MaxTcb_Point3_float = 0x3043,
    List_bool = 0x3061,
    Slerp_Quaternion_float = 0x3081,
    Lerp_Quaternion_float = 0x3082,
    Lerp_Quaternion_float_A = 0x3083,
    Channel3 = 0x3200,
    IndependentEulerAngles3_float = 0x3201,
    Transform = 0x3220,
    Matrix3x4 = 0x3221,
    Lerp_Translation_Lerp_Quaternion = 0x3223,
    Lerp_Translation_Lerp_Quaternion_Lerp_Scale = 0x3224,
    Lerp_Translation_Lerp_Quaternion_A = 0x3225,
    Lerp_Translation_Lerp_Quaternion_Lerp_Scale_A = 0x3226,
    Const_Translation_Quaternion_Scale = 0x3227,
};

struct Noise {
    uint32_t seed = 0;
    float frequency = 0.0f;
    float amplitude = 0.0f;
    float offset = 0.0f;
    float roughness = 0.0f;
    uint32_t unused[4] = {};
    bool fractal = false;
};

// One channel. `rows` holds the keys (or segments), each the floats of one
// key in file order:
//   Linear_float, List_float: time, value    List_bool: time, flag (0/1)
//   Bezier_float: A0-A3, B0-B3               Bezier_Point3_float: x, y, z segments (24)
//   MaxTcb_float: time, value, tension, continuity, bias, ease to, ease from
//   MaxTcb_Point3_float: time, x, y, z, tension, continuity, bias, ease to, ease from
//   Constant_float: value                    Linear_Point3_float: time, x, y, z
//   Slerp/Lerp_Quaternion_float and its _A: time, x, y, z, w
//   Matrix3x4: time, 12 floats (x, y, z axis rows, translation row)
//   translation-rotation(-scale) classes and their _A: time, t (3), q (4)[, s (3)]
// Packed (_A) classes encode the rows: times in ticks of `ticksPerFrame`,
// translations and scales quantised between their minimum and maximum.
struct Channel {
    uint32_t type = 0;  // 0: no channel (an absent sub-channel)
    std::vector<std::vector<float>> rows;
    std::vector<Channel> subs;  // Channel3: 3, Transform: 2, Euler angles: 3
    uint32_t axisOrder = 0;     // Euler angles
    Noise noise;
    // Const_Translation_Quaternion_Scale: bits 0 translation, 1 rotation,
    // 2 scale. Lerp_Quaternion_float_A: bit 0 constant translation, bit 1
    // constant scale. Lerp_Translation_Lerp_Quaternion_A: bit 0 constant scale.
    uint32_t flags = 0;
    float translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float scale[3] = {1, 1, 1};
    float ticksPerFrame = 10.0f;
};

struct Clip {
    std::string name;  // at most 24 bytes
    float start = 0.0f;
    float end = 0.0f;
};

struct Node {
    int32_t key = 0;         // 0x100000 and above: a category with a name
    bool hasName = true;     // categories only: false writes length 255
    std::string name;
    int32_t valueIndex = 0;
    Channel channel;         // type 0: a node without a channel
};

struct Animation {
    uint32_t revision = 7;   // below 7: no frame rate (1 frame per second)
    float length = 0.0f;
    float framesPerSecond = 30.0f;
    bool loop = false;
    bool informationBlock = false;
    std::vector<Clip> clips;
    std::vector<Node> nodes;
};

class QeaWriter {
public:
    // The whole file; false (and why) for a description that cannot be
    // written: a name too long, a row of the wrong width, a missing key.
    static bool write(Animation const& animation, Bytes& out, std::string* error = nullptr);
    // One channel: the type id and its payload.
    static bool writeChannel(Channel const& channel, Bytes& out, std::string* error = nullptr);
    // Floats per row of a class (0 for classes without rows).
    static int rowWidth(uint32_t type);
};

// Whole-file reading and writing is the package writer's.
using QePack::readFile;
using QePack::writeFile;

} // namespace QeAnim
