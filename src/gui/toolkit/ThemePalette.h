#pragma once

class QPalette;
class QWidget;

namespace kvp {

// The palette of the current theme for the plain Qt widgets the views embed (line edits, the
// field editor, file dialogs, message boxes): every role is taken from a theme colour, so these
// widgets follow a theme change like the views that draw themselves. Main thread only.
class ThemePalette {
 public:
  ThemePalette() = delete;

  // The current theme's colours by role (disabled texts in the theme's disabled colour).
  static QPalette currentPalette();
  // Gives the widget (and its children) the current palette now and again after every
  // KvColor::themeChangedNotification(); the observer goes with the widget. Null is ignored.
  static void follow(QWidget* widget);
};

}  // namespace kvp
