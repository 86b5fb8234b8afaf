/*
 * Turns passwords into keychain values and back, and sends each keychain operation to a store
 * picked afresh for that call. Storing leads from the password through UTF-8, AES and Base64 to
 * addItem(); reading takes the same way backwards from findItem(). The service names derive from
 * one process-wide program name behind a mutex, so two programs read each other's passwords only
 * when both that name and the application key agree. An empty service or account is refused before
 * a store is opened, which lets the deletions for a provider pass on a null account string.
 */
#include "KvKeychainController.h"

#include <QtCore/QRegularExpression>

#include "KvFileKeychainStore.h"
#include "KvSecretServiceKeychainStore.h"
#include "Localization.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QStringDecoder>

#include "KvOpenSslContexts.h"
#include "SecureBuffer.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// The key every installation shares, so that the application and the widget read each other's
// items; kept as the registered default of the setting, not used directly.
const char kDefaultApplicationKey[] = "Qw4Rnp7x#ab!?9@P";

// Lets currentStore() return an object in every case, so callers use the result without a null
// check. The output arguments stay as they were.
class UnavailableStore : public KvKeychainStore {
 public:
  explicit UnavailableStore(const QString& reason) : reason_(reason) {}
  Status addItem(const QString&, const QString&, const QByteArray&) override {
    return Status::Unavailable;
  }
  Status findItem(const QString&, const QString&, QByteArray*) override {
    return Status::Unavailable;
  }
  Status deleteItem(const QString&, const QString&) override { return Status::Unavailable; }
  Status listAccounts(const QString&, QStringList*) override { return Status::Unavailable; }
  QString lastErrorText() const override { return reason_; }

 private:
  QString reason_;
};

// Registers the shared key as the default when the setting has no value yet, then reads the
// setting itself, so a key set by the user wins.
std::optional<QByteArray> applicationKey() {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  if (!defaults.objectForKey(KvKeychainController::kApplicationKeySettingKey).isValid())
    defaults.registerDefaults({{KvKeychainController::kApplicationKeySettingKey,
                                QString::fromLatin1(kDefaultApplicationKey)}});
  const QByteArray key =
      defaults.stringForKey(KvKeychainController::kApplicationKeySettingKey).toUtf8();
  // OpenSSL reads 16 bytes from the key pointer without being told a length, so any other size
  // must stop here. UTF-8 bytes are counted: 15 ASCII letters and one "ä" make 17 and are refused.
  if (key.size() != 16) return std::nullopt;
  return key;
}

// AES-128-CBC, zero IV, PKCS #7 padding.
std::optional<QByteArray> aes(const QByteArray& input, const QByteArray& key, bool encrypt) {
  KvEvpCipherContext context(EVP_CIPHER_CTX_new());
  const unsigned char iv[16] = {};
  if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                                    reinterpret_cast<const unsigned char*>(key.constData()), iv,
                                    encrypt ? 1 : 0) != 1)
    return std::nullopt;
  // Padding adds 1 to 16 bytes, so one extra block is enough: 5 bytes encrypt to 16, and 16 bytes
  // to 32.
  QByteArray out(input.size() + 16, Qt::Uninitialized);
  // Update writes n bytes of whole blocks and Final puts the last block, tail bytes, behind them.
  // When decrypting, Final also checks the padding, so a wrong key mostly fails there.
  int n = 0, tail = 0;
  if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                       reinterpret_cast<const unsigned char*>(input.constData()),
                       int(input.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) !=
          1) {
    // What was deciphered before the fault may be most of a password.
    kvp::SecureBuffer::wipe(out);
    return std::nullopt;
  }
  // Cuts the buffer to the bytes really written. When decrypting, the padding is not in the count:
  // 16 bytes of input may leave 5.
  out.resize(n + tail);
  return out;
}

// The mutex and the name below are function-local statics, made on first use, so they also work
// while static objects of other files are being constructed.
QMutex& programNameMutex() {
  static QMutex mutex;
  return mutex;
}

// Read or write the name only with programNameMutex() held; the returned reference does not lock
// by itself.
QString& programNameSetting() {
  static QString name;
  return name;
}

// Prefers the name that was set, then Qt's application name, then the file name of the executable.
// Nothing is cached: a name set later changes the service names from then on, and items stored
// under the former name are no longer found through them.
QString processName() {
  {
    const QMutexLocker lock(&programNameMutex());
    if (!programNameSetting().isEmpty()) return programNameSetting();
  }
  QString name = QCoreApplication::applicationName();
  if (name.isEmpty()) name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return name;
}

bool isEmpty(const QString& a) { return a.isEmpty(); }

}  // namespace

const QString KvKeychainController::kStoreSettingKey = QStringLiteral("KvKeychainStore");
const QString KvKeychainController::kApplicationKeySettingKey =
    QStringLiteral("KvKeychainApplicationKey");

void KvKeychainController::setServiceProgramName(const QString& name) {
  const QMutexLocker lock(&programNameMutex());
  programNameSetting() = name;
}

