/*
 * Describes dates, catalogue entries and tournaments to the config serializer and completes them
 * once their keys are in. Plain keys go straight into fields or through checking setters, date
 * blocks arrive through SerializeCustom, and PostSerialize then settles ids, paths and icons.
 * Icons are sought through the static source file system and prefix, which the loader must set
 * before building entries, and are shared by name in the bitmap repository. IsNew and IsOn compare
 * the stored days with catalogueToday, which tests can replace.
 */
#include "Catalogue/PreviewTableInfo.h"

#include "GUI/RTISystem/ConfigSerializer.h"
#include "qe/BitmapLoader.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "Catalogue/CatalogueLog.h"
#include "qe/Texture.h"
#include "shell/Applet.h"

#include <climits>

namespace {


// Times 86400 this is 62135596800 seconds, the shift catalogueToday needs between a count from
// 1970 and one from year 1.
constexpr s64 kDaysFromYear1To1970 = 719162;

// A property set through a function of the entry (the keys whose value is
// converted or checked on the way in). Read-only from scripts.
template <class C, class T>
class tSetterProperty : public tRTIPropertyBase<T> {
public:
    using Value = typename tRTIPropertyBase<T>::Value;
    using Setter = void (*)(C&, T);
    using Getter = Value (*)(const C&);

    // The offset is 0 because no field is addressed directly; each access goes through the two
    // functions.
    tSetterProperty(const char* name, Setter setter, Getter getter)
        : tRTIPropertyBase<T>(Qe::PureString(name), 0, cRTIProperty::FlagAccessor), m_Setter(setter), m_Getter(getter)
    {
    }
    void SetProperty(cObjectPtr object, T value) const override { m_Setter(*static_cast<C*>(object.m_Object), value); }
    T GetProperty(cObjectPtr object) const override
    {
        // T may be a const reference while the getter returns by value, so the result needs a home
        // that outlives the call. The property object is shared by all entries, so a returned
        // reference is good only until the next read of the same property.
        m_Value = m_Getter(*static_cast<const C*>(object.m_Object));
        return m_Value;
    }

private:
    Setter m_Setter;
    Getter m_Getter;
    mutable Value m_Value{};
};

template <class T>
void addField(tChildRTIClass& rti, const char* name, s64 offset)
{
    // The value is written at a raw offset, so T has to be the field's real type; strings need the
    // complex property, numbers and flags the simple one.
    if constexpr (std::is_same_v<T, Qe::String>)
        rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>(Qe::PureString(name), offset));
    else
        rti.AddProperty(new tSimpleRTIProperty<void*, T>(Qe::PureString(name), offset));
}

bool readIntKey(const Qe::Config& block, const char* key, s64 low, s64 high, s64& out)
{
    const Qe::ConfigNode* node = block.findNode(Qe::PureString(key));
    if (!node || !node->value.isText() || !node->value.getString().isS64()) return false;
    // `out` is written before the range test, so it may hold an out-of-range number when the
    // result is false; callers use it only on true.
    out = node->value.getString().asS64();
    return out >= low && out <= high;
}

// A name from a package used as a file name: one plain component.
bool isPlainFileName(Qe::PureString name)
{
    // Callers append the name to a folder or package prefix, so nothing may lead out of it:
    // "icon.png" passes, while "..", "a/icon.png" and "x.qep|icon.png" are refused.
    if (name.isEmpty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '|' || c == ':' || c == 0) return false;
    return true;
}

// The category in the top byte (shifted as unsigned: any category is safe).
s32 groupContextId(int category) { return static_cast<s32>(static_cast<u32>(category) << 24); }

// Null or the address of g_TodayValue, never the caller's own object.
const Qe::DateTime* g_TodayOverride = nullptr;
Qe::DateTime g_TodayValue;

// The larger unit decides first and the time of day plays no part: 1 February against 31 January
// of the same year gives 1, although its day number is smaller.
int compareDay(const cDate& date, const Qe::DateTime& d)
{
    if (date.m_Year != d.year()) return date.m_Year < d.year() ? -1 : 1;
    if (date.m_Month != d.month()) return date.m_Month < d.month() ? -1 : 1;
    if (date.m_Day != d.day()) return date.m_Day < d.day() ? -1 : 1;
    return 0;
}

} // namespace

// ---- dates ------------------------------------------------------------------

