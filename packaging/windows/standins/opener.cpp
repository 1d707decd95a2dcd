// Stands in for whatever the system starts to open an address, a file or a folder (and, copied
// under another name, for the file manager): it records how it was started and ends.
//
// Registered as a handler the way browsers register themselves, `opener.exe --single-argument %1`,
// it takes the whole rest of its command line as the one thing to open, so that an address
// holding quotes or spaces is recorded exactly as it was handed to the system.
#include <windows.h>

#include <string>

#include "record.h"

int wmain() {
  std::vector<std::pair<std::string, std::string>> extra;
  const std::wstring line = GetCommandLineW();
  const std::wstring marker = L" --single-argument ";
  size_t at = line.find(marker);
  if (at != std::wstring::npos) extra.emplace_back("target", standin::quoted(standin::utf8(line.substr(at + marker.size()))));
  standin::record(extra);
  return 0;
}
