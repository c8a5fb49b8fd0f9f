// GUI skins: the input is cut into a "skin_handlers.cfg" (two length bytes,
// then the text) and the members of a table package's skin folder (each one
// name-length byte, the name, two size bytes, the bytes), on the memory file
// system of the menu rig. The skin handler is built from that file, a table
// whose folder is that package is selected, frames run until the fade ends,
// the changers take a skinnable fixture material, and the default look
// comes back.
#include "FuzzTarget.h"
#include "support/SeedHelpers.h"

#include "wob/WOB_GUI/rig/MenuRig.h"

#include "WOB_GUI/GUISkinHandler.h"
#include "WOB_GUI/Layers/TabletTQSkinLayer.h"
#include "qe/EffectMaterial.h"
#include "qe/Texture.h"
#include "tablelist/TableList.h"

#include <map>
#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int kContext = 42;


void frames(int n)
{
    for (int i = 0; i < n; ++i) gGUISkinHandler.Process(1.0f / 60);
}

void run(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return;
    QeFuzz::ByteReader in{data, size};
    const std::string config = in.bytes(in.u16());
    std::map<std::string, std::string> members;
    while (in.has(1) && members.size() < 16) {
        const std::string name = in.bytes(in.u8());
        members["meta/skin/" + name] = in.bytes(in.u16());
    }

    MenuRig::Rig rig;
    rig.AddConfig("skin_handlers.cfg", config);
    rig.Files().add("tbl.qep", MenuRig::PackageBytes(members));
    const Qe::DynamicArray<TableInfo> savedTables = tableInfo;
    TableInfo entry;
    entry.contextId = kContext;
    entry.dataPath = Qe::String("tbl.qep|");
    tableInfo.add(entry);

    Qe::PlaneTexture* ownTexture = new Qe::PlaneTexture;
    ownTexture->name = Qe::String("gfx/bg.qet");
    const Qe::SharedPointer<Qe::Texture> own(ownTexture);
    const std::unique_ptr<Qe::EffectMaterial> material = MenuRig::SkinnableMaterial(own.get(), "tw3", true, "gui_skin_fixture");
    const std::unique_ptr<Qe::EffectMaterial> tablet = MenuRig::SamplerMaterial("bgMat", own.get());
    {
        gGUISkinHandler.Initialize("gui_cfg.qep|skin_handlers.cfg");
        for (int i = 0; i < gGUISkinHandler.GetChangers().count; ++i) {
            cGUISkinChangerInterface* changer = gGUISkinHandler.GetChangers()[i].get();
            if (changer->GetClass()->IsInstanceOf(&cGUISkinTextureChanger::s_ClassRTI))
                static_cast<cGUISkinTextureChanger*>(changer)->AddMaterial(*material);
            if (changer->GetClass()->IsInstanceOf(&cGUISkinColorChanger::s_ClassRTI))
                static_cast<cGUISkinColorChanger*>(changer)->AddMaterial(*material);
            if (changer->GetClass()->IsInstanceOf(&cTabletTQTextureChanger::s_ClassRTI))
                static_cast<cTabletTQTextureChanger*>(changer)->AddMaterial(*tablet);
        }
        gGUISkinHandler.SetGuiSkin(kContext);
        frames(40);
        // The tablet's set goes on and off the model as the skin layer does it.
        const cObjectPtr found = gGUISkinHandler.GetHandler(&cTabletTQTextureChanger::s_ClassRTI);
        if (auto* changer = found.Get<cTabletTQTextureChanger>()) {
            if (changer->GetLoadedSet()) changer->GetLoadedSet()->Apply();
            changer->SetDefaultTextures();
        }
        gGUISkinHandler.UpdateMaterials(nullptr, true);
        gGUISkinHandler.SetGuiSkin(-1);
        frames(40);
    }
    gGUISkinHandler.Reset();
    tableInfo = savedTables;
}

std::string qet(unsigned char grey)
{
    return MenuRig::GreyQet(grey);
}

std::string input(const std::string& config, const std::map<std::string, std::string>& files)
{
    std::string out;
    out += static_cast<char>(config.size() & 0xFF);
    out += static_cast<char>(config.size() >> 8);
    out += config;
    for (const auto& [name, bytes] : files) {
        out += static_cast<char>(name.size());
        out += name;
        out += static_cast<char>(bytes.size() & 0xFF);
        out += static_cast<char>(bytes.size() >> 8);
        out += bytes;
    }
    return out;
}

void seeds(QeFuzz::Seeds& out)
{
    const std::string all = "Tex = { Class = cGUISkinTextureChanger }\n"
                            "Col = { Class = cGUISkinColorChanger DefaultColor1 = 16744448 }\n"
                            "Mod = { Class = cGUISkinModelChanger Holder = cGUISkinModelHolder }\n";
    out.add("skin_folder", input(all, {{"bg.qet", qet(0x20)}, {"other.qet", qet(0x40)}, {"readme.txt", "text"}}));
    out.add("odd_names", input(all, {{"..qet", qet(0x20)}, {"a/b.qet", qet(0x20)}, {"\\bg.qet", qet(0x30)}}));
    out.add("broken_texture", input(all, {{"bg.qet", "not a texture"}}));
    const std::string tablet = "Tablet = { Class = cTabletTQTextureChanger\n"
                               "  Materials = [ { Material = bgMat Texture = bg.qet }\n"
                               "                { Material = bgMat Texture = other.qet }\n"
                               "                { Material = logoMat Texture = ../logo.qet } ] }\n";
    out.add("tablet_set", input(tablet, {{"bg.qet", qet(0x20)}, {"other.qet", "not a texture"}}));
    out.add("no_changers", input("Thing = { Class = cGUISkinModelHolder }\n", {{"bg.qet", qet(0x20)}}));
}

} // namespace

QE_FUZZ_TARGET(gui_skin, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
