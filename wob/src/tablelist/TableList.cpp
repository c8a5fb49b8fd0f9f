#include "tablelist/TableList.h"

Qe::DynamicArray<TableInfo> fsTableInfo;
Qe::DynamicArray<TableInfo> tableInfo;
u32 tableInfoStamp = 0;
TableListRoots tableListRoots;

void initializeTableInfo() {}
void refreshFsTableInfo() {}
void readFsTableInfo() {}
void processDir(Qe::PureString) {}
TableInfo* addTable(Qe::PureString, Qe::FileSystem&) { return nullptr; }
void fill(TableInfo&, Qe::FileSystem&, Qe::PureString, Qe::PureString, Qe::PureString, Qe::PureString) {}
void eraseTableInfo(Qe::DynamicArray<TableInfo>& list) { list.destroy(); }
void parseTableCfg(Qe::InputStream&, TableInfo&, Qe::PureString) {}
void parseTableCfg(const char*, int, TableInfo&, Qe::PureString) {}
Qe::PlaneTexture* loadTexture(Qe::PureString, Qe::PureString, Qe::FileSystem&) { return nullptr; }

Qe::PureString NextToken(Qe::PureString& text, char separator)
{
    for (int i = 0; i < text.length(); ++i)
        if (text.data()[i] == separator) {
            const Qe::PureString token(text.data(), i);
            text = Qe::PureString(text.data() + i + 1, text.length() - i - 1);
            return token;
        }
    const Qe::PureString token = text;
    text = Qe::PureString();
    return token;
}

int findTableInfoByContextId(int contextId)
{
    for (int i = 0; i < tableInfo.count; ++i)
        if (tableInfo.items[i].contextId == contextId) return i;
    return -1;
}

void enumerateTables_process() {}
