#pragma once
// Whether a layout ends. Widgets lay themselves out through events they post to each other (a
// scroll bar shown asks its area to lay out again, which may hide it again, ...); a layout that
// never ends keeps posting them, in one delivery round or round after round, and the program
// no longer answers. LayoutWatch runs a step of work and then delivers what it posted until
// nothing of the kind is left.
//
//     LayoutWatch watch;
//     for (int width : widths)
//         EXPECT_TRUE(watch.Settles("width " + std::to_string(width), [&] { pane.resize(width, 400); }));
//
// A step whose events keep coming for `rounds` rounds is a failure (false). One that keeps the
// delivery itself going (it never returns) can be stopped by nothing but the end of the test
// program: after `limitMs` a thread of the watch names the step and ends the program.
#include <QApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class LayoutWatch : public QObject {
public:
    explicit LayoutWatch(int limitMs = 20000) : m_limit(limitMs) {
        qApp->installEventFilter(this);
        m_thread = std::thread([this] { Watch(); });
    }
    ~LayoutWatch() override {
        qApp->removeEventFilter(this);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    LayoutWatch(const LayoutWatch&) = delete;
    LayoutWatch& operator=(const LayoutWatch&) = delete;

    // Runs `work`, then delivers the events it posted and those they post in turn until a
    // round brings no more of the events that lay widgets out; false when they still come
    // after `rounds` rounds.
    bool Settles(const std::string& what, const std::function<void()>& work, int rounds = 500) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_step = what;
            m_started = std::chrono::steady_clock::now();
            m_running = true;
        }
        work();
        bool quiet = false;
        for (int round = 0; round < rounds && !quiet; ++round) {
            const long before = m_events;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            quiet = m_events == before;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        return quiet;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::LayoutRequest:
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
                ++m_events;
                break;
            default: break;
        }
        return false;
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_done) {
            m_wake.wait_for(lock, std::chrono::milliseconds(100));
            if (m_running && std::chrono::steady_clock::now() - m_started > std::chrono::milliseconds(m_limit)) {
                std::fprintf(stderr, "\nThe layout never ends (%s): the widgets keep posting events to each other.\n",
                             m_step.c_str());
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }

    const int m_limit;
    std::atomic<long> m_events{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_step;
    std::chrono::steady_clock::time_point m_started;
    bool m_running = false;
    bool m_done = false;
    std::thread m_thread;
};
