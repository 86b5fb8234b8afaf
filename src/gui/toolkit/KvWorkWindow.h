#pragma once

class QWidget;

// The window the user works in, as opposed to the short-lived windows beside it: a quick menu,
// a pop-over, a pop-up or a tool window belongs to the window it points at. A prompt, alert or
// sheet attached to one of those would go when it closes (usually at once, as the click that
// started the prompt closes the menu), so prompts attach to the work window instead.
// Main thread only.
namespace KvWorkWindow {

// Whether `window` (a top-level widget) is such a short-lived window.
bool isTransient(const QWidget* window);
// Marks `window` as a prompt (an alert, a password question): it answers one thing and goes. A
// prompt is no work window either: another prompt raised while it shows goes to the window it
// belongs to, so that it does not go when the first one is answered.
void markAsPrompt(QWidget* window);
bool isPrompt(const QWidget* window);
// The work window of `widget`: its window, or the window that one belongs to, through every
// level of menus and prompts; null for null or a transient window or prompt that belongs to none.
QWidget* of(QWidget* widget);
// The work window of the active window; a dialog that has just closed gives the window it
// belonged to. Null when no window is active.
QWidget* active();
// Where an alert or a sheet about to show goes: over `requested`'s work window while that one
// shows, else over the active work window; null when there is neither.
QWidget* ownerFor(QWidget* requested);
// Places `shown` (an alert or a sheet, not yet shown) over `owner` before it shows: `owner`
// becomes the window its platform window is transient for, so that the window manager keeps it
// with `owner` instead of placing it by itself (in a corner), and it stands in the middle of
// `owner` (at `owner`'s top for a sheet), within the screen. Without an owner it stands in the
// middle of the screen.
void placeOver(QWidget* shown, QWidget* owner, bool atTheTop = false);
// The prompt that waits for the user's answer (shown, and blocking the window it belongs to or
// every window), other than `besides`: the active one first; null when none waits.
QWidget* waitingPrompt(const QWidget* besides = nullptr);
// Shows `window` in front with the keys, as the program does by itself (after a timer, a
// synchronisation, a save, a download): while a prompt of another window waits for the user,
// `window` shows behind it without taking the keys, so that nothing covers the question and what
// the user types next still answers it.
void bringForward(QWidget* window);

}  // namespace KvWorkWindow
