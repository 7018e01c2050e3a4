// The logind backend against python-dbusmock's fake logind on a private
// system bus (tests/e2e/private_bus.py starts both and runs this binary).
// Nothing here may ever reach a real logind: main() refuses to run unless the
// system bus is the private one the wrapper announced.

#include "power/logind/LogindPowerBackend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;
using zax::LogindPowerBackend;
using zax::PowerAction;
using zax::PowerResult;

namespace {

// The well-known bus name of logind and its two objects: the manager, and the session named "auto"
// that SetUp adds to the fake. Every power request and check the tests expect goes to one of these
// paths.
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
// The control interface python-dbusmock puts on each fake object. Reset, AddSession, ClearCalls,
// GetCalls and AddMethod are called through it, and those calls are never counted as the
// program's.
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// Set (to a folder) only in the child process that runs without any bus.
constexpr const char *kAbsentBusDirEnv = "ZAX_TEST_ABSENT_BUS_DIR";
// Set only in the child process whose clocks run fast (libfaketime).
constexpr const char *kFastClockEnv = "ZAX_TEST_FAST_CLOCK";
// Holds the address of the private system bus that private_bus.py started. onSafeBus() requires
// DBUS_SYSTEM_BUS_ADDRESS to equal it, and NoSystemBus removes it from the child's environment.
constexpr const char *kPrivateBusEnv = "ZAX_PRIVATE_SYSTEM_BUS";
// The processes of the fake logind and of the private bus (private_bus.py).
constexpr const char *kFakeLogindPidEnv = "ZAX_FAKE_LOGIND_PID";
// Both pid variables are read only by LogindGoesAway. qEnvironmentVariableIntValue gives 0 when a
// variable is unset or not a number, so the test stops before sending SIGTERM to a pid of 0.
constexpr const char *kPrivateBusPidEnv = "ZAX_PRIVATE_BUS_PID";
// The test's own controls of the fake, beside logind's methods.
const QString kControlInterface = QStringLiteral("org.zax.Test.Control");
// Generous: under the fast clock a fake's answer must not seem late.
constexpr int kMockCallTimeoutMs = 10 * 60 * 1000;

// Builds the child's bus address from a folder, for example "/tmp/x" gives
// "unix:path=/tmp/x/absent_bus_socket". NoSystemBus uses it to set up the child and onSafeBus()
// uses it to check the child, so both must build the same string.
QString absentBusAddress(const QString &dir) {
    return QStringLiteral("unix:path=") + dir + QStringLiteral("/absent_bus_socket");
}

// Runs the event loop until `ready` or `limit` has passed.
bool spinUntil(const std::function<bool()> &ready, std::chrono::milliseconds limit) {
    // The elapsed time is checked before each slice of events. A `ready` that is already true
    // returns at once, and a late one can overshoot `limit` by up to one 20 ms slice.
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Pumps events without a condition, so queued D-Bus replies and timers get delivered. Tests use it
// to leave time for a second, unwanted call of `done`.
void spinFor(std::chrono::milliseconds span) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Records every call of `done`, and whether it came from inside request().
struct Outcome {
    // Counts calls instead of holding a flag, so a second call of `done` shows up as 2 and not as
    // a silently overwritten result.
    int calls = 0;
    bool calledInsideRequest = false;
    PowerResult result;
};

void request(zax::PowerBackend &backend, PowerAction action, bool interactive,
             const std::shared_ptr<Outcome> &outcome) {
    // Heap-held so the lambda can read it after this frame ends. It is true only while
    // backend.request() is on the stack, so a `done` called synchronously from inside request()
    // leaves calledInsideRequest set.
    auto inside = std::make_shared<bool>(true);
    // The lambda holds its own copy of `outcome`, which keeps the Outcome alive however late the
    // backend answers. Each call overwrites `result`, so after two calls only the last result
    // remains.
    backend.request(action, interactive, [outcome, inside](PowerResult result) {
        ++outcome->calls;
        outcome->calledInsideRequest = outcome->calledInsideRequest || *inside;
        outcome->result = std::move(result);
    });
    *inside = false;
}

// One call the fake logind recorded: the method name and its arguments, each taken out of its
// D-Bus variant.
struct RecordedCall {
    QString method;
    QVariantList args;
};

// Sends a blocking call to the fake logind on the process's system bus, by default on the mock
// control interface. Passing `interface` reaches logind's own methods or the test controls.
QDBusMessage callMock(const QString &path, const QString &method, const QVariantList &args = {},
                      const QString &interface = kMockInterface) {
    QDBusMessage message = QDBusMessage::createMethodCall(kLogind, path, interface, method);
    message.setArguments(args);
    // The ten-minute limit is measured on the process clock. Under the twenty-times clock of the
    // fast-clock child it is still 30 real seconds, well beyond any real reply time.
    return QDBusConnection::systemBus().call(message, QDBus::Block, kMockCallTimeoutMs);
}

std::vector<RecordedCall> recordedCalls(const QString &path) {
    const QDBusMessage reply = callMock(path, QStringLiteral("GetCalls"));
    // EXPECT and not ASSERT, since gtest's ASSERT macros can only be used in functions returning
    // void. On an error reply the arguments are empty and an empty list is returned.
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    std::vector<RecordedCall> calls;
    if (reply.arguments().isEmpty())
        return calls;
    // a(tsav): timestamp, method name, arguments
    const auto arg = reply.arguments().at(0).value<QDBusArgument>();
    // Walks the a(tsav) reply: for each structure it reads the timestamp, which is then dropped,
    // the method name, and the array of variants. Every beginArray and beginStructure is paired
    // with its end so the argument stays in step.
    arg.beginArray();
    while (!arg.atEnd()) {
        qulonglong stamp = 0;
        RecordedCall call;
        arg.beginStructure();
        arg >> stamp >> call.method;
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant value;
            arg >> value;
            call.args.push_back(value.variant());
        }
        arg.endArray();
        arg.endStructure();
        // The test's own controls are no calls of the program.
        if (!call.method.startsWith(QLatin1String("Zax")))
            calls.push_back(call);
    }
    arg.endArray();
    return calls;
}

// Renders calls for failure messages, for example a single PowerOff(true) gives "PowerOff(true,)
// ". No calls gives "nothing", so an empty list is still visible in the output.
std::string describe(const std::vector<RecordedCall> &calls) {
    std::string out;
    for (const auto &call : calls) {
        out += call.method.toStdString() + "(";
        for (const auto &value : call.args)
            out += value.toString().toStdString() + ",";
        out += ") ";
    }
    return out.empty() ? "nothing" : out;
}

// A Python string literal holding `text`.
QString pythonLiteral(const QString &text) {
    // Backslashes are doubled before quotes are escaped. The other order would double the
    // backslash just added before each quote: It's becomes 'It\'s' only in this order.
    QString escaped = text;
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    escaped.replace(QStringLiteral("'"), QStringLiteral("\\'"));
    return QStringLiteral("'") + escaped + QStringLiteral("'");
}

// Replaces a logind method of the fake with one running `code` (Python).
void replaceMethod(const QString &path, const QString &interface, const QString &method, const QString &signature,
                   const QString &code) {
    // AddMethod takes interface, method name, in-signature, out-signature and Python code. The
    // out-signature is empty here, so the replacement returns nothing. The ASSERT ends only this
    // helper, so callers keep going after a failure.
    const QDBusMessage reply =
        callMock(path, QStringLiteral("AddMethod"), {interface, method, signature, QString(), code});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

struct Target {
    QString path;
    QString interface;
    QString method;
    bool takesInteractive;
};

// The fake's `target` method keeps its callers waiting until answerWaiting(),
// while the fake goes on answering everything else: as logind does while
// polkit's dialog waits for the user. (dbus-python lets a method answer later
// through callbacks it passes in, here as `_`, once the method says it does.)
void deferAnswers(const Target &target) {
    // The replacement only stores its `_` on the fake's object. It must be installed before
    // ZaxAnswerLater runs, because that control marks the method entry held at that moment, and a
    // later AddMethod would put an unmarked entry in its place.
    replaceMethod(target.path, target.interface, target.method,
                  target.takesInteractive ? QStringLiteral("b") : QString(),
                  QStringLiteral("self.__dict__.setdefault('zax_waiting', []).append(_)"));
    // This control empties the list of waiting callers and sets `_dbus_async_callbacks` on the
    // method entry for target.interface and target.method, naming zax_ok and zax_err as the
    // callbacks dbus-python passes in. With that set, the method's return no longer answers the
    // caller.
    replaceMethod(target.path, kControlInterface, QStringLiteral("ZaxAnswerLater"), QStringLiteral("ss"),
                  QStringLiteral("self.zax_waiting = []\n"
                                 "self.methods[args[0]][args[1]][3]._dbus_async_callbacks = ('zax_ok', 'zax_err')"));
    const QDBusMessage reply =
        callMock(target.path, QStringLiteral("ZaxAnswerLater"), {target.interface, target.method}, kControlInterface);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

// Answers every caller the deferred method keeps waiting, with success.
void answerWaiting(const Target &target) {
    // Installed on first use, and again on each later call, as a control without arguments. It
    // pops the whole waiting list and calls each entry's zax_ok, which sends the success reply to
    // its caller. An empty or missing list answers nobody.
    replaceMethod(target.path, kControlInterface, QStringLiteral("ZaxAnswer"), QString(),
                  QStringLiteral("for waiting in self.__dict__.pop('zax_waiting', []):\n"
                                 "    waiting['zax_ok']()"));
    const QDBusMessage reply = callMock(target.path, QStringLiteral("ZaxAnswer"), {}, kControlInterface);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

// Maps each action to the object, interface and logind method the backend is expected to call.
// Only LogOff goes to the session object, and its Terminate takes no interactive flag. A value no
// case matches gets an empty Target.
Target targetOf(PowerAction action) {
    switch (action) {
    case PowerAction::Shutdown: return {kManagerPath, kManagerInterface, QStringLiteral("PowerOff"), true};
    case PowerAction::Restart: return {kManagerPath, kManagerInterface, QStringLiteral("Reboot"), true};
    case PowerAction::Hibernate: return {kManagerPath, kManagerInterface, QStringLiteral("Hibernate"), true};
    case PowerAction::LogOff: return {kSessionPath, kSessionInterface, QStringLiteral("Terminate"), false};
    }
    // Reached only by a value outside the four actions.
    return {};
}

// Used for test names, traces and failure messages. Unknown values print as "Unknown".
const char *nameOf(PowerAction action) {
    switch (action) {
    case PowerAction::Shutdown: return "Shutdown";
    case PowerAction::Restart: return "Restart";
    case PowerAction::LogOff: return "LogOff";
    case PowerAction::Hibernate: return "Hibernate";
    }
    return "Unknown";
}

class LogindBackendTest : public ::testing::Test {
protected:
    // Each test starts from a reset fake. Reset would drop the session, so it is added again
    // afterwards, which creates kSessionPath.
    void SetUp() override {
        // A fresh fake logind for every test: no calls, no broken methods.
        QDBusMessage reply = callMock(kManagerPath, QStringLiteral("Reset"));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        reply = callMock(kManagerPath, QStringLiteral("AddSession"),
                         {QStringLiteral("auto"), QStringLiteral("seat0"), QVariant::fromValue(1000u),
                          QStringLiteral("zaxtest"), true});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // Clears what Reset and AddSession left recorded on both objects, so recordedCalls()
        // reports only what the test itself caused.
        for (const QString &path : {kManagerPath, kSessionPath}) {
            reply = callMock(path, QStringLiteral("ClearCalls"));
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        }
    }

    // Sends one request and waits up to `limit` for its first `done`. It returns the Outcome even
    // on timeout, after the EXPECT has recorded the failure, so callers can still inspect calls
    // and result.
    std::shared_ptr<Outcome> run(LogindPowerBackend &backend, PowerAction action, bool interactive,
                                 std::chrono::milliseconds limit = 5s) {
        auto outcome = std::make_shared<Outcome>();
        request(backend, action, interactive, outcome);
        EXPECT_TRUE(spinUntil([&] { return outcome->calls > 0; }, limit))
            << "done was never called for " << nameOf(action);
        // Leave room for a second, wrong call of `done`.
        spinFor(50ms);
        return outcome;
    }
};

// --- every action reaches its logind method, with the interactive flag ------

struct SendCase {
    PowerAction action;
    bool interactive;
};

// gtest prints parameters through this overload in failure messages, e.g. "Shutdown quiet".
void PrintTo(const SendCase &c, std::ostream *out) {
    *out << nameOf(c.action) << (c.interactive ? " interactive" : " quiet");
}

// One fixture per parameter set, so every case still gets SetUp's fresh fake.
class SendsTheRightCall : public LogindBackendTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendsTheRightCall, AndReportsSuccess) {
    const SendCase c = GetParam();
    const Target target = targetOf(c.action);
    LogindPowerBackend backend(nullptr);

    // Each case runs against the fake's default methods, which answer with success, so a failing
    // result points at the backend.
    const auto outcome = run(backend, c.action, c.interactive);

    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->calledInsideRequest);
    EXPECT_TRUE(outcome->result.ok) << outcome->result.error;
    EXPECT_EQ(outcome->result.error, "");

    const auto calls = recordedCalls(target.path);
    ASSERT_EQ(calls.size(), 1u) << describe(calls);
    EXPECT_EQ(calls[0].method, target.method);
    if (target.takesInteractive) {
        ASSERT_EQ(calls[0].args.size(), 1);
        // The type is checked as well as the value: an integer or string argument that merely
        // converts to true would fail here.
        EXPECT_EQ(calls[0].args[0].metaType().id(), QMetaType::Bool);
        EXPECT_EQ(calls[0].args[0].toBool(), c.interactive);
    } else {
        EXPECT_TRUE(calls[0].args.isEmpty()) << describe(calls);
    }
    // Nothing on the other object.
    const QString other = target.path == kManagerPath ? kSessionPath : kManagerPath;
    EXPECT_TRUE(recordedCalls(other).empty()) << describe(recordedCalls(other));
}

// Covers all four actions, each with interactive on and off. The name generator yields test names
// such as Restart_quiet, since gtest names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryAction, SendsTheRightCall,
    ::testing::Values(SendCase{PowerAction::Shutdown, true}, SendCase{PowerAction::Shutdown, false},
                      SendCase{PowerAction::Restart, true}, SendCase{PowerAction::Restart, false},
                      SendCase{PowerAction::Hibernate, true}, SendCase{PowerAction::Hibernate, false},
                      SendCase{PowerAction::LogOff, true}, SendCase{PowerAction::LogOff, false}),
    [](const ::testing::TestParamInfo<SendCase> &param) {
        // Builds names such as LogOff_interactive from nameOf and the flag.
        return std::string(nameOf(param.param.action)) + (param.param.interactive ? "_interactive" : "_quiet");
    });

// --- a refusal from logind comes back classified, with logind's message -----

struct RefusalCase {
    PowerAction action;
    const char *errorName;
    const char *message; // UTF-8
    zax::PowerRefusal refusal;
};

// Prints the case with the D-Bus error name, while the test checks that only the message reaches
// the result.
void PrintTo(const RefusalCase &c, std::ostream *out) { *out << nameOf(c.action) << " refused with " << c.errorName; }

class ReportsRefusal : public LogindBackendTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReportsRefusal, ClassifiedWithTheMessageAlone) {
    const RefusalCase c = GetParam();
    const Target target = targetOf(c.action);
    const QString message = QString::fromUtf8(c.message);
    // The fake method raises the case's D-Bus error with its message. Both texts pass through
    // pythonLiteral, so quotes and non-ASCII characters in them reach Python intact.
    replaceMethod(target.path, target.interface, target.method,
                  target.takesInteractive ? QStringLiteral("b") : QString(),
                  QStringLiteral("raise dbus.exceptions.DBusException(%1, name=%2)")
                      .arg(pythonLiteral(message), pythonLiteral(QString::fromUtf8(c.errorName))));
    LogindPowerBackend backend(nullptr);

