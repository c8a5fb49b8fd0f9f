// The dot-matrix providers' definition and signature texts, which enter the
// hash that guards saved logic states: letter for letter.
#include "CTessel/RGX/DotMatrix/DotMatrixLists.h"
#include "CTessel/RGX/DotMatrix/DotMatrixProviders.h"
#include "CTessel/RGX/DotMatrix/DMRoutingNodes.h"
#include "CTessel/RGX/DotMatrix/EventEmiter.h"

#include "CTessel/Common/TSEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

std::string str(const TSStr& s) { return std::string(s.view().data(), size_t(s.view().length())); }

TEST(DotMatrixProviders, DefinitionAndSignatureTexts) {
    struct Case {
        std::unique_ptr<TSPropertyValueProviderBase> provider;
        const char* definition;
        const char* signature;
    };
    Case cases[] = {
        {std::make_unique<TSObjectPVPDotmatrixAnimation>(), "ObjectSelector(DotmatrixAnimation,True)",
         "DotmatrixAnimation"},
        {std::make_unique<TSObjectPVPEvent>(), "ObjectSelector(Event,True)", "Event"},
        {std::make_unique<TSObjectPVPEventEmiter>(), "ObjectSelector(EventEmiter,True)", "EventEmiter"},
        {std::make_unique<TSObjectPVPMessageBase>(), "ObjectSelector(MessageBase,True)", "MessageBase"},
        {std::make_unique<TSObjectPVPDotmatrixMessageClip>(), "ObjectSelector(DotmatrixMessageClip,True)",
         "DotmatrixMessageClip"},
        {std::make_unique<TSObjectPVPReportBoxDMI_AND_Data_Ref>(), "ObjectSelector(ReportBoxDMI_AND_Data_Ref,True)",
         "ReportBoxDMI_AND_Data_Ref"},
        {std::make_unique<TSDotmatrixAnimationPVP>(), "DotmatrixAnimationSelector()", "TSStr"},
        {std::make_unique<TSDotmatrixAnimationListPVP>(), "DotmatrixAnimation[]", "[DotmatrixAnimation]"},
        {std::make_unique<TSEventListPVP>(), "Event[]", "[Event]"},
        {std::make_unique<TSAnimSoundsPlayedPVP>(), "Map<DotmatrixAnimation,bool>", "DotmatrixAnimation->bool"},
        {std::make_unique<TSBorderListPVP>(), "StringListProvider([\"Black\", \"Half\", \"Full\", \"Transparent\"])",
         "int"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(c.provider->GetDefinition(0)), c.definition);
        EXPECT_EQ(str(c.provider->GetSignature()), c.signature) << c.definition;
    }
}

TEST(DotMatrixProviders, ObjectsOfTheNamedTypeAreAccepted) {
    TSEngine engine;
    engine.AddObject("Event", "ev", "ev", false);
    engine.AddObject("MessageBase", "msg", "msg", false);
    TSObjectPVPEvent events;
    TSTarget* found = events.ParseValue(&engine, "ev");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(str(events.ToString(&engine, static_cast<Event*>(found))), "ev");
    EXPECT_EQ(events.ParseValue(&engine, "msg"), nullptr);  // not an Event
    EXPECT_EQ(str(events.ToString(&engine, static_cast<Event*>(nullptr))), "None");
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
