#include "KvWindowCloseKeys.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QWidget>

namespace KvWindowCloseKeys {

void install(QWidget* window) {
  if (!window) return;
  auto* action = new QAction(window);
  action->setObjectName(QStringLiteral("closeWindowByKey"));
  action->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
  action->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(action, &QAction::triggered, window, [target = QPointer<QWidget>(window)] {
    if (target) target->close();
  });
  window->addAction(action);
}

}  // namespace KvWindowCloseKeys
