/*
 * Stands in for the bank and the banking windows so that the orders pane can be tested against a
 * ledger database without a network. Builder functions make held orders of four kinds, and held()
 * wraps them in the variant form. OrdersFixture opens the database, links two accounts to one
 * provider and hands a RecordingOnline to the pane. The pane's calls for PINs, TAN data and job
 * starts then land in that double, which answers from fields the test fills beforehand and keeps
 * lists to check afterwards. The fixture's set-up and tear-down depend on their order, because the
 * pane works on a raw database pointer and the window services are installed globally.
 */
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <deque>
#include <memory>

#include "DEG_Betrag.h"
#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "DEG_Kreditinstitutskennung.h"
#include "KvAccountOrdersOnline.h"
#include "KvAccountOrdersStockGuiCtrl.h"
#include "KvCContactManager.h"
#include "KvCDContact.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvHBCIJobValues.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCISegmentHICSB.h"
#include "KvHBCITanMedium.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "KvHbciJobProgressSheet.h"
#include "KvTransactionListOnlineServices.h"
#include "LedgerTestSupport.h"
#include "SepaPainMessage.h"
#include "UserDefaults.h"

namespace orderstest {

// A SEPA document with fixed values, as a read bank answer gives them.
class FixedPain : public SepaPainMessage {
 public:
  // The only source of what the getters return. The setters below ignore their arguments, so a
  // test changes a value by assigning the field.
  QString name, iban, bic, amountText, purpose, date;
  void setDebtorInformationWithNameIBANBIC(const QString&, const QString&,
                                           const QString&) override {}
  void addTransactionWithCreditorNameIBANBICAmountCurrencyRemmitanceInformation(
      const QString&, const QString&, const QString&, const QString&, const QString&,
      const QString&) override {}
  void setExecutionDate(const QDate&) override {}
  QString sepaDescriptor() const override { return QStringLiteral("urn:iso:std:iso:20022"); }
  // A fixed stub that carries none of the fields above, so the values can be checked through the
  // getters but not through the serialised document.
  QByteArray data() const override { return QByteArrayLiteral("<Document/>"); }
  // Reports success without reading the bytes; the fields keep what they held before.
  bool parseFromData(const QByteArray&) override { return true; }
  QString creditorName() const override { return name; }
  QString creditorIBAN() const override { return iban; }
  QString creditorBIC() const override { return bic; }
  QString amount() const override { return amountText; }
  QString remmitanceInformation() const override { return purpose; }
  QString requestedExecutionDate() const override { return date; }
};

// The online banking as a recording double: supported jobs, PIN answers in turn (none: the user
// cancels), TAN methods and media, and every start.
class RecordingOnline : public KvAccountOrdersOnline {
 public:
  // Looked up by job name alone, so removing a name switches that job off for both accounts at
  // once.
  QSet<QString> supported = {"HKDAB", "HKTUB", "HKCDB", "HKCSB", "HKDAL",
                             "HKTUL", "HKCDL", "HKCSL", "HKCDE"};
  // One entry is used up per PIN request, from the front. With {"11111", nullopt} the first
  // request gets 11111, the second is cancelled by the empty entry, and a third is cancelled
  // because the queue has run out.
  std::deque<std::optional<QString>> pinAnswers;
  QList<KvCDHBCIProvider*> pinRequests;
  QList<QPair<KvCDAccount*, QString>> syncs;
  // Left unset, the pane gets no TAN methods and no error object either, since the double never
  // fills the error argument.
  std::optional<TanMethods> methods;
  TanMedia media;
  // Filled by position in startJob. The pin and medium have the same type, so swapping these two
  // members would still compile and silently mix them up.
  struct Start {
    QString accountID;
    std::shared_ptr<KvHBCIJobValues> values;
    std::optional<QString> pin;
    qint64 method = 0;
    std::optional<QString> medium;
  };
  QList<Start> starts;
  QStringList parameterJobs;