tClassRTI<cDate> cDate::s_ClassRTI("cDate", [](tChildRTIClass& rti) {
    addField<short>(rti, "Year", RTI_OFFSET(cDate, m_Year));
    addField<signed char>(rti, "Month", RTI_OFFSET(cDate, m_Month));
    addField<signed char>(rti, "Day", RTI_OFFSET(cDate, m_Day));
});

bool cDate::operator>=(const Qe::DateTime& d) const { return compareDay(*this, d) >= 0; }
bool cDate::operator<=(const Qe::DateTime& d) const { return compareDay(*this, d) <= 0; }

// The caller owns the returned date; null means that the block was missing, incomplete or out of
// range.
cDate* cDate::FromBlock(const Qe::ConfigValue& value, Qe::PureString what)
{
    const Qe::Config* block = value.getConfig();
    s64 year = 0, month = 0, day = 0;
    // The ranges also guarantee that the narrowing casts below lose nothing, since 32767 is the
    // largest s16. Days are not checked against the month: 30 February is accepted and sorts
    // between 29 February and 1 March.
    if (!block || !readIntKey(*block, "Year", 0, 32767, year) || !readIntKey(*block, "Month", 1, 12, month) ||
        !readIntKey(*block, "Day", 1, 31, day)) {
        log_catalogue.write(Qe::WARNING, "catalogue: %n is not a block with Year, Month and Day; ignored", what);
        return nullptr;
    }
    cDate* date = new cDate;
    date->m_Year = static_cast<s16>(year);
    date->m_Month = static_cast<s8>(month);
    date->m_Day = static_cast<s8>(day);
    return date;
}

Qe::DateTime catalogueToday()
{
    // Days are UTC days, so an entry or tournament changes state at the same moment everywhere,
    // not at local midnight.
    if (g_TodayOverride) return *g_TodayOverride;
    Qe::BigTime utc;
    utc.setToUtcTime();
    Qe::DateTime today;
    // BigTime counts seconds with 24 fractional bits, hence the shift by 24. The shifted offset is
    // about 1.04e18 and fits a signed 64-bit value.
    today.set(Qe::BigTime(utc.value + ((kDaysFromYear1To1970 * 86400) << 24)));
    return today;
}

void setCatalogueTodayForTesting(const Qe::DateTime* day)
{
    // Copied, so the caller's object may go away afterwards; null brings the real clock back.
    if (day) g_TodayValue = *day;
    g_TodayOverride = day ? &g_TodayValue : nullptr;
}

// ---- catalogue entries --------------------------------------------------------

Qe::FileSystem* cPreviewTableInfo::s_SourceFileSystem = nullptr;
Qe::String cPreviewTableInfo::s_SourcePrefix;

