/*
 * Gives the path of a catalogue picture's file, drawing it with RenderJpeg on its first request.
 * Ensure checks the catalogue, then the file, then takes one of 64 mutexes chosen by the name's
 * hash and checks again, so threads of one process draw a name once. The bytes go to a temporary
 * file that PublishFile then moves onto the final path.
 */
#include "PictureStore.h"

#include "FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>

namespace lumora::server {
namespace {

// Loops because write may store fewer bytes than asked; EINTR retries, while zero or an error
// throws.
void WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write failed");
    done += static_cast<size_t>(n);
  }
}

}  // namespace

PictureStore::PictureStore(const Catalogue& catalogue, std::string folder, int quality)
    : catalogue_(catalogue), folder_(std::move(folder)), quality_(quality) {
  MakeDirs(folder_);
}

std::string PictureStore::Ensure(const std::string& name) {
  PictureRecipe recipe;
  if (!catalogue_.RecipeForPicture(name, recipe)) return "";
  const std::string path = folder_ + "/" + name;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;

  std::lock_guard<std::mutex> lock(locks_[std::hash<std::string>()(name) % locks_.size()]);
  if (::stat(path.c_str(), &st) == 0) return path;
  recipe.quality = quality_;
  const std::string jpeg = RenderJpeg(recipe);
  const std::string temp = TempNameFor(path);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + temp);
  try {
    WriteAll(fd, jpeg);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    // The partial temporary file is removed before the error goes on, so only complete files are
    // ever published.
    throw;
  }
  ::close(fd);
  PublishFile(temp, path);
  return path;
}

}  // namespace lumora::server
