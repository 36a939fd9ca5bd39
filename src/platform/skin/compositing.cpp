/*
 * Asks the X server who owns the compositing selection of screen 0; other platforms, and cases
 * where the server cannot be asked, count as composited.
 */
#include "platform/skin/compositing.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace skin {

bool CompositingAvailable() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;  // Wayland, offscreen: always
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return true;
    // A compositing manager owns the selection "_NET_WM_CM_S<screen>".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(0);
    // The atom is created if it is new (only_if_exists is 0), so an absent manager shows as a
    // selection without owner.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) return true;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    // A failed owner query reads as no manager, unlike the failures above; free() accepts the null
    // reply.
    const bool present = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return present;
}

}  // namespace skin
