/*
 * Reads the cross promotions of a catalogue package, picks one to show and handles clicks on it.
 * LoadFrom parses the file, empties the list and serializes the root block into the manager; the
 * class record hands list nodes to SerializeCustom, which builds the promotion objects, and
 * PostSerialize then loads each one's picture. The static s_LoadFileSystem carries the package's
 * file system to PostSerialize and is set just for that stretch. FindActivePromotion chooses among
 * promotions that have a picture while the feature is enabled, and OnClick sends the ping, opens
 * the store link and reports the click.
 */
#include "Catalogue/CrossPromotionManager.h"

#include "Catalogue/CatalogueLog.h"
#include "Catalogue/PreviewTableInfo.h"
#include "Catalogue/PTSHandler.h"
#include "Events/Metrics/MetricSystem.h"
#include "Events/StoreEvents.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "Process/KestGameServer/KESTGameServer.h"
#include "Process/Online/PackageDownloader.h"
#include "Process/PlatformLib/Singleton.h"
#include "Process/PlatformLib/System.h"
#include "qe/BitmapLoader.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "qe/Print.h"
#include "qe/Random.h"
#include "qe/Texture.h"
#include "shell/Applet.h"
#include "shell/Net.h"
#include "shell/PlatformHelpers.h"
#include "shell/StringTable.h"

#include <cstdio>
#include <cstring>

namespace {

// The property is stored as an offset from the start of the object, so one class record can fill
// the same field in whichever object is being read.
void addPromotionText(tChildRTIClass& rti, const char* name, s64 offset)
{
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>(Qe::PureString(name), offset));
}

// A link the platform may be handed: allowed and within the bound.
bool promotionLinkUsable(const Qe::String& link)
{
    // The length test has to come before the copy: 511 bytes and the terminator exactly fill the
    // 512-byte buffer.
    if (link.isEmpty() || link.length() > cGameCrossPromotion::MaxLink) return false;
    return isLinkAllowed(Qe::StringZeroTerminator<512>(link).get());
}

} // namespace

// ------------------------------------------------------------ class records

tAbstractClassRTI<cCrossPromotionBase> cCrossPromotionBase::s_ClassRTI("cCrossPromotionBase", [](tChildRTIClass& rti) {
    addPromotionText(rti, "Texture", RTI_OFFSET(cCrossPromotionBase, m_Texture));
    addPromotionText(rti, "TextKey", RTI_OFFSET(cCrossPromotionBase, m_TextKey));
});

tClassRTI<cGameCrossPromotion> cGameCrossPromotion::s_ClassRTI("cGameCrossPromotion", [](tChildRTIClass& rti) {
    // Plain blocks are read through this record alone, so it is the parent link that brings
    // Texture and TextKey to them.
    rti.AddParent<cCrossPromotionBase>();
    addPromotionText(rti, "StoreURL", RTI_OFFSET(cGameCrossPromotion, m_StoreURL));
    addPromotionText(rti, "PingURL", RTI_OFFSET(cGameCrossPromotion, m_PingURL));
});

tCrossPromotionClassRTI cCrossPromotionManager::s_ClassRTI;

tCrossPromotionClassRTI::tCrossPromotionClassRTI() : tClassRTI<cCrossPromotionManager>("cCrossPromotionManager") {}

void tCrossPromotionClassRTI::SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node,
                                              cConfigSerializer* serializer)
{
    // An object that is not a manager gives null here and its node is ignored.
    if (cCrossPromotionManager* manager = object.Get<cCrossPromotionManager>()) manager->SerializeCustom(node, serializer);
}

Qe::FileSystem* cCrossPromotionManager::s_LoadFileSystem = nullptr;

// --------------------------------------------------------------- promotions

