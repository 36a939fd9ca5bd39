/*
 * Turns events into escaped, tab-separated lines and appends them to a size-limited file from a
 * worker thread. Post formats a line and queues it under m_lock; Run takes the whole queue as one
 * batch and hands it to Append with the lock released, so posting threads don't wait for the disk.
 * The queue, m_writing and m_stop are shared under that lock: m_wake tells the worker of work or
 * stopping, m_idle tells WaitIdle that nothing is left. Destruction lets the worker drain the
 * queue before joining it.
 */
#include "event_recorder.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "brindle.h"
#include "platform/system/folders.h"

namespace brindle {

namespace {

void AppendEscaped(std::string& out, const std::string& text) {
    for (const unsigned char c : text) {
        // Tabs and newlines separate fields and events, so they can't appear raw; escaping '%' too
        // keeps a literal "%09" distinct from an escaped tab. Bytes from 0x80 up pass unchanged,
        // which leaves UTF-8 intact.
        if (c < 0x20 || c == 0x7F || c == '%') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        } else {
            out += char(c);
        }
    }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace

std::string ShortenedText(const std::string& text) {
    if (text.size() <= kMaxTextBytes) return text;
    // If a three-byte character fills bytes 511 to 513, text[512] is a continuation byte, so cut
    // steps back to 511 and the whole character is dropped.
    std::size_t cut = kMaxTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return text.substr(0, cut);
}

std::string EventLine(const std::string& timeStamp, const std::string& category, const std::string& event) {
    std::string line = timeStamp;
    line += '\t';
    AppendEscaped(line, category);
    line += '\t';
    AppendEscaped(line, event);
    line += '\n';
    return line;
}

std::string UtcTimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int millis =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

EventRecorder& EventRecorder::Instance() {
    static EventRecorder recorder(QFile::encodeName(platform::DataFolder() + "usage_events.log").toStdString(),
                                  BRINDLE_EVENT_LOG_LIMIT);
    return recorder;
}

EventRecorder::EventRecorder(std::string file, std::size_t limit) : m_file(std::move(file)), m_limit(limit) {}

EventRecorder::~EventRecorder() {
    {
        // Setting the flag under the lock keeps the worker from missing the wake-up between
        // testing its condition and going to sleep. The lock is released before join, since Run
        // needs it to finish.
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

void EventRecorder::Start() {
    std::lock_guard lock(m_lock);
    StartLocked();
}

void EventRecorder::StartLocked() {
    // Caller holds m_lock. A joinable m_worker doubles as the "already started" mark.
    if (m_worker.joinable() || m_stop) return;
    m_worker = std::thread([this] { Run(); });
}

bool EventRecorder::Post(const std::string& category, const std::string& event) {
    if (category.empty() || event.empty()) return false;
    // Stamped and formatted before locking to keep the lock short, so lines from competing threads
    // may be queued slightly out of time order.
    std::string line = EventLine(UtcTimeStamp(), ShortenedText(category), ShortenedText(event));
    {
        std::lock_guard lock(m_lock);
        if (m_stop) return false;
        StartLocked();
        m_queue.push_back(std::move(line));
    }
    m_wake.notify_one();
    return true;
}

bool EventRecorder::WaitIdle(int ms) {
    std::unique_lock lock(m_lock);
    // An empty queue alone isn't enough: Run empties it before the batch reaches the file.
    const auto idle = [this] { return m_queue.empty() && !m_writing; };
    if (ms <= 0) return idle();
    return m_idle.wait_for(lock, std::chrono::milliseconds(ms), idle);
}

void EventRecorder::Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) break;  // stopping, and everything is written
        std::string lines;
        while (!m_queue.empty()) {
            lines += m_queue.front();
            m_queue.pop_front();
        }
        // Set in the same locked stretch that emptied the queue, so WaitIdle can't see the batch
        // as finished too early.
        m_writing = true;
        lock.unlock();
        Append(lines);
        lock.lock();
        m_writing = false;
        if (m_queue.empty()) m_idle.notify_all();
    }
    m_idle.notify_all();
}

void EventRecorder::Append(const std::string& lines) {
    // A missing data folder is made; a file that cannot be written loses these events, nothing else.
    const std::string folder = m_file.substr(0, m_file.rfind('/') + 1);
    // The folder keeps its trailing slash; a bare file name gives an empty folder and skips this
    // step.
    if (!folder.empty()) platform::MakeFolder(QFile::decodeName(folder.c_str()));
    std::size_t offset = 0;
    while (offset < lines.size()) {
        // Opened anew on each pass, because after a rotation the name must lead to a fresh file.
        const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        struct stat info {};
        const std::size_t size = ::fstat(fd, &info) == 0 ? std::size_t(info.st_size) : 0;
        // As many whole lines as still fit; a full file moves aside and a new one begins
        // (a line longer than the limit, possible only with a tiny limit, goes alone).
        std::size_t end = offset;
        while (end < lines.size()) {
            const std::size_t next = lines.find('\n', end) + 1;
            // With a limit of 100, a size of 70 and 20-byte lines, the first fits (90) and the
            // second doesn't (110), so one line is written. The next pass finds 90 bytes, fits
            // nothing and rotates.
            if (size + (next - offset) > m_limit && (end > offset || size > 0)) break;
            end = next;
        }
        if (end == offset) {
            ::close(fd);
            // Replaces any earlier ".1" copy. The offset hasn't moved, so the same line is tried
            // again on the next pass.
            std::rename(m_file.c_str(), (m_file + ".1").c_str());
            continue;
        }
        const bool written = WriteAll(fd, lines.data() + offset, end - offset);
        ::close(fd);
        if (!written) return;
        offset = end;
    }
}

}  // namespace brindle
