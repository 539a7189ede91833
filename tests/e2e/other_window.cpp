// Another program's window for the desktop tests: a plain 320x200 window titled "other", of the
// class "other_window" "Other", that takes the keyboard focus when given it, mapped until the
// process is ended. With "--close WINDOW" it instead asks that window to close
// (WM_DELETE_WINDOW), as its close button does, where no key can reach it.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "other_window: no display" << std::endl;
        return 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--close") {
        const Window target = std::strtoul(argv[2], nullptr, 0);
        XEvent close;
        std::memset(&close, 0, sizeof(close));
        close.xclient.type = ClientMessage;
        close.xclient.window = target;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, target, False, NoEventMask, &close);
        XSync(display, False);
        return 0;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 320, 200, 0,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "other");
    // A class as every program's window has, by which the tests tell it from a frame that a
    // window manager titles as the window it frames.
    XClassHint* kind = XAllocClassHint();
    char name[] = "other_window";
    char className[] = "Other";
    kind->res_name = name;
    kind->res_class = className;
    XSetClassHint(display, window, kind);
    XFree(kind);
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XSetWMHints(display, window, hints);
    XFree(hints);
    XSelectInput(display, window, KeyPressMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