    const auto outcome = run(backend, c.action, true);

    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->calledInsideRequest);
    EXPECT_FALSE(outcome->result.ok);
    EXPECT_EQ(outcome->result.refusal, c.refusal);
    // The D-Bus error name is for programs, not for the user.
    EXPECT_EQ(outcome->result.error, c.message);
    // No lock is taken in this test, so even if the backend looks at the inhibitors it must name
    // no holder.
    EXPECT_TRUE(outcome->result.holder.empty()) << outcome->result.holder;
    // It was asked, once (a refusal may be followed by a look at the inhibitor locks).
    const auto calls = recordedCalls(target.path);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].method, target.method);
    // Any call after the first is allowed only if it is ListInhibitors. A retry of the power
    // method, or any other call, fails.
    for (std::size_t i = 1; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].method, QStringLiteral("ListInhibitors")) << describe(calls);
}

// Both SleepVerbNotSupported cases share an error name and differ only in the message, so the
// backend must look at the text to tell NotSupported from NotEnoughSwap. The last case carries a
// non-ASCII UTF-8 message, which must come back byte for byte.
INSTANTIATE_TEST_SUITE_P(
    LogindSaysNo, ReportsRefusal,
    ::testing::Values(
        RefusalCase{PowerAction::Shutdown, "org.freedesktop.DBus.Error.AccessDenied", "Permission denied",
                    zax::PowerRefusal::NotAuthorized},
        RefusalCase{PowerAction::Restart, "org.freedesktop.PolicyKit1.Error.NotAuthorized", "Not authorized",
                    zax::PowerRefusal::NotAuthorized},
        RefusalCase{PowerAction::Restart, "org.freedesktop.login1.OperationInProgress",
                    "There's already a shutdown or sleep operation in progress", zax::PowerRefusal::Other},
        RefusalCase{PowerAction::Hibernate, "org.freedesktop.login1.SleepVerbNotSupported",
                    "Sleep verb \"hibernate\" not supported", zax::PowerRefusal::NotSupported},
        RefusalCase{PowerAction::Hibernate, "org.freedesktop.login1.SleepVerbNotSupported",
                    "Not enough suitable swap space for hibernation available on compatible block devices "
                    "and file systems",
                    zax::PowerRefusal::NotEnoughSwap},
        RefusalCase{PowerAction::Shutdown, "org.freedesktop.DBus.Error.ServiceUnknown", "The name is not activatable",
                    zax::PowerRefusal::Unreachable},
        // logind's own answer that something it asked in turn (polkit) took too long.
        RefusalCase{PowerAction::Shutdown, "org.freedesktop.DBus.Error.NoReply", "Did not receive a reply",
                    zax::PowerRefusal::NoAnswer},
        RefusalCase{PowerAction::Restart, "org.freedesktop.DBus.Error.TimedOut", "Connection timed out",
                    zax::PowerRefusal::NoAnswer},
        RefusalCase{PowerAction::LogOff, "org.freedesktop.DBus.Error.AccessDenied", "拒绝访问：未授权",
                    zax::PowerRefusal::NotAuthorized}),
    [](const ::testing::TestParamInfo<RefusalCase> &param) {
        // The index tells apart cases that share an action, e.g. Restart_1 and Restart_2.
        return std::string(nameOf(param.param.action)) + "_" + std::to_string(param.index);
    });

