#include "Catalogue/PreviewTableInfo.h"

tClassRTI<cDate> cDate::s_ClassRTI("cDate");
tClassRTI<cTournamentInfo> cTournamentInfo::s_ClassRTI("cTournamentInfo");
cPreviewTableInfoClass cPreviewTableInfo::s_ClassRTI;
Qe::FileSystem* cPreviewTableInfo::s_SourceFileSystem = nullptr;

bool cDate::operator>=(const Qe::DateTime&) const { return false; }
bool cDate::operator<=(const Qe::DateTime&) const { return false; }

Qe::DateTime catalogueToday() { return Qe::DateTime(); }
void setCatalogueTodayForTesting(const Qe::DateTime*) {}

cPreviewTableInfo::cPreviewTableInfo() = default;
cPreviewTableInfo::~cPreviewTableInfo() { delete m_New; }
void cPreviewTableInfo::SerializeCustom(const Qe::ConfigNode&, cConfigSerializer*) {}
void cPreviewTableInfo::PostSerialize(cConfigSerializer*) {}
bool cPreviewTableInfo::IsNew() const { return false; }
void cPreviewTableInfo::SetGuiCategory(int category) { m_GuiCategory = category; }
void cPreviewTableInfo::SetIconTexture(const Qe::String& name) { m_IconTexture = name; }
void cPreviewTableInfo::SetIconTextureUnlocked(const Qe::String& name) { m_IconTextureUnlocked = name; }
void cPreviewTableInfo::SetSkinColor1(int) {}
void cPreviewTableInfo::SetSkinColor2(int) {}
void cPreviewTableInfo::SetCRC(const Qe::String&) {}
void cPreviewTableInfo::SetIsGroup(bool group) { m_IsGroup = group; }

cPreviewTableInfoClass::cPreviewTableInfoClass() : tClassRTI<cPreviewTableInfo>("cPreviewTableInfo") {}
void cPreviewTableInfoClass::SerializeCustom(cObjectPtr, const Qe::ConfigNode&, cConfigSerializer*) {}
void cPreviewTableInfoClass::PostSerialize(cObjectPtr, cConfigSerializer*) {}

cTournamentInfo::~cTournamentInfo()
{
    delete m_From;
    delete m_To;
}
bool cTournamentInfo::IsOn() const { return false; }
