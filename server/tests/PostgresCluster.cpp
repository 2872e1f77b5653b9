/*
 * Runs a private PostgreSQL server for tests through shell commands. FindBin locates initdb. The
 * constructor creates a temporary folder, initializes a cluster with trust login for user lumora
 * and starts it on a free loopback port. Url creates databases on demand, and the destructor stops
 * the server at once and deletes the folder. Server commands go through Run, which adds the
 * runuser prefix as root; Url calls createdb with the same prefix.
 */
#include "PostgresCluster.h"

#include "TestHttp.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace lumora::servertest {
namespace {

// Asks pg_config for the bin folder and trims the trailing newline. If that gives no initdb, it
// tries two fixed folders, and throws if neither has one.
std::string FindBin() {
  std::string out;
  if (FILE* p = ::popen("pg_config --bindir 2>/dev/null", "r")) {
    std::array<char, 512> line{};
    if (fgets(line.data(), line.size(), p)) out = line.data();
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  if (!out.empty() && std::filesystem::exists(out + "/initdb")) return out;
  for (const char* guess : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin"})
    if (std::filesystem::exists(std::string(guess) + "/initdb")) return guess;
  throw std::runtime_error("PostgreSQL server programs not found (install postgresql)");
}

}  // namespace

PostgresCluster::PostgresCluster() : bin_(FindBin()) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/lumora-pg-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  if (::geteuid() == 0) {
    // PostgreSQL refuses to run as root.
    prefix_ = "runuser -u nobody -- ";
    // The server runs as nobody, so nobody must own the folder initdb writes into; the chown
    // itself runs as root.
    Run("chown nobody " + dir_, false);
  }
  port_ = FreeLoopbackPort();
  Run(bin_ + "/initdb -N -A trust -U lumora -E UTF8 --locale=C -D " + dir_ + "/data > " + dir_ + "/initdb.log 2>&1",
      true);
  Run(bin_ + "/pg_ctl -w -t 60 -D " + dir_ + "/data -l " + dir_ + "/server.log -o \"-p " + std::to_string(port_) +
          " -k " + dir_ + " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off" +
          " -c full_page_writes=off -c max_connections=100\" start > /dev/null",
      true);
  // Set only after start succeeds, so the destructor stops only a server that started.
  running_ = true;
}

PostgresCluster::~PostgresCluster() {
  try {
    // Errors are swallowed so the destructor never throws, and the folder is removed even when
    // stopping fails.
    if (running_) Run(bin_ + "/pg_ctl -w -D " + dir_ + "/data -m immediate stop > /dev/null 2>&1", true);
  } catch (const std::exception&) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string PostgresCluster::Run(const std::string& command, bool asOwner) const {
  const std::string full = (asOwner ? prefix_ : "") + command;
  // Any nonzero exit status throws with the full command in the message.
  if (std::system(full.c_str()) != 0) throw std::runtime_error("failed: " + full);
  return full;
}

std::string PostgresCluster::Url(const std::string& database) {
  if (database != "postgres") {
    // Exists already when asked twice; that is fine.
    std::system((prefix_ + bin_ + "/createdb -h " + dir_ + " -p " + std::to_string(port_) + " -U lumora " + database +
                 " > /dev/null 2>&1")
                    .c_str());
  }
  return "postgresql://lumora@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

}  // namespace lumora::servertest
