#pragma once
// The screenshot hot key as a key of the whole desktop: on X11 a passive grab of the key on the
// root window (with and without Num Lock and Caps Lock, which the user may have on), seen by an
// event filter before Qt handles the event. Wayland gives programs no global keys: Register
// then answers false. Window thread only.
#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <vector>

namespace tray_tools {

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    // Grabs the key of a hot-key value (ipc/hot_key_value.h) in place of the one held before;
    // 0 only releases the old one (and answers true). False, with no key held, when the key has
    // no X keycode here, another program holds it already, or there is no X display.
    bool Register(int hotKeyValue);
    // Releases the grabbed key, if any; when it returns, other programs can take the key.
    void Unregister();
    // The value now grabbed, 0 when none.
    int Value() const { return m_value; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // The hot key went down (once per press; auto-repeat is not reported again).
    void Pressed();

private:
    struct Grab {
        std::uint32_t root;
        std::uint16_t state;
    };
    int m_value = 0;
    std::uint8_t m_keycode = 0;
    std::uint16_t m_state = 0;    // the modifiers that must be down
    std::uint16_t m_ignored = 0;  // Num Lock and Caps Lock, which may be down too
    std::vector<Grab> m_grabs;
    std::uint32_t m_releaseTime = 0;  // X time of the last release of the key
};

}  // namespace tray_tools
