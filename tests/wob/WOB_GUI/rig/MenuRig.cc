/*
 * Builds small materials, models and movie files in memory, packs them as the GUI's packages, and
 * runs the menus on the process's own globals over them. GuiPackages::Standard gathers the members
 * by name, Rig::Mount turns them into package files and empties the caches that could still hold
 * the old ones. The configuration text made here names the handler class registered below, and the
 * handlers, screens and layers built from it all journal into the one Log(). The Rig constructor
 * saves each global before anything changes it and the destructor puts it back, so a test's own
 * menus and layers must be gone before its Rig is. The GUI root's holder alone outlasts the rigs.
 */
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "wob/GUI/support/MovieFiles.h"
#include "support/SoundFixtures.h"

#include "GUI/GUI.h"
#include "GUI/GUIScreen.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/GUISFX.h"
#include "Process/PlatformLib/Process.h"
#include "qe/EffectMaterial.h"
#include "qe/Loadable.h"
#include "qe/UploadRepository.h"
#include "qe/Texture.h"
#include "qe/graphics/GraphicsTestSupport.h"
#include "qe/GlRecorder.h"
#include "qe/Qep.h"
#include "qe/TypeInfo.h"
#include "qepack/PackageWriter.h"
#include "shell/Applet.h"
#include "shell/Controller.h"
#include "shell/DisplayManager.h"
#include "shell/GameFlow.h"
#include "shell/GameServiceGlue.h"
#include "shell/SoundManager.h"
#include "shell/StringTable.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace MenuRig {

namespace {

// The program's one holder, kept by the GUI root for the rest of the run.
cWOBGUIParamHolder*& GlobalHolder()
{
    // Null until Rig::Holder() first runs, so Mount and the destructor test it before use. The
    // reference returned lets Holder() set the pointer in place.
    static cWOBGUIParamHolder* holder = nullptr;
    return holder;
}

} // namespace

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// The members go in by the map's order, that is by name, whatever the order they were added in. An
// empty string means that the writer refused them.
std::string PackageBytes(const std::map<std::string, std::string>& members)
{
    std::vector<QePack::MemberSpec> specs;
    for (const auto& [name, data] : members) {
        QePack::MemberSpec m;
        m.name = name;
        m.data.assign(data.begin(), data.end());
        specs.push_back(std::move(m));
    }
    QePack::Bytes bytes;
    if (!QePack::writePackage(specs, QePack::PackageOptions{2, 0}, bytes)) return std::string();
    return std::string(bytes.begin(), bytes.end());
}

// Parameters are added in the order of the names array, so a name's place there is its parameter
// number. Reordering the array moves the slots that callers address by number.
std::unique_ptr<Qe::EffectMaterial> SkinnableMaterial(Qe::Texture* own, const char* thirdWeight, bool colours,
                                                      const char* name)
{
    auto m = std::make_unique<Qe::EffectMaterial>();
    m->name = Qe::IString(name);
    const char* names[10] = {"a", "b", "tex2", "tex3", "tex1", "tw1", "tw2", thirdWeight, "skinColor1", "skinColor2"};
    // Without colours the loop stops after index 7, the third weight, and the material has no skin
    // colour parameters at all.
    for (int i = 0; i < (colours ? 10 : 8); ++i) {
        Qe::EffectMaterial::Parameter p;
        p.name = Qe::IString(names[i]);
        // The kind follows from the index: 2 to 4 are textures, 8 and 9 colours, the rest floats.
        // So "tex1" at 4 is a texture and "tw1" at 5 a float.
        p.kind = i >= 2 && i <= 4 ? Qe::EffectMaterial::Kind_Texture
                 : i >= 8         ? Qe::EffectMaterial::Kind_Float3
                                  : Qe::EffectMaterial::Kind_Float;
        m->parameters.add(p);
    }
    // The value can be set only now that the loop has added parameter 4.
    m->setParameterValue(4, own);
    return m;
}

std::unique_ptr<Qe::EffectMaterial> SamplerMaterial(const char* name, Qe::Texture* own, bool sampler)
{
    auto m = std::make_unique<Qe::EffectMaterial>();
    m->name = Qe::IString(name);
    for (const char* p : {"alpha", sampler ? "textureSampler" : "otherSampler"}) {
        Qe::EffectMaterial::Parameter parameter;
        parameter.name = Qe::IString(p);
        // The first letter decides the kind: "alpha" is the only name here starting with 'a',
        // while "textureSampler" and "otherSampler" both become textures. Another name starting
        // with 'a' would turn into a float.
        parameter.kind = p[0] == 'a' ? Qe::EffectMaterial::Kind_Float : Qe::EffectMaterial::Kind_Texture;
        m->parameters.add(parameter);
    }
    m->setParameterValue(1, own);
    return m;
}

