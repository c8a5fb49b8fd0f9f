#pragma once
// A lazily created global service. The first Get for each type is made on the
// main thread before any worker can ask, so Get takes no lock. The instance
// is never destroyed by the singleton itself; Delete is for the few services
// that tear themselves down at exit.
namespace PlatformLib {

template <class T>
class Singleton {
public:
    static T* Get() {
        T*& instance = Instance();
        if (!instance) instance = new T();
        return instance;
    }
    static bool Exists() { return Instance() != nullptr; }
    // Hands the instance over without deleting it (a counted service ends
    // when its last reference goes); the next Get creates a new one.
    static T* Release() {
        T*& instance = Instance();
        T* old = instance;
        instance = nullptr;
        return old;
    }
    // Deletes the instance; the next Get creates a new one.
    static void Delete() {
        T*& instance = Instance();
        T* old = instance;
        instance = nullptr;
        delete old;
    }

private:
    static T*& Instance() {
        static T* instance = nullptr;
        return instance;
    }
};

} // namespace PlatformLib
