/*
 * Announces a service record and finds others of the same type over DNS-SD, through avahi's client
 * library with its event loop on a separate thread. The start and stop methods take the loop's
 * lock before they change avahi objects or state the callbacks share. A discovery runs from
 * browsed, which starts a resolver, to resolved, which builds the record and queues a signal to
 * the owner's thread. Counting instances per name folds several interfaces into one found and one
 * lost signal. Built without avahi, the same methods report failure.
 */
#include "NearbyAvahiDirectory.h"

#include <QtCore/QDebug>
#include <QtCore/QMutex>
#include <QtCore/QPointer>

#ifdef KV_HAVE_AVAHI
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#endif

#include <atomic>

namespace kvp {

namespace {

std::atomic<bool> loggedMissingDaemon{false};

void logMissingDaemonOnce(const char* reason) {
  // The atomic exchange lets just the first caller in the process log, however many directories
  // are created.
  if (!loggedMissingDaemon.exchange(true))
    qWarning().noquote() << "No DNS-SD service (avahi):" << reason
                         << "- devices are neither announced nor found";
}

}  // namespace

#ifdef KV_HAVE_AVAHI

// The state shared with avahi's callbacks, which get a pointer to it as their context. Once the
// loop runs they are called on its thread with its lock held, so other threads must hold that lock
// to change these fields.
struct NearbyAvahiDirectory::Private {
  NearbyAvahiDirectory* owner = nullptr;
  QString type;
  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  AvahiEntryGroup* group = nullptr;
  AvahiServiceBrowser* browser = nullptr;
  // Set under the loop's lock when advertising starts; resolved compares against it so that this
  // device does not report itself.
  QString ownName;
  // Per found name: how many interface/protocol instances are resolved (avahi thread).
  QHash<QString, int> instances;

  // Delivers on the owner's thread.
  void found(const NearbyServiceRecord& record) {
    QPointer<NearbyAvahiDirectory> target(owner);
    // The record is captured by value, as the caller's copy is gone by the time the queued call
    // runs.
    QMetaObject::invokeMethod(
        owner,
        [target, record] {
          if (target) emit target->serviceFound(record);
        },
        Qt::QueuedConnection);
  }
  void lost(const QString& name) {
    QPointer<NearbyAvahiDirectory> target(owner);
    QMetaObject::invokeMethod(
        owner,
        [target, name] {
          if (target) emit target->serviceLost(name);
        },
        Qt::QueuedConnection);
  }

  static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                       AvahiResolverEvent event, const char* name, const char*, const char*,
                       const char*, const AvahiAddress* address, uint16_t port,
                       AvahiStringList* txt, AvahiLookupResultFlags, void* context) {
    auto* self = static_cast<Private*>(context);
    if (event == AVAHI_RESOLVER_FOUND && address) {
      NearbyServiceRecord record;
      record.name = QString::fromUtf8(name);
      char text[AVAHI_ADDRESS_STR_MAX];
      avahi_address_snprint(text, sizeof text, address);
      record.host = QString::fromLatin1(text);
      record.port = port;
      for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
        char* key = nullptr;
        char* value = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(item, &key, &value, &size) == 0) {
          // A TXT entry may be a key without a value; it is kept with a null string. Key and value
          // are copies made by avahi, so both are freed in each round.
          record.txt.insert(QString::fromUtf8(key),
                            value ? QString::fromUtf8(value, qsizetype(size)) : QString());
          avahi_free(key);
          avahi_free(value);
        }
      }
      // The first instance of a name is reported, further ones are just counted: on two interfaces
      // the count goes 0 to 1 with a signal, then 1 to 2 without. The name test comes first, so
      // the own name never enters the table.
      if (record.name != self->ownName && self->instances[record.name]++ == 0) self->found(record);
    }
    // Each resolver serves one answer and is released here, also after a failure. Later changes to
    // the record are therefore not followed.
    avahi_service_resolver_free(resolver);
  }

  static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                      AvahiBrowserEvent event, const char* name, const char* type,
                      const char* domain, AvahiLookupResultFlags, void* context) {
    auto* self = static_cast<Private*>(context);
    const QString found = QString::fromUtf8(name ? name : "");
    if (event == AVAHI_BROWSER_NEW) {
      // The resolver is not stored, since resolved frees it. It asks for an IPv4 address,
      // whichever protocol the instance was seen on.
      if (!avahi_service_resolver_new(self->client, interface, protocol, name, type, domain,
                                      AVAHI_PROTO_INET, AvahiLookupFlags(0), resolved, self))
        qWarning().noquote() << "A DNS-SD record could not be resolved:" << found;
    } else if (event == AVAHI_BROWSER_REMOVE) {
      auto it = self->instances.find(found);
      // Mirrors the counting in resolved: of two instances the first removal leaves 1 and stays
      // silent, the second reaches 0 and reports the loss. Names that were never counted, such as
      // the own one, are passed over.
      if (it != self->instances.end() && --it.value() <= 0) {
        self->instances.erase(it);
        self->lost(found);
      }
    }
  }

  static void clientState(AvahiClient*, AvahiClientState, void*) {}
  static void groupState(AvahiEntryGroup*, AvahiEntryGroupState state, void*) {
    // This state arrives through the event loop, so startAdvertising may already have returned
    // true; the name is not changed and retried.
    if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE)
      qWarning().noquote() << "The DNS-SD record of this device could not be published";
  }
};

