/*
 * Runs each Win32 power request or check on its own detached thread and brings the answer back to
 * the thread that made the backend. The constructor creates a message-only window. `run` does the
 * blocking work on a new thread, wraps the result and the caller's callback in a heap-allocated
 * function, and posts its address to that window. `answerProc`, reached through that thread's
 * message loop, calls the function and frees it, so `done` runs from the event loop.
 */
#include "power/win32/ThreadedPowerBackend.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <thread>
#include <utility>

namespace zax {

namespace win32 {
PowerResult perform(PowerAction action);
PowerCheck check(PowerAction action);
} // namespace win32

namespace {

// `WM_APP` and above are free for a program's own messages.
constexpr UINT kAnswer = WM_APP + 1;

LRESULT CALLBACK answerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != kAnswer)
        return DefWindowProcW(hwnd, msg, wp, lp);
    // Takes ownership of the function posted by `run`, so it is freed once called.
    std::unique_ptr<std::function<void()>> answer(reinterpret_cast<std::function<void()> *>(lp));
    (*answer)();
    return 0;
}

class ThreadedBackend final : public PowerBackend {
public:
    ThreadedBackend() {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = answerProc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"ZaxPowerAnswers";
        RegisterClassExW(&c);
        // Message-only: it only carries the answers back.
        window_ = CreateWindowExW(0, c.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, c.hInstance, nullptr);
    }
    ~ThreadedBackend() override {
        // An answer still on its way finds no window and is dropped.
        DestroyWindow(window_);
    }
    ThreadedBackend(const ThreadedBackend &) = delete;
    ThreadedBackend &operator=(const ThreadedBackend &) = delete;

    void request(PowerAction action, bool, std::function<void(PowerResult)> done) override {
        run([action] { return win32::perform(action); }, std::move(done));
    }
    void check(PowerAction action, std::function<void(PowerCheck)> done) override {
        run([action] { return win32::check(action); }, std::move(done));
    }

private:
    template <typename Work, typename Done>
    void run(Work work, Done done) {
        // Copies the window handle rather than capturing `this`, so the thread never touches a
        // backend that may be gone.
        std::thread([window = window_, work, done = std::move(done)]() mutable {
            auto answer = new std::function<void()>([result = work(), done = std::move(done)]() mutable {
                if (done)
                    done(std::move(result));
            });
            // If the post fails, nothing else would free the function, so it is deleted here and
            // `done` is not called.
            if (!PostMessageW(window, kAnswer, 0, reinterpret_cast<LPARAM>(answer)))
                delete answer;
        }).detach();
    }

    HWND window_ = nullptr;
};

} // namespace

std::unique_ptr<PowerBackend> makeThreadedWin32PowerBackend() { return std::make_unique<ThreadedBackend>(); }

} // namespace zax