// --- a lock held by another program is named --------------------------------

TEST_F(LogindBackendTest, ARefusalUnderAnInhibitorLockNamesTheProgramThatHoldsIt) {
    // Another program blocks shutdowns (and only delays sleep); logind then
    // refuses a shutdown the user may not force.
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(kLogind, kManagerPath, kManagerInterface, QStringLiteral("Inhibit"));
    // The replies stay alive until the test ends, because logind ties an inhibitor lock to the
    // file descriptor its reply carries.
    std::vector<QDBusMessage> locks;
    // The delay lock on sleep must be ignored. The block lock on "shutdown:sleep" covers both
    // shutdowns and sleep, so it must be named for all three actions.
    for (const auto &[what, who, why, mode] :
         {std::tuple{"sleep", "Media Player", "Playing", "delay"},
          std::tuple{"shutdown:sleep", "Package Updater", "Upgrading 12 packages", "block"}}) {
        inhibit.setArguments(
            {QString::fromLatin1(what), QString::fromUtf8(who), QString::fromUtf8(why), QString::fromLatin1(mode)});
        locks.push_back(QDBusConnection::systemBus().call(inhibit));
        ASSERT_EQ(locks.back().type(), QDBusMessage::ReplyMessage) << locks.back().errorMessage().toStdString();
    }
    // One fresh backend per action, and the method is replaced each time. Each action's Target
    // uses a bool signature, so "b" fits all three.
    for (const PowerAction action : {PowerAction::Shutdown, PowerAction::Restart, PowerAction::Hibernate}) {
        SCOPED_TRACE(nameOf(action));
        const Target target = targetOf(action);
        replaceMethod(target.path, target.interface, target.method, QStringLiteral("b"),
                      QStringLiteral("raise dbus.exceptions.DBusException('Operation inhibited', "
                                     "name='org.freedesktop.DBus.Error.AccessDenied')"));
        LogindPowerBackend backend(nullptr);
        const auto outcome = run(backend, action, true);
        EXPECT_FALSE(outcome->result.ok);
        EXPECT_EQ(outcome->result.refusal, zax::PowerRefusal::Inhibited);
        EXPECT_EQ(outcome->result.holder, "Package Updater");
        EXPECT_EQ(outcome->result.holderWhy, "Upgrading 12 packages");
    }
}

