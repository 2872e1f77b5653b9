// Layout texts in the reader's language. The kit knows no catalogue: the
// program installs its translator once, before it builds windows, and
// CDialogBuilder passes every translated attribute ("text", "tooltip") of a
// layout through it as the layout is built.
//
//   kit::SetLayoutTranslator(&platform::TranslateText);
//
// A text that does not fit its control is drawn with "…" at its end (single
// lines), so a longer translation never spills out of a fixed-size control.
#pragma once
#include <string>

namespace kit {

using TextTranslator = std::wstring (*)(const std::wstring&);

// nullptr: texts stay as written (the default).
void SetLayoutTranslator(TextTranslator translator);
// Whether a layout attribute holds text a person reads.
bool IsTranslatedAttribute(const char* name);
// `text` through the installed translator.
std::wstring TranslateLayoutText(const std::wstring& text);

}  // namespace kit
