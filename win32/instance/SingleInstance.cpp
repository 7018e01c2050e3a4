/*
 * Keeps one running program per user session and carries request lines from a later start to the
 * running one over a named pipe. The constructor derives the mutex and pipe names from the given
 * name, the session id and the user's SID. handOverToRunning creates the mutex and, when it
 * already existed, waits for the pipe and sends the show request through ask. listen starts a
 * Listener thread that serves one pipe instance at a time, checks the client's user and reads one
 * line, then posts either show or the command to the program's thread and writes back whatever
 * answer arrives in time. The Listener's stop event ends the waits on that thread, and its
 * destructor sets it and joins.
 */
#include "win32/instance/SingleInstance.h"

#include "channel/Channel.h"

#include <windows.h>

#include <sddl.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zax::w32 {

namespace {

// How long a client may take to send its line, and a command its answer.
constexpr DWORD kRequestWaitMs = 2000;
// How long answer() waits for the command's reply; past it the connection is closed with nothing
// written, so the client gets an empty answer.
constexpr DWORD kAnswerWaitMs = 60000;
// How long a second start looks for the first one's pipe (it may be starting).
constexpr DWORD kFindRunningMs = 5000;

// Owns one kernel handle and closes it once; INVALID_HANDLE_VALUE is stored as null, so a single
// null test covers both failure values Win32 calls return.
struct Handle {
    HANDLE h = nullptr;
    explicit Handle(HANDLE handle = nullptr) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() {
        if (h)
            CloseHandle(h);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
};

// The user a process runs as, as a SID in its own buffer.
std::vector<unsigned char> userOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    const Handle owned(token);
    DWORD size = 0;
    // The first call only reports the size needed; a size of zero or a failed second call gives an
    // empty vector, which sidIn turns into null.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

// The SID points into `user`, so it is valid only while that vector lives unchanged.
PSID sidIn(std::vector<unsigned char> &user) {
    return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
}

// A null SID or a failed conversion gives the fixed text instead of failing, so the names are
// still built.
std::wstring sidText(PSID sid) {
    wchar_t *text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text))
        return L"unknown";
    std::wstring out(text);
    LocalFree(text);
    return out;
}

// Waits for an overlapped operation; false when it did not finish in time
// (then it is cancelled) or `stop` was set.
bool finish(HANDLE file, OVERLAPPED &o, DWORD waitMs, HANDLE stop, DWORD &transferred) {
    const HANDLE handles[] = {o.hEvent, stop};
    const DWORD which = WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, waitMs);
    // A timeout, the stop event or a failed wait all cancel the operation, then wait for the
    // cancellation to complete, because the OVERLAPPED and the buffer must not go out of scope
    // while the system may still write to them.
    if (which != WAIT_OBJECT_0) {
        CancelIoEx(file, &o);
        GetOverlappedResult(file, &o, &transferred, TRUE);
        return false;
    }
    return GetOverlappedResult(file, &o, &transferred, FALSE) != FALSE;
}

bool writeAll(HANDLE pipe, const std::string &text, HANDLE stop) {
    OVERLAPPED o{};
    const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    o.hEvent = event.h;
    DWORD written = 0;
    // Pending is the normal overlapped outcome; the byte count comes from finish, and a short
    // write counts as failure.
    if (!WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), nullptr, &o) &&
        GetLastError() != ERROR_IO_PENDING)
        return false;
    return finish(pipe, o, kRequestWaitMs, stop, written) && written == text.size();
}

