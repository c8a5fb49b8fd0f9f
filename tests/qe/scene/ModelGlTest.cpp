// End to end on llvmpipe: a model written by QemWriter, loaded through the
// load repository, uploaded through the upload repository and drawn by a
// scene into an offscreen frame buffer.
#include "qe/graphics/GlTestSupport.h"
#include "qe/FrameBuffer.h"
#include "qe/GlslManager.h"
#include "qe/Graphics.h"
#include "qe/Loadable.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/MultiStreamStaticMesh.h"
#include "qe/Scene.h"
#include "qe/UploadRepository.h"
#include "qemodel/QemWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeModel::QemWriter;

// The steps depend on each other: the context must exist before any GL call, the model must be
// loaded before it can be queued for upload, and upload must finish before the scene draws. Pixels
// prove the drawing, and the mesh surface slot proves the removal.
TEST(ModelGl, TwoQuadsWithSixteenAndThirtyTwoBitIndicesAreDrawn)
{
    const int size = 32;
    QeTest::HeadlessContext headless(size, size);
    ASSERT_NE(headless.context, nullptr);
    ASSERT_TRUE(headless.context->hasElementIndexUint);
    Qe::GraphicsContext& context = *headless.context;
    // This repository is global and outlives a single test, so it is shut down before use as well
    // as at the end.
    Qe::materialRepository.shutdown();

    // The vertex shader passes positions through unchanged, so the quads below are given directly
    // in clip space. The two materials differ only in the value of tint.
    const std::string source = "precision mediump float;\n"
                               "uniform vec4 tint;\n"
                               "// QEBEGIN vs\nattribute vec4 pos;\nvoid main() { gl_Position = pos; }\n// QEEND\n"
                               "// QEBEGIN ps\nvoid main() { gl_FragColor = tint; }\n// QEEND\n"
                               "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
                               "PixelShader = compile ps_2_0 ps(); } }\n";
    QeModel::Model description;
    for (const auto& [name, colour] :
         {std::pair<std::string, std::vector<float>>{"red", {1, 0, 0, 1}}, {"green", {0, 1, 0, 1}}}) {
        QeModel::EffectMaterialDesc m;
        m.name = name;
        // Index 1 is the second entry of the rawBlocks list below, which is where the effect
        // source is put. Both materials use it.
        m.sourceBlock = 1;
        m.vectors = {{"tint", colour}};
        description.materials.push_back({QeModel::EffectMaterial, QemWriter::effectMaterial(m)});
    }
    description.components.push_back(QemWriter::shaderPrograms({"", ""}));
    description.components.push_back(QemWriter::rawBlocks({"", source}));
    QeModel::StaticMesh mesh;
    mesh.sphere[3] = 2;
    // The left quad spans x from -1 to 0 with material 0, red; the next spans 0 to 1 with material
    // 1, green. On a 32 pixel wide target they meet at column 16.
    mesh.surfaces.push_back(QemWriter::quad(-1, -1, 0, 1, 0, 1));
    mesh.surfaces.push_back(QemWriter::quad(0, -1, 1, 1, 1, 2));
    mesh.surfaces[1].platform = 0;  // big-endian data
    description.meshes.push_back(mesh);
    description.root.type = QeModel::Transformable_Mesh;
    description.root.name = "quads";

    const QeTest::TempFolder scratch("scene_quads");
    const std::string folder = scratch.path() + "/";
    ASSERT_TRUE(QeModel::writeFile(folder + "scene_quads.qem", QemWriter::write(description)));
    Qe::Fp::Model model;
    Qe::LoadRepository loads;
    loads.addSearchPath(folder.c_str());
    loads.add("scene_quads.qem", model);
    ASSERT_TRUE(loads.load_(nullptr, true));
    ASSERT_NE(model.root, nullptr);
    ASSERT_EQ(model.renderableSurfaces.count, 2);

    Qe::UploadRepository uploads;
    uploads.addGraphicsContext(context);
    Qe::materialRepository.updateMaterialManagers();
    model.addTo(uploads);
    // A false result means that work is left, so the empty loop repeats until the upload is
    // complete.
    while (!uploads.upload(Qe::SmallTime(-1), false)) {
    }

    Qe::Graphics graphics(context);
    graphics.lock();
    Qe::FrameBufferConfig config;
    config.width = size;
    config.height = size;
    config.colorFormat = Qe::RGBA8888;
    Qe::FrameBuffer* target = context.addFrameBuffer(config);
    context.setFrameBuffer(*target);
    graphics.setViewport(0, 0, size, size);
    // Blue comes from neither material, so a pixel that no quad covers fails the check on either
    // side.
    Qe::gl.clearColor(0, 0, 1, 1);
    Qe::gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    Qe::Fp::Scene scene;
    scene.add(model);
    scene.render_(graphics, Qe::RenderFlags{});

    const auto pixels = QeTest::readPixels(0, 0, size, size);
    // Four bytes per pixel in rows of 32: pixel (16, 1) starts at byte 4 * (1 * 32 + 16) = 192.
    const auto at = [&](int x, int y) { return &pixels[static_cast<size_t>(4 * (y * size + x))]; };
    bool left = true, right = true;
    for (int y = 1; y < size - 1; ++y)
        for (int x = 1; x < size - 1; ++x) {
            const unsigned char* p = at(x, y);
            // Columns 1 to 14 must be red and 17 to 30 green. Columns 15 and 16 at the seam and
            // the outermost pixels are left unchecked.
            if (x < size / 2 - 1)
                left = left && p[0] == 255 && p[1] == 0 && p[2] == 0;
            else if (x > size / 2)
                right = right && p[0] == 0 && p[1] == 255 && p[2] == 0;
        }
    EXPECT_TRUE(left && right) << "frame saved as " << QeTest::saveFailedFrame("model-quads", pixels, size, size);

    auto* m = static_cast<Qe::MultiStreamStaticMesh*>(model.root->renderable.get());
    // The index is kept in a local so that the same slot can be looked at after the removal.
    const int slot = m->surfaces[1].geometry->repositoryIndex;
    // Word 12 has to be non-zero here, otherwise the zero expected after removeFrom would prove
    // nothing.
    EXPECT_NE(context.meshSurfaceSlots[slot].words[12], 0u);
    model.removeFrom(context);
    EXPECT_EQ(context.meshSurfaceSlots[slot].words[0], 0u);
    EXPECT_EQ(context.meshSurfaceSlots[slot].words[12], 0u);
    EXPECT_EQ(context.meshSurfaceSlots[slot].words[1], 0u);

    // The cleanup runs while the context is alive: headless is declared first and so is destroyed
    // last.
    context.glslManager->cleanup();
    context.removeFrameBuffer(target);
    model.destroy();
    Qe::materialRepository.shutdown();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
