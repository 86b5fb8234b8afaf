#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <functional>
#include <memory>

class KvAlert;
class QWidget;

// Tells the user, in one alert, of the links found where the program's own folders and files
// belong (the data folder layer refuses or replaces them and names them here). Reports come from
// any thread at any moment, in the middle of a start, a save or a merge: they are collected, one
// per place, and told when the program is idle in a window the user works in (the database list
// or a database window holds the keys and no other question is open), over that window. Reports
// arriving while the alert is open, or later, wait for the next such moment. A place is told once
// a run, once an alert naming it was answered: an alert whose window closes under it tells
// nothing, and its places wait for the next one. What is still untold when the notice goes (links
// found as the program ends) is kept in the settings and told after the next start.
//
// Installs the folder layer's link reporter while it lives. Main thread only; the reports come
// from any thread.
class KvAppFolderLinkNotice : public QObject {
 public:
  // `databasesFolder` tells where the database list takes its databases from: a link there is
  // told with where the databases went.
  explicit KvAppFolderLinkNotice(std::function<QString()> databasesFolder,
                                 QObject* parent = nullptr);
  ~KvAppFolderLinkNotice() override;

  // The alert made and not yet answered (on screen, or waiting for its turn behind another
  // sheet); null while none is.
  std::shared_ptr<KvAlert> shownAlert() const;
  // Whether links found wait to be told (at the next idle moment).
  bool hasWaitingReports() const;
  // Whether a run that ended left links to be told after the next start.
  static bool hasLinksLeftForTheNextStart();
  // The setting those links are kept in ("KvFolderLinksToTell").
  static QString linksLeftKey();
  // Runs each time the waiting reports have been looked at, before an alert is made of them:
  // tests name another link just then, as a thread may.
  void setAfterLookForTesting(std::function<void()> hook) {
    m_afterLookForTesting = std::move(hook);
  }

 private:
  struct Report {
    QString path, target;
    bool replaced = false;
  };
  struct Shared;

  void tellWhenIdle();
  // The alert `made` (counted in m_alertsMade) went: when it was the last one made and went
  // without an answer, its places wait to be told again.
  void takeBackUnanswered(int made);
  // The window the user works in when an alert fits now; null otherwise.
  static QWidget* idleWorkWindow();
  QString lineFor(const Report& report) const;

  std::shared_ptr<Shared> m_shared;
  std::function<QString()> m_databasesFolder;
  QStringList m_told;  // places told this run
  QTimer m_wait;       // looks again for an idle moment while reports wait
  std::weak_ptr<KvAlert> m_shown;
  std::function<void()> m_afterLookForTesting;
  bool m_unanswered = false;  // the alert made last waits for its answer
  QList<Report> m_inAlert;    // what that alert tells
  int m_alertsMade = 0;
};