// With only a delay lock present, the refusal keeps its classification from the error name, and no
// holder is filled in.
TEST_F(LogindBackendTest, ADelayLockAloneLeavesTheRefusalAsItWas) {
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(kLogind, kManagerPath, kManagerInterface, QStringLiteral("Inhibit"));
    inhibit.setArguments(
        {QStringLiteral("shutdown"), QStringLiteral("Editor"), QStringLiteral("Saving"), QStringLiteral("delay")});
    const QDBusMessage lock = QDBusConnection::systemBus().call(inhibit);
    ASSERT_EQ(lock.type(), QDBusMessage::ReplyMessage) << lock.errorMessage().toStdString();
    replaceMethod(kManagerPath, kManagerInterface, QStringLiteral("PowerOff"), QStringLiteral("b"),
                  QStringLiteral("raise dbus.exceptions.DBusException('Permission denied', "
                                 "name='org.freedesktop.DBus.Error.AccessDenied')"));
    LogindPowerBackend backend(nullptr);
    const auto outcome = run(backend, PowerAction::Shutdown, true);
    EXPECT_EQ(outcome->result.refusal, zax::PowerRefusal::NotAuthorized);
    EXPECT_TRUE(outcome->result.holder.empty());
}

// --- a check asks logind's Can* method and lists its block locks ------------

