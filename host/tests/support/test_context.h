#pragma once
// A context as the program builds one, for a test: the program's identity, a fresh token, a job
// table and a site channel of its own.
#include <memory>

#include "base/context.h"
#include "news/news.h"
#include "print/jobs.h"

struct TestContext : Context {
  TestContext();
  JobTable jobTable;
  std::unique_ptr<news::Channel> channel;
};
