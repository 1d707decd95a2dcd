#pragma once
// Everything the host keeps on disk: folders, safe writing, preferences, the data document with
// its backups, and file names.
#include "app/backups.h"
#include "app/clock.h"
#include "app/filenames.h"
#include "app/prefs.h"
#include "app/storage_files.h"
#include "app/storage_paths.h"
