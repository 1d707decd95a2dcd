// Stands in for whatever the system starts to open an address, a file or a folder (and, copied
// under another name, for the file manager): it records how it was started and ends.
#include "record.h"

int wmain() {
  standin::record();
  return 0;
}
