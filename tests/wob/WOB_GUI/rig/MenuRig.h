#pragma once
// The menu rig: the menus run on the program's own globals (the GUI root
// with the one cWOBGUIParamHolder of the process, the sound manager, the
// applet, the display manager, the controller, the string table) over GUI
// packages made at test time and mounted in memory as "gui_cfg.qep",
// "gui.qep" and "gui_sfx.qep". A Rig puts every global it touches back when
// it goes. Shared by the menus' tests, their fuzz target and benchmark;
// every later menu issue extends it.
//
//   MenuRig::Rig rig;                        // standard packages mounted
//   rig.SetDisplay(1280, 720);
//   cWOBMenuObject menu; menu.CreateFrom("menu.cfg"); ...
#include "wob/GUI/support/FrameDriver.h"
#include "wob/GUI/support/GUITestHolder.h"
#include "wob/GUI/support/ScreenKit.h"

#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayerHandler.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qeanim/QeaWriter.h"
#include "qemodel/QemWriter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Qe {
class EffectMaterial;
class LoadRepository;
class Texture;
class UploadRepository;
} // namespace Qe

namespace MenuRig {

// Members of the three GUI packages, by name.
struct GuiPackages {
    std::map<std::string, std::string> config;    // "gui_cfg.qep"
    std::map<std::string, std::string> graphics;  // "gui.qep"
    std::map<std::string, std::string> sounds;    // "gui_sfx.qep"

    // "preinit.cfg" (the test model's text material and font); the movie
    // kit's "ui.qem", "ui.qea", "pic.tga", "other.tga", "test.guifont"; the
    // background models "bg_land.qem" and "bg_port.qem" and their movies
    // "bg_land.cfg" and "bg_port.cfg" with their textures, and the test
    // screens' movie "screen.cfg".
    static GuiPackages Standard();
};

// The package bytes of members given by name.
std::string PackageBytes(const std::map<std::string, std::string>& members);

// A skinnable GUI material named `name`: its own texture `own` at parameter
// 4, the second and third texture slots at 2 and 3, the weights "tw1",
// "tw2" and `thirdWeight` at 5 to 7, then "skinColor1" and "skinColor2"
// when `colours` is set.
std::unique_ptr<Qe::EffectMaterial> SkinnableMaterial(Qe::Texture* own, const char* thirdWeight = "tw3",
                                                      bool colours = false, const char* name = "gui_skin_test");

// A material named `name` with an unrelated "alpha" and then, at
// parameter 1, a "textureSampler" holding `own` (named "otherSampler" when
// `sampler` is false): what the tablet skin's texture changer re-textures.
std::unique_ptr<Qe::EffectMaterial> SamplerMaterial(const char* name, Qe::Texture* own, bool sampler = true);

// A 2 x 2 texture file (".qet", written by the texture writer) of one grey.
std::string GreyQet(unsigned char grey);

// The grey levels of the backgrounds' textures ("land.tga", "port.tga").
constexpr unsigned char LandscapeGrey = 0xC0;
constexpr unsigned char PortraitGrey = 0x40;

// A background model: the movie kit's model with its textured "plane"
// spread to `size` x `size` at the origin, a perspective camera "Cam_GUI"
// at (0, 0, 10) looking down -z (horizontal field 90 degrees, aspect
// `aspect`) and a space "3D_Cam_GUI" at (0, 0, -5).
std::string BackgroundModel(float aspect, float size = 40.0f);
// A skinnable background model, written with the model writer: the
// background model's layout (a 40 x 40 "plane", "Cam_GUI", "3D_Cam_GUI")
// with the plane drawn by "gui_skin_background" (its skin colours
// "skinColor1" and "skinColor2" at parameters 0 and 1, the weights "tw1" to
// "tw3" at 2 to 4 (1, 0, 0), the texture slots "textureSampler", "tex2" and
// "tex3" at 5 to 7; it shows the slots mixed by their weights, times skin
// colour 1), and a 4 x 4 quad "lamp" at (6, 0, 1) drawn by
// "gui_skin_lamp_rig" in the colour of the directional light
// "gui_skin_lamp_light" its light-scaled parameter "glow" follows.
std::string SkinBackgroundModel(float aspect);
// A movie file whose root is a model node of `model`, its quad showing
// `texture` from the graphics folder.
std::string BackgroundMovie(const std::string& model, const std::string& texture);

// A screen layer block of test screens: handler cTestScreenLayerHandler,
// the given keys (a text of "Key = value" lines), and one screen block per
// name.
std::string ScreenLayerBlock(const std::string& name, const std::string& keys,
                             const std::vector<std::string>& screens);

// The journal of the test handlers and screens ("<screen>.<Call>",
// "handler.<Call>"); cleared by every Rig.
std::vector<std::string>& Log();

// The screen-layer handler of the rig: each child block is a screen named
// after its block whose logic is a GUITest::RecordingHandler journalling to
// Log() (its "Movie" key names its movie); records its own calls as
// "handler.<Call>". Registered as "cTestScreenLayerHandler".
class TestScreenLayerHandler : public cWOBScreenLayerHandler {
public:
    static tClassRTI<TestScreenLayerHandler> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Initialize(Qe::LoadRepository&, cGraphicsLib*) override { Note("Initialize"); }
    void PostInitialize() override { Note("PostInitialize"); }
    void Activate(int flags) override { Note("Activate " + std::to_string(flags)); }
    void Deactivate(int flags) override { Note("Deactivate " + std::to_string(flags)); }
    void Deactivated() override { Note("Deactivated"); }
    void Destroy() override { Note("Destroy"); }
    void Update(float) override { ++updates; }
    bool OnButtonEvent(GUI::sButtonEventData& event) override
    {
        Note("Button " + std::to_string(event.button));
        return consumeButtons;
    }
    void SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie) override
    {
        this->movie = movie.get();
        Note(std::string("SetMovie ") + (movie ? std::string(movie->GetPath().data(), size_t(movie->GetPath().length())) : "none"));
    }
    void CreateScreen(const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
    void SetResolution() override { Note("SetResolution"); }

    // The recording logic of a screen built here.
    GUITest::RecordingHandler* Logic(const char* screen) const;

    bool consumeButtons = false;
    int updates = 0;
    cGUIQEMovie* movie = nullptr;

private:
    void Note(const std::string& what) { Log().push_back("handler." + what); }
};

// Journals "<name>:<Call>" to Log().
void NoteLayer(const GUI::cGUILayer& layer, const std::string& what);

// The stages and answers the rig's layers share: each stage journals its
// call; the layer is active while `active` is set and ready to turn.
template <class Base>
class RigStages : public Base {
public:
    void Destroy() override { Note("Destroy"); }
    void Initialize(Qe::LoadRepository&, cGraphicsLib*) override { Note("Initialize"); }
    void Upload(Qe::UploadRepository&) override { Note("Upload"); }
    void PostInitialize() override { Note("PostInitialize"); }
    void Process(float) override {}
    bool IsActive() const override { return active; }
    bool HandleInput() const override { return false; }
    void PrepareForOrientationChange() override {}
    bool IsReadyForOrientationChange() const override { return true; }
    void BeReadyForOrientationChangeNow() override {}
    void ChangeOrientation(int) override {}

