#pragma once

#include "KvError.h"
#include "KvKeychainOnlineProvider.h"
#include "KvKeychainStore.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

// The passwords the user lets the program remember (FinTS PINs, OFX passwords, database
// passwords, others), one generic-password item per service and account. The stored value is
// the Base64 text of the password encrypted with AES-128-CBC (zero IV, PKCS #7) under the
// application key, so the application and the widget can both read it.
//
// Where the items live: the Secret Service when one answers on the session bus; the owner-only
// keychain file when chosen by the user default "KvKeychainStore" = "file" or the environment
// variable KAVARO_KEYCHAIN=file. Without either, storing fails with an error (never a silent
// fall-back to the file).
//
// The application key is the user default "KvKeychainApplicationKey" (16 characters; its
// registered default is the key every installation shares).
//
// Stateless apart from the program name of the service names; the operations may be called
// from any thread.
class KvKeychainController {
 public:
  static const QString kStoreSettingKey;           // "KvKeychainStore"
  static const QString kApplicationKeySettingKey;  // "KvKeychainApplicationKey"

  // The program name the service names below are formed from: the process name unless set.
  // Programs that share the items (the application and the widget program) set the same name
  // once at start; an empty name restores the process name. Process-wide.
  static void setServiceProgramName(const QString& name);
  static QString serviceProgramName();

  // Service names.
  static QString genericServiceName();                        // the program name
  static QString hbciPinServiceName();                        // "<process>: HBCI-PIN"
  static QString ofxPinServiceName();                         // "<process>: OFX-PW"
  static QString databasePasswordServiceName();               // "<process>: DB-PW"
  static QString databasePasswordSecureEnclaveServiceName();  // "<process>: DB-PW-LA" (reserved)

  // "<country>-<bank>-<user>"; null when any part is missing or empty.
  static QString keychainAccountStringForUserIDBankIDCountryID(const QString& userID,
                                                               const QString& bankID,
                                                               const QString& countryID);

  // True when a new item was added. An existing item is not replaced (false). Fails with an
  // error when no store is available, the value cannot be made or the store refuses the item
  // (its description says why, in the store's own words made a sentence).
  static bool addOrUpdatePasswordForServiceAccountPassword(const QString& service,
                                                           const QString& account,
                                                           const QString& password,
                                                           KvErrorPtr* error = nullptr);
  // The password; "" when no item is found; null for a missing argument or a value that does
  // not decode.
  static QString getPasswordForServiceAccount(const QString& service, const QString& account);
  // What a store's own failure text (a Secret Service's D-Bus error) tells the user: a keyring
  // that does not exist is named as such; any other text is given as it came.
  static QString userTextForStoreFailure(const QString& storeText);
  static QString getGenericPasswordWithIdentifier(const QString& identifier);
  static bool deletePasswordForServiceAccount(const QString& service, const QString& account);
  static bool deleteHBCIPasswordForUserIDBankIDCountryID(const QString& userID,
                                                         const QString& bankID,
                                                         const QString& countryID);
  static bool deleteOFXPasswordForUserIDBankIDCountryID(const QString& userID,
                                                        const QString& bankID,
                                                        const QString& countryID);
  static bool deletePasswordForOnlineProvider(const KvKeychainOnlineProvider* provider);
  // Account names of the service's items; empty when there are none or the search failed.
  static QStringList getPasswordNamesForService(const QString& service);
  static QStringList getGenericPasswordNames();
  static QStringList getHbciPinNames();
  static QStringList getOFXPinNames();
  static QStringList getDatabasePasswordNames();

  // Conversions between password and item value (empty / null on failure).
  static QByteArray createEncryptedAndEncodedPasswordDataFromString(const QString& password,
                                                                    KvErrorPtr* error = nullptr);
  static QString createPasswordStringFromKeychainData(const QByteArray& data);

  // The store chosen by the settings; an unavailable store when there is none (its operations
  // fail and lastErrorText() says why).
  static std::unique_ptr<KvKeychainStore> currentStore();
};