// Goes through the engine's own code both ways: a small TGA is made in memory, loaded as a
// texture, and that texture is saved again as ".qet" bytes.
std::string GreyQet(unsigned char grey)
{
    const std::string tga = QeTest::SmallTga(grey);
    const GraphicsTest::Bytes bytes(tga.begin(), tga.end());
    const std::unique_ptr<Qe::Texture> t = GraphicsTest::load(bytes);
    const GraphicsTest::Bytes qet = GraphicsTest::saveQet(*t);
    return std::string(qet.begin(), qet.end());
}

namespace {

// The menu camera "Cam_GUI" at (0, 0, 10) looking down -z (horizontal field
// 90 degrees) and the space "3D_Cam_GUI" at (0, 0, -5).
void AddGuiCamera(QeModel::Model& model, float aspect)
{
    QeModel::Node camera = QeModel::QemWriter::perspectiveCamera("Cam_GUI", 1.5707964f, aspect, 1.0f, 100.0f);
    // Elements 12 to 14 of a node's matrix hold its translation, so 14 moves the camera along z.
    camera.matrix[14] = 10;
    model.root.children.push_back(camera);
    QeModel::Node space;
    space.name = "3D_Cam_GUI";
    space.matrix[14] = -5;
    model.root.children.push_back(space);
}

} // namespace

// The default size of 40 fills the view in both orientations. From 10 units away a 90 degree field
// sees 20 units across; at aspect 16/9 that is 11.25 high, at 9/16 about 35.6 high, both within
// 40.
std::string BackgroundModel(float aspect, float size)
{
    // The movie kit's model, its textured plane spread over the view.
    QeModel::Model model = GUITest::MovieModel();
    // Elements 0 and 5 scale x and y. The node is found by its name, so a model without a "plane"
    // would pass through unscaled.
    for (QeModel::Node& node : model.root.children)
        if (node.name == "plane") node.matrix[0] = node.matrix[5] = size;
    AddGuiCamera(model, aspect);
    return GUITest::ModelFile(model);
}

namespace {

// The skinnable background's effect: the three texture slots mixed by their
// weights, tinted by the skin's first colour.
const char* SkinBackgroundEffect()
{
    // With weights 1, 0, 0 and a white first colour the output is the first texture unchanged. The
    // second skin colour is multiplied by 0.0: it adds nothing to the picture but keeps the
    // uniform referenced in the shader.
    return "// QEBEGIN vs\nattribute vec4 pos;\nattribute vec2 tex0;\nuniform mat4 worldViewProjection;\n"
           "varying vec2 uv;\nvoid main() { uv = tex0; gl_Position = pos * worldViewProjection; }\n// QEEND\n"
           "// QEBEGIN ps\nprecision mediump float;\nuniform sampler2D textureSampler;\nuniform sampler2D tex2;\n"
           "uniform sampler2D tex3;\nuniform float tw1;\nuniform float tw2;\nuniform float tw3;\n"
           "uniform vec4 skinColor1;\nuniform vec4 skinColor2;\nvarying vec2 uv;\n"
           "void main() { vec3 c = tw1 * texture2D(textureSampler, uv).rgb + tw2 * texture2D(tex2, uv).rgb"
           " + tw3 * texture2D(tex3, uv).rgb;\n"
           "  gl_FragColor = vec4(c * skinColor1.rgb + 0.0 * skinColor2.rgb, 1.0); }\n// QEEND\n"
           "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
           "PixelShader = compile ps_2_0 ps(); } }\n";
}

// The lamp's: the colour of the light it follows.
const char* SkinLampEffect()
{
    // As above, glowScale is referenced with a factor of 0.0, so the pixel shows the value of glow
    // alone.
    return "// QEBEGIN vs\nattribute vec4 pos;\nuniform mat4 worldViewProjection;\n"
           "void main() { gl_Position = pos * worldViewProjection; }\n// QEEND\n"
           "// QEBEGIN ps\nprecision mediump float;\nuniform vec3 glow;\nuniform vec4 glowScale;\n"
           "void main() { gl_FragColor = vec4(glow + 0.0 * glowScale.rgb, 1.0); }\n// QEEND\n"
           "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
           "PixelShader = compile ps_2_0 ps(); } }\n";
}

} // namespace

