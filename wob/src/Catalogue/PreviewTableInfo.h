#pragma once
// Catalogue entries of tables that can be downloaded or are announced, read
// from the catalogue package's and the game configuration's object files:
// cPreviewTableInfo, the day type cDate and cTournamentInfo.
#include "GUI/GUIQETexture.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/String.h"
#include "qe/Time.h"

namespace Qe {
class FileSystem;
}

// The texture of file name `name` for a catalogue picture: the bitmap
// repository's, else the file `inPackage` of `fs` (when given), else
// `inGameData` of the main file system, loaded and added to the repository
// under `name`. 0 taken, 1 exists nowhere, 2 does not load.
int takeCatalogueTexture(Qe::PureString name, Qe::FileSystem* fs, Qe::PureString inPackage, Qe::PureString inGameData,
                         cGUIQETexture& out);

// The record of a catalogue class whose objects read the nodes no key
// claims and finish themselves once their block was read.
template <class T>
class tCatalogueClassRTI : public tClassRTI<T> {
public:
    tCatalogueClassRTI(const char* className, tChildRTIClass::Initializer initializer)
        : tClassRTI<T>(className, initializer)
    {
    }
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        if (T* t = object.Get<T>()) t->SerializeCustom(node, serializer);
    }
    void PostSerialize(cObjectPtr object, cConfigSerializer* serializer) override
    {
        if (T* t = object.Get<T>()) t->PostSerialize(serializer);
    }
};

// A day of the calendar.
class cDate {
public:
    static tClassRTI<cDate> s_ClassRTI;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cDate() = default;

    // Year first, then month, then day.
    bool operator>=(const Qe::DateTime& d) const;
    bool operator<=(const Qe::DateTime& d) const;

    // A block { Year Month Day } as a new date; null (logged) when a key is
    // missing or not a number in range.
    static cDate* FromBlock(const Qe::ConfigValue& value, Qe::PureString what);

    s16 m_Year = 0;
    s8 m_Month = 0;
    s8 m_Day = 0;
};

// Today's date in UTC; tests set a fixed day.
Qe::DateTime catalogueToday();
void setCatalogueTodayForTesting(const Qe::DateTime* day);

class cPreviewTableInfo {
public:
    static constexpr int MaxIconName = 64;

    static tCatalogueClassRTI<cPreviewTableInfo> s_ClassRTI;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    cPreviewTableInfo();
    virtual ~cPreviewTableInfo();
    cPreviewTableInfo(const cPreviewTableInfo&) = delete;
    cPreviewTableInfo& operator=(const cPreviewTableInfo&) = delete;
    // Nodes of the block that no key claims.
    virtual void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer);
    // Icons, sort index and skin folder once the block was read.
    virtual void PostSerialize(cConfigSerializer* serializer);

    // Counts as new up to and including its `New` day (UTC).
    bool IsNew() const;

    void SetGuiCategory(int category);
    void SetIconTexture(const Qe::String& name);
    void SetIconTextureUnlocked(const Qe::String& name);
    void SetSkinColor1(int rgb);
    void SetSkinColor2(int rgb);
    // A text holding an unsigned 32-bit number; anything else is ignored
    // (logged).
    void SetCRC(const Qe::String& text);
    void SetIsGroup(bool group);
    // The day up to which the entry counts as new (owned; null: none).
    void SetNew(cDate* day);

    // The icon texture, null when the entry has none.
    Qe::Texture* GetIconTexture() const { return m_Icon.GetTexture(); }
    Qe::Texture* GetIconTextureUnlocked() const { return m_IconUnlocked.GetTexture(); }

    s32 m_PLTID = -1;
    s32 m_ContextID = -1;
    s32 m_GroupID = -1;
    s32 m_GUIIndex = -1;
    s32 m_GuiCategory = -1;
    Qe::String m_IconTexture;
    Qe::String m_IconTextureUnlocked;
    Qe::String m_NameKey;
    Qe::String m_DescriptionKey;
    Qe::String m_PackageName;
    Qe::String m_FileName;
    Qe::String m_PackageDesc;
    s32 m_UpdatetoVersion = 0;
    s32 m_AllTimeLBID = -1;
    s32 m_WeeklyLBID = -1;
    s32 m_MultiLBID = -1;
    bool m_ComingSoon = false;
    bool m_Announced = true;
    f32 m_SkinColor1[3] = {140.0f / 255.0f, 140.0f / 255.0f, 140.0f / 255.0f};
    f32 m_SkinColor2[3] = {140.0f / 255.0f, 140.0f / 255.0f, 140.0f / 255.0f};
    Qe::String m_SkinPath;
    cDate* m_New = nullptr;  // owned
    s32 m_RequiredAppVersion = 1;
    Qe::String m_DownloadDisabledKey;
    s32 m_DownloadSize = 50;
    u32 m_CRC = 0;
    Qe::String m_FeaturesKey;
    Qe::String m_TrailerURL;
    Qe::String m_DLCServer;
    Qe::String m_ShortName;
    // The table package's SHA-256 as 64 hexadecimal digits: a downloaded
    // package is installed only when its content has this digest.
    Qe::String m_Sha256;
    Qe::String m_ComingSoonPopupKey;
    bool m_BaseTable = false;
    bool m_FreeTable = false;
    bool m_IsGroup = false;
    s8 m_SkinOfTable = -1;

    cGUIQETexture m_Icon;
    cGUIQETexture m_IconUnlocked;

    // The file system and member prefix of the package being read while
    // its objects are built; icons are looked for there first.
    static Qe::FileSystem* s_SourceFileSystem;
    static Qe::String s_SourcePrefix;

private:
    void LoadIcon(const Qe::String& name, cGUIQETexture& icon);
};

// A tournament on a table between two days.
class cTournamentInfo {
public:
    static tCatalogueClassRTI<cTournamentInfo> s_ClassRTI;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    cTournamentInfo() = default;
    virtual ~cTournamentInfo();
    cTournamentInfo(const cTournamentInfo&) = delete;
    cTournamentInfo& operator=(const cTournamentInfo&) = delete;

    // From <= today <= To (UTC); false while a day is missing.
    bool IsOn() const;
    // `From` and `To` blocks.
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer);
    void PostSerialize(cConfigSerializer*) {}

    s32 m_TableContextID = -1;
    s32 m_AllTimeLBID = -1;
    s32 m_LargeLBID = -1;
    cDate* m_From = nullptr;  // owned
    cDate* m_To = nullptr;    // owned
};
