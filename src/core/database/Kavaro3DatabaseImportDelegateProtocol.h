#pragma once

#include "KvError.h"

#include <QtCore/QUrl>

class Kavaro3DatabaseImportManagerInterface;

// What an importer of a database of the previous major version tells its delegate (the
// database manager). All calls arrive on the main thread; the worker waits for the begin and
// the two endings, not for progress. Exactly one ending is called per started import.
class Kavaro3DatabaseImportDelegateProtocol {
 public:
  virtual ~Kavaro3DatabaseImportDelegateProtocol() = default;
  virtual void beginImportForURLWithImportManager(
      const QUrl& url, Kavaro3DatabaseImportManagerInterface* importer) = 0;
  virtual void importProgressChangedToForURLWithImportManager(
      double progress, const QUrl& url, Kavaro3DatabaseImportManagerInterface* importer) = 0;
  virtual void finishedImportForURLWithErrorWithImportManager(
      const QUrl& url, const KvErrorPtr& error,
      Kavaro3DatabaseImportManagerInterface* importer) = 0;
  // The selector's first word is spelled "finidhed" in the interface this follows.
  virtual void finidhedImportSuccessfullyForURLWithImportManagerWarnings(
      const QUrl& url, Kavaro3DatabaseImportManagerInterface* importer,
      const KvErrorPtr& warnings) = 0;
};