// One line, without its end; none when it does not come whole in time or
// is longer than `limit`.
std::optional<std::string> readLine(HANDLE pipe, std::size_t limit, HANDLE stop) {
    std::string line;
    // One deadline for the whole line: each read gets only the time left, so a client sending a
    // byte at a time cannot stretch the wait.
    const ULONGLONG end = GetTickCount64() + kRequestWaitMs;
    const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    while (line.size() <= limit) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return std::nullopt;
        char buffer[64];
        OVERLAPPED o{};
        o.hEvent = event.h;
        ResetEvent(event.h);
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, nullptr, &o) && GetLastError() != ERROR_IO_PENDING &&
            GetLastError() != ERROR_MORE_DATA)
            return std::nullopt;
        if (!finish(pipe, o, static_cast<DWORD>(end - now), stop, got) && GetLastError() != ERROR_MORE_DATA)
            return std::nullopt;
        if (got == 0)
            return std::nullopt;
        for (DWORD i = 0; i < got; ++i) {
            if (buffer[i] == '\n')
                return line.size() <= limit ? std::optional<std::string>(line) : std::nullopt;
            line += buffer[i];
        }
    }
    return std::nullopt;
}

} // namespace

struct SingleInstance::Listener {
    std::wstring name;
    Post post;
    std::function<void()> show;
    std::function<void(const std::string &, Reply)> handle;
    std::vector<unsigned char> user;
    // Manual-reset: once set it stays signalled, so every later wait on it returns at once.
    Handle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread thread;

    ~Listener() {
        // Stop is set before the join so the thread's pending waits end and it can return; the
        // fields it uses outlive it.
        SetEvent(stop.h);
        if (thread.joinable())
            thread.join();
    }

    void serve();
    void answer(HANDLE pipe);
};

SingleInstance::SingleInstance(std::wstring name) {
    std::vector<unsigned char> user = userOf(GetCurrentProcess());
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    // The session id and the SID make the names differ per session and per user, so the same user
    // in another session runs an instance of its own.
    const std::wstring id = name + L"-" + std::to_wstring(session) + L"-" + sidText(sidIn(user));
    // "Local\": this session's namespace.
    mutexName_ = L"Local\\" + id;
    pipe_ = L"\\\\.\\pipe\\" + id;
}

SingleInstance::~SingleInstance() {
    listener_.reset();
    if (mutex_)
        CloseHandle(mutex_);
}