void cCrossPromotionBase::PostSerialize(cConfigSerializer&)
{
    // The old picture goes first, so that each early return below leaves the promotion without
    // one, and a game promotion without a picture is not available.
    m_Picture.Destroy();
    if (m_Texture.isEmpty()) return;
    // The name is one component under the package or the game data folder.
    if (!isSafePackageFileName(m_Texture)) {
        log_catalogue.write(Qe::WARNING, "catalogue: promotion picture %n is not a plain file name", m_Texture);
        return;
    }
    Qe::String inPackage;
    inPackage.format("TableCatalog.qep|%n", m_Texture);
    Qe::String inGameData;
    // No separator is added between folder and name, so the folder text must already end with one.
    inGameData.format("%n%n", gApplet.GetGameDataFolder(), m_Texture);
    // Outside a LoadFrom call the static is null and the engine's general file system serves
    // instead.
    Qe::FileSystem* fs = cCrossPromotionManager::s_LoadFileSystem ? cCrossPromotionManager::s_LoadFileSystem
                                                                  : Qe::fileSystem;
    // The result says why there is no picture: 1 when it was found in none of the places, 2 when
    // it was found but could not be loaded.
    const int taken = takeCatalogueTexture(m_Texture, fs, inPackage, inGameData, m_Picture);
    if (taken == 1) log_catalogue.write(Qe::WARNING, "catalogue: promotion picture %n exists nowhere", m_Texture);
    else if (taken == 2) log_catalogue.write(Qe::WARNING, "catalogue: promotion picture %n does not load", m_Texture);
    if (m_Picture.GetTexture()) m_Picture.Upload();
}

Qe::PureUcs2 cCrossPromotionBase::GetText() const
{
    return StringTable::sInstance.getData(m_TextKey.isEmpty() ? Qe::PureString() : Qe::PureString(m_TextKey));
}

// Asked again on each search, so switching the feature off hides promotions that are already
// loaded, with no reload.
bool cGameCrossPromotion::IsAvailable() { return m_Picture.GetTexture() && gPTSHandler.m_CrossPromotionEnabled == 1; }

// Copies the link and fills in the places by hand instead of using it as a format string, since
// the text comes from a data file. With id 42 and kind "kgs", "id=%n&kind=%n" becomes
// "id=42&kind=kgs". A third "%n", or a "%" before another letter, is copied as it stands.
Qe::String cGameCrossPromotion::FormatPing(u64 accountId, Qe::PureString kind) const
{
    // The largest 64-bit number has 20 digits, so the id and its terminator always fit.
    char id[24];
    const int idLength = std::snprintf(id, sizeof(id), "%llu", static_cast<unsigned long long>(accountId));
    const Qe::PureString places[2] = {Qe::PureString(id, idLength), kind};
    Qe::String out;
    int used = 0;
    const Qe::PureString format(m_PingURL);
    for (int i = 0; i < format.length(); ++i) {
        if (format[i] == '%' && i + 1 < format.length() && format[i + 1] == 'n' && used < 2) {
            out += places[used++];
            // Steps over the "n"; the loop's own increment has already accounted for the "%".
            ++i;
            continue;
        }
        out += format[i];
    }
    // An empty result is refused by promotionLinkUsable, so a link that is too long is not sent
    // cut short.
    if (out.length() > MaxLink) return Qe::String();
    return out;
}

void cGameCrossPromotion::OnClick()
{
    // The ping depends on a connection and on the promotion having a ping link; the store link
    // below is tried either way.
    if (net.IsInternet() && !m_PingURL.isEmpty()) {
        const bool signedIn = gKESTGameServer.IsSignedIn();
        // Without a sign-in the device id stands in for the account id, and the kind tells the
        // receiver which of the two it got.
        const u64 id = signedIn ? gKESTGameServer.GetUserID() : PlatformLib::System::Get()->GetDeviceID();
        const Qe::String ping = FormatPing(id, Qe::PureString(signedIn ? "kgs" : "device"));
        if (promotionLinkUsable(ping)) PingURL(Qe::StringZeroTerminator<512>(ping).get());
        else log_catalogue.write(Qe::WARNING, "catalogue: a promotion's ping link is refused");
    }
    if (promotionLinkUsable(m_StoreURL)) openLink(Qe::StringZeroTerminator<512>(m_StoreURL).get());
    else log_catalogue.write(Qe::WARNING, "catalogue: a promotion's store link is refused");
    // The event and the metric record the click itself, so they follow even when a link was
    // refused.
    cBannerClickedEvent(Qe::PureString(m_StoreURL)).Trigger();
    gMetricSystem.AddMetricEvent(Qe::PureString("BannerClick"), Qe::PureString("URL"), m_StoreURL);
}

// ------------------------------------------------------------------ manager

cCrossPromotionManager::~cCrossPromotionManager() = default;

cCrossPromotionManager& cCrossPromotionManager::Get() { return *PlatformLib::Singleton<cCrossPromotionManager>::Get(); }

