/*
 * Keeps secrets in the desktop's Secret Service through libsecret's blocking calls. Each operation
 * builds an attribute table from service_ and the user, makes one call with a GError slot, and
 * puts the returned pointers into owners that free them on every return path. from_gerror sorts a
 * GError into the store's own error kinds. A missing entry is a success with an empty optional for
 * load, but kNoEntry for remove.
 */
#include "qm/platform/secret_service_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace qm::platform {
namespace {

// Items are found by their attributes alone, so the schema name may change without losing them.
const SecretSchema* credential_schema() {
  // The attribute with a null name ends the list; the zero and the nulls after it fill the
  // struct's reserved fields.
  static const SecretSchema schema = {"com.quivermarsh.Credential",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// unique_ptr calls its deleter only for a non-null pointer, so this and the two deleters below
// need no null check.
struct HashTableFree {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableFree>;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ValueFree {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueFree>;

Attributes attributes_for(const std::string& service, const std::string& user) {
  // The table releases keys and values with g_free, so both must be GLib heap copies. Inserting a
  // literal or c_str() directly would make it free memory it does not own.
  GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(t, g_strdup("service"), g_strdup(service.c_str()));
  g_hash_table_insert(t, g_strdup("user"), g_strdup(user.c_str()));
  return Attributes(t);
}

// Decides whether an error means that no store can be reached. Codes are numbered per domain, so
// the domain is compared before the code; the same number means something else in another domain.
bool is_unreachable(const GError* e) {
  if (e->domain == G_SPAWN_ERROR)
    return true;
  if (e->domain == G_IO_ERROR) {
    switch (e->code) {
      case G_IO_ERROR_NOT_FOUND:
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_CLOSED:
      case G_IO_ERROR_BROKEN_PIPE:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return true;
      default:
        return false;
    }
  }
  if (e->domain != G_DBUS_ERROR)
    return false;
  switch (e->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_NO_NETWORK:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_FILE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_UNKNOWN_METHOD:  // the session has no default collection to store into
      return true;
    default:
      return false;
  }
}

// The first matching test wins, and whatever matches none is kPlatformFailure.
// G_DBUS_ERROR_NO_REPLY counts as unreachable and gives kNoDefaultStore,
// G_DBUS_ERROR_ACCESS_DENIED gives kNoStorageAccess, and G_DBUS_ERROR_INVALID_ARGS falls through
// to the end.
SecretStoreError from_gerror(const GError* e) {
  // The message is copied because the GError is freed when the caller's ErrorPtr goes out of
  // scope.
  std::string text = e->message != nullptr ? e->message : "";
  if (is_unreachable(e))
    return {SecretStoreError::Kind::kNoDefaultStore, std::move(text)};
  if ((e->domain == SECRET_ERROR && e->code == SECRET_ERROR_IS_LOCKED) ||
      (e->domain == G_DBUS_ERROR && e->code == G_DBUS_ERROR_ACCESS_DENIED) ||
      (e->domain == G_IO_ERROR && e->code == G_IO_ERROR_CANCELLED))
    return {SecretStoreError::Kind::kNoStorageAccess, std::move(text)};
  if (e->domain == SECRET_ERROR && e->code == SECRET_ERROR_NO_SUCH_OBJECT)
    return {SecretStoreError::Kind::kNoEntry, std::move(text)};
  return {SecretStoreError::Kind::kPlatformFailure, std::move(text)};
}

}  // namespace

Result<void, SecretStoreError> SecretServiceStore::store(std::string_view user,
                                                         std::span<const std::uint8_t> value) {
  const std::string user_text(user);
  Attributes attrs = attributes_for(service_, user_text);
  // libsecret copies the bytes into its own locked memory; the caller keeps and wipes its copy.
  ValuePtr secret(secret_value_new(reinterpret_cast<const gchar*>(value.data()),
                                   static_cast<gssize>(value.size()), "application/octet-stream"));
  // The label is the readable name of the item; lookups go by the attributes and do not use it.
  const std::string label = service_ + " " + user_text;
  GError* raw_error = nullptr;
  const gboolean ok = secret_password_storev_binary_sync(credential_schema(), attrs.get(),
                                                         SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                         secret.get(), nullptr, &raw_error);
  ErrorPtr error(raw_error);
  if (!ok)
    return error ? from_gerror(error.get())
                 : SecretStoreError{SecretStoreError::Kind::kPlatformFailure, "store refused"};
  return {};
}

Result<std::optional<SecretBytes>, SecretStoreError> SecretServiceStore::load(
    std::string_view user) {
  Attributes attrs = attributes_for(service_, std::string(user));
  GError* raw_error = nullptr;
  ValuePtr secret(
      secret_password_lookupv_binary_sync(credential_schema(), attrs.get(), nullptr, &raw_error));
  ErrorPtr error(raw_error);
  // A null secret has two meanings, so the error is tested first: with an error the lookup failed,
  // without one no item matched.
  if (error)
    return from_gerror(error.get());
  if (!secret)
    return std::optional<SecretBytes>{};
  // The length comes from libsecret and not from a terminator, so zero bytes inside the value
  // survive. data belongs to secret and is valid only while that lives.
  gsize length = 0;
  const gchar* data = secret_value_get(secret.get(), &length);
  return std::optional<SecretBytes>(
      SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(data), length)));
}

Result<void, SecretStoreError> SecretServiceStore::remove(std::string_view user) {
  Attributes attrs = attributes_for(service_, std::string(user));
  GError* raw_error = nullptr;
  const gboolean removed =
      secret_password_clearv_sync(credential_schema(), attrs.get(), nullptr, &raw_error);
  ErrorPtr error(raw_error);
  // The error goes first here too: testing removed alone would report a failed call as a missing
  // entry.
  if (error)
    return from_gerror(error.get());
  if (!removed)
    return SecretStoreError{SecretStoreError::Kind::kNoEntry, ""};
  return {};
}

}  // namespace qm::platform