struct CheckCase {
    // A check case: the Can* method to fake, its answer, the expected availability, and whether
    // the backend must follow up with ListInhibitors. The cases show that follow-up for "yes",
    // "challenge" and "maybe", and none for "na" or "no".
    PowerAction action;
    const char *method;
    const char *answer; // what logind says
    zax::PowerAvailability availability;
    bool listsLocks; // asks for the locks too
};

// Prints e.g. "CanReboot says challenge".
void PrintTo(const CheckCase &c, std::ostream *out) { *out << c.method << " says " << c.answer; }

class ChecksAhead : public LogindBackendTest, public ::testing::WithParamInterface<CheckCase> {
protected:
    // Runs one check and waits up to 5 s for its answer. It flags an answer given from inside
    // check() or more than one answer, and returns nullopt when none came.
    std::optional<zax::PowerCheck> check(LogindPowerBackend &backend, PowerAction action) {
        std::optional<zax::PowerCheck> answer;
        int calls = 0;
        bool inside = true;
        backend.check(action, [&](zax::PowerCheck c) {
            ++calls;
            EXPECT_FALSE(inside) << "answered inside check()";
            answer = std::move(c);
        });
        inside = false;
        EXPECT_TRUE(spinUntil([&] { return calls > 0; }, 5s));
        spinFor(50ms);
        EXPECT_LE(calls, 1);
        return answer;
    }
};

TEST_P(ChecksAhead, TheAnswerOfItsMethod) {
    const CheckCase c = GetParam();
    // Registered with an empty in-signature and "s" as out-signature, so the fake returns the
    // case's answer as a string. For example, CanHibernate returning "na" must give NotAvailable
    // and exactly one recorded call.
    const QDBusMessage replaced =
        callMock(kManagerPath, QStringLiteral("AddMethod"),
                 {kManagerInterface, QString::fromLatin1(c.method), QString(), QStringLiteral("s"),
                  QStringLiteral("ret = '%1'").arg(QString::fromLatin1(c.answer))});
    ASSERT_EQ(replaced.type(), QDBusMessage::ReplyMessage) << replaced.errorMessage().toStdString();
    LogindPowerBackend backend(nullptr);
    const std::optional<zax::PowerCheck> answer = check(backend, c.action);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->availability, c.availability);
    EXPECT_FALSE(answer->inhibited);
    std::vector<QString> methods;
    for (const RecordedCall &call : recordedCalls(kManagerPath))
        methods.push_back(call.method);
    std::vector<QString> expected{QString::fromLatin1(c.method)};
    if (c.listsLocks)
        expected.push_back(QStringLiteral("ListInhibitors"));
    // Order and count both count: the Can* method first, then at most one ListInhibitors, and
    // nothing else.
    EXPECT_EQ(methods, expected) << describe(recordedCalls(kManagerPath));
}

// Five answers logind can give, each mapped to its availability. Only three of them must lead to a
// look at the locks.
INSTANTIATE_TEST_SUITE_P(
    LogindSays, ChecksAhead,
    ::testing::Values(
        CheckCase{PowerAction::Shutdown, "CanPowerOff", "yes", zax::PowerAvailability::Yes, true},
        CheckCase{PowerAction::Restart, "CanReboot", "challenge", zax::PowerAvailability::Challenge, true},
        CheckCase{PowerAction::Hibernate, "CanHibernate", "na", zax::PowerAvailability::NotAvailable, false},
        CheckCase{PowerAction::Shutdown, "CanPowerOff", "no", zax::PowerAvailability::NotAllowed, false},
        CheckCase{PowerAction::Hibernate, "CanHibernate", "maybe", zax::PowerAvailability::Unknown, true}),
    [](const ::testing::TestParamInfo<CheckCase> &param) {
        // Names such as Hibernate_2, since two cases share an action.
        return std::string(nameOf(param.param.action)) + "_" + std::to_string(param.index);
    });

