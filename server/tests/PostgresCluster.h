// A throw-away PostgreSQL cluster for a test program: initdb into a
// temporary folder, started on a free loopback port with its socket in that
// folder, without fsync; run as "nobody" when the test runs as root; stopped
// and removed by the destructor.
#pragma once
#include <string>

namespace lumora::servertest {

class PostgresCluster {
 public:
  PostgresCluster();  // throws std::runtime_error when the cluster does not start
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // postgresql://lumora@127.0.0.1:PORT/NAME (the database is created on first ask).
  std::string Url(const std::string& database);
  int Port() const { return port_; }

 private:
  std::string Run(const std::string& command, bool asOwner) const;

  std::string bin_;
  std::string dir_;
  std::string prefix_;  // "runuser -u nobody -- " when running as root
  int port_ = 0;
  bool running_ = false;
};

}  // namespace lumora::servertest
