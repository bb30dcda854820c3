// Loaded with LD_PRELOAD into an unchanged Qt program by bench_startup. When
// the program's first top-level window is exposed, Qt paints and flushes it
// while handling that event; right after, this writes the nanoseconds since
// the launcher's timestamp (KVT_BENCH_T0, CLOCK_MONOTONIC) to KVT_BENCH_OUT
// and ends the program through its event loop, as a normal exit.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class FirstFrame : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Expose) {
            const auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isTopLevel() && window->isExposed()) {
                m_seen = true;
                // Queued, so it runs once the expose, with its paint, is done.
                QTimer::singleShot(0, this, &FirstFrame::report);
            }
        }
        return false;
    }

private:
    void report()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long nanoseconds = now.tv_sec * 1000000000LL + now.tv_nsec;
        const char *start = std::getenv("KVT_BENCH_T0");
        const char *out = std::getenv("KVT_BENCH_OUT");
        if (start && out) {
            if (FILE *file = std::fopen(out, "w")) {
                std::fprintf(file, "%lld\n", nanoseconds - std::atoll(start));
                std::fclose(file);
            }
        }
        QCoreApplication::exit(0);
    }

    bool m_seen = false;
};

void installFirstFrame()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new FirstFrame(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFirstFrame)
