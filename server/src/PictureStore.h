// The picture folder of the data directory. A picture is drawn the first time
// it is asked for and kept; writers use a temporary name and rename it, so
// servers sharing one data folder never see half a file.
#pragma once
#include <array>
#include <mutex>
#include <string>

#include "Catalogue.h"

namespace lumora::server {

class PictureStore {
 public:
  PictureStore(const Catalogue& catalogue, std::string folder, int quality);

  // Full path of the picture file, drawing it first when needed; empty when
  // the name is not a picture of the catalogue.
  std::string Ensure(const std::string& name);

 private:
  const Catalogue& catalogue_;
  std::string folder_;
  int quality_;
  std::array<std::mutex, 64> locks_;
};

}  // namespace lumora::server
