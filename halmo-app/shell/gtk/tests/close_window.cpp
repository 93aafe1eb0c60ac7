// Closes a top-level window the way a window manager's close button does:
// sends it WM_DELETE_WINDOW. Used by the window test, where Xvfb runs
// without a window manager.
//   halmo-close-window <title>   status 0 when a window had that title
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads the window's _NET_WM_NAME as UTF8_STRING, up to 1024 32-bit units. The text is empty when
// the property is missing or cannot be read.
std::string title_of(Display* display, Window window) {
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    // For this 8-bit property, count is a number of bytes.
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return title;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: halmo-close-window <title>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  int status = 1;
  // Only the direct children of the root are searched. Without a window manager, top-level windows
  // are not reparented into frames.
  if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      // Every child whose title matches gets the message, not just the first one.
      if (title_of(display, children[i]) != argv[1]) continue;
      XEvent event;
      std::memset(&event, 0, sizeof event);
      event.xclient.type = ClientMessage;
      event.xclient.window = children[i];
      event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      // This is the message a window manager sends for its close button: WM_PROTOCOLS carrying
      // WM_DELETE_WINDOW. The client then decides how to close.
      event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      // With NoEventMask, the event goes to the client that created the window.
      XSendEvent(display, children[i], False, NoEventMask, &event);
      status = 0;
    }
  }
  if (children != nullptr) XFree(children);
  // Waits until the server has processed the sends, so they are delivered before the program
  // exits.
  XSync(display, False);
  XCloseDisplay(display);
  // Status 1 covers both a failed tree query and a title that no window has.
  if (status != 0) std::fprintf(stderr, "no window titled %s\n", argv[1]);
  return status;
}
