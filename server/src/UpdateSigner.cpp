/*
 * Signs update packages and data files with Ed25519. The constructor decodes a base64 32-byte
 * seed, or the build-time test seed when given empty text, and derives the base64 public key. Each
 * signing call hashes the file with SHA-256 and builds a message from a domain text, the digest
 * and length-prefixed fields. It then signs that message with a key rebuilt from the stored seed.
 * Keys and signatures leave as base64.
 */
#include "UpdateSigner.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

#ifndef LUMORA_TEST_SIGNING_SEED
// Seed used when the constructor gets empty text; a build can define it instead.
#define LUMORA_TEST_SIGNING_SEED ""
#endif

namespace lumora::server {
namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// EVP_EncodeBlock writes 4 chars per started 3 bytes plus a NUL, so the buffer has one extra char
// and is cut back to the returned length: 32 bytes give 44 chars, and 64 bytes give 88.
std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

std::string Unbase64Seed(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') t += c;
  // 32 bytes encode to 44 chars ending in exactly one '=', since 32 leaves 2 bytes over a multiple
  // of 3. A '=' at index 42 would mean two pad chars and fewer bytes.
  if (t.size() != 44 || t.back() != '=' || t[42] == '=')
    throw std::runtime_error("the update signing key must be 32 bytes in base64 (lumora-server --keygen)");
  unsigned char out[33];
  // EVP_DecodeBlock counts padding as zero bytes and returns 33 for 44 chars, so only the first 32
  // bytes are kept.
  if (EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(t.data()), 44) != 33)
    throw std::runtime_error("the update signing key is not base64");
  return std::string(reinterpret_cast<const char*>(out), 32);
}

// Builds an Ed25519 key from the raw seed; if the library rejects the seed, this throws.
PkeyPtr PrivateKey(const std::string& seed) {
  PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(seed.data()), seed.size()),
              &EVP_PKEY_free);
  if (!key) throw std::runtime_error("cannot load the update signing key");
  return key;
}

// Reads in 1 MiB blocks. The last, short block is still hashed through gcount, and bad() separates
// a read error from the normal end of file. Returns the 32 raw digest bytes, not hex.
std::string FileSha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  MdCtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 failed");
  std::vector<char> block(1 << 20);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), block.data(), static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

void AppendField(std::string& out, const std::string& field) {
  const auto n = static_cast<std::uint32_t>(field.size());
  // The length goes first as 4 big-endian bytes: "zip" is written as 00 00 00 03 and then the
  // text, so a boundary cannot shift between neighbouring fields.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
  out += field;
}

// The NUL ends the domain text before the binary digest. The two different domain texts keep a
// package signature from matching a data-file message.
std::string Message(const char* domain, const std::string& sha256, std::initializer_list<std::string> fields) {
  std::string out(domain);
  out.push_back('\0');
  out += sha256;
  for (const std::string& field : fields) AppendField(out, field);
  return out;
}

}  // namespace

UpdateSigner::UpdateSigner(const std::string& seedBase64)
    : seed_(Unbase64Seed(seedBase64.empty() ? std::string(LUMORA_TEST_SIGNING_SEED) : seedBase64)) {
  PkeyPtr key = PrivateKey(seed_);
  unsigned char pub[32];
  size_t size = sizeof(pub);
  // Ed25519 public keys are 32 bytes; any other size is treated as failure.
  if (EVP_PKEY_get_raw_public_key(key.get(), pub, &size) != 1 || size != 32)
    throw std::runtime_error("cannot derive the update public key");
  publicKey_ = Base64(std::string(reinterpret_cast<const char*>(pub), size));
}

void UpdateSigner::Generate(std::string& seedBase64, std::string& publicKeyBase64) {
  unsigned char seed[32];
  if (RAND_bytes(seed, sizeof(seed)) != 1) throw std::runtime_error("no random bytes for a key");
  seedBase64 = Base64(std::string(reinterpret_cast<const char*>(seed), sizeof(seed)));
  // The public key comes from a signer built on the new seed, so the seed passes the same checks a
  // loaded key would.
  publicKeyBase64 = UpdateSigner(seedBase64).PublicKeyBase64();
}

std::string UpdateSigner::Sign(const std::string& message) const {
  PkeyPtr key = PrivateKey(seed_);
  MdCtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char signature[64];
  size_t size = sizeof(signature);
  // Ed25519 signs the whole message in one pass, so no digest is named and the one-shot
  // EVP_DigestSign is used; the signature is 64 bytes.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1)
    throw std::runtime_error("signing failed");
  return Base64(std::string(reinterpret_cast<const char*>(signature), size));
}

std::string UpdateSigner::SignPackage(const std::string& path, const std::string& targetVersion,
                                      const std::string& packType, const std::string& packParam) const {
  return Sign(Message("lumora-update-package/2", FileSha256(path), {targetVersion, packType, packParam}));
}

std::string UpdateSigner::SignDataFile(const std::string& path, const std::string& fileName, const std::string& version,
                                       const std::string& folder, const std::string& condition, unsigned rate) const {
  // rate goes in as decimal text: 100 becomes the 3-byte field "100".
  return Sign(Message("lumora-update-datafile/2", FileSha256(path),
                      {fileName, version, folder, condition, std::to_string(rate)}));
}

}  // namespace lumora::server
