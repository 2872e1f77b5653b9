// Feeds arbitrary bytes to the XML reader (with the registry-item loading the
// upgrade program does on "configure.xml") and to the formatter as a format.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/datetime.h"
#include "framework/io/path.h"
#include "framework/text/format.h"
#include "framework/win32/regitem.h"
#include "framework/xml/xmlelement.h"
#include "platform/encoding.h"

// Returns 0 for every input, so only crashes and sanitizer reports mark a failing case; the text
// checks below run even when the XML fails to load.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The length comes from size, not a terminator, so embedded NUL bytes reach the reader.
  const std::string input(reinterpret_cast<const char*>(data), size);

  System::Xml::XmlDocument doc;
  if (doc.LoadXml(input)) {
    // Each matching element is turned into a registry item and its code read, driving the
    // accessors with whatever attributes the input holds.
    for (const System::Xml::XmlElement& e : doc.SelectNodes(L"/Configuration/Registry/Item")) {
      System::Win32::RegItem item(e);
      (void)item.Code();
    }
    System::Pattern::IError error;
    const System::Xml::XmlElement node = doc.SelectSingleNode(L"/Configuration/LoadSpaceTime", &error);
    (void)node.GetAttributeInt(L"value", 0);
    (void)doc.DocumentElement().InnerText();
  }

  // size % 2 switches between English and Chinese names, and size % 16 also yields numbers outside
  // Part, such as 3 or 15, reaching the "invalid argument of 'part'" branch.
  const std::wstring wide = platform::Utf8ToWide(input);
  (void)System::Format(wide.c_str(), 1, -2, L"text", "narrow", 3.5, static_cast<const wchar_t*>(nullptr));
  (void)System::DateTime(2024, 3, 6, 14, 7, 9, 123).ToString(wide, size % 2 == 0);
  (void)System::IO::Path::ReplacePart(wide, static_cast<int>(size % 16), L"x.y");
  (void)System::IO::Path::GetDirectoryName(wide);
  return 0;
}
