// A table's description ("meta/table.cfg" of a downloaded table): read into
// a fresh record, which is then copied the way the table list publishes it.
#include "FuzzTarget.h"

#include "tablelist/TableList.h"

#include <fstream>
#include <iterator>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return;
    TableInfo info;
    parseTableCfg(reinterpret_cast<const char*>(data), static_cast<int>(size), info, "fuzz/table.cfg");
    if (info.highScoreCount > TableInfo::kMaxHighScores || info.plungerCount > TableInfo::kMaxPlungers)
        QeFuzz::fault("more default high scores or plunger lines than the record holds");
    for (int i = 0; i < info.highScoreCount; ++i)
        if (info.highScores[i].initialsLength > 4)
            QeFuzz::fault("initials longer than their field");
    TableInfo copy;
    copy = info;
    if (copy.contextId != info.contextId || copy.hideForMirror.count != info.hideForMirror.count)
        QeFuzz::fault("a copy that differs from its source");
}

const char* const kEveryKey =
    "name=Big Top\n"
    "shortName=BT\n"
    "packName=Circus\n"
    "description_eng=Under the big top\n"
    "description_ita=Sotto il tendone\n"
    "contextId=0x2A\n"
    "PITid=017\n"
    "groupId= 7\n"
    "guiIndex=3\n"
    "guiCategory=2\n"
    "leaderboardId_allTime=4711\n"
    "leaderboardId_weekly=1\n"
    "leaderboardId_multi=2\n"
    "leaderboardId_bestOneMin=3\n"
    "leaderboardId_speed=4\n"
    "hideForMirror=Glass\n"
    "systemachievement00=100\n"
    "systemachievement14=114\n"
    "achievementNFriends03=5\n"
    "appVersion=3\n"
    "version=9\n"
    "tesselVersion=2\n"
    "gfxVersion=5\n"
    "baseTable=1\n"
    "skinOfTable=12\n"
    "skinColor1=0x336699\n"
    "skinColor2=0xFF8000\n"
    "highScore=XYZ:2750000\n"
    "highScore=\xC3\x89VE:900\n"
    "plunger=Launcher:0.2:0.8:0.1:0.1\n";

void seeds(QeFuzz::Seeds& out) {
    const std::string every(kEveryKey);
    out.add("every_key.cfg", every);
    std::string crlf = "\xEF\xBB\xBF";
    for (char c : every) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    out.add("bom_crlf.cfg", crlf);
    // The shipped demo's description.
    std::ifstream demo(std::string(QE_FUZZ_DATA_DIR) + "/tables/demo/meta/table.cfg", std::ios::binary);
    const std::string shipped((std::istreambuf_iterator<char>(demo)), std::istreambuf_iterator<char>());
    if (!shipped.empty()) out.add("demo_table.cfg", shipped);
    out.add("limits.cfg",
            "systemachievement15=1\nsystemachievement9\nhighScore=ABCDE:1\nhighScore=AB\n"
            "plunger=P:1:2\ncontextId=7 \nname=\xF0\x9F\x98\x80\n");
}

} // namespace

QE_FUZZ_TARGET(table_cfg, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