tCatalogueClassRTI<cPreviewTableInfo> cPreviewTableInfo::s_ClassRTI("cPreviewTableInfo", [](tChildRTIClass& rti) {
    using P = cPreviewTableInfo;
    addField<int>(rti, "PLTID", RTI_OFFSET(P, m_PLTID));
    addField<int>(rti, "ContextID", RTI_OFFSET(P, m_ContextID));
    addField<int>(rti, "GroupID", RTI_OFFSET(P, m_GroupID));
    addField<int>(rti, "GUIIndex", RTI_OFFSET(P, m_GUIIndex));
    // Goes through a setter because the category of a group also determines its context id.
    rti.AddProperty(new tSetterProperty<P, int>(
        "GuiCategory", [](P& p, int v) { p.SetGuiCategory(v); }, [](const P& p) { return p.m_GuiCategory; }));
    rti.AddProperty(new tSetterProperty<P, const Qe::String&>(
        "IconTexture", [](P& p, const Qe::String& v) { p.SetIconTexture(v); },
        [](const P& p) { return p.m_IconTexture; }));
    rti.AddProperty(new tSetterProperty<P, const Qe::String&>(
        "IconTextureUnlocked", [](P& p, const Qe::String& v) { p.SetIconTextureUnlocked(v); },
        [](const P& p) { return p.m_IconTextureUnlocked; }));
    addField<Qe::String>(rti, "NameKey", RTI_OFFSET(P, m_NameKey));
    addField<Qe::String>(rti, "DescriptionKey", RTI_OFFSET(P, m_DescriptionKey));
    addField<Qe::String>(rti, "PackageName", RTI_OFFSET(P, m_PackageName));
    // A second key for the same field as PackageName; an entry should give one of the two.
    addField<Qe::String>(rti, "PackageID", RTI_OFFSET(P, m_PackageName));
    addField<Qe::String>(rti, "FileName", RTI_OFFSET(P, m_FileName));
    addField<Qe::String>(rti, "PackageDesc", RTI_OFFSET(P, m_PackageDesc));
    addField<int>(rti, "UpdatetoVersion", RTI_OFFSET(P, m_UpdatetoVersion));
    addField<int>(rti, "AllTimeLBID", RTI_OFFSET(P, m_AllTimeLBID));
    addField<int>(rti, "WeeklyLBID", RTI_OFFSET(P, m_WeeklyLBID));
    addField<int>(rti, "MultiLBID", RTI_OFFSET(P, m_MultiLBID));
    addField<bool>(rti, "ComingSoon", RTI_OFFSET(P, m_ComingSoon));
    addField<bool>(rti, "Announced", RTI_OFFSET(P, m_Announced));
    // The packed number is not kept, only its three float channels, so reading the property back
    // gives 0.
    rti.AddProperty(new tSetterProperty<P, int>(
        "SkinColor1", [](P& p, int v) { p.SetSkinColor1(v); }, [](const P&) { return 0; }));
    rti.AddProperty(new tSetterProperty<P, int>(
        "SkinColor2", [](P& p, int v) { p.SetSkinColor2(v); }, [](const P&) { return 0; }));
    addField<Qe::String>(rti, "SkinPath", RTI_OFFSET(P, m_SkinPath));
    addField<int>(rti, "RequiredAppVersion", RTI_OFFSET(P, m_RequiredAppVersion));
    addField<Qe::String>(rti, "DownloadDisabledKey", RTI_OFFSET(P, m_DownloadDisabledKey));
    addField<int>(rti, "DownloadSize", RTI_OFFSET(P, m_DownloadSize));
    // Taken as text because the upper half of the unsigned 32-bit range does not fit an int
    // property. Only the number is stored, and reading back gives an empty string.
    rti.AddProperty(new tSetterProperty<P, const Qe::String&>(
        "CRC", [](P& p, const Qe::String& v) { p.SetCRC(v); }, [](const P&) { return Qe::String(); }));
    addField<Qe::String>(rti, "FeaturesKey", RTI_OFFSET(P, m_FeaturesKey));
    addField<Qe::String>(rti, "TrailerURL", RTI_OFFSET(P, m_TrailerURL));
    addField<Qe::String>(rti, "DLCServer", RTI_OFFSET(P, m_DLCServer));
    addField<Qe::String>(rti, "ShortName", RTI_OFFSET(P, m_ShortName));
    addField<Qe::String>(rti, "Sha256", RTI_OFFSET(P, m_Sha256));
    addField<Qe::String>(rti, "ComingSoonPopupKey", RTI_OFFSET(P, m_ComingSoonPopupKey));
    addField<bool>(rti, "BaseTable", RTI_OFFSET(P, m_BaseTable));
    addField<bool>(rti, "FreeTable", RTI_OFFSET(P, m_FreeTable));
    rti.AddProperty(new tSetterProperty<P, bool>(
        "IsGroup", [](P& p, bool v) { p.SetIsGroup(v); }, [](const P& p) { return p.m_IsGroup; }));
    addField<signed char>(rti, "SkinOfTable", RTI_OFFSET(P, m_SkinOfTable));
});

cPreviewTableInfo::cPreviewTableInfo() = default;

cPreviewTableInfo::~cPreviewTableInfo()
{
    delete m_New;
    m_Icon.Destroy();
    m_IconUnlocked.Destroy();
}

void cPreviewTableInfo::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer*)
{
    // The date is a block, which the plain properties do not cover. A malformed one yields null
    // and so removes any earlier date.
    if (node.name == "New") SetNew(cDate::FromBlock(node.value, "New"));
}

// Takes ownership of the day.
void cPreviewTableInfo::SetNew(cDate* day)
{
    // Without this test, setting the same pointer again would delete the date and then keep it.
    if (day == m_New) return;
    delete m_New;
    m_New = day;
}