  KvCOnlineManager* onlineManager() const override { return nullptr; }
  bool isHBCIJobSupportedForAccount(const QString& job, KvCDAccount*) override {
    return supported.contains(job);
  }
  bool isImportingForAccount(KvCDAccount*) override { return false; }
  // Runs exactly one of the two callbacks before it returns, so the caller's follow-up work is
  // already done when the call comes back. The result is true even for a cancelled request.
  bool askPinForProvider(KvCDHBCIProvider* provider, QWidget*, const QObject*, PinAnswer answer,
                         std::function<void()> cancelled, KvErrorPtr*) override {
    pinRequests << provider;
    std::optional<QString> reply;
    // The entry is removed before the medium is looked at, so a request for a provider with medium
    // 1 also uses up a queued answer, which is then overwritten.
    if (!pinAnswers.empty()) {
      reply = pinAnswers.front();
      pinAnswers.pop_front();
    }
    if (provider->hbci_medium() == 1) reply = QString();  // a chip card answers at once
    // Tests whether there is a reply, not whether it has text: the empty string of a chip card
    // still goes to answer, and only a missing reply cancels.
    if (reply)
      answer(*reply);
    else
      cancelled();
    return true;
  }
  void startAccountOrdersSyncForPinError(KvCDAccount* account, const QString& pin,
                                         KvErrorPtr*) override {
    syncs << qMakePair(account, pin);
  }
  std::optional<TanMethods> tanMethodsForAccountError(KvCDAccount*, KvErrorPtr*) override {
    return methods;
  }
  // The result always holds a value, even when media was never filled, unlike the TAN methods,
  // which can be missing altogether.
  std::optional<TanMedia> tanMediaForAccount(KvCDAccount*) override { return media; }
  // Notes which job was asked about and gives no parameters, so callers run down their path for a
  // null result.
  std::shared_ptr<KvHBCIParameterObject> parameterForJobAccountError(const QString& job,
                                                                     KvCDAccount*,
                                                                     KvErrorPtr*) override {
    parameterJobs << job;
    return nullptr;
  }
  std::optional<quint64> startJob(KvCDHBCIProvider*, const QString& accountID,
                                  const std::shared_ptr<KvCHBCICommunicatorTargetProtocol>&,
                                  const std::shared_ptr<KvHBCIJobValues>& values,
                                  const std::optional<QString>& pin, qint64 method,
                                  const std::optional<QString>& medium, KvErrorPtr*) override {
    // The values are shared with the caller, not copied, so a change made to them after the start
    // shows up in the record too.
    starts << Start{accountID, values, pin, method, medium};
    // The number is the length of the list after appending: the first start returns 1, the second
    // 2. It is never empty, so a start cannot fail here.
    return quint64(starts.size());
  }
};

// The banking windows: a job progress sheet for each delete, none of the others.
class SheetServices : public KvTransactionListOnlineServices {
 public:
  // Counts the sheets requested, so a test can tell whether a delete got as far as opening one.
  int sheets = 0;
  std::shared_ptr<KvHbciJobProgressSheet> newJobProgressSheet(KvCOnlineManager* online,
                                                              KvCDAccount* account) override {
    ++sheets;
    return std::make_shared<KvHbciJobProgressSheet>(online, account);
  }
};

using ledgertest::dec;
using Hidab = std::shared_ptr<const KvHBCI_ResultObject_HIDAB>;
using Hitub = std::shared_ptr<const KvHBCI_ResultObject_HITUB>;
using Hicdb = std::shared_ptr<const KvHBCISegmentHICDB>;
using Hicsb = std::shared_ptr<const KvHBCISegmentHICSB>;

inline std::shared_ptr<const DEG_KTV_Kontoverbindung> ktv(const char* account, const char* blz) {
  return std::make_shared<DEG_KTV_Kontoverbindung>(
      QString::fromLatin1(account), QString(),
      std::make_shared<DEG_Kreditinstitutskennung>(280, QString::fromLatin1(blz)));
}

// The argument order differs from the constructor's, which takes the first date ahead of the unit.
// All the texts are plain strings, so a mix-up would compile. Without dates, as in rule("W", 2,
// 3), both are passed as empty strings.
inline std::shared_ptr<const DEG_Dauerauftragdetails> rule(const char* unit, qint64 interval,
                                                           qint64 day, const char* first = "",
                                                           const char* last = "") {
  return std::make_shared<DEG_Dauerauftragdetails>(QString::fromLatin1(first),
                                                   QString::fromLatin1(unit), interval, day,
                                                   QString::fromLatin1(last));
}

// Recipient, text key and schedule are fixed; only identification, purpose and amount vary. The
// recipient's account 1234567 at 12030000 has the same numbers as the fixture's giro account.
inline std::shared_ptr<KvHBCI_ResultObject_HIDAB> hidab(const char* id, const char* purpose,
                                                        const char* amount) {
  auto order = std::make_shared<KvHBCI_ResultObject_HIDAB>();
  order->setAuftragsidentifikation(QString::fromLatin1(id));
  order->setVerwendungszweck(QStringList{QString::fromLatin1(purpose)});
  order->setNameEmpfaenger1(QStringLiteral("Erika Mustermann"));
  order->setKontoverbindungEmpfaenger(ktv("1234567", "12030000"));
  order->setBetrag(
      std::make_shared<DEG_Betrag>(QString::fromLatin1(amount), QStringLiteral("EUR")));
  order->setTextschluessel(QStringLiteral("52"));
  order->setDauerauftragdetails(rule("M", 1, 15, "20260115", ""));
  return order;
}

// Takes the execution date as text and passes it on unchanged. It sets no text key and no
// schedule, unlike hidab.
inline std::shared_ptr<KvHBCI_ResultObject_HITUB> hitub(const char* id, const char* purpose,
                                                        const char* amount, const char* date) {
  auto order = std::make_shared<KvHBCI_ResultObject_HITUB>();
  order->setAuftragsidentifikation(QString::fromLatin1(id));
  order->setVerwendungszweck(QStringList{QString::fromLatin1(purpose)});
  order->setNameEmpfaenger1(QStringLiteral("Hans Beispiel"));
  order->setKontoverbindungEmpfaenger(ktv("7654321", "10090000"));
  order->setBetrag(
      std::make_shared<DEG_Betrag>(QString::fromLatin1(amount), QStringLiteral("EUR")));
  order->setAusfuehrungsdatum(QString::fromLatin1(date));
  return order;
}

// Name and purpose are read as UTF-8, so they may contain umlauts; the other texts are read as
// Latin-1 and should stay plain ASCII.
inline std::shared_ptr<FixedPain> pain(const char* name, const char* iban, const char* amount,
                                       const char* purpose, const char* date = "") {
  auto message = std::make_shared<FixedPain>();
  message->name = QString::fromUtf8(name);
  message->iban = QString::fromLatin1(iban);
  message->bic = QStringLiteral("GENODEF1ABC");
  message->amountText = QString::fromLatin1(amount);
  message->purpose = QString::fromUtf8(purpose);
  message->date = QString::fromLatin1(date);
  return message;
}

// Has a fixed schedule of unit W, interval 2 and day 3, and is marked deletable. The returned
// pointer is not const, so a test can change either before wrapping the order with held().
inline std::shared_ptr<KvHBCISegmentHICDB> hicdb(const char* id, std::shared_ptr<FixedPain> p) {
  auto order = std::make_shared<KvHBCISegmentHICDB>();
  order->setAuftragsidentifikation(QString::fromLatin1(id));
  order->setSepaPainMessage(std::move(p));
  order->setDauerauftragdetails(rule("W", 2, 3));
  order->setAuftragLoeschbar(true);
  return order;
}

inline std::shared_ptr<KvHBCISegmentHICSB> hicsb(const char* id, std::shared_ptr<FixedPain> p) {
  auto order = std::make_shared<KvHBCISegmentHICSB>();
  order->setAuftragsidentifikation(QString::fromLatin1(id));
  order->setSepaPainMessage(std::move(p));
  order->setAuftragLoeschbar(true);
  return order;
}

// A QVariant finds its content by exact type. Converting to a pointer to const first makes the
// stored type match aliases such as Hidab; a variant holding the non-const pointer would be a
// different type. The order itself is shared, not copied.
template <typename T>
QVariant held(const std::shared_ptr<T>& order) {
  return QVariant::fromValue(std::shared_ptr<const T>(order));
}

// The ledger's managers and the contacts (the pane looks up the contact of a SEPA order).
class ContactsLedgerFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCContactManagerInterface> newContactManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCContactManager>(manager);
  }
};

