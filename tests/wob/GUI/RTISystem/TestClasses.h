/*
 * Declares a small class family that can be built from configuration text, with one abstract base
 * and three concrete classes for text, nested objects and plain values. Each class carries a
 * static record and returns it from GetClass, so the record of the real class is found through a
 * base pointer. Build parses a text and lets a serializer create the objects; the test then checks
 * their public members and calls DeleteAll.
 */
#pragma once
// Small described classes the record, builder and script tests share.
#include "GUI/RTISystem/ClassRTI.h"
#include "GUI/RTISystem/ConfigSerializer.h"

#include <string>
#include <vector>

namespace RTITest {

// A record that hands unclaimed keys to the object, as GUI records do.
template <class T>
class tRecordingClassRTI : public tClassRTI<T> {
public:
    using tClassRTI<T>::tClassRTI;
    // Keys are added in the order they arrive and duplicates are kept, so tests can check the
    // exact sequence. The name is copied with its length and need not end in a zero.
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer*) override
    {
        static_cast<T*>(object.m_Object)->m_Custom.push_back(std::string(node.name.data(), node.name.length()));
    }
};

class cTestBase {
public:
    static tAbstractClassRTI<cTestBase> s_ClassRTI;
    virtual ~cTestBase() = default;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }

    int m_Size = 0;
    std::vector<std::string> m_Custom;
};

class cTestText : public cTestBase {
public:
    static tRecordingClassRTI<cTestText> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    Qe::String m_Text;
};

class cTestPanel : public cTestBase {
public:
    static tRecordingClassRTI<cTestPanel> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    // These pointers do not own their targets: an object may be linked from several panels, and
    // deletion goes through the serializer's registry.
    cTestText* m_Label = nullptr;
    cTestPanel* m_Inner = nullptr;
    cTestBase* m_Link = nullptr;
    Qe::DynamicArray<cTestBase*> m_Items;
};

// Every scalar kind, arrays of numbers and names, and script functions.
class cTestThing : public cTestBase {
public:
    static tRecordingClassRTI<cTestThing> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Play(const Qe::PureString& name, int count, float speed, bool loud)
    {
        // An empty name may come with a null pointer, which std::string does not accept, so an
        // empty literal takes its place.
        m_Played = std::string(name.data() ? name.data() : "", name.length());
        m_Size = count;
        m_Width = speed;
        m_Visible = loud;
        ++m_Calls;
    }
    int Add(int a, int b) { return a + b; }
    bool IsWide() const { return m_Width > 10.0f; }
    void SetWidth(float width) { m_Width = width; }
    float GetWidth() const { return m_Width; }
    void Poke() { ++m_Calls; }

    bool m_Visible = false;
    signed char m_Small = 0;
    unsigned char m_Byte = 0;
    short m_Short = 0;
    unsigned int m_Unsigned = 0;
    long long m_Big = 0;
    unsigned long long m_BigUnsigned = 0;
    float m_Width = 0;
    Qe::String m_Name;
    Qe::DynamicArray<int> m_Numbers;
    Qe::DynamicArray<Qe::String> m_Names;
    cTestBase* m_Partner = nullptr;
    std::string m_Played;
    int m_Calls = 0;
};

// Builds from text with a fresh serializer; the objects belong to the caller.
inline bool Build(cConfigSerializer& serializer, const char* text)
{
    // One static tree serves all calls. It is emptied before each load, so the nodes of a build
    // last until the next Build.
    static Qe::Config config;
    config.destroy();
    Qe::TextFileMessages messages;
    // False means that the text itself did not parse. Objects that could not be built still give
    // true and show in the serializer's error count.
    if (!config.load(text, messages)) return false;
    serializer.Create(config);
    return true;
}

void DeleteAll(cConfigSerializer& serializer);

} // namespace RTITest