void cPreviewTableInfo::PostSerialize(cConfigSerializer*)
{
    // Whatever order the keys came in, a group is known by its category.
    if (m_IsGroup && m_GuiCategory != -1) m_ContextID = groupContextId(m_GuiCategory);
    // The context id has to be final by now, as the icon warnings name it and the GUI index below
    // may copy it.
    LoadIcon(m_IconTexture, m_Icon);
    // -1 stands for no index given, so the entry then goes by its context id.
    if (m_GUIIndex == -1) m_GUIIndex = m_ContextID;
    // The check must come before the folder is put in front, because afterwards the text is a path
    // and no longer a plain name.
    if (!m_SkinPath.isEmpty() && !isPlainFileName(m_SkinPath)) {
        log_catalogue.write(Qe::WARNING, "catalogue: skin folder %n of table %n is not a plain name; ignored", m_SkinPath,
                          m_ContextID);
        m_SkinPath.clear();
    }
    Qe::String skin;
    // From here on the field holds a path instead of a name, so PostSerialize is meant to run once
    // per entry. An empty name yields the game data folder alone.
    skin.format("%n%n", gApplet.GetGameDataFolder(), m_SkinPath);
    m_SkinPath = skin;
    LoadIcon(m_IconTextureUnlocked, m_IconUnlocked);
}

void cPreviewTableInfo::LoadIcon(const Qe::String& name, cGUIQETexture& icon)
{
    // The old icon goes first, so every early return below leaves the entry without one.
    icon.Destroy();
    if (name.isEmpty()) return;
    if (!isPlainFileName(name)) {
        log_catalogue.write(Qe::WARNING, "catalogue: icon %n of table %n is not a plain file name; no icon", name,
                          m_ContextID);
        return;
    }
    Qe::String inPackage;
    // The prefix already ends with the package's bar, so "TableCatalog.qep|" and "a.png" become
    // "TableCatalog.qep|a.png".
    inPackage.format("%n%n", s_SourcePrefix, name);
    Qe::String inGameData;
    inGameData.format("%n%n", gApplet.GetGameDataFolder(), name);
    // A missing or broken picture is only logged; the entry itself stays usable.
    const int taken = takeCatalogueTexture(name, s_SourceFileSystem, inPackage, inGameData, icon);
    if (taken == 1)
        log_catalogue.write(Qe::WARNING, "catalogue: icon %n of table %n exists nowhere; no icon", name, m_ContextID);
    else if (taken == 2)
        log_catalogue.write(Qe::WARNING, "catalogue: icon %n of table %n does not load; no icon", name, m_ContextID);
}

int takeCatalogueTexture(Qe::PureString name, Qe::FileSystem* fs, Qe::PureString inPackage, Qe::PureString inGameData,
                         cGUIQETexture& out)
{
    // The bare name is the key for all packages, so while a texture is held, a later package with
    // a different picture under the same name still gets the first one.
    const int found = Qe::bitmapRepository.findTexture(name);
    if (found >= 0 && Qe::bitmapRepository.hasTexture(found)) {
        if (Qe::PlaneTexture* plane = dynamic_cast<Qe::PlaneTexture*>(Qe::bitmapRepository.texture(found)))
            out.CreateRef(plane);
        return 0;
    }
    // The package goes before the game data folder, and a null file system skips straight to the
    // latter.
    Qe::InputStream* stream = fs ? fs->eopen(inPackage) : nullptr;
    if (!stream) {
        // `fs` is switched along with the stream, so that the close below goes to the file system
        // that opened it.
        fs = Qe::fileSystem;
        stream = fs->eopen(inGameData);
    }
    if (!stream) return 1;
    // Uses the repository's own allocators because the repository takes the texture in below.
    Qe::Texture* texture = Qe::BitmapLoader::sloadTexture(*stream, Qe::bitmapRepository.objectAllocator,
                                                          Qe::bitmapRepository.pixelAllocator);
    fs->close(*stream);
    // Null covers both a failed load and a texture of another kind; deleting null does nothing.
    Qe::PlaneTexture* plane = dynamic_cast<Qe::PlaneTexture*>(texture);
    if (!plane) {
        delete texture;
        return 2;
    }
    const int index = Qe::bitmapRepository.add(*plane, false);
    // The name makes the texture findable, so the next entry with this icon shares it instead of
    // loading it again.
    Qe::bitmapRepository.entries[index].name = Qe::String(name);
    out.CreateRef(plane);
    return 0;
}

// The stored day is the last one that counts: with 10 May an entry is new through 10 May and no
// longer on 11 May. Without a date it is not new.
bool cPreviewTableInfo::IsNew() const { return m_New && *m_New >= catalogueToday(); }

