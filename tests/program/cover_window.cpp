// cover_window X Y WIDTH HEIGHT: maps a plain window at that place of the
// screen above every other, as an override-redirect window that no window
// manager moves, prints "mapped" once it is shown and stays until it is
// ended (its window goes with its connection).  Exit status 2 on a bad
// argument or no display.
#include <X11/Xlib.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

bool number(const char* text, int& out) {
  const char* end = text + std::strlen(text);
  auto r = std::from_chars(text, end, out);
  return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

int main(int argc, char** argv) {
  int x = 0, y = 0, w = 0, h = 0;
  if (argc != 5 || !number(argv[1], x) || !number(argv[2], y) || !number(argv[3], w) ||
      !number(argv[4], h) || w <= 0 || h <= 0) {
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = BlackPixel(d, DefaultScreen(d));
  a.event_mask = StructureNotifyMask;
  const Window win =
      XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                    static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
  XMapRaised(d, win);
  for (XEvent ev;;) {
    XNextEvent(d, &ev);
    if (ev.type == MapNotify && ev.xmap.window == win) break;
  }
  XSync(d, False);
  std::puts("mapped");
  std::fflush(stdout);
  for (;;) pause();
}
