// viewer_screen_watch: whole-program timing by watching the X screen, the same way for every
// viewer, ours and the peers.
//
//   viewer_screen_watch start [--settle MS] [--timeout MS] [--min-pixels N] [--percent P]
//                             [--shot FILE.ppm] [--frames DIR] -- PROGRAM ARGS...
//     Starts PROGRAM and polls the root window (MIT-SHM grabs, a few ms each) until the screen
//     has shown the picture (at least N strongly coloured pixels: the test photo is saturated,
//     window chrome is grey) and then stayed the same for the settle time. Then
//       first: the first change that showed at least P % (85) of the final frame's coloured
//              pixels, i.e. the whole picture at whatever quality (a window filling band by
//              band counts when it is nearly full);
//       full:  the last change of the screen (the full-quality fit frame).
//     Prints "first_ms=<ms> full_ms=<ms> grabs=<n> changes=<n> first_frame=<i> full_frame=<i>
//     first_px=<n> full_px=<n> t0_epoch_ms=<ms>" (t0: the start, on the wall clock, to line up
//     with a program's own trace), then ends PROGRAM. --frames saves every change as
//     DIR/frame-<i>.ppm (to look at what was measured; the saving slows the watch).
//   viewer_screen_watch steps --count N [--interval MS] [--settle MS] -- KEY COMMAND...
//     N times, one every interval: runs the key command (say, "xdotool key Right" to the focused
//     viewer) and times from just before it to the last change of the screen before it stayed the
//     same for the settle time (the next picture's final frame). Prints each step's
//     "step_ms=<ms>" and then "steps=<n> median_ms=<ms> mean_ms=<ms> max_ms=<ms> missed=<n>"
//     (missed: steps after which the screen never changed).
//   viewer_screen_watch frames --duration MS [--min-pixels N]
//     Counts the distinct picture frames shown in the next MS ms (for a held key) and prints
//     "frames=<n> seconds=<s> fps=<f> longest_still_ms=<ms>".
//
// Used by bench/viewer_startup.sh and bench/viewer_stepping.sh.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class Screen {
public:
    bool Open() {
        // A server busy with a starting client can refuse the first attach: try again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (TryOpen()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    bool TryOpen() {
        if (m_display) XCloseDisplay(m_display);
        m_display = XOpenDisplay(nullptr);
        if (!m_display || !XShmQueryExtension(m_display)) return false;
        const int screen = DefaultScreen(m_display);
        m_root = RootWindow(m_display, screen);
        m_width = DisplayWidth(m_display, screen);
        m_height = DisplayHeight(m_display, screen);
        m_image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                                  ZPixmap, nullptr, &m_shm, m_width, m_height);
        if (!m_image || m_image->bits_per_pixel != 32) return false;
        m_shm.shmid = shmget(IPC_PRIVATE, std::size_t(m_image->bytes_per_line) * m_height, IPC_CREAT | 0600);
        if (m_shm.shmid < 0) return false;
        m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        if (!XShmAttach(m_display, &m_shm)) return false;
        XSync(m_display, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr);  // freed once both sides detach
        m_previous.resize(std::size_t(m_image->bytes_per_line) * m_height);
        return true;
    }

    // Grabs the screen; true when its colours differ from the previous grab. The pad byte of
    // each pixel is cleared first: some clients fill it, and a change there is not visible.
    bool Grab() {
        XShmGetImage(m_display, m_root, m_image, 0, 0, AllPlanes);
        const std::uint32_t colours = std::uint32_t(m_image->red_mask | m_image->green_mask | m_image->blue_mask);
        auto* pixels = reinterpret_cast<std::uint32_t*>(m_image->data);
        const std::size_t count = std::size_t(m_image->bytes_per_line) * m_height / 4;
        for (std::size_t i = 0; i < count; ++i) pixels[i] &= colours;
        const std::size_t bytes = m_previous.size();
        const bool changed = std::memcmp(m_previous.data(), m_image->data, bytes) != 0;
        if (changed) std::memcpy(m_previous.data(), m_image->data, bytes);
        ++m_grabs;
        return changed;
    }

    // Strongly coloured pixels, counted on every second pixel of every second row, times four.
    long ColouredPixels() const {
        long count = 0;
        for (int y = 0; y < m_height; y += 2) {
            const auto* row = reinterpret_cast<const unsigned char*>(m_image->data + std::size_t(y) * m_image->bytes_per_line);
            for (int x = 0; x < m_width; x += 2) {
                const unsigned char* p = row + x * 4;
                const int hi = std::max({int(p[0]), int(p[1]), int(p[2])}), lo = std::min({int(p[0]), int(p[1]), int(p[2])});
                if (hi - lo > 48) ++count;
            }
        }
        return count * 4;
    }
    long Grabs() const { return m_grabs; }

    // The last grab as a binary PPM, to look at what was measured.
    bool Save(const char* path) const {
        FILE* f = std::fopen(path, "wb");
        if (!f) return false;
        std::fprintf(f, "P6\n%d %d\n255\n", m_width, m_height);
        std::vector<unsigned char> row(std::size_t(m_width) * 3);
        for (int y = 0; y < m_height; ++y) {
            const auto* src = reinterpret_cast<const unsigned char*>(m_image->data + std::size_t(y) * m_image->bytes_per_line);
            for (int x = 0; x < m_width; ++x) {
                row[x * 3] = src[x * 4 + 2];
                row[x * 3 + 1] = src[x * 4 + 1];
                row[x * 3 + 2] = src[x * 4];
            }
            std::fwrite(row.data(), 1, row.size(), f);
        }
        return std::fclose(f) == 0;
    }