std::string SkinBackgroundModel(float aspect)
{
    QeModel::Model model = GUITest::MovieModel();
    // The plane's material becomes the three-slot one (raw block 3).
    QeModel::EffectMaterialDesc skin;
    // The material's parameters are numbered vectors first, then values, then textures: two
    // colours at 0 and 1, three weights at 2 to 4, three textures at 5 to 7. Adding a vector here
    // would shift the numbers of everything after it.
    skin.name = "gui_skin_background";
    skin.sourceBlock = 3;
    skin.priority = 2;
    skin.vectors = {{"skinColor1", {1, 1, 1, 1}}, {"skinColor2", {1, 1, 1, 1}}};
    skin.values = {{"tw1", {1}}, {"tw2", {0}}, {"tw3", {0}}};
    skin.textures = {"textureSampler", "tex2", "tex3"};
    // Replaced in place: the plane's mesh refers to its material by index, so it picks up the new
    // one without being touched.
    model.materials[1] = {QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(skin)};
    // sourceBlock counts into this list from 0, the empty block included, so 3 is the background's
    // effect and 4 the lamp's. The movie kit's own two effects keep places 1 and 2 for the
    // materials that still use them.
    model.components[1] = QeModel::QemWriter::rawBlocks(
        {"", GUITest::MovieEffect(), GUITest::MoviePlaneEffect(), SkinBackgroundEffect(), SkinLampEffect()});
    for (QeModel::Node& node : model.root.children)
        if (node.name == "plane") node.matrix[0] = node.matrix[5] = 40;
    AddGuiCamera(model, aspect);
    // The light goes into the model before the lamp's material is written, since that step is
    // given the model and refers to the light by name.
    model.root.children.push_back(QeModel::QemWriter::directionalLight("gui_skin_lamp_light", {1, 1, 1, 1}, 1.0f));
    // The lamp: a 4 x 4 quad in front of the plane on the right (raw block 4).
    QeModel::EffectMaterialDesc lamp;
    lamp.name = "gui_skin_lamp_rig";
    lamp.sourceBlock = 4;
    lamp.priority = 3;
    lamp.vectors = {{"glowScale", {1, 1, 1, 1}}};
    QeModel::EffectSpaceParameter glow;
    glow.name = "glow";
    glow.kind = QeModel::EffectSpaceParameter::LightScaled;
    glow.node = "gui_skin_lamp_light";
    glow.scale = "glowScale";
    lamp.spaces = {glow};
    QeModel::Bytes lampBytes;
    std::string error;
    // The light is in the model: no model file without its lamp.
    if (!QeModel::QemWriter::effectMaterial(lamp, model, lampBytes, &error)) return std::string();
    model.materials.push_back({QeModel::EffectMaterial, lampBytes});
    QeModel::PrimitiveDesc quad;
    quad.shape = QeModel::PrimitiveDesc::Quad;
    // The index of the material just pushed; the mesh index below is taken the same way, so each
    // push must come before its index is read.
    quad.material = static_cast<uint32_t>(model.materials.size() - 1);
    model.meshes.push_back(QeModel::QemWriter::primitiveMesh(quad));
    QeModel::Node lampNode;
    lampNode.type = QeModel::Transformable_Mesh;
    lampNode.name = "lamp";
    lampNode.mesh = static_cast<uint32_t>(model.meshes.size() - 1);
    // The quad spans x 4 to 8 and y -2 to 2. At z = 1 it is 9 units from the camera, which sees 9
    // units to either side there, so the lamp lies wholly in the right half of the view and in
    // front of the plane at z = 0.
    lampNode.matrix[0] = lampNode.matrix[5] = 4;
    lampNode.matrix[12] = 6;
    lampNode.matrix[14] = 1;
    model.root.children.push_back(lampNode);
    return GUITest::ModelFile(model);
}

// Both names are pasted into the text as they stand, without quotes or escapes. The button's node
// starts hidden.
std::string BackgroundMovie(const std::string& model, const std::string& texture)
{
    return "Root = { Class = cGUIQEModelNode File = " + model +
           "\n  Plane = { Class = cGUIQEPlaneNode Plane = plane DefaultTextureName = " + texture + " }\n"
           "  Button = { Class = cGUIQESpaceOwnerNode SpaceName = button Hidden = 1 } }\n";
}

