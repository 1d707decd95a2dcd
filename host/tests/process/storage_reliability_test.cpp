// The stored files under real faults: the host killed mid-save, a configuration folder that
// cannot be written, and many clients at once.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sched.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/patterns.h"
#include "json/raw.h"
#include "support/host_process.h"
#include "support/port_holder.h"
#include "support/wait.h"

namespace fs = std::filesystem;

namespace {

constexpr int port = 47925;
const std::string okReply = "{\"ok\":true}\n";

// A client of the running host, with the token read from its page as a window would.
class Client {
 public:
  explicit Client(int on = port) : http_("127.0.0.1", on) {
    http_.set_read_timeout(60, 0);
    http_.set_write_timeout(60, 0);
    for (int i = 0; i < 200 && token_.empty(); ++i) {
      if (auto page = http_.Get("/"))
        if (auto t = tokenPattern(page->body)) token_ = std::string(*t);
      if (token_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool ready() const { return !token_.empty(); }
  httplib::Result post(const std::string& path, const std::string& body) {
    return http_.Post(path, {{"X-Token", token_}}, body, "application/json");
  }

 private:
  httplib::Client http_;
  std::string token_;
};

// The value a stored file holds when it is one whole JSON value, else empty optional.
std::optional<std::string> wholeJson(const std::string& text) {
  auto v = json::firstValue(text);
  if (!v || v->data() != text.data() || v->size() != text.size()) return std::nullopt;
  return std::string(*v);
}

// The raw "data" member of a state reply (the documents here never hold the member names).
std::string dataOfState(const std::string& body) {
  std::size_t from = body.find(",\"data\":"), to = body.rfind(",\"folder\":");
  if (from == std::string::npos || to == std::string::npos || to < from) return "(no data member)";
  return body.substr(from + 8, to - from - 8);
}

std::string letters(std::mt19937_64& rng, std::size_t n) {
  std::string s(n, 'a');
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t r = rng();
    for (std::size_t k = 0; k < 8 && i + k < n; ++k, r >>= 8) s[i + k] = static_cast<char>('a' + (r & 0xff) % 26);
  }
  return s;
}

}  // namespace

TEST(StorageReliability, KilledAtRandomMomentsTheDocumentStaysWholeAndIsServedNext) {
  constexpr int kills = 200;
  std::random_device seedSource;
  const std::uint64_t seed = (static_cast<std::uint64_t>(seedSource()) << 32) | seedSource();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  // Sizes from 1 KB to 5 MB, evenly spread on a log scale.
  std::uniform_real_distribution<double> logSize(std::log(1000.0), std::log(5e6));
  std::uniform_int_distribution<int> killAfterMs(0, 120);

  HostProcess p;
  const std::string dataFile = p.configDir() + "/data.json";
  std::string stored = "null";  // what the host must serve at its next start
  int savesInterrupted = 0, savesDone = 0;
  for (int round = 0; round <= kills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    p.start();
    ASSERT_TRUE(waitForPort(port, 15000));
    Client client;
    ASSERT_TRUE(client.ready());
    auto state = client.post("/api/state", "");
    ASSERT_TRUE(state);
    ASSERT_EQ(state->status, 200);
    ASSERT_EQ(dataOfState(state->body), stored);
    if (round == kills) break;

    std::mutex mu;
    std::string acked, inflight;
    std::atomic<bool> posting{true};
    std::mt19937_64 docRng(rng());
    std::thread stream([&] {
      for (int i = 0;; ++i) {
        auto size = static_cast<std::size_t>(std::exp(logSize(docRng)));
        std::string doc = "{\"round\":" + std::to_string(round) + ",\"i\":" + std::to_string(i) + ",\"pad\":\"" +
                          letters(docRng, size) + "\"}";
        {
          std::lock_guard lock(mu);
          inflight = doc;
        }
        auto r = client.post("/api/data", doc);
        if (!r) break;
        if (r->status != 200 || r->body != okReply) {
          ADD_FAILURE() << "save answered " << r->status << " " << r->body;
          break;
        }
        std::lock_guard lock(mu);
        acked = std::move(inflight);
        inflight.clear();
      }
      posting = false;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(rng)));
    p.kill(SIGKILL);
    ASSERT_EQ(p.wait(15000), -1);  // ended by the signal
    stream.join();

    if (!fileExists(dataFile)) {  // killed before the first save ever landed
      ASSERT_TRUE(acked.empty() && stored == "null");
      continue;
    }
    const std::string onDisk = readFile(dataFile);
    auto value = wholeJson(onDisk);
    ASSERT_TRUE(value) << "data.json is not one whole JSON value (" << onDisk.size() << " bytes)";
    const std::string& before = acked.empty() ? stored : acked;
    if (!inflight.empty() && onDisk == inflight) {
      ++savesInterrupted;
    } else {
      ASSERT_EQ(onDisk.size(), before.size());
      ASSERT_TRUE(onDisk == before) << "data.json holds neither the last saved nor the interrupted document";
      if (!acked.empty()) ++savesDone;
    }
    stored = onDisk;
    std::error_code noBackups;  // killed before the first backup was made
    for (const auto& e : fs::directory_iterator(p.configDir() + "/backups", noBackups)) {
      if (e.path().extension() != ".json") continue;
      ASSERT_TRUE(wholeJson(readFile(e.path().string()))) << e.path();
    }
  }
  std::cout << kills << " kills: " << savesInterrupted << " with the interrupted save in place, " << savesDone
            << " with the last acknowledged save in place\n";
}

namespace {

// The program copied into the test's home, where the user "nobody" can reach it: the build
// folder may sit where other users cannot enter (root's home folder).
std::string programCopy(const HostProcess& p) { return p.home().file("tikora"); }

// Starts the real program as the unprivileged user "nobody" when the tests run as root, since
// root writes into read-only folders regardless.
std::string programForReadOnlyTest(const HostProcess& p) {
  if (geteuid() != 0) return TIKORA_PROGRAM;
  fs::copy_file(TIKORA_PROGRAM, programCopy(p), fs::copy_options::overwrite_existing);
  std::string wrapper = p.home().file("as-nobody.sh");
  std::ofstream(wrapper) << "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups -- '"
                         << programCopy(p) << "'\n";
  chmod(wrapper.c_str(), 0755);
  EXPECT_TRUE(giveTree(p.home().path(), 65534));
  return wrapper;
}

// The files of a configuration folder, byte for byte.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = readFile(e.path().string());
  return out;
}

// Every save refused as its operation says: "השמירה לא הצליחה" for the data document, the
// system's own text (`step` on the temporary file, then `reason`) for the draft and the terms.
void expectRefusals(Client& client, const std::string& cfg, const std::string& step, const std::string& reason) {
  const std::string big = "{\"big\":\"" + std::string(300000, 'b') + "\"}";
  struct Case {
    std::string path, body, error;
  } cases[] = {
      {"/api/data", big, "השמירה לא הצליחה"},
      {"/api/draft", big, step + " " + cfg + "/draft.json.tmp: " + reason},
      {"/api/accept", "{}", step + " " + cfg + "/prefs.json.tmp: " + reason},
  };
  for (const auto& c : cases) {
    auto r = client.post(c.path, c.body);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 400) << c.path;
    EXPECT_EQ(r->body, "{\"error\":\"" + c.error + "\"}\n") << c.path;
  }
}

void storeFirstFiles(Client& client) {
  for (auto [path, body] : {std::pair{"/api/data", "{\"lists\":[{\"name\":\"ג׳1\"}]}"}, {"/api/draft", "[\"draft\"]"}}) {
    auto r = client.post(path, body);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->body, okReply);
  }
}

