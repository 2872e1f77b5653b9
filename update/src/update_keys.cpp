/*
 * Finds the public key for updates and checks the signatures of downloaded files against it.
 * CurrentUpdateKey reads the key from the program's config.ini or falls back to the key built in,
 * and ResolveUpdateKey chooses between them and decodes the base64. FileSha256 streams a file
 * through OpenSSL, and FileMd5ForCheck computes that digest beside the MD5. The two Check
 * functions build the signed message from the file's SHA-256 and its fields and verify it with
 * VerifySignature.
 */
#include "update_keys.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "am_log.h"
#include "file_util.h"
#include "platform/ini.h"
#include "text_util.h"
#include "update/update_api.h"
#include "update_paths.h"
#include "update_signature.h"

#ifndef LUMORA_UPDATE_PUBLIC_KEY
#define LUMORA_UPDATE_PUBLIC_KEY ""
#endif

namespace update {

namespace {
const char kLogUnit[] = "UpdateKeys";
// Default handed to the INI lookup: getting it back means the entry is absent, which is told apart
// from an entry that is present but empty.
const char kAbsent[] = "\x01";
}  // namespace

UpdatePublicKey ResolveUpdateKey(const std::string* configValue, const std::string& builtIn) {
  UpdatePublicKey key;
  // A config entry, even an empty one, takes precedence over the built-in key; a value that trims
  // to nothing gives a key that is not set.
  std::string text = configValue ? *configValue : builtIn;
  key.origin = configValue ? "config.ini [Update] PublicKey" : "built-in key";
  text = TrimBlanks(text);
  if (text.empty()) return UpdatePublicKey();
  key.set = true;
  // A key that is set but does not decode to exactly kEd25519KeySize bytes keeps set=true with raw
  // empty, so signatures are refused as invalid rather than the file being reported as having no
  // key.
  if (!DecodeBase64(text, &key.raw) || key.raw.size() != kEd25519KeySize) key.raw.clear();
  return key;
}

UpdatePublicKey CurrentUpdateKey() {
  const std::string text = platform::IniGetString(JoinPath(ProgramDir(), "config.ini"), "Update", "PublicKey", kAbsent);
  return ResolveUpdateKey(text == kAbsent ? nullptr : &text, LUMORA_UPDATE_PUBLIC_KEY);
}

bool FileSha256(const std::string& path, std::string* digest) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // `ok` carries failure forward: a missing context or a failed init skips the read loop.
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  std::vector<char> block(1 << 20);
  // Reads in 1 MiB blocks: EINTR retries, a read error fails, and end of file ends the loop with
  // success.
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
  // On any failure `digest` is left untouched; the size check rejects a digest of any other
  // length.
  if (!ok || EVP_DigestFinal_ex(ctx.get(), out, &size) != 1 || size != kSha256Size) return false;
  digest->assign(reinterpret_cast<const char*>(out), size);
  return true;
}

std::string FileMd5ForCheck(const std::string& path, std::string* sha256) {
  sha256->clear();
  // With no key no SHA-256 is needed, so only the MD5 pass runs.
  if (!CurrentUpdateKey().set) return FileMd5(path);
  bool shaOk = false;
  // The SHA-256 runs on a second thread while this one computes the MD5; join must come before
  // shaOk or *sha256 is read.
  std::thread hasher([&] { shaOk = FileSha256(path, sha256); });
  std::string md5 = FileMd5(path);
  hasher.join();
  if (!shaOk) sha256->clear();
  return md5;
}

namespace {

// `message` builds the signed message from the file's SHA-256; `what` names
// the file's fields for the log.
int CheckSignature(const std::string& path, const std::string& signatureBase64, const std::string& knownSha256,
                   const std::function<std::string(const std::string&)>& message, const std::string& what) {
  const UpdatePublicKey key = CurrentUpdateKey();
  if (!key.set) {
    UPD_ERROR("没有可用的更新公钥（构建时没有设置，程序目录的config.ini中也没有），拒绝安装%s（%s）。", path.c_str(),
              what.c_str());
    return kResultNoUpdateKey;
  }
  std::string sha = knownSha256;
  // A knownSha256 of any length other than kSha256Size, such as the default, makes the file be
  // hashed here.
  if (sha.size() != kSha256Size && !FileSha256(path, &sha)) {
    UPD_ERROR("签名校验失败：无法读取文件%s，拒绝更新。", path.c_str());
    return kResultSignatureInvalid;
  }
  // The caller's lambda builds the message from the digest, so package and data-file checks share
  // this path.
  const SignatureCheck check = VerifySignature(key.raw, message(sha), signatureBase64);
  if (check == SignatureCheck::Valid) {
    UPD_INFO("文件%s的签名校验通过。", path.c_str());
    return kResultSuccess;
  }
  UPD_ERROR("签名校验失败：%s（文件%s，%s，公钥来自%s），拒绝更新。", SignatureCheckText(check), path.c_str(),
            what.c_str(), key.origin.c_str());
  return kResultSignatureInvalid;
}

}  // namespace

int CheckPackageSignature(const std::string& path, const std::string& signatureBase64, const PackageFields& fields,
                          const std::string& knownSha256) {
  // `what` only labels the file in the log lines.
  const std::string what = std::string(fields.targetVersion) + " " + std::string(fields.packType);
  return CheckSignature(
      path, signatureBase64, knownSha256, [&](const std::string& sha) { return PackageMessage(sha, fields); }, what);
}

int CheckDataFileSignature(const std::string& path, const std::string& signatureBase64, const DataFileFields& fields,
                           const std::string& knownSha256) {
  const std::string what =
      std::string(fields.fileName) + " " + std::string(fields.version) + " " + std::string(fields.path);
  return CheckSignature(
      path, signatureBase64, knownSha256, [&](const std::string& sha) { return DataFileMessage(sha, fields); }, what);
}

}  // namespace update
