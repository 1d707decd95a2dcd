#pragma once
// Desktop operations: the user's Documents folder, opening files and showing them in a folder.
#include <string>
#include <string_view>

std::string documentsDir();
// Opens a file or folder with its default program; failures are silent.
void openFile(std::string_view path);
// Shows a file selected in the file manager; failures are silent.
void selectInFolder(std::string_view path);
// Opens an address in the user's default browser; failures are silent.
void openBrowser(std::string_view url);
