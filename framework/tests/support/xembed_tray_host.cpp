#include "qm/framework/testing/xembed_tray_host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qm::framework::test {
namespace {

constexpr long kRequestDock = 0;     // _NET_SYSTEM_TRAY_OPCODE
constexpr long kEmbeddedNotify = 0;  // _XEMBED
constexpr int kIconSize = 24;

}  // namespace

struct XEmbedTrayHost::Impl {
  Display* display = nullptr;
  Window bar = 0;
  Atom selection = 0, opcode = 0, xembed = 0;
  bool owner = false;
  int docked = 0;
  int shown = 0;

  // An icon may ask and then replace its window (GTK does so when it is renamed); asking the
  // tree instead of touching a gone window keeps X errors away from the toolkit's handler.
  bool is_top_level(Window icon) const {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
      return false;
    bool found = false;
    for (unsigned int i = 0; i < count; ++i)
      found = found || children[i] == icon;
    if (children != nullptr)
      XFree(children);
    return found;
  }

  void dock(Window icon) {
    XSelectInput(display, icon, StructureNotifyMask);
    // As real notification areas do: when the host goes, the X server gives the icon's window
    // back to the root instead of destroying a window its toolkit still uses.
    XAddToSaveSet(display, icon);
    XReparentWindow(display, icon, bar, docked * kIconSize, 0);
    XResizeWindow(display, icon, kIconSize, kIconSize);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = icon;
    e.xclient.message_type = xembed;
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = kEmbeddedNotify;
    e.xclient.data.l[3] = static_cast<long>(bar);
    XSendEvent(display, icon, False, NoEventMask, &e);
    XMapRaised(display, icon);
    XFlush(display);
    ++docked;
  }
};

XEmbedTrayHost::XEmbedTrayHost(int x, int y) : impl_(std::make_unique<Impl>()) {
  Impl& h = *impl_;
  h.display = XOpenDisplay(nullptr);
  if (h.display == nullptr)
    return;
  const Window root = DefaultRootWindow(h.display);
  h.selection = XInternAtom(h.display, "_NET_SYSTEM_TRAY_S0", False);
  h.opcode = XInternAtom(h.display, "_NET_SYSTEM_TRAY_OPCODE", False);
  h.xembed = XInternAtom(h.display, "_XEMBED", False);
  if (XGetSelectionOwner(h.display, h.selection) != 0)
    return;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  h.bar = XCreateWindow(h.display, root, x, y, 8 * kIconSize, kIconSize, 0, CopyFromParent,
                        InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  XMapRaised(h.display, h.bar);
  XSetSelectionOwner(h.display, h.selection, h.bar, CurrentTime);
  h.owner = XGetSelectionOwner(h.display, h.selection) == h.bar;
  if (!h.owner)
    return;
  // Icons that started before the host learn of it from this message on the root window.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = root;
  e.xclient.message_type = XInternAtom(h.display, "MANAGER", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = static_cast<long>(h.selection);
  e.xclient.data.l[2] = static_cast<long>(h.bar);
  XSendEvent(h.display, root, False, StructureNotifyMask, &e);
  XFlush(h.display);
}

XEmbedTrayHost::~XEmbedTrayHost() {
  if (impl_->display == nullptr)
    return;
  // Closing the connection destroys the bar; the docked icons, in its save set, go back to the
  // root first. Destroying the bar by hand would destroy them with it.
  XCloseDisplay(impl_->display);
}

bool XEmbedTrayHost::ok() const {
  return impl_->owner;
}

int XEmbedTrayHost::serve() {
  Impl& h = *impl_;
  if (!h.owner)
    return 0;
  while (XPending(h.display) > 0) {
    XEvent e;
    XNextEvent(h.display, &e);
    if (e.type == MapNotify && e.xmap.event != DefaultRootWindow(h.display))
      ++h.shown;
    else if (e.type == ClientMessage && e.xclient.message_type == h.opcode &&
             e.xclient.data.l[1] == kRequestDock &&
             h.is_top_level(static_cast<Window>(e.xclient.data.l[2])))
      h.dock(static_cast<Window>(e.xclient.data.l[2]));
  }
  return h.shown;
}

}  // namespace qm::framework::test
