// Desktop operations on top of the platform layer.
#include "base/desktop.h"

#include "platform/platform.h"

std::string documentsDir() { return platform::documentsDir(); }

void openFile(std::string_view path) { platform::openWithDefault(path); }

void selectInFolder(std::string_view path) { platform::selectInFolder(path); }
void openBrowser(std::string_view url) { platform::openWithDefault(url); }
