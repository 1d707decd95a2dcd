#pragma once
// What the recording stand-ins share: each start leaves one UTF-8 JSON record of its whole
// command line in the folder that TIKORA_STANDIN_RECORDS names, so a test on the other side of
// Wine can read exactly what the program under test asked the system to run.
#include <string>
#include <utility>
#include <vector>

namespace standin {

std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& text);

// The command line split as the started program itself splits it (CommandLineToArgvW),
// the program's own path first.
std::vector<std::wstring> arguments();

// Writes a whole file, replacing what was there.
bool writeFile(const std::wstring& path, const std::string& bytes);

// A JSON string literal of UTF-8 text.
std::string quoted(const std::string& text);

// Writes {"program", "exe", "line", "args", ...extra} as a new numbered file
// <program>-<n>.json; `extra` holds member names with JSON values already written.
// Does nothing when TIKORA_STANDIN_RECORDS is unset.
void record(const std::vector<std::pair<std::string, std::string>>& extra = {});

}  // namespace standin
