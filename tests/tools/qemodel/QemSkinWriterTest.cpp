// The writer's skinning records: the skeleton collection's byte orders (the
// loader's side is in the scene tests).
#include "qemodel/QemWriter.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeModel::QemSkinWriter;

TEST(QemSkinWriter, SkeletonMatricesAreBigEndianCountsAndParentsLittleEndian)
{
    QeModel::Bone root;
    QeModel::Bone child;
    child.parent = 0;
    child.local[12] = 1.0f;  // 0x3F800000
    const QeModel::Component c = QemSkinWriter::skeletons({{root, child}});
    EXPECT_EQ(c.type, 0xb100u);
    const QeModel::Bytes& b = c.payload;
    ASSERT_EQ(b.size(), 4u + 4u + 2 * 64u + 2 * 68u);
    EXPECT_EQ(b[0], 1);  // one skeleton, little-endian
    EXPECT_EQ(b[4], 2);  // two bones
    EXPECT_EQ(b[8], 0x3F) << "m0 of the first inverse bind matrix, most significant byte first";
    const size_t childLocal = 8 + 2 * 64 + 68;
    EXPECT_EQ(b[childLocal + 48], 0x3F) << "the child's x translation, big-endian";
    EXPECT_EQ(b[childLocal + 51], 0x00);
    EXPECT_EQ(b[childLocal + 64], 0x00) << "parent index 0, little-endian";
    EXPECT_EQ(b[8 + 2 * 64 + 64], 0xFF) << "the root's parent -1";
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
