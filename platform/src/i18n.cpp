/*
 * Picks the interface language once from the environment and translates texts through a catalogue
 * loaded lazily from locale/<language>/LC_MESSAGES/lumora.mo under the program directory.
 * LanguageOf reduces any locale name to "" (no catalogue, texts shown as written) or "en". Each
 * Translate function returns its argument when no catalogue is loaded or the text is not found.
 * Found texts point into the catalogue, which is never freed. FillText then substitutes
 * placeholders in the chosen text.
 */
#include "platform/i18n.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/folders.h"
#include "platform/message_catalogue.h"

namespace platform {
namespace {

constexpr const char* kDomain = "lumora";

bool IsSet(const char* value) { return value && *value; }

// "" (the product's own texts) or "en" for one locale or LANGUAGE entry.
std::string LanguageOf(const std::string& name) {
  // The base ends at the first '_', '.' or '@'. "de_DE.UTF-8" gives "de" and so "en";
  // "zh_CN.UTF-8" and "C.UTF-8" both give "".
  const std::string base = name.substr(0, name.find_first_of("_.@"));
  if (base.empty() || base == "C" || base == "POSIX" || base == "zh") return "";
  return "en";
}

struct Catalogue {
  MessageCatalogue messages;
  bool loaded = false;
};

const Catalogue* Active() {
  static Catalogue* catalogue = nullptr;  // lives as long as the texts it handed out
  static std::once_flag once;
  // Runs once per process. With an empty UiLanguage no catalogue is made, and after a failed load
  // the error is logged once; in both cases Active returns null from then on.
  std::call_once(once, [] {
    const std::string& language = UiLanguage();
    if (language.empty()) return;
    catalogue = new Catalogue;
    const std::string file = CatalogueFile(ProgramDirectory(), language);
    std::string error;
    catalogue->loaded = catalogue->messages.Load(file, &error);
    if (!catalogue->loaded) DebugOutputF("Lumora: texts stay untranslated: %s", error.c_str());
  });
  return catalogue && catalogue->loaded ? catalogue : nullptr;
}

}  // namespace

std::string UiLanguageFor(const char* lumoraLang, const char* language, const char* lcAll, const char* lcMessages,
                          const char* lang) {
  if (IsSet(lumoraLang)) return LanguageOf(lumoraLang);
  // LUMORA_LANG above overrides everything. Otherwise the first non-empty value of LC_ALL,
  // LC_MESSAGES and LANG names the locale.
  const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : IsSet(lang) ? lang : "";
  const std::string localeLanguage = LanguageOf(locale);
  const std::string base = std::string(locale).substr(0, std::string(locale).find_first_of("_.@"));
  // gettext reads LANGUAGE only when the locale is not C or POSIX.
  if (IsSet(language) && !base.empty() && base != "C" && base != "POSIX") {
    std::string first(language);
    // Only the first colon-separated LANGUAGE entry is used. "zh:de" gives "", while ":de" has an
    // empty first entry and falls back to the locale.
    first = first.substr(0, first.find(':'));
    if (!first.empty()) return LanguageOf(first);
  }
  return localeLanguage;
}

const std::string& UiLanguage() {
  // Computed on first use; later changes to the environment do not change the language.
  static const std::string language =
      UiLanguageFor(getenv("LUMORA_LANG"), getenv("LANGUAGE"), getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG"));
  return language;
}

std::string CatalogueFile(const std::string& programDir, const std::string& language) {
  return programDir + "/locale/" + language + "/LC_MESSAGES/" + kDomain + ".mo";
}

const wchar_t* Translate(const wchar_t* msgid) {
  const Catalogue* catalogue = msgid && *msgid ? Active() : nullptr;
  if (!catalogue) return msgid;
  // Wide texts are looked up by their UTF-8 form.
  const std::wstring* found = catalogue->messages.FindWide(WideToUtf8(msgid));
  return found ? found->c_str() : msgid;
}

const char* Translate(const char* msgid) {
  const Catalogue* catalogue = msgid && *msgid ? Active() : nullptr;
  if (!catalogue) return msgid;
  const std::string* found = catalogue->messages.Find(msgid);
  return found ? found->c_str() : msgid;
}

const wchar_t* TranslatePlural(const wchar_t* singular, const wchar_t* plural, unsigned long n) {
  const Catalogue* catalogue = Active();
  if (catalogue) {
    if (const std::wstring* found = catalogue->messages.FindPluralWide(WideToUtf8(singular), n)) return found->c_str();
  }
  return n == 1 ? singular : plural;
}

std::wstring TranslateText(const std::wstring& text) {
  const Catalogue* catalogue = text.empty() ? nullptr : Active();
  if (!catalogue) return text;
  const std::wstring* found = catalogue->messages.FindWide(WideToUtf8(text));
  return found ? *found : text;
}

// Placeholders are %s, %d, %ls, %ld and numbered forms such as %2$s; %% gives one percent sign.
// Unnumbered placeholders take arguments in order, and numbered ones choose by position: "%2$s of
// %1$s" with {"a","b"} gives "b of a". A placeholder beyond the argument list produces nothing. An
// unrecognised one keeps its '%', and the characters after it are copied as ordinary text.
std::wstring FillText(const wchar_t* format, std::initializer_list<std::wstring> args) {
  std::wstring out;
  size_t next = 0;
  for (const wchar_t* p = format ? format : L""; *p; ++p) {
    if (*p != L'%') {
      out += *p;
      continue;
    }
    if (p[1] == L'%') {
      out += L'%';
      ++p;
      continue;
    }
    size_t index = next;
    const wchar_t* q = p + 1;
    if (*q >= L'1' && *q <= L'9') {
      size_t number = 0;
      while (*q >= L'0' && *q <= L'9') number = number * 10 + static_cast<size_t>(*q++ - L'0');
      if (*q != L'$') {  // not a placeholder this function knows: kept as written
        out += *p;
        continue;
      }
      index = number - 1;
      ++q;
    } else {
      ++next;
    }
    if (*q == L'l') ++q;
    if (*q != L's' && *q != L'd') {
      out += *p;
      continue;
    }
    if (index < args.size()) out += *(args.begin() + index);
    p = q;
  }
  return out;
}

}  // namespace platform