const std::string firstState = "\"draft\":[\"draft\"],\"data\":{\"lists\":[{\"name\":\"ג׳1\"}]}";

// A small tmpfs at a folder, in a mount namespace of this test process's own, so it vanishes with
// the test.
struct SmallFileSystem {
  SmallFileSystem(const std::string& folder, const std::string& size) : at(folder) {
    fs::create_directories(at);
    mounted = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted) umount2(at.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  std::string at;
  bool mounted = false;
};

}  // namespace

TEST(StorageReliability, AReadOnlyConfigurationFolderRefusesEverySaveAndKeepsTheFiles) {
  if (geteuid() == 0 && !canRunAsOtherUsers())
    GTEST_SKIP() << "the root of a user namespace writes into read-only folders and has no other user to be";
  HostProcess p;
  const std::string program = programForReadOnlyTest(p);
  HostProcess host(program);
  // The host's home is p's (prepared above); host itself only provides the start.
  host.setEnv("HOME", p.home().path());
  host.setEnv("PATH", p.home().file("bin") + ":" + std::string(std::getenv("PATH")));
  host.start();
  ASSERT_TRUE(waitForPort(port, 15000));
  Client client;
  ASSERT_TRUE(client.ready());
  storeFirstFiles(client);
  const std::string cfg = p.configDir();
  ASSERT_TRUE(fileExists(cfg + "/data.json"));
  ASSERT_EQ(chmod(cfg.c_str(), 0555), 0);
  auto before = snapshot(cfg);

  expectRefusals(client, cfg, "open", "Permission denied");

  EXPECT_EQ(snapshot(cfg), before);
  auto state = client.post("/api/state", "");
  ASSERT_TRUE(state);
  EXPECT_NE(state->body.find(firstState), std::string::npos) << state->body;
  EXPECT_NE(state->body.find("{\"prefs\":{\"accepted\":false}"), std::string::npos) << state->body;
  chmod(cfg.c_str(), 0755);
  client.post("/api/quit", "");
  EXPECT_EQ(host.wait(10000), 0);
}

