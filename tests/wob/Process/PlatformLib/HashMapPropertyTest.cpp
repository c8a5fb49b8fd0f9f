// The map property: both configuration forms, the data-buffer form and
// counts that promise more than the bytes hold.
#include "Process/PlatformLib/HashMapProperty.h"
#include "support/FatalTrap.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;

namespace {

using TextMap = HashMap<Qe::String, Qe::String>;
using MapProperty = HashMapProperty<StringProperty, StringProperty>;

std::string Text(const Qe::String* s) { return s ? std::string(s->data(), static_cast<size_t>(s->length())) : "<none>"; }

// Parses the text as a configuration file and hands its "Map" node to the property through the
// base interface, as a caller that does not know the map's type would.
bool Load(const MapProperty& property, const std::string& text, TextMap& map) {
    ConfigFile file;
    ReadBuffer reader(DataBuffer::Copy(text.data(), static_cast<int>(text.size())));
    file.Parse(reader, false);
    const PropertyBase& base = property;
    return base.LoadFromConfig(file.GetRoot().FindChild("Map"), &map);
}

} // namespace

TEST(HashMapProperty, LoadsPlainPairsAndItemStructures) {
    MapProperty property("Map");
    TextMap map;
    // Already present before the load and gone after it: loading replaces the contents and does
    // not merge.
    map[Qe::String("stale")] = Qe::String("gone");
    ASSERT_TRUE(Load(property,
                     "Map = [\n\ta = \"1\"\n\tItem = {\n\t\tKey = \"b\"\n\t\tValue = \"2\"\n\t}\n"
                     "\tAny = {\n\t\tk = \"c\"\n\t\tv = \"3\"\n\t}\n]\n",
                     map));
    // One plain pair and two structures. The third uses the names Any, k and v, so a structure is
    // accepted without being called Item, Key and Value.
    EXPECT_EQ(map.GetSize(), 3u);
    EXPECT_EQ(Text(map.Find(Qe::String("a"))), "1");
    EXPECT_EQ(Text(map.Find(Qe::String("b"))), "2");
    EXPECT_EQ(Text(map.Find(Qe::String("c"))), "3");
    EXPECT_EQ(map.Find(Qe::String("stale")), nullptr);
    // A structure without its value stops the load.
    EXPECT_FALSE(Load(property, "Map = [\n\tItem = {\n\t\tKey = \"b\"\n\t}\n]\n", map));
    // A map cannot be read from a single value, and its text form is a fixed name, whatever it
    // holds.
    EXPECT_FATAL(property.ParseValue("x", map));
    const Qe::String name = property.ToString(map);
    EXPECT_EQ(Text(&name), "HashMap");
}

TEST(HashMapProperty, WritesPairsThatLoadBackAndRoundTripsBytes) {
    MapProperty property("Map");
    TextMap map;
    map[Qe::String("SQ_send_size_b")] = Qe::String("2048");
    // The colon in the key has to survive the trip through the configuration text.
    map[Qe::String("Name:3")] = Qe::String("three");
    const PropertyBase& base = property;
    ConfigFile file;
    ASSERT_TRUE(base.SaveToConfig(file, "Map", &map));
    RCOReference<WriteBuffer> out = file.GetOutput();
    TextMap back;
    ASSERT_TRUE(Load(property, std::string(out->GetData(), static_cast<size_t>(out->GetLength())), back));
    EXPECT_EQ(Text(back.Find(Qe::String("Name:3"))), "three");
    EXPECT_EQ(Text(back.Find(Qe::String("SQ_send_size_b"))), "2048");

    RCOReference<WriteBuffer> bytes(new WriteBuffer(0));
    // Four bytes of count, then each text with one closing zero: 14 + 4 + 2 = 20 for the first
    // pair, 6 + 5 + 2 = 13 for the second, 37 in all.
    EXPECT_EQ(base.GetSize(&map), 4 + (14 + 4 + 2) + (6 + 5 + 2));
    base.Write(bytes, &map);
    // Size and written bytes must agree, since a buffer may be laid out from the size alone.
    EXPECT_EQ(bytes->GetPosition(), base.GetSize(&map));
    ReadBuffer reader(bytes);
    TextMap read;
    base.Read(reader, &read);
    EXPECT_EQ(read.GetSize(), 2u);
    EXPECT_EQ(Text(read.Find(Qe::String("Name:3"))), "three");
    // A count of four billion over three bytes reads what is there.
    const std::string lying = std::string("\xFF\xFF\xFF\xFF", 4) + std::string("k\0v", 3);
    ReadBuffer short_(DataBuffer::Copy(lying.data(), static_cast<int>(lying.size())));
    // The final "v" has no closing zero and is still read. The map held two pairs before, so a
    // size of 1 also shows that reading starts from an empty map.
    base.Read(short_, &read);
    EXPECT_EQ(read.GetSize(), 1u);
    EXPECT_EQ(Text(read.Find(Qe::String("k"))), "v");
}

} }  // namespace QE_TEST_FILE_SCOPE
