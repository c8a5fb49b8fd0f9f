#pragma once
// Fakes for the upload and stage-switch tests: a wall clock that moves only
// when told (installed for the life of a FakeClock), and graphics resources
// that write what happens to them into a journal and may move the clock.
#include "qe/Bitmap.h"
#include "qe/Time.h"
#include "qe/UploadRepository.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace FlowTest {

inline std::atomic<long long> fakeMicroseconds{0};

inline Qe::WallClockReading fakeWallClock()
{
    const long long now = fakeMicroseconds.load();
    return {now / 1000000, static_cast<s32>(now % 1000000)};
}

class FakeClock {
public:
    FakeClock()
    {
        fakeMicroseconds = 2'000'000'000'000'000LL;
        m_saved = Qe::setWallClockSource(&fakeWallClock);
    }
    ~FakeClock() { Qe::setWallClockSource(m_saved); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    static void advance(long long microseconds) { fakeMicroseconds += microseconds; }

private:
    Qe::WallClockSource m_saved;
};

// Thread-safe: stages write from the loader thread.
class Journal {
public:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class FakeResource : public Qe::GraphicsResource {
public:
    FakeResource(Journal& journal, std::string name, long long uploadMicroseconds = 0)
        : m_journal(journal), m_name(std::move(name)), m_cost(uploadMicroseconds)
    {
    }
    void upload(Qe::GraphicsContext& context, bool flag) override
    {
        std::string line = "up " + m_name + " " + contextName(context) + (flag ? "" : " noflag");
        if (watched) {
            // Whether this resource's bit for the context is already set.
            for (int i = 0; i < watched->resources.count; ++i)
                if (watched->resources[i] == this)
                    for (int j = 0; j < watched->contextCount; ++j)
                        if (watched->contexts[j] == &context)
                            line += (watched->uploadedMasks[i] >> j) & 1 ? " marked" : " unmarked";
        }
        m_journal.add(line);
        FakeClock::advance(m_cost);
    }
    void removeFrom(Qe::GraphicsContext& context) override
    {
        m_journal.add("off " + m_name + " " + contextName(context));
        FakeClock::advance(m_cost);
    }
    int sizeInMainMemory() const override { return 0; }

    static inline std::vector<Qe::GraphicsContext*> contextNames;
    static std::string contextName(Qe::GraphicsContext& context)
    {
        for (size_t i = 0; i < contextNames.size(); ++i)
            if (contextNames[i] == &context)
                return "c" + std::to_string(i);
        return "c?";
    }

    Qe::UploadRepository* watched = nullptr;

private:
    Journal& m_journal;
    std::string m_name;
    long long m_cost;
};

} // namespace FlowTest
