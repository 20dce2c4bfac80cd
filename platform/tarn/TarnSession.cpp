#include "platform/tarn/TarnSession.h"

#include <sqlite3.h>

#include <filesystem>
#include <mutex>

namespace {

// A wait for another writer is bounded.
constexpr int kBusyTimeoutMs = 5000;

// Set before SQLite first starts in this process (later calls are refused
// and change nothing). A few small queries make up a session, so each
// connection skips the page cache it would lay out in advance and the
// memory statistics kept at every allocation: both cost more at open than
// they save.
void configureSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  });
}

// Ends a use of a kept statement: its read of the database ends with it,
// so other writers are not held up and the next use sees their changes.
struct Reset {
  sqlite3_stmt* handle;
  ~Reset() {
    sqlite3_reset(handle);
    sqlite3_clear_bindings(handle);
  }
};

}  // namespace

tarnSessionRec::~tarnSessionRec() {
  // A connection with statements left closes only as a zombie.
  for (const Kept& kept : mStatements) sqlite3_finalize(kept.handle);
  sqlite3_close(mDb);
}

tarnStatus tarnSessionRec::open(const std::string& path, bool throwaway) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return kTarnNoDatabase;
  configureSqliteOnce();
  const int flags = mKind == Kind::Product ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  if (sqlite3_open_v2(path.c_str(), &mDb, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(mDb);
    mDb = nullptr;
    return kTarnNoDatabase;
  }
  sqlite3_busy_timeout(mDb, kBusyTimeoutMs);
  if (throwaway) sqlite3_exec(mDb, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  // A file of another kind fails here rather than at the first query.
  const char* probe = mKind == Kind::Product
                          ? "SELECT seq, domain, subdomain, key, value FROM domain_data LIMIT 0"
                          : "SELECT p.install_state, c.collection, d.value FROM payloads p, "
                            "collection_payloads c, payload_data d LIMIT 0";
  sqlite3_stmt* statement = nullptr;
  const int prepared = sqlite3_prepare_v2(mDb, probe, -1, &statement, nullptr);
  sqlite3_finalize(statement);
  if (prepared != SQLITE_OK) {
    sqlite3_close(mDb);
    mDb = nullptr;
    return kTarnDatabaseError;
  }
  return kTarnSuccess;
}

tarnStatus tarnSessionRec::prepare(const char* sql, std::initializer_list<Arg> args,
                                   sqlite3_stmt*& handle) {
  if (mDb == nullptr) return kTarnBadArgument;
  handle = nullptr;
  for (const Kept& kept : mStatements) {
    if (kept.sql == sql) {
      handle = kept.handle;
      break;
    }
  }
  if (handle == nullptr) {
    // Kept for the session's life; a change of the schema by another
    // process makes SQLite prepare it again at its next step.
    if (sqlite3_prepare_v3(mDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &handle, nullptr) !=
        SQLITE_OK) {
      sqlite3_finalize(handle);
      handle = nullptr;
      return kTarnDatabaseError;
    }
    mStatements.push_back({sql, handle});
  }
  int index = 1;
  for (const Arg& arg : args) {
    if (arg.isText && arg.text == nullptr) return kTarnBadArgument;
    const int result = arg.isText ? sqlite3_bind_text(handle, index, arg.text, -1, SQLITE_TRANSIENT)
                                  : sqlite3_bind_int64(handle, index, arg.number);
    if (result != SQLITE_OK) return kTarnDatabaseError;
    ++index;
  }
  return kTarnSuccess;
}

tarnStatus tarnSessionRec::list(const char* sql, std::initializer_list<Arg> args,
                                tarnTextList* out) {
  if (out == nullptr) return kTarnBadArgument;
  sqlite3_stmt* handle = nullptr;
  const tarnStatus status = prepare(sql, args, handle);
  if (handle == nullptr) return status;
  const Reset reset{handle};
  if (status != kTarnSuccess) return status;
  std::vector<std::string> rows;
  int step;
  while ((step = sqlite3_step(handle)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, 0));
    rows.emplace_back(text ? text : "");
  }
  if (step != SQLITE_DONE) return kTarnDatabaseError;
  if (rows.empty()) return kTarnNoData;
  std::vector<const char*>& items = mLists.emplace_back();
  items.reserve(rows.size() + 1);
  for (std::string& row : rows) items.push_back(mTexts.emplace_back(std::move(row)).c_str());
  items.push_back(nullptr);
  *out = items.data();
  return kTarnSuccess;
}

tarnStatus tarnSessionRec::value(const char* sql, std::initializer_list<Arg> args,
                                 const char** out) {
  if (out == nullptr) return kTarnBadArgument;
  sqlite3_stmt* handle = nullptr;
  const tarnStatus status = prepare(sql, args, handle);
  if (handle == nullptr) return status;
  const Reset reset{handle};
  if (status != kTarnSuccess) return status;
  const int step = sqlite3_step(handle);
  if (step == SQLITE_DONE) return kTarnNoData;
  if (step != SQLITE_ROW) return kTarnDatabaseError;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, 0));
  *out = mTexts.emplace_back(text ? text : "").c_str();
  return kTarnSuccess;
}

tarnStatus tarnSessionRec::change(const char* sql, std::initializer_list<Arg> args) {
  sqlite3_stmt* handle = nullptr;
  const tarnStatus status = prepare(sql, args, handle);
  if (handle == nullptr) return status;
  const Reset reset{handle};
  if (status != kTarnSuccess) return status;
  if (sqlite3_step(handle) != SQLITE_DONE) return kTarnDatabaseError;
  return sqlite3_changes(mDb) > 0 ? kTarnSuccess : kTarnNoData;
}