private:
    Display* m_display = nullptr;
    Window m_root = 0;
    int m_width = 0, m_height = 0;
    XImage* m_image = nullptr;
    XShmSegmentInfo m_shm{};
    std::vector<char> m_previous;
    long m_grabs = 0;
};

long Option(int argc, char** argv, const char* name, long fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], name) == 0) return std::atol(argv[i + 1]);
    }
    return fallback;
}

const char* TextOption(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return nullptr;
}

int Start(int argc, char** argv) {
    const long settleMs = Option(argc, argv, "--settle", 2000);
    const long timeoutMs = Option(argc, argv, "--timeout", 30000);
    const long minPixels = Option(argc, argv, "--min-pixels", 150000);
    const long percent = Option(argc, argv, "--percent", 85);
    const char* framesDir = TextOption(argc, argv, "--frames");
    int first = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) first = i + 1;
    if (first == 0 || first >= argc) {
        std::fprintf(stderr, "usage: viewer_screen_watch start [options] -- PROGRAM ARGS...\n");
        return 2;
    }
    Screen screen;
    if (!screen.Open()) {
        std::fprintf(stderr, "cannot grab the X screen (DISPLAY, MIT-SHM)\n");
        return 2;
    }
    screen.Grab();

    // Every change of the screen, with how much of the picture it showed.
    struct Change {
        double ms;
        long coloured;
    };
    std::vector<Change> changes;
    changes.reserve(4096);
    const Clock::time_point t0 = Clock::now();
    const auto t0Epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    bool pictureSeen = false;
    Clock::time_point lastChange = t0;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (Ms(t0, now) > timeoutMs) break;
        if (screen.Grab()) {
            lastChange = now;
            const long coloured = screen.ColouredPixels();
            changes.push_back({Ms(t0, now), coloured});
            pictureSeen = pictureSeen || coloured >= minPixels;
            if (framesDir) {
                const std::string path = std::string(framesDir) + "/frame-" + std::to_string(changes.size() - 1) + ".ppm";
                screen.Save(path.c_str());
            }
        } else if (pictureSeen && Ms(lastChange, now) >= settleMs) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The first frame is the first one that shows (nearly) the whole picture, at whatever
    // quality: a window that fills top to bottom, row band by row band, counts once it is
    // nearly full, a blurred stand-in or a first progressive scan counts at once.
    long finalColoured = 0;
    std::size_t last = changes.size();
    for (std::size_t i = changes.size(); i-- > 0;)
        if (changes[i].coloured >= minPixels) {
            finalColoured = changes[i].coloured;
            last = i;
            break;
        }
    std::size_t firstFrame = changes.size();
    if (last < changes.size())
        for (std::size_t i = 0; i <= last; ++i)
            if (changes[i].coloured >= minPixels && changes[i].coloured * 100 >= finalColoured * percent) {
                firstFrame = i;
                break;
            }
    const double firstMs = firstFrame < changes.size() ? changes[firstFrame].ms : -1;
    // The last change of all, picture or not, ends the start-up (a late repaint of the chrome too).
    const double lastChangeMs = firstMs >= 0 ? changes.back().ms : -1;
    std::printf("first_ms=%.1f full_ms=%.1f grabs=%ld changes=%zu first_frame=%ld full_frame=%ld first_px=%ld full_px=%ld t0_epoch_ms=%lld\n",
                firstMs, lastChangeMs, screen.Grabs(), changes.size(), firstMs >= 0 ? long(firstFrame) : -1L,
                firstMs >= 0 ? long(changes.size() - 1) : -1L, firstMs >= 0 ? changes[firstFrame].coloured : 0L,
                firstMs >= 0 ? changes.back().coloured : 0L, static_cast<long long>(t0Epoch));
    if (const char* shot = TextOption(argc, argv, "--shot")) screen.Save(shot);
    std::fflush(stdout);
    kill(-child, SIGTERM);
    for (int i = 0; i < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    return firstMs >= 0 ? 0 : 1;
}

