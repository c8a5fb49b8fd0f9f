#pragma once
// The table collection's content for tests: the icon movie "table_icon.cfg"
// (a button model with every node an icon reads: the 2 x 1 "Root.Area",
// "Root.Icon" and "Root.Group" planes, "Root.Anim" with "default" and
// "select", the selection frames, the particle space, "FlashAnim",
// "StatusAnim" (clips 0, 1, 2), five trophy marks and the other marks as
// models of their own and "Status" and "Root.Group" on planes of their own), the model "grid.qem" (the button model plus the
// 3 x 3 "square" and the 6 x 3 "wide" rectangles), the status texture and
// the default icon texture "gui_table_icon.qet".
#include "wob/WOB_GUI/rig/ComponentMovies.h"

#include <string>

namespace MenuRig {

inline std::string TableIconMovie()
{
    std::string text = "Root = { Class = cGUIQEModelNode File = grid.qem\n"
                       "  Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                       "  Icon = { Class = cGUIQEPlaneNode Plane = plane }\n"
                       "  Group = { Class = cGUIQEPlaneNode Plane = group }\n"
                       "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "  Particle = { Class = cGUIQESpaceOwnerNode SpaceName = gui_particle_menu_select }\n"
                       "  FlashAnim = { Class = cGUIQEAnimNode File = bare.qea }\n"
                       "  StatusAnim = { Class = cGUIQEAnimNode File = bare.qea }\n"
                       "  Status = { Class = cGUIQEPlaneNode Plane = status }\n";
    for (const char* mark : {"Selection", "SelectionGroup", "PackSelection", "UpdateIcon", "DarkenPlane",
                             "TournamentIcon", "FirstPlaceIcon", "New", "Trophy01", "Trophy02",
                             "Trophy03", "Trophy04", "Trophy05"})
        text += std::string("  ") + mark + " = { Class = cGUIQEModelNode File = ui.qem }\n";
    return text + "}\n";
}

inline QeModel::Model GridModel()
{
    QeModel::Model model = ButtonModel();
    model.root.children.push_back(QeModel::QemWriter::rectangle("square", 3, 3));
    model.root.children.push_back(QeModel::QemWriter::rectangle("wide", 6, 3));
    // Planes of their own: a material each, so one plane's texture is not
    // another's.
    for (const char* name : {"status", "group"}) {
        model.materials.push_back(model.materials[1]);
        QeModel::PrimitiveDesc quad;
        quad.shape = QeModel::PrimitiveDesc::Quad;
        quad.material = static_cast<uint32_t>(model.materials.size() - 1);
        model.meshes.push_back(QeModel::QemWriter::primitiveMesh(quad));
        QeModel::Node plane;
        plane.type = QeModel::Transformable_Mesh;
        plane.name = name;
        plane.mesh = static_cast<uint32_t>(model.meshes.size() - 1);
        model.root.children.push_back(plane);
    }
    return model;
}

inline void AddCollectionContent(GuiPackages& packages)
{
    packages.config["table_icon.cfg"] = TableIconMovie();
    packages.graphics["grid.qem"] = GUITest::ModelFile(GridModel());
    packages.graphics["icon_status_play.qet"] = GreyQet(0x80);
    packages.graphics["gui_table_icon.qet"] = GreyQet(0x40);
}

} // namespace MenuRig
