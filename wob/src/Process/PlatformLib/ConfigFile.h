#pragma once
// The platform library's own text format for cached and downloaded
// configuration: named values, arrays ([ ]) and structures ({ }), values in
// double quotes, '#' comments. ConfigFile reads a text into a flat array of
// nodes forming a tree (every name and value a view into the text, which the
// file keeps alive) and writes the format line by line into a buffer.
//
//   name = "value"
//   list = [ "a" "b" ]
//   block = {
//   	k = "1"
//   	k = "2"        # repeated names form an array named k
//   }
#include "Process/PlatformLib/DataBuffer.h"
#include "qe/Array.h"
#include "qe/FileSystem.h"
#include "qe/String.h"

namespace PlatformLib {

enum eConfigNodeType : s32 { ConfigNode_Value = 0, ConfigNode_Array = 1, ConfigNode_Struct = 2 };

constexpr u16 kConfigNoNode = 0xFFFF;
// Node indices are 16 bits and 0xFFFF means none.
constexpr int kConfigMaxNodes = 0xFFFF;

struct ConfigNode {
    s32 type = ConfigNode_Value;
    u16 parent = kConfigNoNode;
    u16 firstChild = kConfigNoNode;
    u16 nextSibling = kConfigNoNode;
    Qe::PureString name;
    Qe::PureString value; // empty for containers; a null view for NULL
};

class ConfigFile;

// A node of a parsed file; (null, 0xFFFF) is the invalid position.
struct ConfigPosition {
    ConfigFile* file = nullptr;
    u16 index = kConfigNoNode;

    bool IsValid() const { return file && index != kConfigNoNode; }
    const ConfigNode* GetNode() const;
    Qe::PureString GetName() const;
    Qe::PureString GetValue() const;
    s32 GetType() const;
    ConfigPosition GetFirstChild() const;
    ConfigPosition GetNextSibling() const;
    ConfigPosition GetParent() const;
    // The first child with that name, or the invalid position.
    ConfigPosition FindChild(Qe::PureString name) const;
};

class ConfigFile {
public:
    ConfigFile() = default;
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // Reads and parses a file through the engine file system; a file that
    // starts with an embedded package is replaced by its first member.
    // False (tree unchanged) when the file cannot be opened or read whole,
    // or when it holds more nodes than the format can number.
    bool LoadFromFile(Qe::PureString path, bool spacesInTokens);
    // Parses from the reader's position to the end of its window. False,
    // with an empty tree, when the text holds more than 65535 nodes.
    bool Parse(ReadBuffer& text, bool spacesInTokens);

    ConfigPosition GetRoot();
    int GetNodeCount() const { return m_Nodes.count; }
    const ConfigNode& GetNode(int index) const { return m_Nodes.items[index]; }
    int GetTokenCount() const { return m_Tokens.count; }
    Qe::PureString GetToken(int index) const { return m_Tokens.items[index]; }

    // Writer. The output buffer is created on first use.
    RCOReference<WriteBuffer> GetOutput();
    void SetOutput(RCOReference<WriteBuffer> output) { m_Output = output; }
    void StartLine();
    // The format has no escapes: a value holding a double quote or a line
    // feed (or being a lone bracket or '='), or a name that would not read
    // back as one token, is logged and skipped (false), so outside texts
    // cannot inject keys. A refused container is skipped with its contents.
    bool AddValue(Qe::PureString name, Qe::PureString value);
    bool AddArray(Qe::PureString name);
    void EndArray();
    bool AddStruct(Qe::PureString name);
    void EndStruct();

    static Qe::FileSystemEntryInformation FileInfo(Qe::PureString path);

private:
    void Tokenize(bool spacesInTokens);
    void EndToken(int end);
    bool BuildTree();
    // Appends a node to the current container; kConfigNoNode when full.
    u16 AddNode(s32 type, u16 container, u16& previous, Qe::PureString name, Qe::PureString value);
    // Indents and writes "name = " (nothing for an unnamed entry).
    RCOReference<WriteBuffer> StartEntry(Qe::PureString name);
    bool OpenContainer(Qe::PureString name, const char* opening);
    void CloseContainer(const char* closing);

    RCOReference<WriteBuffer> m_Output;
    ReadBuffer m_Source;
    s32 m_Depth = 0;
    s32 m_SkipDepth = 0; // inside a refused container
    Qe::DynamicArray<ConfigNode> m_Nodes;
    Qe::DynamicArray<Qe::PureString> m_Tokens;
    s32 m_TokenStart = 0;
};

} // namespace PlatformLib