// A ledger database with two accounts on one PIN/TAN access and the orders pane in a shown
// window; errors and informations shown are recorded.
class OrdersFixture : public ledgertest::LedgerFixture {
 protected:
  void SetUp() override {
    ledgertest::LedgerFixture::SetUp();
    // Again with the contacts.
    close();
    // The qualified name is needed: this class has its own member called services, which hides the
    // one of the base fixture and is still null here.
    db = std::make_unique<KvCOpenDatabaseManager>(
        url(), std::make_shared<ContactsLedgerFactory>(LedgerFixture::services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    // Fetched anew because the managers from the base set-up belonged to the database just closed.
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    tm->addTransactionsGuiController(&gui);
    contacts = dynamic_cast<KvCContactManager*>(db->contactManager());
    ASSERT_NE(contacts, nullptr);
    services = std::make_shared<SheetServices>();
    // Installed globally, so it must be withdrawn in TearDown or it would reach into later tests.
    KvTransactionListOnlineServices::install(services);
    provider = KvCDHBCIProvider::insertNewObjectInContext(context());
    // Any value but 1 leaves the PIN reply to the queue in RecordingOnline; a test sets 1 to act
    // as a chip card.
    provider->setHbci_medium(0);
    provider->setBank_id(QStringLiteral("12030000"));
    // The provider must exist by now, since connectedAccount links each new account to it.
    giro = connectedAccount(QStringLiteral("Giro"), QStringLiteral("1234567"));
    savings = connectedAccount(QStringLiteral("Savings"), QStringLiteral("7777777"));
    online = std::make_shared<RecordingOnline>();
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    pane = std::make_unique<KvAccountOrdersStockGuiCtrl>(db.get(), online);
    // Collects errors in a list instead of presenting them, so a test can check them without a
    // dialog holding it up.
    pane->setPresentErrorHandler([this](const KvErrorPtr& error) { shown << error; });
    pane->addAsSubViewToContainerView(&window);
  }
  // Also runs when an assertion in SetUp has failed, hence the check for a missing pane. The pane
  // goes before the base fixture shuts down, because it was given a raw pointer to the database.
  void TearDown() override {
    // A shown sheet keeps itself alive until its job ends: end it here.
    if (pane && pane->jobProgressSheet()) pane->jobProgressSheet()->close();
    QCoreApplication::processEvents();
    pane.reset();
    KvTransactionListOnlineServices::install(nullptr);
    // User defaults outlive the fixture, so a TAN method remembered for giro would carry over into
    // the next test. The key is made of its bank and account numbers.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("defaultTanMethod.12030000.1234567"));
    ledgertest::LedgerFixture::TearDown();
  }
  // The relation object is what ties the account to the provider; the matching bank number alone
  // does not create that link here.
  KvCDAccount* connectedAccount(const QString& title, const QString& number) {
    KvCDAccount* account = newAccount(title, QStringLiteral("EUR"));
    account->setBank_id(QStringLiteral("12030000"));
    account->setAccount_id(number);
    auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context());
    relation->setAccount(account);
    relation->setOnline_provider(provider);
    return account;
  }
  // The list is rebuilt because a QList of accounts does not convert to a QList of the base class.
  // Pending events are then processed so that queued updates are done before the test looks at the
  // rows.
  void show(const QList<KvCDAccount*>& accounts) {
    QList<kvp::ManagedObject*> objects;
    for (KvCDAccount* account : accounts) objects << account;
    pane->setAccounts(objects);
    QCoreApplication::processEvents();
  }
  // The row of the order with this identification, or -1.
  int rowOf(const char* id) const {
    // Headers take up indexes too, so the result can be used directly on rows(). The header check
    // comes first, so an identification is read only from order rows; with duplicates the first
    // match wins.
    for (int i = 0; i < pane->rows().size(); ++i)
      if (!pane->rows()[i].isHeader() &&
          KvHeldOrder::identification(pane->rows()[i].order) == QLatin1String(id))
        return i;
    return -1;
  }

  // A contact with a bank account of this IBAN.
  KvCDContact* contactWithIBAN(const QString& company, const QString& iban) {
    KvCDContact* contact = contacts->addNewContact();
    contacts->setIsPersonForContact(false, contact);
    contacts->setCompanyNameForContact(company, contact);
    // Only the IBAN is filled among the bank details, so a lookup that finds this contact cannot
    // have matched on bank or account number.
    contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
        QString(), QString(), QString(), QString(), iban, std::nullopt, QString(), contact);
    return contact;
  }

  std::shared_ptr<SheetServices> services;
  KvCContactManager* contacts = nullptr;
  // This and the two accounts are plain pointers to objects created in the database context; the
  // fixture does not delete them itself.
  KvCDHBCIProvider* provider = nullptr;
  KvCDAccount* giro = nullptr;
  KvCDAccount* savings = nullptr;
  std::shared_ptr<RecordingOnline> online;
  // Declared before the pane, so it is destroyed after it even if the pane was not reset
  // explicitly.
  QWidget window;
  std::unique_ptr<KvAccountOrdersStockGuiCtrl> pane;
  QList<KvErrorPtr> shown;
};

}  // namespace orderstest