QString KvKeychainController::serviceProgramName() { return processName(); }

// The generic service is the bare program name. The suffixes of the others keep a PIN, an OFX
// password and a database password apart even when their account names are equal.
QString KvKeychainController::genericServiceName() { return processName(); }
QString KvKeychainController::hbciPinServiceName() {
  return QStringLiteral("%1: HBCI-PIN").arg(processName());
}
QString KvKeychainController::ofxPinServiceName() {
  return QStringLiteral("%1: OFX-PW").arg(processName());
}
QString KvKeychainController::databasePasswordServiceName() {
  return QStringLiteral("%1: DB-PW").arg(processName());
}
QString KvKeychainController::databasePasswordSecureEnclaveServiceName() {
  return QStringLiteral("%1: DB-PW-LA").arg(processName());
}

QString KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
    const QString& userID, const QString& bankID, const QString& countryID) {
  if (isEmpty(userID) || isEmpty(bankID) || isEmpty(countryID)) return QString();
  // User "4711" at bank "10020030" in country "280" gives "280-10020030-4711". The three-argument
  // arg() fills the places in one pass, so a "%1" inside a user ID stays as it is.
  return QStringLiteral("%1-%2-%3").arg(countryID, bankID, userID);
}

std::unique_ptr<KvKeychainStore> KvKeychainController::currentStore() {
  // Both settings are read at each call, so a change takes effect with the next operation. Either
  // one is enough, and another value in the environment does not override a "file" in the user
  // default.
  const bool fileChosen = qEnvironmentVariable("KAVARO_KEYCHAIN") == QLatin1String("file") ||
                          kvp::UserDefaults::standardUserDefaults().stringForKey(
                              kStoreSettingKey) == QLatin1String("file");
  if (fileChosen) return std::make_unique<KvFileKeychainStore>();
  QString reason;
  // A failed probe fills in the reason, which the unavailable store then reports as its error
  // text.
  if (KvSecretServiceKeychainStore::isServiceAvailable(&reason))
    return std::make_unique<KvSecretServiceKeychainStore>();
  return std::make_unique<UnavailableStore>(reason);
}

QByteArray KvKeychainController::createEncryptedAndEncodedPasswordDataFromString(
    const QString& password, KvErrorPtr* error) {
  const std::optional<QByteArray> key = applicationKey();
  if (!key) {
    KvError::chainError(
        error,
        KvError::errorWithTitleDescription(
            QString(), QStringLiteral("The keychain application key must have 16 characters.")));
    return QByteArray();
  }
  // The password's bytes go as soon as they are enciphered.
  QByteArray clear = password.toUtf8();
  const kvp::WipeOnExit wipeClear(clear);
  const std::optional<QByteArray> encrypted = aes(clear, *key, true);
  if (!encrypted) return QByteArray();
  // Base64 keeps the value free of zero bytes, which a store handing it on as a C string needs. A
  // password of 5 ASCII letters becomes one block of 16 bytes and then 24 characters.
  return encrypted->toBase64();
}

QString KvKeychainController::createPasswordStringFromKeychainData(const QByteArray& data) {
  const std::optional<QByteArray> key = applicationKey();
  if (!key) return QString();
  // Qt by default skips characters outside the Base64 alphabet; aborting makes a damaged value
  // fail instead of decoding to other bytes.
  const auto decoded =
      QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
  // Padded CBC gives at least one block and whole blocks only. A value of 24 characters that
  // decodes to 16 bytes passes; one of 20 characters gives at most 15 bytes and is refused.
  if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 16 != 0) return QString();
  std::optional<QByteArray> clear = aes(decoded.decoded, *key, false);
  if (!clear) return QString();
  // The deciphered bytes go as soon as they are the text handed to the caller, who wipes that.
  const kvp::WipeOnExit wipeClear(*clear);
  // Bytes that are no UTF-8 text are no password of ours; they are not guessed at.
  // A leading U+FEFF is part of the password, not a byte-order mark.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  // decode() works lazily: the conversion to QString does the decoding, so hasError() tells
  // something only after this line.
  QString text = decoder.decode(*clear);
  if (decoder.hasError()) {
    kvp::SecureBuffer::wipe(text);
    return QString();
  }
  // Null is kept for failures, so a value that deciphers to no bytes must come back as empty text
  // that is not null.
  if (text.isNull()) text = QStringLiteral("");
  return text;
}

bool KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(const QString& service,
                                                                        const QString& account,
                                                                        const QString& password,
                                                                        KvErrorPtr* error) {
  // An empty password is not stored, which leaves "" free as the lookup's answer for a missing
  // item.
  if (service.isEmpty() || account.isEmpty() || password.isEmpty()) return false;
  const QByteArray value = createEncryptedAndEncodedPasswordDataFromString(password, error);
  if (value.isEmpty()) return false;
  // The same object must serve the add and the later question for the error text, as the stores
  // keep that text per object.
  const std::unique_ptr<KvKeychainStore> store = currentStore();
  const KvKeychainStore::Status status = store->addItem(service, account, value);
  // A Duplicate passes both branches below and ends as false without an error. To change a
  // password, the caller has to delete the item first.
  if (status == KvKeychainStore::Status::Unavailable) {
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   QString(), kvp::tr("_ERROR_KEYCHAIN_UNAVAILABLE")));
    return false;
  }
  if (status == KvKeychainStore::Status::Failed) {
    qWarning().noquote() << "Keychain:" << store->lastErrorText();
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   QString(), userTextForStoreFailure(store->lastErrorText())));
  }
  return status == KvKeychainStore::Status::Ok;
}

