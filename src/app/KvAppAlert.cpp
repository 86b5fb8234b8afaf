/*
 * Turns an error into a message box that takes its turn in a dialog manager's queue, or shows it
 * at once and blocks until it is closed. On the queued path the alert registers itself with the
 * manager, builds its box only in show(), and reports back when the box finishes. The alert must
 * be owned by a shared_ptr, because registering and showing both call shared_from_this().
 */
#include "KvAppAlert.h"

#include "KvCUserDialogManager.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

namespace {

// Walks the sub-errors depth first, one line each, indented two spaces per level: depth 2 gives
// four spaces. Errors at depth 16 are still written but not entered, which also ends a chain that
// leads back to itself.
void appendDetails(const KvErrorPtr& error, int depth, QString& out) {
  for (const KvErrorPtr& sub : error->subErrors()) {
    out += QString(depth * 2, QLatin1Char(' ')) + sub->title();
    if (!sub->error_description().isEmpty()) out += QStringLiteral(": ") + sub->error_description();
    out += QLatin1Char('\n');
    if (depth < 16) appendDetails(sub, depth + 1, out);
  }
}

}  // namespace

KvAppAlert::KvAppAlert(const KvErrorPtr& error, Anchor anchor)
    : m_error(error), m_anchor(std::move(anchor)) {}

KvAppAlert::~KvAppAlert() {
  // Deleted later rather than now, since the alert may go while the box is still delivering its
  // own signal. A box already deleted has cleared the pointer.
  if (m_box) m_box->deleteLater();
}

QString KvAppAlert::detailsOfError(const KvErrorPtr& error) {
  QString out;
  if (error) appendDetails(error, 0, out);
  return out;
}

// Climbs from a hidden window to the window of its parent until one is visible; the result is null
// if the chain runs out.
QWidget* KvAppAlert::windowForAlerts() {
  QWidget* window = QApplication::activeWindow();
  // A question answered a moment ago may still count as active while it goes: its window is
  // where the user works.
  while (window && !window->isVisible())
    window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  return window;
}

QMessageBox* KvAppAlert::makeBox(const KvErrorPtr& error, QWidget* parent) {
  const auto icon = error->type() == 32
                        ? QMessageBox::Critical
                        : (error->type() == 16 ? QMessageBox::Warning : QMessageBox::Information);
  auto* box =
      new QMessageBox(icon, error->title().isEmpty() ? QStringLiteral("Kavaro") : error->title(),
                      error->error_description(), QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("KvAppAlert"));
  // Replaces the text given to the constructor. Without a title the description moves up to the
  // main text and the informative text stays empty, so it is not shown twice.
  box->setText(error->title().isEmpty() ? error->error_description() : error->title());
  box->setInformativeText(error->title().isEmpty() ? QString() : error->error_description());
  const QString details = detailsOfError(error);
  if (!details.isEmpty()) box->setDetailedText(details);
  return box;
}

QList<QMessageBox*> KvAppAlert::visibleAlerts() {
  QList<QMessageBox*> boxes;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget);
        box && box->isVisible() && box->objectName() == "KvAppAlert")
      boxes << box;
  return boxes;
}

bool KvAppAlert::showWithErrorForDialogManager(const KvErrorPtr& error,
                                               KvCUserDialogManager* manager, Anchor anchor) {
  if (!error || !manager) return false;
  return std::make_shared<KvAppAlert>(error, std::move(anchor))->runWithDialogManager(manager);
}

void KvAppAlert::showModalWithError(const KvErrorPtr& error) {
  if (!error) return;
  std::unique_ptr<QMessageBox> box(makeBox(error, windowForAlerts()));
  box->setWindowModality(Qt::ApplicationModal);
  box->exec();
}

bool KvAppAlert::runWithDialogManager(KvCUserDialogManager* manager) {
  if (!manager) return false;
  // Set before registering, so an answer that comes during the registration already finds its
  // manager; a refusal takes it back.
  m_manager = manager;
  if (!manager->registerDialogForShow(shared_from_this())) {
    m_manager = nullptr;
    return false;
  }
  return true;
}

void KvAppAlert::show() {
  // The anchor is asked now, not when the alert was queued, because the user may have moved to
  // another window while it waited.
  QWidget* parent = m_anchor ? m_anchor() : windowForAlerts();
  m_box = makeBox(m_error, parent);
  // Window-modal to the window the user works in: it stays above that window when the window
  // comes to the front again.
  m_box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  m_box->setAttribute(Qt::WA_DeleteOnClose);
  // The connection holds only a weak pointer, so it does not keep the alert alive; the locked one
  // keeps it alive while the manager handles the answer.
  std::weak_ptr<KvAppAlert> weak = shared_from_this();
  connect(m_box, &QMessageBox::finished, this, [weak](int) {
    if (auto self = weak.lock()) self->finishDialogWithResult();
  });
  m_box->open();
}

void KvAppAlert::finishDialogWithResult() {
  if (m_manager) m_manager->dialogFinished(this);
}

void KvAppAlert::finishDialogWithCancel() {
  if (m_manager) m_manager->dialogCanceled(this);
}

void KvAppAlert::closeDialogWithoutResult() {
  if (!m_box) return;
  // Closing a dialog emits finished, so the connection is cut first; otherwise the queue would be
  // told of a result.
  m_box->disconnect(this);
  m_box->close();
}