void cCrossPromotionManager::LoadFrom(Qe::PureString path, Qe::FileSystem& fileSystem)
{
    // Counter and path are set before the checks, so they record the attempt and not a successful
    // read.
    ++m_LoadCount;
    m_LastPath = Qe::String(path);
    if (gApplet.IsLimitedDevice()) return;
    if (!fileSystem.exists(path)) return;
    Qe::Config config;
    Qe::TextFileMessages messages(path);
    // Parsing goes into a local config, and any message counts as failure. The present promotions
    // are dropped only after a clean parse, so a damaged file cannot empty the list.
    if (!config.eloadFromFile(path, messages, &fileSystem) || !messages.isEmpty()) {
        log_catalogue.write(Qe::WARNING, "catalogue: %n does not load cleanly; the promotions stay: %n", path,
                            messages.text);
        return;
    }
    m_Promotions.destroy();
    cConfigSerializer serializer;
    serializer.SetFileSystem(&fileSystem);
    // Must be set before the pictures load, or PostSerialize would look for the package entry in
    // the general file system. It is cleared at the end because the file system belongs to the
    // caller.
    s_LoadFileSystem = &fileSystem;
    serializer.SerializeRoot(config, cObjectPtr(static_cast<void*>(this), &s_ClassRTI));
    // Pictures load after the whole block has been read, when each promotion has its texture name.
    for (int i = 0; i < m_Promotions.count; ++i) m_Promotions[i]->PostSerialize(serializer);
    s_LoadFileSystem = nullptr;
}

void cCrossPromotionManager::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    const bool built = node.name == Qe::PureString("CrossPromotions");
    const bool plain = node.name == Qe::PureString("Promotions");
    if ((!built && !plain) || !node.value.isList() || !serializer) return;
    // Room for the whole list on top of what is there: a block holding both lists appends the
    // second to the first. Skipped elements just leave room unused.
    m_Promotions.reserve(m_Promotions.count + node.value.count());
    for (int i = 0; i < node.value.count(); ++i) {
        const Qe::ConfigValue& element = node.value[i];
        if (!element.isBlock()) continue;
        // A plain block names no class, so it is read straight into a new game promotion and keeps
        // an empty m_Name.
        if (plain) {
            cGameCrossPromotion* promotion = new cGameCrossPromotion();
            cGameCrossPromotion::s_ClassRTI.SerializeFrom(cObjectPtr(static_cast<void*>(promotion),
                                                                     &cGameCrossPromotion::s_ClassRTI),
                                                          element, false, serializer);
            m_Promotions.add(Qe::SharedPointer<cCrossPromotionBase>(promotion));
            continue;
        }
        Qe::String name;
        // The number is the place in the list, not in m_Promotions: if element 1 is not a block,
        // its neighbours are still "CrossPromotion_0" and "CrossPromotion_2".
        name.format("CrossPromotion_%n", i);
        cObjectPtr object = serializer->CreateObject(name, element);
        if (object.IsNull()) continue;
        // The block may name any class known to the serializer, so the type is tested before the
        // cast below. No shared pointer owns the object yet, hence the explicit Delete.
        if (!object.GetClass()->IsInstanceOf(&cCrossPromotionBase::s_ClassRTI)) {
            log_catalogue.write(Qe::WARNING, "catalogue: %n is not a promotion; dropped", name);
            object.Delete();
            continue;
        }
        // The cast starts from an untyped pointer and adjusts nothing, so a promotion class must
        // have cCrossPromotionBase at the start of its object.
        cCrossPromotionBase* promotion = static_cast<cCrossPromotionBase*>(object.GetObject());
        promotion->m_Name = name;
        m_Promotions.add(Qe::SharedPointer<cCrossPromotionBase>(promotion));
    }
}

Qe::SharedPointer<cCrossPromotionBase> cCrossPromotionManager::FindActivePromotion() const
{
    Qe::SharedPointer<cCrossPromotionBase> result;
    for (int i = 0; i < m_Promotions.count; ++i) {
        if (!m_Promotions[i]->IsAvailable()) continue;
        // The first available promotion is taken, and each later one replaces the choice when the
        // top random bit is 1, a chance of one half. With three available the chances are 1/4, 1/4
        // and 1/2.
        if (!result || (Qe::random.getU32() >> 31) == 1) result = m_Promotions[i];
    }
    return result;
}