TEST(StorageReliability, AFullFileSystemRefusesEverySaveAndKeepsTheFiles) {
  HostProcess p;
  const std::string root = p.home().file(".config");
  SmallFileSystem small(root, "512k");
  if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here; the storage unit tests inject a full disk instead";

  p.start();
  ASSERT_TRUE(waitForPort(port, 15000));
  Client client;
  ASSERT_TRUE(client.ready());
  storeFirstFiles(client);
  const std::string cfg = p.configDir();
  {
    std::ofstream filler(root + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  auto before = snapshot(cfg);

  expectRefusals(client, cfg, "write", "No space left on device");

  // The old files are whole and unchanged, and no temporary file is left behind.
  EXPECT_EQ(snapshot(cfg), before);
  auto state = client.post("/api/state", "");
  ASSERT_TRUE(state);
  EXPECT_NE(state->body.find(firstState), std::string::npos) << state->body;

  // Room for small files only: the large save fails, and takes none of that room with it.
  fs::resize_file(root + "/filler", fs::file_size(root + "/filler") - 128 * 1024);
  for (int i = 0; i < 3; ++i) {
    auto big = client.post("/api/data", "{\"big\":\"" + std::string(300000, 'b') + "\"}");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->body, "{\"error\":\"השמירה לא הצליחה\"}\n");
  }
  EXPECT_EQ(snapshot(cfg), before);
  for (auto [path, body] : {std::pair{"/api/accept", "{}"}, {"/api/draft", "[\"small\"]"}, {"/api/data", "{\"small\":1}"}}) {
    auto r = client.post(path, body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, okReply) << path;
  }
  EXPECT_EQ(readFile(cfg + "/data.json"), "{\"small\":1}");

  // With room again, saving works again.
  fs::remove(root + "/filler");
  auto again = client.post("/api/data", "{\"again\":1}");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, okReply);
  EXPECT_EQ(readFile(cfg + "/data.json"), "{\"again\":1}");
  client.post("/api/quit", "");
  EXPECT_EQ(p.wait(10000), 0);
}

