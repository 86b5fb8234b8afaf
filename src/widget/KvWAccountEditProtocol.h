#pragma once

#include <QtCore/QString>

// What the widget's rows and its no-accounts view ask of the widget controller. Main thread only.
class KvWAccountEditProtocol {
 public:
  virtual ~KvWAccountEditProtocol() = default;
  // A double click on a row: the application opens the account's database at the account.
  virtual void openKavaroAndShowAccountWithIdentifier(const QString& accountIdentifier) = 0;
  // The no-accounts view's button: the application starts without an account.
  virtual void openKavaro() = 0;
  // A row's delete button in edit mode.
  virtual void accountWithIdentifierShouldBeRemoved(const QString& accountIdentifier) = 0;
};
