#pragma once

#include <functional>

class QObject;
class QString;
class QWidget;

// A long piece of work the window's thread must do itself (re-keying a database): a sheet of the
// window says what is going on, and the work starts only once the sheet is drawn, so the window
// shows a message, never an undrawn area, while the thread is busy. Main thread only.
namespace KvBusySheet {

// Shows `text` on a sheet of `window`'s window, runs `work` once the sheet has been drawn (at
// most half a second later, should the window system never show it) and closes the sheet.
// Without a window the work runs at once.
void runShowing(QWidget* window, const QString& text, const std::function<void()>& work);

// Shows `text` on a sheet of `window`'s window and returns at once, for work that runs on
// another thread while the window's thread goes on; the window owns the sheet, which goes with
// it. Null without a visible window. Close it with close().
QWidget* show(QWidget* window, const QString& text);
// Hides and releases a sheet of show(); nothing for null.
void close(QWidget* sheet);

// Shows `text` on a sheet of `window`'s window while `background` runs on a thread of its own,
// then runs `done` on the window's thread and closes the sheet. The window's thread goes on
// meanwhile: events, timers and painting (the sheet keeps input from the window). `background`
// must touch nothing of the window's thread. Should `context` go first, `done` never runs: the
// thread is waited for as `context` goes (so `background` must end on its own soon) and the
// sheet closes.
void runInBackgroundShowing(QWidget* window, const QString& text, QObject* context,
                            std::function<void()> background, std::function<void()> done);
// Runs on the background thread just before each `background` of runInBackgroundShowing (tests
// hold the work there); empty: none.
void setBeforeBackgroundWorkForTesting(std::function<void()> hook);

}  // namespace KvBusySheet
