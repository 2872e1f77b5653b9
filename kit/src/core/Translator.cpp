/*
 * Holds one optional text translator in an atomic, so it can be swapped from any thread, and
 * applies it only to non-empty text. Only the text and tooltip attributes are translatable.
 */
#include "kit/core/Translator.h"

#include <atomic>
#include <cstring>

namespace kit {
namespace {
std::atomic<TextTranslator> g_translator{nullptr};
}  // namespace

void SetLayoutTranslator(TextTranslator translator) { g_translator.store(translator); }

bool IsTranslatedAttribute(const char* name) { return strcmp(name, "text") == 0 || strcmp(name, "tooltip") == 0; }

std::wstring TranslateLayoutText(const std::wstring& text) {
  TextTranslator translator = g_translator.load();
  return translator && !text.empty() ? translator(text) : text;
}

}  // namespace kit
