/*
 * Turns accelerator strings into X11 key grabs on the root window and reports their presses and
 * releases to one handler, even while another program has the focus. The constructor hooks a GDK
 * event filter onto the root window. Registering parses the accelerator, maps its code to a keysym
 * and then to a keycode, and grabs that key in its lock-key variants; the filter then matches
 * incoming key events against the stored grabs. Without an X display the object stays inert:
 * supported() is false and registering returns an error text.
 */
#include "qm/framework/global_shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <array>
#include <vector>

#include "qm/core/util/text.h"

namespace qm::framework {
namespace {

// Caps Lock and Num Lock change the event state but not the combination: grab every variant.
constexpr std::array<unsigned int, 4> kIgnoredMasks = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Example: kCtrl and kShift give ControlMask | ShiftMask, which is 4 | 1 = 5. Alt and Super are
// taken to sit on Mod1 and Mod4. grab_for compares the same four bits, so a modifier added here
// must be added there too.
unsigned int x_mask(std::uint8_t modifiers) {
  unsigned int mask = 0;
  if (modifiers & kCtrl)
    mask |= ControlMask;
  if (modifiers & kAlt)
    mask |= Mod1Mask;
  if (modifiers & kShift)
    mask |= ShiftMask;
  if (modifiers & kSuper)
    mask |= Mod4Mask;
  return mask;
}

}  // namespace

// Maps a key code to the name XStringToKeysym expects: KeyA gives a, Digit5 gives 5, Numpad7 gives
// KP_7. The rest comes from the table, and nullopt means the key has no mapping.
std::optional<std::string> x_keysym_name(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key"))
    return std::string(1, ascii_lower(code[3]));
  if (code.size() == 6 && code.starts_with("Digit"))
    return std::string(code.substr(5));
  // The exact length keeps this to one-character suffixes; NumpadAdd is longer and is found in the
  // table.
  if (code.size() == 7 && code.starts_with("Numpad"))
    return "KP_" + std::string(code.substr(6));
  if (code.size() >= 2 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9')
    return std::string(code);
  static const std::array<std::pair<std::string_view, std::string_view>, 33> kNames{{
      {"Space", "space"},
      {"Enter", "Return"},
      {"Tab", "Tab"},
      {"Escape", "Escape"},
      {"Backspace", "BackSpace"},
      {"Delete", "Delete"},
      {"Insert", "Insert"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "Prior"},
      {"PageDown", "Next"},
      {"ArrowUp", "Up"},
      {"ArrowDown", "Down"},
      {"ArrowLeft", "Left"},
      {"ArrowRight", "Right"},
      {"Backquote", "grave"},
      {"Backslash", "backslash"},
      {"BracketLeft", "bracketleft"},
      {"BracketRight", "bracketright"},
      {"Comma", "comma"},
      {"Equal", "equal"},
      {"Minus", "minus"},
      {"Period", "period"},
      {"Quote", "apostrophe"},
      {"Semicolon", "semicolon"},
      {"Slash", "slash"},
      {"PrintScreen", "Print"},
      {"NumpadAdd", "KP_Add"},
      {"NumpadSubtract", "KP_Subtract"},
      {"NumpadMultiply", "KP_Multiply"},
      {"NumpadDivide", "KP_Divide"},
      {"NumpadDecimal", "KP_Decimal"},
      {"NumpadEnter", "KP_Enter"},
  }};
  for (const auto& [c, name] : kNames)
    if (c == code)
      return std::string(name);
  return std::nullopt;
}

// The address of this object is the filter's user data, so it must not move or be freed while the
// filter is installed.
struct GlobalShortcuts::Impl {
  struct Grab {
    Accelerator accelerator;
    KeyCode keycode;
    // Holds the combination's own modifiers only; the lock bits are added while grabbing and
    // ungrabbing.
    unsigned int mask;
  };

  Handler handler;
  GdkDisplay* display = nullptr;
  Display* xdisplay = nullptr;
  GdkWindow* root = nullptr;
  std::vector<Grab> grabs;
  // Keycode of the grabbed key last pressed, empty again once its release was seen.
  std::optional<unsigned int> held;

  // Events that match no grab continue through GDK untouched; a matched one is reported to the
  // handler and goes no further.
  static GdkFilterReturn filter(GdkXEvent* raw, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    auto* event = static_cast<XEvent*>(raw);
    if (event->type != KeyPress && event->type != KeyRelease)
      return GDK_FILTER_CONTINUE;
    const Grab* grab = event->type == KeyPress ? self->grab_for(event->xkey)
                                               : self->held_grab(event->xkey.keycode);
    if (grab == nullptr)
      return GDK_FILTER_CONTINUE;
    // Copy: the handler may change the registrations.
    const Accelerator accelerator = grab->accelerator;
    // A held key repeats as further presses, so the handler can get kPressed several times before
    // one kReleased.
    KeyState state = KeyState::kPressed;
    if (event->type == KeyPress) {
      self->held = grab->keycode;
    } else {
      self->held.reset();
      state = KeyState::kReleased;
    }
    if (self->handler)
      self->handler(accelerator, state);
    return GDK_FILTER_REMOVE;
  }

  // Lock bits are masked out before comparing. Ctrl+Shift with Num Lock on arrives as 4 | 1 | 16 =
  // 21, and the relevant bits leave 5, which equals the stored mask.
  const Grab* grab_for(const XKeyEvent& key) const {
    const unsigned int relevant = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;
    for (const Grab& g : grabs)
      if (g.keycode == key.keycode && g.mask == (key.state & relevant))
        return &g;
    return nullptr;
  }

  // A release belongs to the grabbed key that was pressed, whatever modifiers were let go of
  // first.
  const Grab* held_grab(unsigned int keycode) const {
    if (!held || *held != keycode)
      return nullptr;
    for (const Grab& g : grabs)
      if (g.keycode == keycode)
        return &g;
    // The grab was removed while its key was down, so no release is reported.
    return nullptr;
  }

  // Must cover the same variants as the XGrabKey loop, or some would stay grabbed. Callers hold an
  // error trap around it.
  void ungrab(const Grab& g) {
    for (unsigned int ignored : kIgnoredMasks)
      XUngrabKey(xdisplay, g.keycode, g.mask | ignored, GDK_WINDOW_XID(root));
  }
};

GlobalShortcuts::GlobalShortcuts(Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->display = gdk_display_get_default();
  // xdisplay stays null on this path, which is what supported() tests.
  if (impl_->display == nullptr || !GDK_IS_X11_DISPLAY(impl_->display))
    return;
  impl_->xdisplay = GDK_DISPLAY_XDISPLAY(impl_->display);
  impl_->root = gdk_get_default_root_window();
  // Without detectable auto-repeat, a held key would deliver release/press pairs.
  XkbSetDetectableAutoRepeat(impl_->xdisplay, True, nullptr);
  gdk_window_add_filter(impl_->root, Impl::filter, impl_.get());
}

GlobalShortcuts::~GlobalShortcuts() {
  if (!supported())
    return;
  unregister_all();
  // GDK finds the filter by its function and data pair, so both must equal those given when it was
  // added.
  gdk_window_remove_filter(impl_->root, Impl::filter, impl_.get());
}

bool GlobalShortcuts::supported() const {
  return impl_->xdisplay != nullptr;
}

std::optional<std::string> GlobalShortcuts::register_shortcut(std::string_view accelerator) {
  const auto parsed = parse_accelerator(accelerator);
  if (!parsed)
    return "Failed to parse accelerator " + std::string(accelerator);
  if (!supported())
    return "Unable to register hotkey: no X server in this session";
  const auto keysym_name = x_keysym_name(parsed->code);
  const KeySym keysym = keysym_name ? XStringToKeysym(keysym_name->c_str()) : NoSymbol;
  // Keycode 0 gathers three failures: a code without a mapping, a name X does not know, and a key
  // missing from the current layout.
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(impl_->xdisplay, keysym);
  if (keycode == 0)
    return "Unable to register hotkey: the key is not on this keyboard";

  const Impl::Grab grab{*parsed, keycode, x_mask(parsed->modifiers)};
  // Grab failures arrive later as X errors, which would end the program if untrapped. XSync waits
  // for the server to process the grabs, so their errors land inside this trap.
  gdk_x11_display_error_trap_push(impl_->display);
  for (unsigned int ignored : kIgnoredMasks)
    XGrabKey(impl_->xdisplay, keycode, grab.mask | ignored, GDK_WINDOW_XID(impl_->root), False,
             GrabModeAsync, GrabModeAsync);
  XSync(impl_->xdisplay, False);
  const int error = gdk_x11_display_error_trap_pop(impl_->display);
  // Each variant can fail on its own while others succeed, so all are released again and nothing
  // is stored.
  if (error != 0) {
    gdk_x11_display_error_trap_push(impl_->display);
    impl_->ungrab(grab);
    gdk_x11_display_error_trap_pop_ignored(impl_->display);
    // BadAccess means another client already holds the combination.
    if (error == BadAccess)
      return "HotKey already registered: " + std::string(accelerator);
    return "Unable to register hotkey " + std::string(accelerator);
  }
  impl_->grabs.push_back(grab);
  return std::nullopt;
}

void GlobalShortcuts::unregister_all() {
  if (!supported())
    return;
  gdk_x11_display_error_trap_push(impl_->display);
  for (const auto& g : impl_->grabs)
    impl_->ungrab(g);
  XSync(impl_->xdisplay, False);
  gdk_x11_display_error_trap_pop_ignored(impl_->display);
  impl_->grabs.clear();
}

}  // namespace qm::framework
