// Where a database server is and how to log in to it, as Config.ini gives
// them. A plain value; thread-safe to copy.
#pragma once

#include <string>

namespace marksend::db {

struct ServerSettings {
  std::string server;  // "(local)" means this machine
  std::string database;
  std::string username;
  std::string password;
  std::string driver;  // empty: the first installed of the known drivers
};

}  // namespace marksend::db
