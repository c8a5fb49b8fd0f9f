#pragma once
// The kit of the UI movie tests: a GUI root over memory files holding the
// files of MovieFiles.h ("ui.qem", "ui.qea", "pic.tga", "other.tga" in the
// graphics folder, "test.guifont" in the font folder, the model's "text" as
// the library's text material), and movies written by the tests next to
// them.
#include "wob/GUI/support/GUIFixture.h"
#include "wob/GUI/support/MovieFiles.h"

#include "GUI/GUI.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GraphicsLib.h"
#include "qe/Scene.h"

#include <map>
#include <string>

namespace GUITest {

// Texts by key for static texts.
class MovieHolder : public TestParamHolder {
public:
    Qe::PureUcs2 GetText(const Qe::PureString& key) const override
    {
        auto it = texts.find(std::string(key.data() ? key.data() : "", static_cast<size_t>(key.length())));
        return it == texts.end() ? Qe::PureUcs2(u"") : Qe::PureUcs2(it->second.c_str());
    }
    std::map<std::string, std::u16string> texts;
};

class MovieFixture : public GUIFixture {
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        AddFiles();
        holder = new MovieHolder();
        holder->initCfgName = "gui/init.cfg";
        root.Initialize(holder);
    }

    // The model, clips, textures, font and init configuration.
    void AddFiles()
    {
        files.add("gui/gfx/ui.qem", MovieModelFile());
        files.add("gui/gfx/ui.qea", MovieClipFile());
        files.add("gui/gfx/pic.tga", SmallTga(0x7f));
        files.add("gui/gfx/other.tga", SmallTga(0x20));
        files.add("gui/fonts/test.guifont", MovieFont());
        files.add("gui/init.cfg", "MaterialLib = { File = ui.qem TextMaterial = text }\n"
                                  "Fonts = { Type = QE File = test.guifont }\n");
    }

    cGraphicsLib& lib() { return root.GetGraphicsLib(); }

    // The movie "gui/<name>" holding `text`, initialised, its files loaded
    // by the library and post-initialised, as a screen builds its movie.
    Qe::SharedPointer<cGUIQEMovie> Load(const std::string& name, const std::string& text, bool post = true)
    {
        files.add(("gui/" + name).c_str(), text);
        Qe::SharedPointer<cGUIQEMovie> movie(new cGUIQEMovie());
        movie->Initialize(name.c_str(), holder->loadRepository, &lib(), &scene);
        lib().Initialize(false);
        lib().Upload();
        if (post) movie->PostInitialize();
        return movie;
    }

    // The instance of model node `node` the next GetModel hands out.
    Qe::Fp::Model* NextInstance(int node)
    {
        const cGraphicsLib::sModelRef ref = lib().GetModel(node);
        lib().ReleaseModel(ref);
        return ref.instance ? ref.instance->GetModel() : nullptr;
    }

    MovieHolder* holder = nullptr;
    GUI::cGUI root;
    Qe::Fp::Scene scene;
};

} // namespace GUITest
