// The language of the texts a person sees, decided in this one place.
//
// The product's own texts are Chinese and serve as the keys (msgid) of the
// catalogue "lumora". Under a Chinese locale, under C, POSIX, C.UTF-8 and when
// nothing is set, every text stays exactly as written and no catalogue is read.
// Under any other language the English catalogue is used, also when that
// locale is not installed on the machine:
//   <program directory>/locale/en/LC_MESSAGES/lumora.mo
// The language comes from LUMORA_LANG when set (tests), else from the first
// of LC_ALL, LC_MESSAGES, LANG that is set, and LANGUAGE (its first entry)
// takes precedence over those unless that locale is C or POSIX, as gettext does.
//
// Code marks its texts:
//   _(L"设置壁纸成功")                          translated text (same pointer under Chinese)
//   P_(L"有%d个文件没有添加", L"有%d个文件没有添加", n)   the form for the number n
//   N_(L"退出")                                 marked for the catalogue, translated later with _()
// Formats keep their placeholders; where English needs another order the
// catalogue uses positional ones ("%2$s ... %1$d").
#pragma once
#include <initializer_list>
#include <string>

namespace platform {

// "" for the product's own texts, "en" for English: what the environment asks for.
std::string UiLanguageFor(const char* lumoraLang, const char* language, const char* lcAll, const char* lcMessages,
                          const char* lang);
// The same from this process's environment, decided once.
const std::string& UiLanguage();
// Where the catalogue of `language` lies below `programDir`.
std::string CatalogueFile(const std::string& programDir, const std::string& language);

// Translations; the pointers returned stay valid for the life of the process.
const wchar_t* Translate(const wchar_t* msgid);
const char* Translate(const char* msgid);
const wchar_t* TranslatePlural(const wchar_t* singular, const wchar_t* plural, unsigned long n);
// For texts that arrive at run time (layout attributes): the translation, or `text` itself.
std::wstring TranslateText(const std::wstring& text);

// `format` (a translated text) with each "%s" or "%d" replaced by the next
// argument, or "%2$s" by the second; "%%" is "%". A placeholder without its
// argument is left out. The arguments are texts already (std::to_wstring).
std::wstring FillText(const wchar_t* format, std::initializer_list<std::wstring> args);

}  // namespace platform

#define _(text) ::platform::Translate(text)
#define N_(text) text
#define P_(singular, plural, n) ::platform::TranslatePlural(singular, plural, n)
