// close_window <window id>: asks the window's client to close it, as a
// window manager's close button does (WM_DELETE_WINDOW).  Exit status 0 once
// the request is sent, 2 on a bad argument or no display.
#include <X11/Xlib.h>

#include <charconv>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  unsigned long id = 0;
  const char* end = argv[1] + std::strlen(argv[1]);
  int base = 10;
  const char* digits = argv[1];
  if (std::strncmp(digits, "0x", 2) == 0) {
    digits += 2;
    base = 16;
  }
  auto r = std::from_chars(digits, end, id, base);
  if (r.ec != std::errc() || r.ptr != end) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = id;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, id, False, NoEventMask, &ev);
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
