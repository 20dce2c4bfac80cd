// Writes the two product-configuration databases for the product-database
// benchmark, in a process of its own: the benchmark itself must not load
// SQLite, whose loading is part of what it measures.
//   bench_tarn_databases <folder> <hosts> <payload: 0 or 1>
// Every host is registered with a path; with a payload, one more host finds
// its place through the installer database.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/tarn/TarnSchema.h"

namespace {

bool run(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) == SQLITE_OK;
  char* error = nullptr;
  if (ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "bench_tarn_databases: %s: %s\n", path.c_str(), error ? error : "");
    ok = false;
  }
  sqlite3_free(error);
  sqlite3_close(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_tarn_databases <folder> <hosts> <payload: 0 or 1>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int hosts = std::atoi(argv[2]);
  const bool payload = std::string(argv[3]) == "1";
  std::string product = tarn::kProductSchema;
  product += "BEGIN;";
  for (int i = 0; i < hosts; ++i) {
    const std::string subdomain = "'/vesko/arbortalk/host" + std::to_string(i) + "-1.0'";
    product += "INSERT INTO domain_data (domain, subdomain, key, value) VALUES (1, " + subdomain +
               ", 'ExecutableBasename', 'Host" + std::to_string(i) + "'), (1, " + subdomain +
               ", 'Path', '/Applications/Host" + std::to_string(i) + ".app');";
  }
  std::string installer = tarn::kInstallerSchema;
  if (payload) {
    product +=
        "INSERT INTO domain_data (domain, subdomain, key, value) VALUES "
        "(1, '/vesko/arbortalk/placed-1.0', 'ExecutableBasename', 'Placed'), "
        "(1, '{PLACED}', 'ArborTalkCode', '/vesko/arbortalk/placed-1.0');";
    installer +=
        "INSERT INTO payloads (payload, install_state) VALUES ('{PLACED}', 4);"
        "INSERT INTO payload_data (payload, domain, key, value) VALUES "
        "('{PLACED}', 4, 'KMTConfigPath', '/Applications/Placed/a/b/c/d/kmt.xml');";
  }
  product += "COMMIT;";
  return run(folder + "/ProductDatabase.db", product) &&
                 run(folder + "/InstallerDatabase.db", installer)
             ? 0
             : 1;
}
