#pragma once
// The menu components' movies, made with the writers: the model
// "button.qem" (the test model's spaces plus a 2 x 1 "area", a 1.8 x 0.8
// "caption" rectangle, the emitter space "gui_particle_menu_select" and a
// 4 x 0.5 "track"), the clip file "button.qea" (10 frames a second: "in"
// 0-4, "out" 4-8, "default" 8-10, "select" 10-12, "hit" 12-14, "on" 14-16,
// "off" 16-18; 30 frames in all) and "bare.qea" (the same length, no clips
// the buttons name: clip 0 "show", 1 "hide", 2 "third"). Buttons of a
// movie are model nodes of their own under the root.
#include "wob/GUI/support/MovieFixture.h"

#include <string>

namespace MenuRig {

inline QeModel::Model ButtonModel()
{
    QeModel::Model model = GUITest::MovieModel();
    model.root.children.push_back(QeModel::QemWriter::rectangle("area", 2, 1));
    model.root.children.push_back(QeModel::QemWriter::rectangle("caption", 1.8f, 0.8f));
    model.root.children.push_back(QeModel::QemWriter::rectangle("track", 4, 0.5f));
    QeModel::Node particles;
    particles.name = "gui_particle_menu_select";
    model.root.children.push_back(particles);
    return model;
}

inline QeAnim::Animation ButtonClips(bool named = true)
{
    QeAnim::Animation animation = GUITest::MovieClips();
    animation.length = 30;
    if (named)
        animation.clips = {{"in", 0, 4},      {"out", 4, 8}, {"default", 8, 10}, {"select", 10, 12},
                           {"hit", 12, 14},   {"on", 14, 16}, {"off", 16, 18}};
    else
        animation.clips = {{"show", 0, 4}, {"hide", 4, 8}, {"third", 8, 12}};
    animation.nodes[0].channel.rows = {{0, 0, 2, 0}, {30, 3, 2, 0}};
    return animation;
}

// One button node named `name` with the given children (blocks of the
// movie notation).
inline std::string ButtonNode(const std::string& name, const std::string& children)
{
    return "  " + name + " = { Class = cGUIQEModelNode File = button.qem\n" + children + "  }\n";
}

// Every node a button-set button reads.
inline std::string FullButtonChildren(const std::string& clips = "button.qea")
{
    return "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
           "    Anim = { Class = cGUIQEAnimNode File = " + clips + " }\n"
           "    Selection = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
           "    Tooltip = { Class = cGUIQESpaceOwnerNode SpaceName = clip\n"
           "      Anim = { Class = cGUIQEAnimNode File = bare.qea } }\n"
           "    Data = { Class = cGUIQEDataNode Tooltip = hello }\n"
           "    Caption = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont FontSize = 20 }\n"
           "    Icon = { Class = cGUIQEPlaneNode Plane = plane }\n";
}

class ComponentFixture : public GUITest::MovieFixture {
protected:
    void SetUp() override
    {
        MovieFixture::SetUp();
        files.add("gui/gfx/button.qem", GUITest::ModelFile(ButtonModel()));
        files.add("gui/gfx/button.qea", GUITest::ClipFile(ButtonClips()));
        files.add("gui/gfx/bare.qea", GUITest::ClipFile(ButtonClips(false)));
    }

    // A movie whose root holds `nodes`, loaded and shown.
    Qe::SharedPointer<cGUIQEMovie> Movie(const std::string& name, const std::string& nodes)
    {
        Qe::SharedPointer<cGUIQEMovie> movie = Load(name, "Root = { Class = cGUIQEModelNode File = ui.qem\n" + nodes + "}\n");
        movie->Show();
        return movie;
    }
};

} // namespace MenuRig