TEST(StorageReliability, APdfCutShortByAFullDocumentsFolderIsRefusedAndLeavesNothing) {
  HostProcess p;
  SmallFileSystem small(p.home().file("Documents"), "256k");
  if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here; the PDF unit tests cut the file short instead";
  // Writes as many bytes of a PDF as $0.bytes says and, as a browser that misses a failed write
  // does, exits 0 whatever reached the disk.
  writeFile(p.home().file("bin/chromium"), R"sh(#!/bin/sh
for a in "$@"; do case "$a" in --print-to-pdf=*) out="${a#--print-to-pdf=}";; esac; done
[ -n "$out" ] || exit 0
{ printf '%%PDF-1.7\n1 0 obj\n'; head -c "$(cat "$0.bytes")" /dev/zero | tr '\0' q; printf '\n%%%%EOF\n'; } > "$out"
exit 0
)sh", 0755);
  p.start();
  ASSERT_TRUE(waitForPort(port, 15000));
  Client client;
  ASSERT_TRUE(client.ready());
  const std::string folder = p.home().file("Documents/טיקורה");
  auto exported = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    return names;
  };

  writeFile(p.home().file("bin/chromium.bytes"), "1000000");
  for (int i = 0; i < 2; ++i) {
    auto r = client.post("/api/pdf", "{\"name\":\"שיעור\"}");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(r->body, "{\"error\":\"השמירה לא הצליחה\"}\n");
    EXPECT_TRUE(exported().empty()) << "neither the cut file nor its temporary file is left";
  }

  // A file that fits is saved and opened: the refusal was the disk's.
  writeFile(p.home().file("bin/chromium.bytes"), "2000");
  auto r = client.post("/api/pdf", "{\"name\":\"שיעור\"}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(exported(), std::vector<std::string>{"שיעור.pdf"});
  EXPECT_TRUE(waitUntil([&] { return !p.calls("xdg-open").empty(); }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(p.calls("xdg-open"), (std::vector<std::vector<std::string>>{{folder + "/שיעור.pdf"}}));
  client.post("/api/quit", "");
  EXPECT_EQ(p.wait(10000), 0);
}

namespace {

// A document that names its writer and number, and whose padding follows from them, so that any
// text read back can be checked for being exactly one document that was sent.
std::string documentFor(char kind, int client, int n) {
  std::size_t size = 1000 + static_cast<std::size_t>((client * 7919 + n * 104729) % 60000);
  return std::string("{\"k\":\"") + kind + "\",\"c\":" + std::to_string(client) + ",\"n\":" + std::to_string(n) +
         ",\"pad\":\"" + std::string(size, static_cast<char>('a' + (client + n) % 26)) + "\"}";
}

// Whether text is exactly one document of that kind ever sent (or null before any was).
bool isDocument(const std::string& text, char kind, bool nullAllowed) {
  if (text == "null") return nullAllowed;
  auto v = nlohmann::json::parse(text, nullptr, false);
  if (v.is_discarded() || !v.is_object() || !v.contains("k") || !v.contains("c") || !v.contains("n")) return false;
  if (!v["c"].is_number_integer() || !v["n"].is_number_integer()) return false;
  return text == documentFor(kind, v["c"].get<int>(), v["n"].get<int>());
}

}  // namespace

TEST(StorageReliability, FiftyClientsForTwentySecondsGetCorrectRepliesAndWholeFiles) {
  HostProcess p;
  p.start();
  ASSERT_TRUE(waitForPort(port, 15000));
  const std::string cfg = p.configDir();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::atomic<bool> dataSaved{false}, draftSaved{false}, accepted{false}, running{true};
  std::atomic<int> requests{0}, failures{0}, torn{0};
  std::mutex failMu;
  std::string firstFailure;
  auto fail = [&](const std::string& what) {
    ++failures;
    std::lock_guard lock(failMu);
    if (firstFailure.empty()) firstFailure = what;
  };

  std::thread watcher([&] {
    while (running) {
      if (fileExists(cfg + "/data.json") && !isDocument(readFile(cfg + "/data.json"), 'd', false)) ++torn;
      if (fileExists(cfg + "/draft.json") && !isDocument(readFile(cfg + "/draft.json"), 'f', false)) ++torn;
      if (fileExists(cfg + "/prefs.json") && readFile(cfg + "/prefs.json") != "{\n \"accepted\": true\n}") ++torn;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<std::thread> clients;
  for (int c = 0; c < 50; ++c) {
    clients.emplace_back([&, c] {
      Client client;
      if (!client.ready()) return fail("no token");
      std::mt19937 rng(static_cast<unsigned>(c));
      for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
        ++requests;
        switch (rng() % 4) {
          case 0: {
            auto r = client.post("/api/data", documentFor('d', c, n));
            if (!r || r->status != 200 || r->body != okReply) return fail("data");
            dataSaved = true;
            break;
          }
          case 1: {
            auto r = client.post("/api/draft", documentFor('f', c, n));
            if (!r || r->status != 200 || r->body != okReply) return fail("draft");
            draftSaved = true;
            break;
          }
          case 2: {
            auto r = client.post("/api/accept", "{}");
            if (!r || r->status != 200 || r->body != okReply) return fail("accept");
            accepted = true;
            break;
          }
          default: {
            bool hadData = dataSaved, hadDraft = draftSaved, hadAccepted = accepted;
            auto r = client.post("/api/state", "");
            if (!r || r->status != 200) return fail("state");
            auto v = nlohmann::ordered_json::parse(r->body, nullptr, false);
            if (v.is_discarded() || v.size() != 6) return fail("state is not the state object: " + r->body.substr(0, 200));
            if (v["prefs"]["accepted"] != true && hadAccepted) return fail("acceptance lost");
            if (!isDocument(v["data"].dump(), 'd', !hadData)) return fail("state data");
            if (!isDocument(v["draft"].dump(), 'f', !hadDraft)) return fail("state draft");
          }
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  running = false;
  watcher.join();
  EXPECT_EQ(failures, 0) << firstFailure;
  EXPECT_EQ(torn, 0);
  EXPECT_GT(requests, 50);
  std::cout << requests << " requests from 50 clients in 20 s\n";

  Client client;
  auto quit = client.post("/api/quit", "");
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->body, okReply);
  EXPECT_EQ(p.wait(10000), 0);
  EXPECT_FALSE(portOpen(port));
}

namespace {


// The ports of the windows the starts of one home asked the browser for.
std::vector<int> windowPorts(const HostProcess& p) {
  std::vector<int> ports;
  for (const auto& call : p.calls("chromium"))
    for (const auto& a : call)
      if (a.starts_with("--app=http://127.0.0.1:")) ports.push_back(std::stoi(a.substr(23)));
  return ports;
}

}  // namespace

TEST(StorageReliability, TwoHostsOfOneHomeNeverMixTheirWrites) {
  // Another program on the fixed port, so that every start of ours serves on a free port.
  PortHolder other(port, "hello");
  ASSERT_TRUE(other.bound());
  HostProcess first, second;
  // One home for both: the second start records its window beside the first's.
  second.setEnv("HOME", first.home().path());
  second.setEnv("PATH", first.home().file("bin") + ":" + std::string(std::getenv("PATH")));
  first.start();
  second.start();
  ASSERT_TRUE(waitUntil([&] { return windowPorts(first).size() == 2; }, 20000));
  const std::vector<int> ports = windowPorts(first);
  ASSERT_NE(ports[0], ports[1]);
  const std::string cfg = first.configDir();

  constexpr int perHost = 4, saves = 20;  // 160 saves of each kind
  std::atomic<bool> running{true};
  std::atomic<int> failures{0}, torn{0};
  std::mutex failMu;
  std::string firstFailure;
  std::thread watcher([&] {
    while (running) {
      for (auto [file, kind] : {std::pair{"/data.json", 'd'}, {"/draft.json", 'f'}})
        if (fileExists(cfg + file) && !isDocument(readFile(cfg + file), kind, false)) ++torn;
    }
  });
  std::vector<std::thread> clients;
  for (int h = 0; h < 2; ++h)
    for (int c = 0; c < perHost; ++c)
      clients.emplace_back([&, h, c] {
        Client client(ports[h]);
        const int id = h * perHost + c;
        for (int n = 0; n < saves && client.ready(); ++n)
          for (auto [path, kind] : {std::pair{"/api/data", 'd'}, {"/api/draft", 'f'}}) {
            auto r = client.post(path, documentFor(kind, id, n));
            if (r && r->status == 200 && r->body == okReply) continue;
            ++failures;
            std::lock_guard lock(failMu);
            if (firstFailure.empty()) firstFailure = std::string(path) + ": " + (r ? r->body : "no reply");
          }
        if (!client.ready()) ++failures;
      });
  for (auto& t : clients) t.join();
  running = false;
  watcher.join();
  EXPECT_EQ(failures, 0) << firstFailure;
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(isDocument(readFile(cfg + "/data.json"), 'd', false));
  for (const auto& e : fs::recursive_directory_iterator(cfg)) EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
  for (int h = 0; h < 2; ++h) Client(ports[h]).post("/api/quit", "");
  EXPECT_EQ(first.wait(10000), 0);
  EXPECT_EQ(second.wait(10000), 0);
}

TEST(StorageReliability, WithoutAHomeTheFilesGoIntoAFolderNoOtherUserCouldTakeFirst) {
  if (!canRunAsOtherUsers()) GTEST_SKIP() << "needs root with the machine's users (not a user namespace) to start the program as a user without a home";
  passwd* nobody = getpwuid(65534);
  if (!nobody || fs::exists(nobody->pw_dir)) GTEST_SKIP() << "the user nobody has a home here";
  // The shared temporary folder, where another user has made the names a fixed fallback would use.
  TempDir shared;
  chmod(shared.path().c_str(), 01777);
  for (const char* taken : {"ZorvekTikora", ".config", "Documents"}) {
    fs::create_directory(shared.file(taken));
    chmod(shared.file(taken).c_str(), 0777);
  }
  HostProcess p;
  programForReadOnlyTest(p);  // the fakes on PATH, usable by nobody
  const std::string wrapper = p.home().file("homeless.sh");
  std::ofstream(wrapper) << "#!/bin/sh\ncd '" << shared.path()
                         << "' && exec setpriv --reuid=65534 --regid=65534 --clear-groups -- env -u HOME TMPDIR='"
                         << shared.path() << "' '" << programCopy(p) << "'\n";
  chmod(wrapper.c_str(), 0755);
  HostProcess host(wrapper);
  host.setEnv("PATH", p.home().file("bin") + ":" + std::string(std::getenv("PATH")));
  host.start();
  ASSERT_TRUE(waitForPort(port, 15000));
  Client client;
  ASSERT_TRUE(client.ready());
  ASSERT_EQ(client.post("/api/data", "{\"mine\":1}")->body, okReply);
  auto state = client.post("/api/state", "");
  ASSERT_TRUE(state);
  auto docs = nlohmann::json::parse(state->body)["docs"].get<std::string>();
  client.post("/api/quit", "");
  EXPECT_EQ(host.wait(10000), 0);

  for (const char* taken : {"ZorvekTikora", ".config", "Documents"})
    EXPECT_TRUE(fs::is_empty(shared.file(taken))) << taken;
  // One folder of the program's own, made for it alone, holds the configuration and documents.
  std::vector<fs::path> made;
  for (const auto& e : fs::directory_iterator(shared.path()))
    if (e.path().filename().string().starts_with("tikora-")) made.push_back(e.path());
  ASSERT_EQ(made.size(), 1u);
  struct stat st;
  ASSERT_EQ(lstat(made[0].c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(readFile(made[0].string() + "/.config/ZorvekTikora/data.json"), "{\"mine\":1}");
  EXPECT_EQ(docs, made[0].string() + "/Documents/טיקורה");
}
