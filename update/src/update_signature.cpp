/*
 * Builds the exact byte messages that update signatures cover and verifies Ed25519 signatures over
 * them with OpenSSL. PackageMessage and DataFileMessage both go through Message: a domain tag, a
 * NUL, the digest, then length-prefixed fields. VerifySignature decodes the signature with the
 * strict DecodeBase64 here and checks it against a raw public key. EncodeBase64 produces text in
 * the same alphabet that DecodeBase64 reads back, and SignatureCheckText gives the log text for
 * each outcome.
 */
#include "update_signature.h"

#include <openssl/evp.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace update {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to 0..63 in the order of kAlphabet. Anything else gives -1, including '=',
// which DecodeBase64 strips from the end before calling.
int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Writes a 4-byte big-endian length, then the bytes: the field "zip" becomes 00 00 00 03 'z' 'i'
// 'p'.
void AppendField(std::string* out, std::string_view field) {
  const std::uint32_t n = static_cast<std::uint32_t>(field.size());
  out->push_back(static_cast<char>(n >> 24));
  out->push_back(static_cast<char>(n >> 16));
  out->push_back(static_cast<char>(n >> 8));
  out->push_back(static_cast<char>(n));
  out->append(field.data(), field.size());
}

// The digest is appended without a length prefix, so the layout stays unambiguous only while every
// digest has the same size.
std::string Message(std::string_view domain, std::string_view sha256, std::initializer_list<std::string_view> fields) {
  std::string out(domain);
  out.push_back('\0');
  out.append(sha256.data(), sha256.size());
  for (std::string_view field : fields) AppendField(&out, field);
  return out;
}

// Deleters so that unique_ptr frees the OpenSSL objects on every return path.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

bool DecodeBase64(std::string_view text, std::string* out) {
  out->clear();
  // Empty text passes this check and decodes to an empty result with true.
  if (text.size() % 4 != 0) return false;
  size_t padding = 0;
  // Padding is counted only at the end: "QQ==" gives 2 and "QUI=" gives 1. A '=' anywhere else
  // reaches SextetOf and fails.
  if (!text.empty() && text.back() == '=') padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  std::uint32_t bits = 0;
  int count = 0;
  // Each full group of four sextets is 24 bits and gives three bytes.
  for (size_t i = 0; i < text.size() - padding; ++i) {
    const int v = SextetOf(text[i]);
    if (v < 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out->push_back(static_cast<char>(bits >> 16));
      out->push_back(static_cast<char>(bits >> 8));
      out->push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  // The last group: two sextets give one byte, three give two; unused bits must be zero.
  if (padding == 2) {
    // For "QQ==": Q is 16, so bits = 16<<6|16 = 1040. Its low 4 bits are 0, and 1040>>4 = 65
    // ('A').
    if (count != 2 || (bits & 0xF) != 0) return false;
    out->push_back(static_cast<char>(bits >> 4));
  } else if (padding == 1) {
    // For "QUI=": bits = 16<<12|20<<6|8 = 66824. Its low 2 bits are 0; 66824>>10 = 65 ('A'), and
    // 66824>>2 truncates to 0x42 ('B').
    if (count != 3 || (bits & 0x3) != 0) return false;
    out->push_back(static_cast<char>(bits >> 10));
    out->push_back(static_cast<char>(bits >> 2));
  }
  return true;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  // Four characters per started group of three bytes: 4 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  // One leftover byte gives two characters and "==" ("A" becomes "QQ=="); two leftover bytes give
  // three characters and "=".
  if (rest > 0) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string PackageMessage(std::string_view sha256, const PackageFields& fields) {
  return Message("lumora-update-package/2", sha256, {fields.targetVersion, fields.packType, fields.packParam});
}

std::string DataFileMessage(std::string_view sha256, const DataFileFields& fields) {
  const std::string rate = std::to_string(fields.rate);
  return Message("lumora-update-datafile/2", sha256,
                 {fields.fileName, fields.version, fields.path, fields.condition, rate});
}

SignatureCheck VerifySignature(std::string_view publicKey, std::string_view message, std::string_view signatureBase64) {
  // The key size is checked first, so a wrong-size key reports BadKey even when the signature is
  // missing.
  if (publicKey.size() != kEd25519KeySize) return SignatureCheck::BadKey;
  if (signatureBase64.empty()) return SignatureCheck::Missing;
  std::string signature;
  if (!DecodeBase64(signatureBase64, &signature) || signature.size() != kEd25519SignatureSize) {
    return SignatureCheck::Malformed;
  }
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()));
  if (!key) return SignatureCheck::BadKey;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Ed25519 takes no separate digest, so the digest argument is null and the message is verified
  // in a single EVP_DigestVerify call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return SignatureCheck::BadKey;
  const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                  reinterpret_cast<const unsigned char*>(message.data()), message.size());
  // Any result other than 1, whether a mismatch or an OpenSSL error, reports Invalid.
  return ok == 1 ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

const char* SignatureCheckText(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::Valid: return "签名有效";
    case SignatureCheck::Missing: return "缺少签名";
    case SignatureCheck::Malformed: return "签名不是64字节的base64文本";
    case SignatureCheck::Invalid: return "签名与文件、版本、目标、条件或公钥不符";
    case SignatureCheck::BadKey: return "公钥无效";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

}  // namespace update
