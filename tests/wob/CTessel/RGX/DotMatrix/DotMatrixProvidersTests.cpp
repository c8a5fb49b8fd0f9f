// The dot-matrix providers' definition and signature texts, which enter the
// hash that guards saved logic states: letter for letter.
#include "CTessel/RGX/DotMatrix/DotMatrixLists.h"
#include "CTessel/RGX/DotMatrix/DotMatrixProviders.h"
#include "CTessel/RGX/DotMatrix/DMRoutingNodes.h"
#include "CTessel/RGX/DotMatrix/EventEmiter.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/DotMatrix/TSDynObjectPVP.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Takes the length from the view, so the text needs no terminator.
std::string str(const TSStr& s) { return std::string(s.view().data(), size_t(s.view().length())); }

TEST(DotMatrixProviders, DefinitionAndSignatureTexts) {
    struct Case {
        std::unique_ptr<TSPropertyValueProviderBase> provider;
        const char* definition;
        const char* signature;
    };
    // Held by base pointer so that providers of different value types fit in one table and are
    // asked through the common interface. The border list is the row to note: its definition lists
    // words, but its signature is "int", because its value is the index of the word.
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
        // The definition is printed on failure because it tells which row went wrong.
        EXPECT_EQ(str(c.provider->GetSignature()), c.signature) << c.definition;
    }
}

TEST(DotMatrixProviders, ObjectsOfTheNamedTypeAreAccepted) {
    TSEngine engine;
    engine.AddObject("Event", "ev", "ev", false);
    engine.AddObject("MessageBase", "msg", "msg", false);
    TSObjectPVPEvent events;
    // The id is looked up in the engine, which holds both objects. "msg" is therefore refused
    // below for its type and not because it cannot be found.
    TSTarget* found = events.ParseValue(&engine, "ev");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(str(events.ToString(&engine, static_cast<Event*>(found))), "ev");
    EXPECT_EQ(events.ParseValue(&engine, "msg"), nullptr);  // not an Event
    EXPECT_EQ(str(events.ToString(&engine, static_cast<Event*>(nullptr))), "None");
}

// A saved run-time object this engine cannot have written refuses the state
// it is in: a back reference to no object of the pass, a type that is not
// registered or not the one expected, an id cut short. No object is saved.
TEST(DotMatrixProviders, ASavedRunTimeObjectOfNoKnownKindRefusesTheState) {
    TSEngine engine;
    // Builds a record that is well formed except for the type it names, so a refusal can only come
    // from that name. The name goes in behind a one-byte length and must stay under 256
    // characters.
    auto object = [](const char* type) {
        std::vector<u8> bytes = {0x01, 1, 0, 0, 0, u8(std::strlen(type))};
        bytes.insert(bytes.end(), type, type + std::strlen(type));
        bytes.insert(bytes.end(), {1, 'm'});
        return bytes;
    };
    // All five rows yield no object, so the null result alone cannot tell them apart. "none" is a
    // valid way to save an empty reference and must pass, while the other four must mark the whole
    // input as refused. "Event" is a registered type, so its row gets as far as the comparison
    // with the expected "MsgBase".
    const struct {
        const char* what;
        std::vector<u8> bytes;
        bool refused;
    } cases[] = {
        {"none", {0xFF}, false},
        {"a back reference to no object", {0x00, 7, 0, 0, 0}, true},
        {"an id cut short", {0x01, 1, 0}, true},
        {"a type not registered", object("NoSuchType"), true},
        {"a type not expected", object("Event"), true},
    };
    for (const auto& c : cases) {
        // A new table for each row, so no object from an earlier row can answer a back reference.
        TSDynObjectDetail::PassTable table;
        // The rows are const, so the handler is given a copy it may write to.
        std::vector<u8> bytes = c.bytes;
        DataBufferIOHandler in(bytes.data(), int(bytes.size()));
        QeTest::LogCapture log(Qe::ERROR);
        EXPECT_EQ(TSDynObjectDetail::load(table, &engine, in, 0xFFFFFFFFu, "MsgBase"), nullptr) << c.what;
        // This is the check that matters to whoever loads a state: a null object may be
        // legitimate, and only the refusal says that the rest must not be used.
        EXPECT_EQ(in.HasRefused(), c.refused) << c.what;
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