std::string ScreenLayerBlock(const std::string& name, const std::string& keys,
                             const std::vector<std::string>& screens)
{
    std::string text = name + " = {\n  Class = cWOBScreenLayer\n  Handler = { Class = cTestScreenLayerHandler }\n";
    text += keys;
    // Keys given without a final newline get one, or the first screen's block would run on in the
    // last key's line. The test for empty comes first because back() needs at least one character.
    if (!keys.empty() && keys.back() != '\n') text += "\n";
    for (const std::string& screen : screens) text += "  " + screen + " = { Movie = screen.cfg }\n";
    text += "}\n";
    return text;
}

// The files refer to each other by member name: the preinit file to the model and the font, each
// background movie to its model and texture. Renaming a member means changing the text that names
// it. No sounds are included, so Mount leaves the sound package out.
GuiPackages GuiPackages::Standard()
{
    GuiPackages p;
    p.config["preinit.cfg"] = "MaterialLib = { File = ui.qem TextMaterial = text }\n"
                              "Fonts = { Type = QE File = test.guifont }\n";
    p.config["bg_land.cfg"] = BackgroundMovie("bg_land.qem", "land.tga");
    p.config["bg_port.cfg"] = BackgroundMovie("bg_port.qem", "port.tga");
    p.config["screen.cfg"] = "Root = { Class = cGUIQEGroupNode }\n";
    p.graphics["ui.qem"] = GUITest::MovieModelFile();
    p.graphics["ui.qea"] = GUITest::MovieClipFile();
    p.graphics["pic.tga"] = GUITest::SmallTga(0x7f);
    p.graphics["other.tga"] = GUITest::SmallTga(0x20);
    p.graphics["test.guifont"] = GUITest::MovieFont();
    p.graphics["bg_land.qem"] = BackgroundModel(16.0f / 9.0f);
    p.graphics["bg_port.qem"] = BackgroundModel(9.0f / 16.0f);
    // The two greys differ, 192 for landscape and 64 for portrait, so pixels read back tell which
    // background was drawn.
    p.graphics["land.tga"] = GUITest::SmallTga(LandscapeGrey);
    p.graphics["port.tga"] = GUITest::SmallTga(PortraitGrey);
    return p;
}

// ---- the test handler -------------------------------------------------------------

tClassRTI<TestScreenLayerHandler> TestScreenLayerHandler::s_ClassRTI("cTestScreenLayerHandler", [](tChildRTIClass& rti) {
    rti.AddParent<cWOBScreenLayerHandler>();
});

// Without a layer nothing is built or journalled. A block without a "Movie" key still makes a
// screen, with an empty movie name. The new logic is handed to the screen and the screen to the
// layer; neither is deleted here. The journal entry comes last, after the screen has been added.
void TestScreenLayerHandler::CreateScreen(const Qe::ConfigNode& node, cConfigSerializer*)
{
    if (!m_Layer) return;
    const std::string name(node.name.data(), static_cast<size_t>(node.name.length()));
    Qe::PureString movie;
    if (const Qe::Config* block = node.value.getConfig())
        if (const Qe::ConfigValue* value = block->findConfigValue("Movie")) movie = value->getString();
    auto* logic = new GUITest::RecordingHandler(&Log(), name + ".");
    m_Layer->AddScreen(new GUI::cGUIScreen(logic, Qe::PureString(name.c_str()), movie, m_Layer));
    Note("CreateScreen " + name);
}

// Null when there is no layer or no screen of that name. The cast is unchecked: it holds for
// screens made by CreateScreen, whose handler is a RecordingHandler.
GUITest::RecordingHandler* TestScreenLayerHandler::Logic(const char* screen) const
{
    GUI::cGUIScreen* found = m_Layer ? m_Layer->GetScreenByName(screen) : nullptr;
    return found ? static_cast<GUITest::RecordingHandler*>(found->GetHandler()) : nullptr;
}

// ---- the layers ----------------------------------------------------------------

GUI::tGUILayerClassRTI<RigLayer> RigLayer::s_ClassRTI("cRigLayer", [](tChildRTIClass& rti) {
    rti.AddParent<cWOBGUILayer>();
    rti.AddInterface(MakeWOBMemberInterface<cWOBGUIFlaggedRenderableLayerInterface, RigLayer, &RigLayer::m_Flagged>());
    // The key writes straight into the field that IsActive() answers from; a layer block without
    // it stays active.
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("Active", RTI_OFFSET(RigLayer, active)));
});

