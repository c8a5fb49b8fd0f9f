// Book pages: the input is a string table (".lst" text, as patch data may
// replace it) whose first key, up to its first '_', is the book's prefix.
// The book's contents are found in both reading directions, and every page
// is activated, made current and deactivated on a book screen that has no
// movie, so nothing is drawn; the page texts (the about book's id line
// among them) are composed. The search must end within 256 chapters and no
// key, text or path may run past its buffer.
#include "FuzzTarget.h"

#include "wob/WOB_GUI/rig/BookMovies.h"
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "WOB_GUI/Screens/PSP2/BookScreen.h"
#include "shell/StringTable.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void run(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return;
    MenuRig::Rig rig;
    rig.SetStrings(std::string(reinterpret_cast<const char*>(data), size));
    const StringTable& table = StringTable::sInstance;
    Qe::PureString prefix;
    if (table.getCount() > 0) {
        const Qe::PureString first = table.getKey(0);
        int n = 0;
        while (n < first.length() && first.data()[n] != '_') ++n;
        prefix = Qe::PureString(first.data(), n);
    }
    for (const char* language : {"eng", "ara"}) {
        rig.SetLanguage(language);
        cBookScreen book;
        book.SetInfo(Qe::PureString("pics/"), prefix, &table, prefix, 1, 2);
        const BookInfo& info = book.GetInfo();
        int chapters = 0;
        for (int i = 0; i < info.GetPageNum(); ++i)
            if (i == 0 || !(info.m_Pages[i].chapterKey.Get() == info.m_Pages[i - 1].chapterKey.Get())) ++chapters;
        if (chapters > BookInfo::MaxChapters) std::abort();
        for (int page = -1; page <= info.GetPageNum(); ++page) {
            book.ActivatePage(page);
            book.SetActivePage(page);
            Qe::Ucs2 text;
            book.ComposePageText(page, text);
            book.DeactivatePage(page);
        }
        book.OnScrollFinished();
    }
}

void seeds(QeFuzz::Seeds& out)
{
    out.add("three_pages.lst", std::string(MenuRig::BookStrings()));
    out.add("about.lst", std::string("ABOUT_01_HEAD=About\nABOUT_01_1=First\nABOUT_01_2=Last\n"
                                     "USER_ID=Version %n, id %n%n%n\nNOT_AVAILABLE=none\n"));
    std::string all;
    for (int n = 1; n <= 260; ++n) {
        const std::string number = n < 10 ? "0" + std::to_string(n) : std::to_string(n);
        all += "Q_" + number + "_HEAD=h\nQ_" + number + "_1=p\n";
    }
    out.add("every_chapter.lst", all);
    out.add("long_prefix.lst", std::string(250, 'P') + "_01_HEAD=h\n");
    // The game's own help book: the "HELP_" lines of the shipped strings.
    std::ifstream in(std::string(QE_FUZZ_DATA_DIR) + "/game_cfg/strings_eng.lst", std::ios::binary);
    std::string help;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("HELP_", 0) == 0) help += line + "\n";
    if (!help.empty()) out.add("shipped_help.lst", help);
}

} // namespace

QE_FUZZ_TARGET(book_pages, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
