#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

class Kavaro3DatabaseImportDelegateProtocol;

// The database manager's view of an importer of a database of the previous major version
// (made by the entity-manager factory; the import folder implements it). Main thread.
class Kavaro3DatabaseImportManagerInterface {
 public:
  virtual ~Kavaro3DatabaseImportManagerInterface() = default;
  virtual QUrl kavaro3DatabaseURL() const = 0;
  virtual double progress() const = 0;
  virtual QString nameOfFinalDatabase() = 0;
  // Not owned.
  virtual void setDelegate(Kavaro3DatabaseImportDelegateProtocol* delegate) = 0;
  virtual void startMigration() = 0;
  // True once one of the two endings was delivered (or nothing was started).
  virtual bool isFinished() const = 0;
};
