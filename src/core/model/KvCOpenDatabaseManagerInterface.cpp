#include "KvCOpenDatabaseManagerInterface.h"

#include <QtCore/QDebug>

void KvCOpenDatabaseManagerInterface::presentError(const KvErrorPtr& error) {
  if (error) qWarning().noquote() << error->description();
}
