#pragma once
// The bitmap repository: every texture the engine knows, in one table
// addressed by index. Entry 0 is the missing texture (made at start-up);
// names are added while models and materials are read, and a loading pass
// later loads every named entry that has no texture yet. Each graphics
// context owns a BitmapManager, a table parallel to the repository that the
// repository keeps the same size.
#include "qe/Array.h"
#include "qe/String.h"
#include "qe/Thread.h"
#include "qe/Types.h"

namespace Qe {

class GraphicsContext;
class LoadEvents;
class PlaneTexture;
class Texture;
class VMemoryAllocator_Raw;

class BitmapManager {
public:
    // What one context knows of one texture.
    struct Node {
        s32 useCount = 0;   // uploads outstanding on this context
        u32 name = 0;       // GL texture name, 0 when none
    };

    // Registers with the repository and takes its entry count.
    explicit BitmapManager(GraphicsContext& context);
    ~BitmapManager();
    BitmapManager(const BitmapManager&) = delete;
    BitmapManager& operator=(const BitmapManager&) = delete;

    // Appends zero nodes or cuts the count.
    void setNBitmaps(int count);
    void allBitmapsDeleted();

    GraphicsContext* context;
    DynamicArray<Node> nodes;
    BitmapManager* previous = nullptr;
    BitmapManager* next = nullptr;
};

class BitmapRepository {
public:
    struct Entry {
        String name;
        Texture* texture = nullptr;     // holds one reference
    };

    BitmapRepository() = default;
    BitmapRepository(const BitmapRepository&) = delete;
    BitmapRepository& operator=(const BitmapRepository&) = delete;

    // Entry 0, the missing texture: "MissingTexture", 16 x 16 RGBA8888, one
    // level, no texels.
    void initialize();
    // Tells the managers, releases every entry (the last reference deletes
    // the texture) and the search paths.
    void shutdown();

    // The first dynamic entry matching the name, else a new named entry (the
    // first free one, or appended: then the managers grow when asked).
    int addTexture(PureString const& name, bool updateManagers);
    // A texture known by full path and bare name, looked up along the search
    // paths when the path does not exist.
    int addTexture(PureString const& path, PureString const& name, bool updateManagers);
    // A bare name along the search paths; a name no search path holds is a
    // fatal error.
    int addTexture_searchPath(PureString const& name, bool updateManagers);
    int findTexture(PureString const& name);
    // Stores an existing texture in the first free entry and takes a
    // reference; the entry has no name of its own.
    int add(Texture& texture, bool updateManagers);
    // Frees the texture's entry and drops its reference.
    void remove(Texture& texture);

    int nTextures();
    bool hasTexture(int index);
    Texture* texture(int index);
    int sizeInMainMemory();

    // Loads every named entry without a texture, sorted by directory,
    // extension and base name. A file that fails to load: with
    // useMissingTexture the entry shows the missing texture and the result
    // is false; without, the entry stays named and unloaded. Cancelled
    // (events' flag): the remaining entries get empty textures, result true.
    bool loadTextures_(LoadEvents* events, bool useMissingTexture);
    // Frees every dynamic entry whose texture only the table holds.
    void cleanup();

    void registerBitmapManager(BitmapManager& manager);
    void unregisterBitmapManager(BitmapManager& manager);
    void updateBitmapManagers();

    // The table the effect materials' specular sampler reads; null by
    // default. The repository takes a reference.
    void setSpecularTableTexture(Texture* texture);
    Texture* specularTableTexture() const { return m_specularTable; }

    PlaneTexture* missingTexture = nullptr;
    s32 staticCount = 0;
    Mutex mutex;
    VMemoryAllocator_Raw* objectAllocator = nullptr;
    VMemoryAllocator_Raw* pixelAllocator = nullptr;
    DynamicArray<Entry> entries;
    DynamicArray<String> searchPaths;
    BitmapManager* managersHead = nullptr;
    BitmapManager* managersTail = nullptr;

private:
    bool matches_(int index, PureString const& name) const;
    int findDynamic_(PureString const& name) const;
    int newEntry_(bool updateManagers);
    void setTexture_(int index, Texture* texture);
    void resizeManagers_();
    int searchPathEntry_(PureString const& name, bool updateManagers, bool& found);

    Texture* m_specularTable = nullptr;
};

extern BitmapRepository bitmapRepository;

} // namespace Qe
