// xdnd-drop <window-id|title> <path>...: drops files on an X window through the XDND
// protocol, offering text/uri-list with a file:// address per path, as a file
// manager does. The window is an X window id (decimal or 0x hex) or a window title;
// the drop goes to the window itself or the nearest ancestor that accepts drops.
// Exits 0 when the target reports the drop finished and accepted.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

Display* g_display;
Atom A(const char* name) { return XInternAtom(g_display, name, False); }

bool IsAware(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool aware = XGetWindowProperty(g_display, w, A("XdndAware"), 0, 1, False, AnyPropertyType,
                                    &type, &format, &count, &after, &data) == Success &&
                 count > 0;
    if (data) XFree(data);
    return aware;
}

std::string Title(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(g_display, w, A("_NET_WM_NAME"), 0, 1024, False, A("UTF8_STRING"), &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(g_display, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

Window FindByTitle(Window w, const std::string& title) {
    if (Title(w) == title) return w;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(g_display, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == None; ++i)
            found = FindByTitle(children[i], title);
        if (children) XFree(children);
    }
    return found;
}

// The window itself or its nearest ancestor with XdndAware, else a descendant with it
// (a window manager's frame around the program's window).
Window FindTarget(Window w) {
    for (Window cur = w; cur != None;) {
        if (IsAware(cur)) return cur;
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(g_display, cur, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        cur = parent == root ? None : parent;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(g_display, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == None; ++i) {
            found = IsAware(children[i]) ? children[i] : FindTarget(children[i]);
        }
        if (children) XFree(children);
    }
    return found;
}

// The working folder as the user reached it: $PWD, which the shell keeps with the links
// it went through, while it still names this folder; else the system's resolved path.
std::filesystem::path WorkingFolder() {
    char* folder = get_current_dir_name();
    if (!folder) return {};
    std::filesystem::path path = folder;
    free(folder);
    return path;
}

// Absolute, without "." steps, but with its links unresolved, the folders' included: a
// file manager drops the name the user chose, whose tags the program reads, not the
// name of the file it links to. ".." stays too, since only the file system knows where
// it leads past a link.
std::string DroppedName(const char* given) {
    std::filesystem::path absolute = given;
    if (absolute.is_relative()) {
        const std::filesystem::path folder = WorkingFolder();
        if (folder.empty()) return given;
        absolute = folder / absolute;
    }
    std::filesystem::path name;
    for (const std::filesystem::path& step : absolute) {
        if (step != ".") name /= step;
    }
    return name.string();
}

std::string UriList(int count, char** paths) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        const std::string path = DroppedName(paths[i]);
        std::string uri = "file://";
        for (unsigned char c : path) {
            if (isalnum(c) || std::strchr("/-_.~", c)) {
                uri += static_cast<char>(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                uri += hex;
            }
        }
        list += uri + "\r\n";
    }
    return list;
}

void SendClientMessage(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    long data[5] = {l0, l1, l2, l3, l4};
    for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
    XSendEvent(g_display, target, False, NoEventMask, &e);
    XFlush(g_display);
}

// A server time stamp, from a property change on our own window.
Time ServerTime(Window w) {
    unsigned char byte = 0;
    XChangeProperty(g_display, w, A("XDND_DROP_TIME"), XA_STRING, 8, PropModeAppend, &byte, 0);
    XEvent e;
    XWindowEvent(g_display, w, PropertyChangeMask, &e);
    return e.xproperty.time;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xdnd-drop <window-id|title> <path>...\n");
        return 2;
    }
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        std::fprintf(stderr, "xdnd-drop: cannot open the display\n");
        return 1;
    }
    Window root = DefaultRootWindow(g_display);
    char* end = nullptr;
    unsigned long id = std::strtoul(argv[1], &end, 0);
    Window given = (*argv[1] && end && *end == '\0') ? id : FindByTitle(root, argv[1]);
    Window target = given != None ? FindTarget(given) : None;
    if (target == None) {
        std::fprintf(stderr, "xdnd-drop: no window that accepts drops at %s\n", argv[1]);
        return 1;
    }

    Window source = XCreateSimpleWindow(g_display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(g_display, source, PropertyChangeMask);
    Time time = ServerTime(source);
    XSetSelectionOwner(g_display, A("XdndSelection"), source, time);
    Atom uriList = A("text/uri-list");
    std::string data = UriList(argc - 2, argv + 2);

    int x = 0, y = 0;
    Window child;
    XWindowAttributes attributes;
    XGetWindowAttributes(g_display, target, &attributes);
    XTranslateCoordinates(g_display, target, root, attributes.width / 2, attributes.height / 2, &x,
                          &y, &child);

    SendClientMessage(target, A("XdndEnter"), source, 5L << 24, uriList, None, None);
    SendClientMessage(target, A("XdndPosition"), source, 0, (x << 16) | y, time,
                      A("XdndActionCopy"));

    enum { kPositioned, kDropped } stage = kPositioned;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int fd = ConnectionNumber(g_display);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!XPending(g_display)) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 100);
            continue;
        }
        XEvent e;
        XNextEvent(g_display, &e);
        if (e.type == SelectionRequest) {
            XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            reply.xselection.property = None;
            if (r.target == uriList) {
                Atom property = r.property != None ? r.property : r.target;
                XChangeProperty(g_display, r.requestor, property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
                reply.xselection.property = property;
            }
            XSendEvent(g_display, r.requestor, False, NoEventMask, &reply);
            XFlush(g_display);
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndStatus") &&
                   stage == kPositioned) {
            if (!(e.xclient.data.l[1] & 1)) {
                std::fprintf(stderr, "xdnd-drop: the window refuses the drop\n");
                SendClientMessage(target, A("XdndLeave"), source, 0, 0, 0, 0);
                return 1;
            }
            SendClientMessage(target, A("XdndDrop"), source, 0, time, 0, 0);
            stage = kDropped;
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndFinished")) {
            // Version 5: bit 0 of l[1] says whether the drop was accepted.
            bool accepted = e.xclient.data.l[1] & 1;
            XCloseDisplay(g_display);
            return accepted ? 0 : 1;
        }
    }
    std::fprintf(stderr, "xdnd-drop: no answer from the window\n");
    return 1;
}
