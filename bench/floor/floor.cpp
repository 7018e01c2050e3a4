// The floor the benchmark holds the program against: the least a Qt 6
// Widgets program with the same face must cost. One frameless 382 x 111
// window at (50, 50), Chinese labels in the program's fonts, seven line
// edits, a tray icon with an eight-item menu, and a label that shows the
// time once a second. It talks to no bus and asks for no power action.
// The tray icon is set up after the window's first paint: the window does
// not need it to show its face, so neither cost waits for the other.
//
// Usage: zax-floor [--at X,Y]   (--at moves the window, so that the floor
// and the program can idle side by side without covering each other)

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <utility>

namespace {

// The faces the program shows on Linux, asked for by name as it does: its
// design faces "宋体" and "Arial" are not installed there.
const QStringList kSongti{QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                          QStringLiteral("Noto Sans CJK SC")};
const QStringList kArial{QStringLiteral("Liberation Sans")};

void installFonts() {
    QFont ui;
    ui.setFamilies(kSongti);
    ui.setPixelSize(12);
    QApplication::setFont(ui);
}

QLabel *label(QWidget *parent, const QString &text, int left, int top, int width, int height) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(left, top, width, height);
    return l;
}

QIcon trayIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(QColor(0, 136, 255));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 14, 14);
    return QIcon(pixmap);
}

QPoint position(const QStringList &args) {
    const qsizetype at = args.indexOf(QStringLiteral("--at"));
    if (at >= 0 && at + 1 < args.size()) {
        const QStringList xy = args.at(at + 1).split(QLatin1Char(','));
        if (xy.size() == 2)
            return {xy.at(0).toInt(), xy.at(1).toInt()};
    }
    return {50, 50};
}

class Window : public QWidget {
public:
    explicit Window(std::function<void()> afterFirstPaint)
        : QWidget(nullptr, Qt::FramelessWindowHint), afterFirstPaint_(std::move(afterFirstPaint)) {}

protected:
    void paintEvent(QPaintEvent *event) override {
        QWidget::paintEvent(event);
        if (afterFirstPaint_)
            QTimer::singleShot(0, this, std::exchange(afterFirstPaint_, nullptr));
    }

private:
    std::function<void()> afterFirstPaint_;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    installFonts();

    QMenu menu;
    for (const char *item : {"定时关机", "定时休眠", "立即关机", "重新启动", "注消", "休眠", "取消"})
        menu.addAction(QString::fromUtf8(item));
    QObject::connect(menu.addAction(QStringLiteral("退出")), &QAction::triggered, &app, &QApplication::quit);
    QSystemTrayIcon tray;
    Window window([&tray, &menu] {
        tray.setIcon(trayIcon());
        tray.setToolTip(QStringLiteral("ZAX floor"));
        tray.setContextMenu(&menu);
        tray.show();
    });
    window.setWindowTitle(QStringLiteral("ZAX floor"));
    window.setFixedSize(382, 111);
    window.move(position(QApplication::arguments()));

    QLabel *clock = label(&window, QStringLiteral("现在的时间是"), 116, 3, 184, 16);
    label(&window, QStringLiteral("2005年12月"), 8, 18, 60, 17);
    QLabel *day = label(&window, QStringLiteral("31"), 18, 35, 38, 30);
    QFont big;
    big.setFamilies(kArial);
    big.setPixelSize(35);
    big.setBold(true);
    day->setFont(big);
    label(&window, QStringLiteral("星期几"), 18, 67, 35, 17);
    label(&window, QStringLiteral("定时：    年   月   日   时   分"), 90, 27, 214, 16);
    label(&window, QStringLiteral("延时：延迟至    小时    分钟后"), 90, 47, 184, 16);
    label(&window, QStringLiteral("定时关机(休眠)有以上两种方式请选其一再按下相应按钮"), 69, 66, 310, 16);

    // No focus: a blinking caret would wake the floor twice a second.
    constexpr std::array<QRect, 7> edits{{{127, 26, 30, 16},
                                          {170, 26, 18, 16},
                                          {200, 26, 18, 16},
                                          {232, 26, 18, 16},
                                          {268, 26, 18, 16},
                                          {168, 46, 18, 16},
                                          {215, 46, 18, 16}}};
    for (const QRect &r : edits) {
        auto *edit = new QLineEdit(&window);
        edit->setGeometry(r);
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setAlignment(Qt::AlignCenter);
    }

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, clock, [clock] {
        clock->setText(QStringLiteral("现在的时间是") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    });
    tick.start(1000);

    window.show();
    return QApplication::exec();
}
