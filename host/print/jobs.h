#pragma once
// Print jobs: what a page asked to have printed, kept in memory under a random id until it is
// old or the table's bytes are needed for newer jobs.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct Job {
  std::optional<std::string> data;                // the raw JSON text; nothing when none was sent
  std::optional<std::vector<std::string>> parts;  // nothing when none was sent
  std::chrono::steady_clock::time_point made;
};

inline constexpr std::chrono::seconds jobLifetime{7200};
// The table's bound: room for several jobs of the largest body, thousands of lesson plans.
inline constexpr std::size_t jobBytesLimit = std::size_t{160} << 20;

class JobTable {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit JobTable(std::size_t bytesLimit = jobBytesLimit);

  // Stores a new job and returns its id. Jobs older than the lifetime go first; then, while the
  // table holds more than its bound, the oldest others, never the new job itself.
  std::string add(std::optional<std::string> data, std::optional<std::vector<std::string>> parts);
  // A stored job, whatever its age; nullptr for an unknown id.
  std::shared_ptr<const Job> get(const std::string& id) const;

  // The clock that stamps and ages the jobs (empty: the steady clock).
  void setClock(Clock clock);
  // Bytes the table counts for its jobs now.
  std::size_t bytes() const;

 private:
  struct Entry {
    std::shared_ptr<const Job> job;
    std::size_t bytes;
    std::uint64_t order;  // insertion order: equal clock readings still tell the oldest
  };
  std::chrono::steady_clock::time_point now() const;
  void dropOldest();

  mutable std::mutex mu_;  // the job lock
  std::map<std::string, Entry> jobs_;
  std::size_t bytes_ = 0;
  std::size_t limit_;
  std::uint64_t next_ = 0;
  Clock clock_;
};