// TEST_F on the parameterized fixture reuses its check() helper without any parameter. The Can*
// methods are left at the fake's defaults, which the test expects to answer Yes.
TEST_F(ChecksAhead, ABlockLockIsNamedAsARefusalNamesIt) {
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(kLogind, kManagerPath, kManagerInterface, QStringLiteral("Inhibit"));
    std::vector<QDBusMessage> locks;
    for (const auto &[what, who, why, mode] :
         {std::tuple{"sleep", "Media Player", "Playing", "delay"},
          std::tuple{"shutdown", "Package Updater", "Upgrading 12 packages", "block"}}) {
        inhibit.setArguments(
            {QString::fromLatin1(what), QString::fromUtf8(who), QString::fromUtf8(why), QString::fromLatin1(mode)});
        locks.push_back(QDBusConnection::systemBus().call(inhibit));
        ASSERT_EQ(locks.back().type(), QDBusMessage::ReplyMessage) << locks.back().errorMessage().toStdString();
    }
    LogindPowerBackend backend(nullptr);
    // A block lock on "shutdown" must mark both Shutdown and Restart inhibited, naming the block
    // holder and not the delay holder. One backend answers several checks in a row.
    for (const PowerAction action : {PowerAction::Shutdown, PowerAction::Restart}) {
        SCOPED_TRACE(nameOf(action));
        const std::optional<zax::PowerCheck> answer = check(backend, action);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->availability, zax::PowerAvailability::Yes);
        EXPECT_TRUE(answer->inhibited);
        EXPECT_EQ(answer->holder, "Package Updater");
        EXPECT_EQ(answer->holderWhy, "Upgrading 12 packages");
    }
    // Sleep is only delayed.
    const std::optional<zax::PowerCheck> hibernate = check(backend, PowerAction::Hibernate);
    ASSERT_TRUE(hibernate);
    EXPECT_FALSE(hibernate->inhibited);
    EXPECT_TRUE(hibernate->holder.empty());
}

// LogOff is checked without a single call, on either object.
TEST_F(ChecksAhead, LoggingOffAsksNothing) {
    LogindPowerBackend backend(nullptr);
    const std::optional<zax::PowerCheck> answer = check(backend, PowerAction::LogOff);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->availability, zax::PowerAvailability::Yes);
    EXPECT_TRUE(recordedCalls(kManagerPath).empty()) << describe(recordedCalls(kManagerPath));
    EXPECT_TRUE(recordedCalls(kSessionPath).empty()) << describe(recordedCalls(kSessionPath));
}

// An error reply to CanPowerOff must still bring an answer, with the availability Unknown and not
// a failed check.
TEST_F(ChecksAhead, AnErrorLeavesItUnknown) {
    replaceMethod(kManagerPath, kManagerInterface, QStringLiteral("CanPowerOff"), QString(),
                  QStringLiteral("raise dbus.exceptions.DBusException('Permission denied', "
                                 "name='org.freedesktop.DBus.Error.AccessDenied')"));
    LogindPowerBackend backend(nullptr);
    const std::optional<zax::PowerCheck> answer = check(backend, PowerAction::Shutdown);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->availability, zax::PowerAvailability::Unknown);
}

// --- an answer that takes long ------------------------------------------------

// Run in a child process whose clocks run twenty times as fast, so forty
// seconds of waiting take two: every time limit of Qt's D-Bus (25 s unless
// told otherwise) and of the program itself would have struck by then.
TEST_F(LogindBackendTest, FastClockChild_AnAnswerAfterFortySecondsIsAwaitedAndIsTheOnlyOutcome) {
    // Only under the x20 clock do 40 seconds of waiting take two real ones. LateAnswer starts the
    // child in which this test runs.
    const Target powerOff = targetOf(PowerAction::Shutdown);
    deferAnswers(powerOff);
    LogindPowerBackend backend(nullptr);
    auto outcome = std::make_shared<Outcome>();
    request(backend, PowerAction::Shutdown, true, outcome);

    // 40 seconds of faked monotonic time pass, beyond Qt's 25-second default, and `done` must
    // still not have been called.
    spinFor(40s);
    EXPECT_EQ(outcome->calls, 0) << "reported before logind answered: " << outcome->result.error;
    // Asked once, and the fake answered other questions meanwhile.
    const auto asked = recordedCalls(kManagerPath);
    ASSERT_EQ(asked.size(), 1u) << describe(asked);
    EXPECT_EQ(asked[0].method, QStringLiteral("PowerOff"));

    // Replies to the held PowerOff call. The backend then has up to 60 fake seconds, 3 real ones,
    // to report success, and only once.
    answerWaiting(powerOff);
    ASSERT_TRUE(spinUntil([&] { return outcome->calls > 0; }, 60s));
    spinFor(1s);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->result.ok) << outcome->result.error;
    // A single recorded call also shows that the backend sent no retry while it waited.
    EXPECT_EQ(recordedCalls(kManagerPath).size(), 1u) << describe(recordedCalls(kManagerPath));
}

// The libfaketime that several threads may share (Qt's D-Bus has one of its own).
QString threadSafeFaketime() {
    // Looks in each folder under /usr/lib first, e.g. /usr/lib/x86_64-linux-gnu/faketime/, and
    // only then in the flat /usr/lib/faketime. The first file found wins, and an empty string
    // means none exists.
    for (const QString &dir : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = QStringLiteral("/usr/lib/") + dir + QStringLiteral("/faketime/libfaketimeMT.so.1");
        if (QFileInfo::exists(path))
            return path;
    }
    const QString flat = QStringLiteral("/usr/lib/faketime/libfaketimeMT.so.1");
    return QFileInfo::exists(flat) ? flat : QString();
}

