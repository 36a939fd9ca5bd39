#pragma once
// Brindle's event file writer: events are queued by any thread and appended by one worker
// thread, so a report never waits for the disk.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace brindle {

// Longer category or event texts are cut (at a character boundary), so a line stays far below
// the file's limit.
inline constexpr std::size_t kMaxTextBytes = 512;
std::string ShortenedText(const std::string& text);
// One line of the event file: "<time stamp>\t<category>\t<event>\n", control characters and '%'
// of the texts written as %XX.
std::string EventLine(const std::string& timeStamp, const std::string& category, const std::string& event);
// The present time as "2027-01-03T09:38:46.123Z".
std::string UtcTimeStamp();

class EventRecorder {
public:
    // The process's recorder; the worker is stopped (after writing what is queued) when the
    // process ends.
    static EventRecorder& Instance();

    // A recorder that writes to `file`, rotating it to `file` + ".1" before it passes `limit`
    // bytes. The worker starts with the first Start or Post.
    EventRecorder(std::string file, std::size_t limit);
    ~EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    void Start();
    // Queues an event stamped with the present time; false for an empty text.
    bool Post(const std::string& category, const std::string& event);
    // Waits until the queue is written, at most `ms` milliseconds; true when nothing is pending.
    bool WaitIdle(int ms);

private:
    void StartLocked();
    void Run();
    void Append(const std::string& lines);

    const std::string m_file;
    const std::size_t m_limit;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::string> m_queue;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_worker;
};

}  // namespace brindle
