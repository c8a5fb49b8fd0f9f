// The one script VM from two threads at once, as the stage switcher's loader
// thread builds a menu (a script file defining functions, snippets compiled,
// object references made) while the main thread runs the shown menus'
// snippets and lets references go: every run sees its own object, every
// failure its own message, and the counts come out right.
#include "Script/ScriptVM.h"

#include "GUI/RTISystem/ClassRTI.h"
#include "GUI/RTISystem/RTIProperty.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

class cThreadCounter {
public:
    static tClassRTI<cThreadCounter> s_ClassRTI;
    cClassRTIBase* GetClass() const { return &s_ClassRTI; }

    void Bump() { ++m_Bumps; }

    int m_Bumps = 0;
    int m_Value = 0;
};

tClassRTI<cThreadCounter> cThreadCounter::s_ClassRTI("cThreadCounter", [](tChildRTIClass& rti) {
    rti.AddProperty(MakeRTIFunction<&cThreadCounter::Bump>("Bump"));
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("Value", RTI_OFFSET(cThreadCounter, m_Value)));
});

std::string LastError()
{
    const Qe::PureString error = gSQVM.GetLastError();
    return std::string(error.data() ? error.data() : "", static_cast<size_t>(error.length()));
}

TEST(ScriptVMThreadTest, LoaderAndMainThreadShareTheVM)
{
    cClassRTIRegistry::GetInstance().Initialize();
    constexpr int kRounds = 150;

    // The main thread's menu: a snippet compiled once, run every frame.
    cThreadCounter shown;
    const cSQRef shownSelf = gSQVM.CreateObjectRef(cObjectPtr(&shown, &cThreadCounter::s_ClassRTI));
    cSQScript refresh;
    ASSERT_TRUE(refresh.Create("this:Bump()")) << LastError();
    cSQScript failing;
    ASSERT_TRUE(failing.Create("error('main thread fails')")) << LastError();

    int built = 0, loaderErrors = 0;
    std::thread loader([&] {
        for (int i = 0; i < kRounds; ++i) {
            cThreadCounter option;
            const cSQRef self = gSQVM.CreateObjectRef(cObjectPtr(&option, &cThreadCounter::s_ClassRTI));
            cSQScript file;
            if (!file.Create("function Loaded(o, n) o.Value = n * 2 end", "menu.lua") || !file.Run(self)) continue;
            const std::string call = "Loaded(this, " + std::to_string(i) + ")";
            cSQScript snippet;
            if (!snippet.Create(call.c_str()) || !snippet.Run(self)) continue;
            built += option.m_Value == 2 * i;
            cSQScript broken;
            loaderErrors += !broken.Create("local x = ", "loader.lua") &&
                            LastError().find("loader.lua") != std::string::npos;
        }
    });
    int mainErrors = 0;
    for (int i = 0; i < kRounds; ++i) {
        const cSQRef copy = shownSelf;  // counted on this thread, released below
        refresh.Run(copy);
        mainErrors += !failing.Run(copy) && LastError().find("main thread fails") != std::string::npos;
    }
    loader.join();

    EXPECT_EQ(built, kRounds);
    EXPECT_EQ(loaderErrors, kRounds) << "each thread reads its own failure";
    EXPECT_EQ(mainErrors, kRounds);
    EXPECT_EQ(shown.m_Bumps, kRounds);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