NearbyAvahiDirectory::NearbyAvahiDirectory(QString serviceType, QObject* parent)
    : NearbyDirectory(parent), d(std::make_unique<Private>()) {
  d->owner = this;
  d->type = std::move(serviceType);
  d->poll = avahi_threaded_poll_new();
  if (!d->poll) return;
  int error = 0;
  // Without the no-fail flag, creation fails when the daemon is not running instead of waiting for
  // it.
  d->client = avahi_client_new(avahi_threaded_poll_get(d->poll), AvahiClientFlags(0),
                               Private::clientState, d.get(), &error);
  if (!d->client) {
    logMissingDaemonOnce(avahi_strerror(error));
    avahi_threaded_poll_free(d->poll);
    // A null poll tells the destructor that nothing is left to free.
    d->poll = nullptr;
    return;
  }
  // Started last, so the client is set up before a second thread exists and needs no lock.
  avahi_threaded_poll_start(d->poll);
}

NearbyAvahiDirectory::~NearbyAvahiDirectory() {
  if (!d->poll) return;
  // The thread stops first, so no callback runs during the teardown, and the loop's lock must not
  // be held here. Browser and group go before the client, which would free them itself, and the
  // poll goes last because the client uses it.
  avahi_threaded_poll_stop(d->poll);
  if (d->browser) avahi_service_browser_free(d->browser);
  if (d->group) avahi_entry_group_free(d->group);
  if (d->client) avahi_client_free(d->client);
  avahi_threaded_poll_free(d->poll);
}

bool NearbyAvahiDirectory::isAvailable() const { return d->client != nullptr; }

bool NearbyAvahiDirectory::startAdvertising(const NearbyServiceRecord& record) {
  if (!d->client || record.name.isEmpty()) return false;
  avahi_threaded_poll_lock(d->poll);
  d->ownName = record.name;
  if (!d->group) d->group = avahi_entry_group_new(d->client, Private::groupState, d.get());
  bool ok = d->group != nullptr;
  if (ok) {
    // Empties a group left from an earlier call, so that the new record replaces the old one.
    avahi_entry_group_reset(d->group);
    AvahiStringList* txt = nullptr;
    for (auto it = record.txt.begin(); it != record.txt.end(); ++it)
      txt = avahi_string_list_add_pair(txt, it.key().toUtf8().constData(),
                                       it.value().toUtf8().constData());
    // Null domain and host let avahi choose its defaults. Success means the record was accepted
    // for publishing; a later name collision reaches groupState.
    ok = avahi_entry_group_add_service_strlst(
             d->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
             record.name.toUtf8().constData(), d->type.toUtf8().constData(), nullptr, nullptr,
             record.port, txt) == 0 &&
         avahi_entry_group_commit(d->group) == 0;
    avahi_string_list_free(txt);
  }
  avahi_threaded_poll_unlock(d->poll);
  return ok;
}

void NearbyAvahiDirectory::stopAdvertising() {
  if (!d->client) return;
  avahi_threaded_poll_lock(d->poll);
  // Withdraws the record but keeps the group for the next startAdvertising.
  if (d->group) avahi_entry_group_reset(d->group);
  avahi_threaded_poll_unlock(d->poll);
}

bool NearbyAvahiDirectory::startBrowsing() {
  if (!d->client) return false;
  avahi_threaded_poll_lock(d->poll);
  // A repeated call keeps the running browser and still returns true.
  if (!d->browser)
    d->browser = avahi_service_browser_new(d->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                           d->type.toUtf8().constData(), nullptr,
                                           AvahiLookupFlags(0), Private::browsed, d.get());
  const bool ok = d->browser != nullptr;
  avahi_threaded_poll_unlock(d->poll);
  return ok;
}

void NearbyAvahiDirectory::stopBrowsing() {
  if (!d->client) return;
  avahi_threaded_poll_lock(d->poll);
  if (d->browser) avahi_service_browser_free(d->browser);
  d->browser = nullptr;
  // Forgotten counts let a name be reported as found again after a restart; no lost signals are
  // sent for them.
  d->instances.clear();
  avahi_threaded_poll_unlock(d->poll);
}

#else  // without avahi-client at build time

// Empty, so that the constructor can fill the same member in both builds.
struct NearbyAvahiDirectory::Private {};

NearbyAvahiDirectory::NearbyAvahiDirectory(QString, QObject* parent)
    : NearbyDirectory(parent), d(std::make_unique<Private>()) {
  logMissingDaemonOnce("built without avahi-client");
}
NearbyAvahiDirectory::~NearbyAvahiDirectory() = default;
bool NearbyAvahiDirectory::isAvailable() const { return false; }
bool NearbyAvahiDirectory::startAdvertising(const NearbyServiceRecord&) { return false; }
void NearbyAvahiDirectory::stopAdvertising() {}
bool NearbyAvahiDirectory::startBrowsing() { return false; }
void NearbyAvahiDirectory::stopBrowsing() {}

#endif

// Returns an object even when no daemon answers; isAvailable tells the difference.
std::unique_ptr<NearbyDirectory> NearbyAvahiDirectory::make(const QString& serviceType) {
  return std::make_unique<NearbyAvahiDirectory>(serviceType);
}

}  // namespace kvp
