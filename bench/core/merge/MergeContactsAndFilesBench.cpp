// The contacts and files of a merge. Contact matching of N against N contacts of two families,
// none matching (the matching looks at every unmatched pair), beside fetching both sets with
// their details ("ContactMatchN/Fetch"). The file merge of 1,000 attachments that only B holds,
// into an encrypted A, beside encrypting the same files alone ("FileMerge1000/Fetch": the
// reference work is the encryption every such file needs).

#include "BenchHome.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseMergeDelegateProtocol.h"

#include "CryptStore.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Shared by the contact and file cases; the fixtures stay for the whole run and go with the folder
// at the end.
QTemporaryDir& contactBenchFolder() {
  static QTemporaryDir dir;
  return dir;
}

QString contactBenchPath(const QString& name) {
  return QDir(contactBenchFolder().path()).filePath(name);
}

// One store opened with its context. The cases that merge move the context into the engine and
// keep this object, which still holds the coordinator, until the engine has been reset.
struct ContactBenchStore {
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  std::unique_ptr<kvp::ManagedObjectContext> context;
  bool open(const QString& path) {
    // Loaded at the first call and shared by all stores, which must agree on one model to be
    // merged.
    static std::shared_ptr<const kvp::ManagedObjectModel> model = kvp::ManagedObjectModel::fromFile(
        KvCOpenDatabaseManager::urlForModelNamed(KvCOpenDatabaseManager::currentModelName()));
    if (!model) return false;
    if (!kvp::PersistentStoreCoordinator::isStoreTypeRegistered(CryptStore::StoreType))
      CryptStore::registerStoreType();
    coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
    QVariantMap options = KvCOpenDatabaseManager::standardStoreOptions();
    options.insert(CryptStore::PasswordOption, QString(""));
    if (!coordinator->addPersistentStore(CryptStore::StoreType, QString(),
                                         QUrl::fromLocalFile(path), options))
      return false;
    context = std::make_unique<kvp::ManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return true;
  }
  // Gives a case its own file to work on, so the prepared store stays as it was made. The old copy
  // is removed first because QFile::copy() refuses an existing target.
  bool openCopy(const QString& source, const QString& copy) {
    QFile::remove(copy);
    return QFile::copy(source, copy) && open(copy);
  }
};

// `count` persons, each with a bank account, an e-mail address, a phone number and another name,
// all different from those of a store made with another prefix.
bool makeContactStore(const QString& path, int count, const QString& prefix) {
  // The path alone decides whether a store is reused, so callers put the count and the side into
  // the file name.
  if (QFile::exists(path)) return true;
  ContactBenchStore store;
  if (!store.open(path)) return false;
  kvp::ManagedObjectContext* context = store.context.get();
  for (int i = 0; i < count; ++i) {
    // Contact 7 of prefix "a" gets the tag "a7", which goes into all its names and details. No
    // value can then occur in a store with prefix "b".
    const QString tag = QStringLiteral("%1%2").arg(prefix).arg(i);
    kvp::ManagedObject* contact = context->insertNewObjectForEntityForName("Contact");
    contact->setPrimitiveValueForKey(true, "is_person");
    contact->setPrimitiveValueForKey("First" + tag, "first_name");
    contact->setPrimitiveValueForKey("Last" + tag, "last_name");
    // The key is added to the tag, so the e-mail address becomes "a7email" and the three account
    // fields differ from one another. With four details per contact, 2,000 contacts make 10,000
    // objects.
    const auto detail = [&](const char* entity, std::initializer_list<const char*> keys) {
      kvp::ManagedObject* object = context->insertNewObjectForEntityForName(entity);
      for (const char* key : keys) object->setPrimitiveValueForKey(tag + key, key);
      object->setRelatedObject("contact", contact);
    };
    detail("AccountRelationship", {"iban_clean", "account_id_clean", "bank_id_clean"});
    detail("Email", {"email"});
    detail("PhoneNumber", {"number"});
    detail("ContactOtherName", {"name"});
  }
  return context->save();
}