GUI::tGUILayerClassRTI<RigPlainLayer> RigPlainLayer::s_ClassRTI("cRigPlainLayer", [](tChildRTIClass& rti) {
    rti.AddParent<GUI::cGUILayer>();
});

// A layer named "Top" rendered with flags 5 leaves "Top:Render 5". The name is copied by its
// length.
void NoteLayer(const GUI::cGUILayer& layer, const std::string& what)
{
    const Qe::PureString name = layer.GetLayerName();
    Log().push_back(std::string(name.data(), static_cast<size_t>(name.length())) + ":" + what);
}

void RigLayer::Render(int flags)
{
    // One entry is added for each Render, in call order. The difference between two entries is the
    // number of GL calls recorded between those two renders.
    glCallsAtRender.push_back(Qe::GlRecorder::current ? Qe::GlRecorder::current->calls().count : -1);
    Note("Render " + std::to_string(flags));
}

// ---- the rig ----------------------------------------------------------------------

cWOBGUIParamHolder& Rig::Holder()
{
    cWOBGUIParamHolder*& holder = GlobalHolder();
    if (!holder) {
        // Made once and not deleted here; later rigs get the same holder, and the root is
        // initialised only this once.
        holder = new cWOBGUIParamHolder();
        GUI::gGUI.Initialize(holder);
        // The root is a static that outlives the engine's mesh and material
        // repositories: what its library loaded goes before they do.
        std::atexit([] { GUI::gGUI.GetGraphicsLib().Release(); });
    }
    return *holder;
}

// The initialisers run before the body, so they catch the globals as they were before this rig.
// The language is copied into a string of its own because SetLanguage replaces the applet's.
Rig::Rig()
    : m_Language(gApplet.GetLanguage().data(), static_cast<size_t>(gApplet.GetLanguage().length())),
      m_Limited(gApplet.IsLimitedDevice()),
      m_XOSwitch(gApplet.m_XOSwitch),
      m_Width(displayManager.m_Width),
      m_Height(displayManager.m_Height),
      m_FontScale(displayManager.m_FontScale),
      m_Orientation(controller.m_ScreenOrientation),
      m_DeviceIndex(GUI::gGUI.GetInput().GetControllerDeviceIndex()),
      m_AVCHideRequests(gAVCHandler.GetHideRequests())
{
    cClassRTIRegistry::GetInstance().Initialize();
    Qe::TypeInfo::update();
    Log().clear();
    // A display size that is already set is kept. The old values were saved above, so the
    // destructor puts back even a width of 0.
    if (displayManager.m_Width <= 0) SetDisplay(1280, 720);
    // Mounted before Holder(), so the package files are in place when its first call initialises
    // the GUI root.
    Mount(GuiPackages::Standard());
    Holder();
}

Rig::~Rig()
{
    // The sounds are released first, then the queued loads dropped, and only then is the sound
    // manager shut down.
    if (m_SoundStarted) {
        // Every wave goes with the device: the next test registers afresh.
        gGUISFX.Release();
        gameFlow.getLoadRepository().removeAll();
        sfxManager.shutdown();
    }
    gGUISFX = cGUISFX();
    StringTable::sInstance.clear();
    gApplet.SetLanguage(Qe::PureString(m_Language.c_str()));
    gApplet.SetLimitedDevice(m_Limited);
    gApplet.m_XOSwitch = m_XOSwitch;
    displayManager.m_Width = m_Width;
    displayManager.m_Height = m_Height;
    displayManager.m_FontScale = m_FontScale;
    controller.m_ScreenOrientation = m_Orientation;
    GUI::gGUI.SetControllerDeviceIndex(m_DeviceIndex);
    // Only the number of hide requests was saved, so the handler starts afresh and the requests
    // are made again: with 2 saved, DisableDisplay runs twice.
    gAVCHandler.Init();
    for (int i = 0; i < m_AVCHideRequests; ++i) gAVCHandler.DisableDisplay();
    // The nodes carry an orientation of their own; putting back the controller's field alone would
    // leave them as the test set them.
    for (Controller::Node& node : controller.m_Nodes) node.screenOrientation = m_Orientation;
    // The root turns back with the device (no layer is left to wait for).
    if (GlobalHolder() && GUI::gGUI.GetOrientation() != m_Orientation) GUI::gGUI.Process(0);
    // The shared layers a test brought up (a main menu, a table entered
    // before any menu) go with the rig: the next test starts without them.
    if (cWOBGUIParamHolder* holder = GlobalHolder()) {
        cWOBDefaultLayersHolder& shared = holder->GetDefaultLayers();
        // Layers that were loaded but not added count too, hence the second test.
        if (shared.IsAdded() || shared.GetLayers().count > 0) shared.destroy();
    }
    // The caches and files go after the shared layers, which were built from them.
    if (cWOBGUIParamHolder* holder = GlobalHolder()) holder->GetConfigLoader().CloseCached(true);
    m_Files.reset();
    Qe::qepManager.closeCached(0x7FFFFFFF);
    // Cleared last, as the teardown above can itself add entries.
    Log().clear();
}

