/*
 * Holds print jobs in a map, with one lock over the map, the byte count and the clock. Only add
 * shrinks the table: it drops expired jobs, then the oldest until the new one fits. get shares
 * ownership, so a job dropped later stays readable.
 */
#include "print/jobs.h"

#include <algorithm>

#include "base/file_names.h"

namespace {
// What one job costs besides its texts (the table's node, the id, the record).
constexpr std::size_t jobOverhead = 256;
}  // namespace

JobTable::JobTable(std::size_t bytesLimit) : limit_(bytesLimit) {}

// Takes no lock itself; add calls it with mu_ held, which keeps setClock from swapping clock_
// meanwhile.
std::chrono::steady_clock::time_point JobTable::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void JobTable::setClock(Clock clock) {
  std::lock_guard lock(mu_);
  clock_ = std::move(clock);
}

std::size_t JobTable::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

// Needs mu_ held and a non-empty table, since the end iterator would be dereferenced otherwise.
void JobTable::dropOldest() {
  auto oldest = std::min_element(jobs_.begin(), jobs_.end(),
                                 [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
  bytes_ -= oldest->second.bytes;
  jobs_.erase(oldest);
}

std::string JobTable::add(std::optional<std::string> data, std::optional<std::vector<std::string>> parts) {
  auto job = std::make_shared<Job>();
  std::size_t size = jobOverhead + (data ? data->size() : 0);
  if (parts)
    for (const auto& p : *parts) size += p.size() + sizeof(std::string);
  job->data = std::move(data);
  job->parts = std::move(parts);

  std::lock_guard lock(mu_);
  const auto t = now();
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (t - it->second.job->made > jobLifetime) {
      bytes_ -= it->second.bytes;
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
  while (!jobs_.empty() && bytes_ + size > limit_) dropOldest();
  job->made = t;
  std::string id;
  // A repeated id would overwrite an entry whose bytes stay counted.
  do id = newID();
  while (jobs_.count(id));
  jobs_[id] = Entry{std::move(job), size, next_++};
  bytes_ += size;
  return id;
}

std::shared_ptr<const Job> JobTable::get(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = jobs_.find(id);
  return it == jobs_.end() ? nullptr : it->second.job;
}
