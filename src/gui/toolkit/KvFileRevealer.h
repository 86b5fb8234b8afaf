#pragma once

#include <QtCore/QList>
#include <QtCore/QUrl>

#include <functional>

// Reveals files in the desktop's file manager: the freedesktop FileManager1 "ShowItems" call
// when a file manager answers on the session bus, else the first file's folder is opened. The
// opener can be replaced process-wide (tests record the calls instead). Main thread only.
class KvFileRevealer {
 public:
  using Opener = std::function<void(const QList<QUrl>& urls)>;

  // Nothing for an empty list.
  static void revealFilesInFileManager(const QList<QUrl>& urls);
  // Replaces the opener; an empty one restores the desktop's.
  static void setOpener(Opener opener);

 private:
  static void revealWithDesktop(const QList<QUrl>& urls);
};