void cPreviewTableInfo::SetGuiCategory(int category)
{
    m_GuiCategory = category;
    // GuiCategory and IsGroup may come in either order, so both setters derive the id. Category 3
    // gives 3 << 24 = 50331648; 200 sets the top bit and gives -939524096. -1 means no category
    // and leaves the id alone.
    if (m_IsGroup && category != -1) m_ContextID = groupContextId(category);
}

void cPreviewTableInfo::SetIconTexture(const Qe::String& name)
{
    // A name of exactly MaxIconName passes; a longer one leaves the earlier name in place rather
    // than being cut.
    if (name.length() > MaxIconName) {
        log_catalogue.write(Qe::WARNING, "catalogue: icon name %n is longer than %n bytes; ignored", name, MaxIconName);
        return;
    }
    m_IconTexture = name;
}

void cPreviewTableInfo::SetIconTextureUnlocked(const Qe::String& name)
{
    if (name.length() > MaxIconName) {
        log_catalogue.write(Qe::WARNING, "catalogue: icon name %n is longer than %n bytes; ignored", name, MaxIconName);
        return;
    }
    m_IconTextureUnlocked = name;
}

namespace {
void setColor(f32* rgb, int value)
{
    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7, and the top byte is ignored.
    // 0xFF8000 gives 1.0, 128/255 or about 0.502, and 0.0.
    const u32 v = static_cast<u32>(value);
    rgb[0] = static_cast<f32>((v >> 16) & 255) / 255.0f;
    rgb[1] = static_cast<f32>((v >> 8) & 255) / 255.0f;
    rgb[2] = static_cast<f32>(v & 255) / 255.0f;
}
} // namespace

void cPreviewTableInfo::SetSkinColor1(int rgb) { setColor(m_SkinColor1, rgb); }
void cPreviewTableInfo::SetSkinColor2(int rgb) { setColor(m_SkinColor2, rgb); }

void cPreviewTableInfo::SetCRC(const Qe::String& text)
{
    const Qe::PureString t(text);
    // Parsed as 64 bits so that the whole unsigned range can be tested: 4294967295 is accepted,
    // 4294967296 and -1 are refused and the earlier value stays.
    if (!t.isS64() || t.asS64() < 0 || t.asS64() > static_cast<s64>(UINT_MAX)) {
        log_catalogue.write(Qe::WARNING, "catalogue: CRC %n is not an unsigned 32-bit number; ignored", text);
        return;
    }
    m_CRC = static_cast<u32>(t.asS64());
}

void cPreviewTableInfo::SetIsGroup(bool group)
{
    m_IsGroup = group;
    // Turning the flag off does not bring back the context id that the category replaced.
    if (group && m_GuiCategory != -1) m_ContextID = groupContextId(m_GuiCategory);
}

// ---- tournaments ----------------------------------------------------------------

tCatalogueClassRTI<cTournamentInfo> cTournamentInfo::s_ClassRTI("cTournamentInfo", [](tChildRTIClass& rti) {
    // From and To are missing here because they are blocks; SerializeCustom takes them.
    addField<int>(rti, "TableContextID", RTI_OFFSET(cTournamentInfo, m_TableContextID));
    addField<int>(rti, "AllTimeLBID", RTI_OFFSET(cTournamentInfo, m_AllTimeLBID));
    addField<int>(rti, "LargeLBID", RTI_OFFSET(cTournamentInfo, m_LargeLBID));
});

cTournamentInfo::~cTournamentInfo()
{
    delete m_From;
    delete m_To;
}

void cTournamentInfo::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer*)
{
    // Selects the field by key, so both ends share the code below; other nodes are left alone.
    cDate** slot = node.name == "From" ? &m_From : node.name == "To" ? &m_To : nullptr;
    if (!slot) return;
    // A malformed date replaces the earlier one with null, and IsOn then stays false, so a
    // tournament with a broken end does not run forever.
    cDate* day = cDate::FromBlock(node.value, node.name);
    delete *slot;
    *slot = day;
}

bool cTournamentInfo::IsOn() const
{
    if (!m_From || !m_To) return false;
    // Read once, so both ends are compared with the same day even when midnight passes in between.
    // Both ends are included: from 1 to 7 June it runs on seven days, the 7th among them.
    const Qe::DateTime today = catalogueToday();
    return *m_From <= today && *m_To >= today;
}
