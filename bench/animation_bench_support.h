#pragma once
// Pieces the animation benchmarks share: the process's resident memory, and a window that
// receives the loading task's frames the way the pre-renderer does.
#include <QFile>

#include <cstddef>
#include <cstdint>

#include "view_render/async_load_animation.h"
#include "view_render/message_window.h"

namespace animation_bench {

inline long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

class FrameSink : public FCMessageWindow {
public:
    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam) override {
        if (message == CAsyncLoadAnimation::MSG_FRAMES_LOADED)
            count = reinterpret_cast<const CAsyncLoadAnimation*>(wParam)->Frames().size();
        return 0;
    }
    std::size_t count = 0;
};

}  // namespace animation_bench