// Re-runs this binary with libfaketime preloaded. The marker variable kFastClockEnv makes main()
// run only the FastClockChild_ test there.
TEST(LateAnswer, IsAwaitedOnAFastClock) {
    const QString faketime = threadSafeFaketime();
    ASSERT_FALSE(faketime.isEmpty()) << "libfaketimeMT.so.1 not found (Debian package: libfaketime)";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kFastClockEnv), QStringLiteral("1"));
    env.insert(QStringLiteral("LD_PRELOAD"), faketime);
    // "+0 x20" starts the fake clock at the real time and runs it twenty times as fast.
    env.insert(QStringLiteral("FAKETIME"), QStringLiteral("+0 x20"));
    env.insert(QStringLiteral("FAKETIME_DONT_RESET"), QStringLiteral("1"));
    // These variables would keep the monotonic clock real or take time from a file, either of
    // which would defeat the acceleration QElapsedTimer and Qt's timeouts rely on.
    for (const char *name : {"FAKETIME_DONT_FAKE_MONOTONIC", "DONT_FAKE_MONOTONIC", "FAKETIME_TIMESTAMP_FILE"})
        env.remove(QString::fromLatin1(name));
    // In the sanitizer build the preloaded library comes before the
    // sanitizer's runtime; it replaces no allocation function, so that is fine.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // ':' separates ASAN options, so an existing value is extended rather than replaced.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Started without arguments. The environment alone picks the child's test, and the 120-second
    // wait runs on this process's real clock.
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A zero exit alone could also mean the filter matched nothing, so the OK line proves the
    // child's test really ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] LogindBackendTest.FastClockChild_")))
        << output.toStdString();
}

// --- logind or the bus goes away while the answer is awaited --------------------

// Each runs on a bus of its own (CTest's logind_backend_logind_gone and
// logind_backend_bus_gone): it ends the fake logind or the bus itself.
class LogindGoesAway : public LogindBackendTest {
protected:
    // Holds one PowerOff call unanswered and then ends the process named by `pidVariable`.
    // Whichever process goes, the pending request must end once, as Unreachable, within 20 s.
    void awaitedThenGone(const char *pidVariable) {
        const qint64 pid = qEnvironmentVariableIntValue(pidVariable);
        ASSERT_GT(pid, 0) << pidVariable << " is not set: run me through private_bus.py";
        deferAnswers(targetOf(PowerAction::Shutdown));
        LogindPowerBackend backend(nullptr);
        auto outcome = std::make_shared<Outcome>();
        request(backend, PowerAction::Shutdown, true, outcome);
        // Polls the fake until it has recorded PowerOff, so the process is killed only after the
        // call reached it, and not while the call was still on its way.
        ASSERT_TRUE(spinUntil([&] { return !recordedCalls(kManagerPath).empty(); }, 10s));
        spinFor(200ms);
        ASSERT_EQ(outcome->calls, 0) << outcome->result.error;

        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0) << pidVariable;
        ASSERT_TRUE(spinUntil([&] { return outcome->calls > 0; }, 20s)) << "the wait never ended";
        spinFor(200ms);
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->result.ok);
        EXPECT_EQ(outcome->result.refusal, zax::PowerRefusal::Unreachable) << outcome->result.error;
    }
};

// main() runs the two LogindGoesAway tests only when a filter names them, since each ends the fake
// logind or the bus for every test after it.
TEST_F(LogindGoesAway, TheFakeLogindLeavesTheBus) { awaitedThenGone(kFakeLogindPidEnv); }

TEST_F(LogindGoesAway, TheBusItselfGoes) { awaitedThenGone(kPrivateBusPidEnv); }

// --- an unknown code is refused locally --------------------------------------

TEST_F(LogindBackendTest, UnknownCodeIsAnErrorAndNothingIsSent) {
    LogindPowerBackend backend(nullptr);

    // The cast yields a value outside the actions this file handles. The backend must refuse it
    // from the event loop and mention the number in its error text.
    const auto outcome = run(backend, static_cast<PowerAction>(4), true);

    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->calledInsideRequest);
    EXPECT_FALSE(outcome->result.ok);
    EXPECT_NE(outcome->result.error.find('4'), std::string::npos) << outcome->result.error;
    // Anything sent before `done` would be queued ahead of these questions.
    EXPECT_TRUE(recordedCalls(kManagerPath).empty()) << describe(recordedCalls(kManagerPath));
    EXPECT_TRUE(recordedCalls(kSessionPath).empty()) << describe(recordedCalls(kSessionPath));
}

// --- the backend's lifetime bounds its pending requests ----------------------

TEST_F(LogindBackendTest, DestroyedBackendDropsItsPendingRequest) {
    // The Outcome outlives the backend's scope. A callback after the backend is destroyed would
    // raise calls above 0 and not touch freed memory.
    auto outcome = std::make_shared<Outcome>();
    {
        LogindPowerBackend backend(nullptr);
        request(backend, PowerAction::Restart, true, outcome);
    }
    spinFor(500ms);
    EXPECT_EQ(outcome->calls, 0);
}

TEST_F(LogindBackendTest, DestroyedParentDropsThePendingRequest) {
    // The backend lives on the stack and is given a parent. Ending the parent first must be enough
    // to silence the pending Restart request.
    auto parent = std::make_unique<QObject>();
    LogindPowerBackend backend(parent.get());
    auto outcome = std::make_shared<Outcome>();
    request(backend, PowerAction::Restart, true, outcome);
    parent.reset();
    spinFor(500ms);
    EXPECT_EQ(outcome->calls, 0);
}

TEST_F(LogindBackendTest, DoneMayDestroyTheBackend) {
    auto backend = std::make_unique<LogindPowerBackend>(nullptr);
    int calls = 0;
    // The callback destroys the backend from inside its own `done`. The test then expects exactly
    // one call and no crash as the backend unwinds.
    backend->request(PowerAction::Hibernate, true, [&](PowerResult result) {
        ++calls;
        EXPECT_TRUE(result.ok) << result.error;
        backend.reset();
    });
    ASSERT_TRUE(spinUntil([&] { return calls > 0; }, 5s));
    spinFor(100ms);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(backend, nullptr);
}