int Steps(int argc, char** argv) {
    const long count = Option(argc, argv, "--count", 10);
    const long intervalMs = Option(argc, argv, "--interval", 1000);
    const long settleMs = Option(argc, argv, "--settle", 400);
    int first = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) first = i + 1;
    if (first == 0 || first >= argc) {
        std::fprintf(stderr, "usage: viewer_screen_watch steps [options] -- KEY COMMAND...\n");
        return 2;
    }
    Screen screen;
    if (!screen.Open()) {
        std::fprintf(stderr, "cannot grab the X screen (DISPLAY, MIT-SHM)\n");
        return 2;
    }
    std::vector<double> times;
    long missed = 0;
    for (long step = 0; step < count; ++step) {
        screen.Grab();
        const Clock::time_point t0 = Clock::now();
        const pid_t key = fork();
        if (key == 0) {
            execvp(argv[first], argv + first);
            _exit(127);
        }
        waitpid(key, nullptr, 0);
        double lastChangeMs = -1;
        Clock::time_point lastChange = t0;
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (Ms(t0, now) > intervalMs - 20) break;
            if (screen.Grab()) {
                lastChange = now;
                lastChangeMs = Ms(t0, now);
            } else if (lastChangeMs >= 0 && Ms(lastChange, now) >= settleMs) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (lastChangeMs < 0) {
            ++missed;
        } else {
            times.push_back(lastChangeMs);
            std::printf("step_ms=%.1f\n", lastChangeMs);
        }
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(intervalMs));
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (const double t : times) sum += t;
    const double median = sorted.empty() ? -1 : sorted[sorted.size() / 2];
    std::printf("steps=%zu median_ms=%.1f mean_ms=%.1f max_ms=%.1f missed=%ld\n", times.size(), median,
                times.empty() ? -1.0 : sum / double(times.size()), sorted.empty() ? -1.0 : sorted.back(), missed);
    return times.empty() ? 1 : 0;
}

int Frames(int argc, char** argv) {
    const long durationMs = Option(argc, argv, "--duration", 5000);
    const long minPixels = Option(argc, argv, "--min-pixels", 150000);
    Screen screen;
    if (!screen.Open()) {
        std::fprintf(stderr, "cannot grab the X screen (DISPLAY, MIT-SHM)\n");
        return 2;
    }
    screen.Grab();
    const Clock::time_point t0 = Clock::now();
    Clock::time_point lastFrame = t0;
    double longestStill = 0;
    long frames = 0;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (Ms(t0, now) > durationMs) break;
        if (screen.Grab() && screen.ColouredPixels() >= minPixels) {
            ++frames;
            longestStill = std::max(longestStill, Ms(lastFrame, now));
            lastFrame = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = Ms(t0, Clock::now()) / 1000.0;
    std::printf("frames=%ld seconds=%.2f fps=%.1f longest_still_ms=%.0f grabs=%ld\n", frames, seconds,
                frames / seconds, longestStill, screen.Grabs());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "start") == 0) return Start(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "frames") == 0) return Frames(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "steps") == 0) return Steps(argc, argv);
    std::fprintf(stderr, "usage: viewer_screen_watch start|frames ...\n");
    return 2;
}
