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

}  // namespace KvWorkWindow