    bool active = true;

protected:
    void Note(const std::string& what) const { NoteLayer(*this, what); }
};

// A layer of the application for menu objects: journals its calls to Log()
// as "<name>:<Call>" ("SetOwner", the stages, "Render <flags>"), offers the
// flagged-renderable interface, and is active while `active` is set.
// Registered as "cRigLayer" (key "Active").
class RigLayer : public RigStages<cWOBGUILayer> {
public:
    static GUI::tGUILayerClassRTI<RigLayer> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetOwner(cWOBMenuObject* menu) override
    {
        owner = menu;
        Note("SetOwner");
    }
    void SetResolution() override { Note("SetResolution"); }
    void Render(int flags);

    cWOBMenuObject* owner = nullptr;
    // The GL calls recorded before each Render (-1 without a recorder).
    std::vector<long long> glCallsAtRender;
    tWOBGUIFlaggedRenderableLayerInterface<RigLayer> m_Flagged{this};
};

// A framework layer offering none of the application's interfaces.
// Registered as "cRigPlainLayer".
class RigPlainLayer : public RigStages<GUI::cGUILayer> {
public:
    static GUI::tGUILayerClassRTI<RigPlainLayer> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnResolutionChanged() override {}
};

// The menu object of a configuration file taken through its stages at once
// (the stage switcher's work) into the GUI root, and out again.
void LoadMenuObject(cWOBMenuObject& menu, const char* file, Qe::LoadRepository& load, Qe::UploadRepository& uploads);
void UnloadMenuObject(cWOBMenuObject& menu);
// Ticks the process manager (from `now`, a 60th of a second a tick, at
// most 40 ticks) until the processes a test left, its boxes among them,
// are gone.
void FinishProcesses(double& now);

class Rig {
public:
    // Mounts the standard packages; the GUI root gets the process's holder
    // on first use.
    Rig();
    // Puts back the applet, display, controller (and the GUI input's
    // device), the chat display's hide requests, string table, sound player
    // and file system as they were; empties the configuration cache.
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Replaces the mounted packages (the engine's package cache and the
    // configuration cache are emptied).
    void Mount(const GuiPackages& packages);
    // Adds one configuration file to the mounted "gui_cfg.qep" (remounts).
    void AddConfig(const std::string& name, const std::string& text);

    // The holder the GUI root keeps: made once per process.
    static cWOBGUIParamHolder& Holder();

    void SetDisplay(int width, int height, float fontScale = 1.0f);
    void SetOrientation(int orientation);
    void SetLanguage(const char* code);
    void SetLimitedDevice(bool limited);
    void SetXOSwitch(bool on);
    // Entries of the GUI string table, as ".lst" text.
    void SetStrings(const std::string& lst);
    // Opens the sound manager on OpenAL's null output until the rig goes
    // (which frees every wave); false when no output opens here.
    bool StartSound();

    GUITest::MemoryFiles& Files() { return *m_Files; }
    const GuiPackages& Packages() const { return m_Packages; }

private:
    GuiPackages m_Packages;
    std::unique_ptr<GUITest::MemoryFiles> m_Files;
    std::string m_Language;
    bool m_Limited;
    bool m_XOSwitch;
    int m_Width, m_Height;
    float m_FontScale;
    int m_Orientation;
    int m_DeviceIndex;
    int m_AVCHideRequests;
    bool m_SoundStarted = false;
};

} // namespace MenuRig