// --- without any system bus --------------------------------------------------

// Runs only in a child process whose DBUS_SYSTEM_BUS_ADDRESS names a socket
// that does not exist (the system bus connection is per process).
TEST(NoBusChild, ReportsTheConnectionErrorOnceFromTheEventLoop) {
    // The system bus connection is made once per process, so its lastError is the same error the
    // backend must see and report.
    const QDBusConnection bus = QDBusConnection::systemBus();
    ASSERT_FALSE(bus.isConnected());
    const QDBusError why = bus.lastError();
    ASSERT_TRUE(why.isValid());

    // Shutdown goes to the manager and LogOff to the session object. Both must fail the same way:
    // once, from the event loop, with the connection's message.
    for (const PowerAction action : {PowerAction::Shutdown, PowerAction::LogOff}) {
        LogindPowerBackend backend(nullptr);
        auto outcome = std::make_shared<Outcome>();
        request(backend, action, true, outcome);
        EXPECT_EQ(outcome->calls, 0) << "reported from inside request()";
        ASSERT_TRUE(spinUntil([&] { return outcome->calls > 0; }, 5s)) << nameOf(action);
        spinFor(50ms);
        EXPECT_EQ(outcome->calls, 1) << nameOf(action);
        EXPECT_FALSE(outcome->calledInsideRequest);
        EXPECT_FALSE(outcome->result.ok);
        EXPECT_EQ(outcome->result.refusal, zax::PowerRefusal::Unreachable);
        EXPECT_EQ(outcome->result.error, why.message().toStdString());
    }
}

// Points the child's system bus at a socket inside an empty temporary folder, so the connection
// must fail. The private bus address is removed so the child cannot reach that bus.
TEST(NoSystemBus, RequestFailsWithTheConnectionError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kAbsentBusDirEnv), dir.path());
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), absentBusAddress(dir.path()));
    env.remove(QString::fromLatin1(kPrivateBusEnv));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // It really ran the child's test.
    EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] NoBusChild."))) << output.toStdString();
}

// Where may this process send power requests? Only to the private bus the
// wrapper started, or (in the child) to a socket that does not exist.
bool onSafeBus() {
    const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The child's branch: the address must be exactly the absent socket in the announced folder,
    // and that socket must not exist. Otherwise a real bus could be reached under the child's
    // name.
    if (qEnvironmentVariableIsSet(kAbsentBusDirEnv)) {
        const QString dir = qEnvironmentVariable(kAbsentBusDirEnv);
        const QString expected = absentBusAddress(dir);
        if (QString::fromUtf8(address) != expected) {
            std::fprintf(stderr, "refusing: DBUS_SYSTEM_BUS_ADDRESS is not %s\n", expected.toUtf8().constData());
            return false;
        }
        if (QFileInfo::exists(dir + QStringLiteral("/absent_bus_socket"))) {
            std::fprintf(stderr, "refusing: the absent bus socket exists\n");
            return false;
        }
        return true;
    }
    const QByteArray privateBus = qgetenv(kPrivateBusEnv);
    // An unset private bus variable refuses even when the address is also unset, since the two
    // empty values would otherwise compare equal.
    if (privateBus.isEmpty() || address != privateBus) {
        std::fprintf(stderr,
                     "refusing to run: DBUS_SYSTEM_BUS_ADDRESS (%s) is not the private test bus "
                     "(%s=%s); run me through tests/e2e/private_bus.py -- <this binary>\n",
                     address.isEmpty() ? "unset" : address.constData(), kPrivateBusEnv,
                     privateBus.isEmpty() ? "unset" : privateBus.constData());
        return false;
    }
    return true;
}

} // namespace

// onSafeBus() runs before QCoreApplication and gtest, so a refusal exits with 2 before any test
// could open a bus.
int main(int argc, char **argv) {
    // Checked before anything may connect to a bus.
    if (!onSafeBus())
        return 2;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The two marker variables select each child's single test group, whatever filter was
    // inherited.
    if (qEnvironmentVariableIsSet(kAbsentBusDirEnv))
        GTEST_FLAG_SET(filter, "NoBusChild.*");
    else if (qEnvironmentVariableIsSet(kFastClockEnv))
        GTEST_FLAG_SET(filter, "*.FastClockChild_*");
    else {
        // The children's tests run in their children only; those that end
        // the fake logind or the bus only when asked for by name.
        std::string filter = GTEST_FLAG_GET(filter);
        // By default this excludes both child groups and LogindGoesAway, e.g. "*" becomes
        // "*-NoBusChild.*:*.FastClockChild_*:LogindGoesAway.*". A filter naming "LogindGoesAway.*"
        // becomes "LogindGoesAway.*-NoBusChild.*:*.FastClockChild_*", so the named group runs.
        std::string own = "NoBusChild.*:*.FastClockChild_*";
        if (filter == "*")
            own += ":LogindGoesAway.*";
        // Negative patterns follow the first '-' of a filter.
        const bool hasNegative = filter.find('-') != std::string::npos;
        // Joins with ':' when the filter already has a negative part, e.g. "-Foo.*" becomes
        // "-Foo.*:NoBusChild.*:*.FastClockChild_*", and starts one with '-' otherwise.
        GTEST_FLAG_SET(filter, filter + (hasNegative ? ":" : "-") + own);
    }
    return RUN_ALL_TESTS();
}
