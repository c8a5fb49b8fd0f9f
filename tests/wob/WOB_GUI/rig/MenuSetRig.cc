/*
 * Builds configured menus from text and records what they call, so that a test can read it back.
 * TestMenu registers its methods and properties by name with the RTI, and its handlers append a
 * line to `calls` through Note, which Count later searches. MenuPool writes a movie configuration,
 * mounts it and creates its components over that movie's nodes, after which Frame drives both.
 * BuildMenuSetBlock takes a separate path, from a block of text through the configuration loader
 * and serializer to a cGUIMenuSet that the caller owns.
 */
#include "wob/WOB_GUI/rig/MenuSetRig.h"

#include "GUI/GUI.h"
#include "GUI/GraphicsLib.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Components/Slider.h"
#include "qe/Config.h"

namespace MenuRig {

// The quoted names are what configuration text binds to, so they must stay in step with the menus'
// texts even if a method is renamed. Level and Volume go through their setters, so writing one
// leaves a note while reading one does not.
tClassRTI<TestMenu> TestMenu::s_ClassRTI("cMenuRigMenu", [](tChildRTIClass& rti) {
    rti.AddParent<cGUIMenuInterface>();
    rti.AddProperty(MakeRTIFunction<&TestMenu::Hit>("Hit"));
    rti.AddProperty(MakeRTIFunction<&TestMenu::Again>("Again"));
    rti.AddProperty(MakeRTIFunction<&TestMenu::Slide>("Slide"));
    rti.AddProperty(MakeRTIFunction<&TestMenu::Pass>("Pass"));
    rti.AddProperty(MakeRTIFunction<&TestMenu::Caption>("Caption"));
    rti.AddProperty(MakeRTIFunction<&TestMenu::Disabled>("Disabled"));
    rti.AddProperty(MakeRTIFunction<&TestMenu::Shown>("Shown"));
    rti.AddProperty(MakeRTIFunction<&TestMenu::Step>("Step"));
    rti.AddProperty(new tManualRTIProperty<TestMenu, int>("Level", &TestMenu::SetLevel, &TestMenu::GetLevel));
    rti.AddProperty(new tManualRTIProperty<TestMenu, float>("Volume", &TestMenu::SetVolume, &TestMenu::GetVolume));
});

namespace {
// A length of zero or less is passed on as 0, because a negative one cast to size_t would become
// huge. A null data pointer is replaced by "" since std::string must not be built from null.
std::string RigStr(Qe::PureString s) { return std::string(s.data() ? s.data() : "", size_t(s.length() > 0 ? s.length() : 0)); }
} // namespace

bool TestMenu::CheckOnline(cGUIMenuOption*)
{
    Note("online");
    return online;
}
bool TestMenu::CheckTable()
{
    Note("table");
    return table;
}
void TestMenu::NavToScreen(const Qe::PureString& screen, int param)
{
    Note("nav " + RigStr(screen) + " " + std::to_string(param));
}
void TestMenu::NavBack(int param) { Note("back " + std::to_string(param)); }
void TestMenu::StartGame(int param) { Note("start " + std::to_string(param)); }
void TestMenu::Hit(int value) { Note("hit " + std::to_string(value)); }
void TestMenu::Again(int value) { Note("again " + std::to_string(value)); }
// std::to_string prints six decimals, so Slide(0.5f) is noted as "slide 0.500000"; a test has to
// count that exact text.
void TestMenu::Slide(float value) { Note("slide " + std::to_string(value)); }
void TestMenu::Pass(cObjectPtr object) { Note(object.IsNull() ? "pass null" : "pass object"); }
Qe::PureUcs2 TestMenu::Caption(const Qe::PureString&)
{
    Note("caption");
    return Qe::PureUcs2(u"From code");
}
bool TestMenu::Disabled(const Qe::PureString& name)
{
    Note("disabled? " + RigStr(name));
    return disabled;
}
// The result is not clamped: index 3 with step -1 gives 1, and index 0 with step -1 gives -2. The
// note leaves out both arguments.
int TestMenu::Step(int index, int step, cGUIChooserBase*)
{
    Note("step");
    return index + 2 * step;
}
void TestMenu::SetLevel(int value)
{
    level = value;
    Note("level " + std::to_string(value));
}
void TestMenu::SetVolume(float value)
{
    volume = value;
    Note("volume " + std::to_string(value));
}
void TestMenu::Note(const std::string& what)
{
    // Beyond 4096 entries new notes are dropped silently, so a count taken after a very long run
    // can be too low.
    if (calls.size() < 4096) calls.push_back(what);
}
int TestMenu::Count(const std::string& what) const
{
    int n = 0;
    // Each comparison adds 0 or 1. The whole text must match, so "hit 1" does not count "hit 12".
    for (const auto& c : calls) n += c == what;
    return n;
}

// The order of the steps matters: the configuration text must be in the packages before they are
// mounted, the movie reads it from the mounted repository, and the components look up their nodes
// in that movie. The caller's `packages` keeps the added "menuset.cfg" entry.
MenuPool::MenuPool(Rig& rig, GuiPackages& packages, int buttons, int choosers, int sliders)
{
    std::string nodes;
    for (int i = 1; i <= buttons; ++i)
        nodes += "  Menu0" + std::to_string(i) + " = { Class = cGUIQEModelNode File = menubutton.qem\n" +
                 MenuButtonChildren() + "  }\n";
    // The names made here must match the "Root." paths used for the components below. The 0 is a
    // fixed prefix, not padding, so a tenth chooser would be "Chooser010" in both places.
    for (int i = 1; i <= choosers; ++i) nodes += ButtonNode("Chooser0" + std::to_string(i), ChooserChildren(true));
    for (int i = 1; i <= sliders; ++i) nodes += ButtonNode("Slider0" + std::to_string(i), SliderChildren());
    packages.config["menuset.cfg"] = "Root = { Class = cGUIQEModelNode File = ui.qem\n" + nodes + "}\n";
    rig.Mount(packages);
    PrepareGraphicsLib(packages);
    cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
    movie = Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie());
    movie->Initialize(Qe::PureString("menuset.cfg"), Rig::Holder().GetLoadRepository(), &lib, &scene);
    lib.Initialize(false);
    movie->PostInitialize();
    movie->Show();
    // The current count serves as the id before the component is added, so ids run on across the
    // three loops: 2 buttons, 1 chooser and 1 slider get 0 and 1, 2, and 3.
    for (int i = 1; i <= buttons; ++i)
        components.add(new cMenuButtonComponent(&group, movie, Qe::PureString(("Root.Menu0" + std::to_string(i)).c_str()),
                                                components.count, 0.05f * components.count, nullptr, false));
    for (int i = 1; i <= choosers; ++i)
        components.add(new cGUIChooser(&group, movie, Qe::PureString(("Root.Chooser0" + std::to_string(i)).c_str()),
                                       cGUIChooserBase::sDescriptor(), components.count, 0));
    for (int i = 1; i <= sliders; ++i)
        components.add(new cGUISlider(&group, movie, Qe::PureString(("Root.Slider0" + std::to_string(i)).c_str()),
                                      cGUISlider::sDescriptor(), components.count, 0));
    // The group is initialised only after all the components have been created with a pointer to
    // it.
    group.Initialize();
    group.PostInitialize();
    group.Activate();
}

