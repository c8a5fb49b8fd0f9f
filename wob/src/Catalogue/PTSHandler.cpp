#include "Catalogue/PTSHandler.h"

#include "Catalogue/TableInfoHolder.h"

PTSHandler::UpdateProcessFactory PTSHandler::s_CreateUpdateProcess = nullptr;
double (*PTSHandler::s_Uptime)() = nullptr;
bool (*PTSHandler::s_IsFlowChanging)() = nullptr;

void PTSHandler::Init() {}
void PTSHandler::CreateDefault() {}
void PTSHandler::TryLoadCached() {}
bool PTSHandler::LoadFromFile(Qe::PureString, bool) { return false; }
void PTSHandler::CreateFromBuffer(const void*, int) {}
bool PTSHandler::CreateFromFS(Qe::FileSystem&, Qe::PureString, bool) { return false; }
void PTSHandler::CreateData(Qe::FileSystem&, Qe::PureString) {}
void PTSHandler::LoadConfigEntries(Qe::FileSystem&, Qe::PureString) {}
void PTSHandler::Update(float) {}

cTournamentInfo* PTSHandler::GetTournamentOfTable(int) const { return nullptr; }