QString KvKeychainController::userTextForStoreFailure(const QString& storeText) {
  // "Object does not exist at path “/org/freedesktop/secrets/collection/login”": the keyring the
  // service's default alias names is missing.
  static const QRegularExpression missing(QStringLiteral(
      "does not exist at path\\W*/org/freedesktop/secrets/collection/([^\\s\"”']+)"));
  // In the text quoted above the capture is "login": \W* skips the space and the opening quote,
  // and the character class stops before the closing one.
  const QRegularExpressionMatch match = missing.match(storeText);
  if (match.hasMatch()) return kvp::tr("_KEYCHAIN_KEYRING_MISSING").arg(match.captured(1));
  if (storeText.trimmed().isEmpty()) return kvp::tr("_KEYCHAIN_STORE_REFUSED_WITHOUT_REASON");
  return kvp::tr("_KEYCHAIN_STORE_REFUSED").arg(storeText.trimmed());
}

QString KvKeychainController::getPasswordForServiceAccount(const QString& service,
                                                           const QString& account) {
  if (service.isEmpty() || account.isEmpty()) return QString();
  const std::unique_ptr<KvKeychainStore> store = currentStore();
  QByteArray value;
  // A store that is unavailable or fails answers like a missing item, with "". Null comes only
  // from the arguments or from a value that cannot be turned back into text.
  if (store->findItem(service, account, &value) != KvKeychainStore::Status::Ok || value.isEmpty())
    return QStringLiteral("");
  return createPasswordStringFromKeychainData(value);
}

QString KvKeychainController::getGenericPasswordWithIdentifier(const QString& identifier) {
  return getPasswordForServiceAccount(genericServiceName(), identifier);
}

bool KvKeychainController::deletePasswordForServiceAccount(const QString& service,
                                                           const QString& account) {
  if (service.isEmpty() || account.isEmpty()) return false;
  const std::unique_ptr<KvKeychainStore> store = currentStore();
  // NotFound also gives false, so false does not mean that the item is still there.
  return store->deleteItem(service, account) == KvKeychainStore::Status::Ok;
}

bool KvKeychainController::deleteHBCIPasswordForUserIDBankIDCountryID(const QString& userID,
                                                                      const QString& bankID,
                                                                      const QString& countryID) {
  return deletePasswordForServiceAccount(
      hbciPinServiceName(),
      keychainAccountStringForUserIDBankIDCountryID(userID, bankID, countryID));
}

bool KvKeychainController::deleteOFXPasswordForUserIDBankIDCountryID(const QString& userID,
                                                                     const QString& bankID,
                                                                     const QString& countryID) {
  return deletePasswordForServiceAccount(
      ofxPinServiceName(),
      keychainAccountStringForUserIDBankIDCountryID(userID, bankID, countryID));
}

bool KvKeychainController::deletePasswordForOnlineProvider(
    const KvKeychainOnlineProvider* provider) {
  if (!provider) return false;
  QString service;
  switch (provider->keychainProviderKind()) {
    case KvKeychainOnlineProvider::Kind::HBCI:
      service = hbciPinServiceName();
      break;
    case KvKeychainOnlineProvider::Kind::OFX:
      service = ofxPinServiceName();
      break;
    case KvKeychainOnlineProvider::Kind::Other:
      return false;
  }
  // The country number goes in as plain decimal digits, so the item is found only if its account
  // name was formed the same way when it was stored.
  return deletePasswordForServiceAccount(
      service,
      keychainAccountStringForUserIDBankIDCountryID(provider->user_id(), provider->keychainBankID(),
                                                    QString::number(provider->country_id())));
}

QStringList KvKeychainController::getPasswordNamesForService(const QString& service) {
  if (service.isEmpty()) return {};
  QStringList accounts;
  // The temporary store lives until the end of the full expression, long enough for the call.
  // Names are passed on only with Ok.
  if (currentStore()->listAccounts(service, &accounts) != KvKeychainStore::Status::Ok) return {};
  return accounts;
}

QStringList KvKeychainController::getGenericPasswordNames() {
  return getPasswordNamesForService(genericServiceName());
}
QStringList KvKeychainController::getHbciPinNames() {
  return getPasswordNamesForService(hbciPinServiceName());
}
QStringList KvKeychainController::getOFXPinNames() {
  return getPasswordNamesForService(ofxPinServiceName());
}
QStringList KvKeychainController::getDatabasePasswordNames() {
  return getPasswordNamesForService(databasePasswordServiceName());
}
