#pragma once

#include <chrono>

class KvTextField;
class QWidget;

// The name a user types right after a "New …" command names the new element, however long its
// name field takes to be made and to start its edit: from the moment the command hands over the
// field until the field edits, the keys typed are held wherever they were headed (a field the
// command ended, the sidebar's search, the window) and then typed into the name field in the
// order they came. The same holds for the field of a dialog still to be made (a database's name, a
// password): the keys typed from the command on wait for it, also those the window system still
// sends to the window the dialog has just blocked, before the window manager activates the dialog
// (they go to the dialog from the first hold on). A click meanwhile, or a field that goes or never
// edits, hands the held keys to whatever has the focus then. One hold at a time for the whole
// program. Main thread only.
class KvNameTypeAhead {
 public:
  KvNameTypeAhead() = delete;

  // Gives `field` the focus, its edit starting with its text selected, and holds the keys typed
  // until it edits. A field whose window is not active yet becomes the window's focus child and
  // takes the keys when the window is activated and its edit starts. Null does nothing.
  static void editName(KvTextField* field);
  // Holds the keys typed from now on for a name field still to be made (a "New …" command's pane
  // built the first time, a dialog's field): editName or typeInto takes the hold over. A hold
  // already running goes on; one whose field never comes hands the keys to the focus after a while.
  static void holdKeysForComingField();
  // `field` (a dialog's line edit) takes the keys held for it as soon as it has the focus or a key
  // reaches it; keys typed after that reach it directly. Nothing happens without a hold waiting
  // for a field.
  static void typeInto(QWidget* field);
  // Whether keys are being held for a name field.
  static bool isHolding();

  // Tests: the name field starts its edit (a dialog's field takes the keys) this much later, as on
  // a slow machine (zero: at once).
  static void setEditDelayForTesting(std::chrono::milliseconds delay);
  // That delay; the "New …" commands make their name field this much later too.
  static std::chrono::milliseconds editDelayForTesting();
};