// Walks from each contact into its details and reads a value of each, so that the related objects
// are really loaded. No addresses are made by makeContactStore(), so that relation is followed but
// empty. The sum is returned for the caller to keep alive.
qint64 fetchContactsWithDetails(kvp::ManagedObjectContext* context) {
  kvp::FetchRequest request;
  request.setEntityName("Contact");
  qint64 touched = 0;
  for (const kvp::ManagedObject* contact :
       context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>())) {
    touched += contact->stringValue("first_name").size();
    for (const char* key :
         {"account_relationship", "emails", "phone_numbers", "other_names", "addresses"})
      for (const kvp::ManagedObject* detail : contact->relatedObjects(key))
        touched += detail->stringValue("sync_unique_id").size();
  }
  return touched;
}

// Copying and opening are left out of the time here; fetching B's contacts is in it, as in the
// reference case. With nothing matching, 500 contacts on each side mean 250,000 pairs and 2,000
// mean 4,000,000, so four times the contacts cost up to sixteen times the comparisons.
void contactMatchOurs(benchmark::State& state, int count) {
  const QString a = contactBenchPath(QStringLiteral("contacts-a-%1.kvcryptdata").arg(count));
  const QString b = contactBenchPath(QStringLiteral("contacts-b-%1.kvcryptdata").arg(count));
  if (!makeContactStore(a, count, "a") || !makeContactStore(b, count, "b"))
    return state.SkipWithError("prepare failed");
  for (auto _ : state) {
    state.PauseTiming();
    auto storeA = std::make_unique<ContactBenchStore>();
    auto storeB = std::make_unique<ContactBenchStore>();
    if (!storeA->openCopy(a, contactBenchPath("ca.kvcryptdata")) ||
        !storeB->openCopy(b, contactBenchPath("cb.kvcryptdata")))
      return state.SkipWithError("open failed");
    auto engine = KvCDatabaseMergeManager::create(QUrl::fromLocalFile(a), QUrl::fromLocalFile(b));
    engine->adoptContextsForBenchmark(std::move(storeA->context), std::move(storeB->context), true);
    state.ResumeTiming();
    KvErrorPtr error;
    const auto contactsB =
        engine->allObjectsOfEntityNamedOfMocWithError("Contact", engine->mocB(), &error);
    if (!contactsB || !engine->buildContactsMapTableWithWithBCContactsWithError(*contactsB, &error))
      return state.SkipWithError("matching failed");
    // As no contact has a partner, each one of B must end up copied and mapped. A smaller count
    // means the run did less work than it claims.
    if (engine->mappedContacts.count() != std::size_t(count))
      return state.SkipWithError("not every contact was copied");
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}

// Uses the same store files as contactMatchOurs(); whichever case runs first makes them. Its work
// grows in step with the number of contacts.
void contactMatchFetch(benchmark::State& state, int count) {
  const QString a = contactBenchPath(QStringLiteral("contacts-a-%1.kvcryptdata").arg(count));
  const QString b = contactBenchPath(QStringLiteral("contacts-b-%1.kvcryptdata").arg(count));
  if (!makeContactStore(a, count, "a") || !makeContactStore(b, count, "b"))
    return state.SkipWithError("prepare failed");
  for (auto _ : state) {
    state.PauseTiming();
    ContactBenchStore storeA, storeB;
    if (!storeA.openCopy(a, contactBenchPath("ca.kvcryptdata")) ||
        !storeB.openCopy(b, contactBenchPath("cb.kvcryptdata")))
      return state.SkipWithError("open failed");
    state.ResumeTiming();
    benchmark::DoNotOptimize(fetchContactsWithDetails(storeA.context.get()) +
                             fetchContactsWithDetails(storeB.context.get()));
    state.PauseTiming();
    // Assigning empty stores closes both while the timer is stopped; leaving it to the end of the
    // body would add the closing to the time.
    storeA = ContactBenchStore();
    storeB = ContactBenchStore();
    state.ResumeTiming();
  }
}

// ---- Files.

constexpr int kFileCount = 1000;
// One block of 16 KiB is used for all attachments, so 1,000 files come to 16,384,000 bytes to
// encrypt. Both file cases read these files.
const QByteArray& attachmentBytes() {
  static const QByteArray bytes(16 * 1024, 'm');
  return bytes;
}

// B's attachments as plain files; A's store names them through media objects of its entries.
bool makeFileFixtures(QString* storeA, QString* folderB) {
  *storeA = contactBenchPath("files-a.kvcryptdata");
  *folderB = contactBenchPath("files-b");
  if (QFile::exists(*storeA)) return true;
  QDir().mkpath(*folderB);
  ContactBenchStore store;
  if (!store.open(*storeA)) return false;
  for (int i = 0; i < kFileCount; ++i) {
    const QString name = QStringLiteral("attachment-%1.pdf").arg(i);
    QFile file(QDir(*folderB).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(attachmentBytes()) < 0) return false;
    // Each file name is held by a media object tied to an entry of A, so A refers to attachments
    // whose files lie only in B's folder.
    kvp::ManagedObject* entry = store.context->insertNewObjectForEntityForName("Entry");
    kvp::ManagedObject* media = store.context->insertNewObjectForEntityForName("MediaObject");
    media->setPrimitiveValueForKey(name, "file_name");
    media->setRelatedObject("entry", entry);
  }
  return store.context->save();
}

// Lists B's plain folder, names B's files, and takes each handed-over folder (counting files).
class FileBenchDelegate : public KvDatabaseMergeDelegateProtocol {
 public:
  // folderB and b must be set before the merge starts; the answers below depend on them.
  QString folderB;
  QUrl b;
  // Atomic because the merge runs on its own thread while the benchmark's loop reads the count.
  std::atomic<int> handedOver{0};
  void mergeFailedWithErrorForMergeManager(const KvErrorPtr&, Engine*) override {}
  void mergeCanceledforMergeManager(Engine*) override {}
  void mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(const QUrl&,
                                                                     Engine*) override {}
  // This and the other questions are answered within the call itself, with an empty value where
  // there is nothing to give, so the merge is not left waiting.
  void passwordForDatabaseNameForMergeManager(const QString&, Engine* manager) override {
    manager->databasePasswordAnswer(QString());
  }
  void localURLOfKeyFileForDatabaseURLForMergeManager(const QUrl&, Engine* manager) override {
    manager->fileURLAnswer(QUrl());
  }
  void saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(const QUrl&, const QUrl&,
                                                               Engine*) override {}
  // Lists files for the decrypted media of B alone. A and all other kinds look empty, which makes
  // every attachment one that A lacks.
  void contentsOfFolderOfKindForDatabaseURLForMergeManager(ResourceKind kind, const QUrl& url,
                                                           Engine* manager) override {
    if (url == b && kind == DecryptedMediaFiles)
      manager->fileNamesArrayForContentsOfFolderAnswer(QDir(folderB).entryList(QDir::Files));
    else
      manager->fileNamesArrayForContentsOfFolderAnswer(QStringList());
  }
  // Gives a URL only for a file that exists in B's folder under the kind and database listed
  // above; anything else gets an empty URL.
  void localFileURLOfKindForImageNameForDatabaseURLForMergeManager(ResourceKind kind,
                                                                   const QString& name,
                                                                   const QUrl& url,
                                                                   Engine* manager) override {
    const QString path = QDir(folderB).filePath(name);
    manager->fileURLAnswer(url == b && kind == DecryptedMediaFiles && QFile::exists(path)
                               ? QUrl::fromLocalFile(path)
                               : QUrl());
  }
  // Takes over the folder: its files are counted first, then it is deleted, so that encrypted
  // copies do not pile up over the iterations. Counts are added up because the files may come in
  // several folders.
  void saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(ResourceKind, const QUrl& folder,
                                                                const QUrl&, Engine*) override {
    QDir dir(folder.toLocalFile());
    handedOver += int(dir.entryList(QDir::Files).size());
    dir.removeRecursively();
  }
};

void BM_FileMerge_Ours(benchmark::State& state) {
  QString storeA, folderB;
  if (!makeFileFixtures(&storeA, &folderB)) return state.SkipWithError("prepare failed");
  const QString password = QStringLiteral("0123-file-password");
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<ContactBenchStore>();
    if (!store->openCopy(storeA, contactBenchPath("fa.kvcryptdata")))
      return state.SkipWithError("open failed");
    // Declared before the engine, which keeps a pointer to it, so it is still there when the
    // engine goes.
    FileBenchDelegate delegate;
    delegate.folderB = folderB;
    // No database is made at this path; the URL serves as B's identity. The same value goes to the
    // engine, because the delegate recognises B by comparing URLs.
    delegate.b = QUrl::fromLocalFile(contactBenchPath("files-b.kvdb"));
    auto engine = KvCDatabaseMergeManager::create(
        QUrl::fromLocalFile(contactBenchPath("files-a.kvdb")), delegate.b);
    engine->setMergeDelegate(&delegate);
    // Leaves the direction from A to B out, so the time covers just the 1,000 files that go into
    // A.
    engine->setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(true);
    // No context is given for B, as its files come through the delegate. The media password is the
    // one the reference case uses, so both encrypt under the same conditions.
    engine->adoptContextsForBenchmark(std::move(store->context), nullptr, false,
                                      QStringLiteral("database password"),
                                      QVariantMap{{"MediaFiles", password}});
    state.ResumeTiming();
    // The delegate answers on this thread, as on the main thread of a merge.
    std::atomic<bool> done{false}, merged{false};
    // The merge needs a thread of its own because it puts questions to the delegate, which are
    // answered while this thread handles events. merged is set before done, so whoever sees done
    // also sees the final result.
    std::thread worker([&] {
      merged = engine->mergeMediaFiles(nullptr);
      done = true;
      // Posts an empty call to wake the waiting loop. Without it, a merge that fails without
      // posting anything would leave the loop asleep for good.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    // Ends when all files have been counted or the merge has failed. After a success it goes on
    // waiting, since handed-over folders may still be queued: with 900 of 1,000 counted and merged
    // true, it keeps handling events.
    while (delegate.handedOver.load() < kFileCount && !(done && !merged))
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // After the join, merged is final and nothing else uses the engine. Events still queued are
    // then handled while the engine and the delegate exist.
    worker.join();
    QCoreApplication::processEvents();
    if (!merged || delegate.handedOver.load() != kFileCount)
      return state.SkipWithError("the files were not handed over");
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FileMerge_Ours)->Name("FileMerge1000/Ours")->Unit(benchmark::kMillisecond);

// Encrypts the same files one after another into a new folder per iteration. Listing the files and
// making and removing that folder are part of the time.
void BM_FileMerge_Fetch(benchmark::State& state) {
  QString storeA, folderB;
  if (!makeFileFixtures(&storeA, &folderB)) return state.SkipWithError("prepare failed");
  const QString password = QStringLiteral("0123-file-password");
  const KvCFileEncryptDecrypt crypto;
  for (auto _ : state) {
    QTemporaryDir target;
    for (const QString& name : QDir(folderB).entryList(QDir::Files))
      if (!crypto.encryptFileAtPathIntoFolderPathWithPasswordError(QDir(folderB).filePath(name),
                                                                   target.path(), password))
        return state.SkipWithError("encryption failed");
  }
}
BENCHMARK(BM_FileMerge_Fetch)->Name("FileMerge1000/Fetch")->Unit(benchmark::kMillisecond);

// The initialiser of this constant runs before main(), which puts the six cases in the list in
// time. A loop is used because each name holds its count, such as "ContactMatch500/Ours".
const bool contactBenchmarksRegistered = [] {
  for (const int count : {500, 1000, 2000}) {
    benchmark::RegisterBenchmark(
        QStringLiteral("ContactMatch%1/Ours").arg(count).toStdString().c_str(),
        [count](benchmark::State& state) { contactMatchOurs(state, count); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        QStringLiteral("ContactMatch%1/Fetch").arg(count).toStdString().c_str(),
        [count](benchmark::State& state) { contactMatchFetch(state, count); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
