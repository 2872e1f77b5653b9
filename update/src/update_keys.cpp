#include "update_keys.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "am_log.h"
#include "file_util.h"
#include "platform/ini.h"
#include "text_util.h"
#include "update_paths.h"
#include "update_signature.h"

#ifndef LUMORA_UPDATE_PUBLIC_KEY
#define LUMORA_UPDATE_PUBLIC_KEY ""
#endif

namespace update {

namespace {
const char kLogUnit[] = "UpdateKeys";
const char kAbsent[] = "\x01";
}  // namespace

UpdatePublicKey CurrentUpdateKey() {
  UpdatePublicKey key;
  std::string text = platform::IniGetString(JoinPath(ProgramDir(), "config.ini"), "Update", "PublicKey", kAbsent);
  key.origin = "config.ini [Update] PublicKey";
  if (text == kAbsent) {
    text = LUMORA_UPDATE_PUBLIC_KEY;
    key.origin = "built-in key";
  }
  text = TrimBlanks(text);
  if (text.empty()) return UpdatePublicKey();
  key.set = true;
  if (!DecodeBase64(text, &key.raw) || key.raw.size() != kEd25519KeySize) key.raw.clear();
  return key;
}

bool FileSha256(const std::string& path, std::string* digest) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  std::vector<char> block(1 << 20);
  while (ok) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = EVP_DigestUpdate(ctx.get(), block.data(), static_cast<size_t>(n)) == 1;
  }
  ::close(fd);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), out, &size) != 1 || size != kSha256Size) return false;
  digest->assign(reinterpret_cast<const char*>(out), size);
  return true;
}

std::string FileMd5ForCheck(const std::string& path, std::string* sha256) {
  sha256->clear();
  if (!CurrentUpdateKey().set) return FileMd5(path);
  bool shaOk = false;
  std::thread hasher([&] { shaOk = FileSha256(path, sha256); });
  std::string md5 = FileMd5(path);
  hasher.join();
  if (!shaOk) sha256->clear();
  return md5;
}

bool SignatureAllows(const std::string& path, const std::string& signatureBase64, bool dataFile,
                     const std::string& first, const std::string& second, const std::string& knownSha256) {
  const UpdatePublicKey key = CurrentUpdateKey();
  if (!key.set) {
    static std::once_flag once;
    std::call_once(once, [] { UPD_INFO("没有设置更新公钥，更新文件只校验MD5，不校验签名。"); });
    return true;
  }
  std::string sha = knownSha256;
  if (sha.size() != kSha256Size && !FileSha256(path, &sha)) {
    UPD_ERROR("签名校验失败：无法读取文件%s，拒绝更新。", path.c_str());
    return false;
  }
  const std::string message = dataFile ? DataFileMessage(sha, first, second) : PackageMessage(sha, first, second);
  const SignatureCheck check = VerifySignature(key.raw, message, signatureBase64);
  if (check == SignatureCheck::Valid) {
    UPD_INFO("文件%s的签名校验通过。", path.c_str());
    return true;
  }
  UPD_ERROR("签名校验失败：%s（文件%s，%s %s，公钥来自%s），拒绝更新。", SignatureCheckText(check), path.c_str(),
            first.c_str(), second.c_str(), key.origin.c_str());
  return false;
}

}  // namespace update