SingleInstance::Asked SingleInstance::ask(const std::string &request, int waitMs) const {
    Asked asked;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(waitMs);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        // ERROR_PIPE_BUSY means the one server instance is taken; the loop retries until the
        // deadline. SECURITY_IDENTIFICATION lets the server identify this client but not act as
        // it.
        pipe = CreateFileW(pipe_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY || GetTickCount64() >= end)
            break;
        // Another client is being answered: wait for the next instance.
        WaitNamedPipeW(pipe_.c_str(), 500);
    }
    if (pipe == INVALID_HANDLE_VALUE)
        return asked;
    const Handle owned(pipe);
    asked.reached = true;
    const std::string line = request + "\n";
    DWORD written = 0;
    // The write is synchronous; `reached` stays true even when it fails.
    if (!WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
        return asked;
    // The answer, until the running one closes the connection (reads block:
    // the server answers or disconnects within its own limits).
    char buffer[512];
    DWORD got = 0;
    // Reads until the server disconnects; the deadline is checked only between reads, so a read
    // already blocked is not cut short by it.
    while (GetTickCount64() < end && ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        asked.answer.append(buffer, got);
    return asked;
}

bool SingleInstance::handOverToRunning(bool show) {
    // The handle is kept in mutex_ whatever the outcome and closed only by the destructor, so
    // later starts see ERROR_ALREADY_EXISTS while this object lives.
    mutex_ = CreateMutexW(nullptr, FALSE, mutexName_.c_str());
    if (!mutex_ || GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    // Another start holds it: it listens, or soon will.
    const ULONGLONG end = GetTickCount64() + kFindRunningMs;
    while (GetTickCount64() < end) {
        // ERROR_SEM_TIMEOUT means the pipe exists but its instance is busy, which still proves a
        // running one; a pipe not yet created fails otherwise and the loop sleeps and retries.
        if (WaitNamedPipeW(pipe_.c_str(), 200) || GetLastError() == ERROR_SEM_TIMEOUT) {
            if (!show)
                return true;
            // The running one may bring its window to the front.
            AllowSetForegroundWindow(ASFW_ANY);
            if (ask(std::string(cli::kShowRequest), static_cast<int>(kRequestWaitMs)).reached)
                return true;
        }
        Sleep(50);
    }
    // Nobody answers (it hangs, or is ending): run on our own all the same,
    // rather than leave the user without a window.
    return false;
}

void SingleInstance::listen(Post post, std::function<void()> show,
                            std::function<void(const std::string &, Reply)> handle) {
    auto listener = std::make_unique<Listener>();
    listener->name = pipe_;
    listener->post = std::move(post);
    listener->show = std::move(show);
    listener->handle = std::move(handle);
    listener->user = userOf(GetCurrentProcess());
    // The thread gets a raw pointer; listener_ owns the Listener, whose destructor joins the
    // thread before the fields go.
    Listener *l = listener.get();
    listener->thread = std::thread([l] { l->serve(); });
    listener_ = std::move(listener);
}

void SingleInstance::Listener::serve() {
    // Only this user may open the pipe; nobody from another machine.
    const std::wstring sddl = L"D:P(A;;GA;;;" + sidText(sidIn(user)) + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return;
    SECURITY_ATTRIBUTES sa{sizeof sa, descriptor, FALSE};
    bool first = true;
    const Handle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    while (WaitForSingleObject(stop.h, 0) != WAIT_OBJECT_0) {
        // At most one instance at a time; the first-instance flag makes the first creation fail
        // when another process already owns the name, which ends serve.
        const Handle server(CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 8192, 512, 0, &sa));
        first = false;
        if (!server.h)
            break;
        OVERLAPPED o{};
        o.hEvent = connected.h;
        ResetEvent(connected.h);
        // ERROR_PIPE_CONNECTED means the client connected between creation and this call, so it
        // counts as ready.
        bool ready = ConnectNamedPipe(server.h, &o) != FALSE || GetLastError() == ERROR_PIPE_CONNECTED;
        if (!ready && GetLastError() == ERROR_IO_PENDING) {
            DWORD unused = 0;
            ready = finish(server.h, o, INFINITE, stop.h, unused);
        }
        if (ready)
            answer(server.h);
        // Flushing lets the client read the answer before the disconnect discards it; the instance
        // is then closed and a new one made for the next client.
        FlushFileBuffers(server.h);
        DisconnectNamedPipe(server.h);
    }
    LocalFree(descriptor);
}

void SingleInstance::Listener::answer(HANDLE client) {
    ULONG clientId = 0;
    std::vector<unsigned char> clientUser;
    // If the process id, the process or its token cannot be had, clientUser stays empty and the
    // client is refused as another user.
    if (GetNamedPipeClientProcessId(client, &clientId)) {
        const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, clientId));
        if (process.h)
            clientUser = userOf(process.h);
    }
    if (!sidIn(clientUser) || !EqualSid(sidIn(clientUser), sidIn(user))) {
        writeAll(client, cli::encodeAnswer(cli::otherUsersRequest()), stop.h);
        return;
    }
    const std::optional<std::string> line = readLine(client, cli::kMaxRequest, stop.h);
    // A show request gets no answer; the connection just closes.
    if (line && *line == cli::kShowRequest) {
        post(show);
        return;
    }
    if (!line || !handle) {
        writeAll(client, cli::encodeAnswer(cli::malformedRequest()), stop.h);
        return;
    }
    // The answer comes from the program's thread, whenever the command is done.
    struct Waiting {
        // Shared with the reply closure, which may run after answer() gave up; the exchange lets
        // only the first reply count, later ones are ignored.
        Handle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        std::string answer;
        std::atomic<bool> answered{false};
    };
    auto waiting = std::make_shared<Waiting>();
    post([this, waiting, request = *line] {
        handle(request, [waiting](const std::string &answer) {
            if (waiting->answered.exchange(true))
                return;
            waiting->answer = answer;
            SetEvent(waiting->done.h);
        });
    });
    const HANDLE handles[] = {waiting->done.h, stop.h};
    if (WaitForMultipleObjects(2, handles, FALSE, kAnswerWaitMs) == WAIT_OBJECT_0)
        writeAll(client, waiting->answer, stop.h);
}

} // namespace zax::w32
