#pragma once
// The book's test files: the model "book.qem" (the button model plus the
// 6 x 4 "page_area", the edge rectangles "left" and "right" (1 x 4 at x -2.5
// and 2.5), the dummies "dummy_list" (origin), "dummy_list_left" (-3, 0)
// and "dummy_list_right" (3, 0), the dial's page spaces
// "dummy_info_page01".."03" and the colour materials "colMat1".."3" with a
// "color" each), the picture window's model "window.qem" (the test model
// with its textured "plane" spread to 3 x 3 at (-5, 2), clear of the book's
// own quads), the movie "book.cfg" and chapter pictures.
#include "wob/WOB_GUI/rig/ComponentMovies.h"

#include <string>

namespace MenuRig {

inline QeModel::Model BookModel()
{
    QeModel::Model model = ButtonModel();
    QeModel::Node area = QeModel::QemWriter::rectangle("page_area", 6, 4);
    model.root.children.push_back(area);
    QeModel::Node left = QeModel::QemWriter::rectangle("left", 1, 4);
    left.matrix[12] = -2.5f;
    model.root.children.push_back(left);
    QeModel::Node right = QeModel::QemWriter::rectangle("right", 1, 4);
    right.matrix[12] = 2.5f;
    model.root.children.push_back(right);
    auto dummy = [&](const char* name, float x) {
        QeModel::Node node;
        node.name = name;
        node.matrix[12] = x;
        model.root.children.push_back(node);
    };
    dummy("dummy_list", 0);
    dummy("dummy_list_left", -3);
    dummy("dummy_list_right", 3);
    dummy("dummy_info_page01", 0);
    dummy("dummy_info_page02", 1);
    dummy("dummy_info_page03", -1);
    QeModel::Node library;
    library.type = QeModel::Transformable_MaterialLib;
    library.name = "colours";
    for (const char* name : {"colMat1", "colMat2", "colMat3"}) {
        QeModel::EffectMaterialDesc d;
        d.name = name;
        d.sourceBlock = 1;
        d.priority = 3;
        d.vectors = {{"color", {1, 1, 1, 1}}};
        model.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(d)});
        library.materials.push_back(static_cast<uint32_t>(model.materials.size() - 1));
    }
    model.root.children.push_back(library);
    return model;
}

inline QeModel::Model BookWindowModel()
{
    QeModel::Model model = GUITest::MovieModel();
    for (QeModel::Node& node : model.root.children)
        if (node.name == "plane") {
            node.matrix[0] = node.matrix[5] = 3;
            node.matrix[12] = -5;
            node.matrix[13] = 2;
        }
    return model;
}

// A page slot's node: a model with "Text.Text" (a text on "box"), a
// "Header" and a "ContentClipArea".
inline std::string BookPageNode(int n)
{
    return "    Page" + std::to_string(n) +
           " = { Class = cGUIQEModelNode File = ui.qem\n"
           "      Text = { Class = cGUIQEGroupNode\n"
           "        Text = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 } }\n"
           "      Header = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 }\n"
           "      ContentClipArea = { Class = cGUIQERectangleAreaNode Rectangle = clip } }\n";
}

// The book movie: "Root.Anim" (the button clips: "in", "out"),
// "Root.WindowAnim" (clip 0 opens, 1 closes), "Root.Window" with its "Anim",
// "Panel", "Area" (the 4 x 1 "box") and "ViewPanel", and "Root.BookPanel" with its areas, header,
// dial ("Switch": the "Area" of the 2 x 1 "area" and, for the model dial,
// its "Anim" and "ColorMat01".."03"), three pages, two background pages,
// the arrows, the indicator animation and the selection.
inline std::string BookMovie()
{
    std::string text = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                       "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "  WindowAnim = { Class = cGUIQEAnimNode File = bare.qea }\n"
                       "  Window = { Class = cGUIQEModelNode File = window.qem\n"
                       "    Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "    Panel = { Class = cGUIQEPlaneNode Plane = plane }\n"
                       "    Area = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                       "    ViewPanel = { Class = cGUIQESpaceOwnerNode SpaceName = button } }\n"
                       "  BookPanel = { Class = cGUIQEModelNode File = book.qem\n"
                       "    Area = { Class = cGUIQERectangleAreaNode Rectangle = page_area }\n"
                       "    LeftTouchArea = { Class = cGUIQEGroupNode\n"
                       "      Area = { Class = cGUIQERectangleAreaNode Rectangle = left } }\n"
                       "    RightTouchArea = { Class = cGUIQEGroupNode\n"
                       "      Area = { Class = cGUIQERectangleAreaNode Rectangle = right } }\n"
                       "    ClipArea = { Class = cGUIQERectangleAreaNode Rectangle = clip }\n"
                       "    Header = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont FontSize = 20 }\n"
                       "    Switch = { Class = cGUIQEGroupNode\n"
                       "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                       "      Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "      ColorMat01 = { Class = cGUIQEMaterialNode Material = colMat1 }\n"
                       "      ColorMat02 = { Class = cGUIQEMaterialNode Material = colMat2 }\n"
                       "      ColorMat03 = { Class = cGUIQEMaterialNode Material = colMat3 } }\n";
    for (int n = 1; n <= 3; ++n) text += BookPageNode(n);
    text += "    BGPage1 = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
            "    BGPage2 = { Class = cGUIQESpaceOwnerNode SpaceName = plane }\n"
            "    IndicatorAnim = { Class = cGUIQEAnimNode File = bare.qea }\n"
            "    Selection = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n";
    for (const char* arrow : {"ArrowLeft", "ArrowRight"})
        text += std::string("    ") + arrow +
                " = { Class = cGUIQEModelNode File = button.qem\n"
                "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                "      Anim = { Class = cGUIQEAnimNode File = button.qea } }\n";
    return text + "  } }\n";
}

// The book's files added to the components' packages: the models, the
// movie and the chapter pictures "b_01.qet" and "b_03.qet" (grey 0x20 and
// 0xE0).
inline void AddBookFiles(GuiPackages& packages)
{
    packages.graphics["book.qem"] = GUITest::ModelFile(BookModel());
    packages.graphics["window.qem"] = GUITest::ModelFile(BookWindowModel());
    packages.config["book.cfg"] = BookMovie();
    packages.graphics["b_01.qet"] = GUITest::SmallTga(0x20);
    packages.graphics["b_03.qet"] = GUITest::SmallTga(0xE0);
}

// The string table of the three-page book of prefix "B": chapters 01 and
// 03 have pages, 02 has none, 04 is missing.
inline const char* BookStrings()
{
    return "B_01_HEAD=First chapter\nB_01_1=One\nB_02_HEAD=Empty chapter\nB_03_HEAD=Third chapter\n"
           "B_03_1=Three one\nB_03_2=Three two\nB_TITLE=Rules\n";
}

} // namespace MenuRig