// Keeps a copy of the packages, which AddConfig later extends.
void Rig::Mount(const GuiPackages& packages)
{
    m_Packages = packages;
    // Reset first because the assignment below would otherwise build the new file set while the
    // old one still existed.
    m_Files.reset();
    Qe::qepManager.closeCached(0x7FFFFFFF);
    // There is no holder yet when the first rig of the process mounts its packages.
    if (cWOBGUIParamHolder* holder = GlobalHolder()) holder->GetConfigLoader().CloseCached(true);
    Qe::qepManager.setSize(16);  // as the program sets it up at start
    m_Files = std::make_unique<GUITest::MemoryFiles>();
    m_Files->add("gui_cfg.qep", PackageBytes(packages.config));
    m_Files->add("gui.qep", PackageBytes(packages.graphics));
    if (!packages.sounds.empty()) m_Files->add("gui_sfx.qep", PackageBytes(packages.sounds));
}

// A configuration file of the same name is replaced. The whole set is mounted again, so
// configurations cached before the call are dropped.
void Rig::AddConfig(const std::string& name, const std::string& text)
{
    GuiPackages packages = m_Packages;
    packages.config[name] = text;
    Mount(packages);
}

// Leaving out fontScale sets it to 1 and does not keep the earlier scale.
void Rig::SetDisplay(int width, int height, float fontScale)
{
    displayManager.m_Width = width;
    displayManager.m_Height = height;
    displayManager.m_FontScale = fontScale;
}

// Changes the controller's field only. The GUI root follows when it is next processed, as the
// destructor does for the way back.
void Rig::SetOrientation(int orientation)
{
    controller.m_ScreenOrientation = orientation;
}

void Rig::SetLanguage(const char* code)
{
    gApplet.SetLanguage(Qe::PureString(code));
}

void Rig::SetLimitedDevice(bool limited)
{
    gApplet.SetLimitedDevice(limited);
}

void Rig::SetXOSwitch(bool on)
{
    gApplet.m_XOSwitch = on;
}

// Replaces the whole table, so a second call does not add to the first.
void Rig::SetStrings(const std::string& lst)
{
    StringTable::sInstance.clear();
    StringTable::sInstance.addText("rig.lst", lst.data(), static_cast<int>(lst.size()), false);
}

bool Rig::StartSound()
{
    // The static runs the setup once per process, at the first call. The process id in the
    // folder's name keeps test programs running side by side out of each other's folder.
    static const bool configured = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("menu_rig_sound_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        QeTest::useNullSoundBackend(folder);
        return true;
    }();
    (void)configured;
    // Set before init, so the destructor shuts the sound manager down even when init fails.
    m_SoundStarted = true;
    return sfxManager.init(8, 4);
}

// The stages must run in this order. Unlike MenuDrawFixtureOf::LoadMenu, this does not run the
// texture loads between initialising and uploading, so it suits tests that don't look at the
// pixels.
void LoadMenuObject(cWOBMenuObject& menu, const char* file, Qe::LoadRepository& load, Qe::UploadRepository& uploads)
{
    menu.CreateFrom(file);
    menu.addTo(load);
    menu.initialize(uploads);
    menu.upload();
    menu.postInitialize();
}

// Taken out of the GUI root before it is destroyed, so the root is not left with a destroyed menu.
void UnloadMenuObject(cWOBMenuObject& menu)
{
    menu.removeFrom();
    menu.destroy();
}

// Forty ticks are two thirds of a second, enough for a 0.4 s clip (24 ticks); a process that needs
// longer is still there on return. The caller's clock moves on with each tick, so later updates
// continue from it, and it stays put when no process is left.
void FinishProcesses(double& now)
{
    for (int i = 0; i < 40 && PlatformLib::gProcessManager.GetProcessCount() > 0; ++i) {
        now += 1.0 / 60;
        PlatformLib::gProcessManager.UpdateAt(now);
    }
}

} // namespace MenuRig
