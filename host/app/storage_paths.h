#pragma once
// Where the host keeps its files.
#include <string>

std::string configDir();
std::string dataPath();
std::string backupDir();
// The program's folder under the user's Documents, created on every call (failures ignored).
std::string outputDir();
