#include "KvAppFolderLinkNotice.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <utility>

#include "DataFolder.h"
#include "KvAlert.h"
#include "KvOsxDBWindow.h"
#include "Localization.h"
#include "UserDefaults.h"

namespace {

// How often an idle moment is looked for while reports wait.
constexpr int kLookAgainMs = 300;

bool samePlace(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  if (QDir::cleanPath(a) == QDir::cleanPath(b)) return true;
  const QString canonicalA = QFileInfo(a).canonicalFilePath();
  return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// The notice the folder layer reports to (main thread only): a notice going after another was
// made (a program's delegate deleted late, after the next one's start) must not take the newer
// one's reporter with it.
KvAppFolderLinkNotice* g_reportingNotice = nullptr;

}  // namespace

// What the reporter (any thread) and the notice (main thread) share: the reports waiting, and the
// notice to wake while it lives.
struct KvAppFolderLinkNotice::Shared {
  QMutex lock;
  QList<Report> waiting;
  KvAppFolderLinkNotice* notice = nullptr;

  // The report waiting for `path`, or null; under the lock.
  Report* waitingFor(const QString& path) {
    for (Report& report : waiting)
      if (report.path == path) return &report;
    return nullptr;
  }
  // Adds `report` unless one for its place waits; under the lock.
  void addOnce(const Report& report) {
    if (!report.path.isEmpty() && !waitingFor(report.path)) waiting.append(report);
  }
};

KvAppFolderLinkNotice::KvAppFolderLinkNotice(std::function<QString()> databasesFolder,
                                             QObject* parent)
    : QObject(parent),
      m_shared(std::make_shared<Shared>()),
      m_databasesFolder(std::move(databasesFolder)) {
  m_shared->notice = this;
  g_reportingNotice = this;
  m_wait.setSingleShot(true);
  m_wait.setInterval(kLookAgainMs);
  connect(&m_wait, &QTimer::timeout, this, &KvAppFolderLinkNotice::tellWhenIdle);
  kvp::DataFolder::setLinkReporter(
      [shared = m_shared](const QString& path, const QString& target, bool replaced) {
        const QMutexLocker locker(&shared->lock);
        // A link refused when read and replaced when written is told as replaced.
        if (Report* waiting = shared->waitingFor(path)) {
          waiting->replaced = waiting->replaced || replaced;
          return;
        }
        shared->waiting.append({path, target, replaced});
        // Posted while the lock holds the notice alive; a notice gone takes its posted events.
        if (shared->notice)
          QMetaObject::invokeMethod(
              shared->notice, [notice = shared->notice] { notice->m_wait.start(); },
              Qt::QueuedConnection);
      });
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QVariantList left = defaults.arrayForKey(linksLeftKey());
  if (!left.isEmpty()) {
    defaults.removeObjectForKey(linksLeftKey());
    defaults.synchronize();
    const QMutexLocker locker(&m_shared->lock);
    for (const QVariant& item : left) {
      const QVariantMap report = item.toMap();
      m_shared->addOnce({report.value(QStringLiteral("path")).toString(),
                         report.value(QStringLiteral("target")).toString(),
                         report.value(QStringLiteral("replaced")).toBool()});
    }
    m_wait.start();
  }
}

KvAppFolderLinkNotice::~KvAppFolderLinkNotice() {
  if (g_reportingNotice == this) {
    kvp::DataFolder::setLinkReporter(nullptr);
    g_reportingNotice = nullptr;
  }
  QList<Report> untold = m_unanswered ? m_inAlert : QList<Report>();
  {
    const QMutexLocker locker(&m_shared->lock);
    m_shared->notice = nullptr;
    for (const Report& report : std::as_const(m_shared->waiting))
      if (!m_told.contains(report.path)) untold.append(report);
  }
  if (!untold.isEmpty()) {
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    QVariantList toTell = defaults.arrayForKey(linksLeftKey());
    for (const Report& report : std::as_const(untold))
      toTell.append(QVariantMap{{QStringLiteral("path"), report.path},
                                {QStringLiteral("target"), report.target},
                                {QStringLiteral("replaced"), report.replaced}});
    defaults.setObjectForKey(toTell, linksLeftKey());
    defaults.synchronize();
  }
  if (const std::shared_ptr<KvAlert> alert = m_shown.lock()) alert->close();
}

std::shared_ptr<KvAlert> KvAppFolderLinkNotice::shownAlert() const {
  // Also while it waits for its turn behind another sheet: its reports are no longer waiting.
  std::shared_ptr<KvAlert> alert = m_shown.lock();
  return alert && (alert->isShown() || m_unanswered) ? alert : nullptr;
}

bool KvAppFolderLinkNotice::hasWaitingReports() const {
  const QMutexLocker locker(&m_shared->lock);
  for (const Report& report : std::as_const(m_shared->waiting))
    if (!m_told.contains(report.path)) return true;
  return false;
}

QString KvAppFolderLinkNotice::linksLeftKey() {
  // The links a run found and could no longer tell (found as it ended, in the last saves of a
  // quit): the next start tells them.
  return QStringLiteral("KvFolderLinksToTell");
}

bool KvAppFolderLinkNotice::hasLinksLeftForTheNextStart() {
  return !kvp::UserDefaults::standardUserDefaults().arrayForKey(linksLeftKey()).isEmpty();
}

QWidget* KvAppFolderLinkNotice::idleWorkWindow() {
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return nullptr;
  QWidget* window = QApplication::activeWindow();
  if (!window || !window->isVisible() || window->isMinimized()) return nullptr;
  const bool databaseList = window->objectName() == QLatin1String("KvDatabaseManagerWindow");
  return databaseList || dynamic_cast<KvOsxDBWindow*>(window) ? window : nullptr;
}

QString KvAppFolderLinkNotice::lineFor(const Report& report) const {
  const QString target =
      report.target.isEmpty() ? kvp::tr("_FOLDER_LINK_TARGET_UNKNOWN") : report.target;
  if (report.replaced && m_databasesFolder && samePlace(report.path, m_databasesFolder()))
    return kvp::tr("_FOLDER_LINK_DATABASES_REPLACED").arg(report.path, target);
  if (report.replaced) return kvp::tr("_FOLDER_LINK_REPLACED").arg(report.path, target);
  return kvp::tr("_FOLDER_LINK_REFUSED").arg(report.path, target);
}

void KvAppFolderLinkNotice::tellWhenIdle() {
  if (shownAlert()) return;  // its close looks again
  QList<Report> reports;
  {
    const QMutexLocker locker(&m_shared->lock);
    for (const Report& report : std::as_const(m_shared->waiting))
      if (!m_told.contains(report.path)) reports.append(report);
    if (reports.isEmpty()) {
      m_shared->waiting.clear();
      return;
    }
  }
  if (m_afterLookForTesting) m_afterLookForTesting();
  QWidget* window = idleWorkWindow();
  if (!window) {
    m_wait.start();
    return;
  }
  QStringList lines;
  for (const Report& report : std::as_const(reports)) {
    m_told.append(report.path);
    lines.append(lineFor(report));
  }
  m_inAlert = reports;
  {
    // Only what this alert tells goes: a report another thread made since the look above waits
    // for the next alert (clearing them all lost it, and the link was never named).
    const QMutexLocker locker(&m_shared->lock);
    m_shared->waiting.removeIf(
        [this](const Report& report) { return m_told.contains(report.path); });
  }
  auto alert =
      std::make_shared<KvAlert>(kvp::tr("_FOLDER_LINKS_FOUND_TITLE"),
                                kvp::tr("_FOLDER_LINKS_FOUND_DESC").arg(lines.join("\n\n")), false);
  const QPointer<KvAppFolderLinkNotice> self(this);
  alert->setResultHandler([self](int) {
    if (!self) return;
    self->m_unanswered = false;
    self->m_inAlert.clear();
    self->m_wait.start();
  });
  // An alert that goes unanswered (its window closed under it, or gone with the window it was
  // shown over) told nothing: its links wait for the next alert.
  const int made = ++m_alertsMade;
  connect(alert.get(), &QObject::destroyed, this, [this, made] { takeBackUnanswered(made); });
  m_unanswered = true;
  m_shown = alert;
  alert->showForWindow(window);
  if (QWidget* shown = alert->window()) {
    shown->setObjectName(QStringLiteral("folderLinksAlert"));
    connect(shown, &QObject::destroyed, this, [this, made] { takeBackUnanswered(made); });
  }
}

void KvAppFolderLinkNotice::takeBackUnanswered(int made) {
  // An older alert going leaves a newer one's places as they are.
  if (made != m_alertsMade || !std::exchange(m_unanswered, false)) return;
  {
    const QMutexLocker locker(&m_shared->lock);
    for (const Report& report : std::as_const(m_inAlert)) {
      m_told.removeAll(report.path);
      m_shared->addOnce(report);
    }
  }
  m_inAlert.clear();
  m_shown.reset();
  m_wait.start();
}
