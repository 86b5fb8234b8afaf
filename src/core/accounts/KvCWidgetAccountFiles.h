#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The account files the application shares with the widget program: one file per account
// shown in the widget, named "<sync ID>.data", in "Library/Application Support/Accounts" of the
// group container. A file is a keyed archive of one dictionary, encrypted with
// KvCFileEncryptDecrypt under the widget-file password kept in the keychain ("Kavaro: Widget" /
// "WidgetFilePassword"). The application writes and replaces the files; the widget reads them
// and deletes one when the user takes the account out of the widget.
//
// Files found in the group container are untrusted: reading refuses files over 16 MiB, archives
// of unexpected classes, a root that is no dictionary, values of the wrong type and identifiers
// that could name another path. Stateless; any thread.
class KvCWidgetAccountFiles {
 public:
  static const QString kAppGroupIdentifier;  // "group.org.kavaro.shared"
  static const QString kPasswordService;     // "Kavaro: Widget"
  static const QString kPasswordAccount;     // "WidgetFilePassword"
  static const QString kFileExtension;       // "data"
  static const QString kWidgetCallScheme;    // "kavaroWidgetCall"
  static const QString kWidgetCallPrefix;    // "kavaroWidgetCall:/"
  static constexpr qint64 kMaxFileBytes = qint64(16) * 1024 * 1024;
  static constexpr int kMaxIdentifierBytes = 200;

  // Keys of the account file.
  static const QString kSyncIdentifier;     // "TodayExtensionAccountSyncIdentifier"
  static const QString kAccountID;          // "TodayExtensionAccountID"
  static const QString kIBAN;               // "TodayExtensionAccountIBAN"
  static const QString kTitle;              // "TodayExtensionAccountTitle"
  static const QString kHolderName;         // "TodayExtensionAccountHolderName"
  static const QString kLastUpdate;         // "TodayExtensionAccountLastUpdate"
  static const QString kDatabase;           // "TodayExtensionAccountDatabase"
  static const QString kImage;              // "TodayExtensionAccountImage"
  static const QString kShowsBalance;       // "TodayExtensionShowsBalance"
  static const QString kCurrency;           // "TodayExtensionAccountCurrency"
  static const QString kBalance;            // "TodayExtensionAccountBalance"
  static const QString kShowsChanges;       // "TodayExtensionShowsChanges"
  static const QString kNumberOfChanges;    // "TodayExtensionAccountNumberOfChanges" (never stored)
  static const QString kOnlineRelation;     // "online_relation"
  static const QString kOnlineProvider;     // "online_provider"
  static const QString kDayBalanceValues;   // "dayBalanceValues"
  static const QString kLastImportDate;     // "last_import_date"
  static const QString kLastImportTryDate;  // "last_import_try_date"
  static const QString kOnlineAmount;       // "online_amount"
  static const QString kUPDAccountID;       // "TodayExtensionUPDAccountID"
  static const QString kUPDTANMethod;       // "TodayExtensionUPDTANMethod"
  // The package the account was shown from: copies of a package share its identifier.
  static const QString kDatabasePath;  // "TodayExtensionAccountDatabasePath"

  // The accounts folder, created (owner-only) when missing; empty when it cannot be created.
  static QString groupContainerURL();
  // The accounts folder's path whether or not it exists.
  static QString accountsFolderPath();
  // True for a sync or database identifier that is safe as a file name and in a hand-off URL:
  // one plain file name (kvp::ForeignFileName), not starting with ".", at most 200 bytes in UTF-8.
  static bool isSafeIdentifier(const QString& identifier);
  // The file of an account; empty for an unsafe identifier or without a folder.
  static QString widgetFilePathForSyncID(const QString& syncID);
  // The sync ID a file name stands for, when the name is exactly what widgetFilePathForSyncID
  // makes of a safe identifier ("<id>.data"); empty otherwise.
  static QString syncIDForFileName(const QString& fileName);

  // The password, made at first use (25 characters from the system's random source) and kept in
  // the keychain; empty when no keychain store can keep it (logged).
  static QString widgetFilePassword();
  // The stored password without making one; empty when there is none or no store.
  static QString existingWidgetFilePassword();

  // Writes the record atomically (the old file stays until the new one is complete), 0600.
  // False, and the old file unchanged, when the record is empty, the identifier unsafe, the
  // password unavailable or the write fails.
  static bool saveAccountInformation(const QVariantMap& record, const QString& syncID);
  // The record of `syncID` under `password`; none when the file is missing, too large,
  // undecryptable or not a well-formed record.
  static std::optional<QVariantMap> loadAccountInformation(const QString& syncID,
                                                           const QString& password);
  // The same for a file at `path`.
  static std::optional<QVariantMap> loadAccountInformationAtPath(const QString& path,
                                                                 const QString& password);
  // Decrypts and reads file bytes already in memory.
  static std::optional<QVariantMap> accountInformationFromData(const QByteArray& encrypted,
                                                               const QString& password);
  // True when every value the widget reads has its expected type and the identifiers are safe.
  static bool isWellFormedAccountInformation(const QVariantMap& record);
};