MenuPool::~MenuPool()
{
    // Hiding happens before any member is destroyed, while the scene still exists. Members then go
    // in reverse order of declaration, so `movie` is released before the `scene` it was given.
    if (movie && movie->IsShown()) movie->Hide();
}

void MenuPool::Frame(float dt)
{
    // The group goes first, so what the components change in their update is in place when the
    // movie processes the same frame.
    group.Update(dt);
    if (movie) movie->Process(dt);
}

std::unique_ptr<cGUIMenuSet> BuildMenuSetBlock(const std::string& block, int* errors)
{
    Qe::Config config;
    Qe::TextFileMessages messages{Qe::PureString("menuset.cfg")};
    const std::string file = "Set = " + block + "\n";
    const bool loaded = config.load(Qe::ConstString(file.c_str(), static_cast<s32>(file.size())), messages);
    messages.destroy();
    // -1 marks a text that did not load, which sets it apart from the serializer's count that
    // replaces the 0 further down.
    if (errors) *errors = loaded ? 0 : -1;
    if (!loaded) return nullptr;
    cConfigSerializer serializer;
    serializer.Create(config);
    if (errors) *errors = serializer.GetErrorCount();
    std::unique_ptr<cGUIMenuSet> set;
    // Every object the serializer built is dealt with here: the first cGUIMenuSet passes to the
    // returned pointer, and the rest, a second menu set included, are deleted. Without a menu set
    // the result is null even if the error count is 0.
    for (int i = 0; i < serializer.GetObjects().count; ++i) {
        cObjectPtr object = serializer.GetObjects()[i];
        if (!set && object.IsInstanceOf(&cGUIMenuSet::s_ClassRTI))
            set.reset(static_cast<cGUIMenuSet*>(object.GetObject()));
        else
            object.Delete();
    }
    return set;
}

std::unique_ptr<cGUIMenuSet> BuildMenuSet(const std::string& keys, int* errors)
{
    // The line breaks around `keys` spare the caller from adding them: "A = 1" becomes a block
    // with the class, the key and the closing brace on lines of their own.
    return BuildMenuSetBlock("{ Class = cGUIMenuSet\n" + keys + "\n}", errors);
}

} // namespace MenuRig
