// Times a program's start-up as the X server sees it, on one clock: starts
// the program itself (fork and exec) and listens on the same connection for
// its window's creation, its map and its first drawing.
//
//   zax-x-probe --out FILE --size WxH -- PROGRAM [ARGS...]
//
// Watches the root window's substructure for a top-level window of the given
// size; once it is created, watches the window itself (its map, its
// reparenting into a window manager frame) and puts a Damage object on it.
// "Mapped" is the moment the window and its frame (if any) are both mapped;
// "painted" is the first Damage event on the window: Qt gives its windows no
// background, so the server draws nothing there itself and the first damage
// is the program's own first paint reaching the server.
//
// Writes one JSON object to FILE, times in milliseconds from just before the
// fork: {"exec_ms": …, "map_ms": …, "paint_ms": …} or {"error": "…"}. Then
// waits for the program and exits with its status, so that whoever started
// the probe can treat it as the program (ending its process group ends both).

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Free {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

struct Result {
    std::optional<double> execMs, mapMs, paintMs;
    std::string error;
};

void writeResult(const char *path, const Result &r) {
    FILE *f = std::fopen(path, "w");
    if (!f) {
        std::perror(path);
        return;
    }
    if (!r.error.empty()) {
        std::fprintf(f, "{\"error\": \"%s\"}\n", r.error.c_str());
    } else {
        std::fprintf(f, "{\"exec_ms\": %.3f, \"map_ms\": %.3f, \"paint_ms\": %.3f}\n", r.execMs.value_or(-1),
                     r.mapMs.value_or(-1), r.paintMs.value_or(-1));
    }
    std::fclose(f);
}

class Watch {
public:
    Watch(xcb_connection_t *c, xcb_window_t root, int width, int height, std::uint8_t damageBase)
        : c_(c), root_(root), width_(width), height_(height), damageBase_(damageBase) {}

    // Handles one event received at `t`; true once both moments are known.
    bool handle(const xcb_generic_event_t *e, double t) {
        const std::uint8_t type = e->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *ev = reinterpret_cast<const xcb_create_notify_event_t *>(e);
            if (target_ == XCB_NONE && ev->parent == root_ && !ev->override_redirect && ev->width == width_ &&
                ev->height == height_)
                adopt(ev->window);
        } else if (type == XCB_REPARENT_NOTIFY) {
            const auto *ev = reinterpret_cast<const xcb_reparent_notify_event_t *>(e);
            if (ev->window == target_) {
                frame_ = ev->parent == root_ ? XCB_NONE : ev->parent;
                frameMappedAt_.reset();
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto *ev = reinterpret_cast<const xcb_map_notify_event_t *>(e);
            if (ev->window == target_ && !clientMappedAt_)
                clientMappedAt_ = t;
            else if (frame_ != XCB_NONE && ev->window == frame_ && !frameMappedAt_)
                frameMappedAt_ = t;
            if (!mappedAt_ && clientMappedAt_ && (frame_ == XCB_NONE || frameMappedAt_))
                mappedAt_ = t;
        } else if (type == damageBase_ + XCB_DAMAGE_NOTIFY) {
            const auto *ev = reinterpret_cast<const xcb_damage_notify_event_t *>(e);
            if (ev->drawable == target_ && !paintedAt_)
                paintedAt_ = t;
        }
        return mappedAt_ && paintedAt_;
    }

    std::optional<double> mappedAt() const { return mappedAt_; }
    std::optional<double> paintedAt() const { return paintedAt_; }
    bool missedMap() const { return missedMap_; }
    bool found() const { return target_ != XCB_NONE; }

private:
    void adopt(xcb_window_t w) {
        target_ = w;
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
        xcb_damage_create(c_, xcb_generate_id(c_), w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        // The window manager maps the window only after it has handled the
        // map request, which comes long after the creation; should it have
        // been quicker than us, say so rather than report a wrong time.
        Owned<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
        missedMap_ = attrs && attrs->map_state != XCB_MAP_STATE_UNMAPPED;
    }

    xcb_connection_t *c_;
    xcb_window_t root_;
    int width_, height_;
    std::uint8_t damageBase_;
    xcb_window_t target_ = XCB_NONE;
    xcb_window_t frame_ = XCB_NONE;
    std::optional<double> clientMappedAt_, frameMappedAt_, mappedAt_, paintedAt_;
    bool missedMap_ = false;
};

int usage() {
    std::fprintf(stderr, "usage: zax-x-probe --out FILE --size WxH -- PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    const char *out = nullptr;
    int width = 0, height = 0;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2)
                return usage();
        } else
            return usage();
    }
    if (!out || width <= 0 || height <= 0 || i >= argc)
        return usage();
    char **program = argv + i;

    Result result;
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "zax-x-probe: cannot open the display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int s = 0; s < screenNumber; ++s)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "zax-x-probe: the X server has no DAMAGE extension\n");
        return 2;
    }
    Owned<xcb_damage_query_version_reply_t> version(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (Owned<xcb_generic_error_t> err(
            xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &rootMask)));
        err || !version) {
        std::fprintf(stderr, "zax-x-probe: cannot watch the root window\n");
        return 2;
    }

    // Exec success closes the pipe (close-on-exec); a failure writes errno.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::perror("zax-x-probe: pipe");
        return 2;
    }
    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("zax-x-probe: fork");
        return 2;
    }
    if (child == 0) {
        close(pipeFds[0]);
        execvp(program[0], program);
        const int err = errno;
        (void)!write(pipeFds[1], &err, sizeof err);
        _exit(127);
    }
    close(pipeFds[1]);
    int execErr = 0;
    const ssize_t got = read(pipeFds[0], &execErr, sizeof execErr);
    result.execMs = nowMs() - start;
    close(pipeFds[0]);
    if (got > 0) {
        result.error = std::string("cannot start the program: ") + std::strerror(execErr);
    } else {
        Watch watch(c, root, width, height, damage->first_event);
        const int fd = xcb_get_file_descriptor(c);
        const double deadline = start + 30000;
        bool done = false;
        while (!done && result.error.empty()) {
            while (!done) {
                Owned<xcb_generic_event_t> e(xcb_poll_for_event(c));
                if (!e)
                    break;
                done = watch.handle(e.get(), nowMs() - start);
            }
            xcb_flush(c);
            if (done)
                break;
            if (xcb_connection_has_error(c)) {
                result.error = "lost the X connection";
                break;
            }
            const double left = deadline - nowMs();
            if (left <= 0) {
                result.error = watch.found() ? "no map or no paint within 30 s" : "no window of that size within 30 s";
                break;
            }
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left) + 1);
        }
        if (watch.missedMap())
            result.error = "the window was mapped before the probe watched it";
        result.mapMs = watch.mappedAt();
        result.paintMs = watch.paintedAt();
    }
    writeResult(out, result);
    xcb_disconnect(c);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
