#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// Starts the application for the widget. The default starts the `kavaro` program found in the
// widget program's own folder (never one found through PATH), detached, with the arguments as
// they are (no shell). Tests install a recording launcher. Main thread only.
class KvWidgetLauncher {
 public:
  virtual ~KvWidgetLauncher() = default;
  // False when the program could not be started.
  virtual bool startKavaroWithArguments(const QStringList& arguments);
  // The program the default launcher starts.
  static QString kavaroProgramPath();
};
