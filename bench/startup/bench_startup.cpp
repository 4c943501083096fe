// Start-up to a visible window, on an X server (Xvfb started with a black
// root window, -br):
//
//   bench_startup bare                    the floor: a bare dialog with one line
//                                         edit, shown until it is ended
//   bench_startup watch PROGRAM [ARG...]  starts PROGRAM, waits until its first
//                                         top-level window is mapped and painted,
//                                         prints the time since the start in ms
//                                         and ends PROGRAM
//
// Painted means the pixel in the middle of the window is no longer the black
// of the root window: the client has drawn its content, not only asked for the
// window.
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

int bare(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLineEdit(&dialog));
    dialog.show();
    return app.exec();
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The pixel in the middle of `window` (of the given size), or 0 while it
// cannot be read.
uint32_t middlePixel(xcb_connection_t* x, xcb_window_t window, const xcb_rectangle_t& size) {
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(
            x,
            xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(size.width / 2),
                          int16_t(size.height / 2), 1, 1, ~0u),
            nullptr),
        &std::free);
    if (!image || xcb_get_image_data_length(image.get()) < 3) return 0;
    uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image.get()),
                std::min<std::size_t>(sizeof pixel, xcb_get_image_data_length(image.get())));
    return pixel & 0xffffff;
}

int watch(char** command) {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        fprintf(stderr, "no X server (DISPLAY)\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    xcb_window_t mapped = XCB_NONE;
    while (mapped == XCB_NONE) {
        xcb_generic_event_t* event = xcb_wait_for_event(x);
        if (!event) break;
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
            mapped = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
        std::free(event);
    }
    xcb_rectangle_t size{};
    if (mapped != XCB_NONE) {
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(x, xcb_get_geometry(x, mapped), nullptr), &std::free);
        if (geometry) size = {0, 0, geometry->width, geometry->height};
    }
    // Looked at once a millisecond: often enough to be exact to about that,
    // seldom enough to leave both cores to the program and the X server.
    int status = 0;
    while (mapped != XCB_NONE && middlePixel(x, mapped, size) == 0) {
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "%s ended before its window was painted\n", command[0]);
            return 1;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
            fprintf(stderr, "%s painted nothing in 30 s\n", command[0]);
            mapped = XCB_NONE;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    xcb_disconnect(x);
    if (mapped == XCB_NONE) return 1;
    printf("%.1f\n", ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "bare") == 0) return bare(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "watch") == 0) return watch(argv + 2);
    fprintf(stderr, "usage: bench_startup bare | watch PROGRAM [ARG...]\n");
    return 2;
}
