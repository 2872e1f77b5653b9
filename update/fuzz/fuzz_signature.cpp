// The signature member and the signed messages: any text as "packet_sig" or
// "file_sig", any version, type, parameter, name, folder, condition or rate,
// must decode or fail cleanly and never verify without the key's signature;
// a package message never equals a data-file message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update_signature.h"

namespace {
// Public half of the repository's test pair.
const char kTestKey[] = "1Cwf/9NTNipx+hljlzYKoEDkP0NYCnbwPGmsAmd5vzY=";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Fields separated by newlines: signature text, then the message fields.
  std::string_view fields[6];
  std::string_view rest = input;
  for (int i = 0; i < 6; ++i) {
    const size_t newline = rest.find('\n');
    fields[i] = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
  }
  std::string decoded;
  if (update::DecodeBase64(fields[0], &decoded)) {
    // What decodes encodes back to the same text: the decoding is strict.
    if (update::EncodeBase64(decoded) != fields[0]) __builtin_trap();
  }
  std::string again;
  if (!update::DecodeBase64(update::EncodeBase64(input), &again) || again != input) __builtin_trap();

  std::string key;
  update::DecodeBase64(kTestKey, &key);
  const std::string sha(32, '\x5a');
  const std::string package = update::PackageMessage(sha, {fields[1], fields[2], fields[3]});
  const std::uint32_t rate = size > 0 ? data[0] : 0;
  const std::string dataFile = update::DataFileMessage(sha, {fields[2], fields[1], fields[3], fields[4], rate});
  if (package == dataFile) __builtin_trap();
  // Moving the boundary between two fields gives another message.
  if (!fields[2].empty() && update::PackageMessage(sha, {fields[1], fields[2].substr(1), fields[3]}) == package)
    __builtin_trap();
  for (const std::string& message : {package, dataFile}) {
    if (update::VerifySignature(key, message, fields[0]) == update::SignatureCheck::Valid) __builtin_trap();
  }
  return 0;
}
